/*
 * Opens, retargets and closes the floating card in answer to the pointer, the info key and Get
 * Info, with its state held in the host record's InfoCardRecord. The handlers either load a card
 * at once or start a timer; the timer tasks only emit InfoCardSettleDue, and settle_info_card is
 * the step that then moves or closes the card. load_info_card stores a card without facts first
 * and then starts a detached task that fills in the facts and, for a folder, the contents. Each
 * result is checked against the card's path before it is stored.
 */
#include "app/browse/info_card.h"

#include <utility>
#include <vector>

#include "app/browse/browse_events.h"
#include "app/browse/browse_record.h"
#include "app/browse/info_card_record.h"
#include "app/browse/thumbnail_tasks.h"
#include "app/settings/copy.h"
#include "app/settings/state_file.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::browse {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kLog = "quillon::info_card";

// Where Get Info opens a card the pointer is not on: beside the sidebar.
constexpr float kPinnedLeftOfSidebar = 160;
constexpr float kPinnedLeftWithoutSidebar = 380;
constexpr float kPinnedTop = 140;

// Card ages and deadlines are both measured with this function, so they share one clock. A host
// without a valid `self` falls back to the plain clock, and in that state no task is started
// either.
uikit::TimePoint now(BrowseHost& host) {
    return host.tabs().self.is_valid() ? host.tabs().self.app().now() : uikit::Clock::now();
}

// No card counts as not showing the path, so a load treats a closed card like one that moved to
// another item.
bool card_shows(const InfoCardRecord& record, const stdfs::path& path) {
    return record.card && same_path(record.card->path, path);
}

bool card_shows(BrowseHost& host, const stdfs::path& path) {
    return card_shows(host.record().info_card, path);
}

// The card's load: the draw delay, the item's facts, then a folder's contents, each
// result kept only while the card still shows the item.
uikit::Task<void> info_card_load_task(BrowseLink link, stdfs::path path) {
    // The update after this wait changes nothing in the record; its notify asks for the redraw in
    // which the card is old enough to be drawn.
    co_await link.app().timer(kInfoCardDelay);
    (void)link.update([](BrowseRecord&, uikit::Ctx<BrowseRecord>& cx) { cx.notify(); });

    // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto read = link.app().background().spawn([path] { return file_times(path); });
    InfoFacts facts = co_await std::move(read);
    // Copied out now because the update below moves `facts` into the card, while the folder check
    // after it still needs the answer.
    const bool is_dir = facts.is_dir;
    // Stays false when the card moved on, and also when the update did not run, so the folder walk
    // is then skipped.
    bool stored = false;
    (void)link.update([&](BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx) {
        if (!card_shows(record.info_card, path)) {
            QLOG_DEBUG(kLog, "the card moved on from {}: its facts are dropped", shown(path));
            return;
        }
        record.info_card.card->facts = std::move(facts);
        stored = true;
        cx.notify();
    });
    if (!stored || !is_dir) co_return;

    QLOG_DEBUG(kLog, "counting the contents of {}", shown(path));
    auto count = link.app().background().spawn([path] { return count_folder_contents(path); });
    const ContentsSummary contents = co_await std::move(count);
    (void)link.update([&](BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx) {
        // The walk can take seconds, so the path is checked a second time. Only paths are
        // compared: a result from an earlier load of the same item is kept too.
        if (!card_shows(record.info_card, path)) return;
        record.info_card.card->contents = contents;
        cx.notify();
    });
}

// Settles the card once `armed` passed, unless the deadline was cleared or armed anew
// since: the timer is never cancelled, so the deadline field tells a stale one. Settling
// may load the hovered item, asking for its tags and thumbnail: the window settles the
// card on the event.
uikit::Task<void> info_card_timer_task(BrowseLink link, uikit::TimePoint armed) {
    co_await link.app().timer(kInfoCardSettle);
    (void)link.update([&](BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx) {
        if (record.info_card.deadline == armed) cx.emit(BrowseEvent{browse_event::InfoCardSettleDue{}});
    });
}

