// Drawing one frame: the GPU-error check and recovery, the surface's acquire outcomes, the
// atlas upload flush, path textures, uniforms, and the encoding of the scene's batches.
#include <GLES3/gl31.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include <fmt/core.h>

#include "core/log.h"
#include "renderer/gpu/atlas.h"
#include "renderer/gpu/program_cache.h"
#include "renderer/gpu/renderer.h"
#include "renderer/gpu/shader_records.h"
#include "renderer/gpu/shape_cache.h"
#include "uikit/scene/scene.h"

namespace quillon::renderer {
namespace {

constexpr std::string_view kLog = "uikit::renderer";

using uikit::scene::Batch;
using uikit::scene::PrimitiveKind;
using uikit::scene::Scene;

constexpr int consecutive_error_limit = 10;  // the number the failure log line names
constexpr int recover_at = 6;

std::string size_text(std::int64_t w, std::int64_t h) {
    return fmt::format("Size {{ {} × {} }}", w, h);
}

std::uint64_t round_up(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

void bind_region(const FrameRecord::Region& region) {
    glBindBufferRange(GL_SHADER_STORAGE_BUFFER, binding::instances_storage, region.buffer,
                      static_cast<GLintptr>(region.offset), static_cast<GLsizeiptr>(region.size));
}

// Clipped bounds: the path's bounds cut by its content mask, never negative in size.
gpu::Bounds clip(const gpu::Bounds& bounds, const gpu::Bounds& mask) {
    float x = std::max(bounds.origin.x, mask.origin.x);
    float y = std::max(bounds.origin.y, mask.origin.y);
    float right = std::min(bounds.right(), mask.right());
    float bottom = std::min(bounds.bottom(), mask.bottom());
    return {{x, y}, {std::max(0.0f, right - x), std::max(0.0f, bottom - y)}};
}

// A rectangle of a texture in GL's window coordinates (origin bottom left).
struct PixelRect {
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
};

// The union of the paths' clipped bounds (device px, origin top left); the paths are not none.
gpu::Bounds clipped_union(std::span<const uikit::scene::Path> paths) {
    float left = std::numeric_limits<float>::max(), top = left;
    float right = std::numeric_limits<float>::lowest(), bottom = right;
    for (const auto& path : paths) {
        gpu::Bounds c = clip(path.bounds, path.content_mask);
        left = std::min(left, c.left());
        top = std::min(top, c.top());
        right = std::max(right, c.right());
        bottom = std::max(bottom, c.bottom());
    }
    return {{left, top}, {right - left, bottom - top}};
}

// The whole pixels of a target of this size under `bounds` (device px, origin top left);
// an empty area when none are.
PixelArea whole_pixels(const gpu::Bounds& bounds, std::int64_t width, std::int64_t height) {
    auto to_pixel = [](float v, std::int64_t limit) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(v), 0, limit);
    };
    const std::int64_t x0 = to_pixel(std::floor(bounds.left()), width), x1 = to_pixel(std::ceil(bounds.right()), width);
    const std::int64_t y0 = to_pixel(std::floor(bounds.top()), height),
                       y1 = to_pixel(std::ceil(bounds.bottom()), height);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// An area of a texture of this height in GL's window coordinates.
PixelRect window_rect(const PixelArea& area, std::int64_t height) {
    if (area.width == 0) return {};
    return {static_cast<GLint>(area.x), static_cast<GLint>(height - (area.y + area.height)),
            static_cast<GLsizei>(area.width), static_cast<GLsizei>(area.height)};
}

// The whole pixels under the union of the paths' clipped bounds, turned into window
// coordinates of a texture of this size.
PixelRect covered_pixels(std::span<const uikit::scene::Path> paths, std::int64_t width, std::int64_t height) {
    if (paths.empty()) return {};
    return window_rect(whole_pixels(clipped_union(paths), width, height), height);
}

// The paths of one batch of the scene that are not composited from the shape cache: a range
// of the frame's list of such paths.
struct PathRange {
    std::uint32_t start = 0, end = 0;
};

// How many of `paths`, from the first, lie in leading batches that can share one pass of
// the intermediate texture: no path of one meets a path of another batch in it (whole
// pixels), and a batch of differing orders has no two paths that meet, so that each can be
// composited by a sprite of its own.
std::uint32_t early_path_count(std::span<const uikit::scene::Path> all, std::span<const PathRange> batches,
                               std::int64_t width, std::int64_t height) {
    auto meet = [](const PixelRect& a, const PixelRect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    std::vector<PixelRect> taken;  // of the batches already in
    std::uint32_t count = 0;
    for (const PathRange& batch : batches) {
        if (batch.start >= batch.end) continue;
        const auto paths = all.subspan(batch.start, batch.end - batch.start);
        const bool one_order = paths.front().order == paths.back().order;
        const std::size_t before = taken.size();
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const PixelRect area = covered_pixels(paths.subspan(i, 1), width, height);
            if (area.width == 0) continue;
            for (std::size_t k = 0; k < taken.size(); ++k)
                if ((k < before || !one_order) && meet(area, taken[k])) return count;
            taken.push_back(area);
        }
        count = batch.end;
    }
    return count;
}

// The shader's conversion (common.glsl `hsla_to_rgba`), step for step in single precision.
std::array<float, 4> hsla_to_rgba(const uikit::scene::Hsla& hsla) {
    const float h = hsla.h * 6.0f;
    const float c = (1.0f - std::abs(2.0f * hsla.l - 1.0f)) * hsla.s;
    const float x = c * (1.0f - std::abs((h - 2.0f * std::trunc(h / 2.0f)) - 1.0f));
    const float m = hsla.l - c / 2.0f;
    std::array<float, 3> add{c, 0.0f, x};
    if (h >= 0.0f && h < 1.0f)
        add = {c, x, 0.0f};
    else if (h >= 1.0f && h < 2.0f)
        add = {x, c, 0.0f};
    else if (h >= 2.0f && h < 3.0f)
        add = {0.0f, c, x};
    else if (h >= 3.0f && h < 4.0f)
        add = {0.0f, x, c};
    else if (h >= 4.0f && h < 5.0f)
        add = {x, 0.0f, c};
    return {m + add[0], m + add[1], m + add[2], hsla.a};
}

using uikit::scene::is_plain_quad;

// The rows the shape cache texture starts with: a few shadows' worth.
constexpr std::int64_t kFirstShapeCacheRows = 64;
// Frames the shape cache texture serves at a size before it may shrink: a page that
// scrolls shadows in and out would otherwise grow and shrink it over and over.
constexpr std::uint64_t kShapeCacheSettleFrames = 10;
// The rows from which a still window's cache texture is emptied when the images in use
// keep it from shrinking (four times the first: at a window's width, about a megabyte).
constexpr std::int64_t kStillShapeCacheRows = 4 * kFirstShapeCacheRows;

// Whether only the full quad program draws `q`: a gradient, or a dashed border.
bool needs_full_quad_program(const uikit::scene::Quad& q) {
    return !is_plain_quad(q) && !(q.background.tag == uikit::scene::BackgroundTag::Solid &&
                                  q.border_style == uikit::scene::BorderStyle::Solid);
}

// The program a quad is drawn with: plain quads have their own, other quads of one colour
// with solid borders the full one without gradients and dashes, the rest the full one.
const RenderPipeline& quad_pipeline(const GpuResources& r, const uikit::scene::Quad& q) {
    if (r.quads_with_full_program || needs_full_quad_program(q)) return r.pipelines.quads;
    return is_plain_quad(q) ? r.pipelines.plain_quads : r.pipelines.solid_quads;
}

// Draws a batch of quads in runs of the scene's order, each run with its program.
template <typename Use>
void draw_quads(GpuResources& r, std::span<const uikit::scene::Quad> quads, std::uint32_t start, std::uint32_t end,
                const Use& use) {
    while (start < end) {
        const RenderPipeline& pipeline = quad_pipeline(r, quads[start]);
        std::uint32_t run_end = start + 1;
        while (run_end < end && &quad_pipeline(r, quads[run_end]) == &pipeline) ++run_end;
        use(pipeline);
        draw_records(r, start, run_end);
        start = run_end;
    }
}

bool covers(const gpu::Bounds& bounds, std::int64_t width, std::int64_t height) {
    return bounds.origin.x <= 0 && bounds.origin.y <= 0 && bounds.right() >= static_cast<float>(width) &&
           bounds.bottom() >= static_cast<float>(height);
}

// The colour of the scene's bottom-most primitive when it is an opaque plain quad over
// the whole target: every pixel the quad program would shade gets exactly that colour, so
// clearing to it does the same work without running the program once per pixel (software
// rasterisers spend most of a plain page's frame there).
std::optional<std::array<float, 4>> backdrop_colour(const Scene& scene, std::int64_t width, std::int64_t height) {
    const auto batches = scene.batches();
    if (batches.empty() || batches.front().kind != PrimitiveKind::Quads) return std::nullopt;
    const Batch& first = batches.front();
    if (first.start >= first.end) return std::nullopt;
    const uikit::scene::Quad& q = scene.quads()[first.start];
    if (!is_plain_quad(q) || q.background.solid.a != 1.0f) return std::nullopt;
    if (!covers(q.bounds, width, height) || !covers(q.content_mask, width, height)) return std::nullopt;
    const std::array<float, 4> rgba = hsla_to_rgba(q.background.solid);
    for (float v : rgba)
        if (!std::isfinite(v)) return std::nullopt;
    return rgba;
}

}  // namespace

void draw_records(GpuResources& resources, std::uint32_t start, std::uint32_t end) {
    const std::uint32_t count = end - start;
    if (count == 0) return;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, resources.record_index_buffer);
    if (count > resources.record_index_capacity) {
        const std::uint32_t capacity = std::max<std::uint32_t>(std::bit_ceil(count), 1024);
        std::vector<std::uint32_t> indices;
        indices.reserve(static_cast<std::size_t>(capacity) * 6);
        for (std::uint32_t i = 0; i < capacity; ++i)
            for (std::uint32_t corner : {0u, 1u, 2u, 2u, 1u, 3u}) indices.push_back(4 * i + corner);
        if (!resources.record_index_buffer) {
            glGenBuffers(1, &resources.record_index_buffer);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, resources.record_index_buffer);
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        resources.record_index_capacity = capacity;
    }
    glUniform1i(binding::first_instance_location, static_cast<GLint>(start));
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(6 * count), GL_UNSIGNED_INT, nullptr);
}

