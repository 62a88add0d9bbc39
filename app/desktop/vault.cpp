#include "app/desktop/vault.h"

#include <charconv>
#include <utility>

#include <libsecret/secret.h>
#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/strict_json.h"

namespace quillon::app::desktop {
namespace {

constexpr std::string_view kLog = "quillon::vault";
constexpr std::string_view kPiecesPrefix = "quillon-vault-pieces:";
constexpr std::string_view kUnreadable = "the vault entry is unreadable";
constexpr std::string_view kIncomplete = "the vault entry is incomplete";
constexpr std::string_view kNotUtf8 = "the secret is not UTF-8 text";
constexpr std::string_view kNoSecretService =
    "no unlocked secret service was found. Start and unlock GNOME Keyring (Passwords and Keys) or KWallet, then try "
    "again";

constexpr const char* kTarget = "default";
constexpr const char* kApplication = "libsecret";

// Items are found by service and account alone, whoever wrote them: the other attributes
// and the schema name are not matched.
const SecretSchema* item_schema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Takes the error and gives its text.
std::string take_error(GError* error) {
    std::string text = vault_error_text(error->domain, error->code, error->message != nullptr ? error->message : "");
    g_error_free(error);
    return text;
}

std::string item_label(const SecretItemName& item) {
    return item.account + "@" + item.service + ":" + kTarget + " (" + kApplication + " " +
           std::to_string(SECRET_MAJOR_VERSION) + "." + std::to_string(SECRET_MINOR_VERSION) + "." +
           std::to_string(SECRET_MICRO_VERSION) + ")";
}

// Whether an item found under the vault's name is another writer's: one that a store of
// ours would not replace, because its attributes differ from the ones we write.
bool is_foreign_vault_item(GHashTable* attributes) {
    const auto* target = static_cast<const char*>(g_hash_table_lookup(attributes, "target"));
    const auto* application = static_cast<const char*>(g_hash_table_lookup(attributes, "application"));
    return target == nullptr || application == nullptr || std::string_view(target) != kTarget ||
           std::string_view(application) != kApplication;
}

// A main context of our own, the thread's default while it lives. Item objects subscribe
// to their bus signals in the thread's default context and are told of the end of each
// subscription there; libsecret's blocking calls use a private context that is gone by
// the time their items are released, so those notices (and what they free) would be
// lost. Under this one they run when it is drained, before it ends.
class OwnContext {
public:
    OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~OwnContext() {
        while (g_main_context_iteration(context_, FALSE)) {
        }
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

    // Runs the context until `done` holds.
    void run_until(const bool& done) {
        while (!done) g_main_context_iteration(context_, TRUE);
    }

private:
    GMainContext* context_;
};

struct SearchOutcome {
    GList* found = nullptr;
    GError* error = nullptr;
    bool done = false;
};

void on_vault_items_found(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* outcome = static_cast<SearchOutcome*>(data);
    outcome->found = secret_password_search_finish(result, &outcome->error);
    outcome->done = true;
}

// Whether `account` names a piece of the pieces form: "vault", a full stop and a number.
bool is_piece_account(std::string_view account) {
    const std::string prefix = std::string(kVaultAccount) + ".";
    if (!account.starts_with(prefix) || account.size() == prefix.size()) return false;
    for (const char c : account.substr(prefix.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

// Removes what other writers left beside our vault item, so that no secret outlives the
// text it was part of and a later read cannot find an older text instead of ours: their
// items under the vault's name (an older text, or the pointer of the pieces form) and
// every piece of the pieces form, which is never written and so never read again.
void remove_left_vault_items() {
    const std::string service(kVaultService);
    // Declared first, so the items are released while it still runs.
    OwnContext context;
    SearchOutcome outcome;
    secret_password_search(item_schema(), SECRET_SEARCH_ALL, nullptr, on_vault_items_found, &outcome, "service",
                           service.c_str(), nullptr);
    context.run_until(outcome.done);
    if (outcome.error != nullptr) {
        QLOG_WARN(kLog, "older vault items were not looked for: {}", take_error(outcome.error));
        return;
    }
    GError* error = nullptr;
    for (GList* at = outcome.found; at != nullptr; at = at->next) {
        auto* retrievable = static_cast<SecretRetrievable*>(at->data);
        GHashTable* attributes = secret_retrievable_get_attributes(retrievable);
        bool left = false;
        if (attributes != nullptr) {
            const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes, "username"));
            if (account != nullptr && std::string_view(account) == kVaultAccount)
                left = is_foreign_vault_item(attributes);
            else if (account != nullptr)
                left = is_piece_account(account);
            g_hash_table_unref(attributes);
        }
        if (!left || !SECRET_IS_ITEM(retrievable)) continue;
        if (!secret_item_delete_sync(SECRET_ITEM(retrievable), nullptr, &error))
            QLOG_WARN(kLog, "an older vault item was not removed: {}", take_error(error));
        error = nullptr;
    }
    g_list_free_full(outcome.found, g_object_unref);
}

// The pieces form's count: decimal digits, with an optional leading "+".
std::optional<std::size_t> piece_count(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::size_t count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return count;
}

// The vault text as a map; none when it is not a JSON object of strings (a key given
// twice included).
std::optional<std::map<std::string, std::string>> parse_vault_text(std::string_view text) {
    const auto value = lumenforge::providers::read_strict_json(text);
    if (!value) return std::nullopt;
    const auto* object = value->get_if<lumenforge::providers::JsonValue::Object>();
    if (object == nullptr) return std::nullopt;
    std::map<std::string, std::string> secrets;
    for (const auto& member : *object) {
        const auto* secret = member.value.get_if<std::string>();
        if (secret == nullptr) return std::nullopt;
        secrets.emplace(member.key, *secret);
    }
    return secrets;
}

// Compact JSON, members in byte order of their keys (std::map's order on std::string).
std::string vault_text(const std::map<std::string, std::string>& secrets) {
    return nlohmann::json(secrets).dump();
}

std::string provider_key(std::string_view account) {
    return std::string(kProviderKeyPrefix) + std::string(account);
}

}  // namespace

std::optional<SecretItemName> vault_item(std::string_view key) {
    if (!key.starts_with(kProviderKeyPrefix)) return std::nullopt;
    return SecretItemName{std::string(kLegacyKeyService), std::string(key.substr(kProviderKeyPrefix.size()))};
}

std::string vault_error_text(std::uint32_t domain, int code, std::string_view message) {
    // Every failure of the bus itself means the service could not be reached; a locked
    // collection, or an unlock prompt the user dismissed, is the store refusing access.
    if (domain == G_DBUS_ERROR || domain == G_IO_ERROR || (domain == SECRET_ERROR && code == SECRET_ERROR_IS_LOCKED))
        return std::string(kNoSecretService);
    if (message.empty()) return "the secret store failed";
    return std::string(message);
}

std::expected<std::optional<std::string>, std::string> KeyringVault::get_item(const SecretItemName& item) {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        item_schema(), nullptr, &error, "service", item.service.c_str(), "username", item.account.c_str(), nullptr);
    if (error != nullptr) {
        if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT) {
            g_error_free(error);
            return std::optional<std::string>{};
        }
        return std::unexpected(take_error(error));
    }
    if (value == nullptr) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::string secret(bytes, length);
    secret_value_unref(value);
    if (!is_valid_utf8(secret)) return std::unexpected(std::string(kNotUtf8));
    return std::optional<std::string>{std::move(secret)};
}

VaultResult KeyringVault::delete_item(const SecretItemName& item) {
    GError* error = nullptr;
    secret_password_clear_sync(item_schema(), nullptr, &error, "service", item.service.c_str(), "username",
                               item.account.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_error(error));
    return {};
}

std::expected<std::optional<std::string>, std::string> KeyringVault::read_blob() {
    auto first = get_item({std::string(kVaultService), std::string(kVaultAccount)});
    if (!first || !*first || !(*first)->starts_with(kPiecesPrefix)) return first;
    const auto count = piece_count(std::string_view(**first).substr(kPiecesPrefix.size()));
    if (!count) return std::unexpected(std::string(kUnreadable));
    std::string text;
    for (std::size_t piece = 0; piece < *count; ++piece) {
        auto part = get_item({std::string(kVaultService), std::string(kVaultAccount) + "." + std::to_string(piece)});
        if (!part) return std::unexpected(std::move(part.error()));
        if (!*part) return std::unexpected(std::string(kIncomplete));
        text += **part;
    }
    return std::optional<std::string>{std::move(text)};
}

VaultResult KeyringVault::write_blob(std::string_view text) {
    const SecretItemName item{std::string(kVaultService), std::string(kVaultAccount)};
    const std::string secret(text);
    GError* error = nullptr;
    const bool stored =
        secret_password_store_sync(item_schema(), SECRET_COLLECTION_DEFAULT, item_label(item).c_str(), secret.c_str(),
                                   nullptr, &error, "service", item.service.c_str(), "username", item.account.c_str(),
                                   "target", kTarget, "application", kApplication, nullptr);
    if (error != nullptr) return std::unexpected(take_error(error));
    if (!stored) return std::unexpected(std::string(kNoSecretService));
    remove_left_vault_items();
    return {};
}

Vault::Vault(std::unique_ptr<VaultBackend> backend) : backend_(std::move(backend)) {}

std::expected<Vault::Loaded*, std::string> Vault::loaded() {
    if (auto* state = std::get_if<Loaded>(&state_)) return state;
    if (const auto* failed = std::get_if<Failed>(&state_)) return std::unexpected(failed->error);
    auto blob = backend_->read_blob();
    std::optional<std::map<std::string, std::string>> secrets;
    if (!blob) {
        state_ = Failed{std::move(blob.error())};
    } else if (!*blob) {
        state_ = Loaded{};
    } else if ((secrets = parse_vault_text(**blob))) {
        state_ = Loaded{std::move(*secrets), {}};
    } else {
        state_ = Failed{std::string(kUnreadable)};
    }
    if (const auto* failed = std::get_if<Failed>(&state_)) {
        QLOG_WARN(kLog, "the vault cannot be used until the program restarts: {}", failed->error);
        return std::unexpected(failed->error);
    }
    return &std::get<Loaded>(state_);
}

VaultResult Vault::save(const Loaded& state) {
    return backend_->write_blob(vault_text(state.secrets));
}

VaultRead Vault::get(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto state = loaded();
    if (!state) return std::unexpected(state.error());
    Loaded& vault = **state;
    const std::string name(key);
    if (const auto cached = vault.secrets.find(name); cached != vault.secrets.end())
        return std::optional<std::string>{cached->second};

    const auto legacy = vault_item(key);
    if (!legacy || !vault.legacy_looked_at.insert(name).second) return std::optional<std::string>{};
    // An older item that cannot be read counts as none: the caller asked the vault.
    auto found = backend_->get_item(*legacy);
    if (!found || !*found) return std::optional<std::string>{};
    vault.secrets[name] = **found;
    if (save(vault)) {
        (void)backend_->delete_item(*legacy);
        QLOG_INFO(kLog, "the key of {} moved into the vault", legacy->account);
    }
    return std::move(*found);
}

VaultResult Vault::set(std::string_view key, std::string_view value) {
    if (!is_valid_utf8(key) || !is_valid_utf8(value)) return std::unexpected(std::string(kNotUtf8));
    std::lock_guard lock(mutex_);
    auto state = loaded();
    if (!state) return std::unexpected(state.error());
    Loaded& vault = **state;
    const std::string name(key);
    std::optional<std::string> before;
    if (const auto cached = vault.secrets.find(name); cached != vault.secrets.end()) {
        if (cached->second == value) return {};
        before = cached->second;
    }
    vault.secrets[name] = std::string(value);
    if (auto saved = save(vault); !saved) {
        if (before)
            vault.secrets[name] = std::move(*before);
        else
            vault.secrets.erase(name);
        return saved;
    }
    return {};
}

VaultResult Vault::remove(std::string_view key) {
    std::lock_guard lock(mutex_);
    auto state = loaded();
    if (!state) return std::unexpected(state.error());
    Loaded& vault = **state;
    const std::string name(key);
    if (const auto legacy = vault_item(key)) {
        vault.legacy_looked_at.insert(name);
        (void)backend_->delete_item(*legacy);
    }
    const auto cached = vault.secrets.find(name);
    if (cached == vault.secrets.end()) return {};
    std::string removed = std::move(cached->second);
    vault.secrets.erase(cached);
    if (auto saved = save(vault); !saved) {
        vault.secrets.emplace(name, std::move(removed));
        return saved;
    }
    return {};
}

Vault& process_vault() {
    // Never destroyed: key readers on other threads may use it until the process ends.
    static Vault* const vault = new Vault(std::make_unique<KeyringVault>());
    return *vault;
}

VaultRead vault_get(std::string_view key) {
    return process_vault().get(key);
}
VaultResult vault_set(std::string_view key, std::string_view value) {
    return process_vault().set(key, value);
}
VaultResult vault_delete(std::string_view key) {
    return process_vault().remove(key);
}

lumenforge::providers::KeyRead AiKeyStore::read(std::string_view account) {
    return vault_.get(provider_key(account));
}

std::expected<void, std::string> AiKeyStore::write(std::string_view account, std::string_view key) {
    return vault_.set(provider_key(account), key);
}

std::expected<void, std::string> AiKeyStore::remove(std::string_view account) {
    return vault_.remove(provider_key(account));
}

bool register_ai_key_store() {
    return lumenforge::providers::set_key_store(std::make_unique<AiKeyStore>(process_vault()));
}

}  // namespace quillon::app::desktop
