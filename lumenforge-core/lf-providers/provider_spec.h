#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumenforge::providers {

// The kinds of AI provider, in their fixed order; the value is what a configuration
// stores and the name is what ai.toml writes.
enum class ProviderKind : std::uint8_t {
    Ollama = 0,
    OllamaCloud = 1,
    LmStudio = 2,
    OpenAi = 3,
    Anthropic = 4,
    Gemini = 5,
    DeepSeek = 6,
    Mistral = 7,
    Xai = 8,
};

inline constexpr std::array<ProviderKind, 9> kAllProviderKinds = {
    ProviderKind::Ollama,   ProviderKind::OllamaCloud, ProviderKind::LmStudio,
    ProviderKind::OpenAi,   ProviderKind::Anthropic,   ProviderKind::Gemini,
    ProviderKind::DeepSeek, ProviderKind::Mistral,     ProviderKind::Xai,
};

// "ollama", "ollama-cloud", "lm-studio", "open-ai", "anthropic", "gemini", "deep-seek",
// "mistral", "xai".
std::string_view provider_kind_name(ProviderKind kind);

// The kind whose name is exactly `name`, if any.
std::optional<ProviderKind> provider_kind_from_name(std::string_view name);

// The base address a provider of this kind gets when its configuration names none: the
// loopback port of the local servers, the public API of the others.
std::string_view default_base_url(ProviderKind kind);

// The web page where an online kind's API keys are made; none for the local kinds.
std::optional<std::string_view> provider_key_page(ProviderKind kind);

// Whether a kind's provider can search Knowledge, and so gets the knowledge search model field.
bool kind_has_embedding_field(ProviderKind kind);

// Ollama and LM Studio: the only kinds that can run on this machine, and whose rejected
// key is never reported as a missing one.
bool is_local_kind(ProviderKind kind);

// The provider a call goes to, resolved from the configuration and the stored key.
struct ProviderSpec {
    std::string base_url;                // may end in "/" characters
    std::string model;                   // the model the call asks for
    std::optional<std::string> api_key;  // absent when the provider has none
    ProviderKind kind = ProviderKind::Ollama;

    bool operator==(const ProviderSpec&) const = default;
};

}  // namespace lumenforge::providers
