/*
 * Keeps named secrets together as one JSON text in a single secret-store item, with a copy in
 * memory. The first use reads that item through the backend; later calls work on the copy, and a
 * changed secret rewrites the whole text. Vault holds one lock for each call, so the copy and the
 * stored text change together. Provider keys still held as separate older items are moved into the
 * text when first asked for. The free functions and AiKeyStore work on one vault shared by the
 * process.
 */
#include "app/desktop/vault.h"

#include <charconv>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/log.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/secret_items.h"
#include "lumenforge-core/lf-providers/strict_json.h"

namespace quillon::app::desktop {
namespace {

constexpr std::string_view kLog = "quillon::vault";
// An item whose text starts with this holds no secrets itself, only the number of pieces: after
// the prefix, "3" means that pieces 0, 1 and 2 joined in order make up the vault text.
constexpr std::string_view kPiecesPrefix = "quillon-vault-pieces:";
constexpr std::string_view kUnreadable = "the vault entry is unreadable";
constexpr std::string_view kIncomplete = "the vault entry is incomplete";
constexpr std::string_view kNotUtf8 = "the secret is not UTF-8 text";
// Shown both when the service cannot be reached and when a store reports that nothing was stored.
constexpr std::string_view kNoSecretService =
    "no unlocked secret service was found. Start and unlock GNOME Keyring (Passwords and Keys) or KWallet, then try "
    "again";

namespace secrets = lumenforge::providers;
using secrets::kStoredApplication;
using secrets::kStoredTarget;

std::string failure_text(const secrets::SecretFailure& failure) {
    return vault_error_text(failure.domain, failure.code, failure.message);
}

std::string item_label(const SecretItemName& item) {
    return item.account + "@" + item.service + ":" + std::string(kStoredTarget) + " (" +
           std::string(kStoredApplication) + " " + secrets::secret_client_version() + ")";
}

// Whether an item found under the vault's name is another writer's: one that a store of
// ours would not replace, because its attributes differ from the ones we write.
bool is_foreign_vault_item(const secrets::SecretAttributes& attributes) {
    // A missing attribute counts as foreign, just as a different value does. The caller has
    // already matched the service and the account name.
    const auto target = attributes.find("target");
    const auto application = attributes.find("application");
    return target == attributes.end() || application == attributes.end() || target->second != kStoredTarget ||
           application->second != kStoredApplication;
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
    // Must run only after a new text has been stored: until then the pointer and its pieces may be
    // the sole copy of the secrets.
    const auto removal = secrets::remove_secret_items(kVaultService, [](const secrets::SecretAttributes& attributes) {
        const auto account = attributes.find("username");
        // Items without an account name cannot be recognised and are left alone.
        if (account == attributes.end()) return false;
        // The item just written has the same account name, so only its attributes keep it from
        // being removed here.
        if (account->second == kVaultAccount) return is_foreign_vault_item(attributes);
        return is_piece_account(account->second);
    });
    // Failures here are logged and not returned, because the new text is already stored and the
    // caller's write has succeeded.
    if (removal.search_failed) {
        QLOG_WARN(kLog, "older vault items were not looked for: {}", failure_text(*removal.search_failed));
        return;
    }
    for (const auto& failure : removal.not_removed)
        QLOG_WARN(kLog, "an older vault item was not removed: {}", failure_text(failure));
}

// The pieces form's count: decimal digits, with an optional leading "+".
std::optional<std::size_t> piece_count(std::string_view text) {
    // std::from_chars takes no leading "+", so it is dropped first: "+12" gives 12, while "++12"
    // is refused by the digit check below.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    std::size_t count = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), count);
    // The number must fill the whole text and fit the type: "12x" stops before the end and an
    // oversized count sets ec, so both give none.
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
        // One value that is not a string refuses the whole text. Skipping it would drop that
        // member from storage at the next save.
        if (secret == nullptr) return std::nullopt;
        secrets.emplace(member.key, *secret);
    }
    return secrets;
}

// Compact JSON, members in byte order of their keys (std::map's order on std::string).
std::string vault_text(const std::map<std::string, std::string>& secrets) {
    // dump throws on text that is not UTF-8, which is why set checks its arguments and get_item
    // checks what it reads.
    return nlohmann::json(secrets).dump();
}

std::string provider_key(std::string_view account) {
    return std::string(kProviderKeyPrefix) + std::string(account);
}

}  // namespace

// Maps a vault key back to the older item that held it: the prefix is cut off and the rest is the
// account. Keys without the prefix never had such an item and give none. This undoes provider_key,
// so the two must agree on the prefix.
std::optional<SecretItemName> vault_item(std::string_view key) {
    if (!key.starts_with(kProviderKeyPrefix)) return std::nullopt;
    return SecretItemName{std::string(kLegacyKeyService), std::string(key.substr(kProviderKeyPrefix.size()))};
}

std::string vault_error_text(std::uint32_t domain, int code, std::string_view message) {
    // The failure's kind is decided before its message is looked at, so an unreachable service
    // gets the advice text whatever it reported.
    if (secrets::secret_failure_kind(domain, code) == secrets::SecretFailureKind::unreachable)
        return std::string(kNoSecretService);
    if (message.empty()) return "the secret store failed";
    return std::string(message);
}

// Keeps three outcomes apart: a text, an empty optional when there is no such item, and an error.
// loaded relies on this, since an absent vault starts empty but an unreadable one must not.
std::expected<std::optional<std::string>, std::string> KeyringVault::get_item(const SecretItemName& item) {
    auto found = secrets::lookup_secret_bytes({item.service, item.account});
    if (!found) {
        if (secrets::secret_failure_kind(found.error().domain, found.error().code) ==
            secrets::SecretFailureKind::no_such_item)
            return std::optional<std::string>{};
        return std::unexpected(failure_text(found.error()));
    }
    if (*found && !is_valid_utf8(**found)) return std::unexpected(std::string(kNotUtf8));
    return std::move(*found);
}

