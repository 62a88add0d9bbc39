#pragma once

#include <optional>
#include <string>

#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"

// What every dialog and review sheet of the window's slot shares: the dialogs' colours,
// their body text and the button row at their foot, whose buttons confirm and cancel
// whatever the slot holds.
namespace quillon::app::window::dialogs {

using DialogCx = uikit::Ctx<QuillonWindow>;

// The colours of the dialogs in one look.
struct DialogColours {
    uikit::Rgba card;            // the card's background
    uikit::Rgba border;          // card, field and cancel borders
    uikit::Rgba field;           // the field box
    uikit::Rgba note;            // the note under a field
    uikit::Rgba confirm;         // the confirm button
    uikit::Rgba confirm_danger;  // the confirm button of a destructive kind
    uikit::Rgba confirm_text;
    uikit::Rgba cancel_hover;
    uikit::Rgba muted;  // body text
    uikit::Rgba text;   // the facts line
    uikit::Rgba tile;   // the Trash tile's background
};
DialogColours dialog_colours(bool dark);

// Body text: "Inter" 0.8125 rem, weight 400, line height 1.125 rem.
uikit::Box& body_style(uikit::Box& box);

// The row at the dialog's foot: "dialog-cancel" (only with a label), then
// "dialog-confirm", packed at the end. A click on the confirm reaches the confirm handler
// whenever its press began on the dialog the slot still holds (a press notes the slot's
// serial; one begun on a dialog since replaced does nothing); `enabled` only changes how
// it looks (40 % when clear). Neither takes focus.
uikit::Box dialog_buttons(bool dark, std::string confirm_label, std::optional<std::string> cancel_label,
                          bool destructive, bool enabled, DialogCx& cx);

}  // namespace quillon::app::window::dialogs
