#include "app/ui/window/frame_hand_offs.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/provider_form/form.h"
#include "app/ai/rename/request.h"
#include "app/files/batch_rename.h"
#include "app/settings/command_table.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/files_host.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::window {
namespace {

// The open provider form keeps which of its fields holds the focus of this frame, for
// the caret its sheet draws; none when the focus is elsewhere.
void provider_form_focus(app::window::QuillonWindow& w, uikit::Window& window, HandOffCx& cx) {
    ai::provider_form::ProviderForm* form = ai::provider_form::open_provider_form_state(w);
    if (!form) return;
    const std::pair<const uikit::Handle<components::TextInput>*, ai::provider_form::FormInput> fields[] = {
        {&form->model_input, ai::provider_form::FormInput::model},
        {&form->embed_input, ai::provider_form::FormInput::embed},
        {&form->address_input, ai::provider_form::FormInput::address},
        {&form->key_input, ai::provider_form::FormInput::key},
    };
    std::optional<ai::provider_form::FormInput> focused;
    // The inputs the form shows, in their order: the key's only for a kind that needs one.
    for (const uikit::Handle<components::TextInput>& input : ai::provider_form::provider_form_inputs(*form)) {
        if (!input.is_valid() || !cx.app().read(input).focus_handle.is_focused(window)) continue;
        for (const auto& [handle, which] : fields)
            if (*handle == input) focused = which;
        break;
    }
    form->focused_input = focused;
}

}  // namespace

void run_frame_hand_offs(app::window::QuillonWindow& w, ai::AssistantRecord& assistant, uikit::Window& window,
                         HandOffCx& cx) {
    files::refresh_batch_preview(app::window::hosts::files_host(w).ref(), window, cx.app());
    provider_form_focus(w, window, cx);

    // Taken before it runs, so that the redraw the run asks for cannot run it again.
    if (const std::optional<settings::CommandId> command = std::exchange(assistant.pending_action, std::nullopt))
        app::window::commands::dispatch_command(w, *command, settings::CommandFrom::listener, window, cx);

    // The same for a rename the assistant proposed: taken, then opened for review.
    if (std::optional<app::ai::RenameReviewRequest> proposal =
            std::exchange(assistant.pending_rename_review, std::nullopt))
        ai::rename::open_rename_review(app::window::hosts::ai_host(w, cx).ref(), {std::move(proposal->item)},
                                       {std::move(proposal->proposed)}, ai::rename::ReviewedNames::from_request,
                                       window);
}

}  // namespace quillon::app::ui::window
