#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/places/tag_cache.h"
#include "app/settings/settings_types.h"
#include "core/grouping.h"
#include "linux/tags.h"
#include "uikit/fwd.h"

// Colour tags: on each item in its extended attribute, in the tag list of the settings
// (name, colour and last use of every known tag) and in the window's tag cache. Reads and
// writes of attributes run on the background executor, one task per load batch or per
// change; the results come back to the places record, which updates the cache, and ask
// the window for the result line, the undo history and the tag list. Everything else runs on the main thread.
namespace quillon::app::places {

class PlacesHost;
struct PlacesRecord;
namespace places_event {
struct TagsWritten;
}  // namespace places_event

// What a command does to items' tags.
namespace tag_change {
struct Add {
    std::string name;
    TagColor color = TagColor::none;
    bool operator==(const Add&) const = default;
};
struct Remove {
    std::string name;
    bool operator==(const Remove&) const = default;
};
struct Rename {
    std::string from;
    std::string to;  // never equal to `from`
    bool operator==(const Rename&) const = default;
};
struct Recolor {
    std::string name;
    TagColor color = TagColor::none;
    bool operator==(const Recolor&) const = default;
};
struct Clear {
    bool operator==(const Clear&) const = default;
};
}  // namespace tag_change
using TagChange =
    std::variant<tag_change::Add, tag_change::Remove, tag_change::Rename, tag_change::Recolor, tag_change::Clear>;

// One item that was read, and written where the change touched it. The names are the
// stored pieces (bytes, not always UTF-8), so that undo writes back exactly what was
// there; `after` equals `before` when nothing changed.
struct TagOutcome {
    std::filesystem::path path;
    std::vector<ItemTag> before;
    std::vector<ItemTag> after;
    bool operator==(const TagOutcome&) const = default;
};
// One item whose read or write failed, with the system's text.
struct TagFailure {
    std::filesystem::path path;
    std::string reason;
    bool operator==(const TagFailure&) const = default;
};
struct TagChangeResult {
    std::vector<TagOutcome> outcomes;
    std::vector<TagFailure> failures;
    std::uint64_t order = 0;  // when it ran among the process's changes, from 1
};

// The tag names every one of some items carries, and those only some carry, in byte order.
struct TagStates {
    std::set<std::string> every;
    std::set<std::string> some;
    bool operator==(const TagStates&) const = default;
};

// ---- The tag list.

// The colour of a tag not in the list yet: the first of gray, green, purple, blue, yellow,
// red and orange no entry has; with all seven taken, (number of entries mod 7) + 1.
TagColor next_tag_color(const std::vector<settings::TagEntry>& registry);

// A copy ordered for display: most recently used first, ties in list order.
std::vector<settings::TagEntry> sort_tags(const std::vector<settings::TagEntry>& entries);

// ---- The cache.

// From the cache alone; an item not cached counts as untagged.
TagStates tag_states_for_selection(const TagCache& cache, std::span<const std::filesystem::path> paths);

// Reads the tags of the items neither cached nor being read, in one background batch.
void load_tags(PlacesHost& host, std::vector<std::filesystem::path> paths);
// Stores a batch's lists in the record's cache (each item still pending; the others were
// dropped by a folder switch); when any item is tagged, redraws and asks the window to
// enter the names into the tag list (places_event::TagsRead).
void finish_tag_load(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx,
                     std::vector<std::pair<std::filesystem::path, std::vector<ItemTag>>> results);
// Enters the names a batch of reads found into the tag list, saving the settings when
// that changed it.
void register_read_tags(PlacesHost& host,
                        const std::vector<std::pair<std::filesystem::path, std::vector<ItemTag>>>& results);

// ---- Changes.

// Applies the change to the items in the background, then reports it. An `Add` first
// enters the tag into the list (or takes its new colour) with the current time as its
// last use. No items: nothing at all happens.
void toggle_tag(PlacesHost& host, std::vector<std::filesystem::path> paths, TagChange change);

// Applies the change to every item known to carry the tag `name`: those found under the
// home folder and those the cache saw carrying it.
void apply_tag_change_everywhere(PlacesHost& host, const std::string& name, TagChange change);

// The blocking work of a change, item by item in the given order, never stopping early.
// Changes run one after another across the process, so each reads what the one before
// it wrote. Names are matched as text; pieces the change does not touch are written back
// byte for byte.
TagChangeResult apply_tag_change(std::span<const std::filesystem::path> paths, const TagChange& change,
                                 const quillon_linux::XattrCalls& calls = quillon_linux::system_xattr_calls());

// Stores a change's result in the record: every item's list into the cache; then asks the
// window to report it (places_event::TagsWritten), `everywhere` for a change made to
// every item known to carry the tag.
void store_tag_results(PlacesRecord& record, uikit::Ctx<PlacesRecord>& cx, TagChange change, TagChangeResult result,
                       bool everywhere);
// Reports a change the record stored: the result line, one undo step when anything
// changed, and for a change made everywhere a tag view of the changed tag shown again.
void report_tag_results(PlacesHost& host, places_event::TagsWritten written);

// ---- The tag list edits behind the menus.

// Takes the tag off the items when every one carries it, else puts it on them in the
// list's colour of the tag (a new tag takes next_tag_color).
void toggle_tag_on_items(PlacesHost& host, const std::vector<std::filesystem::path>& items, const std::string& name);
// Removes every list entry of the tag, saves, and takes it off every item known to carry it.
void delete_tag(PlacesHost& host, const std::string& name);
// The first list entry of the tag takes the colour; saves; recolours the items carrying it.
void set_tag_color(PlacesHost& host, const std::string& name, TagColor color);
// Renames the tag to the typed text without its surrounding blanks; an empty text or the
// old name does nothing. Onto an existing tag the two merge into it, keeping its entry.
// Saves, shows a tag view of the old name under the new one, and renames it on every
// item known to carry it.
void rename_tag(PlacesHost& host, const std::string& old_name, std::string_view typed);

}  // namespace quillon::app::places
