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

// What the file list's rows read besides the tab: the marks and tags background work
// found for the rows in view, the items cut to the clipboard, the revealed rows and the
// last hover change. Filled on the main thread; rows only read it.
namespace quillon::app::browse {

// The tags of paths: each path's tag names, the paths being read, and each tag's paths.
struct TagCache {
    std::map<std::filesystem::path, std::vector<std::string>> tags;
    std::set<std::filesystem::path> loading;
    std::map<std::string, std::set<std::filesystem::path>> paths_by_tag;
};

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
    // Whether listed folders directly hold a ".git" (false also while being checked), by
    // full path; emptied when the pane shows another folder.
    std::map<std::filesystem::path, bool> repository_folders;
    // The folders shared on the network, and when and whether their list is loading.
    std::set<std::filesystem::path> shared_paths;
    std::optional<uikit::TimePoint> share_list_loaded_at;
    bool share_list_loading = false;
    // Cloud folders' sharing answers, and the paths asked already.
    std::map<std::filesystem::path, bool> cloud_share_states;
    std::set<std::filesystem::path> cloud_share_asked;
    // The shown folder's items the knowledge index covers (relative paths), and the
    // folders the sibling application indexed.
    std::shared_ptr<const std::set<std::string>> knowledge_marks;
    std::vector<std::filesystem::path> sibling_indexed_folders;

    TagCache tags;
    std::optional<ClipboardItems> clipboard;
    std::optional<HoverChange> hover_change;
};

}  // namespace quillon::app::browse
