// SVG documents (icon themes, pictures in folders) through the one SVG wrapper, at the
// sizes the UI asks for: a raster of exactly that size, or an error.
#include <cstdint>
#include <string_view>

#include "core/svg.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    quillon::SvgRenderRequest request;
    const std::uint8_t shape = input.byte();
    request.width = input.byte() % 65;
    request.height = input.byte() % 65;
    request.format = (shape & 1) ? quillon::SvgPixels::Alpha : quillon::SvgPixels::Rgba;
    if (shape & 2) request.tint = 0x336699u;
    request.document = input.rest();
    const auto raster = quillon::render_svg(request);
    if (raster) {
        QUILLON_FUZZ_CHECK(raster->width == request.width && raster->height == request.height);
        QUILLON_FUZZ_CHECK(raster->pixels.size() == std::size_t{raster->width} * raster->height *
                                                        (raster->format == quillon::SvgPixels::Rgba ? 4 : 1));
    }
    return 0;
}
