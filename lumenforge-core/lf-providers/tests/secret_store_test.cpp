#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <libsecret/secret.h>

#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/test-support/secret_service_session.h"

namespace {

using namespace lumenforge::providers;
using lumenforge::test_support::SecretServiceSession;

// Writes a provider key as the program's key writer does: the attributes an entry is
// found by, in the in-memory session collection so that no keyring password is asked.
void store_provider_key(const char* account, const char* key) {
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
    GError* error = nullptr;
    const bool stored = secret_password_store_sync(&schema, SECRET_COLLECTION_SESSION, "provider key", key, nullptr,
                                                   &error, "service", "com.lumenforge.quillon.ai", "username", account,
                                                   "target", "default", "application", "lf-providers-test", nullptr);
    ASSERT_TRUE(stored) << (error != nullptr ? error->message : "");
}

// No key store is installed in this program: reads go to the Secret Service.
TEST(ProviderKeyEntry, ReadsTheSecretServiceEntryOfTheAccount) {
    SecretServiceSession& session = SecretServiceSession::get();
    if (!session.ready()) GTEST_SKIP() << "no Secret Service here: " << session.problem();

    EXPECT_EQ(provider_key_entry("nobody"), KeyRead(std::optional<std::string>()));  // no key, not a failure

    store_provider_key("work", "  sk-test key ");
    store_provider_key("other", "sk-other");
    EXPECT_EQ(provider_key_entry("work"), KeyRead(std::optional<std::string>("  sk-test key ")));
    EXPECT_EQ(provider_key_entry("other"), KeyRead(std::optional<std::string>("sk-other")));
    EXPECT_EQ(provider_key_entry("wor"), KeyRead(std::optional<std::string>()));
}

// The entry written when no key store is installed is the one reads find, and a second
// store under the same account replaces it.
TEST(ProviderKeyEntry, StoringAgainReplacesTheAccountsKey) {
    SecretServiceSession& session = SecretServiceSession::get();
    if (!session.ready()) GTEST_SKIP() << "no Secret Service here: " << session.problem();

    ASSERT_TRUE(store_provider_key_entry("stored", "sk-first"));
    EXPECT_EQ(provider_key_entry("stored"), KeyRead(std::optional<std::string>("sk-first")));
    ASSERT_TRUE(store_provider_key_entry("stored", "sk-second"));
    EXPECT_EQ(provider_key_entry("stored"), KeyRead(std::optional<std::string>("sk-second")));
    EXPECT_EQ(provider_key_entry("stored-other"), KeyRead(std::optional<std::string>()));

    EXPECT_EQ(delete_provider_key_entry("stored"), (std::expected<EntryRemoval, std::string>(EntryRemoval::Removed)));
    EXPECT_EQ(provider_key_entry("stored"), KeyRead(std::optional<std::string>()));
}

}  // namespace
