#pragma once

#include <string>
#include <string_view>

#include "uikit/element/element.h"

namespace quillon::app {
struct ThemePalette;
}
namespace quillon::app::state {
class QuillonWindow;
}

// The pieces the quick view's cards share.
namespace quillon::app::ui::quick_view {

// One cell of a peek's row of figures: `value` over the text of `key` in the catalogue's
// [peek] section, sharing the row's width equally with its neighbours. Every cell but the
// row's `first` has a 1 px divider on its left.
uikit::Box peek_label(const ThemePalette& palette, const state::QuillonWindow& w, std::string_view key,
                      std::string value, bool first);

}  // namespace quillon::app::ui::quick_view
