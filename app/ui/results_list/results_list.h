#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/fwd.h"
#include "app/settings/setting_words.h"
#include "app/window/fwd.h"
#include "uikit/base/color.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/element/text.h"
#include "uikit/exec/executor.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

namespace quillon::search {
struct SearchHit;
}

// The results area a pane's list body draws in place of the folder's rows while its tab
// searches a tree or shows a virtual view: the hits as a virtualised list of rows, or one
// message saying why there are none. Everything is drawn from the tab's state on every
// frame; the tab keeps the list's scroll position and hover pause.
namespace quillon::app::ui::results_list {

using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// Whether the active tab shows a workspace: the workspace view is drawn in the results
// area's place.
bool shows_workspace(const app::window::QuillonWindow& w);

// Fills `container` with the area of the tab held in the window's active place and hands
// it back.
uikit::Element render_results_area(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                   uikit::Box container, uikit::Window& window, WindowCx& cx);

// The height of a result row: 30 px compact, 38 details, 64 preview and grid.
float results_row_height(settings::ViewMode mode);

// The one message of an area without hits, and whether "Search Home instead" goes under
// it; none while there are hits to show.
struct AreaMessage {
    std::string text;
    bool offer_home = false;
};
std::optional<AreaMessage> area_message(const app::window::QuillonWindow& w, uikit::TimePoint now);

// The list's rows from `first` up to `end` of the tab held in the active place, in index
// order; indices past the hits (the list shrank since it was counted) are skipped. Notices
// a scroll of the list (hover pauses) and asks for the tags of the rows.
std::vector<uikit::Element> update_results_list(app::window::QuillonWindow& w, std::size_t first, std::size_t end,
                                                uikit::Window& window, WindowCx& cx);

// What a row says of its hit: the name (the label from `name_start` on), the folder (the
// label before it, without trailing slashes) and the accessible label ("{name}, in
// {folder}", or the name alone in the search root).
struct RowTexts {
    std::string name;
    std::string folder;
    std::string label;
};
RowTexts row_texts(const ::quillon::search::SearchHit& hit);

// The hit's matched ranges over its name, each in `accent` at weight 600; ranges past the
// name's end are dropped, and cut at it.
std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> name_highlights(const ::quillon::search::SearchHit& hit,
                                                                                uikit::Rgba accent);

// The font family of a name: "Vazirmatn" when it holds any Arabic-script character, else
// the row's own.
std::string name_font_family(std::string_view name);

// ---- Listener bodies.

// A click on row `index` of tab `tab_id`: the keyboard goes to the file list and the row is
// selected; a double click with the mouse opens it, a click from the keyboard never does.
void result_row_clicked(app::window::QuillonWindow& w, std::uint64_t tab_id, std::size_t index,
                        const uikit::ClickEvent& click, uikit::Window& window,
                        uikit::Ctx<app::window::QuillonWindow>& cx);
// The right button pressed on row `index`: the row is selected and its menu opens at
// `position`, in place of whatever dialog or menu was open.
void result_row_menu(app::window::QuillonWindow& w, std::uint64_t tab_id, std::size_t index,
                     uikit::Point<float> position, WindowCx& cx);
// The pointer moved over the results of tab `tab_id`: 2 px away from where a scroll paused
// hover (along either axis), hover comes back.
void end_hover_suppression(app::window::QuillonWindow& w, std::uint64_t tab_id, uikit::Point<float> pointer);
// A wheel over the results of tab `tab_id`: one that moves in lines marks the tab as
// scrolled by a mouse wheel, whether or not it is the active tab.
void note_line_scrolling(app::window::QuillonWindow& w, std::uint64_t tab_id, const uikit::ScrollWheelEvent& event);
// A cover over a list of tab `tab_id`'s results (the hits, a workspace's items) that sees
// each wheel before the list takes it, notes it and lets it through.
uikit::Box line_wheel_cover(std::uint64_t tab_id, WindowCx& cx);

}  // namespace quillon::app::ui::results_list
