/*
 * Starts the built program as a tool server in a child process and proves that it can use a
 * provider key that exists nowhere but in the vault. The test plants the key in the keyring,
 * writes a configuration that names a fake provider, and sends one search request over standard
 * input. The key is then read back from the authorization header that the fake provider received.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/desktop/vault.h"
#include "app/tests/test_support.h"
#include "core/tests/support/test_paths.h"
#include "keyring_support.h"
#include "linux/process.h"
#include "lumenforge-core/lf-kb/store.h"
#include "lumenforge-core/lf-providers/key_store.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "lumenforge-core/test-support/secret_service_session.h"

extern char** environ;

namespace quillon::app::desktop {
namespace {

using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::SecretServiceSession;
using testing::TempDir;
using testing::write_file;

// Runs `command` with `input` on its standard input to its end; answers its output.
std::string run_with_input(quillon_linux::Command command, const std::string& input) {
    // The three streams are set here, replacing what the caller chose; error output is dropped.
    command.in = quillon_linux::Stdio::Pipe;
    command.out = quillon_linux::Stdio::Pipe;
    command.err = quillon_linux::Stdio::Null;
    auto child = quillon_linux::spawn(command);
    // A program that cannot start looks like one that printed nothing, so callers must check the
    // output.
    if (!child) return {};
    // Reading starts before the input is written: otherwise a child that fills its output pipe
    // would stall while this side is still writing.
    auto out = quillon_linux::read_in_background(child->take_stdout());
    {
        // Leaving this block closes the pipe. The child sees the end of its input only then, and
        // wait() below depends on it.
        quillon::UniqueFd in = child->take_stdin();
        (void)!::write(in.get(), input.data(), input.size());
    }
    (void)child->wait();
    return out.get();
}

class VaultAtStart : public ::testing::Test {
protected:
    void SetUp() override {
        SecretServiceSession& session = SecretServiceSession::get();
        if (!session.ready()) GTEST_SKIP() << "no Secret Service here: " << session.problem();
        if (!testing::has_secret_tool()) GTEST_SKIP() << "secret-tool (libsecret-tools) is not installed";
        // Items from an earlier test would otherwise be found in the shared keyring.
        testing::clear_items();
    }

    TempDir dir;
};

TEST_F(VaultAtStart, TheToolServerFindsAnEmbedderKeyKeptOnlyInTheVault) {
    FakeHttpServer provider;
    // The search text has to be embedded first, which is what makes the program call the provider
    // with its key.
    provider.push(FakeAnswer::text(200, R"({"data":[{"index":0,"embedding":[0.5,0.25]}]})"));
    ASSERT_TRUE(testing::plant_item(std::string(kVaultService), "vault", R"({"ai:embedder":"sk-only-in-vault"})"));

    const std::filesystem::path config = dir / "config/quillon";
    write_file(config / "settings.toml", "ai_enabled = true\n");
    write_file(config / "ai.toml", "mcp = true\n\n[[providers]]\nid = \"embedder\"\nkind = \"open-ai\"\nbase_url = \"" +
                                       provider.base_url() + "/v1\"\nmodel = \"chat\"\nembed_model = \"embed\"\n");
    std::filesystem::create_directories(config / "ai/kb");
    ASSERT_TRUE(lumenforge::kb::open_knowledge_store(config / "ai/kb/index.sqlite"));

    quillon_linux::Command command(QUILLON_PROGRAM);
    command.arg("--mcp");
    // Settings of the developer's own shell must not steer the child. For "QUILLON_X=1" the name
    // is cut at the equals sign and "QUILLON_X" is removed.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const std::string name(text.substr(0, text.find('=')));
        if (name.starts_with("QUILLON_")) command.remove_env(name);
    }
    // These point the child at the temporary tree, so XDG_CONFIG_HOME plus "quillon" is the config
    // folder written above.
    command.set_env("HOME", (dir / "home").native());
    command.set_env("XDG_CONFIG_HOME", (dir / "config").native());
    command.set_env("XDG_STATE_HOME", (dir / "state").native());
    const std::string out = run_with_input(
        command,
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"search_files","arguments":{"query":"notes"}}})"
        "\n");
    EXPECT_NE(out.find(R"("id":1)"), std::string::npos) << out;

    // Must be fatal: requests()[0] below needs an entry.
    ASSERT_EQ(provider.request_count(), 1u) << out;
    EXPECT_EQ(provider.requests()[0].header("authorization"), "Bearer sk-only-in-vault");
}

}  // namespace
}  // namespace quillon::app::desktop
