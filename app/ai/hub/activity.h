#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "uikit/exec/executor.h"
#include "uikit/fwd.h"

// The assistant's activity lines: one-line messages about work that runs outside the
// chat (a labelled request, a model list, a knowledge update, a failed folder task),
// shown by the status bar's assistant chip until they expire.
namespace quillon::app::ai::hub {

struct AiHub;

enum class ActivityState : std::uint8_t { Running = 0, Done = 1, Failed = 2 };

// What a line is about; the chip shows one line per kind.
enum class ActivityKind : std::uint8_t { Knowledge = 0, Task = 1, ChatTitle = 2, Intent = 3, Apps = 4, Models = 5 };

// How long a line shows from the moment it was written.
inline constexpr std::chrono::seconds kRunningActivityShown{180};
inline constexpr std::chrono::seconds kDoneActivityShown{4};
inline constexpr std::chrono::seconds kFailedActivityShown{9};

// One line of the list.
struct ActivityEntry {
    std::string text;
    std::optional<float> progress;  // share of the work done; only the chip's own lines have one
    uikit::TimePoint started;
    uikit::TimePoint expires;  // shown only while this lies in the future
    std::uint64_t id = 0;      // 0 for the chip's own lines
    ActivityState state = ActivityState::Running;
    ActivityKind kind = ActivityKind::Knowledge;

    bool operator==(const ActivityEntry&) const = default;
};

// The hub's lines in the order they were added, and the counter ids are drawn from.
struct ActivityList {
    std::vector<ActivityEntry> entries;
    std::uint64_t last_id = 0;
};

// Adds a running line and answers its id, which its owner keeps to end it.
std::uint64_t start_activity(AiHub& hub, uikit::Ctx<AiHub>& cx, ActivityKind kind, std::string text);

// Adds a line that is over (done or failed) and asks for a redraw once it expires.
void add_activity(AiHub& hub, uikit::Ctx<AiHub>& cx, ActivityKind kind, ActivityState state, std::string text);

// Turns the line `id` into a failed one with `text`, shown for 9 s from now.
void finish_activity(AiHub& hub, uikit::Ctx<AiHub>& cx, std::uint64_t id, std::string text);

// Drops the line `id`: its owner's work ended well.
void remove_activity(AiHub& hub, uikit::Ctx<AiHub>& cx, std::uint64_t id);

// Redraws the hub 50 ms after `seconds`; every call waits on its own.
void schedule_activity_sweep(uikit::Ctx<AiHub>& cx, std::uint32_t seconds);

// The lines still shown at `now`, in list order.
std::vector<ActivityEntry> live_activity(const ActivityList& list, uikit::TimePoint now);

// Orders lines for the chip (failed, then running, then done; the later start first
// within each) and keeps the first of each kind.
void visible_activity(std::vector<ActivityEntry>& entries);

}  // namespace quillon::app::ai::hub
