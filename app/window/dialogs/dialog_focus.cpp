#include "app/window/dialogs/dialog_focus.h"

#include <cstddef>
#include <utility>

#include "app/ai/provider_form/form.h"
#include "app/files/archive_actions.h"
#include "app/files/batch_rename.h"
#include "app/places/workspace_manager.h"
#include "app/ui/components/text_input.h"
#include "app/window/modal.h"
#include "uikit/app.h"

namespace quillon::app::window::dialogs {

namespace {

// A dialog's inputs in order and which of them takes the keyboard when it shows.
struct DialogInputs {
    std::vector<uikit::Handle<ui::components::TextInput>> order;
    std::size_t shown = 0;
};

DialogInputs one_input(const uikit::Handle<ui::components::TextInput>& input) {
    return {{input}, 0};
}

// Batch rename starts in the field its mode edits first; a mode without a field of its own
// (the assistant's suggested names) starts in Find.
std::size_t batch_rename_first_field(files::RenameMode mode) {
    switch (mode) {
        case files::RenameMode::add:
            return files::kAddTextField;
        case files::RenameMode::format:
            return files::kFormatNameField;
        case files::RenameMode::replace:
        case files::RenameMode::suggested:
            break;
    }
    return files::kFindField;
}

DialogInputs inputs_of(const window::Modal& modal) {
    switch (modal.kind()) {
        case ModalKind::NewWorkspace:
            return one_input(modal.get<NewWorkspace>()->name);
        case ModalKind::ConvertOptions:
            return one_input(modal.get<ConvertOptions>()->quality_input);
        case ModalKind::ConnectServer:
            return one_input(modal.get<ConnectServer>()->address);
        case ModalKind::ArchivePassword:
            return one_input(modal.get<ArchivePassword>()->password_input);
        case ModalKind::UnlockDisk:
            return one_input(modal.get<UnlockDisk>()->passphrase);
        case ModalKind::RenameTag:
            return one_input(modal.get<RenameTag>()->name_input);
        case ModalKind::Compress: {
            // The password field is shown, and so reached, only for the formats that take one.
            const Compress* compress = modal.get<Compress>();
            if (!files::format_takes_password(static_cast<archive::ArchiveFormat>(compress->format)))
                return one_input(compress->name_input);
            return {{compress->name_input, compress->password_input}, 0};
        }
        case ModalKind::NetworkCredentials: {
            // The order is fixed, also for a row the server did not ask for and the dialog
            // does not show: the keyboard starts in the user name when it is asked for, else
            // in the password, never in the domain.
            const NetworkCredentials* login = modal.get<NetworkCredentials>();
            return {{login->user, login->domain, login->password}, login->prompt.asks_user ? 0u : 2u};
        }
        case ModalKind::BatchRename: {
            const files::BatchRenameState* state = modal.get<BatchRename>()->state.get();
            if (!state) return {};
            return {{state->inputs.begin(), state->inputs.end()}, batch_rename_first_field(state->mode)};
        }
        case ModalKind::WorkspaceManager: {
            const places::WorkspaceManagerState* state = modal.get<WorkspaceManager>()->state.get();
            if (!state) return {};
            return one_input(state->name_field);
        }
        case ModalKind::CommandPalette:
            return one_input(modal.get<CommandPalette>()->input);
        case ModalKind::ShortcutMap:
            return one_input(modal.get<ShortcutMap>()->filter);
        case ModalKind::TagPicker:
            return one_input(modal.get<TagPicker>()->filter);
        case ModalKind::EditInfo: {
            const EditInfoDialog* state = modal.get<EditInfo>()->state.get();
            if (!state) return {};
            DialogInputs inputs;
            for (const InfoRow& row : state->rows) inputs.order.push_back(row.input);
            return inputs;
        }
        case ModalKind::Checksum: {
            // The expected field is shown only for one file.
            const window::ChecksumDialog* state = modal.get<Checksum>()->state.get();
            if (!state || state->paths.size() != 1) return {};
            return one_input(state->expected_input);
        }
        case ModalKind::AiSheet: {
            // Of the assistant's sheets only the provider form takes typing.
            const ai::provider_form::ProviderForm* form = ai::provider_form::provider_form_in(modal);
            if (!form) return {};
            return {ai::provider_form::provider_form_inputs(*form), 0};
        }
        // Kinds without a text input.
        case ModalKind::DeleteImmediately:
        case ModalKind::DeleteFromTrash:
        case ModalKind::TrashTooLong:
        case ModalKind::TrashRefused:
        case ModalKind::QuitWhileBusy:
        case ModalKind::SecureErase:
        case ModalKind::RunProgram:
        case ModalKind::CloudOnly:
        case ModalKind::StripMetadata:
        case ModalKind::CloseTerminal:
        case ModalKind::EmptyTrash:
        case ModalKind::ArchiveIncomplete:
        case ModalKind::DefaultManager:
        case ModalKind::TrashWorkspaceItems:
        case ModalKind::DeleteWorkspace:
        case ModalKind::OpenWithSystem:
        case ModalKind::Conflict:
        case ModalKind::None:
        case ModalKind::Menu:
            break;
    }
    return {};
}

}  // namespace

std::vector<uikit::Handle<ui::components::TextInput>> dialog_inputs(const window::Modal& modal) {
    DialogInputs inputs = inputs_of(modal);
    std::vector<uikit::Handle<ui::components::TextInput>> out;
    for (uikit::Handle<ui::components::TextInput>& input : inputs.order)
        if (input.is_valid()) out.push_back(std::move(input));
    return out;
}

std::optional<uikit::Handle<ui::components::TextInput>> dialog_focus_input(const window::Modal& modal) {
    DialogInputs inputs = inputs_of(modal);
    if (inputs.shown >= inputs.order.size() || !inputs.order[inputs.shown].is_valid()) return std::nullopt;
    return std::move(inputs.order[inputs.shown]);
}

std::optional<uikit::FocusHandle> dialog_focus_handle(const window::Modal& modal, const uikit::App& app) {
    if (const std::optional<uikit::Handle<ui::components::TextInput>> input = dialog_focus_input(modal))
        return app.read(*input).focus_handle;
    return std::nullopt;
}

std::vector<uikit::FocusHandle> dialog_focus_order(const window::Modal& modal, const uikit::App& app) {
    std::vector<uikit::FocusHandle> out;
    for (const uikit::Handle<ui::components::TextInput>& input : dialog_inputs(modal))
        out.push_back(app.read(input).focus_handle);
    return out;
}

}  // namespace quillon::app::window::dialogs