VaultResult KeyringVault::delete_item(const SecretItemName& item) {
    if (const auto cleared = secrets::clear_secret({item.service, item.account}); !cleared)
        return std::unexpected(failure_text(cleared.error()));
    return {};
}

std::expected<std::optional<std::string>, std::string> KeyringVault::read_blob() {
    auto first = get_item({std::string(kVaultService), std::string(kVaultAccount)});
    // An error, an absent item and an ordinary vault text are all returned as they are; only the
    // pieces form needs more reads.
    if (!first || !*first || !(*first)->starts_with(kPiecesPrefix)) return first;
    const auto count = piece_count(std::string_view(**first).substr(kPiecesPrefix.size()));
    if (!count) return std::unexpected(std::string(kUnreadable));
    std::string text;
    for (std::size_t piece = 0; piece < *count; ++piece) {
        auto part = get_item({std::string(kVaultService), std::string(kVaultAccount) + "." + std::to_string(piece)});
        if (!part) return std::unexpected(std::move(part.error()));
        // A missing piece fails the whole read, so that a shortened text is never taken for the
        // vault.
        if (!*part) return std::unexpected(std::string(kIncomplete));
        text += **part;
    }
    return std::optional<std::string>{std::move(text)};
}

VaultResult KeyringVault::write_blob(std::string_view text) {
    const SecretItemName item{std::string(kVaultService), std::string(kVaultAccount)};
    const auto stored = secrets::store_secret({item.service, item.account}, item_label(item), text);
    if (!stored) return std::unexpected(failure_text(stored.error()));
    // The call itself can succeed without anything being stored, so this result is checked
    // separately from the error.
    if (!*stored) return std::unexpected(std::string(kNoSecretService));
    remove_left_vault_items();
    return {};
}

Vault::Vault(std::unique_ptr<VaultBackend> backend) : backend_(std::move(backend)) {}

// Reads the backend once and remembers the outcome, failure included. Callers must hold mutex_,
// and the returned pointer leads into state_, so it must not be used after the lock is released.
std::expected<Vault::Loaded*, std::string> Vault::loaded() {
    if (auto* state = std::get_if<Loaded>(&state_)) return state;
    if (const auto* failed = std::get_if<Failed>(&state_)) return std::unexpected(failed->error);
    auto blob = backend_->read_blob();
    std::optional<std::map<std::string, std::string>> secrets;
    if (!blob) {
        // A failed read stays failed: starting from an empty map instead would let the next save
        // overwrite secrets that are still stored.
        state_ = Failed{std::move(blob.error())};
    } else if (!*blob) {
        // No stored item is a normal first start; the first successful save creates it.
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

// Writes every secret, not just the changed one. A caller changes the map first and, in set and
// remove, puts it back if this fails.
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
    // The key is marked before the read, so an older item is looked for at most once per run, even
    // when that read fails.
    if (!legacy || !vault.legacy_looked_at.insert(name).second) return std::optional<std::string>{};
    // An older item that cannot be read counts as none: the caller asked the vault.
    auto found = backend_->get_item(*legacy);
    if (!found || !*found) return std::optional<std::string>{};
    vault.secrets[name] = **found;
    // The older item is deleted only once the vault text holding the key is stored. If saving
    // fails, the older item stays, the key is still served from memory, and a later successful
    // save includes it.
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
        // An unchanged value needs no write to the secret store.
        if (cached->second == value) return {};
        before = cached->second;
    }
    vault.secrets[name] = std::string(value);
    if (auto saved = save(vault); !saved) {
        // Memory must match what is stored, so the earlier value returns, or the new entry goes if
        // there was none.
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
        // Marking the key as looked at keeps a later get from bringing it back out of the older
        // item if the deletion below did not succeed.
        vault.legacy_looked_at.insert(name);
        (void)backend_->delete_item(*legacy);
    }
    const auto cached = vault.secrets.find(name);
    // Removing an absent key succeeds without a write.
    if (cached == vault.secrets.end()) return {};
    // Kept so that the entry can be put back when the save fails.
    std::string removed = std::move(cached->second);
    vault.secrets.erase(cached);
    if (auto saved = save(vault); !saved) {
        vault.secrets.emplace(name, std::move(removed));
        return saved;
    }
    return {};
}

// Creating the vault does not read the secret store; that waits for the first get, set or remove.
Vault& process_vault() {
    // Never destroyed: key readers on other threads may use it until the process ends.
    static Vault* const vault = new Vault(std::make_unique<KeyringVault>());
    return *vault;
}

// Takes the full vault key, prefix included, whereas AiKeyStore takes the bare account and adds
// the prefix.
VaultRead vault_get(std::string_view key) {
    return process_vault().get(key);
}
VaultResult vault_set(std::string_view key, std::string_view value) {
    return process_vault().set(key, value);
}
VaultResult vault_delete(std::string_view key) {
    return process_vault().remove(key);
}

// Because the prefix is added, a key missing from the vault text is also looked for in its older
// item.
lumenforge::providers::KeyRead AiKeyStore::read(std::string_view account) {
    return vault_.get(provider_key(account));
}

std::expected<void, std::string> AiKeyStore::write(std::string_view account, std::string_view key) {
    return vault_.set(provider_key(account), key);
}

// Also deletes the account's older item, through the same prefix.
std::expected<void, std::string> AiKeyStore::remove(std::string_view account) {
    return vault_.remove(provider_key(account));
}

bool register_ai_key_store() {
    return lumenforge::providers::set_key_store(std::make_unique<AiKeyStore>(process_vault()));
}

}  // namespace quillon::app::desktop
