#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "uikit/exec/executor.h"
#include "uikit/exec/task.h"

namespace quillon::app::places {
struct PathDetails;
}  // namespace quillon::app::places

// A tab's state while it shows a virtual view, which the browse record keeps per tab; the
// virtual views fill it in.
namespace quillon::app::browse {

// What to select when a view's next rows arrive.
struct PendingViewSelection {
    enum class Kind : std::uint8_t { nothing, clear, select };
    Kind kind = Kind::nothing;
    std::filesystem::path path;  // select: the row to select again
    std::size_t index = 0;       // select: where it was, used when it is gone

    static PendingViewSelection clear() { return {Kind::clear, {}, 0}; }
    static PendingViewSelection select(std::filesystem::path path, std::size_t index) {
        return {Kind::select, std::move(path), index};
    }
};

// A tab's state while it shows a virtual view, kept by the window per tab id beside the
// view itself.
struct VirtualViewFields {
    // The view's running main task; replacing it cancels the previous one.
    uikit::Task<void> virtual_view_task;
    // From a reload until the first rows of that reload arrive.
    bool virtual_view_loading = false;
    // When the last reload happened, on the loop's clock.
    std::optional<uikit::TimePoint> virtual_view_started;
    // The workspace view's items that are gone, and its items' details; empty otherwise.
    std::shared_ptr<const std::set<std::filesystem::path>> view_missing;
    std::shared_ptr<const std::vector<places::PathDetails>> view_details;
    PendingViewSelection pending_view_selection;
    // Entering the view cleared a status text of the folder scan: leaving scans again.
    bool rescan_on_leave = false;

    bool is_missing(const std::filesystem::path& path) const { return view_missing && view_missing->contains(path); }
};

}  // namespace quillon::app::browse
