/*
 * Keeps a window's tokens, queue and staleness marks in step as tabs drop work or the program
 * changes files. Work is stopped through the flag that token_for hands out, which
 * renew_cancel_token raises before putting another in its place. Queued folders are matched to the
 * pending set through size_key, so different spellings of one folder meet.
 */
#include "app/browse/folder_sizes.h"

#include <algorithm>
#include <vector>

#include "fs/path_key.h"

namespace quillon::app::browse {

std::filesystem::path size_key(const std::filesystem::path& folder) {
    return std::filesystem::path(fs::path_key(folder.native()));
}

std::pair<std::uint64_t, std::shared_ptr<std::atomic<bool>>> token_for(FolderSizeState& sizes, std::uint64_t tab_id) {
    const RequestToken& token = sizes.tokens[tab_id];
    return {token.generation, token.cancel};
}

void renew_cancel_token(FolderSizeState& sizes, std::uint64_t tab_id) {
    if (auto found = sizes.tokens.find(tab_id); found != sizes.tokens.end()) {
        RequestToken& token = found->second;
        // Raised before it is replaced, so that no task started earlier can miss it.
        token.cancel->store(true);
        token.cancel = std::make_shared<std::atomic<bool>>(false);
        ++token.generation;
    }
    // Each dropped request takes its pending mark along; a mark left behind would make the folder
    // look as if it were still waiting.
    std::erase_if(sizes.queue, [&](const FolderSizeRequest& request) {
        if (request.tab_id != tab_id) return false;
        sizes.pending.erase(size_key(request.folder));
        return true;
    });
}

void refresh_changed_paths(scan::TabHost& host, FolderSizeState& sizes) {
    std::vector<std::uint64_t> tab_ids{host.tab.id};
    host.forget_folder_thumbnails(host.tab.folder);
    for (const scan::TabState& other : host.other_tabs) {
        tab_ids.push_back(other.id);
        host.forget_folder_thumbnails(other.folder);
    }
    if (host.folder_sizes)
        for (const auto& [path, entry] : sizes.cache) sizes.stale.insert(path);
    // The ids were gathered beforehand, so this loop walks its own list rather than other_tabs
    // while update_tab works on the host.
    for (std::uint64_t id : tab_ids) {
        (void)scan::update_tab(host, id, [](scan::TabHost& at) {
            at.tab.laid_out_rows.reset();
            if (at.folder_sizes) at.tab.all_folders_queued = false;
        });
    }
    host.redraw();
}

}  // namespace quillon::app::browse
