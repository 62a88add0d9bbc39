/*
 * Changes and reads the assistant settings that several hubs share through one record. Each change
 * goes through change_settings, which loads the record, applies the edit, writes the file,
 * refreshes the knowledge set-up and redraws the hubs, in that order. The reads load the record on
 * demand and return values of their own, so a caller never holds a reference into the shared
 * settings. Hubs enter the redraw list through join_shared_settings and are held there weakly.
 */
#include "app/ai/hub/settings_changes.h"

#include <algorithm>
#include <utility>

#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/knowledge/hookup.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;

constexpr std::string_view kLog = "quillon::ai";

// Every hub that holds the settings record draws anew: this one and the others still open.
void redraw_sharing_hubs(AiHub& hub, HubCx& cx) {
    cx.notify();
    std::vector<uikit::WeakHandle<AiHub>>& hubs = hub.ai_settings->hubs;
    // Hubs that have closed leave their weak handles behind; they are dropped here, as nothing
    // else in these functions removes them.
    std::erase_if(hubs, [](const uikit::WeakHandle<AiHub>& other) { return !other.upgrade(); });
    // The loop runs over a copy, so a change to the shared list during an update cannot invalidate
    // the iteration.
    const std::vector<uikit::WeakHandle<AiHub>> others = hubs;
    for (const uikit::WeakHandle<AiHub>& other : others) {
        // This hub was already notified through its own context above and is in the middle of its
        // update.
        if (other.id() == cx.entity_id()) continue;
        if (std::optional<HubHandle> strong = other.upgrade())
            cx.app().update(*strong, [](AiHub&, HubCx& other_cx) { other_cx.notify(); });
    }
}

// The steps every change shares: the settings loaded, the one field changed, ai.toml
// written whole when a settings file is known, the knowledge set-up looked at again and
// the hubs redrawn. A failed write is logged once and changes nothing else.
template <typename Change>
void change_settings(AiHub& hub, HubCx& cx, Change&& change) {
    // Must come first: it provides the record that hub.ai_settings points to, which the next line
    // dereferences. The reference leads into that shared record, so the edit is visible to every
    // hub holding it at once, before anything is written.
    store::AiSettings& settings = ensure_ai_settings(hub);
    const std::optional<stdfs::path> file = hub.ai_settings->path;
    std::forward<Change>(change)(settings);
    if (file) {
        if (auto written = store::write_ai_settings(*file, settings); !written)
            QLOG_WARN(kLog, "ai.toml save {}: {}", lossy_utf8(file->native()), written.error().text);
    }
    // Runs after the edit so that it works from the new settings. save_provider depends on this
    // order: it resets the knowledge set-up inside its edit and leaves the rest to this call.
    refresh_knowledge(hub, cx);
    redraw_sharing_hubs(hub, cx);
}

}  // namespace

// ---- Changes.

void change_ai_settings(AiHub& hub, HubCx& cx, const std::function<void(store::AiSettings&)>& change) {
    // The function must not be empty: calling it would throw before the file is written or a hub
    // redrawn.
    change_settings(hub, cx, change);
}

void save_provider(AiHub& hub, HubCx& cx, store::ProviderConfig provider) {
    change_settings(hub, cx, [&](store::AiSettings& settings) {
        // Copied because the provider is moved from on the next line, while its id is still needed
        // for the comparison below.
        const std::string id = provider.id;
        store::upsert_provider(settings, std::move(provider));
        // Its key may have changed, which the embedder's record does not show: the local
        // index is handed the embedder again.
        const store::ProviderConfig* embedding = store::pick_embedding_provider(settings.providers);
        // The embedder is picked from the list as it stands after the save, so a provider that has
        // just become the embedder counts as well. Saving a provider that is not the picked one
        // leaves the set-up alone.
        if (embedding != nullptr && embedding->id == id && hub.knowledge) hub.knowledge->knowledge_setup.reset();
    });
}

void remove_provider(AiHub& hub, HubCx& cx, const std::string& id) {
    change_settings(hub, cx, [&](store::AiSettings& settings) {
        std::erase_if(settings.providers, [&](const store::ProviderConfig& provider) { return provider.id == id; });
        // With providers a, b and c and b as the default, removing b makes a the default, while
        // removing c leaves b. Removing the last provider clears a default that named it.
        if (settings.default_provider != id) return;
        if (settings.providers.empty())
            settings.default_provider.reset();
        else
            settings.default_provider = settings.providers.front().id;
    });
}

void set_default_provider(AiHub& hub, HubCx& cx, const std::string& id) {
    change_settings(hub, cx, [&](store::AiSettings& settings) { settings.default_provider = id; });
}

void remove_folder_rule(AiHub& hub, HubCx& cx, const stdfs::path& path) {
    change_settings(hub, cx, [&](store::AiSettings& settings) { store::remove_folder_rules(settings, path); });
}

void set_folder_rule(AiHub& hub, HubCx& cx, const stdfs::path& path, store::FolderAccess rule) {
    change_settings(hub, cx, [&](store::AiSettings& settings) {
        std::vector<store::FolderRule>& rules = settings.folder_rules;
        const auto first =
            std::ranges::find_if(rules, [&](const store::FolderRule& held) { return same_path(held.path, path); });
        if (first == rules.end()) {
            rules.push_back({path, rule});
            return;
        }
        // The first rule is the one folder_rule_of reports, so it takes the new value and keeps
        // its place in the list.
        first->rule = rule;
        const auto kept = static_cast<std::size_t>(first - rules.begin());
        std::vector<store::FolderRule> left;
        left.reserve(rules.size());
        // Everything up to the kept index stays, since no earlier rule matches; after it, only
        // rules for other folders are moved over. For folders A, B, A, C and a new rule for A, the
        // kept index is 0, the entry at index 2 is dropped and A, B, C remain.
        for (std::size_t i = 0; i < rules.size(); ++i)
            if (i <= kept || !same_path(rules[i].path, path)) left.push_back(std::move(rules[i]));
        rules = std::move(left);
    });
}

