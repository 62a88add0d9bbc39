#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Turning SVG documents into pixels. The program's one user of librsvg and cairo: their
// headers stay inside svg.cpp.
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
};

struct SvgError {
    SvgErrorKind kind = SvgErrorKind::InvalidDocument;
    std::string message;  // the renderer's own message for an invalid document
};

// Parses the document and draws it into a fully transparent raster of the requested
// size, its view box stretched over the whole raster (scaled by width / view box width
// horizontally and height / view box height vertically). A document without a view box
// is scaled from its own width and height, or drawn unscaled when it has neither.
// Nothing outside the document is loaded: references to other files are not followed.
std::expected<SvgRaster, SvgError> render_svg(const SvgRenderRequest& request);

// The width and height of the box that `render_svg` stretches over a raster: the view
// box, else the document's own size. None when the document does not parse or has neither.
struct SvgBox {
    double width = 0;
    double height = 0;
};
std::optional<SvgBox> svg_document_box(std::string_view document);

}  // namespace quillon
