#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings/settings_types.h"
#include "core/grouping.h"
#include "uikit/fwd.h"

// The tag picker: a popup in the window's dialog slot that puts tags on a fixed set of
// items and takes them off again, one tag per Enter or click, picks the colour of the tags
// it applies and makes new tags from the typed name. It stays open for several changes.
// Its rows are never stored: they come from the tag list and the filter's text whenever
// they are needed, so they follow the list as the tag writes come back. The tags, their
// states and their writes are the tag module's (app/places/tags.h).
namespace quillon::app::places {

class PlacesHost;
struct TagPicker;

// The row that makes a new tag: the typed name without its surrounding white space.
struct CreateTagRow {
    std::string name;
    bool operator==(const CreateTagRow&) const = default;
};
// A known tag, as the list holds it, or the create row.
using TagPickerRow = std::variant<settings::TagEntry, CreateTagRow>;

// The rows for `typed` over the tag list: the tags whose lower-cased name holds the
// trimmed, lower-cased text (all of them for a blank text), most recently used first; in
// front of them the create row, unless the trimmed text is empty or a tag is named exactly
// that, byte for byte.
std::vector<TagPickerRow> picker_rows(const std::vector<settings::TagEntry>& tags, std::string_view typed);

// Opens the picker on `items`, or on the active tab's selection when none are given,
// replacing whatever the slot held, and gives its new, empty filter the keyboard. Nothing
// opens without items or while the tab shows a virtual view. The items' tags are asked to
// load, so that their states become known.
void open_tag_picker(PlacesHost& host, std::optional<std::vector<std::filesystem::path>> items, uikit::Window& window);

// The rows for the filter's text of the open picker (none: the slot does not hold it)
// over the tag list, now; none without a picker.
std::vector<TagPickerRow> tag_picker_rows(const TagPicker* picker, const std::vector<settings::TagEntry>& tags,
                                          const uikit::App& app);

// The colour a tag made now would get: the picked one, else the first colour no tag uses
// (tag module's rule).
TagColor new_tag_color(const TagPicker* picker, const std::vector<settings::TagEntry>& tags);

// Applies row `row`, or the highlighted row when none is given: a tag every item carries is
// taken off them all; any other tag is put on them all, in the picked colour when there is
// one (which recolours the tag) else its own; the create row empties the filter and puts the
// new tag on them all. A row that no longer exists does nothing. The picker stays open.
void tag_picker_confirm(PlacesHost& host, std::optional<std::size_t> row, uikit::Window& window);

// The list's geometry: its padding, each row's height and the gap between rows.
inline constexpr float kListPadding = 4;
inline constexpr float kRowHeight = 30;
inline constexpr float kRowGap = 1;

// Scrolls the list just enough that row `row` is wholly in view; nothing before the list
// has been laid out.
void reveal_row(const uikit::ScrollHandle& scroll, std::size_t row);

// Moves the highlight one row down or up, stopping at the ends.
void tag_picker_step(PlacesHost& host, bool down);

// The pointer entered row `row`: it becomes the picker's pointer row. Nothing while the
// slot does not hold the picker.
void point_at_row(PlacesHost& host, std::size_t row);

}  // namespace quillon::app::places
