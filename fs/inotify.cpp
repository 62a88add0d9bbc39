/*
 * Shares one kernel inotify descriptor among many handlers by giving each registration an id and
 * mapping that id to a watch descriptor. An InotifyWatch holds just the id and passes its calls to
 * a single Facility, whose first add opens the descriptor and starts the reading thread. That
 * thread blocks in read, turns the bytes into pairs of handler and event under the mutex, and
 * calls the handlers once the mutex is free. The mutex guards both maps, which callers and the
 * thread alike change.
 */
#include "fs/inotify.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/sys/thread.h"

namespace quillon::fs {
namespace {

struct Subscription {
    std::uint64_t id = 0;
    // Just the event bits this watch asked for. The kernel's mask is the union over all watches of
    // the descriptor, so collect needs this one to sort out whose event it is.
    std::uint32_t mask = 0;
    // Shared with each Delivery, so a handler already picked for an event outlives the removal of
    // its subscription.
    std::shared_ptr<InotifyHandler> handler;
};

struct Delivery {
    std::shared_ptr<InotifyHandler> handler;
    std::expected<InotifyEvent, SystemError> event;
};

class Facility {
public:
    static Facility& instance() {
        static Facility* facility = new Facility;  // lives as long as its detached thread
        return *facility;
    }

    std::expected<std::uint64_t, SystemError> add(const std::filesystem::path& path, std::uint32_t mask,
                                                  InotifyHandler handler) {
        // Held from the kernel call until the subscription is recorded: an event that arrives in
        // between waits in collect for the lock and then finds its handler.
        std::lock_guard lock(mutex_);
        if (auto started = start_locked(); !started) return std::unexpected(started.error());
        // IN_MASK_ADD: a second watch of a folder widens the kernel's mask, never narrows it.
        const int wd = ::inotify_add_watch(fd_, path.c_str(), mask | IN_MASK_ADD);
        if (wd < 0) return std::unexpected(SystemError::last_os_error());
        const std::uint64_t id = next_id_++;
        // The kernel answers the same descriptor for a folder already watched, so this may join an
        // existing list. With IN_CREATE asked by one watch and IN_DELETE by another, the kernel
        // reports both and each handler gets its own.
        watches_[wd].push_back({id, mask & IN_ALL_EVENTS, std::make_shared<InotifyHandler>(std::move(handler))});
        descriptor_of_[id] = wd;
        return id;
    }

    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        const auto found = descriptor_of_.find(id);
        if (found == descriptor_of_.end()) return;
        const int wd = found->second;
        descriptor_of_.erase(found);
        const auto watch = watches_.find(wd);
        if (watch == watches_.end()) return;  // the kernel ended it already
        auto& subs = watch->second;
        const auto sub = std::find_if(subs.begin(), subs.end(), [&](const Subscription& s) { return s.id == id; });
        if (sub == subs.end()) return;
        subs.erase(sub);
        // The kernel watch goes with its last subscriber. Until then its mask stays as wide as it
        // ever was, and collect drops what nobody left has asked for.
        if (subs.empty()) {
            ::inotify_rm_watch(fd_, wd);
            // Erased under the same lock, so the IN_IGNORED that the removal itself queues finds
            // no entry in collect and reaches no handler.
            watches_.erase(watch);
        }
    }

    int descriptor(std::uint64_t id) {
        std::lock_guard lock(mutex_);
        const auto found = descriptor_of_.find(id);
        // Both maps are asked because collect erases an ended descriptor from watches_ alone; the
        // id stays known until its watch is dropped.
        if (found == descriptor_of_.end() || !watches_.contains(found->second)) return -1;
        return found->second;
    }

    std::size_t descriptor_count() {
        std::lock_guard lock(mutex_);
        return watches_.size();
    }

private:
    Facility() = default;

    // The caller holds mutex_. The two steps are remembered separately, so if the thread cannot be
    // started the open descriptor is kept and the next add tries the thread alone.
    std::expected<void, SystemError> start_locked() {
        if (fd_ < 0) {
            fd_ = ::inotify_init1(IN_CLOEXEC);
            if (fd_ < 0) return std::unexpected(SystemError::last_os_error());
        }
        if (!thread_started_) {
            auto thread = try_spawn_named_thread("inotify", [this] { run(); });
            if (!thread)
                return std::unexpected(
                    SystemError::make(ErrorKind::Other, "failed to spawn thread: " + thread.error()));
            thread->detach();
            thread_started_ = true;
        }
        return {};
    }

