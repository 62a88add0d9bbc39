#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "renderer/gpu/gpu_context.h"
#include "renderer/gpu/pipelines.h"
#include "renderer/gpu/shape_cache.h"

#include "uikit/scene/scene.h"

// The renderer of one window surface: its configuration, the objects it makes on the
// device once, and what resizing and switching transparency change.
namespace quillon::renderer {

class GlyphAtlas;  // the window's glyph atlas

// The windows' shared slot holding the application's one GPU context.
struct GpuContextSlot {
    std::shared_ptr<GpuContext> context;
};

// What a window hands to renderer creation.
struct RendererConfig {
    std::optional<PresentMode> preferred_present_mode;  // Wayland asks for mailbox
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool transparent = false;
};

inline constexpr std::string_view glyph_gamma_variable = "UIKIT_GLYPH_GAMMA";
inline constexpr std::string_view grayscale_contrast_variable = "UIKIT_GRAYSCALE_CONTRAST";
inline constexpr std::string_view subpixel_contrast_variable = "UIKIT_SUBPIXEL_CONTRAST";

struct GlyphTuning {
    std::array<float, 4> gamma_ratios{};
    float grayscale_enhanced_contrast = 1.0f;
    float subpixel_enhanced_contrast = 0.5f;
};

// A 32-bit decimal as the tuning variables are written; none when it does not parse.
std::optional<float> parse_tuning_number(std::string_view text);
// The four correction factors of a glyph gamma (clamped to 1.0 ... 2.2, NaN as 1.0).
std::array<float, 4> gamma_ratios_for(float gamma);
// Reads the three tuning variables; unset or unparsable values take their defaults silently.
GlyphTuning read_glyph_tuning();

// bgra8unorm, else rgba8unorm, else the first non-sRGB format, else the first one.
std::optional<TextureFormat> choose_surface_format(std::span<const TextureFormat> formats);
// The preferred mode when listed, else inherit when listed, else the first; none when empty.
std::optional<AlphaMode> choose_alpha_mode(std::span<const AlphaMode> modes, AlphaMode preferred);
PresentMode choose_present_mode(std::optional<PresentMode> preferred, std::span<const PresentMode> modes);

struct SurfaceSize {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};
// Clamps to the largest texture side (with a warning when it had to) and to at least 1.
SurfaceSize clamp_surface_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_texture_size);

// The regions of the globals buffer, each on the uniform offset alignment.
struct GlobalsLayout {
    std::uint32_t path_globals_offset = 0;
    std::uint32_t gamma_offset = 0;
    std::uint32_t size = 0;
};
GlobalsLayout globals_layout(std::uint32_t uniform_offset_alignment);

// What the frames of a window at rest take (an empty folder about 40 KB, a folder of a few
// dozen entries about 115 KB); a larger frame grows the buffer.
inline constexpr std::uint64_t initial_instance_bytes = 128u * 1024;
inline constexpr std::uint64_t largest_instance_bytes = 256u * 1024 * 1024;
std::uint64_t initial_instance_capacity(const Limits& limits);
std::uint64_t max_instance_bytes(const Limits& limits);

// 4, else 2, else 1, from the sample counts the surface format allows.
std::uint32_t choose_path_sample_count(std::span<const std::uint32_t> supported);

// A range of a buffer bound at one binding.
struct BufferBinding {
    unsigned buffer = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// A bind group of the globals layout: the globals region and the gamma region.
struct GlobalsBindGroup {
    std::string label;
    BufferBinding globals;
    BufferBinding gamma;

    void bind() const;
};

// The capacity the instance buffer grows to for a region of `needed` bytes: twice the old
// one, or the power of two covering the need when larger, at most `max_bytes`.
std::expected<std::uint64_t, std::string> grown_instance_capacity(std::uint64_t capacity, std::uint64_t max_bytes,
                                                                  std::uint64_t needed);

// The adapter as the window layer shows it.
struct AdapterDescription {
    std::string name;
    std::string driver;
    std::string driver_info;
    bool is_software = false;
};

// Whole device pixels of a target, from its top left.
struct PixelArea {
    std::int64_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const PixelArea&, const PixelArea&) = default;
};

