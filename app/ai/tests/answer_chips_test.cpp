// The tags an answer ends with, cut on a hub whose open chat holds a question about
// files in a temp folder and its answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/hub/answer_chips.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/hub_world.h"
#include "app/tests/test_support.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ai {
namespace {

namespace stdfs = std::filesystem;
namespace store = ::quillon::ai;
using store::FollowUpKind;

// What the question carried: a folder among its files, files only, or nothing.
enum class Asked { about_folder, files_only, nothing };

// The defaults describe the common row: extras on, a folder asked about, no failure. A row names
// what differs from that, and a row that leaves out `want_chips` expects the answer to end with no
// chips, not even the earlier one.
struct TagCase {
    std::string name;
    std::string text;
    bool extras = true;
    Asked asked = Asked::about_folder;
    bool failed = false;
    std::string want_text{};
    std::vector<std::pair<FollowUpKind, std::string>> want_chips{};
};

class AnswerChips : public ::testing::Test {
protected:
    // Gives `cut` a real file and a real folder to attach. The path `gone` used there is
    // deliberately not created, so a question can also carry a path with nothing behind it.
    void SetUp() override {
        app::testing::write_file(world.dir.path() / "notes.txt", "n");
        stdfs::create_directories(world.dir.path() / "Projects");
    }
    stdfs::path folder() const { return world.dir.path() / "Projects"; }

    // The answer after its tags were cut, and the changes they proposed.
    std::pair<store::ChatMessage, std::vector<store::IdValue>> cut(const TagCase& c) {
        // Builds the chat anew on each call, so the rows of a table can share one hub without
        // seeing each other's messages. The pair takes a copy of the message, which stays valid
        // once the hub call is over.
        return world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
            h.chat = store::new_chat();
            store::append_chat_message(h.chat, "What is in here?");
            if (c.asked != Asked::nothing) {
                // Neither of these two paths is a folder: one is a file, the other does not exist.
                // The real folder is pushed behind them, so it has to be found among the other
                // paths and not just at the front.
                h.chat.messages.back().files = {world.dir.path() / "notes.txt", world.dir.path() / "gone"};
                if (c.asked == Asked::about_folder) h.chat.messages.back().files.push_back(folder());
            }
            store::ChatMessage answer;
            answer.who = store::ChatAuthor::Assistant;
            answer.text = c.text;
            if (c.failed) answer.failed = "The provider went away";
            // A chip from before the cut tells three outcomes apart: left alone, replaced by new
            // chips, or removed with nothing in its place.
            answer.suggestions = {{.label = "Earlier chip", .kind = FollowUpKind::Ask, .target = std::nullopt}};
            // The answer has to be the chat's last message before the tags are applied.
            // `apply_answer_tags` is given no message, and the result is read from the back of the
            // list.
            h.chat.messages.push_back(std::move(answer));
            std::vector<store::IdValue> changes = hub::apply_answer_tags(h, c.extras);
            return std::pair(h.chat.messages.back(), std::move(changes));
        });
    }

    testing::HubWorld world;
};

// Drops the target so that chips compare as plain pairs of kind and label. Where a target matters
// it is checked separately against `folder()`.
std::vector<std::pair<FollowUpKind, std::string>> chip_list(const store::ChatMessage& message) {
    std::vector<std::pair<FollowUpKind, std::string>> out;
    for (const store::FollowUp& chip : message.suggestions) out.emplace_back(chip.kind, chip.label);
    return out;
}

// The comparison is between vectors, so the order of the three chips is checked as well as their
// labels.
const std::vector<std::pair<FollowUpKind, std::string>> kFolderChips{
    {FollowUpKind::Organize, "Organize this folder"},
    {FollowUpKind::Tidy, "Smart rename and organize this folder"},
    {FollowUpKind::Cleanup, "Clean up this folder safely"},
};
const std::vector<std::pair<FollowUpKind, std::string>> kEarlierChip{{FollowUpKind::Ask, "Earlier chip"}};

TEST_F(AnswerChips, BlocksBecomeChipsAndAFolderQuestionGetsTheFolderChips) {
    const std::string clarify = R"(<clarify>{"question":"Which folder?","options":["Photos","Music"]}</clarify>)";
    const std::vector<std::pair<FollowUpKind, std::string>> options{{FollowUpKind::Ask, "Photos"},
                                                                    {FollowUpKind::Ask, "Music"}};
    // The "<" decides much here. "Nothing to add.  \n" has none, so its trailing blanks and its
    // earlier chip stay. "3 < 5 \n" has one, so the text is trimmed to "3 < 5" and the earlier
    // chip goes, giving way to the folder chips if extras are on and the question had a folder. A
    // failed answer gets no folder chips even then.
    const TagCase cases[] = {
        {.name = "follow-ups replace earlier chips",
         .text = "It holds two reports.\n\n<follow_ups>[\"Open the newest?\",\"Compare them?\"]</follow_ups>",
         .want_text = "It holds two reports.",
         .want_chips = {{FollowUpKind::Ask, "Open the newest?"}, {FollowUpKind::Ask, "Compare them?"}}},
        {.name = "a clarify block alone", .text = clarify, .want_text = "Which folder?", .want_chips = options},
        {.name = "text and a clarify block",
         .text = "I can sort one of them. " + clarify,
         .want_text = "I can sort one of them.",
         .want_chips = options},
        {.name = "an unclosed follow-ups tag",
         .text = "Here it is. <follow_ups>[\"More?\"]",
         .extras = false,
         .want_text = "Here it is."},
        {.name = "no \"<\" at all",
         .text = "Nothing to add.  \n",
         .want_text = "Nothing to add.  \n",
         .want_chips = kEarlierChip},
        {.name = "a \"<\" without a tag", .text = "3 < 5 \n", .want_text = "3 < 5", .want_chips = kFolderChips},
        {.name = "a \"<\" without a tag, no extras", .text = "3 < 5 \n", .extras = false, .want_text = "3 < 5"},
        {.name = "a question about files only", .text = "2 < 3", .asked = Asked::files_only, .want_text = "2 < 3"},
        {.name = "a question without files", .text = "1 < 2", .asked = Asked::nothing, .want_text = "1 < 2"},
        {.name = "a failed answer", .text = "Half <", .failed = true, .want_text = "Half <"},
        {.name = "only a block, nothing left to show", .text = "<follow_ups>[]</follow_ups>", .want_text = ""},
    };
    for (const TagCase& c : cases) {
        const auto [answer, changes] = cut(c);
        EXPECT_EQ(answer.text, c.want_text) << c.name;
        EXPECT_EQ(chip_list(answer), c.want_chips) << c.name;
        EXPECT_TRUE(changes.empty()) << c.name;
        // The folder chips must point at the attached folder itself, not at the file or the absent
        // path listed before it.
        for (const store::FollowUp& chip : answer.suggestions)
            if (chip.kind != FollowUpKind::Ask) {
                EXPECT_EQ(chip.target, folder()) << c.name;
            }
    }
}

