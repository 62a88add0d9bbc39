#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The About window, one per program: the product logo, name and version, the update
// section, the tagline, the maker and its web site. Also the product logo element, which
// the About window and the main window draw from one cache.
namespace quillon::app::ui::about {

inline constexpr uikit::Size<float> kAboutLogoSize{84, 68};

// The About window's element tree for its window, in the dark look or the light one.
uikit::Element render_about_window(bool dark, uikit::Window& window);

// ---- The product logo.

// The logo drawing for a look: the mark in three bands along its path, its end cut out
// and a round dot there; the two looks differ in the mark's colour only.
std::string logo_document(bool dark);

// Device pixels for a logical length at a scale: rounded, with values beyond the 32-bit
// range held at its ends and NaN as 0.
std::int32_t logo_device_pixels(float logical, float scale);

// Rasterised logos by (dark, pixel width, pixel height), for the program's life.
struct LogoCache {
    std::map<std::tuple<bool, std::int32_t, std::int32_t>, std::shared_ptr<const uikit::Image>> images;
    std::size_t rasterised = 0;  // documents drawn: one per entry
};
const LogoCache& logo_cache(uikit::App& app);

// The logo at `size` logical px, rasterised for `scale` once per look and pixel size. A
// drawing that fails leaves the box empty, and is not tried again at that size.
uikit::Box product_logo(bool dark, uikit::App& app, uikit::Size<float> size, float scale);

}  // namespace quillon::app::ui::about