    void run() {
        // Room for many events at once; each is at most sizeof(inotify_event) + NAME_MAX + 1.
        constexpr std::size_t kBufferSize = 64 * 1024;
        auto buffer = std::make_unique<char[]>(kBufferSize);
        std::vector<Delivery> deliveries;
        for (;;) {
            // fd_ is read without the lock: it is set before this thread starts and does not
            // change afterwards.
            const ssize_t got = ::read(fd_, buffer.get(), kBufferSize);
            deliveries.clear();
            if (got < 0) {
                if (errno == EINTR) continue;
                collect_failure(SystemError::last_os_error(), deliveries);
                dispatch(deliveries);
                // A descriptor that keeps failing must not spin the processor.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                continue;
            }
            collect(buffer.get(), static_cast<std::size_t>(got), deliveries);
            dispatch(deliveries);
        }
    }

    void collect(const char* data, std::size_t size, std::vector<Delivery>& out) {
        std::lock_guard lock(mutex_);
        std::size_t offset = 0;
        // The kernel hands over whole events, each a header followed by header.len bytes of name.
        // A 16-byte header with "a.txt" padded to 16 bytes moves offset from 0 to 32, where the
        // next header begins.
        while (offset + sizeof(inotify_event) <= size) {
            inotify_event header;
            std::memcpy(&header, data + offset, sizeof header);
            const char* name_bytes = data + offset + sizeof header;
            offset += sizeof header + header.len;
            // The name is padded with zero bytes, hence the bounded length; a len of 0 gives an
            // empty name.
            InotifyEvent event{header.mask, header.cookie, std::string(name_bytes, ::strnlen(name_bytes, header.len))};
            // Tested before the lookup because an overflow carries descriptor -1, which matches no
            // watch.
            if (header.mask & IN_Q_OVERFLOW) {
                for (const auto& [wd, subs] : watches_)
                    for (const Subscription& sub : subs) out.push_back({sub.handler, event});
                continue;
            }
            const auto watch = watches_.find(header.wd);
            // Events queued before their watch was removed can still arrive here.
            if (watch == watches_.end()) continue;
            // IN_IGNORED and IN_UNMOUNT pass every mask, so a watch learns of its end without
            // having asked for them.
            for (const Subscription& sub : watch->second)
                if (header.mask & (sub.mask | IN_IGNORED | IN_UNMOUNT)) out.push_back({sub.handler, event});
            // The kernel has ended this descriptor (its folder is gone or unmounted).
            if (header.mask & IN_IGNORED) watches_.erase(watch);
        }
    }

    void collect_failure(const SystemError& error, std::vector<Delivery>& out) {
        std::lock_guard lock(mutex_);
        for (const auto& [wd, subs] : watches_)
            for (const Subscription& sub : subs) out.push_back({sub.handler, std::unexpected(error)});
    }

    // Handlers run without the lock, so that one may add or drop watches.
    static void dispatch(std::vector<Delivery>& deliveries) {
        // Each delivery owns its copy of the event, so moving it out takes nothing from the other
        // handlers.
        for (Delivery& d : deliveries) (*d.handler)(std::move(d.event));
        deliveries.clear();
    }

    std::mutex mutex_;
    int fd_ = -1;
    bool thread_started_ = false;
    // Starts at 1 because InotifyWatch uses 0 for holding no registration.
    std::uint64_t next_id_ = 1;
    // An entry has at least one subscription; remove erases it along with the last, which makes
    // its size the count of live descriptors.
    std::unordered_map<int, std::vector<Subscription>> watches_;
    std::unordered_map<std::uint64_t, int> descriptor_of_;
};

}  // namespace

std::expected<InotifyWatch, SystemError> InotifyWatch::add(const std::filesystem::path& path, std::uint32_t mask,
                                                           InotifyHandler handler) {
    auto id = Facility::instance().add(path, mask, std::move(handler));
    if (!id) return std::unexpected(id.error());
    return InotifyWatch(*id);
}

InotifyWatch& InotifyWatch::operator=(InotifyWatch&& other) noexcept {
    // Without this test, assigning a watch to itself would end it.
    if (this != &other) {
        release();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

int InotifyWatch::descriptor() const {
    return id_ == 0 ? -1 : Facility::instance().descriptor(id_);
}

void InotifyWatch::release() {
    // The id is zeroed before the removal runs, so a later release, such as the destructor's, does
    // nothing.
    if (id_ != 0) Facility::instance().remove(std::exchange(id_, 0));
}

std::size_t inotify_descriptor_count() {
    return Facility::instance().descriptor_count();
}

}  // namespace quillon::fs
