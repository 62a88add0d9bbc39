/*
 * Checks how tool calls written as markup inside a text are found and taken out.
 * append_stream_text works piece by piece, returning what may be shown and keeping the rest in a
 * pending string that the caller passes in again. parse_text_tool_calls takes a whole text and
 * gives back the text without its blocks, together with the calls in order of appearance.
 * tag_name_attribute reads the name from a single opening tag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lumenforge-core/lf-providers/text_tool_calls.h"

namespace {

using namespace lumenforge::providers;

// What a stream shows, piece by piece, and what stays held at the end.
struct Shown {
    std::vector<std::string> pieces;
    std::string pending;
};

// The same pending string goes into every call, which is how a block split over several pieces is
// put together. Each piece adds one entry, even an empty one, so shown text can be matched to the
// piece that released it.
Shown stream(const std::vector<std::string>& pieces) {
    Shown shown;
    for (const std::string& piece : pieces) shown.pieces.push_back(append_stream_text(shown.pending, piece));
    return shown;
}

// The arguments are JSON text, so a string argument needs its own quotes inside the C++ literal.
ToolCall call(std::string id, std::string name, std::string arguments) {
    return ToolCall{std::move(id), std::move(name), std::nullopt, JsonText{std::move(arguments)}};
}

TEST(TextToolCalls, StreamingHoldsOnlyWhatMayStartABlock) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> shown;
        std::string pending;
    };
    // In the second case `x` is shown and `<y` held, the next piece shows nothing, and the `>` in
    // the third completes a tag that is no block, so `<y z w>v` comes out together. In the last
    // case the prefixes `a:` and `b:` differ, yet the block still closes.
    const Case cases[] = {
        {"plain text passes at once", {"hello ", "world"}, {"hello ", "world"}, ""},
        {"x<y is held from the < until a > arrives", {"x<y", " z", " w>v"}, {"x", "", "<y z w>v"}, ""},
        {"a < before a space is released at once", {"x < y"}, {"x < y"}, ""},
        {"a trailing lone < is released", {"a<"}, {"a<"}, ""},
        {"a partial block name waits", {"a<tool_c"}, {"a"}, "<tool_c"},
        {"HTML-like tags are released", {"<b>bold</b>"}, {"<b>bold</b>"}, ""},
        {"a complete block is never shown", {"a<tool_call>{\"name\":", "\"x\"}</tool_call>b"}, {"a", "b"}, ""},
        {"an unclosed block is held",
         {"a<tool_call>{\"name\":\"x\"} and more"},
         {"a"},
         "<tool_call>{\"name\":\"x\"} and more"},
        {"a name glued to other characters is not a block", {"<tool_call!>x"}, {"<tool_call!>x"}, ""},
        {"prefixed blocks are recognised", {"<a:function_calls></b:function_calls>!"}, {"!"}, ""},
    };
    for (const Case& c : cases) {
        const Shown got = stream(c.pieces);
        EXPECT_EQ(got.pieces, c.shown) << c.name;
        EXPECT_EQ(got.pending, c.pending) << c.name;
    }
}

TEST(TextToolCalls, JsonBlocksGiveOneCallEach) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<ToolCall> calls;
    };
    // The argument keys have a rank that does not depend on their place: `arguments` wins even
    // when `args` comes first. Members keep their written order, so `z` stays before `a`.
    const Case cases[] = {
        {"arguments object",
         "<tool_call>\n{\"name\":\"read_file\",\"arguments\":{\"path\":\"a\",\"b\":1}}\n</tool_call>",
         {call("text-0", "read_file", "{\"path\":\"a\",\"b\":1}")}},
        {"args",
         "<tool_call>{\"name\":\"read_file\",\"args\":{\"z\":1,\"a\":2}}</tool_call>",
         {call("text-0", "read_file", "{\"z\":1,\"a\":2}")}},
        {"parameters", "<tool_call>{\"name\":\"f\",\"parameters\":[1]}</tool_call>", {call("text-0", "f", "[1]")}},
        {"arguments win over args",
         "<tool_call>{\"name\":\"f\",\"args\":1,\"arguments\":2}</tool_call>",
         {call("text-0", "f", "2")}},
        {"a string stays a string",
         "<tool_call>{\"name\":\"f\",\"arguments\":\"{}\"}</tool_call>",
         {call("text-0", "f", "\"{}\"")}},
        {"absent gives null", "<tool_call>{\"name\":\"f\"}</tool_call>", {call("text-0", "f", "null")}},
        {"invalid JSON yields nothing", "<tool_call>{name: f}</tool_call>", {}},
        {"a name that is not a string yields nothing", "<tool_call>{\"name\":1}</tool_call>", {}},
        {"an array yields nothing", "<tool_call>[{\"name\":\"f\"}]</tool_call>", {}},
        {"invoke content inside tool_call is not read", "<tool_call><invoke name=\"f\"></invoke></tool_call>", {}},
    };
    for (const Case& c : cases) {
        // The letters on both sides show that the block leaves the text even when its content
        // gives no call.
        const TextWithToolCalls got = parse_text_tool_calls("a" + c.text + "b");
        EXPECT_EQ(got.text, "ab") << c.name;
        EXPECT_EQ(got.calls, c.calls) << c.name;
    }
}

TEST(TextToolCalls, InvokeBlocksGiveOneCallPerNamedInvoke) {
    // A repeated parameter keeps its first place but takes the last value, so `path` is /home and
    // still precedes `depth`. Values become JSON strings, hence "2". The invoke without a name
    // gives no call and uses up no number, which makes `read` text-1, and numbering runs on into
    // the next block. JSON inside tool_calls gives no call, but that block is removed too.
    const std::string text =
        "Let me look.<function_calls>\n"
        "<invoke name=\"list\"><parameter name=\"path\">\n  /tmp  \n</parameter>"
        "<parameter name=\"depth\">2</parameter><parameter name=\"path\">/home</parameter></invoke>\n"
        "<invoke><parameter name=\"x\">1</parameter></invoke>"
        "<invoke  name = 'read'>"
        "<parameter>skipped</parameter><parameter name=\"all\">yes</parameter>"
        "<tool_call>{\"name\":\"inner\"}</invoke>\n"
        "</function_calls> then <ns:tool_calls><x:invoke name=\"last\"></x:invoke></other:tool_calls>"
        "<tool_calls>{\"name\":\"json\"}</tool_calls>.";
    const TextWithToolCalls got = parse_text_tool_calls(text);
    EXPECT_EQ(got.text, "Let me look. then .");
    const std::vector<ToolCall> calls = {
        call("text-0", "list", "{\"path\":\"/home\",\"depth\":\"2\"}"),
        call("text-1", "read", "{\"all\":\"yes\"}"),
        call("text-2", "last", "{}"),
    };
    EXPECT_EQ(got.calls, calls);
}

TEST(TextToolCalls, UnfinishedMarkupStaysText) {
    // None of these holds a complete block, so the text must come back unchanged, opening tags
    // included.
    for (const std::string text :
         {"a<tool_call>{\"name\":\"x\"}", "x<y", "tail<", "<b>bold</b>", "<function_calls><invoke name=\"f\">"}) {
        const TextWithToolCalls got = parse_text_tool_calls(text);
        EXPECT_EQ(got.text, text);
        EXPECT_TRUE(got.calls.empty()) << text;
    }
    // An invoke without its closing tag ends its block's calls.
    const TextWithToolCalls got =
        parse_text_tool_calls("<tool_calls><invoke name=\"a\"></invoke><invoke name=\"b\"></tool_calls>");
    // The outer block is closed and therefore removed, though `b` inside it has no closing tag and
    // gives no call. The call found before it is kept.
    EXPECT_EQ(got.text, "");
    EXPECT_EQ(got.calls, (std::vector<ToolCall>{call("text-0", "a", "{}")}));
}

TEST(TextToolCalls, NameAttribute) {
    EXPECT_EQ(tag_name_attribute("<invoke name=\"a b\">"), "a b");
    // The three bytes are the ideographic space U+3000, which separates the attribute just as an
    // ASCII space does.
    EXPECT_EQ(tag_name_attribute("<invoke\xE3\x80\x80name='q'>"), "q");
    // The name must match as a whole attribute, so the end of `tool_name` does not count and the
    // search goes on to `y`.
    EXPECT_EQ(tag_name_attribute("<invoke tool_name=\"x\" name=\"y\">"), "y");
    // The equals sign has to belong to `name` itself. The two cases below need a quoted value and
    // a closing quote, and give no name otherwise.
    EXPECT_EQ(tag_name_attribute("<invoke name x=\"y\">"), std::nullopt);
    EXPECT_EQ(tag_name_attribute("<invoke name=y>"), std::nullopt);
    EXPECT_EQ(tag_name_attribute("<invoke name=\"y>"), std::nullopt);
}

}  // namespace
