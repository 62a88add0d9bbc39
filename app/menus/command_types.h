#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What a popup menu's row or a command button runs: a command of the command table
// (app/settings/command_table.h), named by its id, with what the row carries beyond it
// (the entry the menu was opened on, a chosen application, a tag, a place) as a typed
// payload beside the id. The window's dispatcher runs it as it runs a key's command,
// behind the same guard (app/window/commands/command_dispatch.h).
namespace quillon::app::settings {
enum class CommandId : std::uint8_t;
}  // namespace quillon::app::settings

namespace quillon::app::menus {

// The paths a menu was built for.
using CommandItems = std::vector<std::filesystem::path>;

// What the assistant's rows do: the first two build its submenus, the others are what
// the submenus' entries run.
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

namespace payload {

// The entry a menu was opened on, or the place, archive or folder a row names.
struct Entry {
    std::filesystem::path target{};
    bool is_file{false};
    friend bool operator==(const Entry&, const Entry&) = default;
};
// The items a row acts on.
struct Items {
    CommandItems items{};
    friend bool operator==(const Items&, const Items&) = default;
};
// A name the row chose (an application, a tag, a service, a sender, a drive, a server's
// address, a place's key) and the items it acts on, if any.
struct Named {
    std::string name{};
    CommandItems items{};
    friend bool operator==(const Named&, const Named&) = default;
};
// One of a fixed set of choices (a sort key, a hidden-files mode, a colour, a form of the
// copied text, an application kind), numbered as the command reads it, with the items and
// the name that go with it, if any.
struct Choice {
    std::uint8_t value{0};
    CommandItems items{};
    std::optional<std::string> name{};
    friend bool operator==(const Choice&, const Choice&) = default;
};
// A tab or a workspace by its id, with the items a workspace row acts on.
struct Numbered {
    std::uint64_t number{0};
    CommandItems items{};
    friend bool operator==(const Numbered&, const Numbered&) = default;
};
// One of the assistant's actions on the items.
struct Assistant {
    AiMenuAction action{AiMenuAction::SelectionMenu};
    CommandItems items{};
    friend bool operator==(const Assistant&, const Assistant&) = default;
};
// A menu-bar item in the popup form of the menu bar: the command it runs, as the menu bar
// runs it.
struct MenuBar {
    settings::CommandId command{};
    friend bool operator==(const MenuBar&, const MenuBar&) = default;
};

}  // namespace payload

using CommandPayload = std::variant<std::monostate, payload::Entry, payload::Items, payload::Named, payload::Choice,
                                    payload::Numbered, payload::Assistant, payload::MenuBar>;

// A command with what it acts on.
struct CommandCall {
    settings::CommandId id{};
    CommandPayload payload;
    friend bool operator==(const CommandCall&, const CommandCall&) = default;
};

// The call of the command `name` names in the table; a name outside it is a programming
// error.
CommandCall command_call(std::string_view name, CommandPayload payload = {});
CommandCall command_call(settings::CommandId id, CommandPayload payload = {});

// The command's row name ("open_with_menu"), for log lines.
std::string_view command_name(const CommandCall& command);

// Whether a row of the command builds a list of rows that it shows as a submenu instead
// of acting: Open With, an application-menu group, Copy Path, Tags, Send to Device, Share,
// Services, the items menu, Convert, Add to Workspace, and the assistant's two menus.
bool opens_submenu(const CommandCall& command);

}  // namespace quillon::app::menus