// What a target that keeps its pixels holds: the frame last drawn into it, and what that
// frame was drawn with.
struct DrawnTarget {
    std::uint64_t contents = 0;  // AcquiredTexture::contents
    std::int64_t width = 0, height = 0;
    AlphaMode alpha_mode = AlphaMode::Opaque;
    bool is_bgr = false;
    std::vector<uikit::scene::Fingerprint> prints;
};

// What the last encoded frame did, kept for tests and diagnostics.
struct FrameRecord {
    struct Region {
        unsigned buffer = 0;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
    };
    std::vector<Region> regions;
    std::vector<std::string> passes;  // labels of the passes begun, in order
    std::vector<std::string> draws;   // pipeline labels of the draws, in order
    // The part of the target drawn, when it was not all of it: empty when the target
    // already held the frame.
    std::optional<PixelArea> area;
    bool submitted = false;
};

// The per-texture binding of sprites; remade when the slot holds a newer texture.
struct AtlasBindGroup {
    std::uint64_t serial = 0;
    unsigned texture = 0;
};

// Everything the renderer made on the device; absent after a device loss.
struct GpuResources {
    GpuResources() = default;
    ~GpuResources();
    GpuResources(const GpuResources&) = delete;
    GpuResources& operator=(const GpuResources&) = delete;

    AdapterInfo adapter_info;
    std::shared_ptr<GpuDevice> device;
    std::unique_ptr<GpuSurface> surface;
    std::shared_ptr<ProgramCache> programs;  // the context's, when it keeps them
    RenderPipelines pipelines;
    BindGroupLayouts layouts;
    unsigned atlas_sampler = 0;  // GL sampler object
    unsigned globals_buffer = 0;
    std::uint32_t path_globals_offset = 0;
    std::uint32_t gamma_offset = 0;
    std::uint32_t globals_buffer_size = 0;
    GlobalsBindGroup globals_bind_group;
    GlobalsBindGroup path_globals_bind_group;
    unsigned instance_buffer = 0;
    std::uint64_t instance_capacity = 0;
    // Six indices a record (two triangles over its four corners), for this many records.
    unsigned record_index_buffer = 0;
    std::uint32_t record_index_capacity = 0;
    std::uint64_t max_instance_bytes = 0;
    std::uint32_t storage_buffer_alignment = 0;
    // In GL a texture is its own view; the path textures are made by frame drawing.
    unsigned path_intermediate_texture = 0;
    // With more than one sample, paths are drawn into this multisampled texture instead and
    // composited from its samples directly: a software rasteriser spends more on resolving
    // a multisampled target into another texture than on the paths themselves.
    unsigned path_msaa_texture = 0;
    std::uint32_t path_sample_count = 1;
    // The images of shapes drawn again and again, the size of the target; the texture is
    // made when the first image is placed, and both go with the path textures.
    unsigned shape_cache_texture = 0;
    std::optional<ShapeCache> shape_cache;
    // The surface's targets that keep their pixels, a few at most, most recent last.
    std::vector<DrawnTarget> drawn_targets;
    // Whether a frame was drawn, and whether this one draws every quad with the full quad
    // program (see GpuRenderer::draw_frame).
    bool drew_a_frame = false;
    bool quads_with_full_program = false;
    bool dual_source_blending = false;
    bool is_bgr = false;
};

// Draws records [start, end) of the bound instance region with the bound pipeline, each as
// two triangles over four indexed vertices (the vertex stage reads the record and corner
// from the index): one draw over many vertices, which a software rasteriser shades whole
// vectors at a time, where instancing would run its vertex stage once per record.
void draw_records(GpuResources& resources, std::uint32_t start, std::uint32_t end);

class GpuRenderer {
public:
    ~GpuRenderer();
    GpuRenderer(const GpuRenderer&) = delete;
    GpuRenderer& operator=(const GpuRenderer&) = delete;

