#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/sys/system_error.h"
#include "fs/dir_fd.h"

// A walk of a folder tree on several threads, each with its own visitor. Links are
// handed over as links and never entered, nothing is filtered, and folders on another
// device are handed over but not entered.
namespace quillon::fs {

struct WalkFolder;

// One entry the walk meets. Valid only during the visit.
struct WalkEntry {
    // The folder holding the entry, for *at() calls with `name`; AT_FDCWD for the start.
    int parent_fd = -1;
    // The entry's name inside `parent_fd`; for the start, its whole path.
    const char* name = nullptr;
    EntryType type = EntryType::Unknown;
    std::size_t depth = 0;  // 0 for the starting path
    const WalkFolder* folder = nullptr;

    bool is_start() const { return depth == 0; }
    // The entry's whole path, built on demand (for messages).
    std::string path() const;
};

// What a visitor answers: go on, or end the whole walk.
enum class WalkAction : std::uint8_t { Continue, Quit };

// Receives the entries one walker thread meets. finish() is called on that thread once
// it has nothing more to do.
class WalkVisitor {
public:
    virtual ~WalkVisitor() = default;
    virtual WalkAction visit(const WalkEntry& entry) = 0;
    // An entry or folder that could not be read, with its path.
    virtual WalkAction visit_failure(const SystemError& error, const std::string& path) = 0;
    virtual void finish() {}
};

struct WalkOptions {
    std::size_t threads = 1;
    // Folders whose device differs from the starting folder's are not entered.
    bool same_device = true;
    // Names of the walker threads: "{thread_name}-{n}".
    std::string thread_name = "walk";
};

// Walks below `start` (a link to a folder is walked as that folder) and returns when
// every thread has finished. The calling thread is one of the walkers.
void parallel_walk(const std::filesystem::path& start, const WalkOptions& options,
                   const std::function<std::unique_ptr<WalkVisitor>()>& make_visitor);

// The processors this process may run on, or nothing when that cannot be found.
std::optional<std::size_t> available_processors();

// The number of walker threads for that many processors: at most 12, 1 when unknown.
std::size_t walker_thread_count(std::optional<std::size_t> processors);

}  // namespace quillon::fs
