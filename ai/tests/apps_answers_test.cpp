/*
 * Checks the path from a model's answer to catalog entries: JSON is taken out of the surrounding
 * prose, decoded into Proposed values, then filtered and tidied into App values. Decoding is
 * strict and fails as a whole, whereas the later step drops unusable proposals one by one. The
 * description cases run through both stages with the help of two small builders, and the last test
 * pins the prompt that asks for the decoded shape.
 */
#include "ai/apps/catalog_answers.h"

#include <string>

#include <gtest/gtest.h>

namespace quillon::ai {
namespace {

// Single spaces go between the words only, so 12 words of 9 characters make 108 + 11 = 119
// characters.
std::string repeat_joined(std::string_view word, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ' ';
        out += word;
    }
    return out;
}

// Wraps a description in an otherwise valid answer with one app. Only line feeds and tabs are
// escaped, so a description holding a quote or backslash would not survive as JSON.
std::string proposal_json(std::string_view description) {
    std::string escaped;
    for (char c : description) {
        if (c == '\n')
            escaped += "\\n";
        else if (c == '\t')
            escaped += "\\t";
        else
            escaped += c;
    }
    return R"({"apps":[{"name":"A","kind":"free","url":"https://a.org/","description":")" + escaped + "\"}]}";
}

// The second app has its keys in another order, an unknown "homepage" and a null license, which
// must decode like an absent one.
TEST(DecodeRefreshed, AFencedAnswerWithProseAroundDecodes) {
    auto json = extract_answer_json(
        "Here is the corrected list.\n```json\n{\"apps\":[{\"name\":\"Okular\",\"kind\":\"open-source\","
        "\"url\":\"https://okular.kde.org/\",\"license\":\"GPL-2.0\",\"description\":\"PDF viewer\"},"
        "{\"kind\":\"paid\",\"url\":\"https://x.org/\",\"name\":\"X\",\"homepage\":\"https://y.org/\","
        "\"license\":null}]}\n```\nLet me know if you want more.");
    ASSERT_TRUE(json);
    auto refreshed = decode_refreshed(*json);
    ASSERT_TRUE(refreshed) << refreshed.error().message();
    EXPECT_EQ(refreshed->apps, (std::vector<Proposed>{
                                   {"Okular", AppKind::OpenSource, "https://okular.kde.org/", "GPL-2.0", "PDF viewer"},
                                   {"X", AppKind::Paid, "https://x.org/", std::nullopt, std::nullopt},
                               }));
}

// Empty URLs decode here, since judging the URL is left to apps_from_proposals.
TEST(DecodeRefreshed, TakesEveryKindAndSkipsUnknownKeys) {
    struct Case {
        std::string_view text;
        std::size_t count;
    };
    const Case cases[] = {
        {R"({"apps":[]})", 0},
        {R"({"note":"checked","apps":[],"more":{"a":[1,null]}})", 0},
        {R"({"apps":[{"name":"a","kind":"free","url":""},{"name":"b","kind":"freemium","url":""},)"
         R"({"name":"c","kind":"open-source","url":""},{"name":"d","kind":"paid","url":"","description":null}]})",
         4},
        {"{\"apps\":[]}\r\n", 0},
    };
    for (const auto& c : cases) {
        auto refreshed = decode_refreshed(c.text);
        ASSERT_TRUE(refreshed) << c.text << " → " << refreshed.error().message();
        EXPECT_EQ(refreshed->apps.size(), c.count) << c.text;
    }
    // Relies on the third case listing one app of each kind in this order. The loop has already
    // asserted that it decodes, so the result can be dereferenced.
    auto kinds = decode_refreshed(cases[2].text);
    EXPECT_EQ(kinds->apps[0].kind, AppKind::Free);
    EXPECT_EQ(kinds->apps[1].kind, AppKind::Freemium);
    EXPECT_EQ(kinds->apps[2].kind, AppKind::OpenSource);
    EXPECT_EQ(kinds->apps[3].kind, AppKind::Paid);
}

TEST(DecodeRefreshed, OneBadProposalFailsTheWholeAnswer) {
    // Valid by itself, so an answer that holds it must fail because of its neighbour, whether that
    // comes before or after it.
    const std::string_view ok = R"({"name":"Fine","kind":"free","url":"https://fine.org/"})";
    // Covers a missing, mistyped or repeated "apps", faulty proposals and text after the object.
    // Kinds match exactly, so "Open-source" and "opensource" both fail. A null name is refused,
    // although a null license or description is accepted.
    const std::string bad[] = {
        R"({"other":[]})",
        R"({"apps":null})",
        R"({"apps":{}})",
        R"({"apps":[],"apps":[]})",
        R"({"apps":[)" + std::string(ok) + R"(,{"name":"A","kind":"free"}]})",
        R"({"apps":[)" + std::string(ok) + R"(,{"name":"A","kind":"Open-source","url":"https://a.org/"}]})",
        R"({"apps":[{"name":"A","kind":"opensource","url":"https://a.org/"},)" + std::string(ok) + "]}",
        R"({"apps":[{"name":"A","kind":{"free":null},"url":"https://a.org/"}]})",
        R"({"apps":[{"name":"A","kind":"free","url":"https://a.org/","name":"B"}]})",
        R"({"apps":[{"name":null,"kind":"free","url":"https://a.org/"}]})",
        R"({"apps":[{"name":"A","kind":"free","url":"https://a.org/","license":1}]})",
        R"({"apps":[{"name":"A","kind":"free","url":"https://a.org/","description":["d"]}]})",
        R"({"apps":[["A","free","https://a.org/"]]})",
        R"({"apps":["A"]})",
        R"({"apps":[]} and more)",
        R"({"apps":[]}{"apps":[]})",
    };
    for (const auto& text : bad) EXPECT_FALSE(decode_refreshed(text)) << text;
}

TEST(AppsFromProposals, KeepsUsableProposalsAndTidiesThem) {
    const std::vector<Proposed> proposals = {
        {"  Okular\t", AppKind::OpenSource, "https://okular.kde.org/", "", "  Reads\nPDF  files. "},
        {"Plain", AppKind::Paid, "http://plain.org/", std::nullopt, std::nullopt},
        {"Shout", AppKind::Paid, "HTTPS://shout.org/", std::nullopt, std::nullopt},
        {"Spaced", AppKind::Paid, " https://spaced.org/", std::nullopt, std::nullopt},
        {"Short", AppKind::Paid, "https:/", std::nullopt, std::nullopt},
        {" \xe2\x80\x83 ", AppKind::Free, "https://blank.org/", std::nullopt, std::nullopt},
        {"Twice", AppKind::Free, "https://twice.org/", " ", "   "},
        {"Twice", AppKind::Freemium, "https://", "MIT", std::nullopt},
    };
    auto apps = apps_from_proposals(proposals, "linux", "PDF");
    // App takes the description before the license, the reverse of Proposed. An empty license
    // becomes none while a single space is kept as it is, and the "PDF" passed in comes out in
    // lower case.
    const std::vector<App> want = {
        {"Okular",
         AppKind::OpenSource,
         "https://okular.kde.org/",
         "Reads PDF files.",
         {"linux"},
         std::nullopt,
         {"pdf"}},
        {"Twice", AppKind::Free, "https://twice.org/", std::nullopt, {"linux"}, " ", {"pdf"}},
        {"Twice", AppKind::Freemium, "https://", std::nullopt, {"linux"}, "MIT", {"pdf"}},
    };
    EXPECT_EQ(apps, want);
    EXPECT_TRUE(apps_from_proposals({}, "linux", "pdf").empty());
}

// The literal for the word is in two parts because a hex escape takes in every hex digit that
// follows, and the "f" would be read as part of it.
TEST(AppsFromProposals, DescriptionsOverOneHundredTwentyCharactersAreCutAtAWord) {
    // Nine characters a word, ten bytes: the limit counts characters.
    const std::string word =
        "abcd\xc3\xa9"
        "fgh,";
    struct Case {
        std::string description;
        std::string expected;
    };
    // With 115 letters, ".;: " and 20 more letters, the last space within 120 characters is the
    // 119th; cutting there and stripping the punctuation leaves the 115 letters. A run of 200
    // letters has no space and is cut at 120 exactly. The ellipsis comes on top of the limit, and
    // outer white space is trimmed before counting.
    const Case cases[] = {
        {std::string(90, 'x'), std::string(90, 'x')},
        {std::string(120, 'x'), std::string(120, 'x')},
        {"one\n\ntwo  three\t four", "one two three four"},
        // 130 characters: the first 120 end in a space, so the cut falls there and the
        // comma before it goes.
        {repeat_joined(word, 13),
         repeat_joined(word, 12).substr(0, repeat_joined(word, 12).size() - 1) + "\xe2\x80\xa6"},
        {std::string(115, 'a') + ".;: " + std::string(20, 'b'), std::string(115, 'a') + "\xe2\x80\xa6"},
        {std::string(200, 'y'), std::string(120, 'y') + "\xe2\x80\xa6"},
        {"  " + std::string(120, 'z') + "  ", std::string(120, 'z')},
    };
    for (const auto& c : cases) {
        auto refreshed = decode_refreshed(proposal_json(c.description));
        ASSERT_TRUE(refreshed) << c.description;
        auto apps = apps_from_proposals(refreshed->apps, "linux", "md");
        ASSERT_EQ(apps.size(), 1u);
        EXPECT_EQ(apps[0].description, c.expected) << c.description;
    }
    // A description of white space alone becomes none, not an empty string, and the app itself
    // stays.
    auto blank = apps_from_proposals({{"A", AppKind::Free, "https://a.org/", std::nullopt, " \n\t "}}, "linux", "md");
    ASSERT_EQ(blank.size(), 1u);
    EXPECT_EQ(blank[0].description, std::nullopt);
}

// The exact length is pinned along with both ends, so rewording that changes the prompt's size has
// to be matched here.
TEST(AppsCatalogPrompt, AsksForTheDecodedShape) {
    std::string_view prompt = apps_catalog_prompt();
    EXPECT_EQ(prompt.size(), 538u);
    EXPECT_TRUE(prompt.starts_with("You keep a catalog of apps for opening and editing kinds of files current."));
    EXPECT_TRUE(prompt.ends_with(
        R"(Reply with JSON only: {"apps":[{"name":"","kind":"open-source|free|freemium|paid","url":"https://...",)"
        R"("license":"","description":""}]})"));
    EXPECT_EQ(prompt.find('\n'), std::string_view::npos);
}

}  // namespace
}  // namespace quillon::ai
