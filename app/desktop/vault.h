#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "lumenforge-core/lf-providers/key_store.h"

// The program's secrets, above all the AI providers' keys, kept in one item of the
// desktop's secret store (the vault): a JSON object of every secret, read once per
// process, cached and written back whole on every change.
namespace quillon::app::desktop {

// The vault item's service name and account.
inline constexpr std::string_view kVaultService = "com.lumenforge.quillon";
inline constexpr std::string_view kVaultAccount = "vault";
// Where provider keys were kept before the vault, one item per provider account.
inline constexpr std::string_view kLegacyKeyService = "com.lumenforge.quillon.ai";
// The vault key of a provider account is this prefix followed by the account.
inline constexpr std::string_view kProviderKeyPrefix = "ai:";

// A secret as read: the text, none, or a failure text.
using VaultRead = std::expected<std::optional<std::string>, std::string>;
using VaultResult = std::expected<void, std::string>;

// One item of the secret store, found by service name and account.
struct SecretItemName {
    std::string service;
    std::string account;
    friend bool operator==(const SecretItemName&, const SecretItemName&) = default;
};

// The older separate item a vault key may still sit in: for "ai:<account>" the provider
// key item of that account; none for every other key.
std::optional<SecretItemName> vault_item(std::string_view key);

// Where the vault text lives. Every operation blocks while the store answers and gives
// a failure text that never holds a secret.
class VaultBackend {
public:
    virtual ~VaultBackend() = default;
    // The vault text, or none when there is no vault item.
    virtual std::expected<std::optional<std::string>, std::string> read_blob() = 0;
    // Stores `text` as the vault item's secret, creating or replacing the item.
    virtual VaultResult write_blob(std::string_view text) = 0;
    // One item's secret, or none when the item does not exist.
    virtual std::expected<std::optional<std::string>, std::string> get_item(const SecretItemName& item) = 0;
    // Removes the item.
    virtual VaultResult delete_item(const SecretItemName& item) = 0;
};

// The vault on the freedesktop.org Secret Service of the session bus (GNOME Keyring,
// KWallet), in the user's default collection.
class KeyringVault final : public VaultBackend {
public:
    std::expected<std::optional<std::string>, std::string> read_blob() override;
    VaultResult write_blob(std::string_view text) override;
    std::expected<std::optional<std::string>, std::string> get_item(const SecretItemName& item) override;
    VaultResult delete_item(const SecretItemName& item) override;
};

// The text of a failure of the Secret Service client, given as its error domain (a
// GQuark), code and own message: a service that cannot be reached or refuses access
// gets the advice to start and unlock the keyring, anything else the client's message.
std::string vault_error_text(std::uint32_t domain, int code, std::string_view message);

// The vault's cache over one back end. One lock serializes every operation, the back
// end's calls included. A failed first load is final: every later operation gives the
// same text without asking the back end again.
class Vault {
public:
    explicit Vault(std::unique_ptr<VaultBackend> backend);

    // The secret under `key`; a provider key still in its older item is moved into the
    // vault the first time it is asked for.
    VaultRead get(std::string_view key);
    // Stores `value` under `key`; storing the value already held writes nothing.
    VaultResult set(std::string_view key, std::string_view value);
    // Removes `key` (and its older item, if any).
    VaultResult remove(std::string_view key);

private:
    struct NotLoaded {};
    struct Loaded {
        std::map<std::string, std::string> secrets;
        std::set<std::string> legacy_looked_at;  // keys whose older item was read already
    };
    struct Failed {
        std::string error;
    };

    // The cache, loading it first when needed.
    std::expected<Loaded*, std::string> loaded();
    VaultResult save(const Loaded& state);

    std::mutex mutex_;
    std::unique_ptr<VaultBackend> backend_;
    std::variant<NotLoaded, Loaded, Failed> state_;
};

// The process's vault, on the desktop's Secret Service.
Vault& process_vault();

VaultRead vault_get(std::string_view key);
VaultResult vault_set(std::string_view key, std::string_view value);
VaultResult vault_delete(std::string_view key);

// The provider runtime's key store over a vault: an account's key is the vault key
// "ai:" followed by the account.
class AiKeyStore final : public lumenforge::providers::KeyStore {
public:
    explicit AiKeyStore(Vault& vault) : vault_(vault) {}

    lumenforge::providers::KeyRead read(std::string_view account) override;
    std::expected<void, std::string> write(std::string_view account, std::string_view key) override;
    std::expected<void, std::string> remove(std::string_view account) override;

private:
    Vault& vault_;
};

// Makes the process's vault the provider runtime's key store; a store already installed
// stays. Answers whether this call installed it.
bool register_ai_key_store();

}  // namespace quillon::app::desktop
