#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/setting_words.h"

// What every drag inside a window carries, one type per kind of drag. The framework
// shares the payload read-only with the listeners of its type from the drag's start to
// its drop or cancel; files dragged in from other programs arrive as the framework's own
// `uikit::ExternalPaths` instead. Where dragged items land is app/files/dnd.h.
namespace quillon::app::scan {

// The three texts the items' preview shows, looked up once when the window is built and
// shared by every drag of its items.
struct DragLabels {
    std::string items;  // "{count} items"
    std::string copy;   // "Copy"
    std::string move;   // "Move"

    static DragLabels from(const settings::CopyCatalog& catalog) {
        return {settings::copy_text(catalog, "drag", "items"), settings::copy_text(catalog, "drag", "copy"),
                settings::copy_text(catalog, "drag", "move")};
    }
};

// Files and folders dragged from a file list, a card or a workspace chip.
struct DraggedItems {
    // Absolute paths, the names' bytes as they are on disk.
    std::shared_ptr<const std::vector<std::filesystem::path>> items;
    std::shared_ptr<const DragLabels> labels;
    settings::Theme theme = settings::Theme::light;  // the look when the drag started
};

// A tab chip of the tab strip.
struct TabDrag {
    std::string title;
    std::uint64_t tab_id = 0;
    settings::Theme theme = settings::Theme::light;
};

// A pinned row of the sidebar; `index` is the pin's place in the pin list.
struct PinDrag {
    std::string label;
    std::uint64_t index = 0;
    settings::Theme theme = settings::Theme::light;
};

// A workspace row of the sidebar or of the workspace manager; `index` is its place in
// the workspace list.
struct WorkspaceDrag {
    std::string label;
    std::uint64_t index = 0;
    settings::Theme theme = settings::Theme::light;
};

// The drag handle of a batch-rename preview row.
struct RowDrag {
    std::string label;
    std::uint64_t index = 0;
    settings::Theme theme = settings::Theme::light;
};

// Where a dragged pin would land: the window keeps it from the first move over a pinned
// row until the pin's drop reads and clears it.
struct PinDropMark {
    std::uint64_t dragged = 0;    // the dragged pin's index
    std::uint64_t insertion = 0;  // the place it would take, 0 to the pin count
    friend bool operator==(const PinDropMark&, const PinDropMark&) = default;
};

// The resize edge of a column heading of the file list: 0 kind, 1 date, 2 size.
struct ColumnDrag {
    std::uint64_t column = 0;
};

// The resize edge of the sidebar.
struct SidebarDrag {};

// The divider between two panes.
struct DividerDrag {};

// The resize edge of the terminal panel.
struct TerminalResize {};

}  // namespace quillon::app::scan