std::expected<std::uint64_t, std::string> grown_instance_capacity(std::uint64_t capacity, std::uint64_t max_bytes,
                                                                  std::uint64_t needed) {
    std::uint64_t candidate = 2 * capacity;
    if (needed >= 1) candidate = std::max(candidate, std::bit_ceil(needed));
    std::uint64_t grown = std::min(candidate, max_bytes);
    if (grown < needed)
        return std::unexpected(fmt::format("instance data needs {} bytes, above the maximum of {}", needed, max_bytes));
    if (grown <= capacity)
        return std::unexpected(fmt::format("frame instance data exceeds the {}-byte maximum", max_bytes));
    return grown;
}

std::expected<void, std::string> GpuRenderer::grow_instance_buffer(std::uint64_t needed) {
    GpuResources& r = *resources_;
    auto grown = grown_instance_capacity(r.instance_capacity, r.max_instance_bytes, needed);
    if (!grown) return std::unexpected(grown.error());
    QLOG_DEBUG(kLog, "instance data grown from {} to {}", r.instance_capacity, *grown);
    retired_buffers_.push_back(r.instance_buffer);
    glGenBuffers(1, &r.instance_buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, r.instance_buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(*grown), nullptr, GL_DYNAMIC_DRAW);
    r.instance_capacity = *grown;
    return {};
}

std::expected<FrameRecord::Region, std::string> GpuRenderer::place_region(const void* data, std::uint64_t count,
                                                                          std::uint64_t record_size) {
    GpuResources& r = *resources_;
    std::uint64_t size = std::max<std::uint64_t>(count * record_size, 16);
    std::uint64_t offset = round_up(running_offset_, std::max<std::uint64_t>(r.storage_buffer_alignment, 1));
    if (offset + size > r.instance_capacity) {
        auto grown = grow_instance_buffer(size);
        if (!grown) return std::unexpected(grown.error());
        offset = 0;
    }
    if (count > 0) {
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, r.instance_buffer);
        glBufferSubData(GL_SHADER_STORAGE_BUFFER, static_cast<GLintptr>(offset),
                        static_cast<GLsizeiptr>(count * record_size), data);
    }
    running_offset_ = offset + size;
    FrameRecord::Region region{r.instance_buffer, offset, size};
    frame_record_.regions.push_back(region);
    return region;
}

