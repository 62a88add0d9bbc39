#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "core/channel.h"
#include "core/sys/system_error.h"

// A watch of one folder, not recursive, that tells its owner at most once per 200
// milliseconds that something changed directly inside it, so that the owner reads the
// folder again. Notifications come from the process's one inotify instance.
namespace quillon::fs {

// The coalescing window: the first change opens it, its close sends one Changed.
inline constexpr std::chrono::milliseconds kWatchWindow{200};
// Events the owner may leave untaken before the watch thread waits.
inline constexpr std::size_t kWatchEventCapacity = 8;

// What the facility observed, by kind only.
enum class NotificationKind : std::uint8_t { Any, Access, Create, Modify, Remove, Other };
enum class AccessKind : std::uint8_t { Any, Read, Open, Close, Other };
enum class AccessMode : std::uint8_t { Any, Execute, Read, Write, Other };

struct Notification {
    NotificationKind kind = NotificationKind::Any;
    AccessKind access = AccessKind::Any;  // for Access notifications
    AccessMode mode = AccessMode::Any;    // for Access Open and Close

    friend bool operator==(const Notification&, const Notification&) = default;
};

// Whether a notification is a change: anything but an access, except closing a file
// that was open for writing.
bool counts_as_change(const Notification& notification);

// The notification of an inotify event mask; nothing for the end of a kernel watch.
std::optional<Notification> notification_of_mask(std::uint32_t mask);

// Something changed in the folder, whose path is given byte for byte as the watch got it.
struct WatchChanged {
    std::filesystem::path path;
};
// The facility reported a failure.
struct WatchFailed {
    SystemError error;
};
using WatchEvent = std::variant<WatchChanged, WatchFailed>;

// Stops the watch thread.
struct WatchStop {};
// A message of a watch's internal queue.
using WatchInput = std::variant<Notification, SystemError, WatchStop>;

// The watch thread's monotonic time, and its wait for the next input (until `deadline`
// when one is given; inputs already queued are taken even after it). Replaceable so
// that coalescing can be tested without wall-clock timing.
struct WatchClock {
    using TimePoint = std::chrono::steady_clock::time_point;
    std::function<TimePoint()> now;
    std::function<std::expected<WatchInput, ReceiveError>(Receiver<WatchInput>& inputs,
                                                          std::optional<TimePoint> deadline)>
        receive;

    static WatchClock steady();
};

// The owner's handle of a watch. Not copied; dropping it ends the watch.
class FolderWatch {
public:
    FolderWatch(Sender<WatchInput> inputs, Receiver<WatchEvent> events, std::shared_ptr<std::atomic<bool>> stop)
        : inputs_(std::move(inputs)), events_(std::move(events)), stop_(std::move(stop)) {}
    FolderWatch(FolderWatch&&) noexcept = default;
    FolderWatch& operator=(FolderWatch&& other) noexcept;
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;
    ~FolderWatch() { end(); }

    // The events; a foreground task awaits them through the receiver's wake callback.
    Receiver<WatchEvent>& events() { return events_; }

private:
    void end();

    Sender<WatchInput> inputs_;
    Receiver<WatchEvent> events_;
    std::shared_ptr<std::atomic<bool>> stop_;
};

// Starts watching `folder`. Answers the facility's error (the folder is missing, say),
// or the failure to start the watch thread, leaving nothing running.
std::expected<FolderWatch, SystemError> start_folder_watch(std::filesystem::path folder);

// Waits for the next event, for owners on a background thread; nothing once the watch
// has ended and every event was taken.
std::optional<WatchEvent> poll_watch_events(FolderWatch& watch);

// A watch without the facility: its inputs are whatever is sent on `feed`.
struct FedWatch {
    FolderWatch watch;
    Sender<WatchInput> feed;
};
std::expected<FedWatch, SystemError> start_fed_watch(std::filesystem::path folder, WatchClock clock);

}  // namespace quillon::fs
