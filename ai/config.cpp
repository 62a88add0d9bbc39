/*
 * Converts the AI settings between a TOML file and a record in memory, and derives a privacy
 * policy and provider details from that record. Reading takes the whole file or nothing: contents
 * that do not decode are set aside and defaults returned, so the caller gets a record either way.
 * A file that cannot be read, or is damaged and cannot be copied, is noted as unreadable, and
 * writing refuses a noted file. Reading has to come before writing for that guard to work. The
 * functions that edit a record do not save it; that is left to the caller.
 */
#include "ai/config.h"

#include <algorithm>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/own_files.h"
#include "fs/toml.h"
#include "lumenforge-core/lf-providers/path_verdict.h"

namespace quillon::ai {
namespace {

namespace providers = lumenforge::providers;
using std::filesystem::path;

constexpr std::string_view kLog = "quillon_ai::config";

constexpr std::string_view kUnreadableAtStart =
    "the AI settings file could not be read at start, so it is left as it is";
// Separate from the text message so the error tells whether a folder path or some other string
// stopped the save. settings_text can tell them apart because it checks the paths before the
// writer runs.
constexpr std::string_view kPathNotUtf8 = "path contains invalid UTF-8 characters";
constexpr std::string_view kTextNotUtf8 = "text contains invalid UTF-8 characters";

// ---- Reading -------------------------------------------------------------------------

// Why the file's contents do not make a record; only the damaged warning shows it.
using Reason = std::string;

// Either the decoded value or the reason it was refused. The first reason met travels up unchanged
// to the warning in read_ai_settings.
template <class T>
using Decoded = std::expected<T, Reason>;

// Example: `where` "providers entry 2: " and key "id" give "providers entry 2: `id` must be a
// string". Top-level keys pass an empty `where`.
Reason wrong_type(std::string_view where, std::string_view key, std::string_view wanted) {
    return fmt::format("{}`{}` must be {}", where, key, wanted);
}

Decoded<std::string> decode_string(const fs::TomlValue& value, std::string_view where, std::string_view key) {
    // Types must match exactly: an integer under a string key is refused, not converted.
    if (const std::string* text = value.get_if<std::string>()) return *text;
    return std::unexpected(wrong_type(where, key, "a string"));
}

Decoded<bool> decode_bool(const fs::TomlValue& value, std::string_view key) {
    if (const bool* flag = value.get_if<bool>()) return *flag;
    return std::unexpected(wrong_type("", key, "true or false"));
}

Decoded<std::uint32_t> decode_version(const fs::TomlValue& value) {
    const std::int64_t* number = value.get_if<std::int64_t>();
    // The range is checked before the cast, which would otherwise wrap: 4294967296 would become 0.
    // Any number in range is accepted, and none is treated differently while decoding.
    if (number == nullptr || *number < 0 || *number > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(wrong_type("", "version", "an integer from 0 to 4294967295"));
    return static_cast<std::uint32_t>(*number);
}

Decoded<std::vector<path>> decode_paths(const fs::TomlValue& value, std::string_view key) {
    const fs::TomlArray* array = value.get_if<fs::TomlArray>();
    if (array == nullptr) return std::unexpected(wrong_type("", key, "an array of strings"));
    std::vector<path> paths;
    paths.reserve(array->size());
    for (const fs::TomlValue& element : *array) {
        const std::string* text = element.get_if<std::string>();
        // One wrong element refuses the whole list, and with it the file, instead of being dropped
        // unnoticed. An empty array is fine and gives an empty list.
        if (text == nullptr) return std::unexpected(wrong_type("", key, "an array of strings"));
        paths.emplace_back(*text);
    }
    return paths;
}

// The entries of an array of tables, inline or not.
Decoded<std::vector<const fs::TomlTable*>> decode_tables(const fs::TomlValue& value, std::string_view key) {
    const fs::TomlArray* array = value.get_if<fs::TomlArray>();
    if (array == nullptr) return std::unexpected(wrong_type("", key, "an array of tables"));
    // These point into `value`, so they hold only while the parsed document stays alive and
    // unchanged. decode_document is done with them before it returns.
    std::vector<const fs::TomlTable*> tables;
    tables.reserve(array->size());
    for (const fs::TomlValue& element : *array) {
        const fs::TomlTable* table = element.get_if<fs::TomlTable>();
        if (table == nullptr) return std::unexpected(wrong_type("", key, "an array of tables"));
        tables.push_back(table);
    }
    return tables;
}

// The string an entry must have under `key`.
Decoded<std::string> required_string(const fs::TomlTable& table, std::string_view where, std::string_view key) {
    const auto found = table.find(key);
    if (found == table.end()) return std::unexpected(fmt::format("{}`{}` is missing", where, key));
    return decode_string(found->second, where, key);
}

// The string an entry may have under `key`; absent when the key is.
Decoded<std::optional<std::string>> optional_string(const fs::TomlTable& table, std::string_view where,
                                                    std::string_view key) {
    const auto found = table.find(key);
    // A missing key is a success without a value, while a key of the wrong type is an error.
    // Callers therefore test the outer result first and then store the inner optional.
    if (found == table.end()) return std::optional<std::string>();
    auto text = decode_string(found->second, where, key);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

Decoded<ProviderConfig> decode_provider(const fs::TomlTable& table, std::size_t index) {
    // The index counts from 0 but the message from 1, so the first table in the file is reported
    // as "providers entry 1".
    const std::string where = fmt::format("providers entry {}: ", index + 1);
    ProviderConfig provider;

    auto id = required_string(table, where, "id");
    if (!id) return std::unexpected(id.error());
    provider.id = std::move(*id);

    auto kind_name = required_string(table, where, "kind");
    if (!kind_name) return std::unexpected(kind_name.error());
    // The name must be one the provider library knows. An unknown one fails the entry and so the
    // whole file, rather than loading a provider with a guessed kind.
    const std::optional<ProviderKind> kind = providers::provider_kind_from_name(*kind_name);
    if (!kind) return std::unexpected(fmt::format("{}unknown `kind` \"{}\"", where, lossy_utf8(*kind_name)));
    provider.kind = *kind;

    auto model = required_string(table, where, "model");
    if (!model) return std::unexpected(model.error());
    provider.model = std::move(*model);

    auto base_url = optional_string(table, where, "base_url");
    if (!base_url) return std::unexpected(base_url.error());
    provider.base_url = std::move(*base_url);

    auto embed_model = optional_string(table, where, "embed_model");
    if (!embed_model) return std::unexpected(embed_model.error());
    provider.embed_model = std::move(*embed_model);
    return provider;
}

// Needs both `path` and `rule`. The path is kept as written; privacy_policy_from_settings adds the
// resolved forms later, so they never end up in the file.
Decoded<FolderRule> decode_rule(const fs::TomlTable& table, std::size_t index) {
    const std::string where = fmt::format("folder_rules entry {}: ", index + 1);
    auto folder = required_string(table, where, "path");
    if (!folder) return std::unexpected(folder.error());
    auto rule_name = required_string(table, where, "rule");
    if (!rule_name) return std::unexpected(rule_name.error());
    const std::optional<FolderAccess> access = providers::folder_access_from_name(*rule_name);
    if (!access) return std::unexpected(fmt::format("{}unknown `rule` \"{}\"", where, lossy_utf8(*rule_name)));
    return FolderRule{path(std::move(*folder)), *access};
}

// Fills `settings` from the document; keys it does not know are skipped. On failure
// `settings` may be half filled: the caller drops it.
Decoded<void> decode_document(const fs::TomlTable& document, AiSettings& settings) {
    // Moves a decoded value into its field, or hands on the reason and leaves the field alone.
    // Being generic, it also fills an optional field such as default_provider from a plain string.
    const auto assign = [](auto decoded, auto& field) -> Decoded<void> {
        if (!decoded) return std::unexpected(std::move(decoded.error()));
        field = std::move(*decoded);
        return {};
    };
    // Walks the keys of the document, not the fields of the record: the order in the file does not
    // matter, and a field whose key is absent keeps its default.
    for (const auto& [key, value] : document) {
        // Starts out as success, so an unknown key and the two table lists, which return their own
        // errors directly, pass the check at the end of the loop.
        Decoded<void> done;
        if (key == "version") {
            done = assign(decode_version(value), settings.version);
        } else if (key == "providers") {
            auto tables = decode_tables(value, key);
            if (!tables) return std::unexpected(tables.error());
            for (std::size_t i = 0; i < tables->size(); ++i) {
                auto provider = decode_provider(*(*tables)[i], i);
                if (!provider) return std::unexpected(provider.error());
                // Entries are appended in file order. That order counts, because
                // pick_embedding_provider takes the first match of each pass.
                settings.providers.push_back(std::move(*provider));
            }
        } else if (key == "default_provider") {
            done = assign(decode_string(value, "", key), settings.default_provider);
        } else if (key == "privacy_mode") {
            done = assign(decode_bool(value, key), settings.privacy_mode);
        } else if (key == "folder_rules") {
            auto tables = decode_tables(value, key);
            if (!tables) return std::unexpected(tables.error());
            for (std::size_t i = 0; i < tables->size(); ++i) {
                auto rule = decode_rule(*(*tables)[i], i);
                if (!rule) return std::unexpected(rule.error());
                settings.folder_rules.push_back(std::move(*rule));
            }
        } else if (key == "knowledge") {
            done = assign(decode_paths(value, key), settings.knowledge);
        } else if (key == "knowledge_skip") {
            done = assign(decode_paths(value, key), settings.knowledge_skip);
        } else if (key == "knowledge_default") {
            done = assign(decode_bool(value, key), settings.knowledge_default);
        } else if (key == "mcp") {
            done = assign(decode_bool(value, key), settings.mcp);
        } else if (key == "humanize") {
            done = assign(decode_bool(value, key), settings.humanize);
        } else if (key == "cleanup_ack") {
            done = assign(decode_string(value, "", key), settings.cleanup_ack);
        } else if (key == "tarnwel_offer_dismissed") {
            done = assign(decode_bool(value, key), settings.tarnwel_offer_dismissed);
        }
        if (!done) return done;
    }
    return {};
}

Decoded<AiSettings> decode_settings(std::string_view bytes) {
    // Checked ahead of parsing, so a file in another encoding gets this plain reason instead of a
    // parser message about some odd byte.
    if (!is_valid_utf8(bytes)) return std::unexpected(Reason("the file is not UTF-8 text"));
    auto document = fs::parse_toml(bytes);
    if (!document) return std::unexpected(std::move(document.error().message));
    // A local record takes the values, so one left half filled by a failure is dropped here and
    // never reaches the caller.
    AiSettings settings;
    if (auto decoded = decode_document(*document, settings); !decoded) return std::unexpected(decoded.error());
    return settings;
}

// ---- Writing -------------------------------------------------------------------------

// The file's keys in the record's order; provider and rule entries list theirs too.
constexpr std::string_view kKeyOrder[] = {
    "version",
    "providers",
    "default_provider",
    "privacy_mode",
    "folder_rules",
    "knowledge",
    "knowledge_skip",
    "knowledge_default",
    "mcp",
    "humanize",
    "cleanup_ack",
    "tarnwel_offer_dismissed",
    "id",
    "kind",
    "base_url",
    "model",
    "embed_model",
    "path",
    "rule",
};

// A path may hold any bytes on a POSIX system, but TOML text must be UTF-8. These three lists are
// where the record holds paths; a new path field has to be added here, or its failure would be
// reported as a text error.
bool paths_are_utf8(const AiSettings& settings) {
    auto utf8 = [](const path& p) { return is_valid_utf8(p.native()); };
    return std::ranges::all_of(settings.knowledge, utf8) && std::ranges::all_of(settings.knowledge_skip, utf8) &&
           std::ranges::all_of(settings.folder_rules, [&](const FolderRule& rule) { return utf8(rule.path); });
}

fs::TomlArray path_list(const std::vector<path>& paths) {
    fs::TomlArray list;
    list.reserve(paths.size());
    for (const path& p : paths) list.emplace_back(p.native());
    return list;
}

// The table's own order is irrelevant, since the writer sorts by kKeyOrder. A new setting needs an
// entry here, a branch in decode_document and a place in kKeyOrder; without the branch its saved
// value would be skipped on the next read.
fs::TomlTable settings_table(const AiSettings& settings) {
    fs::TomlArray provider_tables;
    for (const ProviderConfig& provider : settings.providers) {
        fs::TomlTable entry{
            {"id", provider.id}, {"kind", providers::provider_kind_name(provider.kind)}, {"model", provider.model}};
        // TOML has no null, so an unset option is written by leaving its key out. optional_string
        // reads the missing key back as unset, which makes the round trip exact.
        if (provider.base_url) entry.emplace("base_url", *provider.base_url);
        if (provider.embed_model) entry.emplace("embed_model", *provider.embed_model);
        provider_tables.emplace_back(std::move(entry));
    }
    fs::TomlArray rule_tables;
    for (const FolderRule& rule : settings.folder_rules)
        rule_tables.emplace_back(
            fs::TomlTable{{"path", rule.path.native()}, {"rule", providers::folder_access_name(rule.rule)}});

    fs::TomlTable table{
        {"version", settings.version},
        {"providers", std::move(provider_tables)},
        {"privacy_mode", settings.privacy_mode},
        {"folder_rules", std::move(rule_tables)},
        {"knowledge", path_list(settings.knowledge)},
        {"knowledge_skip", path_list(settings.knowledge_skip)},
        {"knowledge_default", settings.knowledge_default},
        {"mcp", settings.mcp},
        {"humanize", settings.humanize},
        {"tarnwel_offer_dismissed", settings.tarnwel_offer_dismissed},
    };
    // Left out when unset, like the optional provider keys above.
    if (settings.default_provider) table.emplace("default_provider", *settings.default_provider);
    if (settings.cleanup_ack) table.emplace("cleanup_ack", *settings.cleanup_ack);
    return table;
}

std::expected<std::string, SystemError> settings_text(const AiSettings& settings) {
    if (!paths_are_utf8(settings))
        return std::unexpected(SystemError::make(ErrorKind::InvalidInput, std::string(kPathNotUtf8)));
    auto text = fs::write_toml_ordered(settings_table(settings), kKeyOrder);
    // Paths were checked above, so what the writer refuses is one of the texts.
    if (!text) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, std::string(kTextNotUtf8)));
    return std::move(*text);
}

}  // namespace

AiSettings read_ai_settings(const path& file) {
    return read_ai_settings(file, nullptr);
}

// Does not fail outwardly: each problem ends in a log line and default settings. `kept_as` is
// assigned only when a damaged file was copied away and is otherwise left untouched, so the caller
// should pass it in empty.
AiSettings read_ai_settings(const path& file, std::optional<path>* kept_as) {
    auto bytes = fs::read_file_with_retry(file);
    if (!bytes) {
        QLOG_WARN(kLog, "ai: cannot read {}: {}", shown(file), bytes.error().text);
        // The defaults returned here do not reflect what the file holds. The note keeps a later
        // write_ai_settings from replacing the user's settings with them.
        fs::note_unreadable_file(file);
        return {};
    }
    // The read succeeded but there are no contents to decode, so defaults apply without a warning
    // or a note.
    if (!*bytes) return {};

    // The bytes are in hand, so an earlier note no longer applies. This has to come before
    // decoding, because the failure branch below may set the note again.
    fs::clear_unreadable_file(file);
    auto settings = decode_settings(**bytes);
    if (settings) return std::move(*settings);

    // The copy must exist before the original is removed, or the damaged bytes would be lost.
    if (auto copy = fs::set_aside_bad_file(file, **bytes)) {
        QLOG_WARN(kLog, "ai: {} is damaged, set aside: {}", shown(file), settings.error());
        if (kept_as) *kept_as = std::move(*copy);
        std::error_code ignored;
        // A failed removal is ignored because the copy already holds the contents. The damaged
        // file then stays in place, and the next read goes through the same steps.
        std::filesystem::remove(file, ignored);
    } else {
        // Without a copy its bytes exist only in the file itself: no write may replace it.
        QLOG_WARN(kLog, "ai: {} is damaged and could not be set aside, so it is left as it is: {}", shown(file),
                  settings.error());
        fs::note_unreadable_file(file);
    }
    return {};
}

std::expected<void, SystemError> write_ai_settings(const path& file, const AiSettings& settings) {
    // Comes first, so a noted file is not touched. The note is lifted once read_ai_settings gets
    // the file's bytes again and, if they are damaged, manages to copy them.
    if (fs::is_unreadable_file(file))
        return std::unexpected(SystemError::make(ErrorKind::Other, std::string(kUnreadableAtStart)));
    // The full text is built before the file is opened for writing, so a record that cannot be
    // encoded leaves the old file in place.
    auto text = settings_text(settings);
    if (!text) return std::unexpected(std::move(text.error()));
    return fs::write_file_atomically(file, *text);
}

// Example: with [a, b] saved, a new b replaces the old one at its position, and c is added at the
// end. The default stays as it was in both cases; only the first provider of an empty list becomes
// the default by itself.
void upsert_provider(AiSettings& settings, ProviderConfig provider) {
    if (settings.providers.empty()) {
        // The id is copied before the next line moves `provider` away.
        settings.default_provider = provider.id;
        settings.providers.push_back(std::move(provider));
        return;
    }
    for (ProviderConfig& entry : settings.providers) {
        if (entry.id == provider.id) {
            entry = std::move(provider);
            return;
        }
    }
    settings.providers.push_back(std::move(provider));
}

// Removes each rule whose path matches, so duplicates go together. With no match the record is
// unchanged.
void remove_folder_rules(AiSettings& settings, const path& folder) {
    std::erase_if(settings.folder_rules, [&](const FolderRule& rule) { return same_path(rule.path, folder); });
}

// Two passes put a local provider first wherever it stands: for a remote A followed by a local B,
// both with an embed_model, B is picked. The result points into `list`, so it is valid only while
// that storage is unchanged, and it is null when nothing fits.
const ProviderConfig* pick_embedding_provider(std::span<const ProviderConfig> list) {
    for (const ProviderConfig& entry : list)
        if (entry.embed_model && providers::is_local_kind(entry.kind)) return &entry;
    // Reached only when no local entry names an embedding model. Two kinds are passed over here
    // even if their entry names one.
    for (const ProviderConfig& entry : list)
        if (entry.embed_model && entry.kind != ProviderKind::Anthropic && entry.kind != ProviderKind::DeepSeek)
            return &entry;
    return nullptr;
}

// The policy is a snapshot holding its own copies, so it must be built again after the settings
// change. Rules and withheld folders each appear as given, followed by their resolved forms, so a
// folder can be matched under either spelling.
PrivacyPolicy privacy_policy_from_settings(const AiSettings& settings, std::optional<path> home,
                                           std::vector<path> own_folders) {
    PrivacyPolicy policy;
    policy.folder_rules.reserve(settings.folder_rules.size());
    for (const FolderRule& rule : settings.folder_rules) policy.folder_rules.push_back({rule.path, rule.rule});
    // Collected in a separate vector before the insert, because the call reads the very list that
    // the insert then grows.
    std::vector<providers::FolderRule> resolved_rules = providers::resolved_rule_forms(policy.folder_rules);
    policy.folder_rules.insert(policy.folder_rules.end(), std::make_move_iterator(resolved_rules.begin()),
                               std::make_move_iterator(resolved_rules.end()));

    // Has to be filled before the next line, which derives the resolved forms from it.
    policy.withheld_folders = std::move(own_folders);
    std::vector<path> resolved_folders = providers::resolved_folder_forms(policy.withheld_folders);
    policy.withheld_folders.insert(policy.withheld_folders.end(), std::make_move_iterator(resolved_folders.begin()),
                                   std::make_move_iterator(resolved_folders.end()));

    policy.home = std::move(home);
    policy.privacy_mode = settings.privacy_mode;
    return policy;
}

// The caller supplies the key because the settings record has no field for it; an absent key is
// passed on as absent. The provider's own base_url wins over the default for its kind.
ProviderSpec resolve_provider_spec(const ProviderConfig& provider, std::optional<std::string> api_key) {
    ProviderSpec spec;
    spec.base_url = provider.base_url ? *provider.base_url : std::string(providers::default_base_url(provider.kind));
    spec.model = provider.model;
    spec.api_key = std::move(api_key);
    spec.kind = provider.kind;
    return spec;
}

}  // namespace quillon::ai
