#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/browse/browse_host.h"
#include "app/browse/info_facts.h"
#include "uikit/base/geometry.h"
#include "uikit/exec/executor.h"
#include "uikit/input/events.h"

// The info card: a floating card with one item's facts, shown while the info key (Alt, or
// Ctrl when the setting says so) is held over an item of the file list, following the
// pointer from item to item, or pinned by Get Info until it is toggled off. One card per
// window. Everything here runs on the main thread; the facts are read on the background
// executor by detached tasks that are never cancelled: a result is kept only while the
// card still shows its path, and a timer acts only while the deadline it armed stands.
namespace quillon::app::browse {

using namespace std::chrono_literals;

struct InfoCardRecord;

// After a card is opened or retargeted it is drawn, and its facts are read, this late.
inline constexpr std::chrono::milliseconds kInfoCardDelay = 150ms;
// How long the card stays put after the pointer left its item before following it.
inline constexpr std::chrono::milliseconds kInfoCardSettle = 300ms;
// How long after the pointer left the card it follows the pointer or closes.
inline constexpr std::chrono::milliseconds kInfoCardLeave = 150ms;

// The open card.
struct InfoCard {
    std::optional<InfoFacts> facts;  // absent while the load runs
    std::filesystem::path path;
    uikit::TimePoint opened_at{};             // when it was last opened or retargeted
    std::optional<ContentsSummary> contents;  // folders only, once counted
    uikit::Point<float> anchor;               // where it was opened from, in window pixels
    std::optional<std::string> copied_key;    // the `info` key of the field copied last
};

// ---- The operations.

// Get Info: closes a pinned card; otherwise pins a fresh card for the first selected item,
// opened from the pointer when it entered that item, else beside the sidebar. Nothing
// happens without a selection.
void show_info_card(BrowseHost& host);
// Drops the card, its pending deadline and its hovered and pinned marks; redraws when a
// card was open. The held key and the hovered item stay.
void close_info_card(BrowseHost& host);
// The same on the card's record alone; answers whether a card was open, which asks for a
// redraw.
bool drop_info_card(InfoCardRecord& record);
// Opens the card on `path` from `anchor`, or retargets it there; nothing for the item the
// card shows already. Asks for the item's tags and, for a picture, its thumbnail, and
// starts the load of its facts. The caller redraws.
void load_info_card(BrowseHost& host, std::filesystem::path path, uikit::Point<float> anchor);
// Arms the settle deadline 300 ms from now and starts its timer. Callers arm it only when
// none is set.
void info_card_timer(BrowseHost& host);
// The step after a timer: nothing while the card is hovered or pinned; otherwise the
// deadline goes and, with the key held, the card moves to the hovered item (staying where
// it is over none), else it closes.
void settle_info_card(BrowseHost& host);
// Copies `value` as plain text, marks the card's field `key` and says "Copied the {what}"
// with the field's label in lower case on the result line.
void show_copied_notice(BrowseHost& host, std::string_view key, const std::string& value);

// ---- The listeners' bodies.

// The pointer entered (`hovered`) or left the file-list item `item`, being at `pointer`.
void hover_item_for_info(BrowseHost& host, const std::filesystem::path& item, bool hovered,
                         uikit::Point<float> pointer);
// The modifier keys changed: the info key counts as held while it is down and the other
// of Ctrl and Alt is not.
void info_key_changed(BrowseHost& host, bool control, bool alt);
// The pointer entered or left the card.
void hover_card(BrowseHost& host, bool hovered);
// A key while a card is open with the key held or pinned: Escape closes it, Alt+C copies
// its path. Answers whether the key was taken.
bool info_card_key(BrowseHost& host, const uikit::KeyDownEvent& key);

// ---- For the window's render.

// When the card that may be drawn now was opened: there is a card, and the key is held,
// the pointer is over it or it is pinned. None otherwise.
std::optional<uikit::TimePoint> info_card_wanted_since(const InfoCardRecord& record);

}  // namespace quillon::app::browse
