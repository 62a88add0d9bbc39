/*
 * Reads provider keys through the process-wide store when one is installed and through the desktop
 * secret service otherwise. Storing and deleting here go straight to the secret service, so a
 * caller that wants the installed store for those must get it from installed_key_store and call
 * it. Failures of the secret service leave as plain text.
 */
#include "lumenforge-core/lf-providers/key_store.h"

#include <atomic>
#include <string>
#include <utility>

#include "lumenforge-core/lf-providers/secret_items.h"

namespace lumenforge::providers {
namespace {

constexpr std::string_view kKeyService = "com.lumenforge.quillon.ai";

// Never freed: readers on other threads may hold the store until the process ends.
std::atomic<KeyStore*> g_key_store{nullptr};

// The text of a failure of the secret store.
std::string failure_text(const SecretFailure& failure) {
    // The fallback keeps an error from reaching the caller with an empty text.
    return failure.message.empty() ? std::string("the secret store failed") : failure.message;
}

KeyRead read_secret_service(std::string_view account) {
    auto secret = lookup_secret_text({kKeyService, account});
    if (!secret) return std::unexpected(failure_text(secret.error()));
    return std::move(*secret);
}

}  // namespace

bool set_key_store(std::unique_ptr<KeyStore> store) {
    KeyStore* expected = nullptr;
    // The exchange succeeds only from null, so of two threads installing at once exactly one wins.
    // Its release half pairs with the acquire load in installed_key_store, which lets a reader see
    // a fully built store.
    if (!store || !g_key_store.compare_exchange_strong(expected, store.get(), std::memory_order_acq_rel)) return false;
    // Ownership is given up only after the exchange has succeeded: a losing store is still
    // destroyed by its unique_ptr, and the winning one is not destroyed on return.
    store.release();
    return true;
}

KeyStore* installed_key_store() {
    return g_key_store.load(std::memory_order_acquire);
}

KeyRead provider_key_entry(std::string_view account) {
    if (KeyStore* store = installed_key_store()) return store->read(account);
    return read_secret_service(account);
}

std::expected<void, std::string> store_provider_key_entry(std::string_view account, std::string_view key) {
    const std::string label = std::string(account) + "@" + std::string(kKeyService);
    const auto stored = store_secret({kKeyService, account}, label, key);
    if (!stored) return std::unexpected(failure_text(stored.error()));
    // The call can succeed and still answer false; that case brings no text of its own, so one is
    // supplied here.
    if (!*stored) return std::unexpected(std::string("the secret store did not keep the key"));
    return {};
}

std::expected<EntryRemoval, std::string> delete_provider_key_entry(std::string_view account) {
    const auto removed = clear_secret({kKeyService, account});
    if (!removed) return std::unexpected(failure_text(removed.error()));
    return *removed ? EntryRemoval::Removed : EntryRemoval::NothingStored;
}

}  // namespace lumenforge::providers
