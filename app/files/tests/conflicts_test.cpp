// The interactive resolver on a worker thread of the test, asked through a real request
// channel whose questions the test answers: remembered answers, closed questions and a
// listener that is gone.
#include "app/files/conflicts.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace quillon::app::files {
namespace {

using fs::ConflictChoice;
using fs::ConflictFacts;

ConflictFacts folders(const char* name) {
    return {std::string("/src/") + name, std::string("/dst/") + name, true, true};
}
ConflictFacts files_pair(const char* name) {
    return {std::string("/src/") + name, std::string("/dst/") + name, false, false};
}

class AskConflictTest : public ::testing::Test {
protected:
    AskConflictTest() {
        auto [tx, rx] = make_channel<ConflictRequest>(0);
        requests = std::move(rx);
        resolver = std::make_unique<AskConflict>(std::move(tx), control);
    }

    // Resolves on a thread of its own, as the job's worker does.
    std::future<ConflictChoice> ask(ConflictFacts facts) {
        return std::async(std::launch::async, [this, facts] { return resolver->resolve(facts); });
    }
    // The next question, waiting for it; none when nothing comes within the safety net.
    std::optional<ConflictRequest> next_question() {
        auto got = requests.receive_for(std::chrono::seconds(10));
        if (!got) return std::nullopt;
        return std::move(*got);
    }
    // Resolves `facts` and answers its question with `reply`.
    ConflictChoice ask_and_answer(ConflictFacts facts, ConflictReply reply) {
        std::future<ConflictChoice> choice = ask(std::move(facts));
        std::optional<ConflictRequest> question = next_question();
        EXPECT_TRUE(question.has_value());
        if (question) send_conflict_answer(question->reply, reply.choice, reply.for_all);
        return choice.get();
    }
    // Resolves without a question: answers at once and nothing was sent.
    ConflictChoice answered_without_question(ConflictFacts facts) {
        const ConflictChoice choice = resolver->resolve(facts);
        EXPECT_FALSE(requests.try_receive().has_value());
        return choice;
    }

    std::shared_ptr<fs::JobControl> control = std::make_shared<fs::JobControl>();
    Receiver<ConflictRequest> requests;
    std::unique_ptr<AskConflict> resolver;
};

TEST_F(AskConflictTest, AQuestionCarriesTheFactsAndReturnsTheAnswer) {
    std::future<ConflictChoice> choice = ask({"/src/a", "/dst/a", true, false});
    std::optional<ConflictRequest> question = next_question();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->arriving, "/src/a");
    EXPECT_EQ(question->existing, "/dst/a");
    EXPECT_TRUE(question->arriving_is_folder);
    EXPECT_FALSE(question->existing_is_folder);
    send_conflict_answer(question->reply, ConflictChoice::Replace, false);
    EXPECT_EQ(choice.get(), ConflictChoice::Replace);
    EXPECT_FALSE(resolver->remembered());
    EXPECT_FALSE(control->stopped.load());
}

TEST_F(AskConflictTest, ARememberedMergeJoinsFolderPairsOnlyAndStaysAfterAFilePairIsAsked) {
    EXPECT_EQ(ask_and_answer(folders("photos"), {ConflictChoice::Merge, true}), ConflictChoice::Merge);
    EXPECT_EQ(answered_without_question(folders("music")), ConflictChoice::Merge);
    // A file pair asks again; its answer without the tick leaves merge remembered.
    EXPECT_EQ(ask_and_answer(files_pair("a.txt"), {ConflictChoice::Skip, false}), ConflictChoice::Skip);
    EXPECT_EQ(resolver->remembered(), ConflictChoice::Merge);
    EXPECT_EQ(answered_without_question(folders("films")), ConflictChoice::Merge);
    // Neither is a folder pair when only one side is a folder.
    std::future<ConflictChoice> mixed = ask({"/src/x", "/dst/x", true, false});
    std::optional<ConflictRequest> question = next_question();
    ASSERT_TRUE(question);
    send_conflict_answer(question->reply, ConflictChoice::KeepBoth, false);
    EXPECT_EQ(mixed.get(), ConflictChoice::KeepBoth);
}

TEST_F(AskConflictTest, AnyOtherAnswerForEveryNameIsGivenToEveryLaterName) {
    for (const ConflictChoice kept : {ConflictChoice::Skip, ConflictChoice::KeepBoth, ConflictChoice::Replace}) {
        SCOPED_TRACE(static_cast<int>(kept));
        auto [tx, rx] = make_channel<ConflictRequest>(0);
        requests = std::move(rx);
        resolver = std::make_unique<AskConflict>(std::move(tx), control);
        EXPECT_EQ(ask_and_answer(files_pair("first"), {kept, true}), kept);
        EXPECT_EQ(answered_without_question(files_pair("second")), kept);
        EXPECT_EQ(answered_without_question(folders("third")), kept);
    }
}

TEST_F(AskConflictTest, AQuestionClosedUnansweredStopsTheJobAndSkips) {
    std::future<ConflictChoice> choice = ask(files_pair("a.txt"));
    {
        std::optional<ConflictRequest> question = next_question();
        ASSERT_TRUE(question);
    }  // dropped here, as Stop and Escape drop it
    EXPECT_EQ(choice.get(), ConflictChoice::Skip);
    EXPECT_TRUE(control->stopped.load());
    EXPECT_FALSE(resolver->remembered());
}

TEST_F(AskConflictTest, AListenerThatIsGoneStopsTheJobAtOnce) {
    requests.close();
    EXPECT_EQ(resolver->resolve(files_pair("a.txt")), ConflictChoice::Skip);
    EXPECT_TRUE(control->stopped.load());
}

TEST_F(AskConflictTest, StoppingWakesAWorkerWaitingInPause) {
    control->paused.store(true);
    std::future<bool> waiting = std::async(std::launch::async, [&] { return fs::wait_while_paused(*control); });
    std::future<ConflictChoice> choice = ask(files_pair("a.txt"));
    { std::optional<ConflictRequest> question = next_question(); }
    EXPECT_EQ(choice.get(), ConflictChoice::Skip);
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(control->paused.load());
}

}  // namespace
}  // namespace quillon::app::files
