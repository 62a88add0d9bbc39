/*
 * Builds the GLSL source of each primitive's program, compiles and links it, and pairs it with the
 * blend state it is drawn with. Making the set of pipelines compiles nothing: each pipeline holds
 * a build function, and the first `program()` or `bind()` runs it, through the program cache when
 * there is one. Build failures go to `GpuDevice::report_error` and leave program 0. A linked
 * program can be deleted to save memory and linked again later, or forgotten without a GL call
 * when its context is gone. Linking, binding and deleting all need the owning context current on
 * the calling thread.
 */
#include "renderer/gpu/pipelines.h"

#include <GLES3/gl31.h>
// The extension header needs the core one first.
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <array>
#include <utility>

#include <fmt/core.h>

#include "core/log.h"
#include "embed/quillon_renderer_shaders.h"
#include "renderer/gpu/program_cache.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::renderer";

// An unknown name gives empty text and no error here, so a misspelt file name shows up later, when
// the shader that lacks its text is built.
std::string_view embedded_text(std::string_view name) {
    const EmbeddedFile* file = shaders::embedded().find(name);
    return file ? file->text() : std::string_view{};
}

std::string_view stage_name(ShaderStage stage) {
    switch (stage) {
        case ShaderStage::Vertex:
            return "vertex";
        case ShaderStage::Fragment:
            return "fragment";
        case ShaderStage::Compute:
            return "compute";
    }
    return "vertex";
}

// The order is fixed by GLSL: `#version` has to come first, and `#extension` has to precede any
// text that is not a preprocessor line, so the precision statements come last. Those are needed
// because a fragment stage has no default float precision in GLSL ES, and `sampler2D` would
// default to lowp.
std::string preamble(ShaderStage stage, bool blend_func_extended) {
    std::string text = "#version 310 es\n";
    if (blend_func_extended) text += "#extension GL_EXT_blend_func_extended : require\n";
    switch (stage) {
        case ShaderStage::Vertex:
            text += "#define VERTEX_STAGE 1\n";
            break;
        case ShaderStage::Fragment:
            text += "#define FRAGMENT_STAGE 1\n";
            break;
        case ShaderStage::Compute:
            text += "#define COMPUTE_STAGE 1\n";
            break;
    }
    text += "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";
    return text;
}

// The two `Src1` factors read the fragment shader's second colour output, so they go with programs
// built with the blend_func_extended extension.
GLenum gl_factor(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::Zero:
            return GL_ZERO;
        case BlendFactor::One:
            return GL_ONE;
        case BlendFactor::SrcAlpha:
            return GL_SRC_ALPHA;
        case BlendFactor::OneMinusSrcAlpha:
            return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::Src1:
            return GL_SRC1_COLOR_EXT;
        case BlendFactor::OneMinusSrc1:
            return GL_ONE_MINUS_SRC1_COLOR_EXT;
    }
    return GL_ONE;
}

