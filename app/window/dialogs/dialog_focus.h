#pragma once

#include <optional>
#include <vector>

#include "app/window/fwd.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"
#include "uikit/input/focus.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// Which text input of the open dialog takes the keyboard, and the order of all of them.
// Pure reads of the window's dialog slot: the inputs stay owned by the dialog records. An
// empty slot, a popup menu and every kind without a text input answer nothing.
namespace quillon::app::window::dialogs {

// The dialog's text inputs in the order the keyboard walks them.
std::vector<uikit::Handle<ui::components::TextInput>> dialog_inputs(const window::Modal& modal);

// The input that takes the keyboard when the dialog is shown.
std::optional<uikit::Handle<ui::components::TextInput>> dialog_focus_input(const window::Modal& modal);

// The focus handle of `dialog_focus_input`.
std::optional<uikit::FocusHandle> dialog_focus_handle(const window::Modal& modal, const uikit::App& app);

// The focus handles of `dialog_inputs`, in their order.
std::vector<uikit::FocusHandle> dialog_focus_order(const window::Modal& modal, const uikit::App& app);

}  // namespace quillon::app::window::dialogs
