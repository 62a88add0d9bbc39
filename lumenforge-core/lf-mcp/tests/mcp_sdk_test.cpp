/*
 * Runs a Node test suite as a child process and passes when that suite does. The test looks for
 * node, builds an McpWorld, writes its paths and one environment per setup to a JSON file, and
 * names that file to the suite in MCP_FIXTURE. The world is a local of the test, so its files and
 * provider last until the child has ended.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/tests/support/test_paths.h"
#include "mcp_world.h"

// Runs the suite in mcp_sdk.test.mjs: the MCP client library that other applications
// use, from the pinned npm packages, talking to the real `quillon --mcp`. This program
// builds the world the suite works in and keeps the provider stand-in running meanwhile.
namespace {

namespace fs = std::filesystem;
using mcp_test::McpWorld;

// The first executable "node" on PATH.
std::optional<fs::path> find_node() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    std::string_view rest = path;
    // Each round takes the text up to the next colon, or all that is left when there is none.
    // Empty entries are passed over: "/a::/b" tries /a/node and then /b/node.
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        if (!folder.empty()) {
            const fs::path candidate = fs::path(folder) / "node";
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

TEST(SdkClient, TheNodeSuitePasses) {
    const auto node = find_node();
    if (!node) GTEST_SKIP() << "node is not on PATH";
    const fs::path suite = fs::path(QUILLON_TEST_SOURCE_DIR) / "mcp_sdk.test.mjs";

    McpWorld world;
    // An empty path makes both folder variables JSON null, not empty strings. The bus address
    // points into the world's own folder, away from the user's session bus.
    const auto env_of = [&](const fs::path& config) {
        nlohmann::json env = nlohmann::json::object();
        env["HOME"] = config.empty() ? nlohmann::json(nullptr) : nlohmann::json(world.home.native());
        env["XDG_CONFIG_HOME"] = config.empty() ? nlohmann::json(nullptr) : nlohmann::json(config.native());
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (world.dir / "no-bus").native();
        return env;
    };
    // The four setups after "ready" each differ from it in exactly one switch, so a different
    // result can be traced to that switch.
    nlohmann::json fixture = {
        {"program", QUILLON_PROGRAM},
        {"version", QUILLON_VERSION},
        {"cwd", world.dir.path().native()},
        {"docs", world.docs.native()},
        {"old", world.old.native()},
        {"private", world.private_dir.native()},
        {"secret", world.secret_dir.native()},
        {"outside", world.outside.native()},
        {"setups",
         {
             {"ready", env_of(world.make_config("ready", true, true, false, true))},
             {"no_index", env_of(world.make_config("no-index", true, true, false, false))},
             {"privacy", env_of(world.make_config("privacy", true, true, true, true))},
             {"mcp_off", env_of(world.make_config("mcp-off", true, false, false, true))},
             {"ai_off", env_of(world.make_config("ai-off", false, true, false, true))},
             {"no_home", env_of({})},
         }},
    };
    const fs::path fixture_file = world.dir / "fixture.json";
    mcp_test::write_file(fixture_file, fixture.dump(2));

    quillon_linux::Command command(node->native());
    command.args = {"--test", "--test-reporter=spec", suite.native()};
    world.clean_environment(command);
    // Set after the environment is cleaned, so the cleaning cannot remove it.
    command.set_env("MCP_FIXTURE", fixture_file.native());
    command.out = quillon_linux::Stdio::Pipe;
    command.err = quillon_linux::Stdio::Pipe;
    auto child = quillon_linux::spawn(command);
    ASSERT_TRUE(child) << child.error().text;
    // Both pipes are drained while the suite runs; waiting first could hang once a long report
    // filled one.
    auto out = quillon_linux::read_in_background(child->take_stdout());
    auto err = quillon_linux::read_in_background(child->take_stderr());
    const auto status = child->wait();
    const std::string report = out.get() + err.get();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->code, 0) << report;
    // An exit code of 0 alone could also come from a run that found no tests.
    EXPECT_EQ(report.find("pass 0"), std::string::npos) << report;  // the suite ran at all
}

}  // namespace