// Carries no deadline to compare: it emits after every wait, and settle_info_card ignores the
// event if the pointer is back on the card or the card is pinned.
uikit::Task<void> info_card_leave_task(BrowseLink link) {
    co_await link.app().timer(kInfoCardLeave);
    (void)link.update(
        [](BrowseRecord&, uikit::Ctx<BrowseRecord>& cx) { cx.emit(BrowseEvent{browse_event::InfoCardSettleDue{}}); });
}

}  // namespace

void show_info_card(BrowseHost& host) {
    if (host.record().info_card.pinned) {
        close_info_card(host);
        return;
    }
    const std::vector<stdfs::path> selected = host.selected_paths();
    if (selected.empty()) return;
    const stdfs::path& first = selected.front();
    // With a sidebar 240 px wide the card opens at x = 400, with no width set at x = 380. The
    // hovered item's anchor replaces both coordinates.
    uikit::Point<float> anchor{kPinnedLeftWithoutSidebar, kPinnedTop};
    if (host.record().info_card.hover_path && same_path(*host.record().info_card.hover_path, first))
        anchor = host.record().info_card.hover_anchor;
    else if (host.settings().sidebar_width)
        anchor.x = static_cast<float>(*host.settings().sidebar_width) + kPinnedLeftOfSidebar;
    // A card already open for the item is loaded afresh all the same.
    host.record().info_card.card.reset();
    // The mark sits in the record, not in the card, so it survives load_info_card replacing the
    // card.
    host.record().info_card.pinned = true;
    load_info_card(host, first, anchor);
    host.redraw();
}

void close_info_card(BrowseHost& host) {
    if (drop_info_card(host.record().info_card)) host.redraw();
}

bool drop_info_card(InfoCardRecord& record) {
    // The marks and the deadline go even when no card is open. Clearing the deadline is what
    // disarms a settle timer still running, since its task finds no match.
    record.card_hovered = false;
    record.pinned = false;
    record.deadline.reset();
    if (!record.card) return false;
    record.card.reset();
    return true;
}

void load_info_card(BrowseHost& host, stdfs::path path, uikit::Point<float> anchor) {
    if (card_shows(host, path)) return;
    host.load_tags(std::vector<stdfs::path>{path});
    if (settings::file_extension(path))
        (void)thumbnails::request_thumbnails(host, std::vector<thumbnails::ThumbnailRequest>{{path, false}});
    QLOG_DEBUG(kLog, "info card for {}", shown(path));
    InfoCard card;
    card.path = path;
    // Retargeting builds a new card, so its age starts at zero again and the draw delay applies
    // anew.
    card.opened_at = now(host);
    card.anchor = anchor;
    // The card must be in the record before the task starts, because the task keeps its results
    // only if it finds this path there.
    host.record().info_card.card = std::move(card);
    if (host.tabs().self.is_valid())
        info_card_load_task(host.link(), std::move(path)).start_on(host.app().foreground()).detach();
}

void info_card_timer(BrowseHost& host) {
    const uikit::TimePoint armed = now(host) + kInfoCardSettle;
    // Armed at 1000 ms, the field holds 1300 ms. If it is cleared and armed again at 1100 ms it
    // holds 1400 ms, and the first timer, waking with 1300, does nothing.
    host.record().info_card.deadline = armed;
    if (host.tabs().self.is_valid())
        info_card_timer_task(host.link(), armed).start_on(host.app().foreground()).detach();
}

void settle_info_card(BrowseHost& host) {
    if (host.record().info_card.card_hovered || host.record().info_card.pinned) return;
    host.record().info_card.deadline.reset();
    if (!host.record().info_card.key_held) {
        close_info_card(host);
        return;
    }
    if (host.record().info_card.hover_path) {
        // Does nothing when the hovered item is the one on the card, so a pointer that left and
        // came back keeps the facts already read.
        load_info_card(host, *host.record().info_card.hover_path, host.record().info_card.hover_anchor);
        host.redraw();
    }
}