    friend std::expected<std::unique_ptr<GpuRenderer>, GpuError> new_renderer(
        std::shared_ptr<GpuContextSlot> slot, std::shared_ptr<GpuContext> context, std::unique_ptr<GpuSurface> surface,
        const RendererConfig& config, std::optional<CompositorGpuHint> hint, std::shared_ptr<GlyphAtlas> atlas);

    void resize_surface(std::uint32_t width, std::uint32_t height);
    void update_transparency(bool transparent);
    void clear_path_textures();

    // Writes the three regions of the globals buffer for the current size and alpha mode.
    void write_globals();

    const SurfaceConfig& surface_config() const { return surface_config_; }
    GpuResources* resources() { return resources_.get(); }
    const GpuResources* resources() const { return resources_.get(); }
    GpuSurface* surface() { return resources_ ? resources_->surface.get() : nullptr; }

    const std::array<float, 4>& gamma_ratios() const { return gamma_ratios_; }
    float grayscale_enhanced_contrast() const { return grayscale_enhanced_contrast_; }
    float subpixel_enhanced_contrast() const { return subpixel_enhanced_contrast_; }
    AlphaMode transparent_alpha_mode() const { return transparent_alpha_mode_; }
    AlphaMode opaque_alpha_mode() const { return opaque_alpha_mode_; }
    std::uint32_t max_texture_size() const { return max_texture_size_; }
    const std::optional<CompositorGpuHint>& compositor_gpu() const { return compositor_gpu_; }
    const std::shared_ptr<GpuErrorState>& error_state() const { return error_state_; }
    const std::shared_ptr<GlyphAtlas>& atlas() const { return atlas_; }
    const std::shared_ptr<GpuContextSlot>& gpu_context() const { return gpu_context_; }

    bool is_bgr() const { return is_bgr_; }
    void set_is_bgr(bool is_bgr);
    bool needs_redraw() const { return needs_redraw_; }
    void set_needs_redraw(bool value) { needs_redraw_ = value; }

    // Frame drawing's record of GPU errors.
    std::uint64_t errors_seen = 0;
    std::optional<std::string> last_gpu_error;
    std::uint32_t consecutive_gpu_errors = 0;

    // Draws one frame; answers whether it was presented.
    bool draw_frame(const uikit::scene::Scene& scene);
    // Once the window stopped drawing, with the context current: the shape cache texture
    // gives back the rows only images unused in the last frames took (the whole texture
    // when none is in use), at once rather than after frames that will not come while the
    // window is still; and the programs linked for what no frame since the last whole one
    // drew with are deleted, to be linked again when next drawn with.
    void let_go_of_spares();
    // Draws, into a small target of the surface's format, once with each program a window's
    // first frame draws with (shadows and text; the frame links its boxes' programs, one or
    // two: see draw_frame) in the state that frame draws it in,
    // covering no pixel. A software rasteriser builds the code of each program for each
    // state at its first draw (some tens of milliseconds in all): the first frame then
    // finds it built. With the device's context current; nothing is presented.
    void warm_up_programs();
    // Uploads the scene's records and draws its batches into `target`, or only into `area`
    // of it.
    std::expected<void, GpuError> encode_scene_batches(const uikit::scene::Scene& scene, const SurfaceTexture& target,
                                                       std::optional<PixelArea> area = std::nullopt);
    std::expected<void, std::string> grow_instance_buffer(std::uint64_t needed);
    std::optional<AdapterDescription> adapter_description() const;
    // Empties the atlas for a new device and takes its colour format and texture limit.
    void reset_atlas_for_device(const GpuContext& context);

    const FrameRecord& last_frame() const { return frame_record_; }
    int path_textures_made() const { return path_textures_made_; }
    // Programs let go of at still moments since the renderer was made.
    int programs_let_go() const { return programs_let_go_; }
    const ShapeCache* shape_cache() const {
        return resources_ && resources_->shape_cache ? &*resources_->shape_cache : nullptr;
    }
    const std::map<std::pair<std::uint32_t, std::uint32_t>, AtlasBindGroup>& atlas_bind_groups() const {
        return atlas_bind_groups_;
    }

