/*
 * Turns a stream of inotify events for one folder into few change events for its owner. The
 * inotify callback translates each event and queues it; a detached thread takes the queue, gathers
 * changes into windows and sends the results over a second channel to the FolderWatch handle. The
 * handle, the callback and the thread share one stop flag, which the handle sets when it ends. A
 * fed watch runs the same thread with a caller's inputs and clock in place of inotify.
 */
#include "fs/watcher.h"

#include <sys/inotify.h>

#include "core/sys/thread.h"
#include "fs/inotify.h"

namespace quillon::fs {
namespace {

// Pure reads (IN_ACCESS, IN_OPEN, IN_CLOSE_NOWRITE) never open a window and are absorbed
// inside one, so asking the kernel for them would only wake the threads for nothing.
constexpr std::uint32_t kFolderWatchMask = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                           IN_ATTRIB | IN_MODIFY | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// What the watch thread owns. Members go in reverse order when it ends: the stop flag's
// share, the channel's sender (closing the channel), the queue, the facility's watch
// (ending it at the facility), the path.
struct WatchThread {
    std::filesystem::path folder;
    std::optional<InotifyWatch> watcher;
    Receiver<WatchInput> inputs;
    Sender<WatchEvent> events;
    // Shared with the handle, which sets it; the thread only reads it, so inputs still queued
    // after the end are not worked through.
    std::shared_ptr<std::atomic<bool>> stop;
    WatchClock clock;

    bool stopped() const { return stop->load(std::memory_order_relaxed); }

    // Forwards a facility failure; false when the owner's side is gone.
    bool forward(SystemError error) { return events.send(WatchFailed{std::move(error)}).has_value(); }

    // Alternates between an idle wait without a deadline and a window with one. Changes at 0 and
    // 150 ms give one WatchChanged at 200 ms; a change at 210 ms then opens a window that closes
    // at 410 ms.
    void run() {
        for (;;) {
            auto input = clock.receive(inputs, std::nullopt);
            if (!input || stopped() || std::holds_alternative<WatchStop>(*input)) return;
            if (auto* error = std::get_if<SystemError>(&*input)) {
                if (!forward(std::move(*error))) return;
                continue;
            }
            if (!counts_as_change(std::get<Notification>(*input))) continue;

            // Fixed when the window opens and not moved by later changes, so a folder written to
            // without pause is still reported.
            const auto deadline = clock.now() + kWatchWindow;
            for (;;) {
                if (stopped()) return;
                auto next = clock.receive(inputs, deadline);
                if (!next) {
                    // Without a timeout no more input can come; the change that opened this window
                    // is then dropped unsent.
                    if (next.error() != ReceiveError::Timeout) return;  // every sender is gone
                    if (!events.send(WatchChanged{folder})) return;
                    break;
                }
                if (std::holds_alternative<WatchStop>(*next)) return;
                // A failure is passed on at once and leaves the window open; notifications
                // arriving here are absorbed, since the pending WatchChanged already covers them.
                if (auto* error = std::get_if<SystemError>(&*next); error && !forward(std::move(*error))) return;
            }
        }
    }
};

std::expected<FolderWatch, SystemError> launch(std::filesystem::path folder, std::optional<InotifyWatch> watcher,
                                               std::pair<Sender<WatchInput>, Receiver<WatchInput>> queue,
                                               std::shared_ptr<std::atomic<bool>> stop, WatchClock clock) {
    auto [event_sender, event_receiver] = make_channel<WatchEvent>(kWatchEventCapacity);
    // The stop flag is copied here, not moved, because the handle returned at the end needs the
    // same one.
    auto state =
        std::make_unique<WatchThread>(WatchThread{std::move(folder), std::move(watcher), std::move(queue.second),
                                                  std::move(event_sender), stop, std::move(clock)});
    auto thread = try_spawn_named_thread("folder-watch", [state = std::move(state)]() mutable {
        state->run();
        // Destroys the state on the watch thread as soon as run returns, which ends the inotify
        // watch and closes the event channel.
        state.reset();
    });
    if (!thread)
        return std::unexpected(SystemError::make(ErrorKind::Other, "failed to spawn thread: " + thread.error()));
    // Nobody joins the thread: it owns all it uses, so the handle may be gone before it finishes.
    thread->detach();
    return FolderWatch(std::move(queue.first), std::move(event_receiver), std::move(stop));
}

}  // namespace

bool counts_as_change(const Notification& notification) {
    if (notification.kind != NotificationKind::Access) return true;
    return notification.access == AccessKind::Close && notification.mode == AccessMode::Write;
}

// The first match wins, so the order of the tests matters: a mask holding both IN_CREATE and
// IN_CLOSE_WRITE gives Create.
std::optional<Notification> notification_of_mask(std::uint32_t mask) {
    using K = NotificationKind;
    // The kernel dropped events. Other counts as a change, so the owner reads the folder again and
    // catches up.
    if (mask & IN_Q_OVERFLOW) return Notification{K::Other};
    if (mask & (IN_CREATE | IN_MOVED_TO)) return Notification{K::Create};
    if (mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF)) return Notification{K::Remove};
    if (mask & (IN_MODIFY | IN_ATTRIB)) return Notification{K::Modify};
    if (mask & IN_CLOSE_WRITE) return Notification{K::Access, AccessKind::Close, AccessMode::Write};
    if (mask & IN_CLOSE_NOWRITE) return Notification{K::Access, AccessKind::Close, AccessMode::Read};
    if (mask & IN_OPEN) return Notification{K::Access, AccessKind::Open, AccessMode::Any};
    if (mask & IN_ACCESS) return Notification{K::Access, AccessKind::Read};
    // IN_UNMOUNT is not in the watch mask; the kernel reports it unasked.
    if (mask & (IN_MOVE_SELF | IN_UNMOUNT)) return Notification{K::Other};
    return std::nullopt;  // IN_IGNORED: the kernel's watch has ended, nothing changed by it
}

