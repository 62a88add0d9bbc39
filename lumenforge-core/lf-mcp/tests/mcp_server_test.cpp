/*
 * Pins the JSON-RPC replies of handle_mcp_request as exact text. Apart from the parse error and
 * the empty tool list, which are built directly, the tests parse a request line, hand it to the
 * handler with a server state and compare the dumped reply, where nullopt stands for no reply. The
 * fixture's state wraps a RecordingTools object that the fixture also holds, so a test can
 * afterwards see which calls got through. The refused state is tested on its own, without tools.
 * Since ordered_json keeps insertion order, a changed key order fails here just like a changed
 * value.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-mcp/mcp_server.h"

namespace {

using Json = nlohmann::ordered_json;
using lumenforge::agent::ToolCall;
using lumenforge::agent::ToolCallResult;
using lumenforge::agent::ToolDefinition;
using lumenforge::agent::ToolOutput;
using lumenforge::agent::ToolSetInterface;
using lumenforge::mcp::handle_mcp_request;
using lumenforge::mcp::mcp_parse_error;
using lumenforge::mcp::mcp_tool_list;
using lumenforge::mcp::McpRefused;
using lumenforge::mcp::McpServerState;
using lumenforge::mcp::McpTools;

// Two tools: "echo" answers its arguments' text with a source, anything else fails the
// way the real tool set does for an unknown name. Every call is kept.
class RecordingTools final : public ToolSetInterface {
public:
    // Filled in order of arrival, failed calls included, because call() records before it looks at
    // the name.
    std::vector<ToolCall> calls;

    // "z" stands before "a" in the first schema, so sorting the keys on the way to tools/list
    // would show in the reply. The second tool's name and description do the same for escaping of
    // non-ASCII text.
    std::vector<ToolDefinition> definitions() const override {
        return {
            {"echo",
             "Says it back.",
             {R"({"type":"object","properties":{"z":{"type":"string"},"a":{}},"required":["z"]})"}},
            {"späť", "Ünïcode ✓", {R"({"type":"object"})"}},
        };
    }
    // The output repeats the argument text behind "args ", which lets a reply show exactly what
    // the tool received. The source "/dropped" must not turn up in a tools/call reply; the
    // expected texts hold only the content and the error flag.
    ToolCallResult call(const ToolCall& call) override {
        calls.push_back(call);
        if (call.name == "echo") return ToolOutput{"args " + call.arguments.text, {{"/dropped", std::nullopt}}};
        return std::unexpected("there is no tool named " + call.name);
    }
};

// The line has to be valid JSON, since Json::parse throws otherwise. dump() without an indent
// writes no spaces and leaves UTF-8 as it is, so expected texts are compact.
std::optional<std::string> answer(const McpServerState& state, const std::string& line) {
    const auto reply = handle_mcp_request(state, Json::parse(line));
    if (!reply) return std::nullopt;
    return reply->dump();
}

class McpServer : public ::testing::Test {
protected:
    std::shared_ptr<RecordingTools> tools = std::make_shared<RecordingTools>();
    // Shares `tools` with the test body. Members are initialised in the order they are declared,
    // so `tools` has to stay above this one.
    McpServerState ready{McpTools(tools)};
};

// Members without their outer braces, spliced into both the initialize and the server/discover
// replies.
const std::string kCapabilities = R"("capabilities":{"tools":{"listChanged":false}})";
// The version macro is joined to its neighbours at compile time, so it has to be a string literal;
// the expected text then follows the build's version.
const std::string kServerInfo =
    R"("serverInfo":{"name":"quillon","title":"Quillon","version":")" QUILLON_VERSION R"("})";
const std::string kInstructions =
    R"("instructions":"Read-only access to the folders the user added to Quillon's knowledge base.")";

// `id` is JSON text and goes in unquoted, so a string id brings its own quotes ("\"i\""), while
// `version` is plain text and gets its quotes here.
std::string initialized(const std::string& id, const std::string& version) {
    return R"({"jsonrpc":"2.0","id":)" + id + R"(,"result":{"protocolVersion":")" + version + "\"," + kCapabilities +
           "," + kServerInfo + "," + kInstructions + "}}";
}

// An id of any JSON type comes back unchanged. A null id still counts as an id and is answered;
// only a missing one makes the request a notification. The "jsonrpc" member is not checked:
// leaving it out or sending "1.0" gives the same "2.0" reply.
TEST_F(McpServer, EnvelopesIdsAndMethods) {
    using Reply = std::optional<std::string>;
    const std::vector<std::pair<std::string, Reply>> cases = {
        {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
        {R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"result":{}})"},
        {R"({"id":"a","method":"ping","jsonrpc":"1.0"})", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
        {R"({"id":{"z":1,"a":[2.5,"é"]},"method":"ping"})",
         R"({"jsonrpc":"2.0","id":{"z":1,"a":[2.5,"é"]},"result":{}})"},
        {R"({"id":-3,"method":"ping","params":[1]})", R"({"jsonrpc":"2.0","id":-3,"result":{}})"},
        // Notifications and values that are not objects get nothing.
        {R"({"method":"ping"})", std::nullopt},
        {R"({"method":"notifications/initialized"})", std::nullopt},
        {"[1,2]", std::nullopt},
        {"7", std::nullopt},
        {"null", std::nullopt},
        // Methods match exactly; a missing or odd method is the empty text.
        {R"({"id":2,"method":"Ping"})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"unknown method Ping"}})"},
        {R"({"id":2})", R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"unknown method "}})"},
        {R"({"id":2,"method":5})", R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"unknown method "}})"},
        {R"({"id":2,"method":"resources/list"})",
         R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"unknown method resources/list"}})"},
    };
    for (const auto& [line, reply] : cases) EXPECT_EQ(answer(ready, line), reply) << line;
    // Neither ping nor an unknown method may reach the tool set.
    EXPECT_TRUE(tools->calls.empty());
}

// A version from the accepted list is echoed; any other wish, of whatever JSON type, falls back to
// "2025-11-25" instead of an error.
TEST_F(McpServer, InitializeEchoesOnlyAcceptedVersions) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("2025-03-26")", "2025-03-26"}, {R"("2024-11-05")", "2024-11-05"},
        {R"("2025-06-18")", "2025-06-18"}, {R"("2025-11-25")", "2025-11-25"},
        {R"("2026-07-28")", "2025-11-25"}, {R"("1999-01-01")", "2025-11-25"},
        {"20250326", "2025-11-25"},        {"null", "2025-11-25"},
    };
    // `wish` is JSON text rather than a plain string, which lets the table hold a number and null
    // beside quoted versions.
    for (const auto& [wish, version] : cases) {
        const std::string line = R"({"id":1,"method":"initialize","params":{"protocolVersion":)" + wish + "}}";
        EXPECT_EQ(answer(ready, line), initialized("1", version)) << wish;
    }
    // Missing params, and params that are an array, count as no wish at all.
    EXPECT_EQ(answer(ready, R"({"id":"i","method":"initialize"})"), initialized("\"i\"", "2025-11-25"));
    EXPECT_EQ(answer(ready, R"({"id":"i","method":"initialize","params":["2025-03-26"]})"),
              initialized("\"i\"", "2025-11-25"));
}

// "2026-07-28" heads this list although initialize answers a wish for it with "2025-11-25", so the
// two version lists are not interchangeable.
TEST_F(McpServer, DiscoverListsVersionsWithoutInstructions) {
    EXPECT_EQ(answer(ready, R"({"id":9,"method":"server/discover"})"),
              R"({"jsonrpc":"2.0","id":9,"result":{"resultType":"complete","supportedVersions":["2026-07-28",)"
              R"("2025-11-25","2025-06-18","2025-03-26","2024-11-05"],)" +
                  kCapabilities + "," + kServerInfo + "}}");
}

// The cursor is ignored: the whole list comes back in one page. The annotations are the server's
// own, as the tool definitions above say nothing about read-only use.
TEST_F(McpServer, ToolsListKeepsOrderSchemasAndMarksReadOnly) {
    EXPECT_EQ(
        answer(ready, R"({"id":3,"method":"tools/list","params":{"cursor":"x"}})"),
        R"({"jsonrpc":"2.0","id":3,"result":{"resultType":"complete","tools":[)"
        R"({"name":"echo","description":"Says it back.","inputSchema":{"type":"object","properties":{"z":{"type":"string"},"a":{}},"required":["z"]},)"
        R"("annotations":{"readOnlyHint":true,"openWorldHint":false}},)"
        R"({"name":"späť","description":"Ünïcode ✓","inputSchema":{"type":"object"},)"
        R"("annotations":{"readOnlyHint":true,"openWorldHint":false}}],"ttlMs":60000,"cacheScope":"private"}})");
    // An empty list must still be an array; a default-constructed Json would dump as "null".
    EXPECT_EQ(mcp_tool_list({}).dump(), "[]");
}

TEST_F(McpServer, ToolCallsAnswerTextAndErrorFlag) {
    EXPECT_EQ(
        answer(ready, R"({"id":7,"method":"tools/call","params":{"name":"echo","arguments":{"z":"é","a":[1, 2]}}})"),
        R"({"jsonrpc":"2.0","id":7,"result":{"resultType":"complete","content":[{"type":"text","text":"args {\"z\":\"é\",\"a\":[1,2]}"}],"isError":false}})");
    // No name calls the empty name; a failing tool is a success reply with the flag set.
    EXPECT_EQ(
        answer(ready, R"({"id":"a","method":"tools/call"})"),
        R"({"jsonrpc":"2.0","id":"a","result":{"resultType":"complete","content":[{"type":"text","text":"there is no tool named "}],"isError":true}})");
    // A name that is not a string counts as the empty name, while arguments that are not an object
    // are passed on untouched.
    EXPECT_EQ(
        answer(ready, R"({"id":{"k":[null]},"method":"tools/call","params":{"name":3,"arguments":"x"}})"),
        R"({"jsonrpc":"2.0","id":{"k":[null]},"result":{"resultType":"complete","content":[{"type":"text","text":"there is no tool named "}],"isError":true}})");
    // Without an id even a valid call is not run, which the count of three below confirms.
    EXPECT_EQ(answer(ready, R"({"method":"tools/call","params":{"name":"echo"}})"), std::nullopt);

    // The call carries the id as compact JSON text and the arguments as given, or null.
    ASSERT_EQ(tools->calls.size(), 3u);
    EXPECT_EQ(tools->calls[0].id, "7");
    EXPECT_EQ(tools->calls[0].name, "echo");
    // The text is dumped again from the parsed value: the request's "[1, 2]" arrives as "[1,2]",
    // with "z" still before "a".
    EXPECT_EQ(tools->calls[0].arguments.text, R"({"z":"é","a":[1,2]})");
    EXPECT_EQ(tools->calls[1].id, "\"a\"");
    EXPECT_EQ(tools->calls[1].name, "");
    EXPECT_EQ(tools->calls[1].arguments.text, "null");
    EXPECT_EQ(tools->calls[2].id, R"({"k":[null]})");
    EXPECT_EQ(tools->calls[2].arguments.text, "\"x\"");
    EXPECT_FALSE(tools->calls[2].thought_signature.has_value());
}

// The refusal comes before the method lookup: "Ping" and "x" get -32002 here, where a ready server
// answers -32601.
TEST(McpRefusedState, OnlyPingAnswers) {
    const McpServerState refused{McpRefused{"Quillon AI is not on. Turn it on in Quillon Settings › AI."}};
    const std::string error =
        R"("error":{"code":-32002,"message":"Quillon AI is not on. Turn it on in Quillon Settings › AI."}})";
    EXPECT_EQ(answer(refused, R"({"id":1,"method":"ping"})"), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    for (const std::string method : {"initialize", "tools/list", "tools/call", "server/discover", "Ping", "x"})
        EXPECT_EQ(answer(refused, R"({"id":1,"method":")" + method + "\"}"), R"({"jsonrpc":"2.0","id":1,)" + error)
            << method;
    // A missing method is refused in the same way, and an empty array is still an id to send back.
    EXPECT_EQ(answer(refused, R"({"id":[],"params":{}})"), R"({"jsonrpc":"2.0","id":[],)" + error);
    // Being refused does not make the server answer notifications or values that are not objects.
    EXPECT_EQ(answer(refused, R"({"method":"initialize"})"), std::nullopt);
    EXPECT_EQ(answer(refused, "[1]"), std::nullopt);
}

// The id is null because text that cannot be parsed has no id to return.
TEST(McpParseError, NullIdAndFixedText) {
    EXPECT_EQ(mcp_parse_error().dump(),
              R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"parse error"}})");
}

}  // namespace
