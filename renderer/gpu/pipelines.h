#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "renderer/gpu/gpu_context.h"

// The renderer's render pipelines: one GL program per primitive kind, with the blend
// state, topology and sample count it is drawn with.
namespace quillon::renderer {

enum class ShaderStage : std::uint8_t { Vertex, Fragment, Compute };

enum class ShaderModule : std::uint8_t { Main, Subpixel };

// The label a module is built under ("quillon_shaders", "quillon_shaders_subpixel").
std::string_view shader_module_label(ShaderModule module);

// The shared text: the records, the uniform blocks and the common math.
std::string_view shader_common_text();

// The full source of one stage of one pipeline: version line, extension (subpixel module,
// fragment stage), the pipeline's symbol, the module's text and a main calling `entry`.
std::string shader_program_source(ShaderModule module, std::string_view pipeline_symbol, ShaderStage stage,
                                  std::string_view entry, std::string_view defines = {});

// A shader source for any stage around the common text (tests probe the record layout).
std::string shader_source_with_common(ShaderStage stage, std::string_view body);

// The GL binding points the WebGPU-style groups map to.
namespace binding {
inline constexpr unsigned globals_uniform = 0;      // group 0, binding 0
inline constexpr unsigned gamma_uniform = 1;        // group 0, binding 1
inline constexpr unsigned surface_uniform = 2;      // surfaces group, binding 0
inline constexpr unsigned instances_storage = 0;    // group 1, binding 0
inline constexpr unsigned sprite_texture_unit = 0;  // textures group
inline constexpr unsigned luma_texture_unit = 1;    // surfaces group
inline constexpr unsigned chroma_texture_unit = 2;  // surfaces group
inline constexpr int first_instance_location = 0;   // uniform of every record-drawing vertex stage
}  // namespace binding

enum class BindingKind : std::uint8_t { UniformBuffer, ReadOnlyStorageBuffer, Texture2D, FilteringSampler };
enum ShaderVisibility : std::uint8_t { VisibleVertex = 1, VisibleFragment = 2 };

struct BindGroupLayoutEntry {
    std::uint32_t binding = 0;
    BindingKind kind = BindingKind::UniformBuffer;
    std::uint64_t min_binding_size = 0;
    std::uint8_t visibility = VisibleVertex | VisibleFragment;
};

struct BindGroupLayout {
    std::string label;
    std::vector<BindGroupLayoutEntry> entries;
};

// The four layouts: globals, instances, textures and surfaces.
struct BindGroupLayouts {
    BindGroupLayout globals;
    BindGroupLayout instances;
    BindGroupLayout textures;
    BindGroupLayout surfaces;
};

BindGroupLayouts create_bind_group_layouts();

enum class BlendFactor : std::uint8_t { Zero, One, SrcAlpha, OneMinusSrcAlpha, Src1, OneMinusSrc1 };

struct BlendComponent {
    BlendFactor src = BlendFactor::One;
    BlendFactor dst = BlendFactor::Zero;  // the operation is always add
    bool operator==(const BlendComponent&) const = default;
};

struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
    bool write_alpha = true;
    bool operator==(const BlendState&) const = default;
};

// The colour blend of ordinary primitives, which depends on the surface's alpha mode.
BlendState standard_blend(AlphaMode alpha_mode);
BlendState premultiplied_blend();
BlendState dual_source_blend();

enum class Topology : std::uint8_t { TriangleList, TriangleStrip };

// One pipeline; owns its GL program (0 when the device reported a build failure). A
// pipeline made with a `build` function links its program the first time it is asked for
// (on the thread whose context is current): a software rasteriser keeps about a megabyte
// of state for every program, and a window draws only some of them.
class RenderPipeline {
public:
    RenderPipeline() = default;
    RenderPipeline(std::string label, unsigned program, Topology topology, BlendState blend, std::uint32_t sample_count,
                   std::vector<std::string> layouts, TextureFormat format);
    RenderPipeline(std::string label, std::function<unsigned()> build, Topology topology, BlendState blend,
                   std::uint32_t sample_count, std::vector<std::string> layouts, TextureFormat format);
    ~RenderPipeline();
    RenderPipeline(RenderPipeline&& other) noexcept;
    RenderPipeline& operator=(RenderPipeline&& other) noexcept;
    RenderPipeline(const RenderPipeline&) = delete;
    RenderPipeline& operator=(const RenderPipeline&) = delete;

