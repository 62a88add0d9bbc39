#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/desktop/vault.h"
#include "bus_support.h"
#include "keyring_support.h"
#include "lumenforge-core/test-support/own_process.h"

namespace quillon::app::desktop {
namespace {

using testing::BackendCalls;
using testing::CountingBackend;

// A session bus on which no program serves the Secret Service. It becomes the process's
// session bus, which is chosen once per process.
TEST(VaultWithoutKeyring, EveryOperationGivesTheKeyringAdviceAndAsksOnce) {
    if (lumenforge::test_support::ran_in_own_process()) return;
    quillon_linux::testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

    const std::string advice =
        "no unlocked secret service was found. Start and unlock GNOME Keyring (Passwords and Keys) or KWallet, then "
        "try again";
    BackendCalls calls;
    Vault vault(std::make_unique<CountingBackend>(std::make_unique<KeyringVault>(), calls));
    EXPECT_EQ(vault.get("ai:open-ai"), std::unexpected(advice));
    EXPECT_EQ(vault.set("ai:open-ai", "sk-1"), std::unexpected(advice));
    EXPECT_EQ(vault.remove("ai:open-ai"), std::unexpected(advice));
    EXPECT_EQ(vault.get("ai:open-ai"), std::unexpected(advice));
    EXPECT_EQ(calls.read_blob, 1);
    EXPECT_EQ(calls.write_blob + calls.get_item + calls.delete_item, 0);
}

}  // namespace
}  // namespace quillon::app::desktop
