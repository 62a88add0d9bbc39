/*
 * Keeps the hub's activity lines and works out which of them to show. New lines go through one
 * append step that prunes old ones and draws the id; the owner of a running line later ends it by
 * that id, as failed or by removal. Expiry is only compared with the clock when the list is read,
 * so a timed redraw is what takes an ended line off the screen. For display, live_activity copies
 * the unexpired lines and visible_activity then orders and thins that copy.
 */
#include "app/ai/hub/activity.h"

#include <algorithm>
#include <utility>

#include "app/ai/hub/hub.h"

namespace quillon::app::ai::hub {
namespace {

// Lines that are over and no longer shown are never looked at again.
void drop_expired(ActivityList& list, uikit::TimePoint now) {
    // A running line is kept even past its expiry, so that finish_activity can still find it by id
    // and show the failure.
    std::erase_if(list.entries, [now](const ActivityEntry& entry) {
        return entry.state != ActivityState::Running && entry.expires <= now;
    });
}

std::uint64_t append(AiHub& hub, uikit::TimePoint now, ActivityKind kind, ActivityState state, std::string text,
                     uikit::Duration shown) {
    drop_expired(hub.activities, now);
    // Incremented before use, so the first id is 1 and 0 stays free for the chip's own lines.
    const std::uint64_t id = ++hub.activities.last_id;
    hub.activities.entries.push_back(ActivityEntry{
        .text = std::move(text),
        .progress = std::nullopt,
        .started = now,
        .expires = now + shown,
        .id = id,
        .state = state,
        .kind = kind,
    });
    return id;
}

int state_rank(ActivityState state) {
    switch (state) {
        case ActivityState::Failed:
            return 0;
        case ActivityState::Running:
            return 1;
        case ActivityState::Done:
            return 2;
    }
    return 2;
}

}  // namespace

std::uint64_t start_activity(AiHub& hub, HubCx& cx, ActivityKind kind, std::string text) {
    const std::uint64_t id =
        append(hub, cx.app().now(), kind, ActivityState::Running, std::move(text), kRunningActivityShown);
    cx.notify();
    return id;
}

void add_activity(AiHub& hub, HubCx& cx, ActivityKind kind, ActivityState state, std::string text) {
    const std::chrono::seconds shown = state == ActivityState::Failed ? kFailedActivityShown : kDoneActivityShown;
    append(hub, cx.app().now(), kind, state, std::move(text), shown);
    schedule_activity_sweep(cx, static_cast<std::uint32_t>(shown.count()));
    cx.notify();
}

void finish_activity(AiHub& hub, HubCx& cx, std::uint64_t id, std::string text) {
    const uikit::TimePoint now = cx.app().now();
    auto& entries = hub.activities.entries;
    // An id no longer in the list changes no line. The start time is left alone, so a failed line
    // is still ordered by when its work began.
    const auto it = std::ranges::find(entries, id, &ActivityEntry::id);
    if (it != entries.end()) {
        it->state = ActivityState::Failed;
        it->text = std::move(text);
        it->progress = std::nullopt;
        it->expires = now + kFailedActivityShown;
        schedule_activity_sweep(cx, static_cast<std::uint32_t>(kFailedActivityShown.count()));
    }
    cx.notify();
}

void remove_activity(AiHub& hub, HubCx& cx, std::uint64_t id) {
    std::erase_if(hub.activities.entries, [id](const ActivityEntry& entry) { return entry.id == id; });
    cx.notify();
}

void schedule_activity_sweep(HubCx& cx, std::uint32_t seconds) {
    // The timer holds the hub weakly, so a waiting redraw does not keep it alive.
    cx.spawn([seconds](uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) {
          return activity_redraw_timer(std::move(weak), seconds, acx);
      }).detach();
}

std::vector<ActivityEntry> live_activity(const ActivityList& list, uikit::TimePoint now) {
    std::vector<ActivityEntry> live;
    // A line that expires exactly at `now` is already hidden, which matches the <= in
    // drop_expired.
    for (const ActivityEntry& entry : list.entries)
        if (entry.expires > now) live.push_back(entry);
    return live;
}

void visible_activity(std::vector<ActivityEntry>& entries) {
    std::ranges::stable_sort(entries, [](const ActivityEntry& a, const ActivityEntry& b) {
        const int ra = state_rank(a.state);
        const int rb = state_rank(b.state);
        if (ra != rb) return ra < rb;
        return a.started > b.started;
    });
    std::vector<ActivityEntry> kept;
    for (ActivityEntry& entry : entries) {
        // Relies on the sort above: with a running and a failed Task line, the failed one comes
        // first and the running one is skipped.
        if (std::ranges::find(kept, entry.kind, &ActivityEntry::kind) != kept.end()) continue;
        kept.push_back(std::move(entry));
    }
    entries = std::move(kept);
}

}  // namespace quillon::app::ai::hub