    const std::string& label() const { return label_; }
    // "{label}_layout" and the bind group layouts in group order.
    std::string layout_label() const { return label_ + "_layout"; }
    const std::vector<std::string>& bind_group_layouts() const { return layouts_; }
    // Links the program first when it was not asked for before (or since it was let go).
    unsigned program() const;
    // Whether the program was linked (or given) already.
    bool built() const { return linked_; }
    // Whether the program was asked for since the last `forget_use`.
    bool used() const { return used_; }
    void forget_use() { used_ = false; }
    // Deletes a program its pipeline can link again, the next time it is asked for; a
    // given program stays. Returns whether one was deleted.
    bool let_go();
    Topology topology() const { return topology_; }
    const BlendState& blend() const { return blend_; }
    std::uint32_t sample_count() const { return sample_count_; }
    TextureFormat format() const { return format_; }

    // Makes this pipeline's program and blend state current.
    void bind() const;
    // Forgets the program without deleting it: its name belongs to a context that is not
    // current, where the same name may be another program.
    void abandon() {
        program_ = 0;
        build_ = nullptr;
        linked_ = true;
    }

private:
    std::string label_;
    mutable unsigned program_ = 0;
    std::function<unsigned()> build_;  // none for a given program
    mutable bool linked_ = true;
    mutable bool used_ = false;
    Topology topology_ = Topology::TriangleStrip;
    BlendState blend_;
    std::uint32_t sample_count_ = 1;
    std::vector<std::string> layouts_;
    TextureFormat format_ = TextureFormat::Rgba8Unorm;
};

struct RenderPipelines {
    RenderPipeline quads;
    RenderPipeline plain_quads;  // quads of one solid colour, square and borderless
    RenderPipeline solid_quads;  // the other quads of one solid colour whose borders are solid
    RenderPipeline shadows;
    RenderPipeline path_rasterization;
    RenderPipeline paths;
    std::optional<RenderPipeline> multisampled_paths;  // paths composited from their samples
    RenderPipeline underlines;
    RenderPipeline mono_sprites;
    std::optional<RenderPipeline> subpixel_sprites;  // only with dual-source blending
    RenderPipeline poly_sprites;
    RenderPipeline surfaces;

    // Calls `f` with each pipeline there is.
    template <typename F>
    void each(F f) {
        for (RenderPipeline* pipeline : {&quads, &plain_quads, &solid_quads, &shadows, &path_rasterization, &paths,
                                         &underlines, &mono_sprites, &poly_sprites, &surfaces})
            f(*pipeline);
        if (multisampled_paths) f(*multisampled_paths);
        if (subpixel_sprites) f(*subpixel_sprites);
    }
    // What a window needs at once when anything opens: shadows and text (subpixel text
    // only where there is a program for it, else none). Warmed up before the first frame
    // and never let go of.
    std::array<const RenderPipeline*, 3> needed_at_once() const {
        return {&shadows, &mono_sprites, subpixel_sprites ? &*subpixel_sprites : nullptr};
    }

    void abandon();
    // At the start of a frame that draws the whole target: what it draws with is asked for
    // again from here.
    void forget_use();
    // Lets go of the programs linked when first drawn with that no frame asked for since
    // `forget_use`, but for those needed at once. Returns how many.
    int let_go_of_unused();
};

class ProgramCache;

// Makes every pipeline, each linking its program when first drawn with; build failures go
// to the device's error handling, never here. With `programs`, linked programs kept by an
// earlier run stand in for compiling, and what is compiled is kept for the next (written by
// `ProgramCache::save`, which the renderer calls after each frame).
RenderPipelines create_render_pipelines(GpuDevice& device, const BindGroupLayouts& layouts, TextureFormat format,
                                        AlphaMode alpha_mode, std::uint32_t path_sample_count,
                                        bool dual_source_blending, ProgramCache* programs = nullptr);

// Links into `programs` every program of the pipelines `create_render_pipelines` makes with
// these settings, on the device's context (current on the calling thread), and deletes
// them again: what another context then takes from the cache is built already.
void build_render_programs(GpuDevice& device, ProgramCache& programs, std::uint32_t path_sample_count,
                           bool dual_source_blending);

}  // namespace quillon::renderer