void GpuRenderer::ensure_path_textures(std::int64_t width, std::int64_t height) {
    GpuResources& r = *resources_;
    if ((r.path_intermediate_texture || r.path_msaa_texture) && path_texture_width_ == width &&
        path_texture_height_ == height)
        return;
    clear_path_textures();
    if (r.path_sample_count >= 2 && r.pipelines.multisampled_paths) {
        glGenTextures(1, &r.path_msaa_texture);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, r.path_msaa_texture);
        glTexStorage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, static_cast<GLsizei>(r.path_sample_count), GL_RGBA8,
                                  static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_TRUE);
        glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
    } else {
        glGenTextures(1, &r.path_intermediate_texture);
        glBindTexture(GL_TEXTURE_2D, r.path_intermediate_texture);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    path_texture_width_ = width;
    path_texture_height_ = height;
    ++path_textures_made_;
}

void GpuRenderer::grow_shape_cache_texture(std::int64_t needed_rows) {
    GpuResources& r = *resources_;
    if (r.shape_cache_texture && shape_cache_rows_ >= needed_rows) return;
    // The texture holds only the top rows of the cache's window-size space, where its images
    // lie, and doubles as they need more: a few shadows no longer cost a window's worth of
    // memory, which a software rasteriser makes resident at once.
    std::int64_t rows = std::max<std::int64_t>(shape_cache_rows_ * 2, kFirstShapeCacheRows);
    while (rows < needed_rows) rows *= 2;
    resize_shape_cache_texture(std::min(rows, shape_cache_height_));
}

void GpuRenderer::shrink_shape_cache_texture(bool still) {
    GpuResources& r = *resources_;
    if (!r.shape_cache || !r.shape_cache_texture) return;
    if (still && r.shape_cache->rows_in_use() == 0) {
        // Nothing the window shows comes from the cache (the shadow of a dialog closed since):
        // the texture goes whole, with nothing copied out of it. The next image makes one
        // again.
        r.shape_cache->clear();
        glDeleteTextures(1, &r.shape_cache_texture);
        r.shape_cache_texture = 0;
        shape_cache_rows_ = 0;
        shape_cache_settled_frames_ = 0;
        return;
    }
    if (shape_cache_rows_ <= kFirstShapeCacheRows) return;
    if (!still && ++shape_cache_settled_frames_ < kShapeCacheSettleFrames) return;
    std::int64_t rows = kFirstShapeCacheRows;
    while (rows < r.shape_cache->rows_in_use()) rows *= 2;
    // Only when half the texture or more comes back: images that come and go on the rows
    // below would otherwise be drawn afresh again and again.
    if (rows * 2 > shape_cache_rows_) {
        // A still window whose few images in use lie low, below the rows of ones gone (a
        // closed dialog's shadow placed before them), forgets them all: kept, they hold the
        // texture's whole height while nothing is drawn, and made again they cost one
        // drawing each when the window next draws them.
        if (!still || shape_cache_rows_ < kStillShapeCacheRows) return;
        r.shape_cache->clear();
        rows = kFirstShapeCacheRows;
    } else {
        r.shape_cache->release_below(static_cast<std::int32_t>(rows));
    }
    resize_shape_cache_texture(rows);
}

void GpuRenderer::resize_shape_cache_texture(std::int64_t rows) {
    GpuResources& r = *resources_;
    GLuint resized = 0;
    glGenTextures(1, &resized);
    glBindTexture(GL_TEXTURE_2D, resized);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, static_cast<GLsizei>(shape_cache_width_), static_cast<GLsizei>(rows));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (r.shape_cache_texture) {
        // The images kept stay on their rows of the space: the top ones, which are the
        // texture's last rows, since GL counts rows from the bottom.
        GLuint framebuffers[2] = {0, 0};
        glGenFramebuffers(2, framebuffers);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[0]);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.shape_cache_texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[1]);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, resized, 0);
        glDisable(GL_SCISSOR_TEST);
        const auto width = static_cast<GLint>(shape_cache_width_);
        const auto old_rows = static_cast<GLint>(shape_cache_rows_), new_rows = static_cast<GLint>(rows);
        const GLint kept = std::min(old_rows, new_rows);
        glBlitFramebuffer(0, old_rows - kept, width, old_rows, 0, new_rows - kept, width, new_rows, GL_COLOR_BUFFER_BIT,
                          GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glDeleteFramebuffers(2, framebuffers);
        glDeleteTextures(1, &r.shape_cache_texture);
    }
    r.shape_cache_texture = resized;
    shape_cache_rows_ = rows;
    shape_cache_settled_frames_ = 0;
}

void GpuRenderer::let_go_of_spares() {
    if (!resources_) return;
    shrink_shape_cache_texture(true);
    // The programs linked for what is no longer drawn (a closed page's boxes, a preview's
    // pictures) go too: a software rasteriser keeps a megabyte or more of state and code for
    // each. Those a window needs at once when something opens (shadows, text) stay, and
    // what goes is linked again from the program cache when next drawn.
    programs_let_go_ += resources_->pipelines.let_go_of_unused();
}

