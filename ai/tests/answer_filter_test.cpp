#include "ai/tasks/answer_filter.h"

#include <gtest/gtest.h>

#include "core/utf8.h"

namespace quillon::ai {
namespace {

std::string streamed(const std::vector<std::string_view>& pieces) {
    AnswerTextFilter filter;
    std::string message;
    for (std::string_view piece : pieces) {
        filter_answer_piece(filter, piece);
        message += filter.out;
        filter.out.clear();
    }
    finish_answer_filter(filter, message);
    return message;
}

std::string whole(std::string text) {
    filter_answer_text(text);
    return text;
}

struct Case {
    std::string_view input;
    std::string_view output;
};

// Inputs cover emoji sequences, code spans, fences and held-back selectors.
const Case kCases[] = {
    {"Done \U0001F389!", "Done !"},
    {"`\U0001F389` kept", "`\U0001F389` kept"},
    {"x\n```\n\U0001F600\n```\n\U0001F600", "x\n```\n\U0001F600\n```\n"},
    // A family sequence loses emoji and joiners.
    {"a\U0001F468\u200D\U0001F469\u200D\U0001F467b", "ab"},
    // A joiner after a selector that followed an emoji stays: the selector is no emoji.
    {"\u2764\uFE0F\u200Dx", "\u200Dx"},
    // Keycap: digit, selector, enclosing keycap gives the digit.
    {"1\uFE0F\u20E3 one", "1 one"},
    // A selector after a non-emoji is kept, also at the very end.
    {"\u00A9\uFE0F 2024 \u00AE\uFE0F", "\u00A9\uFE0F 2024 \u00AE\uFE0F"},
    // Three backticks at the answer's start open an inline span, not a fence.
    {"```\U0001F600 x``` \U0001F600", "```\U0001F600 x``` "},
    // Two backticks toggle nothing.
    {"``\U0001F600``", "````"},
    // Five at a line start open a fence, closed by three anywhere.
    {"a\n`````\n\U0001F600 ```\U0001F600", "a\n`````\n\U0001F600 ```"},
    // Trailing backticks are written on finish.
    {"end``", "end``"},
    // Symbols removed, arrows and letters of any script kept.
    {"\u2714\u2B50\u2B05\u2B07\u2190\u21FF\u00E9\u4E2D", "\u2190\u21FF\u00E9\u4E2D"},
};

TEST(AnswerTextFilter, SameResultForEverySplitInTwo) {
    for (const Case& c : kCases) {
        EXPECT_EQ(whole(std::string(c.input)), c.output) << c.input;
        EXPECT_EQ(streamed({c.input}), c.output) << c.input;
        for (std::size_t cut = 0; cut <= c.input.size(); ++cut) {
            // Pieces are whole characters.
            if (cut < c.input.size() && (static_cast<unsigned char>(c.input[cut]) & 0xC0) == 0x80) continue;
            EXPECT_EQ(streamed({c.input.substr(0, cut), c.input.substr(cut)}), c.output)
                << c.input << " cut at " << cut;
        }
    }
}

TEST(AnswerTextFilter, HeldSelectorWaitsForTheNextPiece) {
    AnswerTextFilter filter;
    filter_answer_piece(filter, "7\uFE0F");
    EXPECT_EQ(filter.out, "7");
    EXPECT_EQ(filter.deferred, 0xFE0Fu);
    filter_answer_piece(filter, "");  // an empty piece holds it back again
    EXPECT_EQ(filter.deferred, 0xFE0Fu);
    filter_answer_piece(filter, "\u20E3!");
    EXPECT_EQ(filter.out, "7!");
    std::string message;
    finish_answer_filter(filter, message);
    EXPECT_EQ(message, "7!");
    EXPECT_EQ(filter.last, kNoCodePoint);
    EXPECT_FALSE(filter.dropped);
}

TEST(AnswerTextFilter, WholeTextUntouchedWhenNothingRemoved) {
    // Ill-formed bytes would come back as U+FFFD if the text were rebuilt.
    std::string text = "caf\xC3 ok";
    filter_answer_text(text);
    EXPECT_EQ(text, "caf\xC3 ok");
}

}  // namespace
}  // namespace quillon::ai
