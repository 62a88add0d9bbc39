#include "app/window/commands.h"

#include <array>

#include "app/palette_commands.h"
#include "app/pending/menu_pending.h"
#include "app/window/overlay_menu.h"
#include "app/window/state.h"

namespace quillon::app {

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
};

}  // namespace

std::string_view command_name(const Command& command) {
    return kNames[command.index()];
}

bool opens_submenu(const Command& command) {
    using namespace command;
    if (const auto* ai = std::get_if<AiAction>(&command)) return ai->action <= 1;
    return std::holds_alternative<OpenWithMenu>(command) || std::holds_alternative<AppMenu>(command) ||
           std::holds_alternative<CopyPathMenu>(command) || std::holds_alternative<TagsMenu>(command) ||
           std::holds_alternative<ShareMenu>(command) || std::holds_alternative<ShareMoreMenu>(command) ||
           std::holds_alternative<ServicesMenu>(command) || std::holds_alternative<OrganizeMenu>(command) ||
           std::holds_alternative<ConvertMenu>(command) || std::holds_alternative<WorkspaceMenu>(command);
}

namespace {

// An application-menu group as rows: the menu bar's menu in its popup form, each entry
// running its menu-bar action.
std::vector<OverlayMenuItem> app_menu_rows(const state::QuillonWindow& w, std::size_t menu) {
    std::vector<OverlayMenuItem> rows;
    for (PopupEntry& entry : menu_as_popup(menu, w.catalog, w.bindings)) {
        if (entry.is_separator()) {
            rows.push_back(OverlayMenuItem::separator());
            continue;
        }
        OverlayMenuItem row =
            OverlayMenuItem::entry(std::move(entry.label), command::RunAction{entry.action, entry.command});
        row.shortcut = std::move(entry.key_label);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

void run_command(state::QuillonWindow& w, Command command, uikit::Window&, uikit::Ctx<state::QuillonWindow>& cx) {
    if (const auto* group = std::get_if<command::AppMenu>(&command)) {
        show_menu_rows(w, app_menu_rows(w, group->menu), cx);
        return;
    }
    pending::run_command(w, command);
}

}  // namespace quillon::app
