#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/setting_words.h"
#include "core/channel.h"
#include "search/list_filter.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"
#include "uikit/exec/task.h"

namespace quillon::search {
struct SearchHit;
class WalkIndex;
}  // namespace quillon::search

// What one tab keeps of its search: the counter that makes older answers stale, the
// folder filter's worker, the tree search's name index and hits, and the items waiting
// to be selected once they are listed. Travels with the tab's state.
namespace quillon::app::scan {

// The name index a tab's tree search queries: the root and hidden-names setting it was
// built for, and the index itself, shared with the queries still reading it.
struct TreeIndex {
    std::filesystem::path root;
    bool include_hidden = false;
    // When its build started, on the loop's clock: an index 60 s old is built again when
    // the search field next takes the keyboard.
    std::chrono::steady_clock::time_point started_at{};
    std::shared_ptr<const ::quillon::search::WalkIndex> index;
};

// The index build in flight: its root and hidden-names setting.
struct PendingBuild {
    std::filesystem::path root;
    bool include_hidden = false;
};

struct SearchState {
    // Raised on the main thread by every search and by every rescan of the folder; the
    // folder filter's worker and the tree search compare, never write.
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(0);

    // The folder filter: the queue into its worker (none while no worker runs), the
    // hidden-items mode of the listing it was started on (none after a rescan), and the
    // task that brings its answers back. Dropping the task or the queue ends the worker.
    std::optional<Sender<::quillon::search::EngineQuery>> engine;
    std::optional<settings::HiddenMode> engine_hidden;
    uikit::Task<void> engine_task;

    // The tree search's hits and the query they answer; the hit the keyboard is on.
    std::shared_ptr<const std::vector<::quillon::search::SearchHit>> hits;
    std::string hits_query;
    std::optional<std::size_t> selected_hit;
    // The results list: its scroll position, its rail, and its hover pause (the offset its
    // last layout saw and, while rows scrolled under a still pointer show no hover, where
    // the pointer stood).
    uikit::ScrollHandle results_scroll;
    uikit::ScrollbarRail results_rail;
    uikit::HoverPause results_hover;
    // The tree search's name index, the build in flight, and the counter every build
    // start raises (a walk gives up when it moves on). When the last query started, on
    // the loop's clock.
    std::optional<TreeIndex> walk_index;
    std::optional<PendingBuild> pending_build;
    std::shared_ptr<std::atomic<std::uint64_t>> build_generation = std::make_shared<std::atomic<std::uint64_t>>(0);
    std::optional<std::chrono::steady_clock::time_point> query_started_at;
    // Why a tree search was refused for the open folder; while set, searches filter the
    // folder. Cleared by a scope change and by another folder.
    std::optional<std::uint8_t> tree_refusal;

    // Items of the open folder to select once all of them are listed, and one item to
    // select and bring into view once it is listed.
    std::vector<std::string> pending_select;
    std::optional<std::string> reveal_name;
};

}  // namespace quillon::app::scan