WatchClock WatchClock::steady() {
    return WatchClock{
        [] { return std::chrono::steady_clock::now(); },
        [](Receiver<WatchInput>& inputs, std::optional<TimePoint> deadline) {
            return deadline ? inputs.receive_until(*deadline) : inputs.receive();
        },
    };
}

// The watch held so far is ended before the other is taken over; assigning a handle to itself
// leaves its watch running.
FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept {
    if (this != &other) {
        end();
        inputs_ = std::move(other.inputs_);
        events_ = std::move(other.events_);
        stop_ = std::move(other.stop_);
    }
    return *this;
}

// The flag is set first, so a thread woken by a later step already sees it. The stop message is
// for a thread in its idle wait, which has no deadline to wake it. A handle that was moved from
// has no flag, hence the test. This does not wait for the thread to end.
void FolderWatch::end() {
    if (stop_) stop_->store(true);
    events_.close();
    (void)inputs_.try_send(WatchInput{WatchStop{}});
    inputs_ = Sender<WatchInput>();
    stop_.reset();
}

std::expected<FolderWatch, SystemError> start_folder_watch(std::filesystem::path folder) {
    // The queue and the flag must exist before the watch is added, because the callback captures
    // both.
    auto queue = make_channel<WatchInput>(0);
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto watcher = InotifyWatch::add(
        folder, kFolderWatchMask, [sender = queue.first, stop](std::expected<InotifyEvent, SystemError> event) mutable {
            if (stop->load(std::memory_order_relaxed)) return;
            if (!event) {
                (void)sender.try_send(WatchInput{std::move(event.error())});
            } else if (auto notification = notification_of_mask(event->mask)) {
                (void)sender.try_send(WatchInput{*notification});
            }
        });
    // The thread is not started yet, so returning here leaves none behind.
    if (!watcher) return std::unexpected(watcher.error());
    return launch(std::move(folder), std::move(*watcher), std::move(queue), std::move(stop), WatchClock::steady());
}

std::optional<WatchEvent> poll_watch_events(FolderWatch& watch) {
    auto event = watch.events().receive();
    if (!event) return std::nullopt;
    return std::move(*event);
}

std::expected<FedWatch, SystemError> start_fed_watch(std::filesystem::path folder, WatchClock clock) {
    auto queue = make_channel<WatchInput>(0);
    // Copied before the queue moves into launch. This extra sender can outlive the handle, so the
    // thread's end must not depend on the queue running out of senders.
    Sender<WatchInput> feed = queue.first;
    auto watch = launch(std::move(folder), std::nullopt, std::move(queue), std::make_shared<std::atomic<bool>>(false),
                        std::move(clock));
    if (!watch) return std::unexpected(watch.error());
    return FedWatch{std::move(*watch), std::move(feed)};
}

}  // namespace quillon::fs
