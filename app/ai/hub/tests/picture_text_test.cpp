/*
 * Runs the reading of text from pictures in its two forms, one that writes into a chat and one
 * that returns results to a folder task. In both, privacy rules and the local reader come first,
 * and the model is considered only for pictures the reader got nothing from. The tests steer this
 * by storing local outcomes and by scripting server answers, both of which must be in place before
 * reading starts. They then look at the steps, the final text and the number of requests.
 */
#include "app/ai/hub/picture_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ai/tasks/ocr.h"
#include "ai/tests/ocr_stub.h"
#include "app/ai/tests/answer_world.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
using namespace quillon::app::ai::testing;
using store_step = ::quillon::ai::ToolStepState;
using lumenforge::test_support::FakeAnswer;

// Expected word for word: the private text appears inside the picture's section of the answer, and
// the blind text as the error of a message or of a single result.
constexpr std::string_view kPrivateText = "Your privacy rules keep this picture from AI, so it was not read.";
constexpr std::string_view kBlindText =
    "This computer has no text reader for this picture, and the model could not see it. Choose a model that sees "
    "pictures in the model switcher.";

// A model answer that comes only after `wait`.
FakeAnswer slow_answer(std::string_view text, std::chrono::milliseconds wait) {
    FakeAnswer answer = plain_answer(text);
    answer.head_delay = wait;
    return answer;
}

class PictureTextTest : public quillon::ai::testing::OcrTest {
protected:
    void TearDown() override {
        // The processor count is overridden outside the fixture, so it must be cleared here or it
        // would carry over to later tests.
        hub::set_processor_count_for_testing(std::nullopt);
        OcrTest::TearDown();
    }
    // Makes the local reader's answer for `path` `outcome`, whatever the stand-in says.
    static void local_result(const stdfs::path& path, const ::quillon::ai::OcrOutcome& outcome) {
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        ::quillon::ai::store_ocr_result_for_testing(
            ::quillon::ai::OcrCacheKey{path, static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
                                       static_cast<std::uint32_t>(status.st_mtim.tv_nsec)},
            outcome);
    }
    static void read(AnswerWorld& a, std::vector<stdfs::path> paths) {
        a.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) { hub::read_pictures_text(h, cx, std::move(paths)); });
    }
    // Looks only at the newest message, whose steps stand in the order in which the pictures were
    // given.
    static std::vector<store_step> steps(AnswerWorld& a) {
        std::vector<store_step> out;
        for (const auto& step : a.last().tools) out.push_back(step.state);
        return out;
    }
};

TEST_F(PictureTextTest, OnePictureWithLocalTextIsTheAnswerAloneAndTheModelIsNotAsked) {
    AnswerWorld a;
    const stdfs::path scan = picture("scan.png", 40, 30);
    read(a, {scan});
    // The question and the answer with its steps are in the chat as soon as reading starts; only
    // the states and the text change later.
    ASSERT_EQ(a.chat().messages.size(), 2U);
    EXPECT_EQ(a.chat().messages[0].text, "Extract the text from scan.png.");
    ASSERT_EQ(a.last().tools.size(), 1U);
    EXPECT_EQ(a.last().tools[0].id, "ocr-0");
    EXPECT_EQ(a.last().tools[0].name, "ocr");
    EXPECT_EQ(a.last().tools[0].label, "Reading text from scan.png");
    ASSERT_TRUE(a.wait_for_end());
    EXPECT_EQ(steps(a), std::vector{store_step::Done});
    EXPECT_EQ(a.last().text, "Hello");
    EXPECT_FALSE(a.last().failed.has_value());
    // The message keeps the path only when a single picture was read; with two, the field stays
    // empty.
    EXPECT_EQ(a.last().ocr, scan);
    EXPECT_FALSE(a.last().streaming);
    EXPECT_TRUE(a.server.requests().empty());
}