void show_copied_notice(BrowseHost& host, std::string_view key, const std::string& value) {
    if (host.tabs().self.is_valid()) uikit::clipboard(host.app()).write_text(value);
    // The mark belongs to the card and goes with it; the status message is set even when no card
    // is open.
    if (host.record().info_card.card) host.record().info_card.card->copied_key = std::string(key);
    const std::string what = unicode::to_lower_full(settings::copy_str(host.catalog(), "info", key));
    host.tabs().status_message =
        settings::fill_placeholder(settings::copy_str(host.catalog(), "info", "copied"), "{what}", what);
    host.redraw();
}

void hover_item_for_info(BrowseHost& host, const stdfs::path& item, bool hovered, uikit::Point<float> pointer) {
    const uikit::TimePoint at = now(host);
    if (!hovered) {
        if (card_shows(host, item) && !host.record().info_card.deadline) info_card_timer(host);
        // The next item's enter may arrive before this leave. Comparing the paths keeps a late
        // leave from clearing the newer item.
        if (host.record().info_card.hover_path && same_path(*host.record().info_card.hover_path, item))
            host.record().info_card.hover_path.reset();
        return;
    }
    host.record().info_card.hover_path = item;
    host.record().info_card.hover_anchor = pointer;
    // With no deadline set, a card opened at 1000 ms is retargeted at once by an enter at 1100 ms,
    // as it is not drawn yet. An enter at 1200 ms arms the deadline for 1500 ms instead, and the
    // check below then leaves the card where it is.
    if (host.record().info_card.card && !card_shows(host, item) && !host.record().info_card.deadline &&
        at - host.record().info_card.card->opened_at >= kInfoCardDelay)
        info_card_timer(host);
    if (host.record().info_card.key_held && !host.record().info_card.card_hovered &&
        (!host.record().info_card.deadline || at >= *host.record().info_card.deadline)) {
        load_info_card(host, item, pointer);
        host.redraw();
    }
}

void info_key_changed(BrowseHost& host, bool control, bool alt) {
    const bool held = host.settings().info_key == settings::InfoKey::command ? control && !alt : alt && !control;
    // A modifier change that leaves `held` as it was ends here, without a reload or a redraw.
    if (held == host.record().info_card.key_held) return;
    host.record().info_card.key_held = held;
    if (held) {
        if (host.record().info_card.hover_path)
            load_info_card(host, *host.record().info_card.hover_path, host.record().info_card.hover_anchor);
    } else if (!host.record().info_card.card_hovered && !host.record().info_card.pinned) {
        host.record().info_card.card.reset();
        host.record().info_card.deadline.reset();
    }
    host.redraw();
}

void hover_card(BrowseHost& host, bool hovered) {
    host.record().info_card.card_hovered = hovered;
    if (hovered) {
        // Cancels the pending settle, so a pointer that travelled from the item onto the card does
        // not lose it.
        host.record().info_card.deadline.reset();
        return;
    }
    if (host.tabs().self.is_valid()) info_card_leave_task(host.link()).start_on(host.app().foreground()).detach();
}

bool info_card_key(BrowseHost& host, const uikit::KeyDownEvent& key) {
    if (!host.record().info_card.card || !(host.record().info_card.key_held || host.record().info_card.pinned))
        return false;
    if (key.key == "escape") {
        // The key may still be held after this, so entering an item opens a card again.
        close_info_card(host);
        return true;
    }
    if (key.key == "c" && key.modifiers.alt && !key.modifiers.platform) {
        show_copied_notice(host, "path", lossy_utf8(host.record().info_card.card->path.native()));
        return true;
    }
    return false;
}

std::optional<uikit::TimePoint> info_card_wanted_since(const InfoCardRecord& record) {
    // When the pointer has left the card with the key up and no pin, the card stays in the record
    // until the leave timer fires, yet the answer here is already none.
    if (!record.card || !(record.key_held || record.card_hovered || record.pinned)) return std::nullopt;
    return record.card->opened_at;
}

}  // namespace quillon::app::browse
