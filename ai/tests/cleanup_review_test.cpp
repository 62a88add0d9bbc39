/*
 * Checks both halves of asking a model which items of a folder may go: the request built from a
 * listing, and the reading of the answer. The request lists the oldest items as tab-separated
 * rows, one line each. The answer is matched back to the listing by name, and verdicts that are
 * unsure, unexplained, unknown or ambiguous are dropped. A fixed time stands in for today, so ages
 * in days come out the same on every run.
 */
#include "ai/tasks/cleanup_review.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace quillon::ai {
namespace {

constexpr std::int64_t kReviewNow = 1'772'712'000;  // 2026-03-05 12:00 UTC

ReviewItem review_file(std::string name, std::optional<std::uint64_t> size, std::uint64_t modified) {
    ReviewItem item;
    item.size = size;
    // Built before the next line moves the name away; in the other order the path could lose its
    // last part.
    item.path = "/f/" + name;
    item.name = std::move(name);
    item.modified = modified;
    return item;
}

// Folders get the modification time 0, which counts as unknown and sorts before the known ones.
ReviewItem review_folder(std::string name, std::optional<std::uint64_t> size, std::optional<std::uint64_t> inside) {
    ReviewItem item = review_file(std::move(name), size, 0);
    item.items_inside = inside;
    item.is_folder = true;
    return item;
}

// Takes the text of the first message apart into lines, without their line feeds. The last line
// must end with a line feed too: any text after it would be missing from the result, so the check
// below reports it.
std::vector<std::string> message_lines(const lumenforge::providers::TextRequest& request) {
    const std::string& text = std::get<lumenforge::providers::TextPart>(request.messages.at(0).parts.at(0)).text;
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    EXPECT_EQ(from, text.size()) << "the message ends with a line feed";
    return lines;
}

TEST(CleanupReviewRequest, CarriesTheInstructionsAndTheListingOnly) {
    const std::string_view prompt = cleanup_review_system_prompt();
    // The exact length pins the wording: an edit of the prompt has to be matched here.
    EXPECT_EQ(prompt.size(), 946u);
    EXPECT_TRUE(prompt.starts_with("You help clear clutter out of a folder."));
    EXPECT_TRUE(prompt.ends_with(R"({"remove":[{"name":"exact name","reason":"short reason","confidence":0.9}]})"));

    const auto request = cleanup_review_request({review_file("a", 1, 1)}, kReviewNow);
    EXPECT_EQ(request.system, std::string(prompt));
    ASSERT_EQ(request.messages.size(), 1u);
    EXPECT_EQ(request.messages[0].role, lumenforge::providers::MessageRole::User);
    EXPECT_TRUE(request.tools.empty());
    EXPECT_EQ(request.max_tokens, 1200u);
    EXPECT_EQ(request.temperature, 0.0F);
    EXPECT_TRUE(request.json_answer);
    EXPECT_EQ(request.thinking, lumenforge::providers::Thinking::Unset);
}

TEST(CleanupReviewRequest, ListsTheColumnsOfEachItem) {
    const std::uint64_t day = 86'400;
    // Ages are whole days, so three days and five seconds give 3, and a time in the future gives
    // 0. A folder without a size shows its count with a plus sign, or just "folder" when that is
    // missing too. The tab and the line feed in the last name become spaces, as they would
    // otherwise split the row or its columns.
    const std::vector<ReviewItem> listing = {
        review_file("big.iso", 1'500, kReviewNow - 3 * day - 5),
        review_folder("done", 12'345'678, 410),
        review_folder("huge", std::nullopt, 4'001),
        review_folder("skipped", std::nullopt, std::nullopt),
        review_file("tab\there\nand line", std::nullopt, kReviewNow + 100),
    };
    // The age 20517 is the number of whole days from the epoch to the fixed time, because a time
    // of 0 is used as it stands.
    EXPECT_EQ(message_lines(cleanup_review_request(listing, kReviewNow)),
              (std::vector<std::string>{
                  "Today is 2026-03-05. Columns: kind, size, age in days, name.",
                  // Unknown modification times (0) come first, unknown sizes first among
                  // them, in listing order.
                  "folder\t4001+ items\t20517\thuge",
                  "folder\tfolder\t20517\tskipped",
                  "folder\t12.3 MB, 410 items\t20517\tdone",
                  "file\t1.5 KB\t3\tbig.iso",
                  "file\t0 B\t0\ttab here and line",
              }));
}

TEST(CleanupReviewRequest, SizesAreDecimal) {
    // Steps of 1000 with one decimal, and the unit is chosen after rounding: 999'949 stays at
    // 999.9 KB, while 999'950 would round to 1000.0 KB and so becomes 1.0 MB. TB is the last unit,
    // so larger sizes simply grow in front of it.
    const std::pair<std::uint64_t, std::string_view> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1'000, "1.0 KB"},
        {1'500, "1.5 KB"},
        {999'949, "999.9 KB"},
        {999'950, "1.0 MB"},
        {12'345'678, "12.3 MB"},
        {4'000'000'000, "4.0 GB"},
        {2'048'000'000'000'000, "2048.0 TB"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744.1 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(review_size_text(bytes), text) << bytes;
}

TEST(CleanupReviewRequest, SendsTheOldestThreeHundredAndCountsTheRest) {
    std::vector<ReviewItem> listing;
    // Added newest first, from n449 down to n0, so the request has to sort by time to begin with
    // n0.
    for (std::uint64_t i = 0; i < 450; ++i) listing.push_back(review_file("n" + std::to_string(449 - i), 10, 449 - i));
    const std::vector<std::string> lines = message_lines(cleanup_review_request(listing, kReviewNow));
    // The heading, three hundred items and the line that counts the other 150.
    ASSERT_EQ(lines.size(), 302u);
    EXPECT_TRUE(lines[1].ends_with("\tn0"));
    EXPECT_TRUE(lines[300].ends_with("\tn299"));
    EXPECT_EQ(lines[301], "(150 newer or smaller items are not shown.)");
    // Three hundred exactly leaves no count line.
    listing.resize(300);
    EXPECT_EQ(message_lines(cleanup_review_request(listing, kReviewNow)).size(), 301u);
}

TEST(CleanupReviewAnswer, ReadsPicksAndDropsWhatDoesNotHold) {
    std::vector<ReviewItem> listing = {review_file("a.pdf", 1, 1), review_file("report (1).pdf", 1, 1),
                                       review_file("kept.zip", 1, 1), review_file("Notes.txt", 1, 1)};
    // These are newer than the items dated 1 and so fill the end of the message. With 5 older
    // items before them, late0 to late294 still fit into the three hundred and the rest do not.
    for (int i = 0; i < 450; ++i) listing.push_back(review_file("late" + std::to_string(i), 1, 1'000));
    // Names the user already sees among the duplicates, both the spare copy and the one to keep. A
    // verdict on either is dropped.
    const std::set<std::string> shown = {"dup copy.bin", "kept.zip"};
    listing.push_back(review_file("dup copy.bin", 1, 1));
    const std::string long_reason(300, 'r');

    using Picks = std::vector<AiPick>;
    struct Case {
        std::string_view what;
        std::string answer;
        // Either the picks, which may be none, or the message that says why the answer could not
        // be used. A well-formed answer whose verdicts are all dropped gives no picks and no
        // error.
        std::expected<Picks, std::string> read;
    };
    // Puts the path together the way review_file does, so a pick must carry the path of the listed
    // item.
    const auto pick = [&](const std::string& name, std::string reason) {
        return AiPick{name, "/f/" + name, std::move(reason)};
    };
    // A verdict counts from a confidence of 0.6 upwards, 0.6 included, and also when it gives
    // none. The reason must not be blank and is cut to 160 characters. Names must match to the
    // letter, and of two verdicts on one item the first holds. Elements that are not verdicts are
    // skipped without spoiling their neighbours.
    const std::vector<Case> cases = {
        {"think block, then an empty list", R"(<think>{"remove":[{"name":"a.pdf"}]}</think>{"remove":[]})", Picks{}},
        {"prose", "I would keep everything here.", std::unexpected("the review had no list")},
        {"white space", " \n\t ", std::unexpected("the review was empty")},
        {"a list of numbers", "[1, 2, 3]", std::unexpected("the review had no list")},
        {"neither a list nor a name", R"({"keep":["a.pdf"]})",
         std::unexpected("the review was not in the expected shape")},
        {"two bare verdicts for one item",
         R"({"name":"a.pdf","reason":"first","confidence":0.9} {"name":"a.pdf","reason":"second","confidence":0.95})",
         Picks{pick("a.pdf", "first")}},
        {"no confidence", R"({"remove":[{"name":"a.pdf","reason":"old"}]})", Picks{pick("a.pdf", "old")}},
        {"confidence too low", R"({"remove":[{"name":"a.pdf","reason":"old","confidence":0.59}]})", Picks{}},
        {"confidence at the edge", R"({"remove":[{"name":"a.pdf","reason":"old","confidence":0.6}]})",
         Picks{pick("a.pdf", "old")}},
        {"no reason", R"({"remove":[{"name":"a.pdf","reason":"  ","confidence":0.9}]})", Picks{}},
        {"case differs", R"({"remove":[{"name":"notes.txt","reason":"old"}]})", Picks{}},
        {"not listed", R"({"remove":[{"name":"ghost.txt","reason":"old"}]})", Picks{}},
        {"a duplicate find and its kept copy",
         R"({"remove":[{"name":"dup copy.bin","reason":"copy"},{"name":"kept.zip","reason":"old"}]})", Picks{}},
        {"a long reason", R"({"remove":[{"name":"report (1).pdf","reason":")" + long_reason + R"("}]})",
         Picks{pick("report (1).pdf", std::string(160, 'r'))}},
        {"an item the message left out", R"({"remove":[{"name":"late449","reason":"stale"}]})",
         Picks{pick("late449", "stale")}},
        {"elements that are no verdicts", R"({"remove":[3,"a.pdf",{"reason":"x"},{"name":"a.pdf","reason":"y"}]})",
         Picks{pick("a.pdf", "y")}},
    };
    // The message left the newest items out, the last of them among them.
    const std::string message = review_listing_text(listing, kReviewNow);
    // Makes sure the case about late449 tests what it says: the item is absent from the message,
    // yet a verdict on it passes, since answers are matched against the whole listing.
    ASSERT_EQ(message.find("\tlate449\n"), std::string::npos);
    for (const Case& c : cases) EXPECT_EQ(read_review_answer(c.answer, listing, shown), c.read) << c.what;

    // With nothing listed no verdict passes.
    EXPECT_EQ(read_review_answer(R"({"remove":[{"name":"a.pdf","reason":"old"}]})", {}, {}), Picks{});
}

TEST(CleanupReviewAnswer, APickTakesTheListedItemsOwnPath) {
    // Two names that read the same once made valid UTF-8, and one whose bytes are kept.
    ReviewItem latin = review_file("caf\uFFFD.txt", 1, 1);
    latin.path = std::string("/f/caf\xE9.txt");
    ReviewItem other = review_file("caf\uFFFD.doc", 1, 1);
    other.path = std::string("/f/caf\xE9.doc");
    ReviewItem twin = review_file("caf\uFFFD.doc", 1, 1);
    twin.path = std::string("/f/caf\xE8.doc");
    const std::vector<ReviewItem> listing = {latin, other, twin};
    // The .txt name fits one item, and the pick gets that item's true path. The .doc name fits
    // two, and nothing in the answer tells them apart, so no pick is made for it.
    const auto read = read_review_answer(
        R"({"remove":[{"name":"caf\ufffd.txt","reason":"old"},{"name":"caf\ufffd.doc","reason":"old"}]})", listing, {});
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, (std::vector<AiPick>{{"caf\uFFFD.txt", latin.path, "old"}}));
}

}  // namespace
}  // namespace quillon::ai