std::optional<store::FolderAccess> folder_rule_of(AiHub& hub, const stdfs::path& path) {
    // Returns at the first match, the same entry set_folder_rule updates, so a rule just set is
    // the one read back.
    for (const store::FolderRule& held : ensure_ai_settings(hub).folder_rules)
        if (same_path(held.path, path)) return held.rule;
    return std::nullopt;
}

void set_privacy_mode(AiHub& hub, HubCx& cx, bool on) {
    change_settings(hub, cx, [on](store::AiSettings& settings) { settings.privacy_mode = on; });
}

void set_knowledge_default(AiHub& hub, HubCx& cx, bool on) {
    change_settings(hub, cx, [on](store::AiSettings& settings) { settings.knowledge_default = on; });
}

void toggle_privacy_mode(AiHub& hub, HubCx& cx, bool shown) {
    change_settings(hub, cx, [shown](store::AiSettings& settings) { settings.privacy_mode = !shown; });
}

void toggle_mcp(AiHub& hub, HubCx& cx, bool shown) {
    change_settings(hub, cx, [shown](store::AiSettings& settings) { settings.mcp = !shown; });
}

void toggle_humanize(AiHub& hub, HubCx& cx, bool shown) {
    change_settings(hub, cx, [shown](store::AiSettings& settings) { settings.humanize = !shown; });
}

void toggle_knowledge_default(AiHub& hub, HubCx& cx, bool shown) {
    change_settings(hub, cx, [shown](store::AiSettings& settings) { settings.knowledge_default = !shown; });
}

void dismiss_tarnwel_offer(AiHub& hub, HubCx& cx) {
    change_settings(hub, cx, [](store::AiSettings& settings) { settings.tarnwel_offer_dismissed = true; });
}

void record_cleanup_ack(AiHub& hub, HubCx& cx, const TaskToken& token) {
    // The acknowledgement is stored whatever the token says; only ending the task depends on it.
    // The text "1" is what cleanup_inputs compares with, so the two must change together.
    change_settings(hub, cx, [](store::AiSettings& settings) { settings.cleanup_ack = "1"; });
    with_own_task(hub, token, [&] { cancel_task(hub, cx); });
}

void remove_knowledge_folder(AiHub& hub, HubCx& cx, const stdfs::path& folder) {
    change_settings(hub, cx, [&](store::AiSettings& settings) {
        std::erase_if(settings.knowledge, [&](const stdfs::path& kept) { return same_path(kept, folder); });
    });
}

void join_shared_settings(AiHub& hub, HubCx& cx) {
    // A record the hub already has is kept, so joining again does not discard settings that other
    // hubs share.
    if (!hub.ai_settings) hub.ai_settings = make_shared_ai_settings(hub.settings_path);
    std::vector<uikit::WeakHandle<AiHub>>& hubs = hub.ai_settings->hubs;
    const uikit::WeakHandle<AiHub> self = cx.weak_handle();
    // The check makes repeated joins harmless; a second entry would notify the hub twice per
    // change. The handle is weak because the hub holds the record, and a strong one back would
    // keep both alive.
    if (std::ranges::find(hubs, self) == hubs.end()) hubs.push_back(self);
}

// ---- Reads.

store::AiSettings read_ai_settings_copy(AiHub& hub) {
    return ensure_ai_settings(hub);
}

ProvidersPageState providers_page_state(AiHub& hub) {
    ProvidersPageState state;
    state.settings = ensure_ai_settings(hub);
    // Only the id and model are taken from the resolved provider. When none is resolved, in_chat
    // stays empty and the page still gets the settings.
    if (std::optional<store::ProviderConfig> provider = resolve_chat_provider(hub))
        state.in_chat = ChatProviderChoice{std::move(provider->id), std::move(provider->model)};
    return state;
}

std::optional<store::ProviderConfig> chat_provider_config(AiHub& hub) {
    return resolve_chat_provider(hub);
}

std::shared_ptr<lumenforge::providers::ProviderRuntime> hub_provider_runtime(AiHub& hub) {
    // Tested before the stored runtime, so one made earlier is not handed out either while the
    // assistant is off. Once made, the same runtime is shared by later callers.
    if (!hub.ai_enabled) return nullptr;
    if (!hub.provider_runtime) hub.provider_runtime = lumenforge::providers::new_provider_runtime();
    return hub.provider_runtime;
}

CleanupInputs cleanup_inputs(AiHub& hub) {
    CleanupInputs inputs;
    // An unset value or any text other than "1" counts as not acknowledged.
    inputs.acknowledged = ensure_ai_settings(hub).cleanup_ack == "1";
    inputs.own_folders = own_data_folders(hub);
    inputs.policy = hub_privacy_policy(hub);
    return inputs;
}

PrivacyInputs privacy_inputs(AiHub& hub) {
    PrivacyInputs inputs;
    inputs.policy = hub_privacy_policy(hub);
    // Decided afresh on each call for the provider of the open chat, so the answer should be read
    // again after the chat or its provider changes.
    inputs.provider_is_remote = chat_provider_is_remote(hub);
    return inputs;
}

bool privacy_mode_on(AiHub& hub) {
    return ensure_ai_settings(hub).privacy_mode;
}

}  // namespace quillon::app::ai::hub
