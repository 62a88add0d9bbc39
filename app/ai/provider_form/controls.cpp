#include "app/ai/provider_form/controls.h"

#include <algorithm>
#include <optional>

#include "ai/config.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/providers.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/provider_form/form.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

namespace quillon::app::ai::provider_form {

void make_default_action(AiHost& host, const std::string& id) {
    const AssistantRecord& assistant = host.record();
    if (!assistant.hub) return;
    host.app().update(*assistant.hub,
                      [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::set_default_provider(hub, hcx, id); });
}

void edit_provider_action(AiHost& host, const std::string& id) {
    open_provider_form(host, id);
}

void add_provider_action(AiHost& host) {
    open_provider_form(host, std::nullopt);
}

void remove_provider_action(AiHost& host, const std::string& id) {
    const AssistantRecord& assistant = host.record();
    if (!assistant.hub) return;
    const bool keeps_key = host.app().update(*assistant.hub, [&](hub::AiHub& hub, hub::HubCx& hcx) {
        const ::quillon::ai::AiSettings settings = hub::read_ai_settings_copy(hub);
        const bool online = std::ranges::any_of(settings.providers, [&](const ::quillon::ai::ProviderConfig& p) {
            return p.id == id && !lumenforge::providers::is_local_kind(p.kind);
        });
        hub::remove_provider(hub, hcx, id);
        return online;
    });
    // The provider is gone from the settings before its key goes.
    if (keeps_key) hub::delete_provider_key(hub::provider_key_queue(host.app()), id);
}

void remove_folder_rule_action(AiHost& host, const std::filesystem::path& path) {
    const AssistantRecord& assistant = host.record();
    if (!assistant.hub) return;
    host.app().update(*assistant.hub, [&](hub::AiHub& hub, hub::HubCx& hcx) { remove_folder_rule(hub, hcx, path); });
}

}  // namespace quillon::app::ai::provider_form
