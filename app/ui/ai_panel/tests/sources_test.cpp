/*
 * Finds the bracketed citations in an answer's text and saves an answer that was read from a
 * picture as a text file, each checked by its own group of tests. The citation tests feed strings
 * to answer_sources and compare what each marker cites and the bytes it covers. The saving tests
 * build a chat in a hub on a temporary folder, call save_answer_text with a message index, and
 * then look at the file on disk, the notice at the end of the chat and the stored copy of the
 * chat. A save appends its notice behind the answer, so an index from add_answer stays valid for a
 * second save.
 */
#include "app/ui/ai_panel/sources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ai/chats/store.h"
#include "app/ai/tests/hub_world.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

using Numbers = std::vector<std::uint32_t>;
using Cites = std::variant<Numbers, std::string>;

// Keeps only what each marker cites, either a list of numbers or a name, and drops the byte
// offsets, which have a test of their own.
std::vector<Cites> cited(std::string_view text) {
    std::vector<Cites> out;
    for (const CitationMarker& marker : answer_sources(text)) out.push_back(marker.cites);
    return out;
}

TEST(AnswerSources, NumbersNamesAndSkippedGroups) {
    struct Row {
        std::string text;
        std::vector<Cites> cites;
    };
    // A group is a list of numbers only if every part parses, otherwise the whole text is taken as
    // one name: "[1,]" gives "1,". 4294967295 is the largest 32-bit number, and one more turns
    // into a name instead of wrapping to 0. A bracket directly followed by "(" is a Markdown link
    // and is skipped, but a space between them makes it a citation again. A nested group gives
    // nothing, and the scan goes on behind it, so the later [2] is still found.
    const std::vector<Row> rows = {
        {"see [1].", {Numbers{1}}},
        {"[ 1, +2 ]", {Numbers{1, 2}}},
        {"[4294967295]", {Numbers{4294967295U}}},
        {"[1,]", {std::string("1,")}},
        {"[1, x]", {std::string("1, x")}},
        {"[1,,2]", {std::string("1,,2")}},
        {"[4294967296]", {std::string("4294967296")}},
        {"[ report.pdf ]", {std::string("report.pdf")}},
        {"[report.pdf](x)", {}},
        {"[report.pdf] (x)", {std::string("report.pdf")}},
        {"[]", {}},
        {"[" + std::string(121, 'a') + "]", {}},
        {"[a [b] c]", {}},
        {"[a [b] c] [2]", {Numbers{2}}},
        {"no brackets [open", {}},
    };
    for (const Row& row : rows) EXPECT_EQ(cited(row.text), row.cites) << row.text;
    // 120 characters is the longest name taken. The table above has 121, which is skipped.
    EXPECT_EQ(cited("[" + std::string(120, 'a') + "]").size(), 1U);
}

// Offsets count bytes and the end is exclusive. "ab " puts the first bracket at 3 and "[1]" ends
// at 6. The five bytes of " and " lead to 11, and the seven of "[x.txt]" to 18.
TEST(AnswerSources, MarkersKeepTheirBytesInTextOrder) {
    const auto markers = answer_sources("ab [1] and [x.txt]");
    ASSERT_EQ(markers.size(), 2U);
    EXPECT_EQ(markers[0].start, 3U);
    EXPECT_EQ(markers[0].end, 6U);
    EXPECT_EQ(markers[1].start, 11U);
    EXPECT_EQ(markers[1].end, 18U);
}

