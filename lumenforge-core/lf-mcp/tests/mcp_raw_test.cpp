/*
 * Starts the real server program, feeds it a whole session on standard input and checks the exit
 * code and everything written to both outputs. Each test builds a configuration in its McpWorld,
 * passes the resulting command to run and inspects the Outcome. The tests cover the splitting into
 * lines, bytes that are not UTF-8, refusals, tool calls and a folder removed from the knowledge
 * base. Many replies are compared byte for byte, so even a change in the order of members fails
 * here.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "core/tests/support/test_paths.h"
#include "lumenforge-core/lf-kb/search.h"
#include "mcp_world.h"

// The tool server as a client's process sees it: exact bytes in on standard input, exact
// bytes out, for what a protocol library never sends.
namespace {

using mcp_test::McpWorld;

const std::string kProgram = QUILLON_PROGRAM;

// The code stays empty when the program could not be started or waited for. An empty optional
// never equals 0, so the check of the exit code fails in those cases too.
struct Outcome {
    std::optional<int> code;
    std::string out;
    std::string err;
};

// Writes all of the input, closes it, and returns once the child has ended and both outputs are
// collected. A failed start is recorded as a test failure and gives an empty Outcome.
Outcome run(quillon_linux::Command command, std::string_view input) {
    command.in = quillon_linux::Stdio::Pipe;
    command.out = quillon_linux::Stdio::Pipe;
    command.err = quillon_linux::Stdio::Pipe;
    Outcome result;
    auto child = quillon_linux::spawn(command);
    if (!child) {
        ADD_FAILURE() << child.error().text;
        return result;
    }
    // Both readers start before the first byte is written. Otherwise the child could block on a
    // full output pipe while this side blocks on a full input pipe, and neither would go on.
    auto out = quillon_linux::read_in_background(child->take_stdout());
    auto err = quillon_linux::read_in_background(child->take_stderr());
    {
        // The inner block ends the descriptor's life before the wait below: the server sees the
        // end of its input only when the pipe is closed, and the wait would otherwise not return.
        quillon::UniqueFd in = child->take_stdin();
        while (!input.empty()) {
            // A write may take only part of the data, so the view moves on by what was accepted.
            // On an error the rest is dropped, and the missing replies then show in the comparison
            // of the output.
            const ssize_t n = ::write(in.get(), input.data(), input.size());
            if (n <= 0) break;
            input.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    if (auto status = child->wait()) result.code = status->code;
    result.out = out.get();
    result.err = err.get();
    return result;
}

// GoogleTest makes a new fixture object for each test, so no test sees another's configurations or
// provider requests.
class RawLines : public ::testing::Test {
protected:
    McpWorld world;
};

TEST_F(RawLines, ExactRepliesOfAReadyServer) {
    const auto config = world.make_config("ready", true, true, false, true);
    // Nineteen lines go in and fourteen replies come out, in the same order. The five silent ones
    // are the empty line, the line of blanks, the array and the two objects without "id". Two
    // values on one line give a single parse error, as does the lone brace. The carriage return
    // after id 4 is plain JSON whitespace, and the last line is answered although nothing ends it.
    const std::string input =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"
        "\n"
        " \t \n"
        "[1,2]\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"ping\"}\n"
        "{\"method\":\"notifications/initialized\"}\n"
        "{\"id\":2,\"method\":\"ping\"} {\"id\":3,\"method\":\"ping\"}\n"
        "{\n"
        "{\"id\":4,\"method\":\"ping\"}\r\n"
        "{\"id\":null,\"method\":\"ping\"}\n"
        "{\"id\":\"a\",\"method\":\"ping\"}\n"
        "{\"id\":{\"z\":[1,\"é\"],\"a\":null},\"method\":\"ping\"}\n"
        "{\"id\":5,\"method\":\"Ping\"}\n"
        "{\"id\":6}\n"
        "{\"id\":7,\"method\":\"tools/call\"}\n"
        "{\"id\":8,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2025-03-26\"}}\n"
        "{\"id\":9,\"method\":\"initialize\",\"params\":{\"protocolVersion\":\"2026-07-28\"}}\n"
        "{\"id\":10,\"method\":\"initialize\",\"params\":{\"protocolVersion\":20250326}}\n"
        "{\"id\":11,\"method\":\"server/discover\"}";  // no final line break
    const Outcome r = run(world.server_command(kProgram, config), input);
    // Starts with the quote that closes the version, so the three "initialize" replies differ only
    // in their id and the version put before it.
    const std::string init_tail =
        R"(","capabilities":{"tools":{"listChanged":false}},"serverInfo":{"name":"quillon","title":"Quillon",)"
        R"("version":")" QUILLON_VERSION
        R"("},"instructions":"Read-only access to the folders the user added to Quillon's knowledge base."}})";
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    // The id object comes back with "z" before "a", which a JSON type that sorts its keys would
    // turn round. The message for id 7 ends in a space because the call named no tool.
    EXPECT_EQ(r.out,
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":4,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":null,\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":{\"z\":[1,\"é\"],\"a\":null},\"result\":{}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":5,\"error\":{\"code\":-32601,\"message\":\"unknown method Ping\"}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":6,\"error\":{\"code\":-32601,\"message\":\"unknown method \"}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{\"resultType\":\"complete\",\"content\":[{\"type\":\"text\","
              "\"text\":\"there is no tool named \"}],\"isError\":true}}\n"
              "{\"jsonrpc\":\"2.0\",\"id\":8,\"result\":{\"protocolVersion\":\"2025-03-26" +
                  init_tail +
                  "\n"
                  "{\"jsonrpc\":\"2.0\",\"id\":9,\"result\":{\"protocolVersion\":\"2025-11-25" +
                  init_tail +
                  "\n"
                  "{\"jsonrpc\":\"2.0\",\"id\":10,\"result\":{\"protocolVersion\":\"2025-11-25" +
                  init_tail +
                  "\n"
                  "{\"jsonrpc\":\"2.0\",\"id\":11,\"result\":{\"resultType\":\"complete\",\"supportedVersions\":["
                  "\"2026-07-28\",\"2025-11-25\",\"2025-06-18\",\"2025-03-26\",\"2024-11-05\"],\"capabilities\":"
                  "{\"tools\":{\"listChanged\":false}},\"serverInfo\":{\"name\":\"quillon\",\"title\":\"Quillon\","
                  "\"version\":\"" QUILLON_VERSION "\"}}}\n");
}

TEST_F(RawLines, ALineThatIsNotUtf8IsAParseErrorAndTheSessionGoesOn) {
    const auto config = world.make_config("ready", true, true, false, true);
    const std::string parse_error =
        "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":\"parse error\"}}\n";
    // The byte ff never occurs in UTF-8, and e9 would need two continuation bytes where a quote
    // follows. The last line holds a complete request before its stray c3, yet the whole line is
    // refused, so id 3 gets no reply of its own. Id 2, between the bad lines, is answered as
    // usual.
    const std::string input =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"}\n"
        "\xff\n"
        "{\"jsonrpc\":\"2.0\",\"id\":\"caf\xe9\",\"method\":\"ping\"}\n"  // a Latin-1 byte inside JSON
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\n"
        "{\"id\":3,\"method\":\"ping\"}\xc3";  // cut inside a character, no final line break
    const Outcome r = run(world.server_command(kProgram, config), input);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n" + parse_error + parse_error +
                         "{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n" + parse_error);
}

TEST_F(RawLines, RefusedServersStillAnswerPing) {
    const std::string input = "{\"id\":1,\"method\":\"ping\"}\n{\"id\":2,\"method\":\"initialize\",\"params\":{}}\n";
    const std::string off = "Quillon does not share knowledge with other apps. Turn it on in Quillon AI › Privacy.";
    const std::string no_ai = "Quillon AI is not on. Turn it on in Quillon Settings › AI.";
    // The first two cases have one switch off each. "no-home" has both on and still expects the
    // text for sharing turned off.
    const struct {
        std::string name;
        bool ai_enabled;
        bool mcp;
        std::string refusal;
    } cases[] = {{"mcp-off", true, false, off}, {"ai-off", false, true, no_ai}, {"no-home", true, true, off}};
    for (const auto& c : cases) {
        auto config = world.make_config(c.name, c.ai_enabled, c.mcp, false, true);
        // Only the path is cleared, after the setup was built, so the command gets no
        // configuration folder.
        if (c.name == "no-home") config.clear();
        const Outcome r = run(world.server_command(kProgram, config), input);
        // A refusal is an ordinary answer: the process still ends with 0 and writes nothing to
        // standard error.
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_EQ(r.out,
                  "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n"
                  "{\"jsonrpc\":\"2.0\",\"id\":2,\"error\":{\"code\":-32002,\"message\":\"" +
                      c.refusal + "\"}}\n")
            << c.name;
    }
}

TEST_F(RawLines, ToolOutputIsTheOnlyOutput) {
    // A tool that reads and searches writes nothing of its own on standard output.
    const auto config = world.make_config("ready", true, true, false, true);
    // The file's path is pasted into the JSON without escaping, so it must not contain a quote or
    // a backslash.
    const std::string input =
        "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"search_files\",\"arguments\":{\"query\":"
        "\"backup rotation\"}}}\n"
        "{\"id\":2,\"method\":\"tools/call\",\"params\":{\"name\":\"read_file\",\"arguments\":{\"path\":\"" +
        (world.docs / "garden.txt").native() + "\"}}}\n";
    const Outcome r = run(world.server_command(kProgram, config), input);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    const auto first_end = r.out.find('\n');
    // Without a line break, npos + 1 would wrap to 0 and the second parse would read the first
    // reply again.
    ASSERT_NE(first_end, std::string::npos) << r.out;
    const auto first = nlohmann::json::parse(r.out.substr(0, first_end), nullptr, false);
    const auto second = nlohmann::json::parse(r.out.substr(first_end + 1), nullptr, false);
    // Parsing with exceptions off gives a discarded value for bad text. These checks stop the test
    // there, before a lookup by key that needs an object.
    ASSERT_TRUE(first.is_object()) << r.out;
    ASSERT_TRUE(second.is_object()) << r.out;
    EXPECT_EQ(first["id"], 1);
    EXPECT_EQ(first["result"]["isError"], false);
    EXPECT_EQ(second["id"], 2);
    EXPECT_EQ(second["result"]["isError"], false);
    EXPECT_NE(second["result"]["content"][0]["text"].get<std::string>().find("Plant the garden beds"),
              std::string::npos);
    // Two line breaks in all, one of them the last byte, means exactly two lines; a stray message
    // from a tool would add to the count or spoil a parse.
    EXPECT_TRUE(r.out.ends_with("}\n"));
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2);
}

TEST_F(RawLines, SearchLeavesOutTheFolderRemovedFromKnowledge) {
    // The index still holds the removed folder's passage...
    auto store = lumenforge::kb::open_knowledge_store_read_only(world.index_file);
    ASSERT_TRUE(store.has_value());
    // Asks the index directly, without the server. If the old passage were not in there, its
    // absence from the server's answer would prove nothing.
    const auto indexed = lumenforge::kb::search_knowledge_store(*store, std::nullopt, false, "former rotation", 10);
    ASSERT_FALSE(indexed.empty());
    EXPECT_EQ(indexed.front().path, (world.old / "legacy.md").native());

    // ...which the server never hands out, while the folder's other passages come back.
    const auto config = world.make_config("ready", true, true, false, true);
    // Taken just before the run, so that only the requests made by this one session are counted.
    const std::size_t requests_before = world.provider.request_count();
    // The question shares words with both folders, "former" and "rotation" with the removed one,
    // so the old passage is a likely hit that has to be held back.
    const Outcome r = run(world.server_command(kProgram, config),
                          "{\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"search_files\",\"arguments\":"
                          "{\"query\":\"former backup rotation\",\"k\":10}}}\n");
    EXPECT_EQ(r.code, 0);
    const auto reply = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(reply.is_object()) << r.out;
    const std::string text = reply["result"]["content"][0]["text"];
    EXPECT_NE(text.find("<hit path=\"" + (world.docs / "backups.md").native() + "\""), std::string::npos) << text;
    // Looks for the folder's path and not just the one file, so a hit from anywhere below it would
    // fail.
    EXPECT_EQ(text.find(world.old.native()), std::string::npos) << text;
    // The question went to the embedding provider of ai.toml.
    EXPECT_EQ(world.provider.request_count(), requests_before + 1);
}

}  // namespace
