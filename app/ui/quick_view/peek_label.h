#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "app/ui/components/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The pieces the quick view's cards share.
namespace quillon::app::ui::quick_view {

// How a cell writes its label: as the catalogue has it, or in capitals.
enum class LabelCase : std::uint8_t { as_written, upper };

// One cell of a peek's row of figures: `value` over the text of `key` in the catalogue's
// [peek] section, sharing the row's width equally with its neighbours. Every cell but the
// row's `first` has a 1 px divider on its left.
uikit::Box peek_label(const settings::ThemePalette& palette, const settings::CopyCatalog& catalog, std::string_view key,
                      std::string value, bool first, LabelCase label_case = LabelCase::as_written);

// A line of "Inter" text at `size` rem that never wraps and is cut with "…" where the box
// ends; the box is at most as wide as its parent.
uikit::Box peek_line(std::string text, float size, float weight, float line_height, uikit::Rgba colour);

// The two soft shadows under a peek card.
std::vector<uikit::BoxShadow> peek_card_shadows(bool dark);

// `holder` fading in while it rises 10 px into place, once each time it is shown, under
// the entrance's id.
uikit::Element peek_entrance(uikit::Window& window, uikit::Box holder, const components::NamedAnimation& entrance);

}  // namespace quillon::app::ui::quick_view
