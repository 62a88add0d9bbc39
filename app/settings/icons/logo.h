#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "uikit/app.h"

namespace quillon::app::settings::icons {

// Pixels in rows from the top, four bytes each: red, green, blue, alpha.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Decodes a PNG of any colour type into 8-bit RGBA; none on any decoding error.
std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png);

// The product logo (256 x 256), decoded once at first use; none when it cannot be
// decoded, and windows then simply get no icon.
const std::optional<RgbaImage>& product_logo();

// Whether the desktop is a Wayland session: WAYLAND_DISPLAY or WAYLAND_SOCKET non-empty.
bool is_wayland_session();

// The product logo as the window's icon on X11; none on Wayland, where the desktop takes
// the icon from the application id, and none when the logo cannot be decoded.
std::shared_ptr<const uikit::WindowIcon> x11_window_icon();

}  // namespace quillon::app::settings::icons
