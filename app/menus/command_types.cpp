/*
 * Builds command calls from a name or an id and answers questions about them from the command
 * table's row for that id.
 */
#include "app/menus/command_types.h"

#include <utility>

#include "app/settings/command_table.h"

namespace quillon::app::menus {

// The name is resolved once here; the call keeps only the id.
CommandCall command_call(std::string_view name, CommandPayload payload) {
    return {settings::command_named(name), std::move(payload)};
}

CommandCall command_call(settings::CommandId id, CommandPayload payload) {
    return {id, std::move(payload)};
}

std::string_view command_name(const CommandCall& command) {
    return settings::command_row(command.id).name;
}

bool opens_submenu(const CommandCall& command) {
    return settings::command_row(command.id).opens_submenu;
}

}  // namespace quillon::app::menus
