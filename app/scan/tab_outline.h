#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/scan/listing_options.h"
#include "uikit/exec/task.h"

// What a tab keeps of its outline: the folders opened in place under the tab's folder,
// each addressed by its path relative to that folder ("photos", "photos/2024").
namespace quillon::app::scan {

// Orders relative paths component by component, each component byte by byte and a
// shorter one first, so that a folder comes directly before everything inside it
// ("a", "a/b", "a b"; plain byte order would put "a b" between "a" and "a/b").
struct ComponentLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// One open folder.
struct OutlineFolder {
    // The folder's items in display order, each by its full relative path; empty while
    // the first read runs and after a failed read.
    std::vector<std::string> children;
    // Watches the folder for changes; dropping it stops the watch. Empty: not watched.
    uikit::Task<void> watch_task;
    // The newest read asked for; a listing of any other generation is dropped.
    std::uint64_t generation = 0;
    bool loading = false;
    // The last read failed: the rows show one notice for the folder and no children.
    bool unreadable = false;
};

// The outline of one tab. Lives in the tab's state, so it moves with the tab and is
// dropped (watches and all) with it.
struct OutlineState {
    // An item to select once the model holds it (after a rename inside an open folder).
    std::optional<std::string> pending_select;
    std::map<std::string, OutlineFolder, ComponentLess> open_folders;
    // Folder reads so far; each read takes the next value. Never goes back, so a
    // generation is never reused within a tab.
    std::uint64_t next_generation = 0;
    // The view options and hidden mode the open folders were last listed or ordered by.
    std::optional<scan::ListingOptions> options_snapshot;
};

}  // namespace quillon::app::scan
