/*
 * Classifies the kinds of the modal slot and names them for the log. The functions keep no state
 * and look at the kind alone, never at the payload.
 */
#include "app/window/modal.h"

#include <array>

namespace quillon::app::window {

namespace {

// Must follow the order of ModalKind. An excess name fails to compile, but a missing one leaves an
// empty name at the end and a swapped pair goes unnoticed.
constexpr std::array<std::string_view, kModalKindCount> kNames = {
    "DeleteImmediately", "DeleteFromTrash",     "TrashTooLong",       "TrashRefused",   "QuitWhileBusy",
    "SecureErase",       "RunProgram",          "CloudOnly",          "ConvertOptions", "EditInfo",
    "StripMetadata",     "CloseTerminal",       "Checksum",           "ConnectServer",  "EmptyTrash",
    "ArchivePassword",   "ArchiveIncomplete",   "NetworkCredentials", "UnlockDisk",     "AiSheet",
    "DefaultManager",    "CommandPalette",      "ShortcutMap",        "TagPicker",      "RenameTag",
    "NewWorkspace",      "TrashWorkspaceItems", "DeleteWorkspace",    "OpenWithSystem", "Conflict",
    "Compress",          "BatchRename",         "WorkspaceManager",   "None",           "Menu",
};

}  // namespace

std::string_view kind_name(ModalKind kind) {
    // The index is not checked: QuitWhileBusy is 4 and reads the fifth name.
    return kNames[static_cast<std::size_t>(kind)];
}

// A newly added kind counts as a dialog unless it is excluded here.
bool is_dialog_kind(ModalKind kind) {
    return kind != ModalKind::None && kind != ModalKind::Menu;
}

bool is_destructive(ModalKind kind) {
    switch (kind) {
        case ModalKind::DeleteImmediately:
        case ModalKind::DeleteFromTrash:
        case ModalKind::TrashTooLong:
        case ModalKind::TrashRefused:
        case ModalKind::QuitWhileBusy:
        case ModalKind::SecureErase:
        case ModalKind::CloseTerminal:
        case ModalKind::EmptyTrash:
        case ModalKind::TrashWorkspaceItems:
        case ModalKind::DeleteWorkspace:
            return true;
        // A new destructive kind must be listed above, or it is treated as harmless.
        default:
            return false;
    }
}

}  // namespace quillon::app::window
