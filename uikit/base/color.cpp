/*
 * Converts colours between packed 8-bit words, straight float channels and hue, saturation and
 * lightness. Three-byte words are widened with a full alpha byte and take the four-byte path,
 * while alpha passes through both HSL conversions unchanged.
 */
#include "uikit/base/color.h"

#include <algorithm>
#include <cmath>

namespace quillon::uikit {

Rgba rgb8(std::uint32_t rgb) {
    return rgba8((rgb << 8) | 0xffu);
}

Rgba rgba8(std::uint32_t rgba) {
    auto channel = [&](int shift) { return static_cast<float>((rgba >> shift) & 0xffu) / 255.0f; };
    return {channel(24), channel(16), channel(8), channel(0)};
}

Hsla to_hsla(const Rgba& c) {
    const float max = std::max({c.r, c.g, c.b});
    const float min = std::min({c.r, c.g, c.b});
    const float delta = max - min;
    const float l = (max + min) / 2;
    // Greys, black and white end here with hue and saturation 0, as the divisions below need a
    // spread above zero.
    if (delta <= 0) return {0, 0, l, c.a};
    const float s = l > 0.5f ? delta / (2 - max - min) : delta / (max + min);
    float h;
    if (max == c.r)
        h = (c.g - c.b) / delta + (c.g < c.b ? 6 : 0);
    else if (max == c.g)
        h = (c.b - c.r) / delta + 2;
    else
        h = (c.r - c.g) / delta + 4;
    return {h / 6, s, l, c.a};
}

Rgba to_rgba(const Hsla& c) {
    if (c.s <= 0) return {c.l, c.l, c.l, c.a};
    const float q = c.l < 0.5f ? c.l * (1 + c.s) : c.l + c.s - c.l * c.s;
    const float p = 2 * c.l - q;
    auto channel = [&](float t) {
        // Wraps the offset hue into one turn: for hue 0 the blue channel's -1/3 becomes 2/3.
        t -= std::floor(t);
        if (t < 1.0f / 6) return p + (q - p) * 6 * t;
        if (t < 0.5f) return q;
        if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
        return p;
    };
    return {channel(c.h + 1.0f / 3), channel(c.h), channel(c.h - 1.0f / 3), c.a};
}

}  // namespace quillon::uikit
