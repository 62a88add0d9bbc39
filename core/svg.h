#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turning SVG documents into pixels. The program's one user of librsvg and cairo: their
// headers stay inside svg.cpp.
//
// The decoders (librsvg and cairo, and pango, gdk-pixbuf, pixman and libxml2's share of
// the work behind them) are never mapped into the calling process: the first render
// starts a renderer, a child process of this same program that loads them, and every
// render is drawn there. The renderer ends once no render ran for a quiet time, so an
// idle program holds none of their pages; the next render starts a new one.
namespace quillon {

// What a raster holds per pixel.
enum class SvgPixels : std::uint8_t {
    // Four bytes R, G, B, A with straight (not premultiplied) alpha, as PNG stores them.
    Rgba,
    // One coverage byte, for masks that the UI layer colours itself.
    Alpha,
};

// A rendered document: rows top-down, no padding (stride = width × bytes per pixel).
struct SvgRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SvgPixels format = SvgPixels::Rgba;
    std::vector<std::uint8_t> pixels;

    bool operator==(const SvgRaster&) const = default;
};

// What to render: the document's bytes, the tint and the size in pixels.
struct SvgRenderRequest {
    std::string_view document;
    // 0xRRGGBB in the low 24 bits, applied as the user style sheet
    // "svg { fill: #rrggbb; color: #rrggbb; }": drawings in currentColor and unpainted
    // shapes take it. librsvg ranks that sheet above presentation attributes, so it also
    // replaces the root's own fill (an outline must say fill="none" below the root);
    // colours set on inner elements stay. Without a tint the document's own colours
    // (black for unpainted shapes) are drawn.
    std::optional<std::uint32_t> tint;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SvgPixels format = SvgPixels::Rgba;
};

enum class SvgErrorKind : std::uint8_t {
    InvalidDocument,   // the renderer refused to parse or draw the document
    AllocationFailed,  // no pixel buffer of that size could be had
    Unavailable,       // the decoders could not be loaded, or their process not started or it stopped
};

struct SvgError {
    SvgErrorKind kind = SvgErrorKind::InvalidDocument;
    std::string message;  // the renderer's own message for an invalid document; the reason when unavailable
};

// Parses the document and draws it into a fully transparent raster of the requested
// size, its view box stretched over the whole raster (scaled by width / view box width
// horizontally and height / view box height vertically). A document without a view box
// is scaled from its own width and height, or drawn unscaled when it has neither.
// Nothing outside the document is loaded: references to other files are not followed.
// Safe to call from several threads at once; each call waits only for its own picture.
std::expected<SvgRaster, SvgError> render_svg(const SvgRenderRequest& request);

// The width and height of the box that `render_svg` stretches over a raster: the view
// box, else the document's own size. None when the document does not parse or has neither,
// or when the decoders are unavailable.
struct SvgBox {
    double width = 0;
    double height = 0;
};
std::optional<SvgBox> svg_document_box(std::string_view document);

// How the renderer process runs.
struct SvgRendererSettings {
    // How long the renderer stays after the last render ended.
    std::chrono::milliseconds quiet_time{3000};
    // The decoders it loads, by soname or path.
    std::string rsvg_library = "librsvg-2.so.2";
    std::string cairo_library = "libcairo.so.2";
};

// Replaces the settings (for tests): the quiet time holds from now on, also for the
// renderer running, the libraries from the next renderer started.
void configure_svg_renderer(SvgRendererSettings settings);

// The process id of the renderer, or 0 while none runs.
int svg_renderer_process();

}  // namespace quillon