TEST_F(PictureTextTest, APrivatePictureFailsItsStepAndIsNotRead) {
    std::filesystem::create_directories(dir_ / "private");
    // The settings are built in a callback because the provider needs the address of the server
    // that the world creates.
    AnswerWorld a([&](const std::string& v1) {
        auto settings = settings_with({provider("local", lumenforge::providers::ProviderKind::Ollama, v1, "m")});
        settings.folder_rules.push_back({.path = dir_ / "private", .rule = lumenforge::providers::FolderAccess::Never});
        return settings;
    });
    a.skip_title();
    const stdfs::path hidden = picture("private/a.png", 40, 30);
    const stdfs::path open = picture("b.png", 40, 30);
    read(a, {hidden, open});
    EXPECT_EQ(a.chat().messages[0].text, "Extract the text from these 2 pictures.");
    ASSERT_TRUE(a.wait_for_end());
    EXPECT_EQ(steps(a), (std::vector{store_step::Failed, store_step::Done}));
    // With several pictures each gets a heading with its bare file name, without the folder. The
    // refusal is set in italics in its own section and does not stop the next picture.
    EXPECT_EQ(a.last().text, "### a.png\n\n_" + std::string(kPrivateText) + "_\n\n### b.png\n\nHello");
    EXPECT_FALSE(a.last().ocr.has_value());
    // Two pictures but one run: the reader was never started on the private one.
    EXPECT_EQ(runs().size(), 1U);
}

TEST_F(PictureTextTest, ABlindModelIsStillAskedInTheChatAndItsErrorBecomesTheBlindText) {
    AnswerWorld a;
    const stdfs::path scan = picture("scan.png", 40, 30);
    // A failed local read is what sends the picture on to the model.
    local_result(scan, ::quillon::ai::ocr_outcome::Failed{});
    a.server.push(FakeAnswer::text(500, R"({"error":{"message":"down"}})"));
    read(a, {scan});
    ASSERT_TRUE(a.wait_for_end());
    EXPECT_EQ(a.server.requests().size(), 1U);
    // For a single picture the failure goes into the message's error field and the text stays
    // empty, and the server's "down" is replaced.
    EXPECT_EQ(a.last().text, "");
    EXPECT_EQ(a.last().failed, std::string(kBlindText));
    EXPECT_EQ(steps(a), std::vector{store_step::Failed});

    // The model's own answer stays, lower-case "no text found." counts as none.
    const stdfs::path one = picture("one.png", 40, 30);
    const stdfs::path two = picture("two.png", 40, 30);
    // Finding no text locally also leads to the model, just as a failed read does.
    local_result(one, ::quillon::ai::ocr_outcome::NoText{});
    local_result(two, ::quillon::ai::ocr_outcome::Failed{});
    // The spaces around the model's answer are trimmed, and the other answer is shown with a
    // capital letter as the fixed phrase "No text found."
    a.server.push(plain_answer("  Total: 4  "));
    a.server.push(plain_answer("no text found."));
    read(a, {one, two});
    ASSERT_TRUE(a.wait_for_end());
    // Both requests are in flight at once: either picture may get either answer.
    EXPECT_THAT(a.last().text, ::testing::AnyOf("### one.png\n\nTotal: 4\n\n### two.png\n\nNo text found.",
                                                "### one.png\n\nNo text found.\n\n### two.png\n\nTotal: 4"));
    // Request 0 was the failed one of the first read, so index 1 is a request of the second read.
    // Both of its requests must carry these settings, so it does not matter which came first.
    const json body = a.body(1);
    EXPECT_EQ(body["temperature"], 0);
    const std::string system = a.system_of(1);
    // Length and opening words together pin the instruction without repeating it; any edit that
    // changes its length must update this number.
    EXPECT_EQ(system.size(), 510U);
    EXPECT_TRUE(system.starts_with("You transcribe text from pictures"));
}

TEST_F(PictureTextTest, TheModelPhaseComesAfterEveryLocalResultThreeRequestsAtATime) {
    // The values fit half the processors held between 3 and 6: 9 gives 4, 4 is raised from 2 to 3,
    // and 16 is lowered from 8 to 6. An unknown count gives 3.
    EXPECT_EQ(hub::picture_reader_count(16), 6U);
    EXPECT_EQ(hub::picture_reader_count(100), 6U);
    EXPECT_EQ(hub::picture_reader_count(4), 3U);
    EXPECT_EQ(hub::picture_reader_count(9), 4U);
    EXPECT_EQ(hub::picture_reader_count(std::nullopt), 3U);

    hub::set_processor_count_for_testing(std::optional<std::size_t>(16));
    AnswerWorld a("llava");
    std::vector<stdfs::path> paths;
    for (int i = 0; i < 7; ++i) {
        paths.push_back(picture(("p" + std::to_string(i) + ".png").c_str(), 40, 30));
        // Only p3 has local text, so six of the seven pictures are left for the model.
        local_result(paths.back(), i == 3 ? ::quillon::ai::OcrOutcome{::quillon::ai::ocr_outcome::Text{"local"}}
                                          : ::quillon::ai::OcrOutcome{::quillon::ai::ocr_outcome::Failed{}});
    }
    for (int i = 0; i < 6; ++i) a.server.push(slow_answer("model " + std::to_string(i), std::chrono::milliseconds(30)));
    read(a, paths);
    ASSERT_TRUE(a.wait_for_end());
    EXPECT_EQ(a.server.requests().size(), 6U);
    // 16 processors allow six local readers, yet the model still gets no more than three requests
    // at a time: the two limits are separate.
    EXPECT_LE(a.server.max_in_flight(), 3U);
    EXPECT_EQ(steps(a), std::vector<store_step>(7, store_step::Done));
    EXPECT_NE(a.last().text.find("### p3.png\n\nlocal"), std::string::npos);
    EXPECT_NE(a.last().text.find("### p6.png\n\nmodel 5"), std::string::npos);
}

