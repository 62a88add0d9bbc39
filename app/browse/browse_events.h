#pragma once

#include <filesystem>
#include <variant>

#include "app/browse/folder_sizes/folder_sizes.h"
#include "uikit/base/geometry.h"

// What the file lists' record asks of the window from the updates its background work
// makes: the steps that need the window's other parts, run by the window with its host.
namespace quillon::app::browse {

namespace browse_event {

// A folder's measurement came back: the window stores it (app/browse/folder_size_tasks.h).
struct FolderSizeMeasured {
    folder_sizes::FolderSizeResult result;
};
// The info card's settle time came: the window settles it, which may load the hovered item.
struct InfoCardSettleDue {};
// The clipboard holds paths: the popup menu opened at `anchor` enables its Paste entry.
struct PasteAvailable {
    uikit::Point<float> anchor;
};
// The item the quick view shows is gone: the window closes the view and says so.
struct QuickViewGone {
    std::filesystem::path path;
};

}  // namespace browse_event

using BrowseEvent = std::variant<browse_event::FolderSizeMeasured, browse_event::InfoCardSettleDue,
                                 browse_event::PasteAvailable, browse_event::QuickViewGone>;

}  // namespace quillon::app::browse
