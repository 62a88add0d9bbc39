/*
 * Answers fixed questions about a provider kind, each from its enum value alone, with no state
 * shared between calls. The name, address and key page come from switches, and the way back from a
 * name to a kind searches the same names, so the two directions cannot disagree. A new kind needs
 * a case in each switch and a place in kAllProviderKinds.
 */
#include "lumenforge-core/lf-providers/provider_spec.h"

namespace lumenforge::providers {

std::string_view provider_kind_name(ProviderKind kind) {
    switch (kind) {
        case ProviderKind::Ollama:
            return "ollama";
        case ProviderKind::OllamaCloud:
            return "ollama-cloud";
        case ProviderKind::LmStudio:
            return "lm-studio";
        case ProviderKind::OpenAi:
            return "open-ai";
        case ProviderKind::Anthropic:
            return "anthropic";
        case ProviderKind::Gemini:
            return "gemini";
        case ProviderKind::DeepSeek:
            return "deep-seek";
        case ProviderKind::Mistral:
            return "mistral";
        case ProviderKind::Xai:
            return "xai";
    }
    // Reached only by a value outside the enumerators, such as a cast from 9. The switch has no
    // default, which lets a compiler warn when a kind has no case.
    return "ollama";
}

// Compares byte for byte: "open-ai" gives OpenAi, while "openai", "Open-AI" and an empty name give
// nothing. A kind left out of kAllProviderKinds would have a name but could not be found by it.
std::optional<ProviderKind> provider_kind_from_name(std::string_view name) {
    for (ProviderKind kind : kAllProviderKinds)
        if (provider_kind_name(kind) == name) return kind;
    return std::nullopt;
}

std::string_view default_base_url(ProviderKind kind) {
    switch (kind) {
        case ProviderKind::Ollama:
            return "http://127.0.0.1:11434/v1";
        case ProviderKind::OllamaCloud:
            return "https://ollama.com/v1";
        case ProviderKind::LmStudio:
            return "http://127.0.0.1:1234/v1";
        case ProviderKind::OpenAi:
            return "https://api.openai.com/v1";
        case ProviderKind::Anthropic:
            return "https://api.anthropic.com/v1";
        case ProviderKind::Gemini:
            return "https://generativelanguage.googleapis.com/v1beta";
        case ProviderKind::DeepSeek:
            return "https://api.deepseek.com/v1";
        case ProviderKind::Mistral:
            return "https://api.mistral.ai/v1";
        case ProviderKind::Xai:
            return "https://api.x.ai/v1";
    }
    // The same address as Ollama's, in step with the fallback in provider_kind_name.
    return "http://127.0.0.1:11434/v1";
}

std::optional<std::string_view> provider_key_page(ProviderKind kind) {
    switch (kind) {
        case ProviderKind::Ollama:
        case ProviderKind::LmStudio:
            return std::nullopt;
        case ProviderKind::OllamaCloud:
            return "https://ollama.com/settings/keys";
        case ProviderKind::OpenAi:
            return "https://platform.openai.com/api-keys";
        case ProviderKind::Anthropic:
            return "https://console.anthropic.com/settings/keys";
        case ProviderKind::Gemini:
            return "https://aistudio.google.com/app/apikey";
        case ProviderKind::DeepSeek:
            return "https://platform.deepseek.com/api_keys";
        case ProviderKind::Mistral:
            return "https://console.mistral.ai/api-keys";
        case ProviderKind::Xai:
            return "https://console.x.ai/";
    }
    return std::nullopt;
}

// Names the exceptions, so a newly added kind answers true until it is listed here; is_local_kind
// works the other way round and answers false.
bool kind_has_embedding_field(ProviderKind kind) {
    return kind != ProviderKind::Anthropic && kind != ProviderKind::DeepSeek;
}

bool is_local_kind(ProviderKind kind) {
    return kind == ProviderKind::Ollama || kind == ProviderKind::LmStudio;
}

}  // namespace lumenforge::providers
