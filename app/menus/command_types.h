#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The file commands that popup-menu entries and command buttons carry: each names one
// operation of the window with the data it needs. A command is a plain value, copied out
// of the row that shows it and consumed when it runs. The variant's index is the
// command's number; the order is fixed.
namespace quillon::app::settings {
enum class CommandId : std::uint8_t;
}  // namespace quillon::app::settings

namespace quillon::app::settings::menus {
enum class AppAction : std::uint8_t;
}  // namespace quillon::app::settings::menus

namespace quillon::app::menus {

// The paths a menu was built for.
using CommandItems = std::vector<std::filesystem::path>;

namespace command {

struct Open {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const Open&, const Open&) = default;
};  // 0
struct AddSelectionToCopyList {
    friend bool operator==(const AddSelectionToCopyList&, const AddSelectionToCopyList&) = default;
};  // 1
struct AddToCopyList {
    CommandItems items;
    friend bool operator==(const AddToCopyList&, const AddToCopyList&) = default;
};  // 2
// with `list` set, the Open With list with its heading; otherwise the open-with submenu,
// for a folder (`is_file` clear) the editor and the terminal.
struct OpenWithMenu {
    CommandItems items;
    bool list{false};
    bool is_file{true};
    friend bool operator==(const OpenWithMenu&, const OpenWithMenu&) = default;
};  // 3
struct OpenWithApp {
    CommandItems items;
    std::string app;
    friend bool operator==(const OpenWithApp&, const OpenWithApp&) = default;
};  // 4
struct PickOpenWithApp {
    CommandItems items;
    friend bool operator==(const PickOpenWithApp&, const PickOpenWithApp&) = default;
};  // 5
struct ShowOpenWith {
    bool popup{false};
    CommandItems items;
    friend bool operator==(const ShowOpenWith&, const ShowOpenWith&) = default;
};  // 6
// the application list for the items' kind: this program's own default (`system` clear) or the desktop's.
struct PickTypeDefault {
    CommandItems items;
    bool system{false};
    friend bool operator==(const PickTypeDefault&, const PickTypeDefault&) = default;
};  // 7
// none clears the choice.
struct SetTypeDefault {
    std::optional<std::string> app;
    CommandItems items;
    friend bool operator==(const SetTypeDefault&, const SetTypeDefault&) = default;
};  // 8
// the chooser of the application the program uses for a kind (`kind` 0 to 7, in AppKind's
// order), opened where the menu was asked for.
struct TypeDefaultMenu {
    CommandItems items;
    std::uint8_t kind{0};
    friend bool operator==(const TypeDefaultMenu&, const TypeDefaultMenu&) = default;
};  // 9
struct OpenInNewTab {
    std::filesystem::path target;
    friend bool operator==(const OpenInNewTab&, const OpenInNewTab&) = default;
};  // 10
struct OpenInOtherPane {
    std::filesystem::path target;
    friend bool operator==(const OpenInOtherPane&, const OpenInOtherPane&) = default;
};  // 11
struct GoTo {
    std::filesystem::path target;
    friend bool operator==(const GoTo&, const GoTo&) = default;
};  // 12
struct QuickLook {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const QuickLook&, const QuickLook&) = default;
};  // 13
struct CopyPath {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const CopyPath&, const CopyPath&) = default;
};  // 14
struct OpenInEditor {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const OpenInEditor&, const OpenInEditor&) = default;
};  // 15
struct ShowInFolder {
    std::filesystem::path target;
    friend bool operator==(const ShowInFolder&, const ShowInFolder&) = default;
};  // 16
struct Reveal {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const Reveal&, const Reveal&) = default;
};  // 17
struct Properties {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const Properties&, const Properties&) = default;
};  // 18
struct CopyItems {
    friend bool operator==(const CopyItems&, const CopyItems&) = default;
};  // 19
struct CutItems {
    friend bool operator==(const CutItems&, const CutItems&) = default;
};  // 20
struct Paste {
    friend bool operator==(const Paste&, const Paste&) = default;
};  // 21
struct Duplicate {
    friend bool operator==(const Duplicate&, const Duplicate&) = default;
};  // 22
struct MoveToNewFolder {
    friend bool operator==(const MoveToNewFolder&, const MoveToNewFolder&) = default;
};  // 23
struct SelectAll {
    friend bool operator==(const SelectAll&, const SelectAll&) = default;
};  // 24
struct NewFolder {
    friend bool operator==(const NewFolder&, const NewFolder&) = default;
};  // 25
struct NewFile {
    friend bool operator==(const NewFile&, const NewFile&) = default;
};  // 26
struct SetSearchScope {
    std::uint8_t scope{0};
    friend bool operator==(const SetSearchScope&, const SetSearchScope&) = default;
};  // 27
struct SetHiddenMode {
    std::uint8_t mode{0};
    friend bool operator==(const SetHiddenMode&, const SetHiddenMode&) = default;
};  // 28
struct RerunSearch {
    friend bool operator==(const RerunSearch&, const RerunSearch&) = default;
};  // 29
struct OpenInTerminal {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const OpenInTerminal&, const OpenInTerminal&) = default;
};  // 30
struct Rename {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const Rename&, const Rename&) = default;
};  // 31
struct BatchRename {
    friend bool operator==(const BatchRename&, const BatchRename&) = default;
};  // 32
struct Trash {
    friend bool operator==(const Trash&, const Trash&) = default;
};  // 33
struct RenameAlias {
    std::filesystem::path path;
    friend bool operator==(const RenameAlias&, const RenameAlias&) = default;
};  // 34
struct RenameAliasForm1 {
    std::filesystem::path path;
    friend bool operator==(const RenameAliasForm1&, const RenameAliasForm1&) = default;
};  // 35
struct ResetAlias {
    std::filesystem::path path;
    friend bool operator==(const ResetAlias&, const ResetAlias&) = default;
};  // 36
struct DeleteImmediately {
    friend bool operator==(const DeleteImmediately&, const DeleteImmediately&) = default;
};  // 37
struct SecureDelete {
    friend bool operator==(const SecureDelete&, const SecureDelete&) = default;
};  // 38
struct Mount {
    std::string drive;
    friend bool operator==(const Mount&, const Mount&) = default;
};  // 39
// the mount point or device of the drive.
struct Eject {
    std::string drive;
    friend bool operator==(const Eject&, const Eject&) = default;
};  // 40
struct ShareTo {
    CommandItems items;
    friend bool operator==(const ShareTo&, const ShareTo&) = default;
};  // 41
struct ForgetServer {
    std::string address;
    friend bool operator==(const ForgetServer&, const ForgetServer&) = default;
};  // 42
// the menu bar's menu by position.
struct AppMenu {
    std::uint8_t menu{0};
    friend bool operator==(const AppMenu&, const AppMenu&) = default;
};  // 43
// a menu-bar action; `command` is what a RunCommand action runs.
struct RunAction {
    settings::menus::AppAction action{};  // RunCommand
    settings::CommandId command{};
    friend bool operator==(const RunAction&, const RunAction&) = default;
};  // 44
struct PutBack {
    CommandItems items;
    friend bool operator==(const PutBack&, const PutBack&) = default;
};  // 45
struct Disconnect {
    std::string address;
    friend bool operator==(const Disconnect&, const Disconnect&) = default;
};  // 46
struct ExtractHere {
    std::filesystem::path archive;
    friend bool operator==(const ExtractHere&, const ExtractHere&) = default;
};  // 47
struct ExtractTo {
    std::filesystem::path archive;
    friend bool operator==(const ExtractTo&, const ExtractTo&) = default;
};  // 48
struct Compress {
    friend bool operator==(const Compress&, const Compress&) = default;
};  // 49
struct HidePlace {
    std::string place;
    friend bool operator==(const HidePlace&, const HidePlace&) = default;
};  // 50
struct GoToFolder {
    std::filesystem::path target;
    friend bool operator==(const GoToFolder&, const GoToFolder&) = default;
};  // 51
struct SortBy {
    std::uint8_t key{0};
    friend bool operator==(const SortBy&, const SortBy&) = default;
};  // 52
struct SortDirection {
    std::uint8_t direction{0};
    friend bool operator==(const SortDirection&, const SortDirection&) = default;
};  // 53
struct GroupBy {
    std::uint8_t mode{0};
    friend bool operator==(const GroupBy&, const GroupBy&) = default;
};  // 54
struct FoldersFirst {
    friend bool operator==(const FoldersFirst&, const FoldersFirst&) = default;
};  // 55
struct ResetView {
    friend bool operator==(const ResetView&, const ResetView&) = default;
};  // 56
struct ActivateTab {
    std::uint64_t tab{0};
    friend bool operator==(const ActivateTab&, const ActivateTab&) = default;
};  // 57
struct DuplicateTab {
    std::uint64_t tab{0};
    friend bool operator==(const DuplicateTab&, const DuplicateTab&) = default;
};  // 58
// `target_pane`: 0 left, 1 right.
struct TransferToOtherPane {
    bool move_items{false};
    std::uint8_t target_pane{0};
    friend bool operator==(const TransferToOtherPane&, const TransferToOtherPane&) = default;
};  // 59
// `direction`: -1 left, +1 right.
struct MoveTab {
    std::uint64_t tab{0};
    std::int8_t direction{0};
    friend bool operator==(const MoveTab&, const MoveTab&) = default;
};  // 60
struct MoveTabToOtherPane {
    std::uint64_t tab{0};
    friend bool operator==(const MoveTabToOtherPane&, const MoveTabToOtherPane&) = default;
};  // 61
struct MergePanes {
    friend bool operator==(const MergePanes&, const MergePanes&) = default;
};  // 62
struct CloseTab {
    std::uint64_t tab{0};
    friend bool operator==(const CloseTab&, const CloseTab&) = default;
};  // 63
struct CloseOtherTabs {
    std::uint64_t tab{0};
    friend bool operator==(const CloseOtherTabs&, const CloseOtherTabs&) = default;
};  // 64
struct CloseTabsToRight {
    std::uint64_t tab{0};
    friend bool operator==(const CloseTabsToRight&, const CloseTabsToRight&) = default;
};  // 65
struct Unpin {
    friend bool operator==(const Unpin&, const Unpin&) = default;
};  // 66
struct EditTags {
    std::filesystem::path target;
    bool is_file{false};
    friend bool operator==(const EditTags&, const EditTags&) = default;
};  // 67
struct CopyPathMenu {
    CommandItems items;
    friend bool operator==(const CopyPathMenu&, const CopyPathMenu&) = default;
};  // 68
// `form`: 0 full paths, 1 names, 2 parent folders, 3 relative paths.
struct CopyText {
    CommandItems items;
    std::uint8_t form{0};
    friend bool operator==(const CopyText&, const CopyText&) = default;
};  // 69
struct TagsMenu {
    CommandItems items;
    friend bool operator==(const TagsMenu&, const TagsMenu&) = default;
};  // 70
struct ToggleTag {
    CommandItems items;
    std::string tag;
    friend bool operator==(const ToggleTag&, const ToggleTag&) = default;
};  // 71
struct RemoveAllTags {
    CommandItems items;
    friend bool operator==(const RemoveAllTags&, const RemoveAllTags&) = default;
};  // 72
struct RenameTag {
    std::string tag;
    friend bool operator==(const RenameTag&, const RenameTag&) = default;
};  // 73
struct SetTagColor {
    std::string tag;
    std::uint8_t color{0};
    friend bool operator==(const SetTagColor&, const SetTagColor&) = default;
};  // 74
struct DeleteTag {
    std::string tag;
    friend bool operator==(const DeleteTag&, const DeleteTag&) = default;
};  // 75
struct UnpinPath {
    std::filesystem::path path;
    friend bool operator==(const UnpinPath&, const UnpinPath&) = default;
};  // 76
struct RenamePinAlias {
    std::filesystem::path path;
    friend bool operator==(const RenamePinAlias&, const RenamePinAlias&) = default;
};  // 77
// the share senders (Send to Device).
struct ShareMenu {
    CommandItems items;
    friend bool operator==(const ShareMenu&, const ShareMenu&) = default;
};  // 78
struct ShareMoreMenu {
    friend bool operator==(const ShareMoreMenu&, const ShareMoreMenu&) = default;
};  // 79
// What the assistant's command does: the first two build the submenus, the others are
// what the submenus' entries run.
enum class AiMenuAction : std::uint8_t {
    SelectionMenu = 0,
    FolderMenu = 1,
    SummarizeFolder = 2,
    Ask = 3,
    Summarize = 4,
    Rename = 5,
    AddToKnowledge = 6,
    RemoveFromKnowledge = 7,
    ExtractText = 8,
    ExtractTextMany = 9,
    OrganizeSelection = 10,
    Organize = 11,
    Tidy = 12,
    Reorganize = 13,
    CleanUp = 14,
    FindApps = 15,
    OpenInTarnwel = 16,
    // The folder's rule for the assistant.
    RuleAllow = 17,
    RuleLocalOnly = 18,
    RuleNever = 19,
};
// the selection's and the folder's menus build the assistant's submenus; the others run an action.
struct AiAction {
    AiMenuAction action{AiMenuAction::SelectionMenu};
    CommandItems items;
    friend bool operator==(const AiAction&, const AiAction&) = default;
};  // 80
struct ServicesMenu {
    CommandItems items;
    friend bool operator==(const ServicesMenu&, const ServicesMenu&) = default;
};  // 81
// the copy-list, workspace, pin and tag entries.
struct OrganizeMenu {
    CommandItems items;
    friend bool operator==(const OrganizeMenu&, const OrganizeMenu&) = default;
};  // 82
struct ConvertMenu {
    CommandItems items;
    friend bool operator==(const ConvertMenu&, const ConvertMenu&) = default;
};  // 83
struct ConvertTo {
    CommandItems items;
    std::string format;
    std::uint8_t option{0};
    friend bool operator==(const ConvertTo&, const ConvertTo&) = default;
};  // 84
// `where`: 0 desktop, 1 lock screen.
struct SetWallpaper {
    CommandItems items;
    std::uint8_t where{0};
    friend bool operator==(const SetWallpaper&, const SetWallpaper&) = default;
};  // 85
struct EditInfo {
    CommandItems items;
    friend bool operator==(const EditInfo&, const EditInfo&) = default;
};  // 86
struct StripMetadata {
    CommandItems items;
    friend bool operator==(const StripMetadata&, const StripMetadata&) = default;
};  // 87
struct ConvertOptions {
    CommandItems items;
    friend bool operator==(const ConvertOptions&, const ConvertOptions&) = default;
};  // 88
struct Checksum {
    CommandItems items;
    friend bool operator==(const Checksum&, const Checksum&) = default;
};  // 89
struct RunService {
    std::string service;
    CommandItems items;
    friend bool operator==(const RunService&, const RunService&) = default;
};  // 90
struct SendBluetooth {
    CommandItems items;
    friend bool operator==(const SendBluetooth&, const SendBluetooth&) = default;
};  // 91
struct ServiceSettings {
    friend bool operator==(const ServiceSettings&, const ServiceSettings&) = default;
};  // 92
struct WorkspaceMenu {
    CommandItems items;
    friend bool operator==(const WorkspaceMenu&, const WorkspaceMenu&) = default;
};  // 93
struct AddToWorkspace {
    std::uint64_t workspace{0};
    CommandItems items;
    friend bool operator==(const AddToWorkspace&, const AddToWorkspace&) = default;
};  // 94
struct NewWorkspace {
    CommandItems items;
    friend bool operator==(const NewWorkspace&, const NewWorkspace&) = default;
};  // 95
struct RemoveFromWorkspace {
    std::uint64_t workspace{0};
    CommandItems items;
    friend bool operator==(const RemoveFromWorkspace&, const RemoveFromWorkspace&) = default;
};  // 96
struct RenameWorkspace {
    std::uint64_t workspace{0};
    friend bool operator==(const RenameWorkspace&, const RenameWorkspace&) = default;
};  // 97
struct ExportWorkspace {
    std::uint64_t workspace{0};
    friend bool operator==(const ExportWorkspace&, const ExportWorkspace&) = default;
};  // 98
struct ManageWorkspaces {
    std::optional<std::uint64_t> workspace;  // none: the manager opens as its own button opens it
    std::uint8_t page{0};
    friend bool operator==(const ManageWorkspaces&, const ManageWorkspaces&) = default;
};  // 99
struct DeleteWorkspace {
    std::uint64_t workspace{0};
    friend bool operator==(const DeleteWorkspace&, const DeleteWorkspace&) = default;
};  // 100
struct DeleteWorkspaceItems {
    std::uint64_t workspace{0};
    CommandItems items;
    friend bool operator==(const DeleteWorkspaceItems&, const DeleteWorkspaceItems&) = default;
};  // 101
// pins the selected items, or unpins them when all are pinned.
struct TogglePin {
    friend bool operator==(const TogglePin&, const TogglePin&) = default;
};  // 102
// sends the items with a "Share with" sender: "email", "kdeconnect:" + device, "bluetooth".
struct SendToSender {
    std::string id;
    CommandItems items;
    friend bool operator==(const SendToSender&, const SendToSender&) = default;
};  // 103
// sharing did not open; the text is not shown.
struct ShareFailed {
    std::string text;
    friend bool operator==(const ShareFailed&, const ShareFailed&) = default;
};  // 104
// the application the program uses for a kind (`kind` 0 to 7, in AppKind's order); none
// gives the kind back to the desktop's default.
struct SetKindApp {
    std::uint8_t kind{0};
    std::optional<std::string> app;
    friend bool operator==(const SetKindApp&, const SetKindApp&) = default;
};  // 105
// asks to make the application the desktop's default for the item's file type.
struct AskSystemDefault {
    std::filesystem::path item;
    std::string app;
    friend bool operator==(const AskSystemDefault&, const AskSystemDefault&) = default;
};  // 106
}  // namespace command

