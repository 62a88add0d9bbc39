#pragma once

#include <cstdint>

namespace quillon::uikit {

// A colour as the API takes it: straight (not premultiplied) channels in 0..1.
struct Rgba {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// The form the scene records carry: hue in turns (0..1), saturation, lightness, alpha.
struct Hsla {
    float h = 0;
    float s = 0;
    float l = 0;
    float a = 1;
    friend bool operator==(const Hsla&, const Hsla&) = default;
};

// 0xRRGGBB, opaque.
Rgba rgb8(std::uint32_t rgb);
// 0xRRGGBBAA.
Rgba rgba8(std::uint32_t rgba);

Hsla to_hsla(const Rgba& color);
Rgba to_rgba(const Hsla& color);

}  // namespace quillon::uikit
