#pragma once

#include <cstddef>
#include <span>

#include "renderer/text/text_system.h"

namespace quillon::renderer {

// What font matching compares of a face: CSS weight, stretch (1.0 is normal width) and style.
struct FontMatchProperties {
    float weight = 400;
    float stretch = 1.0f;
    FontStyle style = FontStyle::Normal;
};

// The CSS font-width percentage of an OpenType width class (1 to 9), as a fraction.
float stretch_of_width_class(int width_class);

// The position of the candidate that the CSS Fonts matching steps choose (width, then
// style, then weight; ties keep the earliest) for a request of normal width with this
// weight and style. `candidates` must not be empty.
std::size_t choose_font_match(std::span<const FontMatchProperties> candidates, float weight, FontStyle style);

}  // namespace quillon::renderer
