/*
 * Builds what is drawn under the pointer during a drag and wraps it as the preview a drag source
 * hands over. For items, items_drag_preview stores the drag's data in an ItemsDragView, whose
 * render puts a stack of cards, a count badge and a label chip in one column and shifts it past
 * the grab point. That drawing reads the window's modifiers afresh, so the pill can change while
 * the rest of the data stays as it was at the start. Tabs and workspace rows share drag_chip, and
 * their previews carry a copy of the drag inside a closure.
 */
#include "app/ui/drag/drag_previews.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "app/settings/animation.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "core/utf8.h"
#include "uikit/element/text.h"
#include "uikit/input/drag_preview.h"

namespace quillon::app::ui::drag {

namespace {

using uikit::px;
using uikit::rem;

constexpr float kTileSize = 44;
constexpr float kCardStep = 5;
// Three dragged items and three hundred look alike but for the badge: the tile with two cards
// behind it.
constexpr std::size_t kMaxCards = 2;
// The stack's top-left corner sits this far right of and below the pointer.
constexpr float kPointerGap = 10;
// Far above half the height of the chips and the badge, so that their ends come out fully round.
constexpr float kPill = 9999;

// The extra-small text of the chips: 0.75 rem on a 1 rem line.
template <typename B>
B& extra_small(B& element, float weight) {
    // The element is changed in place and handed back by reference, so callers can go on chaining
    // on the very object they passed in.
    element.font_family("Inter").text_size(rem(0.75f)).line_height(rem(1)).font_weight(weight);
    return element;
}

// The badge is placed against the 44 px tile: at its least width of 20 px it spans 31 to 51, so it
// stands out 7 px on the right, as it does 7 px above. Its left edge is fixed, so longer counts
// grow to the right.
uikit::Box count_badge(std::size_t count) {
    // The count stays white in both looks, so the badge takes the deep accent of the light
    // look, on which white reads; its ring is the look's surface (set by the caller).
    const settings::ThemePalette light = settings::theme_palette(false);
    uikit::Text figures(settings::format_count(count));
    figures.id("drag-count").whitespace_nowrap();
    uikit::Box badge;
    badge.id("drag-badge")
        .absolute()
        .top(px(-7))
        .left(px(31))
        .h(px(20))
        .min_w(px(20))
        .padding_x(rem(0.375f))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(kPill)
        .border(2)
        .bg(light.accent_solid)
        .text_color(uikit::Rgba{1, 1, 1, 1});
    extra_small(badge, 600).child(std::move(figures));
    return badge;
}

}  // namespace

std::string items_drag_label(const std::vector<std::filesystem::path>& items, const scan::DragLabels& labels) {
    // An empty list does not stop here; it goes on to the template and reads as 0 items.
    if (items.size() == 1) return lossy_utf8(items.front().filename().native());
    constexpr std::string_view kCount = "{count}";
    std::string text = labels.items;
    // The first placeholder alone is replaced, and a template without one is shown as it stands.
    if (const auto at = text.find(kCount); at != std::string::npos)
        text.replace(at, kCount.size(), std::to_string(items.size()));
    return text;
}

std::optional<std::string> drag_pill_text(uikit::Modifiers held, const scan::DragLabels& labels) {
    if (held.alt) return labels.copy;
    if (held.platform) return labels.move;
    return std::nullopt;
}

uikit::Box drag_stack_card(std::size_t index, uikit::Rgba surface, uikit::Rgba border) {
    // The card is absolutely placed and adds nothing to the size of its parent, which must leave
    // room for the offset itself.
    const float offset = kCardStep * static_cast<float>(index);
    uikit::Box card;
    card.id(uikit::ElementId("drag-stack-card", index))
        .absolute()
        .top(px(offset))
        .left(px(offset))
        .size(px(kTileSize))
        .rounded(components::kind_tile_radius(kTileSize))
        .border(1)
        .border_color(border)
        .bg(surface);
    return card;
}

uikit::Element render_items_drag_view(const ItemsDragView& view, uikit::Window& window) {
    static const std::vector<std::filesystem::path> kNone;
    static const scan::DragLabels kNoLabels;
    const std::vector<std::filesystem::path>& items = view.items ? *view.items : kNone;
    const scan::DragLabels& labels = view.labels ? *view.labels : kNoLabels;
    const bool dark = view.theme == settings::Theme::dark;
    const settings::ThemePalette palette = settings::theme_palette(dark);
    const std::size_t n = items.size();
    // The test for zero keeps the unsigned n - 1 from wrapping, which would put two cards behind
    // an empty drag. One item gives no card, two give one, five give two.
    const std::size_t cards = std::min(n > 0 ? n - 1 : 0, kMaxCards);

    // With two cards the side is 44 + 5 × 2 = 54 px, which reaches the far corner of the last
    // card.
    const float side = kTileSize + kCardStep * static_cast<float>(cards);
    uikit::Box stack;
    stack.id("drag-stack").relative().size(px(side)).shrink_0();
    // The farthest card goes in first so that nearer ones, and then the tile, cover it. The count
    // ends at 1 because offset 0 belongs to the tile.
    for (std::size_t i = cards; i >= 1; --i) stack.child(drag_stack_card(i, palette.surface, palette.border));
    stack.child(components::kind_tile(view.colour_slot, kTileSize, dark, view.icon).id("drag-tile"));
    if (n >= 2) stack.child(count_badge(n).border_color(palette.surface));

    uikit::Text label(items_drag_label(items, labels));
    // A minimum width of 0 lets the name shrink and be cut short within the chip's 240 px, while
    // the pill, which does not shrink, keeps its full width.
    label.id("drag-label-text").min_w(px(0)).truncate();
    uikit::Box chip;
    chip.id("drag-label")
        .flex_row()
        .items_center()
        .gap(rem(0.375f))
        .padding_y(rem(0.25f))
        .padding_x(rem(0.625f))
        .max_w(px(240))
        .rounded(kPill)
        .bg(settings::with_alpha(palette.surface, 0.94f))
        .border(1)
        .border_color(palette.border)
        .text_color(palette.text);
    extra_small(chip, 400).child(std::move(label));
    // The modifiers are read while drawing and not stored in the view, so pressing or releasing a
    // key shows at the next draw.
    if (auto pill = drag_pill_text(window.modifiers(), labels)) {
        uikit::Box box;
        box.id("drag-pill")
            .shrink_0()
            .padding_x(rem(0.375f))
            .rounded(kPill)
            .bg(palette.selection)
            .text_color(palette.accent)
            .child(uikit::Text(std::move(*pill)).whitespace_nowrap());
        chip.child(std::move(box));
    }

    uikit::Box column;
    column.flex_col().items_start().gap(rem(0.375f)).child(std::move(stack)).child(std::move(chip));
    // The framework puts this box's origin where the grabbed element's would be, so the
    // padding carries the stack from there to just past the pointer.
    uikit::Box placed;
    // Grabbed at (30, 12), the padding is 40 and 22, which leaves the stack 10 px right of and
    // below the pointer.
    placed.pl(px(view.grab_offset.x + kPointerGap)).pt(px(view.grab_offset.y + kPointerGap)).child(std::move(column));
    return components::with_fade(window, std::move(placed), components::anim::drag_lift.id,
                                 components::anim::drag_lift.spec, app::settings::lift_fade);
}

uikit::Element ItemsDragView::render(uikit::Window& window, uikit::Ctx<ItemsDragView>&) {
    return render_items_drag_view(*this, window);
}

// The corner radius is passed as a plain number of pixels, hence the product with the window's rem
// size: 0.375 rem is 6 px at 16 px to the rem.
uikit::Box drag_chip(std::string text, settings::Theme theme, uikit::Window& window) {
    const settings::ThemePalette palette = settings::theme_palette(theme);
    uikit::Box chip;
    chip.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .padding_y(rem(0.25f))
        .padding_x(rem(0.75f))
        .rounded(0.375f * window.rem_size())
        .border(1)
        .border_color(palette.border)
        .bg(palette.surface)
        .text_color(palette.text);
    extra_small(chip, 400).child(uikit::Text(std::move(text)).id("drag-chip-text").whitespace_nowrap());
    return chip;
}

uikit::Element render_tab_drag(const scan::TabDrag& drag, uikit::Window& window) {
    return drag_chip(drag.title, drag.theme, window).id("tab-drag");
}

uikit::Element render_workspace_drag(const scan::WorkspaceDrag& drag, uikit::Window& window) {
    return drag_chip(drag.label, drag.theme, window).id("workspace-drag");
}

uikit::DragPreview items_drag_preview(uikit::App& app, const scan::DraggedItems& drag, uikit::Point<float> grab_offset,
                                      components::TileContent icon, std::uint8_t colour_slot) {
    auto view = app.create<ItemsDragView>([&](uikit::Ctx<ItemsDragView>&) {
        // The values follow the order in which ItemsDragView declares its fields, so a field added
        // or moved there must be matched here. The paths and labels are passed on as shared
        // pointers, so the list itself is not copied.
        return ItemsDragView{grab_offset, std::move(icon), colour_slot, drag.items, drag.labels, drag.theme};
    });
    return uikit::drag_preview(std::move(view));
}

uikit::DragPreview tab_drag_preview(const scan::TabDrag& drag) {
    // The drag is captured by value because the closure is run after this function has returned,
    // when the caller's object may be gone.
    return uikit::DragPreview{[drag](uikit::Window& window) { return render_tab_drag(drag, window); }};
}

uikit::DragPreview workspace_drag_preview(const scan::WorkspaceDrag& drag) {
    return uikit::DragPreview{[drag](uikit::Window& window) { return render_workspace_drag(drag, window); }};
}

}  // namespace quillon::app::ui::drag