class SaveAnswerText : public ::testing::Test {
protected:
    // Puts an answer read from `picture` (none: a plain answer) at the end of the chat.
    std::size_t add_answer(std::optional<std::filesystem::path> picture, std::string text) {
        // Only an empty chat gets the opening message, so further answers can be added to the same
        // chat. The index returned is that of the answer just pushed.
        return world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            if (h.chat.messages.empty()) ::quillon::ai::append_chat_message(h.chat, "Read this");
            ::quillon::ai::ChatMessage answer;
            answer.who = ::quillon::ai::ChatAuthor::Assistant;
            answer.text = std::move(text);
            answer.ocr = std::move(picture);
            h.chat.messages.push_back(std::move(answer));
            return h.chat.messages.size() - 1;
        });
    }
    void save(std::size_t index) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { save_answer_text(h, cx, index); });
    }
    // Empty when the last message is not a notice, so a save that reported nothing cannot be
    // mistaken for one that did.
    std::string last_notice() {
        const auto& messages = world.read().chat.messages;
        if (messages.empty() || messages.back().who != ::quillon::ai::ChatAuthor::Notice) return {};
        return messages.back().text;
    }
    std::optional<::quillon::ai::Chat> stored() {
        return ::quillon::ai::load_chat(world.read().chats_dir, world.read().chat.id);
    }
    // A file that does not exist reads as an empty string, so a missing file fails any comparison
    // with non-empty text.
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    ai::testing::HubWorld world;
};

TEST_F(SaveAnswerText, WritesBesideThePictureThenNumbersTheName) {
    // Only the last extension is replaced, so ".2024" stays in the name. When scan.2024.txt is
    // taken, the number goes before the new extension: "scan.2024 2.txt".
    const auto picture = world.dir.path() / "scan.2024.png";
    const std::size_t index = add_answer(picture, "Invoice 42\nTotal: 9");
    save(index);
    EXPECT_EQ(contents(world.dir.path() / "scan.2024.txt"), "Invoice 42\nTotal: 9");
    EXPECT_EQ(last_notice(), "Saved scan.2024.txt beside the picture.");
    ASSERT_TRUE(stored().has_value());
    EXPECT_EQ(stored()->messages.back().text, "Saved scan.2024.txt beside the picture.");

    save(index);
    EXPECT_EQ(contents(world.dir.path() / "scan.2024 2.txt"), "Invoice 42\nTotal: 9");
    EXPECT_EQ(last_notice(), "Saved scan.2024 2.txt beside the picture.");
    EXPECT_EQ(contents(world.dir.path() / "scan.2024.txt"), "Invoice 42\nTotal: 9");
}

TEST_F(SaveAnswerText, NamesWithoutAnExtensionAndHiddenNamesKeepTheirWholeName) {
    // The leading dot of a hidden name does not start an extension, so ".hidden" is kept whole and
    // not cut down to nothing.
    save(add_answer(world.dir.path() / ".hidden", "a"));
    EXPECT_EQ(contents(world.dir.path() / ".hidden.txt"), "a");
    save(add_answer(world.dir.path() / "plain", "b"));
    EXPECT_EQ(contents(world.dir.path() / "plain.txt"), "b");
}

TEST_F(SaveAnswerText, AMessageWithoutAPictureOrNoMessageDoesNothing) {
    const std::size_t index = add_answer(std::nullopt, "text");
    const std::size_t before = world.read().chat.messages.size();
    save(index);
    // An index past the end must be ignored as well. Neither call may add a notice or store the
    // chat.
    save(index + 5);
    EXPECT_EQ(world.read().chat.messages.size(), before);
    EXPECT_FALSE(stored().has_value());
}

TEST_F(SaveAnswerText, FailuresBecomeANoticeWithTheSystemsText) {
    // A plain file stands where the picture's folder should be, so creating the text file fails
    // with the system's own error.
    std::ofstream(world.dir.path() / "file") << "x";
    save(add_answer(world.dir.path() / "file" / "pic.png", "t"));
    EXPECT_EQ(last_notice(), "Not a directory");
    ASSERT_TRUE(stored().has_value());

    // A bare file name has no folder to save beside, which gives an error notice and not a file in
    // the working directory.
    save(add_answer(std::filesystem::path("pic.png"), "t"));
    EXPECT_EQ(last_notice(), "entity not found");

    // Takes every name the save would try, "full.txt" and then "full 2.txt" up to "full 999.txt",
    // so that it has to give up.
    for (int n = 1; n <= 999; ++n)
        std::ofstream(world.dir.path() / (n == 1 ? std::string("full.txt") : "full " + std::to_string(n) + ".txt"));
    save(add_answer(world.dir.path() / "full.png", "t"));
    EXPECT_EQ(last_notice(), "entity already exists");
}

}  // namespace
}  // namespace quillon::app::ui::ai_panel
