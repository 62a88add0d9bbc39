#pragma once

#include <filesystem>
#include <string>

namespace quillon::app::ai {
class AiHost;
}  // namespace quillon::app::ai

// What the buttons of the settings page's AI section do. Each body runs inside an update
// of the main window with the value its button captured when the section was drawn, and
// reaches the settings through the hub of the window's assistant record; a window without
// a hub does nothing.
// The section draws again from the settings after every change.
namespace quillon::app::ai::provider_form {

// "Make Default": stores `id` as the default provider, unchecked.
void make_default_action(AiHost& host, const std::string& id);

// "Edit": the provider form filled from the saved provider `id`.
void edit_provider_action(AiHost& host, const std::string& id);

// "Add Provider…": an empty provider form.
void add_provider_action(AiHost& host);

// "Remove" on a provider row, without asking: every provider with `id` leaves the list
// (a default naming it moves to the first one left) and ai.toml is written, even when no
// provider had that id any more. When one of them was of a kind that keeps an API key, the
// key stored under `id` is then removed in the background; nothing waits for it.
void remove_provider_action(AiHost& host, const std::string& id);

// "Remove" on a folder rule: every rule for `path`, compared component by component.
void remove_folder_rule_action(AiHost& host, const std::filesystem::path& path);

}  // namespace quillon::app::ai::provider_form
