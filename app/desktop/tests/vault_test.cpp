/*
 * Tests the vault, which keeps secrets as members of one JSON object in a single keyring item and
 * caches that object after the first read. The keyring tests wrap the real back end in a call
 * counter, so they can tell a cached answer from a new request, and they inspect the stored items
 * from outside the vault. Further tests cover moving keys out of the older per-provider items, and
 * failed saves with a back end in memory. Tests that fill process-wide slots or stop the keyring
 * run in a process of their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <libsecret/secret.h>

#include "app/desktop/vault.h"
#include "core/log.h"
#include "keyring_support.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/test-support/own_process.h"
#include "lumenforge-core/test-support/secret_service_session.h"

namespace quillon::app::desktop {
namespace {

using lumenforge::test_support::ran_in_own_process;
using lumenforge::test_support::SecretServiceSession;
using testing::BackendCalls;
using testing::CountingBackend;
using testing::item_secret;
using testing::list_items;
using testing::MemoryBackend;
using testing::plant_item;

const std::string vault_service(kVaultService);
const std::string legacy_service(kLegacyKeyService);
// Matched in full, since users see this text.
const std::string no_service =
    "no unlocked secret service was found. Start and unlock GNOME Keyring (Passwords and Keys) or KWallet, then try "
    "again";

// A read has three outcomes: a value, absent, or an error text. This helper builds the first and
// the constant below is the second; std::unexpected gives the third.
VaultRead text(std::string value) {
    return std::optional<std::string>(std::move(value));
}
const VaultRead absent = std::optional<std::string>();

// A vault over the test keyring, with its back end's calls counted.
struct KeyringUnderTest {
    // Declared before the vault, because the counting back end writes into it for as long as the
    // vault lives.
    BackendCalls calls;
    Vault vault{std::make_unique<CountingBackend>(std::make_unique<KeyringVault>(), calls)};
};

class KeyringVaultTest : public ::testing::Test {
protected:
    // Without a Secret Service or secret-tool the tests are skipped, not failed. The keyring is
    // shared by the whole process, so it is emptied before each test.
    void SetUp() override {
        SecretServiceSession& session = SecretServiceSession::get();
        if (!session.ready()) GTEST_SKIP() << "no Secret Service here: " << session.problem();
        if (!testing::has_secret_tool()) GTEST_SKIP() << "secret-tool (libsecret-tools) is not installed";
        testing::clear_items();
    }
};

TEST_F(KeyringVaultTest, FirstSetCreatesTheItemAndLaterChangesRewriteItWhole) {
    KeyringUnderTest under;
    Vault& vault = under.vault;
    // This first access loads the item. The later calls on this vault are answered from memory, as
    // the read count of 1 near the end shows.
    EXPECT_EQ(vault.get("ai:open-ai"), absent);
    EXPECT_EQ(vault.get("settings:other"), absent);
    ASSERT_TRUE(vault.set("ai:open-ai", "k1"));
    EXPECT_EQ(item_secret(vault_service, "vault"), R"({"ai:open-ai":"k1"})");

    const testing::ItemListing listing = list_items(vault_service, "vault");
    ASSERT_EQ(listing.items.size(), 1u);
    // Matched only up to "(libsecret ", so what follows in the label is left open.
    EXPECT_NE(listing.items[0].find("label = vault@com.lumenforge.quillon:default (libsecret "), std::string::npos)
        << listing.items[0];
    // The attributes are how another program, or the next run, finds the item, so changing one
    // would orphan the secrets already stored.
    for (const char* line : {"attribute.service = com.lumenforge.quillon\n", "attribute.username = vault\n",
                             "attribute.target = default\n", "attribute.application = libsecret\n"})
        EXPECT_NE(listing.attributes.find(line), std::string::npos) << line << " in " << listing.attributes;

    // Members in byte order, escaped as JSON requires.
    ASSERT_TRUE(vault.set("ai:a", "say \"hi\"\\\n"));
    ASSERT_TRUE(vault.set("ai:Z", "é"));
    // Byte order puts "ai:Z" (0x5A) before "ai:a" (0x61). The accented letter is stored as plain
    // UTF-8, not as an escape.
    EXPECT_EQ(item_secret(vault_service, "vault"), R"({"ai:Z":"é","ai:a":"say \"hi\"\\\n","ai:open-ai":"k1"})");

    // The value already held writes nothing.
    const int writes = under.calls.write_blob;
    ASSERT_TRUE(vault.set("ai:open-ai", "k1"));
    EXPECT_EQ(under.calls.write_blob, writes);

    ASSERT_TRUE(vault.remove("ai:a"));
    ASSERT_TRUE(vault.remove("ai:never-there"));
    // Two removals, one write: removing a key that was not there succeeds without touching the
    // store.
    EXPECT_EQ(under.calls.write_blob, writes + 1);
    EXPECT_EQ(vault.get("ai:a"), absent);
    EXPECT_EQ(under.calls.read_blob, 1);

    // Another process reads what this one wrote.
    KeyringUnderTest next;
    EXPECT_EQ(next.vault.get("ai:Z"), text("é"));
    EXPECT_EQ(next.vault.get("ai:open-ai"), text("k1"));
    EXPECT_EQ(next.vault.get("ai:a"), absent);
}

TEST_F(KeyringVaultTest, PiecesFormAndUnreadableTexts) {
    struct Case {
        std::string pointer;
        std::vector<std::string> pieces;  // stored as vault.0, vault.1, …; empty ones left out
        VaultRead a;                      // what "ai:a" reads
    };
    const std::string unreadable = "the vault entry is unreadable";
    const std::string incomplete = "the vault entry is incomplete";
    // "quillon-vault-pieces:2" means that the JSON text is split over vault.0 and vault.1 and must
    // be joined in that order. A missing piece is "incomplete"; a bad count, or joined text that
    // is not an object of strings with distinct names, is "unreadable". The two stay apart so that
    // half a vault is not mistaken for a damaged or an empty one.
    const std::vector<Case> cases = {
        {"quillon-vault-pieces:2", {R"({"ai:a":"1",)", R"("ai:b":"2"})"}, text("1")},
        {"quillon-vault-pieces:+2", {R"({"ai:a":"1",)", R"("ai:b":"2"})"}, text("1")},
        {"quillon-vault-pieces:2", {R"({"ai:a":"1",)", ""}, std::unexpected(incomplete)},
        {"quillon-vault-pieces:2", {"", R"("ai:b":"2"})"}, std::unexpected(incomplete)},
        {"quillon-vault-pieces:x", {}, std::unexpected(unreadable)},
        {"quillon-vault-pieces:", {}, std::unexpected(unreadable)},
        {"quillon-vault-pieces:-1", {}, std::unexpected(unreadable)},
        {"quillon-vault-pieces:0", {}, std::unexpected(unreadable)},  // an empty text is no object
        {R"({"ai:a":"1"})", {}, text("1")},
        {"{}", {}, absent},
        {"not json", {}, std::unexpected(unreadable)},
        {R"({"ai:a":1})", {}, std::unexpected(unreadable)},
        {R"(["ai:a"])", {}, std::unexpected(unreadable)},
        {R"({"ai:a":"1","ai:a":"2"})", {}, std::unexpected(unreadable)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pointer);
        // The cases share one keyring, so a piece left by the last case could complete a later one
        // that should be incomplete.
        testing::clear_items();
        ASSERT_TRUE(plant_item(vault_service, "vault", c.pointer));
        for (std::size_t i = 0; i < c.pieces.size(); ++i) {
            if (!c.pieces[i].empty()) {
                ASSERT_TRUE(plant_item(vault_service, "vault." + std::to_string(i), c.pieces[i]));
            }
        }

        // A new vault for each case, as the loaded result is cached.
        KeyringUnderTest under;
        EXPECT_EQ(under.vault.get("ai:a"), c.a);
        // Readable cases end here; the checks below are for failed loads.
        if (c.a) continue;
        // A failed load is final: every operation gives its text, and the store is not asked again.
        EXPECT_EQ(under.vault.set("ai:a", "new"), std::unexpected(c.a.error()));
        EXPECT_EQ(under.vault.remove("ai:a"), std::unexpected(c.a.error()));
        EXPECT_EQ(under.vault.get("ai:b"), std::unexpected(c.a.error()));
        EXPECT_EQ(under.calls.read_blob, 1);
        // Refusing to write matters most: saving a fresh object over text that could not be read
        // would destroy the secrets in it.
        EXPECT_EQ(under.calls.write_blob, 0);
        EXPECT_EQ(under.calls.get_item, 0);
        EXPECT_EQ(under.calls.delete_item, 0);
    }
}

TEST_F(KeyringVaultTest, AWriteReplacesTheOtherWritersVaultItem) {
    // The pointer names two pieces, so vault.0 and vault.1 hold the live text, while vault.2 is a
    // leftover beyond the count and vault.notes merely has a similar name.
    ASSERT_TRUE(plant_item(vault_service, "vault", "quillon-vault-pieces:2"));
    ASSERT_TRUE(plant_item(vault_service, "vault.0", R"({"ai:a":"1",)"));
    ASSERT_TRUE(plant_item(vault_service, "vault.1", R"("ai:b":"2"})"));
    ASSERT_TRUE(plant_item(vault_service, "vault.2", R"({"ai:gone":"sk-older"})"));  // past the count
    ASSERT_TRUE(plant_item(vault_service, "vault.notes", "not a piece"));
    {
        KeyringUnderTest under;
        // The set first loads and joins the pieces, then saves the whole object with "ai:c" added
        // as one item. The pieces are removed after that.
        ASSERT_TRUE(under.vault.set("ai:c", "3"));
    }
    // Only our item is left under the vault's name, so the next run cannot read the old text,
    // and no piece keeps a secret the vault no longer names.
    const testing::ItemListing listing = list_items(vault_service, "vault");
    ASSERT_EQ(listing.items.size(), 1u);
    for (const char* piece : {"vault.0", "vault.1", "vault.2"})
        EXPECT_EQ(item_secret(vault_service, piece), std::nullopt) << piece;
    EXPECT_EQ(list_items(vault_service, std::nullopt).items.size(), 2u);  // ours and vault.notes
    // Cleanup goes by a numeric suffix, so an item that only shares the prefix survives.
    EXPECT_EQ(item_secret(vault_service, "vault.notes"), "not a piece");
    EXPECT_NE(listing.attributes.find("attribute.application = libsecret"), std::string::npos) << listing.attributes;
    // A second vault has no cache from the first, so it shows that the old member "ai:a" really
    // was carried over into the stored item.
    KeyringUnderTest next;
    EXPECT_EQ(next.vault.get("ai:a"), text("1"));
    EXPECT_EQ(next.vault.get("ai:c"), text("3"));
}

TEST_F(KeyringVaultTest, DeleteRemovesTheOlderItemToo) {
    ASSERT_TRUE(plant_item(legacy_service, "open-ai", "sk-old"));
    KeyringUnderTest under;
    // The older item must go as well, or the next read would find it and bring the deleted key
    // back.
    ASSERT_TRUE(under.vault.remove("ai:open-ai"));
    EXPECT_EQ(item_secret(legacy_service, "open-ai"), std::nullopt);
    EXPECT_EQ(under.calls.write_blob, 0);  // the vault did not hold it
    EXPECT_EQ(under.vault.get("ai:open-ai"), absent);
    // The removal has already settled that no older item is left, so this read does not ask for
    // one.
    EXPECT_EQ(under.calls.get_item, 0);  // looked at already
}

// The key store's slot and the process's vault are filled once per process.
TEST_F(KeyringVaultTest, TheInstalledKeyStoreKeepsProviderKeysInTheVault) {
    if (ran_in_own_process()) return;
    // Planted through the tool before registration, so the key can reach the key store only by way
    // of the vault.
    ASSERT_TRUE(plant_item(vault_service, "vault", R"({"ai:work":"sk-vault"})"));
    ASSERT_TRUE(register_ai_key_store());
    auto* const installed = lumenforge::providers::installed_key_store();
    // Checks that the slot holds this program's own store and not some other implementation.
    EXPECT_NE(dynamic_cast<AiKeyStore*>(installed), nullptr);
    // A second registration is refused and leaves the first store in place, so pointers handed out
    // earlier stay valid.
    EXPECT_FALSE(register_ai_key_store());
    EXPECT_EQ(lumenforge::providers::installed_key_store(), installed);

    // The store puts "ai:" before the provider's id: "work" is read from the member "ai:work".
    EXPECT_EQ(lumenforge::providers::provider_key_entry("work"), text("sk-vault"));
    EXPECT_EQ(lumenforge::providers::provider_key_entry("other"), absent);
    ASSERT_TRUE(installed->write("other", "sk-2"));
    EXPECT_EQ(item_secret(vault_service, "vault"), R"({"ai:other":"sk-2","ai:work":"sk-vault"})");
    ASSERT_TRUE(installed->remove("work"));
    // vault_get uses the process's vault, the one behind the installed store, so it sees the
    // removal at once.
    EXPECT_EQ(vault_get("ai:work"), absent);
    EXPECT_EQ(item_secret(vault_service, "vault"), R"({"ai:other":"sk-2"})");
}

// It stops the keyring.
TEST_F(KeyringVaultTest, ALegacyKeyMovesIntoTheVaultOnce) {
    // The stopped keyring would be missing for the tests that run later in the same process.
    if (ran_in_own_process()) return;
    ASSERT_TRUE(plant_item(legacy_service, "open-ai", "sk-legacy-secret"));
    // Opened before the first read, so that messages logged during the move are checked too.
    log::ScopedLogCapture capture;
    KeyringUnderTest under;
    // The vault has no such member, so the read falls back to the older item, saves its secret in
    // the vault and deletes the old copy.
    EXPECT_EQ(under.vault.get("ai:open-ai"), text("sk-legacy-secret"));
    EXPECT_EQ(item_secret(vault_service, "vault"), R"({"ai:open-ai":"sk-legacy-secret"})");
    EXPECT_EQ(item_secret(legacy_service, "open-ai"), std::nullopt);
    // A key with no older item is looked for once.
    EXPECT_EQ(under.vault.get("ai:none"), absent);
    EXPECT_EQ(under.vault.get("ai:none"), absent);
    // One lookup for "ai:open-ai" and one for "ai:none"; the repeated read of "ai:none" adds none,
    // because its absence is remembered.
    EXPECT_EQ(under.calls.get_item, 2);

    SecretServiceSession::get().stop_keyring();
    // Answered from the cache, as the keyring has stopped.
    EXPECT_EQ(under.vault.get("ai:open-ai"), text("sk-legacy-secret"));
    EXPECT_EQ(under.calls.read_blob, 1);
    // With the keyring gone, a change fails with the keyring advice and the cache stays.
    EXPECT_EQ(under.vault.set("ai:open-ai", "sk-new-secret"), std::unexpected(no_service));
    EXPECT_EQ(under.vault.get("ai:open-ai"), text("sk-legacy-secret"));
    // Neither the moved secret nor the refused one may appear in a log message, on the success
    // path or on the failure path.
    for (const auto& record : capture.records()) {
        EXPECT_EQ(record.message.find("sk-legacy-secret"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("sk-new-secret"), std::string::npos) << record.message;
    }
}

// The providers' own key entries and the vault share one keyring client: a key stored as
// an entry is the vault's older item of that account, and moving it removes the entry.
TEST_F(KeyringVaultTest, AKeyStoredAsAProviderEntryMovesIntoTheVault) {
    ASSERT_TRUE(lumenforge::providers::store_provider_key_entry("open-ai", "sk-entry-secret"));
    KeyringUnderTest under;
    EXPECT_EQ(under.vault.get("ai:open-ai"), text("sk-entry-secret"));
    EXPECT_EQ(item_secret(vault_service, "vault"), R"({"ai:open-ai":"sk-entry-secret"})");
    // NothingStored rather than an error: the move has already deleted the entry, and deleting it
    // again is harmless.
    EXPECT_EQ(lumenforge::providers::delete_provider_key_entry("open-ai"),
              (std::expected<lumenforge::providers::EntryRemoval, std::string>(
                  lumenforge::providers::EntryRemoval::NothingStored)));
}

TEST(VaultCache, AFailedSaveLeavesTheCacheAsItWas) {
    // The back end looks at this variable on each save, so changing it here switches the store
    // between working and refusing.
    bool refuse = false;
    Vault vault(std::make_unique<MemoryBackend>(refuse));
    ASSERT_TRUE(vault.set("ai:kept", "secret-one"));
    refuse = true;
    log::ScopedLogCapture capture;

    // Initialisers in braces run from first to last, so the three changes have all been tried
    // before the loop reads anything. The final values therefore also show that a later failure
    // does not disturb an earlier rollback.
    const struct {
        VaultResult result;
        const char* key;
        VaultRead after;
    } cases[] = {
        {vault.set("ai:kept", "secret-two"), "ai:kept", text("secret-one")},  // the old value is back
        {vault.set("ai:new", "secret-three"), "ai:new", absent},              // the key is gone again
        {vault.remove("ai:kept"), "ai:kept", text("secret-one")},             // the value is back
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.result, std::unexpected(std::string("the store said no"))) << c.key;
        EXPECT_EQ(vault.get(c.key), c.after) << c.key;
    }
    for (const auto& record : capture.records())
        for (const char* secret : {"secret-one", "secret-two", "secret-three"})
            EXPECT_EQ(record.message.find(secret), std::string::npos) << record.message;

    // Once the store accepts saves again, the same vault works on: a failed save, unlike a failed
    // load, is not final.
    refuse = false;
    ASSERT_TRUE(vault.remove("ai:kept"));
    EXPECT_EQ(vault.get("ai:kept"), absent);
    // The byte 0xFF cannot occur in UTF-8, and the secret has to fit in JSON text, so it is
    // refused with its own message before the working store is involved.
    EXPECT_EQ(vault.set("ai:x", "\xff"), std::unexpected(std::string("the secret is not UTF-8 text")));
}

TEST(VaultErrorText, BusFailuresAndLockedStoresGiveTheKeyringAdvice) {
    // Domain and code choose the text, not the message: an unknown service, a missing bus socket,
    // a dismissed prompt and a locked collection all call for the same advice. A protocol error is
    // something else, so its own message is passed through.
    const struct {
        GQuark domain;
        int code;
        const char* message;
        std::string text;
    } cases[] = {
        {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, "The name is not activatable", no_service},
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Could not connect: No such file or directory", no_service},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, "The prompt was dismissed", no_service},
        {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "Cannot create an item in a locked collection", no_service},
        {SECRET_ERROR, SECRET_ERROR_PROTOCOL, "received an invalid secret", "received an invalid secret"},
    };
    for (const auto& c : cases) EXPECT_EQ(vault_error_text(c.domain, c.code, c.message), c.text) << c.message;
}

// The "ai:" prefix is cut off to get the older item's account, so "ai:open-ai" gives "open-ai" and
// a bare "ai:" gives an empty account. A name with another prefix gives nullopt, so there is no
// older item to look up or delete.
TEST(VaultItem, OnlyProviderKeysHaveAnOlderItem) {
    EXPECT_EQ(vault_item("ai:open-ai"), (SecretItemName{legacy_service, "open-ai"}));
    EXPECT_EQ(vault_item("ai:"), (SecretItemName{legacy_service, ""}));
    EXPECT_EQ(vault_item("update:token"), std::nullopt);
}

}  // namespace
}  // namespace quillon::app::desktop