// Differs from the row without a "<" above in that no chip is there yet: the folder chips are then
// added, while the text keeps its final newline.
TEST_F(AnswerChips, ANoTagAnswerWithoutChipsGetsTheFolderChipsAndKeepsItsText) {
    const auto [answer, changes] = world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        h.chat = store::new_chat();
        store::append_chat_message(h.chat, "Sort this");
        h.chat.messages.back().files = {folder()};
        store::ChatMessage reply;
        reply.who = store::ChatAuthor::Assistant;
        reply.text = "Sure.\n";
        h.chat.messages.push_back(reply);
        auto proposed = hub::apply_answer_tags(h, true);
        return std::pair(h.chat.messages.back(), std::move(proposed));
    });
    EXPECT_EQ(answer.text, "Sure.\n");
    EXPECT_EQ(chip_list(answer), kFolderChips);
    EXPECT_TRUE(changes.empty());
}

TEST_F(AnswerChips, TheChangesComeBackInWrittenOrderAndNothingButAnAnswerIsTouched) {
    // The ids are written as view, theme, sort, which is the reverse of alphabetical order, so a
    // result sorted by id would fail the comparison below.
    const auto [answer, changes] =
        cut({.name = "changes",
             .text = "Try these.<setting_change>{\"changes\":[{\"id\":\"view\",\"value\":\"grid\"},"
                     "{\"id\":\"theme\",\"value\":\"dark\"},{\"id\":\"sort\",\"value\":\"size\"}]}</setting_change>"});
    EXPECT_EQ(answer.text, "Try these.");
    EXPECT_EQ(changes, (std::vector<store::IdValue>{{"view", "grid"}, {"theme", "dark"}, {"sort", "size"}}));
    EXPECT_EQ(chip_list(answer), kFolderChips) << "a setting block is no chip of its own";

    // Here the question is the last message. Its block is well formed, yet the text must stay
    // whole and no change may come back.
    const auto question_only = world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = store::new_chat();
        store::append_chat_message(h.chat, "Why <follow_ups>[\"x\"]</follow_ups>");
        const auto proposed = hub::apply_answer_tags(h, true);
        return std::pair(h.chat.messages.back().text, proposed.size());
    });
    EXPECT_EQ(question_only, std::pair(std::string("Why <follow_ups>[\"x\"]</follow_ups>"), std::size_t{0}));
    // With no message in the chat there is no last one to read, so the call has to return an empty
    // list before it looks for one.
    EXPECT_TRUE(world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = store::new_chat();
        return hub::apply_answer_tags(h, true).empty();
    }));
}

TEST_F(AnswerChips, AStoppedAnswerIsCutWithoutFolderChips) {
    // Sets up by hand the state of an answer in flight: a streaming last message and a stop signal
    // in `answer_control`. The setting block has complete JSON but no closing tag, as when the
    // stop lands in the middle of a block.
    world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        h.chat = store::new_chat();
        store::append_chat_message(h.chat, "What is here?");
        h.chat.messages.back().files = {folder()};
        store::ChatMessage reply;
        reply.who = store::ChatAuthor::Assistant;
        reply.text = "So far < more\n<setting_change>{\"changes\":[{\"id\":\"theme\",\"value\":\"dark\"}]}";
        reply.streaming = true;
        h.chat.messages.push_back(reply);
        h.answer_control = lumenforge::providers::StopSignal::create();
    });
    hub::on_stop_answer(world.app(), *world.hub);
    const store::ChatMessage& answer = world.read().chat.messages.back();
    // The bare "<" is ordinary text and stays. The cut falls at the opening tag, and the newline
    // before it is trimmed.
    EXPECT_EQ(answer.text, "So far < more");
    EXPECT_TRUE(answer.suggestions.empty());
    // The unclosed block leaves no settings on the answer, although its JSON could be read.
    EXPECT_FALSE(answer.settings);
    EXPECT_FALSE(answer.streaming);
}

}  // namespace
}  // namespace quillon::app::ai
