/*
 * Sets up and maintains the GL state that frames are drawn with: surface configuration, pipelines,
 * the uniform and instance buffers, and the glyph tuning. new_renderer picks values through the
 * small choose and clamp functions, which need no GL context, and then creates the objects. Later
 * changes of size or transparency edit the stored surface configuration first and then apply it
 * through configure_surface. Uniform values reach the GPU only in write_globals, so changes to
 * size, alpha mode or subpixel order take effect in the shaders after its next call. The methods
 * that call GL need the device's context to be current.
 */
#include "renderer/gpu/renderer.h"

#include <GLES3/gl31.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/utf8.h"
#include "renderer/gpu/shader_records.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::renderer";

// Rows for glyph gamma 1.0 to 2.2 in steps of 0.1.
constexpr float gamma_rows[13][4] = {
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.00415f, -0.020175f, 0.055675f, -0.018775f},
    {0.00875f, -0.044f, 0.108125f, -0.03425f},
    {0.013575f, -0.070525f, 0.15755f, -0.0469f},
    {0.018475f, -0.099075f, 0.204175f, -0.057175f},
    {0.023325f, -0.129025f, 0.24815f, -0.0654f},
    {0.028025f, -0.159875f, 0.2897f, -0.071925f},
    {0.0325f, -0.191225f, 0.328975f, -0.077f},
    {0.036725f, -0.222775f, 0.3661f, -0.08085f},
    {0.040675f, -0.25425f, 0.401275f, -0.083675f},
    {0.044325f, -0.2855f, 0.434625f, -0.08565f},
    {0.0477f, -0.3163f, 0.46625f, -0.0869f},
    {0.050775f, -0.3466f, 0.496275f, -0.087525f},
};

// An unset variable, invalid UTF-8 and text that is not a number all give nullopt, so the caller's
// default applies to each of them. The name is copied because getenv needs a terminated string,
// which a string_view does not promise.
std::optional<float> read_tuning_variable(std::string_view name) {
    const char* raw = std::getenv(std::string(name).c_str());
    if (!raw || !is_valid_utf8(raw)) return std::nullopt;
    return parse_tuning_number(raw);
}

