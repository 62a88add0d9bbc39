#pragma once

#include "app/ui/title_bar/toolbar.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The title bar's search field: a 32 px button while the bar is narrow and nothing is
// being searched, otherwise the search box, which grows while it is in use. It keeps
// only the narrow flag and its width state, both in the window.
namespace quillon::app::ui::title_bar {

// The width of the bar: the viewport less the 11 px frame of each untiled edge when the
// window draws its own frame; never below 0.
float title_bar_width(const uikit::Window& window);

// The search element and the width it claims among the title bar's parts: 40 px folded,
// 260 px full.
struct SearchElement {
    uikit::Element element;
    float claim = 0;
};
// Writes the window's narrow flag from `bar_width`, then builds the field.
SearchElement render_search_field(app::window::QuillonWindow& w, float bar_width, const settings::ThemePalette& palette,
                                  uikit::Window& window, WindowCx& cx);

// The folded button's tooltip: the action's name, a blank and the first key bound to
// search from the binding table's walk (nothing when none is bound).
std::string folded_search_tooltip(const app::window::QuillonWindow& w);
// "Search in {place}" for the current folder: its last name, or the whole path at a root.
std::string search_placeholder(const app::window::QuillonWindow& w);

// The box's click: the keyboard goes to the search input, the field is marked active and
// the search runs.
void activate_title_search(app::window::QuillonWindow& w, uikit::Window& window, WindowCx& cx);

}  // namespace quillon::app::ui::title_bar
