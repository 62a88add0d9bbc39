#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/browse/quick_view.h"
#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "core/entry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The file peek: the quick view of an item that is not a folder, a panel over the dimmed
// window with the item's picture or kind tile, its size and times, a list of facts that
// are copied by a click, and three actions. Drawn anew on every frame from the loaded
// `PeekFacts`; it reads no file.
namespace quillon::app::ui::quick_view {

using FilePeekCx = uikit::Ctx<app::window::QuillonWindow>;

// The panel's width before the window's 90 % limit.
inline constexpr float kFilePeekWidth = 420;
// How far the parent's place and a fact's value are written before they are cut in the middle.
inline constexpr std::size_t kPeekFolderLimit = 46;
inline constexpr std::size_t kPeekValueLimit = 60;

// The header's and the figures' texts.
struct FilePeekTexts {
    std::string name;                     // the file name, or the whole path when it has none
    std::string kind;                     // "Link", the extension in capitals, or "File"
    std::optional<std::string> location;  // "in {folder}", only when the path has a parent
    std::string size;
    std::string modified;
    std::string created;
};

// The texts of the item at `path` for the window's catalogue, home folder and time
// settings, with the ages counted back from `now`.
FilePeekTexts file_peek_texts(const app::window::QuillonWindow& w, const std::filesystem::path& path,
                              const browse::PeekFacts& facts, FileTime now);

// The header's tint for a kind slot (0 to 14) in the light or dark look.
uikit::Rgba peek_tint(std::size_t slot, bool dark);

// One fact of the list: what it shows and what a click copies (the whole value).
struct PeekFactRow {
    std::string label;
    std::string value;
    std::string key;  // forms the row's element ids
    std::string copy;
};

// The known facts in the list's order: pixels, the info fields, tags, where, points to,
// came from, opened, permissions, owner. "Where" is always there.
std::vector<PeekFactRow> peek_fact_rows(const app::window::QuillonWindow& w, const std::filesystem::path& path,
                                        const browse::PeekFacts& facts);

// The colours a fact row is drawn in.
struct PeekRowColours {
    uikit::Rgba hover;
    uikit::Rgba text;
    uikit::Rgba text_muted;
};

// The row "peek-fact-{key}": label, value and a copy mark that shows while the pointer
// is over the row; a click copies the row's value.
uikit::Box peek_fact_row(const PeekFactRow& row, const PeekRowColours& colours, const app::window::QuillonWindow& w,
                         FilePeekCx& cx);

// A fact row's click: `copy` goes to the clipboard and the result line says "Copied the
// {label}" in lower case. The peek stays open.
void copy_fact_value(app::window::QuillonWindow& w, std::string_view label, const std::string& copy, FilePeekCx& cx);

// The colours of an action button.
struct PeekButtonColours {
    uikit::Rgba label;
    uikit::Rgba hover;
    uikit::Rgba divider;
};

// Where a button sits in the action bar: the first and the last round their outer
// bottom corner with the panel's, every one but the first has a divider on its left.
enum class ButtonPlace : std::uint8_t { first, middle, last };

// One button of the action bar, sharing the bar's width with its neighbours.
uikit::Box peek_action_button(const PeekButtonColours& colours, std::string_view id, std::string label,
                              ButtonPlace place);

// The dimmed window "quick-view-dim" holding the panel "quick-view". A left press on the
// dimmed area closes the quick view; the panel keeps its own presses.
uikit::Element render_file_peek(app::window::QuillonWindow& w, const std::filesystem::path& path,
                                const browse::PeekFacts& facts, const settings::ThemePalette& palette,
                                uikit::Window& window, FilePeekCx& cx);

}  // namespace quillon::app::ui::quick_view
