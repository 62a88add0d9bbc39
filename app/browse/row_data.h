#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "uikit/exec/executor.h"

// What the file list's rows read besides the tab and the places: the marks background
// work found for the rows in view, the items cut to the clipboard, the revealed rows and the
// last hover change. Filled on the main thread; rows only read it.
namespace quillon::app::browse {

// What the window's clipboard holds; `cut` items are drawn dimmed.
struct ClipboardItems {
    std::vector<std::filesystem::path> paths;
    bool cut = false;
};

// The row the pointer entered or left last.
struct HoverChange {
    std::string path;  // relative to the tab's folder
    uikit::TimePoint at;
    bool entered = false;
    std::uint64_t serial = 0;
};

struct RowData {
    // The items the knowledge index covers (names relative to their folder), one set
    // for each folder a pane shows, and the folders the sibling application indexed.
    std::map<std::filesystem::path, std::shared_ptr<const std::set<std::string>>> knowledge_marks;
    std::vector<std::filesystem::path> sibling_indexed_folders;

    std::optional<ClipboardItems> clipboard;
    std::optional<HoverChange> hover_change;
};

}  // namespace quillon::app::browse