TEST_F(PictureTextTest, AnAnswerInFlightOrTheAssistantOffShowsNothing) {
    AnswerWorld a;
    const stdfs::path scan = picture("scan.png", 40, 30);
    // A copy of the chat, so the later comparisons would notice any message added or changed.
    const auto before = a.chat();
    // A control that is set marks an answer as being in flight, and a second one must not start
    // beside it.
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.answer_control = hub::StopControl::create(); });
    read(a, {scan});
    EXPECT_EQ(a.chat(), before);
    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.answer_control = nullptr;
        h.ai_enabled = false;
    });
    read(a, {scan});
    read(a, {});
    EXPECT_EQ(a.chat(), before);
}

TEST_F(PictureTextTest, StoppingDuringTheModelPhaseStartsNoFurtherGroupAndWritesNothing) {
    AnswerWorld a("llava");
    std::vector<stdfs::path> paths;
    for (int i = 0; i < 5; ++i) {
        paths.push_back(picture(("s" + std::to_string(i) + ".png").c_str(), 40, 30));
        local_result(paths.back(), ::quillon::ai::ocr_outcome::Failed{});
    }
    for (int i = 0; i < 5; ++i) a.server.push(slow_answer("late", std::chrono::milliseconds(200)));
    read(a, paths);
    // The stop has to fall inside the model phase, so the test waits until a request has reached
    // the server.
    ASSERT_TRUE(settle(a.world, [&] { return !a.server.requests().empty(); }));
    a.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::stop_answer(h, cx); });
    // 600 ms is well beyond the 200 ms of an answer, so a second group would have had time to
    // start.
    drain(a.world, std::chrono::milliseconds(600));
    // Five pictures wait for the model, but only the first group of three may have been sent.
    EXPECT_LE(a.server.requests().size(), 3U);
    EXPECT_EQ(a.last().text.find("###"), std::string::npos);
    EXPECT_FALSE(a.last().streaming);
}

TEST_F(PictureTextTest, TaskModeCountsInTheSlotAndABlindModelIsNotAsked) {
    AnswerWorld a;
    const stdfs::path none = picture("none.png", 40, 30);
    const stdfs::path blind = picture("blind.png", 40, 30);
    const stdfs::path text = picture("text.png", 40, 30);
    local_result(none, ::quillon::ai::ocr_outcome::NoText{});
    local_result(blind, ::quillon::ai::ocr_outcome::Failed{});
    auto token = hub::StopControl::create();
    a.world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        // The total is 2 though three pictures follow, and planned must end at 2, not beyond the
        // total.
        h.task = hub::TaskActivity{.folder = dir_.path(), .total = 2, .kind = hub::FolderTaskKind::Rename};
    });
    auto task = a.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        return hub::picture_text_privacy(h, cx, {none, blind, text}, false, false, token);
    });
    const std::optional<std::vector<hub::PictureText>> results = result_of(a.world, std::move(task));
    ASSERT_TRUE(results);
    // One result for each picture, in the order given. A failure carries its message in the text,
    // while a picture without text leaves it empty.
    const std::vector<hub::PictureText> expected = {
        {.kind = hub::PictureText::Kind::NoText, .text = {}},
        {.kind = hub::PictureText::Kind::Failed, .text = std::string(kBlindText)},
        {.kind = hub::PictureText::Kind::Text, .text = "Hello"},
    };
    EXPECT_EQ(results, expected);
    // In the chat a blind model is still asked; here the blind text is returned without any
    // request.
    EXPECT_TRUE(a.server.requests().empty());
    EXPECT_EQ(a.world.read().task->planned, 2U);
    EXPECT_EQ(a.chat().messages.size(), 0U);
}

}  // namespace
}  // namespace quillon::app::ai::hub
