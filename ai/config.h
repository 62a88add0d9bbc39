#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/sys/system_error.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/provider_spec.h"

// ai.toml: what the assistant remembers between runs (providers, privacy mode, folder
// rules, knowledge folders, a few switches), and the two conversions that turn it into
// the privacy policy and the provider settings the provider runtime works with.
namespace quillon::ai {

using lumenforge::providers::FolderAccess;
using lumenforge::providers::PrivacyPolicy;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::ProviderSpec;

// One configured provider; its API key lives in the desktop secret store under `id`.
struct ProviderConfig {
    std::string id;  // the entry's key in the list, matched byte for byte
    ProviderKind kind = ProviderKind::Ollama;
    std::optional<std::string> base_url;     // absent: the kind's default endpoint; empty counts as present
    std::string model;                       // the chat model
    std::optional<std::string> embed_model;  // only entries with one can serve the knowledge index

    bool operator==(const ProviderConfig&) const = default;
};

// How far one folder, and everything below it, may travel to AI providers.
struct FolderRule {
    std::filesystem::path path;  // an absolute folder path
    FolderAccess rule = FolderAccess::Allow;

    bool operator==(const FolderRule&) const = default;
};

// The whole of ai.toml. The default value is what a missing or failed file yields.
struct AiSettings {
    std::uint32_t version = 1;  // kept and written back as read, never checked
    std::vector<ProviderConfig> providers;
    std::optional<std::string> default_provider;  // an `id`, not necessarily in the list
    bool privacy_mode = false;                    // file contents only to providers on this machine
    std::vector<FolderRule> folder_rules;
    std::vector<std::filesystem::path> knowledge;       // the knowledge index's folders
    std::vector<std::filesystem::path> knowledge_skip;  // folders left out of it
    bool knowledge_default = false;                     // new chats use the knowledge index
    bool mcp = false;                                   // knowledge shared read-only through the tool server
    bool humanize = true;                               // the plain-writing instructions go with every question
    std::optional<std::string> cleanup_ack;             // "1" once the clean-up review notice was acknowledged
    bool tarnwel_offer_dismissed = false;

    bool operator==(const AiSettings&) const = default;
};

// Reads ai.toml; never fails. A missing file gives the defaults silently. A file that
// cannot be read gives the defaults and is marked, so that no write replaces it during
// this run. A file that is not UTF-8 TOML of the expected shape is kept beside itself
// as "ai.toml.bad" (or ".bad-N"), removed, and the defaults are returned; a partly
// filled record is never returned.
AiSettings read_ai_settings(const std::filesystem::path& path);
// As above; when `kept_as` is given and a damaged file was set aside, it receives the copy.
AiSettings read_ai_settings(const std::filesystem::path& path, std::optional<std::filesystem::path>* kept_as);

// Rebuilds the whole file from `settings` and writes it atomically; nothing of the file
// on disk is kept. Refused for a file that could not be read at start, and for a path
// or text that is not UTF-8; the file is then left as it is.
std::expected<void, SystemError> write_ai_settings(const std::filesystem::path& path, const AiSettings& settings);

// Adds `provider`, or replaces the first entry with its `id` where it stands. The first
// provider of an empty list becomes the default one.
void upsert_provider(AiSettings& settings, ProviderConfig provider);

// Drops every rule for `folder`, compared component by component (a trailing "/"
// makes no difference).
void remove_folder_rules(AiSettings& settings, const std::filesystem::path& folder);

// The provider that serves the knowledge index: the first local one with an
// `embed_model`, else the first with one whose kind can embed at all; null for none.
const ProviderConfig* pick_embedding_provider(std::span<const ProviderConfig> providers);

// The policy the path verdict judges by: the settings' rules then their resolved
// forms, the program's own folders then theirs, `home` as given and the privacy mode.
// Asks the file system once per rule and folder; never fails.
PrivacyPolicy privacy_policy_from_settings(const AiSettings& settings, std::optional<std::filesystem::path> home,
                                           std::vector<std::filesystem::path> own_folders);

// What the provider runtime is given for one configured provider: its `base_url` as
// written (else the kind's default endpoint), its chat model and the caller's key.
ProviderSpec resolve_provider_spec(const ProviderConfig& provider, std::optional<std::string> api_key);

}  // namespace quillon::ai
