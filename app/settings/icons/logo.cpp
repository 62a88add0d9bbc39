/*
 * Decodes the embedded logo and offers it as a window icon, except under Wayland. The decoded
 * pixels are held in one shared cell, which the icon builder reads through the public accessor.
 */
#include "app/settings/icons/logo.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/once.h"
#include "embed/quillon_app_logo.h"

namespace quillon::app::settings::icons {
namespace {

bool non_empty_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

std::optional<RgbaImage> load_logo() {
    const EmbeddedFile* file = assets::logo::embedded().find("logo.png");
    if (!file) return std::nullopt;
    return decode_png_rgba(file->bytes);
}

const ComputedCell<std::optional<RgbaImage>> logo_cell(load_logo);

}  // namespace

std::optional<RgbaImage> decode_png_rgba(std::span<const std::uint8_t> png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // Reading the header fills in width and height; the output format has to be set after it and
    // before the size is computed, since the size depends on all three. A 256 x 256 logo needs 256
    // * 256 * 4 = 262144 bytes.
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return out;
}

const std::optional<RgbaImage>& product_logo() {
    return logo_cell.get();
}

bool is_wayland_session() {
    return non_empty_variable("WAYLAND_DISPLAY") || non_empty_variable("WAYLAND_SOCKET");
}

std::shared_ptr<const uikit::WindowIcon> x11_window_icon() {
    // Tested on each call and ahead of the static, so a Wayland session never decodes the logo
    // here. The static also remembers a null result.
    if (is_wayland_session()) return nullptr;
    static const std::shared_ptr<const uikit::WindowIcon> icon = []() -> std::shared_ptr<const uikit::WindowIcon> {
        const auto& logo = product_logo();
        if (!logo) return nullptr;
        return std::make_shared<const uikit::WindowIcon>(uikit::WindowIcon{logo->width, logo->height, logo->pixels});
    }();
    return icon;
}

}  // namespace quillon::app::settings::icons
