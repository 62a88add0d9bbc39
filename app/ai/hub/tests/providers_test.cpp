/*
 * Deletes provider keys through a ProviderKeyQueue and checks what is left in the store, the
 * keyring and the log. Jobs run in the background, so each case that queues removals calls
 * wait_for_queue before it looks at the outcome. The queue gets its store from a callback: with a
 * store the key is removed there, and with null the account's own keyring entry is deleted. The
 * keyring cases share a fixture that skips where no Secret Service runs. The two cases outside it
 * use memory stores, one that refuses writes and one that holds a removal open.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/hub/providers.h"
#include "app/desktop/tests/keyring_support.h"
#include "app/desktop/vault.h"
#include "core/log.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/test-support/own_process.h"
#include "lumenforge-core/test-support/secret_service_session.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::ai::hub {
namespace {

using lumenforge::providers::EntryRemoval;
using lumenforge::providers::KeyRead;
using lumenforge::providers::KeyStore;
using lumenforge::test_support::SecretServiceSession;

const std::string key_vault_service(desktop::kVaultService);
const std::string key_legacy_service(desktop::kLegacyKeyService);

// Waits until every job queued so far has run.
[[nodiscard]] ::testing::AssertionResult wait_for_queue(hub::ProviderKeyQueue& queue) {
    // The promise is shared with the job, so a job that runs only after the wait below has given
    // up still finds it alive.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ended = done->get_future();
    queue.push([done](KeyStore*) { done->set_value(); });
    // The marker runs after the jobs pushed before it because the queue keeps their order. The
    // limit turns a stuck queue into a failed assertion instead of a test run that hangs.
    if (ended.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the key queue never ran its jobs";
}

// The warnings of the provider-key work.
std::vector<log::CapturedRecord> key_warnings(const log::ScopedLogCapture& capture) {
    std::vector<log::CapturedRecord> warnings;
    // Both level and target must match, so warnings from other parts of the app don't disturb the
    // counts the tests make.
    for (const log::CapturedRecord& record : capture.records())
        if (record.level == log::Level::Warn && record.target == "quillon::ai") warnings.push_back(record);
    return warnings;
}

// Looks at records of every level and target the capture holds, since a key must not leak through
// an unrelated line either.
void expect_in_no_log_line(const log::ScopedLogCapture& capture, const std::string& secret) {
    for (const log::CapturedRecord& record : capture.records())
        EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;
}

// Clears the keyring before each test, so a test can name exactly the items it expects afterwards.
// A skip in SetUp returns before the app is made, and the test body is then not run.
class ProviderKeyRemovalInKeyring : public ::testing::Test {
protected:
    void SetUp() override {
        SecretServiceSession& session = SecretServiceSession::get();
        if (!session.ready()) GTEST_SKIP() << "no Secret Service here: " << session.problem();
        if (!testing::has_secret_tool()) GTEST_SKIP() << "secret-tool (libsecret-tools) is not installed";
        testing::clear_items();
        t_.emplace();  // after the session set the bus address: its threads read the environment
    }

    uikit::App& app() { return t_->app(); }

    // Optional because the app may only be made once SetUp has the session ready; app() must not
    // be called before that.
    std::optional<uikit::TestApp> t_;
};

TEST_F(ProviderKeyRemovalInKeyring, TheVaultStoreRemovesOnlyThatProvidersKey) {
    // The vault keeps all keys in one keyring item, so removing one key means rewriting that item
    // with the others still in it.
    desktop::Vault vault(std::make_unique<desktop::KeyringVault>());
    desktop::AiKeyStore store(vault);
    ASSERT_TRUE(store.write("open-ai", "sk-open-secret"));
    ASSERT_TRUE(store.write("anthropic", "sk-anthropic-secret"));
    hub::ProviderKeyQueue queue(app().background(), [&] { return &store; });
    log::ScopedLogCapture capture;

    hub::delete_provider_key(queue, "open-ai");
    ASSERT_TRUE(wait_for_queue(queue));
    // The JSON is compared whole: the entry "ai:open-ai" is gone and "ai:anthropic" is the single
    // one left.
    EXPECT_EQ(testing::item_secret(key_vault_service, "vault"), R"({"ai:anthropic":"sk-anthropic-secret"})");
    // An empty optional is a successful read that found no key, which differs from a failed read.
    EXPECT_EQ(store.read("open-ai"), KeyRead(std::optional<std::string>()));

    // Removing a key that is already gone counts as success: the other key stays readable and no
    // warning is logged.
    hub::delete_provider_key(queue, "open-ai");  // nothing left to remove
    ASSERT_TRUE(wait_for_queue(queue));
    EXPECT_EQ(store.read("anthropic"), KeyRead(std::optional<std::string>("sk-anthropic-secret")));
    EXPECT_TRUE(key_warnings(capture).empty());
}

// The key store's slot is filled once per process, and other tests of this program fill it.
TEST_F(ProviderKeyRemovalInKeyring, WithoutAStoreTheOlderEntryOfTheAccountIsDeleted) {
    // A true result means the body was left to a separate process, so this one returns. The lines
    // below need a process where nothing has filled the slot.
    if (lumenforge::test_support::ran_in_own_process()) return;
    ASSERT_TRUE(testing::plant_item(key_legacy_service, "open-ai", "sk-planted-open"));
    // This account name begins with the other one, so a removal that matched by prefix would take
    // both.
    ASSERT_TRUE(testing::plant_item(key_legacy_service, "open-ai-2", "sk-planted-other"));
    // The application's own queue, made on first use: no store is installed in this process.
    ASSERT_EQ(lumenforge::providers::installed_key_store(), nullptr);
    hub::ProviderKeyQueue& queue = hub::provider_key_queue(app());
    // A second call must give the same queue, as jobs are only kept in order within one queue.
    EXPECT_EQ(&hub::provider_key_queue(app()), &queue);
    log::ScopedLogCapture capture;

    hub::delete_provider_key(queue, "open-ai");
    // No such entry exists; the job must still end quietly, as the warning count below shows.
    hub::delete_provider_key(queue, "never-stored");
    ASSERT_TRUE(wait_for_queue(queue));
    EXPECT_EQ(testing::item_secret(key_legacy_service, "open-ai"), std::nullopt);
    EXPECT_EQ(testing::item_secret(key_legacy_service, "open-ai-2"), "sk-planted-other");
    EXPECT_TRUE(key_warnings(capture).empty());

    using Removal = std::expected<EntryRemoval, std::string>;
    // The direct call tells the two successful outcomes apart, which the queued removal does not
    // report.
    EXPECT_EQ(lumenforge::providers::delete_provider_key_entry("never-stored"), Removal(EntryRemoval::NothingStored));
    EXPECT_EQ(lumenforge::providers::delete_provider_key_entry("open-ai-2"), Removal(EntryRemoval::Removed));
    EXPECT_EQ(testing::item_secret(key_legacy_service, "open-ai-2"), std::nullopt);
}

// The flag is turned on only after the key is stored, so the first save goes through and the one
// made by the removal fails. The vault must then still return the key, since the stored copy was
// never changed.
TEST(ProviderKeyRemoval, AVaultRemoveThatCannotBeSavedWarnsAndKeepsTheKey) {
    uikit::TestApp t;
    bool refuse_writes = false;
    desktop::Vault vault(std::make_unique<testing::MemoryBackend>(refuse_writes));
    desktop::AiKeyStore store(vault);
    ASSERT_TRUE(store.write("open-ai", "sk-cached-secret"));
    refuse_writes = true;
    hub::ProviderKeyQueue queue(t.app().background(), [&] { return &store; });
    log::ScopedLogCapture capture;

    hub::delete_provider_key(queue, "open-ai");
    ASSERT_TRUE(wait_for_queue(queue));
    const auto warnings = key_warnings(capture);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].message.find("open-ai"), std::string::npos) << warnings[0].message;
    // The warning carries the backend's own reason as well as the provider id, so the log alone
    // explains the failure.
    EXPECT_NE(warnings[0].message.find("the store said no"), std::string::npos) << warnings[0].message;
    EXPECT_EQ(store.read("open-ai"), KeyRead(std::optional<std::string>("sk-cached-secret")));
    expect_in_no_log_line(capture, "sk-cached-secret");
}

// A store in memory whose remove holds until a write comes or a while has passed, and
// which records the order of its calls.
class HeldKeyStore final : public KeyStore {
public:
    KeyRead read(std::string_view account) override {
        std::lock_guard lock(mutex_);
        const auto found = keys_.find(std::string(account));
        // An unknown account is an empty success, not an error.
        if (found == keys_.end()) return std::optional<std::string>();
        return std::optional<std::string>(found->second);
    }
    std::expected<void, std::string> write(std::string_view account, std::string_view key) override {
        std::lock_guard lock(mutex_);
        calls_.push_back("write " + std::string(account));
        keys_[std::string(account)] = std::string(key);
        changed_.notify_all();
        return {};
    }
    std::expected<void, std::string> remove(std::string_view account) override {
        std::unique_lock lock(mutex_);
        calls_.push_back("remove " + std::string(account));
        holding_ = true;
        changed_.notify_all();
        // A write that ran beside this remove would be undone by it.
        changed_.wait_for(lock, std::chrono::milliseconds(300), [&] { return calls_.back().starts_with("write"); });
        keys_.erase(std::string(account));
        return {};
    }

    // Tells the test that the removal is inside the store, so the write it pushes next really
    // arrives during the hold.
    [[nodiscard]] bool wait_until_holding() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return holding_; });
    }
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, std::string> keys_{{"open-ai", "sk-old"}};
    std::vector<std::string> calls_;
    // Set once and never cleared, so a waiter that comes late still sees that the removal was
    // reached.
    bool holding_ = false;
};

TEST(ProviderKeyRemoval, AKeyStoredAfterADeleteOfTheSameIdStays) {
    uikit::TestApp t;
    HeldKeyStore store;
    hub::ProviderKeyQueue queue(t.app().background(), [&] { return &store; });
    hub::delete_provider_key(queue, "open-ai");
    ASSERT_TRUE(store.wait_until_holding()) << "the removal never reached the store";
    queue.push([](KeyStore* into) { ASSERT_TRUE(into->write("open-ai", "sk-new")); });
    ASSERT_TRUE(wait_for_queue(queue));
    // This order alone would also appear if both jobs overlapped, as the removal is noted before
    // it waits. The read below decides: with overlap the erase would follow the write and "sk-new"
    // would be gone.
    EXPECT_EQ(store.calls(), (std::vector<std::string>{"remove open-ai", "write open-ai"}));
    EXPECT_EQ(store.read("open-ai"), KeyRead(std::optional<std::string>("sk-new")));
}

// It stops the keyring, and reads through the key store's slot, which must be empty.
TEST_F(ProviderKeyRemovalInKeyring, AStoppedKeyringLeavesOneWarningWithTheReason) {
    if (lumenforge::test_support::ran_in_own_process()) return;
    ASSERT_TRUE(testing::plant_item(key_legacy_service, "open-ai", "sk-planted-secret"));
    // This process talks to the keyring before it stops, as the program does.
    ASSERT_EQ(lumenforge::providers::provider_key_entry("open-ai"),
              KeyRead(std::optional<std::string>("sk-planted-secret")));
    SecretServiceSession::get().stop_keyring();
    // The direct deletion supplies the keyring's own error text, which the queued removal's
    // warning must contain further down.
    const auto failed = lumenforge::providers::delete_provider_key_entry("open-ai");
    ASSERT_FALSE(failed.has_value());
    ASSERT_FALSE(failed.error().empty());

    hub::ProviderKeyQueue queue(app().background(), [] { return nullptr; });
    // The capture starts after the direct failure, so the single warning counted below belongs to
    // the queued job.
    log::ScopedLogCapture capture;
    hub::delete_provider_key(queue, "open-ai");
    ASSERT_TRUE(wait_for_queue(queue));
    const auto warnings = key_warnings(capture);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].message.find("open-ai"), std::string::npos) << warnings[0].message;
    EXPECT_NE(warnings[0].message.find(failed.error()), std::string::npos) << warnings[0].message;
    expect_in_no_log_line(capture, "sk-planted-secret");
}

}  // namespace
}  // namespace quillon::app::ai::hub
