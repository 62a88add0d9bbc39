/*
 * Puts the open dialog on a layer above the root and rounds and frames the window.
 * add_dialog_layer asks has_dialog_layer whether the modal slot is drawn here, has render_dialog
 * build the dialog, places it on an anchored or a centred backdrop and adds the result to the
 * root. dimmed_overlay gives panels such as the palette a similar backdrop. The window's modal
 * slot is the shared state: a press on an anchored or overlay backdrop ends in dismiss_dialog,
 * which empties the slot and asks for a redraw. Backdrops are laid out inside the frame insets, so
 * positions on them are relative to the content area.
 */
#include "app/ui/dialogs/dialog_layer.h"

#include <algorithm>
#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/dialogs/host.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/keys/key_routing.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "uikit/app.h"
#include "uikit/element/layer.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::dialogs {

using app::window::ModalKind;
using app::window::QuillonWindow;
using uikit::px;

namespace {

// The release that ends a press on a backdrop gives the keyboard back as the root's own
// release would, which the backdrop keeps from it.
uikit::Listener<uikit::MouseUpEvent> refocus_on_release(DialogLayerCx& cx) {
    return cx.listener([](QuillonWindow& w, const uikit::MouseUpEvent&, uikit::EventCx& event, DialogLayerCx& wcx) {
        app::window::keys::refocus_window(w, event.window(), wcx);
    });
}

// A box over the content area, laid out against the window.
uikit::Box& over_content(uikit::Box& box, const uikit::Edges<float>& insets) {
    return box.absolute().top(px(insets.top)).right(px(insets.right)).bottom(px(insets.bottom)).left(px(insets.left));
}

// The backdrop has no colour but still occludes what is under it, so a press beside the dialog
// closes it without also acting on the content below. `at` is relative to the content area,
// because `place` is positioned inside `dim`, which already sits within the insets.
uikit::Box anchored_backdrop(uikit::Element dialog, uikit::Point<float> at, const uikit::Edges<float>& insets,
                             DialogLayerCx& cx) {
    uikit::Box place;
    place.id("anchored-dialog")
        .absolute()
        .left(px(at.x))
        .top(px(at.y))
        // Presses inside the dialog never reach the backdrop that closes it.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(std::move(dialog));
    uikit::Box dim;
    over_content(dim, insets);
    dim.id("dialog-dim")
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left,
                       cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx& event,
                                      DialogLayerCx& wcx) { dismiss_dialog(w, event.window(), wcx); }))
        .on_mouse_up(uikit::MouseButton::Left, refocus_on_release(cx))
        .child(std::move(place));
    return dim;
}

// This backdrop is tinted, so it takes the window's rounded corners; the clear one in
// anchored_backdrop has nothing that would show past them.
uikit::Box centred_backdrop(uikit::Element dialog, const uikit::Decorations& decorations,
                            const uikit::Edges<float>& insets, DialogLayerCx& cx) {
    uikit::Box dim = components::round_corners(components::reported_tiling(decorations));
    over_content(dim, insets);
    // No press listener: a press beside a centred dialog leaves it open.
    dim.id("dialog-dim")
        .flex_row()
        .items_center()
        .justify_center()
        .bg(uikit::Rgba{0, 0, 0, kDialogDimAlpha})
        .occlude()
        .on_mouse_up(uikit::MouseButton::Left, refocus_on_release(cx))
        .child(std::move(dialog));
    return dim;
}

}  // namespace

// `drawn_for` is captured by value because the listener runs long after this call has returned.
// Nothing here stops a press inside `panel`, so a panel that must survive its own presses has to
// stop their propagation itself, as anchored_backdrop does for its dialog.
uikit::Box dimmed_overlay(uikit::Box panel, uikit::ElementId id, ModalKind drawn_for, float top, float alpha,
                          uikit::Window& window, DialogLayerCx& cx) {
    const uikit::Decorations decorations = window.decorations();
    uikit::Box dim = components::round_corners(components::reported_tiling(decorations));
    over_content(dim, components::frame_insets(decorations));
    dim.id(std::move(id))
        .flex_row()
        .items_start()
        .justify_center()
        .pt(px(top))
        .bg(uikit::Rgba{0, 0, 0, alpha})
        .occlude()
        .on_mouse_down(uikit::MouseButton::Left, cx.listener([drawn_for](QuillonWindow& w, const uikit::MouseDownEvent&,
                                                                         uikit::EventCx& event, DialogLayerCx& wcx) {
            // A press aimed at an overlay the slot gave up leaves what replaced it.
            if (w.modal->kind() == drawn_for) dismiss_dialog(w, event.window(), wcx);
        }))
        .child(std::move(panel));
    uikit::Box cover;
    cover.size_full().child(std::move(dim));
    return cover;
}

