#include "app/ai/hub/model_lists.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ai/config.h"
#include "app/ai/hub/activity.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/hub/one_shot.h"
#include "core/ascii.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "uikit/exec/channel.h"

namespace quillon::app::ai::hub {
namespace {

namespace providers = lumenforge::providers;
using providers::ProviderKind;

bool contains_any(std::string_view name, std::initializer_list<std::string_view> parts) {
    return std::ranges::any_of(parts, [&](std::string_view part) { return name.find(part) != std::string_view::npos; });
}

ModelListEntry& entry_for(AiHub& hub, std::string_view provider_id) {
    return hub.model_lists[std::string(provider_id)];
}

}  // namespace

ModelSource model_source(const providers::ProviderSpec& spec) {
    return ModelSource{.kind = spec.kind, .base_url = spec.base_url};
}

void refresh_model_lists(AiHub& hub, HubCx& cx) {
    const std::vector<::quillon::ai::ProviderConfig> configured = ensure_ai_settings(hub).providers;
    const uikit::TimePoint now = cx.app().now();
    for (const ::quillon::ai::ProviderConfig& provider : configured) {
        providers::ProviderSpec spec = ::quillon::ai::resolve_provider_spec(provider, std::nullopt);
        const ModelSource source = model_source(spec);
        ModelListEntry& entry = entry_for(hub, provider.id);
        if (entry.loading) continue;
        // The id now names another server: what the entry holds is that server's.
        if (entry.fetched_from && *entry.fetched_from != source) entry = ModelListEntry{};
        if (entry.fetched_at) {
            const uikit::Duration since = now < *entry.fetched_at ? uikit::Duration::zero() : now - *entry.fetched_at;
            if (since < kModelListFresh) continue;
        }
        if (!hub.ai_enabled) continue;
        if (!hub.provider_runtime) hub.provider_runtime = providers::new_provider_runtime();
        std::shared_ptr<providers::ProviderRuntime> runtime = hub.provider_runtime;
        entry.loading = true;
        const std::uint64_t activity =
            start_activity(hub, cx, ActivityKind::Models, ai_text(hub.copy, "activity_models"));
        const bool online = !providers::is_local_kind(spec.kind);
        cx.spawn([id = provider.id, spec = std::move(spec), runtime = std::move(runtime), activity, online](
                     uikit::WeakHandle<AiHub> weak, uikit::AsyncCtx acx) mutable {
              return model_lists_task(std::move(id), std::move(spec), std::move(runtime), activity, online,
                                      std::move(weak), acx);
          }).detach();
    }
}

uikit::Task<void> model_lists_task(std::string provider_id, providers::ProviderSpec spec,
                                   std::shared_ptr<providers::ProviderRuntime> runtime, std::uint64_t activity_id,
                                   bool online, uikit::WeakHandle<AiHub> hub, uikit::AsyncCtx acx) {
    const ModelSource source = model_source(spec);
    if (online) spec.api_key = co_await read_model_list_key(acx.background(), provider_id);
    uikit::Receiver<providers::ModelListResult> listing(runtime->list_models(spec));
    std::optional<providers::ModelListResult> answer = co_await listing.recv();
    // No answer: the runtime dropped the request.
    providers::ModelListResult result =
        answer ? std::move(*answer) : std::unexpected(providers::ProviderError(providers::ProviderError::Stopped{}));
    std::vector<std::string> names = result ? *result : std::vector<std::string>{};
    const auto stored = acx.update(hub, [&](AiHub& h, HubCx& cx) {
        store_model_list(h, cx, provider_id, source, std::move(result), activity_id);
    });
    if (!stored || names.empty()) co_return;
    uikit::Receiver<providers::CapabilityTable> capabilities(runtime->model_capabilities(spec, std::move(names)));
    if (std::optional<providers::CapabilityTable> table = co_await capabilities.recv()) {
        (void)acx.update(
            hub, [&](AiHub& h, HubCx&) { store_model_capabilities(h, provider_id, source, std::move(*table)); });
    }
}

void store_model_list(AiHub& hub, HubCx& cx, std::string_view provider_id, ModelSource source,
                      providers::ModelListResult result, std::uint64_t activity_id) {
    ModelListEntry& entry = entry_for(hub, provider_id);
    entry.loading = false;
    entry.fetched_at = cx.app().now();
    if (result) {
        entry.models = std::move(*result);
        entry.error.reset();
    } else {
        entry.error = result.error().text();
    }
    entry.fetched_from = std::move(source);
    if (entry.error) {
        finish_activity(
            hub, cx, activity_id,
            settings::fill_placeholder(ai_text(hub.copy, "activity_models_failed"), "{error}", *entry.error));
    } else {
        remove_activity(hub, cx, activity_id);
    }
    cx.notify();
}

void store_model_capabilities(AiHub& hub, std::string_view provider_id, ModelSource source,
                              providers::CapabilityTable table) {
    ModelListEntry& entry = entry_for(hub, provider_id);
    entry.capabilities = std::move(table);
    entry.capabilities_from = std::move(source);
}

bool model_sees_pictures(const AiHub& hub, std::string_view provider_id, const providers::ProviderSpec& spec) {
    if (const auto it = hub.model_lists.find(std::string(provider_id)); it != hub.model_lists.end()) {
        const ModelListEntry& entry = it->second;
        // Answers of another server say nothing about this one's models.
        if (!entry.capabilities.empty() && entry.capabilities_from == model_source(spec)) {
            if (const auto found = entry.capabilities.find(spec.model); found != entry.capabilities.end())
                return found->second;
        }
    }
    return model_name_sees_pictures(spec.kind, spec.model);
}

bool model_name_sees_pictures(ProviderKind kind, std::string_view model) {
    const std::string name = ascii_lower(model);
    switch (kind) {
        case ProviderKind::Ollama:
        case ProviderKind::OllamaCloud:
        case ProviderKind::LmStudio:
            return contains_any(
                name, {"vision", "llava", "-vl", "vl:", "vl-", "gemma3", "gemma-3", "minicpm-v", "moondream", "llama4",
                       "llama-4", "pixtral", "mistral-small3", "granite3.2-vision"});
        case ProviderKind::OpenAi:
            if (name.starts_with("gpt-3")) return false;
            return !contains_any(name, {"gpt-oss", "o1-mini", "o3-mini", "instruct", "embedding"});
        case ProviderKind::Anthropic:
        case ProviderKind::Gemini:
            return true;
        case ProviderKind::DeepSeek:
            return false;
        case ProviderKind::Mistral:
            return contains_any(name, {"pixtral", "mistral-medium", "mistral-small"});
        case ProviderKind::Xai:
            return contains_any(name, {"vision", "grok-4", "grok-5"});
    }
    return false;
}

void read_switcher_rows(AiHub& hub, HubCx&, std::string_view query, const CopyLookup& text,
                        std::vector<ModelSwitcherGroup>& rows) {
    rows = model_switcher_list(hub, query, text);
}

void read_switcher_choices(AiHub& hub, HubCx&, std::string_view query, std::vector<ModelRow>& choices) {
    const CopyLookup unseen = [](std::string_view) { return std::string(); };
    choices = flatten_switcher_rows(model_switcher_list(hub, query, unseen));
}

std::vector<ModelRow> flatten_switcher_rows(const std::vector<ModelSwitcherGroup>& groups) {
    std::vector<ModelRow> rows;
    for (const ModelSwitcherGroup& group : groups) rows.insert(rows.end(), group.rows.begin(), group.rows.end());
    return rows;
}

}  // namespace quillon::app::ai::hub
