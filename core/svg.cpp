#include "core/svg.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstring>
#include <memory>
#include <new>

#include <fmt/core.h>

namespace quillon {
namespace {

struct GObjectUnref {
    void operator()(RsvgHandle* handle) const { g_object_unref(handle); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using HandlePtr = std::unique_ptr<RsvgHandle, GObjectUnref>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using ContextPtr = std::unique_ptr<cairo_t, ContextDestroy>;

// Takes the message out of a GError and frees it.
std::string take_message(GError* error, std::string_view fallback) {
    if (!error) return std::string(fallback);
    std::string message = error->message ? error->message : std::string(fallback);
    g_error_free(error);
    return message;
}

SvgError invalid(std::string message) {
    return {SvgErrorKind::InvalidDocument, std::move(message)};
}
SvgError no_pixels() {
    return {SvgErrorKind::AllocationFailed, "pixel allocation failed"};
}

std::string tint_stylesheet(std::uint32_t tint) {
    const std::uint32_t rgb = tint & 0xffffffu;
    return fmt::format("svg {{ fill: #{0:06x}; color: #{0:06x}; }}", rgb);
}

// The user-space box that is stretched over the raster.
struct Viewport {
    double width;
    double height;
};

std::optional<Viewport> document_viewport(RsvgHandle* handle) {
    gboolean has_width = FALSE, has_height = FALSE, has_viewbox = FALSE;
    RsvgLength width{}, height{};
    RsvgRectangle viewbox{};
    rsvg_handle_get_intrinsic_dimensions(handle, &has_width, &width, &has_height, &height, &has_viewbox, &viewbox);
    if (has_viewbox && viewbox.width > 0 && viewbox.height > 0) return Viewport{viewbox.width, viewbox.height};
    double pixel_width = 0, pixel_height = 0;
    if (rsvg_handle_get_intrinsic_size_in_pixels(handle, &pixel_width, &pixel_height) && pixel_width > 0 &&
        pixel_height > 0)
        return Viewport{pixel_width, pixel_height};
    return std::nullopt;
}

// Cairo's native-endian premultiplied ARGB into straight-alpha R, G, B, A bytes.
void copy_unpremultiplied(const unsigned char* data, int stride, std::uint32_t width, std::uint32_t height,
                          std::uint8_t* out) {
    for (std::uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (std::uint32_t x = 0; x < width; ++x, out += 4) {
            std::uint32_t argb;
            std::memcpy(&argb, row + static_cast<std::size_t>(x) * 4, sizeof argb);
            const std::uint32_t a = argb >> 24;
            if (a == 0) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            const auto straight = [a](std::uint32_t c) {
                const std::uint32_t value = (c * 255 + a / 2) / a;
                return static_cast<std::uint8_t>(value > 255 ? 255 : value);
            };
            out[0] = straight((argb >> 16) & 0xff);
            out[1] = straight((argb >> 8) & 0xff);
            out[2] = straight(argb & 0xff);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
}

}  // namespace

std::optional<SvgBox> svg_document_box(std::string_view document) {
    if (document.empty()) return std::nullopt;
    GError* error = nullptr;
    HandlePtr handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &error));
    if (!handle) {
        g_clear_error(&error);
        return std::nullopt;
    }
    const auto box = document_viewport(handle.get());
    if (!box) return std::nullopt;
    return SvgBox{box->width, box->height};
}

std::expected<SvgRaster, SvgError> render_svg(const SvgRenderRequest& request) {
    if (request.document.empty()) return std::unexpected(invalid("the document is empty"));

    GError* error = nullptr;
    HandlePtr handle(rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(request.document.data()),
                                               request.document.size(), &error));
    if (!handle) return std::unexpected(invalid(take_message(error, "the document could not be parsed")));

    if (request.tint) {
        const std::string css = tint_stylesheet(*request.tint);
        if (!rsvg_handle_set_stylesheet(handle.get(), reinterpret_cast<const guint8*>(css.data()), css.size(), &error))
            return std::unexpected(invalid(take_message(error, "the tint could not be applied")));
    }

    constexpr std::uint32_t kMaxSide = 32767;  // cairo's own limit
    if (request.width > kMaxSide || request.height > kMaxSide) return std::unexpected(no_pixels());
    const int width = static_cast<int>(request.width);
    const int height = static_cast<int>(request.height);
    const bool rgba = request.format == SvgPixels::Rgba;

    SurfacePtr surface(cairo_image_surface_create(rgba ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_A8, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected(no_pixels());
    // A new image surface is already cleared to transparent.
    ContextPtr cr(cairo_create(surface.get()));
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) return std::unexpected(no_pixels());

    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    if (width > 0 && height > 0) {
        if (const auto box = document_viewport(handle.get())) {
            cairo_scale(cr.get(), width / box->width, height / box->height);
            viewport = {0, 0, box->width, box->height};
        }
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, &error))
            return std::unexpected(invalid(take_message(error, "the document could not be drawn")));
    }
    cr.reset();
    cairo_surface_flush(surface.get());

    SvgRaster raster;
    raster.width = request.width;
    raster.height = request.height;
    raster.format = request.format;
    const std::size_t pixel_count = static_cast<std::size_t>(request.width) * request.height;
    try {
        raster.pixels.resize(pixel_count * (rgba ? 4 : 1));
    } catch (const std::bad_alloc&) {
        return std::unexpected(no_pixels());
    }
    if (pixel_count == 0) return raster;

    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    if (rgba) {
        copy_unpremultiplied(data, stride, raster.width, raster.height, raster.pixels.data());
    } else {
        for (std::uint32_t y = 0; y < raster.height; ++y)
            std::memcpy(raster.pixels.data() + static_cast<std::size_t>(y) * raster.width,
                        data + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride), raster.width);
    }
    return raster;
}

}  // namespace quillon