// The four listed kinds are ruled out before holds_dialog is asked, so a newly added dialog kind
// lands on this layer unless it is listed here too.
bool has_dialog_layer(const app::window::Modal& modal) {
    switch (modal.kind()) {
        case ModalKind::CommandPalette:
        case ModalKind::ShortcutMap:
        case ModalKind::TagPicker:
        case ModalKind::WorkspaceManager:
            return false;
        default:
            return modal.holds_dialog();
    }
}

uikit::Point<float> anchored_dialog_origin(uikit::Point<float> anchor, uikit::Size<float> content,
                                           const uikit::Edges<float>& insets) {
    // The room the dialog can move in: a content width of 1000 gives 1000 - 448 = 552, and a width
    // below 448 gives 0 instead of a negative offset.
    const float max_x = std::max(content.width - kAnchoredDialogSize.width, 0.0f);
    const float max_y = std::max(content.height - kAnchoredDialogSize.height, 0.0f);
    const float ax = anchor.x - insets.left;
    const float ay = anchor.y - insets.top;
    // The far limit is applied first, then the margin, which is itself capped by the room. With
    // max_x at 552, an ax of 890 becomes 552 and an ax of 3 becomes 8. With max_x at 2 the margin
    // shrinks to 2 as well, so the dialog lands at 2 whatever the anchor.
    return {std::max(std::min(kAnchoredDialogMargin, max_x), std::min(ax, max_x)),
            std::max(std::min(kAnchoredDialogMargin, max_y), std::min(ay, max_y))};
}

void dismiss_dialog(QuillonWindow& w, uikit::Window& window, DialogLayerCx& cx) {
    // Without a dialog in the slot, the keyboard focus stays where it is.
    if (!w.modal->holds_dialog()) {
        w.modal->clear();
        cx.notify();
        return;
    }
    // The organize and clean-up sheets stop the folder task they show.
    app::window::dialogs::cancel_sheet_task(w, cx);
    w.modal->clear();
    window.focus(w.focus);
    cx.notify();
}

void add_dialog_layer(uikit::Box& root, QuillonWindow& w, uikit::Window& window, DialogLayerCx& cx) {
    if (!has_dialog_layer(*w.modal)) return;
    const uikit::Decorations decorations = window.decorations();
    const uikit::Edges<float> insets = components::frame_insets(decorations);
    const uikit::Size<float> content = components::content_size(window.viewport_size(), insets);
    uikit::Element dialog = render_dialog(w, window, cx, content);

    // An anchor is optional: a new-workspace dialog without one is centred like the others. Just
    // one arm of the conditional below is evaluated, so `dialog` is moved from once.
    const app::window::NewWorkspace* anchored = w.modal->get<app::window::NewWorkspace>();
    uikit::Box backdrop =
        anchored && anchored->anchor
            ? anchored_backdrop(std::move(dialog), anchored_dialog_origin(*anchored->anchor, content, insets), insets,
                                cx)
            : centred_backdrop(std::move(dialog), decorations, insets, cx);
    // The backdrop is absolute and gives its parent no size, so a full-size cover stands between
    // it and the layer.
    uikit::Box cover;
    cover.size_full().child(std::move(backdrop));
    root.child(uikit::Layer(std::move(cover), uikit::layer_priority::menu));
}

uikit::Element frame_window(uikit::Box root, const settings::ThemePalette& palette, uikit::Window& window) {
    root.rounded_corners(components::window_corner_radii(components::reported_tiling(window.decorations())));
    return components::window_frame(std::move(root), palette.border, window);
}

}  // namespace quillon::app::ui::dialogs
