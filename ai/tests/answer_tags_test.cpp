#include "ai/tags/answer_tags.h"

#include <gtest/gtest.h>

namespace quillon::ai {
namespace {

TEST(AnswerTags, FollowUpsKeepFourNonEmptyLabelsCutTo80) {
    const std::string long_label(100, 'x');
    const AnswerTags tags = parse_answer_tags("Done.\n<follow_ups>[\"  one \", \"\", 7, \"" + long_label +
                                              "\", \"three\", \"four\", \"five\"]</follow_ups>\n");
    EXPECT_EQ(tags.visible, "Done.");
    EXPECT_EQ(tags.follow_ups, (std::vector<std::string>{"one", std::string(80, 'x'), "three", "four"}));
}

TEST(AnswerTags, LaterTagsReplaceEarlierOnes) {
    // An object body empties the follow-ups gathered so far.
    EXPECT_TRUE(
        parse_answer_tags("<follow_ups>[\"a\"]</follow_ups><follow_ups>{\"a\":1}</follow_ups>").follow_ups.empty());
    EXPECT_EQ(parse_answer_tags("<follow_ups>[\"a\"]</follow_ups>x<follow_ups>[\"b\"]</follow_ups>").follow_ups,
              std::vector<std::string>{"b"});
    // A blank question changes nothing; a later valid clarify replaces an earlier one.
    const AnswerTags clarify = parse_answer_tags(
        "<clarify>{\"question\":\"Which?\",\"options\":[\"a\"]}</clarify>"
        "<clarify>{\"question\":\"  \"}</clarify>"
        "<clarify>{\"question\":\" Where? \",\"options\":[\"x\",\"y\"]}</clarify>"
        "<clarify>{\"question\":\"\\t\"}</clarify>");
    ASSERT_TRUE(clarify.clarify.has_value());
    EXPECT_EQ(*clarify.clarify, (Clarify{"Where?", {"x", "y"}}));
}

TEST(AnswerTags, SettingChangesSkipBadEntriesWithoutUsingPlaces) {
    const AnswerTags tags = parse_answer_tags(
        "Try this.<setting_change>{\"changes\":[{\"id\":\"a\",\"value\":1},{\"id\":\"a\",\"value\":\"1\"},"
        "\"x\",{\"id\":\" \",\"value\":\"2\"},{\"id\":\"b\",\"value\":\"2\"},{\"id\":\"c\",\"value\":\"3\"},"
        "{\"id\":\"d\",\"value\":\"4\"},{\"id\":\"e\",\"value\":\"5\"}]}</setting_change>");
    EXPECT_EQ(tags.visible, "Try this.");
    EXPECT_EQ(tags.changes, (std::vector<IdValue>{{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}));
    const std::string long_id(50, 'k');
    EXPECT_EQ(parse_answer_tags("<setting_change>{\"changes\":[{\"id\":\"" + long_id +
                                "\",\"value\":\"v\"}]}</setting_change>")
                  .changes,
              (std::vector<IdValue>{{std::string(40, 'k'), "v"}}));
    // Not an object with an array of changes: the list is emptied.
    EXPECT_TRUE(parse_answer_tags("<setting_change>{\"changes\":[{\"id\":\"a\",\"value\":\"1\"}]}</setting_change>"
                                  "<setting_change>[]</setting_change>")
                    .changes.empty());
}

TEST(AnswerTags, VisibleTextAroundTags) {
    struct Case {
        std::string_view answer;
        std::string_view visible;
    };
    const Case cases[] = {
        // Text between tags is joined without a separator.
        {"A <follow_ups>[\"x\"]</follow_ups>B<clarify>{}</clarify>C  \n", "A BC"},
        // An unclosed tag drops it and all after it.
        {"Keep this. <follow_ups>[\"x\"] and more", "Keep this."},
        // A body with text after the value is ignored but still cut out.
        {"x<follow_ups>[\"a\"] thanks</follow_ups>y", "xy"},
        // A close tag without an open tag is ordinary text.
        {"a </clarify> b", "a </clarify> b"},
        // Without any tag the trailing white space goes too (the caller skips texts without "<").
        {"plain  ", "plain"},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_answer_tags(c.answer).visible, c.visible) << c.answer;
    EXPECT_TRUE(parse_answer_tags("x<follow_ups>[\"a\"] thanks</follow_ups>").follow_ups.empty());
}

TEST(AnswerTags, StreamingVisibleText) {
    struct Case {
        std::string_view answer;
        std::string_view visible;
    };
    const Case cases[] = {
        {"Here you go <follow", "Here you go"},
        {"Here <", "Here"},
        {"Here <setting_change>", "Here"},
        {"a < b", "a < b"},
        {"a <b", "a <b"},
        {"no tag  \n", "no tag  \n"},
        {"x <clarify>{\"q\" and a < b", "x"},
        {"x\n<follow_ups>[\"a\"]</follow_ups> then <clar", "x"},
    };
    for (const Case& c : cases) {
        const std::string_view visible = visible_answer_text(c.answer);
        EXPECT_EQ(visible, c.visible) << c.answer;
        EXPECT_EQ(visible.data(), c.answer.data());  // a prefix, not a copy
    }
}

TEST(AnswerTags, TagJsonAllowsOnlyWhiteSpaceAfterTheValue) {
    EXPECT_TRUE(parse_tag_json("[1, 2] \n\t\r"));
    EXPECT_FALSE(parse_tag_json("[1] x"));
    EXPECT_FALSE(parse_tag_json("not json"));
    EXPECT_FALSE(parse_tag_json(""));
}

}  // namespace
}  // namespace quillon::ai
