#include "lumenforge-core/lf-providers/key_store.h"

#include <atomic>
#include <string>

#include <libsecret/secret.h>

namespace lumenforge::providers {
namespace {

constexpr const char* kKeyService = "com.lumenforge.quillon.ai";

// Never freed: readers on other threads may hold the store until the process ends.
std::atomic<KeyStore*> g_key_store{nullptr};

// Entries are found by the attributes every writer of a provider key sets; other
// attributes ("target", "application") and the schema name are not matched.
const SecretSchema* key_schema() {
    static const SecretSchema schema = {
        "org.freedesktop.Secret.Generic",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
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

// The attributes a stored entry carries, as the desktop's other secret writers set them,
// so that storing again replaces the entry instead of adding a second one.
const SecretSchema* key_write_schema() {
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

// The text of a failure of the secret store; frees the error.
std::string take_error_text(GError* error) {
    std::string text = error->message != nullptr ? error->message : "the secret store failed";
    g_error_free(error);
    return text;
}

KeyRead read_secret_service(std::string_view account) {
    const std::string user(account);
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(key_schema(), nullptr, &error, "service", kKeyService, "username",
                                                user.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_error_text(error));
    if (secret == nullptr) return std::optional<std::string>{};
    std::string key(secret);
    secret_password_free(secret);
    return std::optional<std::string>{std::move(key)};
}

}  // namespace

bool set_key_store(std::unique_ptr<KeyStore> store) {
    KeyStore* expected = nullptr;
    if (!store || !g_key_store.compare_exchange_strong(expected, store.get(), std::memory_order_acq_rel)) return false;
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
    const std::string user(account);
    const std::string secret(key);
    const std::string label = user + "@" + kKeyService;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        key_write_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error, "service",
        kKeyService, "username", user.c_str(), "target", "default", "application", "libsecret", nullptr);
    if (error != nullptr) return std::unexpected(take_error_text(error));
    if (!stored) return std::unexpected(std::string("the secret store did not keep the key"));
    return {};
}

std::expected<EntryRemoval, std::string> delete_provider_key_entry(std::string_view account) {
    const std::string user(account);
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(key_schema(), nullptr, &error, "service", kKeyService,
                                                        "username", user.c_str(), nullptr);
    if (error != nullptr) return std::unexpected(take_error_text(error));
    return removed ? EntryRemoval::Removed : EntryRemoval::NothingStored;
}

}  // namespace lumenforge::providers