void GpuRenderer::ensure_shape_cache(std::int64_t width, std::int64_t height) {
    GpuResources& r = *resources_;
    if (r.shape_cache && shape_cache_width_ == width && shape_cache_height_ == height) return;
    if (r.shape_cache_texture) glDeleteTextures(1, &r.shape_cache_texture);
    r.shape_cache_texture = 0;
    shape_cache_rows_ = 0;
    r.shape_cache.emplace(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    shape_cache_width_ = width;
    shape_cache_height_ = height;
}

bool GpuRenderer::draw_frame(const Scene& scene) {
    if (!resources_) return false;
    GpuResources& r = *resources_;

    std::optional<std::string> error = std::exchange(last_gpu_error, std::nullopt);
    if (!error) {
        auto snapshot = error_state_->snapshot();
        if (snapshot.error_count != errors_seen) {
            errors_seen = snapshot.error_count;
            error = snapshot.last_error;
        }
    }
    if (!error) {
        consecutive_gpu_errors = 0;
    } else {
        ++consecutive_gpu_errors;
        QLOG_ERROR(kLog, "GPU error during frame (failure {} of {}): {}", consecutive_gpu_errors,
                   consecutive_error_limit, *error);
        // Nothing is known of what the targets hold after an error.
        r.drawn_targets.clear();
        if (consecutive_gpu_errors >= recover_at) {
            // Errors that keep coming usually stem from stale textures: start them afresh.
            clear_path_textures();
            if (atlas_) atlas_->clear();
            needs_redraw_ = true;
            consecutive_gpu_errors = 0;
            return false;
        }
    }

    GpuSurface& surface = *r.surface;
    AcquiredTexture acquired = surface.acquire_texture();
    switch (acquired.status) {
        case AcquireStatus::Texture:
            break;
        case AcquireStatus::Suboptimal:
            surface.release_texture();
            configure_surface();
            return false;
        case AcquireStatus::Timeout:
        case AcquireStatus::Occluded:
            return false;
        case AcquireStatus::Outdated:
        case AcquireStatus::Lost:
            configure_surface();
            return false;
        case AcquireStatus::Validation:
            last_gpu_error = "Surface texture validation error";
            return false;
    }

    const std::int64_t w = acquired.texture.width, h = acquired.texture.height;
    std::optional<std::string> size_error;
    if (w <= 0 || h <= 0)
        size_error = fmt::format("invalid render target size: {}", size_text(w, h));
    else if (w > max_texture_size_ || h > max_texture_size_)
        size_error = fmt::format("render target size {} exceeds maximum texture dimension {}", size_text(w, h),
                                 max_texture_size_);
    if (size_error) {
        QLOG_ERROR(kLog, "{}", *size_error);
        surface.release_texture();
        return false;
    }

    if (atlas_) atlas_->flush_uploads();
    const std::optional<PixelArea> area = area_to_draw(scene, acquired);
    if (area && area->width == 0) {
        // The target holds this frame already.
        frame_record_ = {};
        frame_record_.area = area;
        frame_record_.submitted = true;
        surface.present();
        return true;
    }
    // What a frame of the whole target draws with is what the window now needs.
    if (!area) r.pipelines.forget_use();
    // Only frames with paths read them: a window without any is spared two screen-sized
    // textures (one multisampled) that a software rasteriser would clear in memory.
    if (!scene.paths().empty()) ensure_path_textures(w, h);
    const bool gradients = std::any_of(scene.quads().begin(), scene.quads().end(), [](const uikit::scene::Quad& q) {
        return q.background.tag == uikit::scene::BackgroundTag::LinearGradient;
    });
    // A first frame that draws a box only the full quad program draws (a gradient, a dashed
    // border) draws all its boxes with that program, which draws boxes of one colour with
    // the same pixels: nothing shows until the frame does, and the two programs for boxes
    // of one colour would cost a software rasteriser some milliseconds more to build first.
    // The frames after it draw with them.
    r.quads_with_full_program = !r.drew_a_frame && std::ranges::any_of(scene.quads(), needs_full_quad_program);
    if (!scene.paths().empty() || !scene.shadows().empty() || gradients) ensure_shape_cache(w, h);

    gpu::GlobalParams globals;
    globals.viewport_size[0] = static_cast<float>(w);
    globals.viewport_size[1] = static_cast<float>(h);
    globals.premultiplied_alpha = surface_config_.alpha_mode == AlphaMode::PreMultiplied ? 1 : 0;
    gpu::GlobalParams path_globals = globals;
    path_globals.premultiplied_alpha = 0;
    gpu::GammaParams gamma;
    std::copy(gamma_ratios_.begin(), gamma_ratios_.end(), gamma.gamma_ratios);
    gamma.grayscale_enhanced_contrast = grayscale_enhanced_contrast_;
    gamma.subpixel_enhanced_contrast = subpixel_enhanced_contrast_;
    gamma.is_bgr = is_bgr_ ? 1 : 0;
    glBindBuffer(GL_UNIFORM_BUFFER, r.globals_buffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof globals, &globals);
    glBufferSubData(GL_UNIFORM_BUFFER, r.path_globals_offset, sizeof path_globals, &path_globals);
    glBufferSubData(GL_UNIFORM_BUFFER, r.gamma_offset, sizeof gamma, &gamma);

    auto encoded =
        area ? encode_scene_batches(scene.cut_to({{static_cast<float>(area->x), static_cast<float>(area->y)},
                                                  {static_cast<float>(area->width), static_cast<float>(area->height)}}),
                                    acquired.texture, area)
             : encode_scene_batches(scene, acquired.texture);
    remember_drawn(scene, acquired, encoded.has_value());
    if (!encoded) {
        glFlush();  // the queued instance writes still go out
        QLOG_ERROR(kLog, "{}", encoded.error().full_text());
        surface.release_texture();
        return false;
    }
    r.drew_a_frame = true;
    surface.present();
    // Programs are linked when first drawn with; those this frame linked are kept for the
    // next start (nothing is written when it linked none).
    if (r.programs) r.programs->save();
    return true;
}

std::optional<PixelArea> GpuRenderer::area_to_draw(const Scene& scene, const AcquiredTexture& acquired) const {
    const GpuResources& r = *resources_;
    const std::int64_t w = acquired.texture.width, h = acquired.texture.height;
    if (acquired.contents == 0) return std::nullopt;
    const auto kept = std::find_if(r.drawn_targets.begin(), r.drawn_targets.end(),
                                   [&](const DrawnTarget& t) { return t.contents == acquired.contents; });
    if (kept == r.drawn_targets.end() || kept->width != w || kept->height != h ||
        kept->alpha_mode != surface_config_.alpha_mode || kept->is_bgr != r.is_bgr)
        return std::nullopt;
    const std::optional<gpu::Bounds> changed = uikit::scene::changed_area(kept->prints, scene.fingerprints());
    if (!changed) return PixelArea{};
    const PixelArea area = whole_pixels(*changed, w, h);
    // Over half of the target, cutting the scene and clipping save less than they cost.
    if (area.width * area.height * 2 > w * h) return std::nullopt;
    return area;
}

void GpuRenderer::remember_drawn(const Scene& scene, const AcquiredTexture& acquired, bool drawn) {
    auto& targets = resources_->drawn_targets;
    std::erase_if(targets, [&](const DrawnTarget& t) { return t.contents == acquired.contents; });
    if (!drawn || acquired.contents == 0) return;
    // A window has two or three targets; older entries belong to targets made before.
    constexpr std::size_t kept_targets = 3;
    if (targets.size() >= kept_targets) targets.erase(targets.begin());
    const auto fingerprints = scene.fingerprints();
    targets.push_back({acquired.contents,
                       acquired.texture.width,
                       acquired.texture.height,
                       surface_config_.alpha_mode,
                       resources_->is_bgr,
                       {fingerprints.begin(), fingerprints.end()}});
}

std::expected<void, GpuError> GpuRenderer::encode_scene_batches(const Scene& scene, const SurfaceTexture& target,
                                                                std::optional<PixelArea> area) {
    GpuResources& r = *resources_;
    frame_record_ = {};
    running_offset_ = 0;
    auto finish_frame = [&] {
        if (!retired_buffers_.empty()) {
            // GL keeps a deleted buffer alive until the commands reading it have run.
            glDeleteBuffers(static_cast<GLsizei>(retired_buffers_.size()), retired_buffers_.data());
            retired_buffers_.clear();
        }
    };

    // One region per kind, all records in one write each.
    FrameRecord::Region regions[6];
    struct Upload {
        const void* data;
        std::uint64_t count, size;
    } uploads[6] = {
        {scene.quads().data(), scene.quads().size(), sizeof(uikit::scene::Quad)},
        {scene.shadows().data(), scene.shadows().size(), sizeof(uikit::scene::Shadow)},
        {scene.underlines().data(), scene.underlines().size(), sizeof(uikit::scene::Underline)},
        {scene.monochrome_sprites().data(), scene.monochrome_sprites().size(), sizeof(uikit::scene::MonochromeSprite)},
        {scene.subpixel_sprites().data(), scene.subpixel_sprites().size(), sizeof(uikit::scene::SubpixelSprite)},
        {scene.polychrome_sprites().data(), scene.polychrome_sprites().size(), sizeof(uikit::scene::PolychromeSprite)},
    };
    for (int i = 0; i < 6; ++i) {
        auto placed = place_region(uploads[i].data, uploads[i].count, uploads[i].size);
        if (!placed) {
            finish_frame();
            return std::unexpected(GpuError{
                fmt::format("scene too large: {} paths, {} shadows, {} quads, {} underlines, {} monochrome sprites, "
                            "{} subpixel sprites, {} polychrome sprites",
                            scene.paths().size(), scene.shadows().size(), scene.quads().size(),
                            scene.underlines().size(), scene.monochrome_sprites().size(),
                            scene.subpixel_sprites().size(), scene.polychrome_sprites().size()),
                {placed.error()}});
        }
        regions[i] = *placed;
    }
    const auto& [quads, shadows, underlines, mono, subpixel, poly] = regions;

    // Atlas textures in use, in first-seen order.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> in_use;
    for (const Batch& batch : scene.batches()) {
        if (batch.kind != PrimitiveKind::MonochromeSprites && batch.kind != PrimitiveKind::SubpixelSprites &&
            batch.kind != PrimitiveKind::PolychromeSprites)
            continue;
        std::pair key{batch.texture.kind, batch.texture.index};
        if (std::find(in_use.begin(), in_use.end(), key) == in_use.end()) in_use.push_back(key);
    }
    std::erase_if(atlas_bind_groups_, [&](const auto& entry) {
        return std::find(in_use.begin(), in_use.end(), entry.first) == in_use.end();
    });
    for (const auto& key : in_use) {
        auto view = atlas_ ? atlas_->texture({key.second, key.first}) : std::nullopt;
        if (!view) {
            atlas_bind_groups_.erase(key);
            continue;
        }
        auto found = atlas_bind_groups_.find(key);
        if (found != atlas_bind_groups_.end() && found->second.serial == view->serial) continue;
        atlas_bind_groups_[key] = {view->serial, view->texture};
    }

    const std::optional<std::array<float, 4>> backdrop = backdrop_colour(scene, target.width, target.height);
    auto begin_main_pass = [&](const char* label, bool clear) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glViewport(0, 0, static_cast<GLsizei>(target.width), static_cast<GLsizei>(target.height));
        if (area) {
            // The rest of the target keeps the pixels it has; the clear is clipped too.
            const PixelRect kept = window_rect(*area, target.height);
            glEnable(GL_SCISSOR_TEST);
            glScissor(kept.x, kept.y, kept.width, kept.height);
        }
        if (clear) {
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            const std::array<float, 4> colour = backdrop.value_or(std::array<float, 4>{0, 0, 0, 0});
            glClearColor(colour[0], colour[1], colour[2], colour[3]);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        frame_record_.passes.emplace_back(label);
    };
    auto use = [&](const RenderPipeline& pipeline, const GlobalsBindGroup& globals) {
        pipeline.bind();
        globals.bind();
        frame_record_.draws.push_back(pipeline.label());
    };
    auto bind_atlas = [&](unsigned texture) {
        glActiveTexture(GL_TEXTURE0 + binding::sprite_texture_unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindSampler(binding::sprite_texture_unit, r.atlas_sampler);
    };

    // Paths are drawn into the intermediate texture first and composited from it as sprites.
    // Rasterises `paths` there within `area`; false when there is no texture to draw in.
    auto rasterize_paths = [&](std::span<const uikit::scene::Path> paths,
                               const PixelRect& area) -> std::expected<bool, GpuError> {
        std::vector<gpu::PathRasterizationVertex> vertices;
        for (const auto& path : paths) {
            gpu::Bounds clipped = clip(path.bounds, path.content_mask);
            for (const auto& v : scene.path_vertices(path)) {
                gpu::PathRasterizationVertex out;
                out.xy_position[0] = v.xy_position.x;
                out.xy_position[1] = v.xy_position.y;
                out.st_position[0] = v.st_position.x;
                out.st_position[1] = v.st_position.y;
                out.color = path.color;
                out.bounds = clipped;
                vertices.push_back(out);
            }
        }
        if (vertices.empty()) return false;
        auto region = place_region(vertices.data(), vertices.size(), sizeof(gpu::PathRasterizationVertex));
        if (!region) {
            finish_frame();
            return std::unexpected(GpuError{region.error(), {}});
        }
        const bool multisampled = r.path_msaa_texture != 0;
        if (!multisampled && !r.path_intermediate_texture) return false;
        GLuint target = 0;
        glGenFramebuffers(1, &target);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        if (multisampled)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, r.path_msaa_texture,
                                   0);
        else
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.path_intermediate_texture, 0);
        glViewport(0, 0, static_cast<GLsizei>(path_texture_width_), static_cast<GLsizei>(path_texture_height_));
        // The path sprites read the intermediate texture only inside the paths' clipped
        // bounds, so clearing and rasterising stop there: a few icons no longer cost
        // whole-window passes.
        glEnable(GL_SCISSOR_TEST);
        glScissor(area.x, area.y, area.width, area.height);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        frame_record_.passes.emplace_back("path_rasterization_pass");
        use(r.pipelines.path_rasterization, r.path_globals_bind_group);
        bind_region(*region);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &target);
        return true;
    };
    // Composites a batch from the intermediate texture. Paths of one order, or a batch
    // rasterised beside others (whose paths therefore meet nothing of theirs), get a sprite
    // each; paths of differing orders in a pass of their own get one sprite over their union,
    // so that where they overlap the texture is composited once.
    auto composite_paths = [&](std::span<const uikit::scene::Path> paths, bool each) -> std::expected<void, GpuError> {
        std::vector<gpu::PathSprite> sprites;
        if (each || paths.front().order == paths.back().order) {
            for (const auto& path : paths) sprites.push_back({clip(path.bounds, path.content_mask)});
        } else {
            sprites.push_back({clipped_union(paths)});
        }
        auto region = place_region(sprites.data(), sprites.size(), sizeof(gpu::PathSprite));
        if (!region) {
            finish_frame();
            return std::unexpected(GpuError{region.error(), {}});
        }
        bind_region(*region);
        if (r.path_msaa_texture) {
            use(*r.pipelines.multisampled_paths, r.globals_bind_group);
            glActiveTexture(GL_TEXTURE0 + binding::sprite_texture_unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, r.path_msaa_texture);
            glBindSampler(binding::sprite_texture_unit, 0);
        } else {
            use(r.pipelines.paths, r.globals_bind_group);
            bind_atlas(r.path_intermediate_texture);
        }
        draw_records(r, 0, static_cast<std::uint32_t>(sprites.size()));
        if (r.path_msaa_texture) glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        return {};
    };

    // Paths the cache holds an image of are composited from it within the main pass. A batch
    // of one order lets any of its paths go that way; a batch of differing orders only all
    // of them or none, since the ones left would be composited as one sprite. The others
    // are `rest`, each batch's a range of it.
    std::vector<uikit::scene::Path> rest;
    std::vector<PathRange> rest_batches;
    std::vector<gpu::PathSprite> cached_sprites;
    std::vector<PathRange> cached_batches;  // ranges of cached_sprites
    std::vector<ShapeCache::Image> fresh_images;
    std::vector<gpu::PathRasterizationVertex> fresh_vertices;
    if (r.shape_cache) {
        r.shape_cache->begin_frame();
        shrink_shape_cache_texture();
    }
    // Drop shadows the cache holds are composited from it in their batch's order, in runs
    // beside the shadows drawn the ordinary way.
    std::vector<gpu::PathSprite> shadow_sprites;
    std::vector<std::int64_t> shadow_sprite_of(scene.shadows().size(), -1);
    std::vector<uikit::scene::Shadow> fresh_shadows;
    std::vector<ShapeCache::Image> fresh_shadow_images;
    for (const Batch& batch : scene.batches()) {
        if (batch.kind != PrimitiveKind::Shadows || !r.shape_cache) continue;
        for (std::uint32_t i = batch.start; i < batch.end; ++i) {
            const uikit::scene::Shadow& shadow = scene.shadows()[i];
            auto cached = r.shape_cache->use(shadow);
            if (!cached) continue;
            if (cached->fresh) {
                fresh_shadows.push_back(ShapeCache::moved(shadow, *cached));
                fresh_shadow_images.push_back(cached->image);
            }
            shadow_sprite_of[i] = static_cast<std::int64_t>(shadow_sprites.size());
            shadow_sprites.push_back(
                {clip(ShapeCache::covered(shadow), shadow.content_mask), {cached->offset_x, cached->offset_y}});
        }
    }
    // Quads the cache holds are composited from it in their batch's order, as shadows are.
    std::vector<gpu::PathSprite> quad_sprites;
    std::vector<std::int64_t> quad_sprite_of(scene.quads().size(), -1);
    std::vector<uikit::scene::Quad> fresh_quads;
    std::vector<ShapeCache::Image> fresh_quad_images;
    for (const Batch& batch : scene.batches()) {
        if (batch.kind != PrimitiveKind::Quads || !r.shape_cache) continue;
        for (std::uint32_t i = batch.start; i < batch.end; ++i) {
            const uikit::scene::Quad& quad = scene.quads()[i];
            auto cached = r.shape_cache->use(quad);
            if (!cached) continue;
            if (cached->fresh) {
                fresh_quads.push_back(ShapeCache::moved(quad, *cached));
                fresh_quad_images.push_back(cached->image);
            }
            quad_sprite_of[i] = static_cast<std::int64_t>(quad_sprites.size());
            quad_sprites.push_back({clip(quad.bounds, quad.content_mask), {cached->offset_x, cached->offset_y}});
        }
    }
    for (const Batch& batch : scene.batches()) {
        if (batch.kind != PrimitiveKind::Paths || batch.start >= batch.end) continue;
        const auto paths = scene.paths().subspan(batch.start, batch.end - batch.start);
        std::vector<std::optional<ShapeCache::Use>> uses(paths.size());
        bool all_cached = true;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (r.shape_cache) uses[i] = r.shape_cache->use(paths[i], scene.path_vertices(paths[i]));
            if (!uses[i]) {
                all_cached = false;
                continue;
            }
            if (uses[i]->fresh) {
                ShapeCache::vertices(paths[i], scene.path_vertices(paths[i]), *uses[i], fresh_vertices);
                fresh_images.push_back(uses[i]->image);
            }
        }
        const bool split = all_cached || paths.empty() || paths.front().order == paths.back().order;
        PathRange cached{static_cast<std::uint32_t>(cached_sprites.size()), 0};
        PathRange left{static_cast<std::uint32_t>(rest.size()), 0};
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (split && uses[i])
                cached_sprites.push_back(
                    {clip(paths[i].bounds, paths[i].content_mask), {uses[i]->offset_x, uses[i]->offset_y}});
            else
                rest.push_back(paths[i]);
        }
        cached.end = static_cast<std::uint32_t>(cached_sprites.size());
        left.end = static_cast<std::uint32_t>(rest.size());
        cached_batches.push_back(cached);
        rest_batches.push_back(left);
    }
    // Fresh images are drawn at their places: shadows straight into the cache texture, paths
    // into the multisampled texture when there is one and then averaged into the cache
    // texture, else straight into it.
    auto draw_fresh_images = [&]() -> std::expected<void, GpuError> {
        if (fresh_images.empty() && fresh_shadows.empty() && fresh_quads.empty()) return {};
        grow_shape_cache_texture(r.shape_cache->used_height());
        GLuint target = 0;
        glGenFramebuffers(1, &target);
        glBindFramebuffer(GL_FRAMEBUFFER, target);
        auto done = [&]() -> std::expected<void, GpuError> {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glDeleteFramebuffers(1, &target);
            return {};
        };
        // Each image with its gutter, in the GL window coordinates of a target `rows` high
        // (its rows the top ones of the cache's space).
        auto clear_places = [&](std::span<const ShapeCache::Image> images, std::int64_t rows) {
            glEnable(GL_SCISSOR_TEST);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(0, 0, 0, 0);
            for (const ShapeCache::Image& image : images) {
                glScissor(image.x, static_cast<GLint>(rows) - (image.y + image.height + 1), image.width + 1,
                          image.height + 1);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            glDisable(GL_SCISSOR_TEST);
        };
        // Shadows are drawn straight into the cache texture, their colour multiplied by their
        // coverage there as the blending does on the screen, and composited as paths are.
        // The cache texture is drawn in as the top rows of the cache's space.
        auto cache_viewport = [&] {
            glViewport(0, static_cast<GLint>(shape_cache_rows_ - shape_cache_height_),
                       static_cast<GLsizei>(shape_cache_width_), static_cast<GLsizei>(shape_cache_height_));
        };
        if (!fresh_shadows.empty()) {
            cache_viewport();
            auto placed = place_region(fresh_shadows.data(), fresh_shadows.size(), sizeof(uikit::scene::Shadow));
            if (!placed) {
                done();
                return std::unexpected(GpuError{placed.error(), {}});
            }
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.shape_cache_texture, 0);
            clear_places(fresh_shadow_images, shape_cache_rows_);
            frame_record_.passes.emplace_back("shape_cache_shadow_pass");
            use(r.pipelines.shadows, r.globals_bind_group);
            bind_region(*placed);
            draw_records(r, 0, static_cast<std::uint32_t>(fresh_shadows.size()));
        }
        // Quads are drawn straight into the cache texture the same way.
        if (!fresh_quads.empty()) {
            cache_viewport();
            auto placed = place_region(fresh_quads.data(), fresh_quads.size(), sizeof(uikit::scene::Quad));
            if (!placed) {
                done();
                return std::unexpected(GpuError{placed.error(), {}});
            }
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.shape_cache_texture, 0);
            clear_places(fresh_quad_images, shape_cache_rows_);
            frame_record_.passes.emplace_back("shape_cache_quad_pass");
            use(r.pipelines.quads, r.globals_bind_group);
            bind_region(*placed);
            draw_records(r, 0, static_cast<std::uint32_t>(fresh_quads.size()));
        }
        if (fresh_images.empty()) return done();
        auto vertices =
            place_region(fresh_vertices.data(), fresh_vertices.size(), sizeof(gpu::PathRasterizationVertex));
        if (!vertices) {
            done();
            return std::unexpected(GpuError{vertices.error(), {}});
        }
        const bool multisampled = r.path_msaa_texture != 0;
        std::vector<gpu::PathSprite> places;
        if (multisampled) {
            for (const ShapeCache::Image& image : fresh_images)
                places.push_back({{{static_cast<float>(image.x), static_cast<float>(image.y)},
                                   {static_cast<float>(image.width), static_cast<float>(image.height)}}});
        }
        auto place_sprites = places.empty() ? std::expected<FrameRecord::Region, std::string>(FrameRecord::Region{})
                                            : place_region(places.data(), places.size(), sizeof(gpu::PathSprite));
        if (!place_sprites) {
            done();
            return std::unexpected(GpuError{place_sprites.error(), {}});
        }
        if (multisampled) {
            glViewport(0, 0, static_cast<GLsizei>(path_texture_width_), static_cast<GLsizei>(path_texture_height_));
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D_MULTISAMPLE, r.path_msaa_texture,
                                   0);
            clear_places(fresh_images, path_texture_height_);
        } else {
            cache_viewport();
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.shape_cache_texture, 0);
            clear_places(fresh_images, shape_cache_rows_);
        }
        frame_record_.passes.emplace_back("shape_cache_pass");
        use(r.pipelines.path_rasterization, r.path_globals_bind_group);
        bind_region(*vertices);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(fresh_vertices.size()));
        if (multisampled) {
            cache_viewport();
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, r.shape_cache_texture, 0);
            clear_places(fresh_images, shape_cache_rows_);
            frame_record_.passes.emplace_back("shape_cache_resolve_pass");
            use(*r.pipelines.multisampled_paths, r.path_globals_bind_group);
            bind_region(*place_sprites);
            glActiveTexture(GL_TEXTURE0 + binding::sprite_texture_unit);
            glBindTexture(GL_TEXTURE_2D, 0);
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, r.path_msaa_texture);
            glBindSampler(binding::sprite_texture_unit, 0);
            draw_records(r, 0, static_cast<std::uint32_t>(places.size()));
            glBindTexture(GL_TEXTURE_2D_MULTISAMPLE, 0);
        }
        return done();
    };
    auto cache_drawn = draw_fresh_images();
    if (!cache_drawn) {
        finish_frame();
        return std::unexpected(cache_drawn.error());
    }
    FrameRecord::Region shadow_sprite_region{}, cached_region{}, quad_sprite_region{};
    for (auto [sprites, region] : {std::pair{&shadow_sprites, &shadow_sprite_region},
                                   {&cached_sprites, &cached_region},
                                   {&quad_sprites, &quad_sprite_region}}) {
        if (sprites->empty()) continue;
        auto placed = place_region(sprites->data(), sprites->size(), sizeof(gpu::PathSprite));
        if (!placed) {
            finish_frame();
            return std::unexpected(GpuError{placed.error(), {}});
        }
        *region = *placed;
    }

    // A software rasteriser waits for everything drawn so far whenever the frame turns to
    // the intermediate texture and back, and a page of folder cards has a batch of paths
    // between every few others. The leading batches whose paths meet no other batch's are
    // therefore rasterised together before the main pass starts; from the first batch that
    // meets one, each gets a pass of its own where it stands.
    const std::uint32_t early_paths = early_path_count(rest, rest_batches, path_texture_width_, path_texture_height_);
    bool early_drawn = false;
    if (early_paths > 0) {
        const auto paths = std::span<const uikit::scene::Path>(rest).subspan(0, early_paths);
        auto drawn = rasterize_paths(paths, covered_pixels(paths, path_texture_width_, path_texture_height_));
        if (!drawn) return std::unexpected(drawn.error());
        early_drawn = *drawn;
    }

    begin_main_pass("main_pass", true);
    bool first_batch = true;
    std::size_t path_batch = 0;
    for (Batch batch : scene.batches()) {
        // The backdrop quad was drawn by the clear.
        if (std::exchange(first_batch, false) && backdrop) ++batch.start;
        if (batch.start >= batch.end) continue;
        switch (batch.kind) {
            case PrimitiveKind::Shadows:
                for (std::uint32_t i = batch.start; i < batch.end;) {
                    const std::int64_t first_sprite = shadow_sprite_of[i];
                    std::uint32_t j = i + 1;
                    while (j < batch.end && (shadow_sprite_of[j] >= 0) == (first_sprite >= 0)) ++j;
                    if (first_sprite >= 0) {
                        use(r.pipelines.paths, r.globals_bind_group);
                        bind_region(shadow_sprite_region);
                        bind_atlas(r.shape_cache_texture);
                        draw_records(r, static_cast<std::uint32_t>(first_sprite),
                                     static_cast<std::uint32_t>(first_sprite) + (j - i));
                    } else {
                        use(r.pipelines.shadows, r.globals_bind_group);
                        bind_region(shadows);
                        draw_records(r, i, j);
                    }
                    i = j;
                }
                break;
            case PrimitiveKind::Quads:
                for (std::uint32_t i = batch.start; i < batch.end;) {
                    const std::int64_t first_sprite = quad_sprite_of[i];
                    std::uint32_t j = i + 1;
                    while (j < batch.end && (quad_sprite_of[j] >= 0) == (first_sprite >= 0)) ++j;
                    if (first_sprite >= 0) {
                        use(r.pipelines.paths, r.globals_bind_group);
                        bind_region(quad_sprite_region);
                        bind_atlas(r.shape_cache_texture);
                        draw_records(r, static_cast<std::uint32_t>(first_sprite),
                                     static_cast<std::uint32_t>(first_sprite) + (j - i));
                    } else {
                        // A structured binding is captured by name: clang 15 takes no other way.
                        draw_quads(r, scene.quads(), i, j, [&, &region = quads](const RenderPipeline& pipeline) {
                            use(pipeline, r.globals_bind_group);
                            bind_region(region);
                        });
                    }
                    i = j;
                }
                break;
            case PrimitiveKind::Underlines:
                use(r.pipelines.underlines, r.globals_bind_group);
                bind_region(underlines);
                draw_records(r, batch.start, batch.end);
                break;
            case PrimitiveKind::MonochromeSprites:
            case PrimitiveKind::SubpixelSprites:
            case PrimitiveKind::PolychromeSprites: {
                auto group = atlas_bind_groups_.find({batch.texture.kind, batch.texture.index});
                if (group == atlas_bind_groups_.end()) break;  // the atlas freed the texture since
                if (batch.kind == PrimitiveKind::MonochromeSprites) {
                    use(r.pipelines.mono_sprites, r.globals_bind_group);
                    bind_region(mono);
                } else if (batch.kind == PrimitiveKind::SubpixelSprites) {
                    // Without dual-source blending the records, which share the monochrome
                    // layout, are drawn as plain coverage.
                    use(r.pipelines.subpixel_sprites ? *r.pipelines.subpixel_sprites : r.pipelines.mono_sprites,
                        r.globals_bind_group);
                    bind_region(subpixel);
                } else {
                    use(r.pipelines.poly_sprites, r.globals_bind_group);
                    bind_region(poly);
                }
                bind_atlas(group->second.texture);
                draw_records(r, batch.start, batch.end);
                break;
            }
            case PrimitiveKind::Surfaces:
                break;
            case PrimitiveKind::Paths: {
                const PathRange cached = cached_batches[path_batch], left = rest_batches[path_batch];
                ++path_batch;
                if (cached.end > cached.start) {
                    use(r.pipelines.paths, r.globals_bind_group);
                    bind_region(cached_region);
                    bind_atlas(r.shape_cache_texture);
                    draw_records(r, cached.start, cached.end);
                }
                if (left.start >= left.end) break;
                const auto paths = std::span<const uikit::scene::Path>(rest).subspan(left.start, left.end - left.start);
                const bool early = left.start < early_paths;
                bool rasterized = early && early_drawn;
                if (!early) {
                    auto drawn =
                        rasterize_paths(paths, covered_pixels(paths, path_texture_width_, path_texture_height_));
                    if (!drawn) return std::unexpected(drawn.error());
                    rasterized = *drawn;
                    begin_main_pass("main_pass_continued", false);
                }
                if (rasterized) {
                    auto composited = composite_paths(paths, early);
                    if (!composited) return std::unexpected(composited.error());
                }
                break;
            }
        }
    }
    if (area) glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFlush();
    finish_frame();
    frame_record_.area = area;
    frame_record_.submitted = true;
    return {};
}

std::optional<AdapterDescription> GpuRenderer::adapter_description() const {
    if (!resources_) return std::nullopt;
    const AdapterInfo& info = resources_->adapter_info;
    return AdapterDescription{info.name, info.driver, info.driver_info, info.device_type == DeviceType::Cpu};
}

void GpuRenderer::reset_atlas_for_device(const GpuContext& context) {
    atlas_bind_groups_.clear();
    if (atlas_) atlas_->reset_for_new_device(context.atlas_format, context.device->limits().max_texture_dimension_2d);
}

}  // namespace quillon::renderer
