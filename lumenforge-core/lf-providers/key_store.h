#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumenforge::providers {

// A provider key as read: the key, no key (nullopt), or a failure text.
using KeyRead = std::expected<std::optional<std::string>, std::string>;

// The application's own back end for provider keys, installed once for the process.
// Operations block their caller while the store answers and may run on any thread.
class KeyStore {
public:
    virtual ~KeyStore() = default;
    // The key stored for an account, as stored.
    virtual KeyRead read(std::string_view account) = 0;
    // Stores `key` for the account; a failure text otherwise.
    virtual std::expected<void, std::string> write(std::string_view account, std::string_view key) = 0;
    // Removes the account's key; a failure text otherwise.
    virtual std::expected<void, std::string> remove(std::string_view account) = 0;
};

// Installs `store` for the rest of the process when none is installed yet; otherwise
// `store` is dropped and the first stays. Answers whether this call installed it.
bool set_key_store(std::unique_ptr<KeyStore> store);

// The installed store, or null.
KeyStore* installed_key_store();

// A provider's key: from the installed store, or, with none, from the desktop secret
// store's entry of service "com.lumenforge.quillon.ai" with the account as user name. A
// missing entry is no key, not a failure. The key is returned untrimmed.
KeyRead provider_key_entry(std::string_view account);

// Stores `key` as the desktop secret store's entry of service "com.lumenforge.quillon.ai"
// with the account as user name, replacing the secret of an entry already there: the
// store used when no key store is installed. The key is stored as given. The error is
// the secret store's own text.
std::expected<void, std::string> store_provider_key_entry(std::string_view account, std::string_view key);

// What deleting a desktop secret-store entry found.
enum class EntryRemoval : std::uint8_t { Removed, NothingStored };

// Deletes the desktop secret store's entry of service "com.lumenforge.quillon.ai" with the
// account as user name (every such entry, should there be several): the store used when
// no key store is installed. The error is the secret store's own text.
std::expected<EntryRemoval, std::string> delete_provider_key_entry(std::string_view account);

}  // namespace lumenforge::providers
