#pragma once

#include <optional>

#include "app/ai/chat_state.h"
#include "app/ai/hub/model_lists.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"

// The model switcher that hangs above the composer's model pill: the filter row, the
// configured providers' models in groups with their locality and status, the check on
// the model answering the chat, the keyboard highlight and "Manage Providers…". Where it
// is placed, and the box that takes its keys and the presses outside it, are the
// composer's.
namespace quillon::app::ui::ai_panel {

// The popup for the open switcher `state` of `view`, with `current` (the provider id and
// model answering the open chat; none when no provider answers) marked. It reads the
// hub's rows and changes nothing; its listeners act later as updates of the view.
uikit::Element render_model_switcher(ai::ChatView& view, const ai::ModelSwitcherState& state,
                                     const std::optional<ai::hub::ModelRow>& current,
                                     const settings::ExtendedPalette& palette, uikit::Window& window,
                                     ai::ChatViewCx& cx);

}  // namespace quillon::app::ui::ai_panel
