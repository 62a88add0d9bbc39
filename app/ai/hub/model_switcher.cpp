#include "app/ai/hub/model_switcher.h"

#include <algorithm>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/hub.h"
#include "search/list_filter.h"

namespace quillon::app::ai::hub {

std::vector<ModelSwitcherGroup> model_switcher_list(AiHub& hub, std::string_view query, const CopyLookup& text) {
    const std::vector<::quillon::ai::ProviderConfig> providers = ensure_ai_settings(hub).providers;
    const ModelListEntry unlisted;
    std::vector<ModelSwitcherGroup> groups;
    groups.reserve(providers.size());
    for (const ::quillon::ai::ProviderConfig& provider : providers) {
        const auto found = hub.model_lists.find(provider.id);
        const ModelListEntry& entry = found == hub.model_lists.end() ? unlisted : found->second;

        // A provider not listed yet, or whose listing failed, still offers its own model.
        std::vector<std::string_view> candidates(entry.models.begin(), entry.models.end());
        if (std::ranges::find(candidates, std::string_view(provider.model)) == candidates.end())
            candidates.insert(candidates.begin(), provider.model);

        // The filter answers best first; the rows keep the listing's order.
        std::vector<std::size_t> kept = ::quillon::search::fuzzy_filter_items(query, candidates);
        std::ranges::sort(kept);

        ModelSwitcherGroup group;
        group.kind_label = std::string(provider_kind_label(provider.kind));
        group.locality = text(lumenforge::providers::is_local_kind(provider.kind) ? "on_this_computer" : "online");
        if (entry.loading)
            group.status = text("models_loading");
        else if (entry.error)
            group.status = settings::fill_placeholder(text("models_failed"), "{error}", *entry.error);
        group.rows.reserve(kept.size());
        for (const std::size_t index : kept)
            group.rows.push_back(ModelRow{.provider = provider.id, .model = std::string(candidates[index])});
        groups.push_back(std::move(group));
    }
    return groups;
}

CopyLookup ai_copy_text(const settings::CopyCatalog& catalog) {
    return [catalog = &catalog](std::string_view key) { return ai_text(*catalog, key); };
}

std::string_view provider_kind_label(lumenforge::providers::ProviderKind kind) {
    switch (kind) {
        case lumenforge::providers::ProviderKind::Ollama:
            return "Ollama";
        case lumenforge::providers::ProviderKind::OllamaCloud:
            return "Ollama Cloud";
        case lumenforge::providers::ProviderKind::LmStudio:
            return "LM Studio";
        case lumenforge::providers::ProviderKind::OpenAi:
            return "OpenAI";
        case lumenforge::providers::ProviderKind::Anthropic:
            return "Anthropic";
        case lumenforge::providers::ProviderKind::Gemini:
            return "Google Gemini";
        case lumenforge::providers::ProviderKind::DeepSeek:
            return "DeepSeek";
        case lumenforge::providers::ProviderKind::Mistral:
            return "Mistral AI";
        case lumenforge::providers::ProviderKind::Xai:
            return "xAI Grok";
    }
    return "Ollama";
}

}  // namespace quillon::app::ai::hub
