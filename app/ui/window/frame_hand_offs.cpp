#include "app/ui/window/frame_hand_offs.h"

#include <utility>

#include "app/files/batch_rename.h"
#include "app/settings/keybindings.h"
#include "app/window/action_dispatch.h"
#include "app/window/state.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::window {

void run_frame_hand_offs(app::window::QuillonWindow& w, uikit::Window& window, HandOffCx& cx) {
    files::refresh_batch_preview(w, window, cx.app());

    // Taken before it runs, so that the redraw the run asks for cannot run it again.
    const settings::BindingCode code = std::exchange(w.pending_action, settings::BindingCode{settings::kNoCommand});
    if (const settings::BindingCommand command = settings::binding_command(code); !command.is_none())
        app::window::run_action(w, command, window, cx);
}

}  // namespace quillon::app::ui::window
