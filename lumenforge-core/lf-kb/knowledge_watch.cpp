/*
 * Follows changes in a folder tree by holding one inotify watch per folder, since inotify does not
 * descend into subfolders by itself. TreeWatch::add creates a shared State and walks the tree; the
 * watch callbacks lead to on_event, which extends the walk to new folders, drops ended watches and
 * passes changes to the handler. One mutex guards the map, the handler and the end flag once
 * watches exist, and it is not held while the handler runs. The destructor sets the end flag,
 * after which late events are dropped.
 */
#include "lumenforge-core/lf-kb/knowledge_watch.h"

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <fmt/core.h>

#include "fs/inotify.h"
#include "lumenforge-core/lf-kb/walk.h"

namespace lumenforge::kb {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kChangeMask =
    IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

// Events about the watched folder itself carry no name, hence the empty test. The dot test also
// drops "." and "..", without which the walk would keep re-entering the same folder.
bool never_walked(std::string_view name) {
    if (name.empty() || name.front() == '.') return true;
    for (const char* skipped : kSkippedNames)
        if (name == skipped) return true;
    return false;
}

std::string join(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

}  // namespace

std::uint32_t knowledge_change_mask() {
    return kChangeMask;
}

// Must be owned by a shared_ptr: otherwise weak_from_this() gives an empty pointer and no event
// gets through.
struct TreeWatch::State : std::enable_shared_from_this<TreeWatch::State> {
    std::mutex mutex;
    bool ended = false;
    std::map<std::string, quillon::fs::InotifyWatch> watches;
    TreeEventHandler handler;

    // Watches `folder` and the folders below it; the error of `folder` itself.
    std::expected<void, quillon::SystemError> add_tree(const std::string& folder, bool is_root) {
        std::vector<std::string> pending{folder};
        std::optional<quillon::SystemError> first_error;
        bool first = true;
        while (!pending.empty()) {
            std::string path = std::move(pending.back());
            pending.pop_back();
            // IN_ONLYDIR refuses anything but a folder. The root may be a symbolic link, but links
            // below it are not followed, so a link cannot lead the walk out of the tree or round
            // in a circle.
            const std::uint32_t flags = kChangeMask | IN_ONLYDIR | ((is_root && first) ? 0u : IN_DONT_FOLLOW);
            // The State owns the watches, so a strong pointer in their callbacks would be a cycle
            // that keeps it alive for good.
            std::weak_ptr<State> weak = weak_from_this();
            auto watch = quillon::fs::InotifyWatch::add(path, flags, [weak, path](auto event) {
                if (auto state = weak.lock()) state->on_event(path, std::move(event));
            });
            if (!watch) {
                if (first) first_error = watch.error();
                first = false;
                continue;
            }
            first = false;
            {
                std::lock_guard lock(mutex);
                // The TreeWatch can end while an event is still adding folders; the new watch is
                // then dropped here, not stored.
                if (ended) return {};
                watches.insert_or_assign(path, std::move(*watch));
            }
            // Listing comes after watching: a subfolder made in between is seen by the listing,
            // the event or both, and insert_or_assign copes with both.
            DIR* dir = ::opendir(path.c_str());
            if (dir == nullptr) continue;
            while (const dirent* entry = ::readdir(dir)) {
                if (never_walked(entry->d_name)) continue;
                bool is_folder = entry->d_type == DT_DIR;
                std::string child = join(path, entry->d_name);
                if (entry->d_type == DT_UNKNOWN) {
                    // Some file systems leave the type unknown. lstat, unlike stat, does not take
                    // a link to a folder for a folder.
                    struct stat st {};
                    is_folder = ::lstat(child.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
                }
                if (is_folder) pending.push_back(std::move(child));
            }
            ::closedir(dir);
        }
        if (first_error) return std::unexpected(*first_error);
        return {};
    }

    void on_event(const std::string& folder, std::expected<quillon::fs::InotifyEvent, quillon::SystemError> event) {
        TreeEventHandler copy;
        {
            std::lock_guard lock(mutex);
            if (ended) return;
            // Calling a copy after unlocking lets the handler use folder_count(), which takes the
            // same mutex.
            copy = handler;
        }
        if (!event) {
            if (copy) copy(std::unexpected(event.error().text));
            return;
        }
        const std::uint32_t mask = event->mask;
        // The kernel sends this last, once a watch is gone, for example after its folder was
        // deleted.
        if (mask & IN_IGNORED) {
            std::lock_guard lock(mutex);
            watches.erase(folder);
            return;
        }
        if ((mask & IN_ISDIR) && (mask & (IN_CREATE | IN_MOVED_TO)) && !never_walked(event->name))
            (void)add_tree(join(folder, event->name), false);
        // A queue overflow is not in the change mask but is passed on too, because it means that
        // events were lost.
        if ((mask & (kChangeMask | IN_Q_OVERFLOW)) && copy) copy(TreeEvent{mask});
    }
};

std::expected<TreeWatch, std::string> TreeWatch::add(const fs::path& root, TreeEventHandler handler) {
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    if (auto added = state->add_tree(root.native(), true); !added)
        return std::unexpected(fmt::format("{}: {}", root.native(), added.error().text));
    return TreeWatch(std::move(state));
}

TreeWatch::TreeWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
TreeWatch::TreeWatch(TreeWatch&&) noexcept = default;
TreeWatch& TreeWatch::operator=(TreeWatch&&) noexcept = default;

TreeWatch::~TreeWatch() {
    if (!state_) return;
    // Declared outside the locked block, so the watches are destroyed only after the mutex is
    // released.
    std::map<std::string, quillon::fs::InotifyWatch> watches;
    {
        std::lock_guard lock(state_->mutex);
        state_->ended = true;
        watches = std::move(state_->watches);
        state_->handler = nullptr;
    }
}

std::size_t TreeWatch::folder_count() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->watches.size();
}

}  // namespace lumenforge::kb