using Command = std::variant<
    // clang-format off
    command::Open,
    command::AddSelectionToCopyList,
    command::AddToCopyList,
    command::OpenWithMenu,
    command::OpenWithApp,
    command::PickOpenWithApp,
    command::ShowOpenWith,
    command::PickTypeDefault,
    command::SetTypeDefault,
    command::TypeDefaultMenu,
    command::OpenInNewTab,
    command::OpenInOtherPane,
    command::GoTo,
    command::QuickLook,
    command::CopyPath,
    command::OpenInEditor,
    command::ShowInFolder,
    command::Reveal,
    command::Properties,
    command::CopyItems,
    command::CutItems,
    command::Paste,
    command::Duplicate,
    command::MoveToNewFolder,
    command::SelectAll,
    command::NewFolder,
    command::NewFile,
    command::SetSearchScope,
    command::SetHiddenMode,
    command::RerunSearch,
    command::OpenInTerminal,
    command::Rename,
    command::BatchRename,
    command::Trash,
    command::RenameAlias,
    command::RenameAliasForm1,
    command::ResetAlias,
    command::DeleteImmediately,
    command::SecureDelete,
    command::Mount,
    command::Eject,
    command::ShareTo,
    command::ForgetServer,
    command::AppMenu,
    command::RunAction,
    command::PutBack,
    command::Disconnect,
    command::ExtractHere,
    command::ExtractTo,
    command::Compress,
    command::HidePlace,
    command::GoToFolder,
    command::SortBy,
    command::SortDirection,
    command::GroupBy,
    command::FoldersFirst,
    command::ResetView,
    command::ActivateTab,
    command::DuplicateTab,
    command::TransferToOtherPane,
    command::MoveTab,
    command::MoveTabToOtherPane,
    command::MergePanes,
    command::CloseTab,
    command::CloseOtherTabs,
    command::CloseTabsToRight,
    command::Unpin,
    command::EditTags,
    command::CopyPathMenu,
    command::CopyText,
    command::TagsMenu,
    command::ToggleTag,
    command::RemoveAllTags,
    command::RenameTag,
    command::SetTagColor,
    command::DeleteTag,
    command::UnpinPath,
    command::RenamePinAlias,
    command::ShareMenu,
    command::ShareMoreMenu,
    command::AiAction,
    command::ServicesMenu,
    command::OrganizeMenu,
    command::ConvertMenu,
    command::ConvertTo,
    command::SetWallpaper,
    command::EditInfo,
    command::StripMetadata,
    command::ConvertOptions,
    command::Checksum,
    command::RunService,
    command::SendBluetooth,
    command::ServiceSettings,
    command::WorkspaceMenu,
    command::AddToWorkspace,
    command::NewWorkspace,
    command::RemoveFromWorkspace,
    command::RenameWorkspace,
    command::ExportWorkspace,
    command::ManageWorkspaces,
    command::DeleteWorkspace,
    command::DeleteWorkspaceItems,
    command::TogglePin,
    command::SendToSender,
    command::ShareFailed,
    command::SetKindApp,
    command::AskSystemDefault
    // clang-format on
    >;

inline constexpr std::size_t kCommandCount = 107;
static_assert(std::variant_size_v<Command> == kCommandCount);

// The command's number, 0 to 106.
inline std::size_t command_number(const Command& command) {
    return command.index();
}
// The variant's name as the code spells it ("OpenWithMenu"), for log lines.
std::string_view command_name(const Command& command);

// Whether the command builds a list of rows that its entry shows as a submenu instead of
// acting: Open With, an application-menu group, Copy Path, Tags, Send to Device, Share,
// Services, the items menu, Convert, Add to Workspace, and the assistant's two menus.
bool opens_submenu(const Command& command);

}  // namespace quillon::app::menus