// Rounds up to a multiple of alignment, which need not be a power of two: 100 with 256 gives (100
// + 255) / 256 * 256 = 256, and 256 stays 256. An alignment of 0 counts as 1 and so avoids a
// division by zero.
std::uint32_t round_up(std::uint32_t value, std::uint32_t alignment) {
    alignment = std::max(alignment, 1u);
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

// Takes the whole text or nothing: "+1.5" gives 1.5, while "1.5x" and " 1.5" give nullopt.
// from_chars accepts a minus but no plus, which is why the plus is removed first. It also accepts
// "inf" and "nan", so callers must cope with values that are not finite.
std::optional<float> parse_tuning_number(std::string_view text) {
    // A leading plus is accepted, white space and hexadecimal forms are not.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+') return std::nullopt;
    std::string_view digits = text.front() == '-' ? text.substr(1) : text;
    if (digits.starts_with("0x") || digits.starts_with("0X")) return std::nullopt;
    float value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // On a range error from_chars leaves `value` untouched, so the text has to be parsed again
    // with a wider type.
    if (error == std::errc::result_out_of_range) {
        // Beyond the float range: the number is still a number, just infinite or tiny.
        double wide = std::strtod(std::string(text).c_str(), nullptr);
        return static_cast<float>(wide);
    }
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Picks the table row nearest to gamma. The default 1.8 is scaled to 18, and 18 - 10 selects row
// 8; 3.0 is clamped to 2.2 and selects row 12, the last. Columns 0 and 2 are scaled by about
// 4.031, columns 1 and 3 by about 4.016.
std::array<float, 4> gamma_ratios_for(float gamma) {
    float clamped = std::isnan(gamma) ? gamma : std::clamp(gamma, 1.0f, 2.2f);
    float scaled = std::round(clamped * 10.0f);
    // Converting NaN to an integer is undefined, so it becomes 0 here. The clamp below lifts that
    // to 10, the row of zeros for gamma 1.0.
    std::uint32_t index = std::isnan(scaled) ? 0u : static_cast<std::uint32_t>(scaled);
    index = std::clamp(index, 10u, 22u);
    const float* row = gamma_rows[index - 10];
    constexpr float wide = 65536.0f / (255.0f * 255.0f) * 4.0f;
    constexpr float narrow = 256.0f / 255.0f * 4.0f;
    return {row[0] * wide, row[1] * narrow, row[2] * wide, row[3] * narrow};
}

// Defaults cover variables that are missing or unreadable, not those out of range: a contrast of
// "abc" gives the default, while "-2" parses and becomes 0.
GlyphTuning read_glyph_tuning() {
    GlyphTuning tuning;
    tuning.gamma_ratios = gamma_ratios_for(read_tuning_variable(glyph_gamma_variable).value_or(1.8f));
    auto non_negative = [](float v) { return v >= 0.0f ? v : 0.0f; };  // NaN too becomes 0
    tuning.grayscale_enhanced_contrast = non_negative(read_tuning_variable(grayscale_contrast_variable).value_or(1.0f));
    tuning.subpixel_enhanced_contrast = non_negative(read_tuning_variable(subpixel_contrast_variable).value_or(0.5f));
    return tuning;
}

// The order of preference outranks the order of the list: {Rgba8Unorm, Bgra8Unorm} gives
// Bgra8Unorm. Failing both, the first format that is not sRGB is taken, then the first of any
// kind. Only an empty list gives nullopt.
std::optional<TextureFormat> choose_surface_format(std::span<const TextureFormat> formats) {
    for (TextureFormat wanted : {TextureFormat::Bgra8Unorm, TextureFormat::Rgba8Unorm})
        if (std::find(formats.begin(), formats.end(), wanted) != formats.end()) return wanted;
    for (TextureFormat format : formats)
        if (!is_srgb(format)) return format;
    if (formats.empty()) return std::nullopt;
    return formats.front();
}

// Tries the preferred mode, then Inherit, then whatever the surface lists first. The result can
// therefore differ from what was asked; {Inherit} gives Inherit for every preference.
std::optional<AlphaMode> choose_alpha_mode(std::span<const AlphaMode> modes, AlphaMode preferred) {
    for (AlphaMode wanted : {preferred, AlphaMode::Inherit})
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
    if (modes.empty()) return std::nullopt;
    return modes.front();
}

// Fifo is the fallback even when `modes` does not list it, so this function cannot fail.
PresentMode choose_present_mode(std::optional<PresentMode> preferred, std::span<const PresentMode> modes) {
    if (preferred && std::find(modes.begin(), modes.end(), *preferred) != modes.end()) return *preferred;
    return PresentMode::Fifo;
}

// Limits each side separately, so the proportions may change: 5000 by 300 with a limit of 4096
// becomes 4096 by 300. A side of 0 is raised to 1, which gives the surface a size it can have.
SurfaceSize clamp_surface_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_texture_size) {
    std::uint32_t w = std::min(width, max_texture_size);
    std::uint32_t h = std::min(height, max_texture_size);
    if (width > max_texture_size || height > max_texture_size)
        QLOG_WARN(kLog,
                  "Requested surface size ({}, {}) exceeds maximum texture dimension {}. Clamping to ({}, {}). "
                  "Window content may not fill the entire window.",
                  width, height, max_texture_size, w, h);
    return {std::max(w, 1u), std::max(h, 1u)};
}

// Places three blocks in one uniform buffer: the main globals at 0, the path globals, then the
// gamma values. GL only binds a uniform range at a multiple of the device's alignment, so each
// start is rounded up. With an alignment of 256 and globals no longer than that, the starts are 0,
// 256 and 512. The end needs no rounding, as nothing follows it.
GlobalsLayout globals_layout(std::uint32_t uniform_offset_alignment) {
    GlobalsLayout layout;
    layout.path_globals_offset = round_up(sizeof(gpu::GlobalParams), uniform_offset_alignment);
    layout.gamma_offset = round_up(layout.path_globals_offset + sizeof(gpu::GlobalParams), uniform_offset_alignment);
    layout.size = layout.gamma_offset + sizeof(gpu::GammaParams);
    return layout;
}

// The buffer is bound as shader storage, so the binding limit applies to it as well as the limit
// on buffer size; the smallest of the three values wins.
std::uint64_t initial_instance_capacity(const Limits& limits) {
    return std::min({initial_instance_bytes, limits.max_storage_buffer_binding_size, limits.max_buffer_size});
}

std::uint64_t max_instance_bytes(const Limits& limits) {
    return std::min({largest_instance_bytes, limits.max_storage_buffer_binding_size, limits.max_buffer_size});
}

// Prefers 4 samples, then 2: {1, 2, 8} gives 2. A list with neither, {8} for one, gives 1, which
// means no multisampling.
std::uint32_t choose_path_sample_count(std::span<const std::uint32_t> supported) {
    for (std::uint32_t count : {4u, 2u})
        if (std::find(supported.begin(), supported.end(), count) != supported.end()) return count;
    return 1;
}

// The offsets must be multiples of the device's uniform alignment; those from globals_layout are.
void GlobalsBindGroup::bind() const {
    glBindBufferRange(GL_UNIFORM_BUFFER, binding::globals_uniform, globals.buffer,
                      static_cast<GLintptr>(globals.offset), static_cast<GLsizeiptr>(globals.size));
    glBindBufferRange(GL_UNIFORM_BUFFER, binding::gamma_uniform, gamma.buffer, static_cast<GLintptr>(gamma.offset),
                      static_cast<GLsizeiptr>(gamma.size));
}

GpuResources::~GpuResources() {
    // The names are those of the device's context. When another is current (a window that
    // recovers after another one made the new context) the same names there belong to
    // other objects; the lost context's objects go with it.
    if (!device || !device->is_current()) {
        // Has to happen in this body, because the pipelines member is destroyed right after it,
        // while the other context is still current.
        pipelines.abandon();
        return;
    }
    if (path_intermediate_texture) glDeleteTextures(1, &path_intermediate_texture);
    if (path_msaa_texture) glDeleteTextures(1, &path_msaa_texture);
    if (shape_cache_texture) glDeleteTextures(1, &shape_cache_texture);
    if (instance_buffer) glDeleteBuffers(1, &instance_buffer);
    if (record_index_buffer) glDeleteBuffers(1, &record_index_buffer);
    if (globals_buffer) glDeleteBuffers(1, &globals_buffer);
    if (atlas_sampler) glDeleteSamplers(1, &atlas_sampler);
}

GpuRenderer::~GpuRenderer() = default;

// Fails only when the surface offers no format or no alpha mode, and does so before any GL object
// is created here. The surface belongs to this call from the start, so a failure destroys it. A
// failed surface configuration does not stop the construction; configure_surface reports it to the
// device instead.
std::expected<std::unique_ptr<GpuRenderer>, GpuError> new_renderer(
    std::shared_ptr<GpuContextSlot> slot, std::shared_ptr<GpuContext> context, std::unique_ptr<GpuSurface> surface,
    const RendererConfig& config, std::optional<CompositorGpuHint> hint, std::shared_ptr<GlyphAtlas> atlas) {
    GpuDevice& device = *context->device;
    AdapterInfo adapter_info = context->adapter->info();

    SurfaceCapabilities caps = surface->capabilities(*context->adapter);
    std::optional<TextureFormat> format = choose_surface_format(caps.formats);
    if (!format)
        return std::unexpected(GpuError{
            fmt::format("Surface reports no supported texture formats for adapter {}", adapter_info.name), {}});
    // Both modes are settled now, so that update_transparency can switch between them without
    // asking the surface again.
    std::optional<AlphaMode> transparent_mode = choose_alpha_mode(caps.alpha_modes, AlphaMode::PreMultiplied);
    std::optional<AlphaMode> opaque_mode = choose_alpha_mode(caps.alpha_modes, AlphaMode::Opaque);
    if (!transparent_mode || !opaque_mode)
        return std::unexpected(
            GpuError{fmt::format("Surface reports no supported alpha modes for adapter {}", adapter_info.name), {}});

    Limits limits = device.limits();
    std::unique_ptr<GpuRenderer> renderer(new GpuRenderer());
    renderer->max_texture_size_ = limits.max_texture_dimension_2d;
    renderer->transparent_alpha_mode_ = *transparent_mode;
    renderer->opaque_alpha_mode_ = *opaque_mode;
    SurfaceSize size = clamp_surface_size(config.width, config.height, limits.max_texture_dimension_2d);
    renderer->surface_config_ = SurfaceConfig{
        .format = *format,
        .width = size.width,
        .height = size.height,
        .present_mode = choose_present_mode(config.preferred_present_mode, caps.present_modes),
        .desired_maximum_frame_latency = 2,
        .alpha_mode = config.transparent ? *transparent_mode : *opaque_mode,
    };

    auto resources = std::make_unique<GpuResources>();
    resources->device = context->device;
    resources->surface = std::move(surface);
    resources->programs = context->programs;
    // Handed to the renderer before configure_surface is called, because that method does nothing
    // without resources_.
    renderer->resources_ = std::move(resources);
    GpuResources& r = *renderer->resources_;
    renderer->configure_surface();

    std::vector<std::uint32_t> sample_counts = device.supported_sample_counts(*format);
    // Needed before the pipelines, which are created for this sample count.
    r.path_sample_count = choose_path_sample_count(sample_counts);

    GlyphTuning tuning = read_glyph_tuning();
    renderer->gamma_ratios_ = tuning.gamma_ratios;
    renderer->grayscale_enhanced_contrast_ = tuning.grayscale_enhanced_contrast;
    renderer->subpixel_enhanced_contrast_ = tuning.subpixel_enhanced_contrast;

    r.dual_source_blending = context->dual_source_blending;
    r.layouts = create_bind_group_layouts();
    r.pipelines = create_render_pipelines(device, r.layouts, *format, renderer->surface_config_.alpha_mode,
                                          r.path_sample_count, r.dual_source_blending, r.programs.get());

    glGenSamplers(1, &r.atlas_sampler);
    glSamplerParameteri(r.atlas_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(r.atlas_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glSamplerParameteri(r.atlas_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(r.atlas_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(r.atlas_sampler, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(r.atlas_sampler, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(r.atlas_sampler, GL_TEXTURE_MAX_LOD, 32.0f);

    GlobalsLayout globals = globals_layout(limits.min_uniform_buffer_offset_alignment);
    r.path_globals_offset = globals.path_globals_offset;
    r.gamma_offset = globals.gamma_offset;
    r.globals_buffer_size = globals.size;
    glGenBuffers(1, &r.globals_buffer);
    glBindBuffer(GL_UNIFORM_BUFFER, r.globals_buffer);
    // Only reserves the storage. The contents are undefined until write_globals fills the three
    // blocks.
    glBufferData(GL_UNIFORM_BUFFER, globals.size, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    r.instance_capacity = initial_instance_capacity(limits);
    r.max_instance_bytes = max_instance_bytes(limits);
    r.storage_buffer_alignment = limits.min_storage_buffer_offset_alignment;
    glGenBuffers(1, &r.instance_buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, r.instance_buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(r.instance_capacity), nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);

    // Both bind groups share this gamma block and differ only in their globals, so switching
    // between them changes the alpha handling and leaves the glyph tuning alone.
    BufferBinding gamma{r.globals_buffer, r.gamma_offset, sizeof(gpu::GammaParams)};
    r.globals_bind_group = {"globals_bind_group", {r.globals_buffer, 0, sizeof(gpu::GlobalParams)}, gamma};
    r.path_globals_bind_group = {
        "path_globals_bind_group", {r.globals_buffer, r.path_globals_offset, sizeof(gpu::GlobalParams)}, gamma};

    r.adapter_info = std::move(adapter_info);
    r.is_bgr = false;
    renderer->atlas_ = std::move(atlas);
    renderer->gpu_context_ = std::move(slot);
    renderer->compositor_gpu_ = hint;
    renderer->error_state_ = context->error_state;
    return renderer;
}

// Draws one empty record with each pipeline from needed_at_once into a small throwaway texture, so
// that work the driver puts off until a program's first draw is done before a real frame. Nothing
// reaches the window. The viewport stays at 4 by 4 and scissoring stays off afterwards, so later
// drawing has to set its own.
void GpuRenderer::warm_up_programs() {
    if (!resources_) return;
    GpuResources& r = *resources_;
    constexpr GLsizei side = 4;
    // The target, and the sprites' textures in the atlas's formats: the state a program's
    // code is built for includes the formats of what it draws into and samples.
    std::array<GLuint, 3> textures{};
    glGenTextures(static_cast<GLsizei>(textures.size()), textures.data());
    const auto [target, coverage, colour] = textures;
    for (auto [texture, format] : {std::pair{target, GL_RGBA8}, {coverage, GL_R8}, {colour, GL_RGBA8}}) {
        glBindTexture(GL_TEXTURE_2D, texture);
        // atlas_sampler filters between mipmap levels, which normally calls for a full chain.
        // Immutable storage with a single level counts as complete, so these textures can be
        // sampled as they are.
        glTexStorage2D(GL_TEXTURE_2D, 1, static_cast<GLenum>(format), side, side);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    glViewport(0, 0, side, side);
    glDisable(GL_SCISSOR_TEST);
    // One record of zeros, larger than any kind's: an empty rectangle, which covers no pixel.
    const std::array<std::uint8_t, 512> zeros{};
    static_assert(sizeof(uikit::scene::Quad) <= zeros.size() && sizeof(uikit::scene::Shadow) <= zeros.size() &&
                  sizeof(uikit::scene::MonochromeSprite) <= zeros.size() &&
                  sizeof(uikit::scene::SubpixelSprite) <= zeros.size());
    GLuint records = 0;
    glGenBuffers(1, &records);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, records);
    glBufferData(GL_SHADER_STORAGE_BUFFER, zeros.size(), zeros.data(), GL_STATIC_DRAW);
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, binding::instances_storage, records, 0, zeros.size());
    // Shadows, text, and text with the subpixel program where there is one, as frames draw
    // them. The programs for boxes are linked by the first frame itself: a frame with a
    // gradient or a dashed border draws all its boxes with the full program (see
    // draw_frame), the others with the two for boxes of one colour.
    const auto pipelines = r.pipelines.needed_at_once();
    // Indexed together with `pipelines`, so the order here must follow needed_at_once: no texture
    // for shadows, one channel for text, four for subpixel text.
    const std::array<GLuint, 3> sampled = {0, coverage, colour};
    for (std::size_t i = 0; i < pipelines.size(); ++i) {
        const RenderPipeline* pipeline = pipelines[i];
        const GLuint texture = sampled[i];
        // Empty where there is no such program, as with subpixel text on some devices.
        if (!pipeline) continue;
        pipeline->bind();
        r.globals_bind_group.bind();
        if (texture) {
            glActiveTexture(GL_TEXTURE0 + binding::sprite_texture_unit);
            glBindTexture(GL_TEXTURE_2D, texture);
            glBindSampler(binding::sprite_texture_unit, r.atlas_sampler);
        }
        draw_records(r, 0, 1);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteBuffers(1, &records);
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    // Sends the commands to the driver without waiting for them to finish.
    glFlush();
}

// Applies surface_config_ as it stands, so callers change its fields first. A failure is not
// returned; it goes to the device as a validation error.
void GpuRenderer::configure_surface() {
    if (!resources_ || !resources_->surface) return;
    auto configured = resources_->surface->configure(*resources_->device, surface_config_);
    if (!configured)
        resources_->device->report_error(GpuErrorKind::Validation,
                                         fmt::format("Surface configuration failed: {}", configured.error()));
}

// The new size is stored even when there are no resources, ready for the next use of
// surface_config_.
void GpuRenderer::resize_surface(std::uint32_t width, std::uint32_t height) {
    if (width == surface_config_.width && height == surface_config_.height) return;
    SurfaceSize size = clamp_surface_size(width, height, max_texture_size_);
    surface_config_.width = size.width;
    surface_config_.height = size.height;
    if (!resources_) return;
    // The GPU may still be using the textures deleted below. A failed wait is only logged, and the
    // resize goes on.
    if (auto idle = resources_->device->wait_idle(); !idle)
        QLOG_WARN(kLog, "Failed to poll device during resize: {}", idle.error());
    clear_path_textures();
    configure_surface();
}

// The pipelines are created for one alpha mode, so a change means creating them again as well as
// configuring the surface. Where the surface offers a single mode, say Inherit, both stored modes
// are equal and this always returns early.
void GpuRenderer::update_transparency(bool transparent) {
    AlphaMode mode = transparent ? transparent_alpha_mode_ : opaque_alpha_mode_;
    if (mode == surface_config_.alpha_mode) return;
    surface_config_.alpha_mode = mode;
    if (!resources_) return;
    GpuResources& r = *resources_;
    r.pipelines = create_render_pipelines(*r.device, r.layouts, surface_config_.format, mode, r.path_sample_count,
                                          r.dual_source_blending, r.programs.get());
    configure_surface();
}

// The names are set to 0 because GL may give a deleted name to a new object; a stale one would
// later delete or draw with the wrong texture. The shape cache is emptied with its texture, since
// its entries describe contents that are gone.
void GpuRenderer::clear_path_textures() {
    if (!resources_) return;
    if (resources_->path_intermediate_texture) glDeleteTextures(1, &resources_->path_intermediate_texture);
    if (resources_->path_msaa_texture) glDeleteTextures(1, &resources_->path_msaa_texture);
    if (resources_->shape_cache_texture) glDeleteTextures(1, &resources_->shape_cache_texture);
    resources_->path_intermediate_texture = 0;
    resources_->path_msaa_texture = 0;
    resources_->shape_cache_texture = 0;
    shape_cache_rows_ = 0;
    if (resources_->shape_cache) resources_->shape_cache->clear();
}

// The renderer's copy outlives the resources; write_globals reads the one in resources_.
void GpuRenderer::set_is_bgr(bool is_bgr) {
    is_bgr_ = is_bgr;
    if (resources_) resources_->is_bgr = is_bgr;
}

// Uploads all three blocks at the offsets globals_layout chose. It has to run after a change of
// size, alpha mode or subpixel order and before the draws that depend on it.
void GpuRenderer::write_globals() {
    if (!resources_) return;
    const GpuResources& r = *resources_;
    gpu::GlobalParams main{};
    main.viewport_size[0] = static_cast<float>(surface_config_.width);
    main.viewport_size[1] = static_cast<float>(surface_config_.height);
    main.premultiplied_alpha = surface_config_.alpha_mode == AlphaMode::PreMultiplied ? 1 : 0;
    gpu::GlobalParams path = main;
    // The path block repeats the viewport but keeps this flag at 0 whatever the surface's alpha
    // mode is, which is why it needs a block of its own.
    path.premultiplied_alpha = 0;
    gpu::GammaParams gamma{};
    std::memcpy(gamma.gamma_ratios, gamma_ratios_.data(), sizeof gamma.gamma_ratios);
    gamma.grayscale_enhanced_contrast = grayscale_enhanced_contrast_;
    gamma.subpixel_enhanced_contrast = subpixel_enhanced_contrast_;
    gamma.is_bgr = r.is_bgr ? 1 : 0;
    glBindBuffer(GL_UNIFORM_BUFFER, r.globals_buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof main, &main);
    glBufferSubData(GL_UNIFORM_BUFFER, r.path_globals_offset, sizeof path, &path);
    glBufferSubData(GL_UNIFORM_BUFFER, r.gamma_offset, sizeof gamma, &gamma);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

}  // namespace quillon::renderer
