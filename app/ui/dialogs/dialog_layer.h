#pragma once

#include <cstdint>

#include "app/settings/fwd.h"
#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The open dialog above everything else, on its backdrop: centred on a dimmed backdrop
// that a press does not close, or, for the new-workspace dialog opened at a point, at that
// point on a clear backdrop that a press beside it closes. And the last step of the
// frame: the window's corners and its frame.
namespace quillon::app::ui::dialogs {

using DialogLayerCx = uikit::Ctx<app::window::QuillonWindow>;

// The size an anchored dialog is placed as, and how far it keeps from the content's left
// and top edges when there is room.
inline constexpr uikit::Size<float> kAnchoredDialogSize{448, 238};
inline constexpr float kAnchoredDialogMargin = 8;
// The centred dialog's backdrop: black at a third.
inline constexpr float kDialogDimAlpha = 0.33333334f;

// Whether the slot's value is drawn on the dialog layer: a dialog other than the palette,
// the shortcut map, the tag picker and the workspace manager, which draw themselves.
bool has_dialog_layer(const app::window::Modal& modal);

// Where an anchored dialog goes in a content area of `content` size: `anchor`, in window
// coordinates less the left and top insets, kept inside the content and, room allowing,
// 8 px from its left and top edges.
uikit::Point<float> anchored_dialog_origin(uikit::Point<float> anchor, uikit::Size<float> content,
                                           const uikit::Edges<float>& insets);

// A press beside the anchored dialog: an assistant sheet first stops its folder task,
// then the slot is emptied and the window's main focus handle takes the keyboard. A menu
// or nothing in the slot is only emptied.
void dismiss_dialog(app::window::QuillonWindow& w, uikit::Window& window, DialogLayerCx& cx);

// An overlay's panel (the palette's, the shortcut map's) on a backdrop of black at `alpha`
// over the content area, `top` px below its top edge and centred across; a press on the
// backdrop dismisses the slot's value while it is still the overlay of kind `drawn_for`.
// The full-window cover gives the layer its size.
uikit::Box dimmed_overlay(uikit::Box panel, uikit::ElementId id, app::window::ModalKind drawn_for, float top,
                          float alpha, uikit::Window& window, DialogLayerCx& cx);

// Adds the open dialog on its "dialog-dim" backdrop to `root`, as the last layer at the
// dialogs' priority; nothing while the slot holds no dialog drawn here.
void add_dialog_layer(uikit::Box& root, app::window::QuillonWindow& w, uikit::Window& window, DialogLayerCx& cx);

// The root with the window's corners rounded where both their edges are free (client-side
// decorations only), wrapped in the window's frame.
uikit::Element frame_window(uikit::Box root, const settings::ThemePalette& palette, uikit::Window& window);

}  // namespace quillon::app::ui::dialogs