    // Drops the device-bound part (after a device loss).
    void drop_resources() { resources_.reset(); }

private:
    GpuRenderer() = default;
    void configure_surface();
    std::expected<FrameRecord::Region, std::string> place_region(const void* data, std::uint64_t count,
                                                                 std::uint64_t record_size);
    void ensure_path_textures(std::int64_t width, std::int64_t height);
    // The shape cache for a target of this size; a new size starts it empty.
    void ensure_shape_cache(std::int64_t width, std::int64_t height);
    // Makes the cache texture at least `needed_rows` high, keeping the images it holds.
    void grow_shape_cache_texture(std::int64_t needed_rows);
    // Halves the cache texture or more when the images in use need no more than that,
    // letting the unused ones below go, once it has kept its size for a while: the rows a
    // closed dialog's shadow took are given back. Called as a frame starts, before the
    // cache is asked for images; with `still`, at once (the window stopped drawing).
    void shrink_shape_cache_texture(bool still = false);
    // A cache texture `rows` high in place of the one there is, holding as many of its top
    // rows as fit.
    void resize_shape_cache_texture(std::int64_t rows);
    // The part of the acquired target the scene has to be drawn into: none for all of it,
    // an empty area when the target holds this frame already.
    std::optional<PixelArea> area_to_draw(const uikit::scene::Scene& scene, const AcquiredTexture& acquired) const;
    // Notes what the target holds now, or that nothing is known of it.
    void remember_drawn(const uikit::scene::Scene& scene, const AcquiredTexture& acquired, bool drawn);

    FrameRecord frame_record_;
    std::uint64_t running_offset_ = 0;
    std::vector<unsigned> retired_buffers_;  // earlier buffers of this frame, deleted once it is submitted
    std::map<std::pair<std::uint32_t, std::uint32_t>, AtlasBindGroup> atlas_bind_groups_;
    std::int64_t path_texture_width_ = 0;
    std::int64_t path_texture_height_ = 0;
    int path_textures_made_ = 0;
    int programs_let_go_ = 0;
    std::int64_t shape_cache_width_ = 0;
    std::int64_t shape_cache_height_ = 0;
    // The rows the cache texture has: the top ones of the cache's space, all its images lie in.
    std::int64_t shape_cache_rows_ = 0;
    // Frames drawn since the cache texture last changed size.
    std::uint64_t shape_cache_settled_frames_ = 0;

    SurfaceConfig surface_config_;
    std::unique_ptr<GpuResources> resources_;
    std::shared_ptr<GlyphAtlas> atlas_;
    std::shared_ptr<GpuContextSlot> gpu_context_;
    std::array<float, 4> gamma_ratios_{};
    float grayscale_enhanced_contrast_ = 1.0f;
    float subpixel_enhanced_contrast_ = 0.5f;
    AlphaMode transparent_alpha_mode_ = AlphaMode::Opaque;
    AlphaMode opaque_alpha_mode_ = AlphaMode::Opaque;
    std::uint32_t max_texture_size_ = 0;
    std::optional<CompositorGpuHint> compositor_gpu_;
    std::shared_ptr<GpuErrorState> error_state_;
    bool is_bgr_ = false;
    bool needs_redraw_ = false;
};

// Creates the renderer of one window surface on the shared context; the surface is owned
// by the renderer from here on, and dropped with everything else when creation fails.
std::expected<std::unique_ptr<GpuRenderer>, GpuError> new_renderer(
    std::shared_ptr<GpuContextSlot> slot, std::shared_ptr<GpuContext> context, std::unique_ptr<GpuSurface> surface,
    const RendererConfig& config, std::optional<CompositorGpuHint> hint, std::shared_ptr<GlyphAtlas> atlas);

}  // namespace quillon::renderer
