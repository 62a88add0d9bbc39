#include "app/menus/command_types.h"

#include <array>

namespace quillon::app::menus {

namespace {

constexpr std::array<std::string_view, kCommandCount> kNames = {
    "Open",
    "AddSelectionToCopyList",
    "AddToCopyList",
    "OpenWithMenu",
    "OpenWithApp",
    "PickOpenWithApp",
    "ShowOpenWith",
    "PickTypeDefault",
    "SetTypeDefault",
    "TypeDefaultMenu",
    "OpenInNewTab",
    "OpenInOtherPane",
    "GoTo",
    "QuickLook",
    "CopyPath",
    "OpenInEditor",
    "ShowInFolder",
    "Reveal",
    "Properties",
    "CopyItems",
    "CutItems",
    "Paste",
    "Duplicate",
    "MoveToNewFolder",
    "SelectAll",
    "NewFolder",
    "NewFile",
    "SetSearchScope",
    "SetHiddenMode",
    "RerunSearch",
    "OpenInTerminal",
    "Rename",
    "BatchRename",
    "Trash",
    "RenameAlias",
    "RenameAliasForm1",
    "ResetAlias",
    "DeleteImmediately",
    "SecureDelete",
    "Mount",
    "Eject",
    "ShareTo",
    "ForgetServer",
    "AppMenu",
    "RunAction",
    "PutBack",
    "Disconnect",
    "ExtractHere",
    "ExtractTo",
    "Compress",
    "HidePlace",
    "GoToFolder",
    "SortBy",
    "SortDirection",
    "GroupBy",
    "FoldersFirst",
    "ResetView",
    "ActivateTab",
    "DuplicateTab",
    "TransferToOtherPane",
    "MoveTab",
    "MoveTabToOtherPane",
    "MergePanes",
    "CloseTab",
    "CloseOtherTabs",
    "CloseTabsToRight",
    "Unpin",
    "EditTags",
    "CopyPathMenu",
    "CopyText",
    "TagsMenu",
    "ToggleTag",
    "RemoveAllTags",
    "RenameTag",
    "SetTagColor",
    "DeleteTag",
    "UnpinPath",
    "RenamePinAlias",
    "ShareMenu",
    "ShareMoreMenu",
    "AiAction",
    "ServicesMenu",
    "OrganizeMenu",
    "ConvertMenu",
    "ConvertTo",
    "SetWallpaper",
    "EditInfo",
    "StripMetadata",
    "ConvertOptions",
    "Checksum",
    "RunService",
    "SendBluetooth",
    "ServiceSettings",
    "WorkspaceMenu",
    "AddToWorkspace",
    "NewWorkspace",
    "RemoveFromWorkspace",
    "RenameWorkspace",
    "ExportWorkspace",
    "ManageWorkspaces",
    "DeleteWorkspace",
    "DeleteWorkspaceItems",
    "TogglePin",
    "SendToSender",
    "ShareFailed",
    "SetKindApp",
    "AskSystemDefault",
};

}  // namespace

std::string_view command_name(const Command& command) {
    return kNames[command.index()];
}

bool opens_submenu(const Command& command) {
    using namespace command;
    if (const auto* ai = std::get_if<AiAction>(&command))
        return ai->action == AiMenuAction::SelectionMenu || ai->action == AiMenuAction::FolderMenu;
    return std::holds_alternative<OpenWithMenu>(command) || std::holds_alternative<AppMenu>(command) ||
           std::holds_alternative<CopyPathMenu>(command) || std::holds_alternative<TagsMenu>(command) ||
           std::holds_alternative<ShareMenu>(command) || std::holds_alternative<ShareMoreMenu>(command) ||
           std::holds_alternative<ServicesMenu>(command) || std::holds_alternative<OrganizeMenu>(command) ||
           std::holds_alternative<ConvertMenu>(command) || std::holds_alternative<WorkspaceMenu>(command);
}

}  // namespace quillon::app::menus
