#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ai/config.h"
#include "app/ai/hub/hub.h"

namespace lumenforge::providers {
class ProviderRuntime;
}  // namespace lumenforge::providers

// The assistant's settings as the views change and read them. Every control that changes
// an AI setting runs one operation here inside an update of its hub: the one field
// changes in the record all hubs share, ai.toml is written whole beside settings.toml
// (a failed write is logged and the change stays in memory), the knowledge set-up is
// looked at again and every hub holding the record redraws. Views never write ai.toml
// and never keep the settings: they draw from the reads below.
namespace quillon::app::ai::hub {

// ---- Changes. Each takes what the control showed or names; none answers.

// Replaces the provider with the same id where it stands, else appends it; the first
// provider of an empty list becomes the default one.
void save_provider(AiHub& hub, HubCx& cx, ::quillon::ai::ProviderConfig provider);
// Drops every provider with the id; a default naming it moves to the first one left.
void remove_provider(AiHub& hub, HubCx& cx, const std::string& id);
// Stores the id as the default provider, unchecked.
void set_default_provider(AiHub& hub, HubCx& cx, const std::string& id);
// Drops every folder rule for the path, compared component by component.
void remove_folder_rule(AiHub& hub, HubCx& cx, const std::filesystem::path& path);
// Gives the folder the rule: its first rule takes it where it stands and any other rule
// for the folder goes; a folder without one gets it at the end of the list.
void set_folder_rule(AiHub& hub, HubCx& cx, const std::filesystem::path& path, ::quillon::ai::FolderAccess rule);
// The rule the folder itself has (its first), none without one; rules of the folders
// around it do not count.
std::optional<::quillon::ai::FolderAccess> folder_rule_of(AiHub& hub, const std::filesystem::path& path);
// The settings page's switches: the value sent is stored.
void set_privacy_mode(AiHub& hub, HubCx& cx, bool on);
void set_knowledge_default(AiHub& hub, HubCx& cx, bool on);
// The assistant window's switches: the opposite of the value the switch showed is
// stored, so two clicks before the next frame store the same value.
void toggle_privacy_mode(AiHub& hub, HubCx& cx, bool shown);
void toggle_mcp(AiHub& hub, HubCx& cx, bool shown);
void toggle_humanize(AiHub& hub, HubCx& cx, bool shown);
void toggle_knowledge_default(AiHub& hub, HubCx& cx, bool shown);
// The sibling application's knowledge offer, put off.
void dismiss_tarnwel_offer(AiHub& hub, HubCx& cx);
// The clean-up notice was acknowledged on the sheet of the clean-up with `token`, which
// ends while it is still the running folder task; any other task is left alone.
void record_cleanup_ack(AiHub& hub, HubCx& cx, const TaskToken& token);
// Drops every knowledge folder equal to the path, compared component by component.
void remove_knowledge_folder(AiHub& hub, HubCx& cx, const std::filesystem::path& folder);

// The common steps of every change above, for a change of its own: `change` edits the
// shared settings, ai.toml is written whole (a failure logged, the change kept), the
// knowledge set-up is looked at again and every hub sharing the record redraws.
void change_ai_settings(AiHub& hub, HubCx& cx, const std::function<void(::quillon::ai::AiSettings&)>& change);

// Makes the hub one of those that share its settings record, each redrawn after a change
// made through any of them.
void join_shared_settings(AiHub& hub, HubCx& cx);

// ---- Reads for drawing; each changes nothing in the hub unless it says so.

// A copy of the whole settings.
::quillon::ai::AiSettings read_ai_settings_copy(AiHub& hub);

// The open chat's provider by its id and model.
struct ChatProviderChoice {
    std::string id;
    std::string model;

    bool operator==(const ChatProviderChoice&) const = default;
};

// What the assistant window's providers page draws.
struct ProvidersPageState {
    ::quillon::ai::AiSettings settings;
    std::optional<ChatProviderChoice> in_chat;  // none: the chat has no usable provider
};
ProvidersPageState providers_page_state(AiHub& hub);

// The provider that answers the open chat, with the chat's model; none without one.
std::optional<::quillon::ai::ProviderConfig> chat_provider_config(AiHub& hub);

// The hub's provider runtime, made now when there is none yet; none while the assistant
// is off, when nothing is made.
std::shared_ptr<lumenforge::providers::ProviderRuntime> hub_provider_runtime(AiHub& hub);

// What a clean-up review starts from.
struct CleanupInputs {
    std::vector<std::filesystem::path> own_folders;
    ::quillon::ai::PrivacyPolicy policy;
    bool acknowledged = false;  // the notice was acknowledged before
};
CleanupInputs cleanup_inputs(AiHub& hub);

// What the assistant's folder commands and an organize task start from.
struct PrivacyInputs {
    ::quillon::ai::PrivacyPolicy policy;
    bool provider_is_remote = true;  // the open chat's provider sends files off this computer
};
PrivacyInputs privacy_inputs(AiHub& hub);

bool privacy_mode_on(AiHub& hub);

}  // namespace quillon::app::ai::hub