std::string info_log(GLuint object, bool is_program) {
    GLint length = 0;
    if (is_program)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating NUL in the length and reports 0 when there is no log, so the
    // buffer has at least one character. The loop below then trims the end: a log of "bad" plus
    // newline and NUL has length 5 and comes back as "bad"; no log comes back empty.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    if (is_program)
        glGetProgramInfoLog(object, length, nullptr, log.data());
    else
        glGetShaderInfoLog(object, length, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// Returns a shader the caller must delete, or 0 after reporting the driver's log. Any stage but
// vertex is compiled as a fragment shader, so callers pass only those two.
GLuint compile(GpuDevice& device, std::string_view label, ShaderStage stage, const std::string& source) {
    GLuint shader = glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        device.report_error(GpuErrorKind::Validation, fmt::format("Shader \"{}\" ({} stage) failed to compile: {}",
                                                                  label, stage_name(stage), info_log(shader, false)));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links one program from its two stages; a failure is reported to the device and leaves
// program 0. `retrievable`: the driver is asked to keep the linked binary for the cache.
GLuint link_program(GpuDevice& device, std::string_view label, const std::string& vertex_source,
                    const std::string& fragment_source, bool retrievable) {
    GLuint vs = compile(device, label, ShaderStage::Vertex, vertex_source);
    GLuint fs = compile(device, label, ShaderStage::Fragment, fragment_source);
    // Both stages are compiled before this test, so when both are broken both logs are reported.
    // The one that did compile is deleted here, as no program will take it.
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return 0;
    }
    GLuint program = glCreateProgram();
    // The hint takes effect at the next link, so it has to be set before `glLinkProgram`.
    if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The linked program no longer needs its shaders. While attached, a deleted shader is only
    // marked for deletion and lives as long as the program; detaching first lets it go now,
    // whether or not the link succeeded.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        device.report_error(GpuErrorKind::Validation,
                            fmt::format("Pipeline \"{}\" failed to link: {}", label, info_log(program, true)));
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

// The program of one pipeline: kept from an earlier run when the cache has it.
GLuint build_program(GpuDevice& device, ProgramCache* programs, ShaderModule module, std::string_view label,
                     std::string_view symbol, std::string_view vertex_entry, std::string_view fragment_entry,
                     std::string_view defines) {
    // Vertex first, then fragment. The full text is put together even when the cache holds the
    // program, because the cache is handed the sources along with the label.
    const std::array<std::string, 2> sources = {
        shader_program_source(module, symbol, ShaderStage::Vertex, vertex_entry, defines),
        shader_program_source(module, symbol, ShaderStage::Fragment, fragment_entry, defines)};
    if (!programs) return link_program(device, label, sources[0], sources[1], false);
    // The callback refers to this function's locals, so it is valid only during this call.
    return programs->program(device, label, sources,
                             [&] { return link_program(device, label, sources[0], sources[1], true); });
}

// What sets one pipeline's program apart from another's. It is filled by position in
// `create_render_pipelines`, so the order of the fields matters there.
struct PipelineSpec {
    std::string_view label;
    std::string_view symbol;
    std::string_view vertex_entry;
    std::string_view fragment_entry;
    std::vector<std::string> layouts;
    Topology topology;
    std::string defines = {};  // more lines of `#define`, for variants of one program
};

// A pipeline description's strings other than `defines` are literals, so the build
// function may keep views of them.
RenderPipeline create_pipeline(GpuDevice& device, ProgramCache* programs, ShaderModule module, const PipelineSpec& spec,
                               TextureFormat format, BlendState blend, std::uint32_t sample_count) {
    // `defines` is copied because it may be made at run time, as for `multisampled_paths`. The
    // device is held by reference and the cache by plain pointer: both must outlive the last call
    // that can link this pipeline, which may come long after creation and again after `let_go`.
    auto build = [&device, programs, module, label = spec.label, symbol = spec.symbol, vertex_entry = spec.vertex_entry,
                  fragment_entry = spec.fragment_entry, defines = spec.defines] {
        return build_program(device, programs, module, label, symbol, vertex_entry, fragment_entry, defines);
    };
    return RenderPipeline(std::string(spec.label), std::function<unsigned()>(std::move(build)), spec.topology, blend,
                          sample_count, spec.layouts, format);
}

}  // namespace

std::string_view shader_module_label(ShaderModule module) {
    return module == ShaderModule::Subpixel ? "quillon_shaders_subpixel" : "quillon_shaders";
}

std::string_view shader_common_text() {
    return embedded_text("common.glsl");
}

// The symbol and `defines` come before the embedded files so that conditions in those files can
// see them. For `solid_quads` the text has `#define PIPELINE_QUADS 1`, then `#define QUAD_SOLID
// 1`, then the files, then a `main` that calls `vs_quad` or `fs_quad`. `defines` must end with a
// newline, since the next file is appended directly after it.
std::string shader_program_source(ShaderModule module, std::string_view pipeline_symbol, ShaderStage stage,
                                  std::string_view entry, std::string_view defines) {
    bool subpixel = module == ShaderModule::Subpixel;
    std::string text = preamble(stage, subpixel && stage == ShaderStage::Fragment);
    text += fmt::format("#define {} 1\n", pipeline_symbol);
    text += defines;
    text += embedded_text("common.glsl");
    text += embedded_text("instances.glsl");
    text += embedded_text("primitives.glsl");
    if (subpixel) text += embedded_text("subpixel.glsl");
    text += fmt::format("\nvoid main() {{\n    {}();\n}}\n", entry);
    return text;
}

std::string shader_source_with_common(ShaderStage stage, std::string_view body) {
    std::string text = preamble(stage, false);
    text += shader_common_text();
    text += body;
    return text;
}

// Binding numbers here count within a group, while GL has one flat range for each kind of object.
// Binding 0 of the surfaces group is therefore uniform point 2 in the `binding` namespace, as the
// globals group holds points 0 and 1; a change here must be matched there. The third value of an
// entry is its minimum size, 0 where none is stated.
BindGroupLayouts create_bind_group_layouts() {
    constexpr std::uint8_t both = VisibleVertex | VisibleFragment;
    return {
        .globals = {"globals_layout",
                    {{0, BindingKind::UniformBuffer, 16, both}, {1, BindingKind::UniformBuffer, 32, VisibleFragment}}},
        .instances = {"instances_layout", {{0, BindingKind::ReadOnlyStorageBuffer, 0, both}}},
        .textures = {"texture_layout",
                     {{0, BindingKind::Texture2D, 0, both}, {1, BindingKind::FilteringSampler, 0, both}}},
        .surfaces = {"surfaces_layout",
                     {{0, BindingKind::UniformBuffer, 32, both},
                      {1, BindingKind::Texture2D, 0, VisibleFragment},
                      {2, BindingKind::Texture2D, 0, VisibleFragment},
                      {3, BindingKind::FilteringSampler, 0, VisibleFragment}}},
    };
}

// Only `PreMultiplied` takes the source colour as it is; every other mode multiplies it by its
// alpha here. Colour 1.0 at alpha 0.5 over 0.2 gives 1.0 * 0.5 + 0.2 * 0.5 = 0.6; a premultiplied
// source arrives as 0.5 and gives the same 0.6. Alpha uses `One` in both cases, so drawing over an
// opaque target leaves it opaque: 0.5 + 1.0 * 0.5 = 1.0.
BlendState standard_blend(AlphaMode alpha_mode) {
    BlendFactor color_src = alpha_mode == AlphaMode::PreMultiplied ? BlendFactor::One : BlendFactor::SrcAlpha;
    return {{color_src, BlendFactor::OneMinusSrcAlpha}, {BlendFactor::One, BlendFactor::OneMinusSrcAlpha}, true};
}

BlendState premultiplied_blend() {
    return {{BlendFactor::One, BlendFactor::OneMinusSrcAlpha}, {BlendFactor::One, BlendFactor::OneMinusSrcAlpha}, true};
}

// Each colour channel is weighted by its own value from the second output. With colour 1.0, weight
// 0.25 and 0.6 in the target, a channel becomes 1.0 * 0.25 + 0.6 * 0.75 = 0.7. Alpha is not
// written, so the target keeps the alpha it had and the alpha factors have no visible effect.
BlendState dual_source_blend() {
    return {{BlendFactor::Src1, BlendFactor::OneMinusSrc1}, {BlendFactor::One, BlendFactor::OneMinusSrcAlpha}, false};
}

// Takes ownership of a program already linked. With no build function and `linked_` left true,
// `program()` returns it as it is and `let_go` refuses to delete it.
RenderPipeline::RenderPipeline(std::string label, unsigned program, Topology topology, BlendState blend,
                               std::uint32_t sample_count, std::vector<std::string> layouts, TextureFormat format)
    : label_(std::move(label)),
      program_(program),
      topology_(topology),
      blend_(blend),
      sample_count_(sample_count),
      layouts_(std::move(layouts)),
      format_(format) {}

// Makes no GL call, so no context need be current yet; `linked_` is false until `program()` first
// runs `build`.
RenderPipeline::RenderPipeline(std::string label, std::function<unsigned()> build, Topology topology, BlendState blend,
                               std::uint32_t sample_count, std::vector<std::string> layouts, TextureFormat format)
    : label_(std::move(label)),
      build_(std::move(build)),
      linked_(false),
      topology_(topology),
      blend_(blend),
      sample_count_(sample_count),
      layouts_(std::move(layouts)),
      format_(format) {}

unsigned RenderPipeline::program() const {
    if (!linked_) {
        program_ = build_();
        // Set even when the build gave 0, so a broken shader is compiled and reported once rather
        // than at every draw. It is tried again only after `let_go`.
        linked_ = true;
    }
    // Set on every call, not just the one that links, because `let_go_of_unused` judges by it.
    used_ = true;
    return program_;
}

// Needs both a build function and a finished link: without the first the program could not be made
// again, without the second there is nothing to drop. GL keeps a deleted program that is still in
// use until another one takes its place.
bool RenderPipeline::let_go() {
    if (!build_ || !linked_) return false;
    if (program_) glDeleteProgram(program_);
    program_ = 0;
    linked_ = false;
    return true;
}

void RenderPipelines::forget_use() {
    each([](RenderPipeline& pipeline) { pipeline.forget_use(); });
}

// Meaningful after `forget_use` and the drawing that follows it; without that call, use from
// earlier frames still counts. If shadows, quads and underlines are linked and only quads was
// asked for since, shadows stays as needed at once, underlines is deleted and the result is 1. The
// null entry that stands for missing subpixel text matches no pipeline.
int RenderPipelines::let_go_of_unused() {
    const auto kept = needed_at_once();
    int let_go = 0;
    each([&](RenderPipeline& pipeline) {
        if (pipeline.used() || std::ranges::find(kept, &pipeline) != kept.end()) return;
        if (pipeline.let_go()) ++let_go;
    });
    return let_go;
}

// Afterwards the destructors make no GL call, and `program()` returns 0 for good because the build
// functions are dropped too. Drawing again takes a newly created set.
void RenderPipelines::abandon() {
    each([](RenderPipeline& pipeline) { pipeline.abandon(); });
}

// A nonzero name is deleted in whichever context is current, so it has to be the one that owns the
// program; otherwise call `abandon` first.
RenderPipeline::~RenderPipeline() {
    if (program_) glDeleteProgram(program_);
}

RenderPipeline::RenderPipeline(RenderPipeline&& other) noexcept {
    *this = std::move(other);
}

RenderPipeline& RenderPipeline::operator=(RenderPipeline&& other) noexcept {
    if (this == &other) return *this;
    // The program held so far would leak once its name is overwritten, so it is deleted first.
    if (program_) glDeleteProgram(program_);
    label_ = std::move(other.label_);
    program_ = std::exchange(other.program_, 0u);
    build_ = std::exchange(other.build_, nullptr);
    // The source is left as a finished pipeline with program 0 and no build function. Were
    // `linked_` left false, a later `program()` on it would call an empty function. A pipeline not
    // linked yet hands over its build function, and the target links when first asked.
    linked_ = std::exchange(other.linked_, true);
    used_ = std::exchange(other.used_, false);
    topology_ = other.topology_;
    blend_ = other.blend_;
    sample_count_ = other.sample_count_;
    layouts_ = std::move(other.layouts_);
    format_ = other.format_;
    return *this;
}

// The first call may compile and link, so it can take much longer than later ones. After a failed
// build it makes program 0 current.
void RenderPipeline::bind() const {
    glUseProgram(program());
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(gl_factor(blend_.color.src), gl_factor(blend_.color.dst), gl_factor(blend_.alpha.src),
                        gl_factor(blend_.alpha.dst));
    // Set on every bind because the mask outlasts the pipeline: after subpixel text, the next
    // primitive would otherwise leave alpha unwritten. `glClear` obeys this mask as well.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, blend_.write_alpha ? GL_TRUE : GL_FALSE);
}

RenderPipelines create_render_pipelines(GpuDevice& device, const BindGroupLayouts& layouts, TextureFormat format,
                                        AlphaMode alpha_mode, std::uint32_t path_sample_count,
                                        bool dual_source_blending, ProgramCache* programs) {
    bool device_has_feature = device.has_dual_source_blending();
    if (dual_source_blending && !device_has_feature)
        QLOG_ERROR(kLog,
                   "BUG: dual_source_blending flag is true but device does not have DUAL_SOURCE_BLENDING enabled "
                   "(device features: {}). Falling back to mono text rendering. Please report this problem on the "
                   "Quillon issue tracker.",
                   device.features_text());
    // Both the caller's wish and the device's feature are needed. When either is missing,
    // `subpixel_sprites` stays empty, and callers must check it before use.
    bool build_subpixel = dual_source_blending && device_has_feature;

    // A layout's position in its list is its group number: textures are group 2, while instances
    // and surfaces each stand as group 1 in their own pipelines.
    const std::vector<std::string> gi = {layouts.globals.label, layouts.instances.label};
    const std::vector<std::string> git = {layouts.globals.label, layouts.instances.label, layouts.textures.label};
    const std::vector<std::string> gs = {layouts.globals.label, layouts.surfaces.label};
    const BlendState standard = standard_blend(alpha_mode);
    const ShaderModule main = ShaderModule::Main;
    // Records are drawn as indexed triangle pairs (draw_records); the surface quad as a strip.
    const Topology records = Topology::TriangleList;
    const Topology strip = Topology::TriangleStrip;

    // Only `path_rasterization` draws with `path_sample_count`; all others use one sample. The
    // path pipelines blend premultiplied whatever the surface's alpha mode. `solid_quads` runs the
    // shaders of `quads` with one more define. The two optional pipelines start empty and are
    // filled below when their conditions hold.
    RenderPipelines pipelines{
        .quads = create_pipeline(device, programs, main, {"quads", "PIPELINE_QUADS", "vs_quad", "fs_quad", gi, records},
                                 format, standard, 1),
        .plain_quads =
            create_pipeline(device, programs, main,
                            {"plain_quads", "PIPELINE_PLAIN_QUADS", "vs_plain_quad", "fs_plain_quad", gi, records},
                            format, standard, 1),
        .solid_quads = create_pipeline(
            device, programs, main,
            {"solid_quads", "PIPELINE_QUADS", "vs_quad", "fs_quad", gi, records, "#define QUAD_SOLID 1\n"}, format,
            standard, 1),
        .shadows = create_pipeline(device, programs, main,
                                   {"shadows", "PIPELINE_SHADOWS", "vs_shadow", "fs_shadow", gi, records}, format,
                                   standard, 1),
        .path_rasterization =
            create_pipeline(device, programs, main,
                            {"path_rasterization", "PIPELINE_PATH_RASTERIZATION", "vs_path_rasterization",
                             "fs_path_rasterization", gi, Topology::TriangleList},
                            format, premultiplied_blend(), path_sample_count),
        .paths =
            create_pipeline(device, programs, main, {"paths", "PIPELINE_PATHS", "vs_path", "fs_path", git, records},
                            format, premultiplied_blend(), 1),
        .multisampled_paths = std::nullopt,
        .underlines = create_pipeline(
            device, programs, main, {"underlines", "PIPELINE_UNDERLINES", "vs_underline", "fs_underline", gi, records},
            format, standard, 1),
        .mono_sprites =
            create_pipeline(device, programs, main,
                            {"mono_sprites", "PIPELINE_MONO_SPRITES", "vs_mono_sprite", "fs_mono_sprite", git, records},
                            format, standard, 1),
        .subpixel_sprites = std::nullopt,
        .poly_sprites =
            create_pipeline(device, programs, main,
                            {"poly_sprites", "PIPELINE_POLY_SPRITES", "vs_poly_sprite", "fs_poly_sprite", git, records},
                            format, standard, 1),
        .surfaces = create_pipeline(device, programs, main,
                                    {"surfaces", "PIPELINE_SURFACES", "vs_surface", "fs_surface", gs, strip}, format,
                                    standard, 1),
    };
    // The `paths` shaders again, with the sample count compiled in: 4 gives `#define PATH_SAMPLES
    // 4`, and 1 makes no such pipeline. The count is thus part of the program's source, while the
    // pipeline itself still draws into a single-sampled target.
    if (path_sample_count >= 2)
        pipelines.multisampled_paths =
            create_pipeline(device, programs, main,
                            {"multisampled_paths", "PIPELINE_PATHS", "vs_path", "fs_path", git, records,
                             fmt::format("#define PATH_SAMPLES {}\n", path_sample_count)},
                            format, premultiplied_blend(), 1);
    if (build_subpixel)
        pipelines.subpixel_sprites = create_pipeline(
            device, programs, ShaderModule::Subpixel,
            {"subpixel_sprites", "PIPELINE_SUBPIXEL_SPRITES", "vs_subpixel_sprite", "fs_subpixel_sprite", git, records},
            format, dual_source_blend(), 1);
    return pipelines;
}

// The sample count and the dual-source flag must be those the renderer will use, since they decide
// which programs exist and, through `PATH_SAMPLES`, what their source says.
void build_render_programs(GpuDevice& device, ProgramCache& programs, std::uint32_t path_sample_count,
                           bool dual_source_blending) {
    // The target's format and alpha mode set only the blend state, not the programs.
    const RenderPipelines pipelines =
        create_render_pipelines(device, create_bind_group_layouts(), TextureFormat::Rgba8Unorm, AlphaMode::Opaque,
                                path_sample_count, dual_source_blending, &programs);
    // `each` cannot be called on a const set, so the pipelines are listed again; one added to
    // `RenderPipelines` has to be added here too, or it will not be built ahead. `program()` is
    // called for its effect of linking through the cache. The set deletes its programs on return,
    // so the context must stay current until then.
    for (const RenderPipeline* pipeline :
         {&pipelines.quads, &pipelines.plain_quads, &pipelines.solid_quads, &pipelines.shadows,
          &pipelines.path_rasterization, &pipelines.paths, &pipelines.underlines, &pipelines.mono_sprites,
          &pipelines.poly_sprites, &pipelines.surfaces})
        (void)pipeline->program();
    if (pipelines.multisampled_paths) (void)pipelines.multisampled_paths->program();
    if (pipelines.subpixel_sprites) (void)pipelines.subpixel_sprites->program();
}

}  // namespace quillon::renderer
