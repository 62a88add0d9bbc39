#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

// A recursive watch of one knowledge folder on the process's one inotify facility: a
// watch per folder, added for folders created or moved in later. Dependency and build
// folders and hidden folders, which the index never walks, are not watched.
namespace lumenforge::kb {

// What the watch reports: a change inside the tree, or a failure of the facility.
// Reading a file (open, access, close) is never reported: the watch does not ask for it.
struct TreeEvent {
    std::uint32_t mask = 0;  // the inotify bits of the change
};
using TreeEventHandler = std::function<void(std::expected<TreeEvent, std::string>)>;

// The inotify bits that count as a change.
std::uint32_t knowledge_change_mask();

class TreeWatch {
public:
    // Watches `root` and the folders below it; the failure's text names the root and
    // the system's reason when the root itself cannot be watched. Folders below that
    // cannot be watched are passed over.
    static std::expected<TreeWatch, std::string> add(const std::filesystem::path& root, TreeEventHandler handler);

    TreeWatch(TreeWatch&&) noexcept;
    TreeWatch& operator=(TreeWatch&&) noexcept;
    ~TreeWatch();

    // How many folders are watched now.
    std::size_t folder_count() const;

private:
    struct State;
    explicit TreeWatch(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
};

}  // namespace lumenforge::kb
