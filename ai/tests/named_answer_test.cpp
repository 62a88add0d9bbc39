/*
 * Checks the decoder for batch renames, which turns the model's JSON into index and name pairs. It
 * is lenient about the form of an entry and about extra keys, but one unusable entry rejects the
 * whole answer, so a caller gets no partial list.
 */
#include "ai/tasks/named_answer.h"

#include <string>

#include <gtest/gtest.h>

namespace quillon::ai {
namespace {

TEST(ParseNamedAnswer, ThePromptsOwnExampleDecodes) {
    std::string_view prompt = rename_system_prompt();
    // Cutting at the marker first keeps an earlier brace in the prompt from becoming the start of
    // the cut. If the marker were gone, find would return npos and substr would throw.
    auto example = extract_answer_json(prompt.substr(prompt.find("For example: ")));
    ASSERT_TRUE(example);
    auto names = parse_named_answer(*example);
    ASSERT_TRUE(names) << names.error().message();
    EXPECT_EQ(*names, (std::vector<Named>{{0, "Acme Invoice 4411 2026-03-02"}, {1, "Hydro Bill March 2025"}}));
}

TEST(ParseNamedAnswer, TakesEitherFormOfEntryAndKeepsWhatTheModelWrote) {
    struct Case {
        std::string_view text;
        std::vector<Named> names;
    };
    // An entry is an [index, name] pair or an object, and unknown keys are ignored at both levels.
    // Repeated indexes are kept in order and names are not trimmed, so such checks are left to the
    // caller. The large index is 2^64 - 1, the highest that fits in 64 bits.
    const Case cases[] = {
        {R"({"names":[]})", {}},
        {R"({"names":[[3,"Tax Return 2024"]]})", {{3, "Tax Return 2024"}}},
        {R"({"names":[{"name":"b","index":1,"reason":"clearer"}],"note":{"x":[1]}})", {{1, "b"}}},
        {R"({"names":[{"index":2,"name":"a"},{"index":2,"name":"b"}]})", {{2, "a"}, {2, "b"}}},
        {R"({"names":[{"index":18446744073709551615,"name":""}]})", {{18446744073709551615u, ""}}},
        {R"({"names":[{"index":0,"name":"  Caf\u00e9 menu  "}]})", {{0, "  Caf\xc3\xa9 menu  "}}},
        {"{\"names\":[]}\n\n", {}},
    };
    for (const auto& c : cases) {
        auto names = parse_named_answer(c.text);
        ASSERT_TRUE(names) << c.text << " → " << names.error().message();
        EXPECT_EQ(*names, c.names) << c.text;
    }
}

TEST(ParseNamedAnswer, OneBadEntryFailsTheWholeAnswer) {
    // An index must be written as a plain non-negative integer: 1.0 and 1e0 are refused although
    // they equal 1, and 18446744073709551616 is 2^64, one too many. A pair has exactly two
    // elements, unlike an object, which may carry extra keys.
    const std::string_view cases[] = {
        R"({"names":[[0]]})",
        R"({"names":[[0,"a","b"]]})",
        R"({"names":[["0","a"]]})",
        R"({"names":[{"index":"1","name":"a"}]})",
        R"({"names":[{"index":1.0,"name":"a"}]})",
        R"({"names":[{"index":1e0,"name":"a"}]})",
        R"({"names":[{"index":-1,"name":"a"}]})",
        R"({"names":[{"index":null,"name":"a"}]})",
        R"({"names":[{"index":18446744073709551616,"name":"a"}]})",
        R"({"names":[{"index":0,"name":null}]})",
        R"({"names":[{"index":0,"name":7}]})",
        R"({"names":[{"index":0}]})",
        R"({"names":[{"index":0,"index":1,"name":"a"}]})",
        R"({"names":[{"index":0,"name":"ok"},{"index":1}]})",
        R"({"other":[]})",
        R"({"names":[],"names":[]})",
        R"({"names":{"index":0,"name":"a"}})",
        R"({"names":null})",
        R"({"names":[{"index":0,"name":"a"},]})",
        R"({"names":[]} {"names":[]})",
        R"([[0,"a"]])",
    };
    for (std::string_view text : cases) EXPECT_FALSE(parse_named_answer(text)) << text;
}

}  // namespace
}  // namespace quillon::ai
