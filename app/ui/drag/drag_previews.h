#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/scan/drags.h"
#include "app/settings/settings_types.h"
#include "app/ui/components/icon.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// What follows the pointer while items, a tab or a workspace row are dragged: the stack of
// dragged items with its count badge and label chip, the tab's title chip and the
// workspace row's name chip.
namespace quillon::app::ui::drag {

// The preview of dragged items, made once when the drag starts from the dragged row or
// card; only the Copy or Move pill changes while the drag lasts.
struct ItemsDragView {
    uikit::Point<float> grab_offset;                // where the pointer grabbed the dragged element
    components::TileContent icon = fs::Icon::File;  // the first item's icon or picture, as the element showed it
    std::uint8_t colour_slot = 0;                   // the first item's kind colour
    std::shared_ptr<const std::vector<std::filesystem::path>> items;
    std::shared_ptr<const scan::DragLabels> labels;
    settings::Theme theme = settings::Theme::light;

    uikit::Element render(uikit::Window& window, uikit::Ctx<ItemsDragView>& cx);
};

// The label under the stack: the single item's file name (empty for a path without one,
// such as "/"), else "{count} items" with the count in plain digits.
std::string items_drag_label(const std::vector<std::filesystem::path>& items, const scan::DragLabels& labels);

// The pill beside the label: "Copy" while Alt is held, else "Move" while Super is held,
// else none.
std::optional<std::string> drag_pill_text(uikit::Modifiers held, const scan::DragLabels& labels);

// The preview of dragged items, drawn every frame of the drag; the pill follows the keys
// the window knows to be held.
uikit::Element render_items_drag_view(const ItemsDragView& view, uikit::Window& window);

// Card `index` (1 or 2) of the stack behind the first item, `index` × 5 px down and right.
uikit::Box drag_stack_card(std::size_t index, uikit::Rgba surface, uikit::Rgba border);

// The small rounded chip a dragged tab, pin, workspace or batch-rename row shows: one
// line of text in the look the drag started in.
uikit::Box drag_chip(std::string text, settings::Theme theme, uikit::Window& window);

// The preview of a dragged tab: its title on a chip, without animation.
uikit::Element render_tab_drag(const scan::TabDrag& drag, uikit::Window& window);

// The dragged workspace row's name on a chip, in the look the drag started in.
uikit::Element render_workspace_drag(const scan::WorkspaceDrag& drag, uikit::Window& window);

// The previews as drag sources hand them to the framework when their drag starts.
uikit::DragPreview items_drag_preview(uikit::App& app, const scan::DraggedItems& drag, uikit::Point<float> grab_offset,
                                      components::TileContent icon, std::uint8_t colour_slot);
uikit::DragPreview tab_drag_preview(const scan::TabDrag& drag);
uikit::DragPreview workspace_drag_preview(const scan::WorkspaceDrag& drag);

}  // namespace quillon::app::ui::drag
