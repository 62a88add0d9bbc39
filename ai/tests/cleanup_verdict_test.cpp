/*
 * Checks how JSON is dug out of a model's free-form answer and how one object of it is read as a
 * verdict. answer_json_objects skips reasoning blocks, collects the objects that parse and mends
 * one that was cut off at the end. parse_review_verdict then turns a single object into name,
 * reason and confidence, or into nothing when there is no usable name.
 */
#include <string>

#include <gtest/gtest.h>

#include "ai/tasks/answer_json.h"
#include "ai/tasks/cluster.h"

namespace quillon::ai {
namespace {

using lumenforge::providers::JsonValue;
using lumenforge::providers::read_strict_json;

// Calling value() throws on text that does not parse, so a slip in an expected object shows up as
// a failure of its own.
JsonValue json(std::string_view text) {
    return read_strict_json(text).value();
}

std::vector<JsonValue> jsons(std::initializer_list<std::string_view> texts) {
    std::vector<JsonValue> out;
    for (auto text : texts) out.push_back(json(text));
    return out;
}

TEST(AnswerJsonObjects, FindsEveryObjectOutsideReasoningBlocks) {
    struct Case {
        std::string_view answer;
        std::vector<JsonValue> objects;
    };
    // A reasoning block ends at the first closing tag, even when another was opened inside it, and
    // an unclosed one runs to the end of the answer. The tags count in small letters only.
    // Brackets inside strings are not counted. When an outer object does not parse, the search
    // goes on inside it, which is how {"inner":1} is found.
    const Case cases[] = {
        {R"(Here you go: {"remove":[]} Hope that helps.)", jsons({R"({"remove":[]})"})},
        {"```json\n{\"a\":1}\n```", jsons({R"({"a":1})"})},
        {R"(<think>maybe {"a":1}</think>{"b":2})", jsons({R"({"b":2})"})},
        {R"(<think>a</think>x<think>{"c":3}</think>{"d":4})", jsons({R"({"d":4})"})},
        {R"(<think>never closed {"a":1})", {}},
        {R"({"a":1}<think>then cut)", jsons({R"({"a":1})"})},
        {R"(</think>{"a":1})", jsons({R"({"a":1})"})},
        {R"(<think><think>inner</think>{"x":1}</think>)", jsons({R"({"x":1})"})},
        {R"(<THINK>{"a":1}</THINK>)", jsons({R"({"a":1})"})},
        {R"({"a":1} and then {"b":[2]})", jsons({R"({"a":1})", R"({"b":[2]})"})},
        {R"({"s":"} ] { [ \" }"})", jsons({R"({"s":"} ] { [ \" }"})"})},
        {R"({not json} {"ok":true})", jsons({R"({"ok":true})"})},
        {R"({"outer": nope {"inner":1}})", jsons({R"({"inner":1})"})},
        {R"([}{"a":1})", jsons({R"({"a":1})"})},
        {R"({"a":[1}, "b":2} {"c":3})", jsons({R"({"c":3})"})},
        {"no objects here", {}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(answer_json_objects(c.answer), c.objects) << c.answer;
}

TEST(AnswerJsonObjects, MendsAnAnswerCutOffByTheOutputLimit) {
    // Everything after the last finished element is dropped and the open brackets are closed: the
    // half-written b.t entry goes, the a.tmp entry stays.
    EXPECT_EQ(answer_json_objects(R"(x {"remove":[{"name":"a.tmp","confidence":0.9},{"name":"b.t)"),
              jsons({R"({"remove":[{"name":"a.tmp","confidence":0.9}]})"}));
    // No element was finished before the cut, so there is nothing to mend and no object comes
    // back, not even an empty list.
    EXPECT_EQ(answer_json_objects(R"({"remove":[{"name":"a.tm)"), std::vector<JsonValue>{});
    // Nothing after the 3 shows that the number had ended, so the cut goes back to the end of the
    // list before it and "c" is lost as a whole.
    EXPECT_EQ(answer_json_objects(R"({"a":{"b":[1,2],"c":[3)"), jsons({R"({"a":{"b":[1,2]}})"}));
    // A cut point that does not read is passed over for an older one.
    EXPECT_EQ(answer_json_objects(R"({"a":[1],"b":x[2],"c)"), jsons({R"({"a":[1]})"}));
}

TEST(AnswerJsonObjects, KeepsMemberOrderFirstPlaceLastValueAndNumberKinds) {
    // The key "b" comes twice: it keeps its first place and takes the later value, so six members
    // become five. The last number is the largest 64-bit unsigned value and must not turn into a
    // float, while 2.0 must stay one.
    const auto objects = answer_json_objects(R"({"b":1,"a":2,"b":3,"n":-4,"f":2.0,"u":18446744073709551615})");
    ASSERT_EQ(objects.size(), 1u);
    const auto& members = *objects[0].get_if<JsonValue::Object>();
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[0].key, "b");
    EXPECT_EQ(members[0].value, JsonValue(3));
    EXPECT_EQ(members[1].key, "a");
    EXPECT_EQ(members[2].value.kind(), JsonValue::Kind::Negative);
    EXPECT_EQ(members[3].value.kind(), JsonValue::Kind::Float);
    EXPECT_EQ(members[4].value.kind(), JsonValue::Kind::Unsigned);
}

TEST(ParseReviewVerdict, ReadsNameReasonAndConfidence) {
    struct Case {
        std::string_view object;
        std::optional<ReviewVerdict> verdict;
    };
    // Only the name is required, and it must be a string; an empty one is let through here. It is
    // kept to the letter, since it is matched with a listed name later, while the reason is
    // trimmed. A confidence that is missing or not a number becomes 0.7, which is above the 0.6
    // that a pick needs. Numbers outside 0 to 1 are passed on unchanged.
    const Case cases[] = {
        {R"({"name":"a.log","reason":" old log \n","confidence":0.9})", ReviewVerdict{"a.log", "old log", 0.9}},
        {R"({"name":" b ","confidence":"0.9"})", ReviewVerdict{" b ", "", 0.7}},
        {R"({"name":"c","confidence":5})", ReviewVerdict{"c", "", 5.0}},
        {R"({"name":"d","confidence":-1,"reason":7})", ReviewVerdict{"d", "", -1.0}},
        {R"({"name":"","extra":[1]})", ReviewVerdict{"", "", 0.7}},
        {R"({"name":12})", std::nullopt},
        {R"({"reason":"x"})", std::nullopt},
        {R"(["name"])", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_review_verdict(json(c.object)), c.verdict) << c.object;
}

}  // namespace
}  // namespace quillon::ai
