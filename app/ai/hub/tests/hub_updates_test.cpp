// The hub updates that tasks and the window send, and the redraws of a streaming answer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/hub/extract.h"
#include "app/ai/hub/hub.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/tests/hub_world.h"
#include "core/log.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using quillon::app::ai::testing::chat_with_question;
using quillon::app::ai::testing::HubWorld;
namespace store = quillon::ai;
namespace uikit = quillon::uikit;
using lumenforge::providers::StopSignal;

// Collects the texts in chat order, so one comparison checks the wording of the notices and also
// where they were put among the other messages.
std::vector<std::string> message_texts(HubWorld& world) {
    std::vector<std::string> texts;
    for (const store::ChatMessage& message : world.read().chat.messages) texts.push_back(message.text);
    return texts;
}

// The three stage updates are first sent with no task, where each asks for a redraw and creates
// nothing, so a sender need not check for a task first. The same updates are then sent with a
// task, where they set its stage.
TEST(HubUpdates, StageUpdatesWithoutATaskOnlyRedraw) {
    HubWorld world;
    const std::size_t before = world.redraws();
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::task_stage_asking(h, cx); });
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::task_stage_checking(h, cx); });
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::task_stage_ready(h, cx); });
    EXPECT_FALSE(world.read().task);
    EXPECT_EQ(world.redraws(), before + 3);

    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::begin_task(h, cx, hub::FolderTaskKind::Organize, "/f", 5, hub::TaskStage::Reading);
    });
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::task_stage_checking(h, cx); });
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Checking);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::task_stage_ready(h, cx); });
    EXPECT_EQ(world.read().task->stage, hub::TaskStage::Ready);
}

// The task has 5 steps. A report of 3 is stored as it is, and a report of 9 is cut to 5, so the
// window never shows more steps done than there are.
TEST(HubUpdates, ProgressStopsAtTheTotal) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::begin_task(h, cx, hub::FolderTaskKind::Organize, "/f", 5, hub::TaskStage::Planning);
    });
    const std::size_t before = world.redraws();
    // Progress is reported without the hub's context, so this call cannot ask for a redraw itself.
    // The unchanged redraw count below holds it to that.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { hub::report_task_progress(h, 3); });
    EXPECT_EQ(world.read().task->planned, 3u);
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { hub::report_task_progress(h, 9); });
    EXPECT_EQ(world.read().task->planned, 5u);
    EXPECT_EQ(world.redraws(), before) << "progress shows with the next redraw";

    // Beginning a second task replaces the first and its total. The picture report says 3 of 4,
    // but the task was begun with 2 steps, so the stored progress stops at 2: the task's own total
    // is the limit, not the one in the report.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::begin_task(h, cx, hub::FolderTaskKind::Rename, "/f", 2, hub::TaskStage::Pictures);
        hub::report_picture_progress(h, cx, hub::PictureProgress::InTask, 0, false, 3, 4);
    });
    EXPECT_EQ(world.read().task->planned, 2u);
}

// A picture report finds its tool step by index in the last message. The flag after the index says
// whether reading failed: index 1 with true becomes Failed, index 0 with false becomes Done. The
// reports come in the opposite order to the steps, so the order of arrival must not matter.
TEST(HubUpdates, PictureStepsTurnDoneOrFailedInTheAnswerInFlight) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        h.chat = chat_with_question("Read these", true);
        for (int i = 0; i < 2; ++i)
            h.chat.messages.back().tools.push_back(store::ToolStep{.id = "ocr-" + std::to_string(i),
                                                                   .name = "ocr",
                                                                   .label = "",
                                                                   .state = store::ToolStepState::Running,
                                                                   .detail = ""});
        hub::report_picture_progress(h, cx, hub::PictureProgress::InChat, 1, true, 1, 2);
        hub::report_picture_progress(h, cx, hub::PictureProgress::InChat, 0, false, 2, 2);
        // Index 5 is past the two steps. Such a report has to be ignored, or it would write
        // outside the list.
        hub::report_picture_progress(h, cx, hub::PictureProgress::InChat, 5, false, 2, 2);
    });
    const auto& tools = world.read().chat.messages.back().tools;
    EXPECT_EQ(tools[0].state, store::ToolStepState::Done);
    EXPECT_EQ(tools[1].state, store::ToolStepState::Failed);
}

// One call carries both the notices and the sources, and the two follow different rules: notices
// are added whatever state the answer is in, while sources are taken only as long as it streams.
TEST(HubUpdates, LeftOutNoticesComeBeforeTheAnswerAndLateSourcesAreDropped) {
    HubWorld world;
    world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.chat = chat_with_question("Compare them", true);
        // The answer already lists a.md as used, so the check below also shows that the same file
        // coming in as a source is not listed twice.
        h.chat.messages.back().used = {"/docs/a.md"};
    });
    const std::vector<hub::ExtractedFile::LeftOut> left_out = {
        {"/home/u/.ssh/id_rsa", hub::LeftOutReason::Never},
        {"/docs/huge.log", hub::LeftOutReason::TooLarge},
    };
    world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        // Sources are numbered by their place in this list, starting at 1. The first and third
        // name the same file, since a doubled slash makes no difference to the path, so they
        // become one source cited as 1 and 3, and b.md is cited as 2. The heading of the first
        // stays although the third has none.
        hub::add_left_out_and_sources(
            h, cx, left_out, {{"/docs//a.md", "Intro"}, {"/docs/b.md", std::nullopt}, {"/docs/a.md", std::nullopt}});
    });
    // The notices go in before the streaming answer, in the order given. The answer has to stay
    // the last message, because other updates find it there. A notice shows the file's name
    // without its folder.
    EXPECT_EQ(message_texts(world),
              (std::vector<std::string>{"Compare them", "id_rsa was not shared: AI never reads it.",
                                        "huge.log was not shared: it is too large.", "So far"}));
    const store::ChatMessage& answer = world.read().chat.messages.back();
    EXPECT_EQ(answer.used, (std::vector<std::filesystem::path>{"/docs/a.md", "/docs/b.md"}));
    ASSERT_EQ(answer.sources.size(), 2u);
    EXPECT_EQ(answer.sources[0].heading, "Intro");
    EXPECT_EQ(answer.sources[0].cites, (std::vector<std::uint32_t>{1, 3}));
    EXPECT_EQ(answer.sources[1].cites, std::vector<std::uint32_t>{2});

    // The answer is over: notices still land, sources do not.
    world.in_hub([](hub::AiHub& h, hub::HubCx&) { h.chat.messages.back().streaming = false; });
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        hub::add_left_out_and_sources(h, cx, {{"/", hub::LeftOutReason::Unreadable}}, {{"/docs/c.md", std::nullopt}});
    });
    EXPECT_EQ(world.read().chat.messages.back().sources.size(), 2u);
    // Before this call the chat held the question, two notices and the answer at index 3. The new
    // notice takes index 3 and moves the finished answer to 4. A root path has no file name, so
    // the path itself is shown.
    EXPECT_EQ(world.read().chat.messages[3].text, "/ could not be read.");

    // In a chat without messages the notices come first, in order.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) {
        h.chat = store::new_chat();
        hub::add_left_out_and_sources(
            h, cx, {{"/a/x.bin", hub::LeftOutReason::NotText}, {"/a/y.png", hub::LeftOutReason::Picture}}, {});
    });
    ASSERT_EQ(world.read().chat.messages.size(), 2u);
    EXPECT_TRUE(world.read().chat.messages[0].text.starts_with("x.bin "));
    EXPECT_TRUE(world.read().chat.messages[1].text.starts_with("y.png "));
}

TEST(HubUpdates, EveryLeftOutReasonHasItsText) {
    HubWorld world;
    const std::vector<std::pair<hub::LeftOutReason, std::string>> cases = {
        {hub::LeftOutReason::Never, "n was not shared: AI never reads it."},
        {hub::LeftOutReason::LocalOnly, "n was not shared: it is for providers on this computer only."},
        {hub::LeftOutReason::PrivacyMode, "n was not shared: privacy mode is on."},
        {hub::LeftOutReason::NotText, "n was not shared: it is not a text or document file."},
        {hub::LeftOutReason::Picture,
         "n was not shared: this model cannot see pictures, and this computer has no text reader for it."},
        {hub::LeftOutReason::Unreadable, "n could not be read."},
        {hub::LeftOutReason::TooLarge, "n was not shared: it is too large."},
    };
    // Each reason gets a new chat, so the list of texts must be exactly the one notice. A reason
    // that gave no notice, or two, would fail here as well as a wrong wording.
    for (const auto& [reason, text] : cases) {
        world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
            h.chat = store::new_chat();
            hub::add_left_out_and_sources(h, cx, {{"/x/n", reason}}, {});
        });
        EXPECT_EQ(message_texts(world), std::vector<std::string>{text});
    }
}

// Feeds one streamed piece: the throttle runs as the answer's event handling runs it.
void piece(HubWorld& world) {
    // No text is added to the chat, so the redraws counted in these tests come from the throttle
    // alone.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::throttle_stream_redraw(h, cx); });
}

// Pieces come every 5 ms from 0 to 145 ms, far faster than the 33 ms interval, so most of them
// must share a redraw with others.
TEST(HubRedraws, StreamedTextRedrawsAtMostEvery33Milliseconds) {
    HubWorld world;
    const uikit::TimePoint t0 = world.test.now();
    for (int i = 0; i < 30; ++i) {
        piece(world);
        world.test.advance(5ms);
    }
    const std::vector<uikit::TimePoint> times = world.redraw_times();
    // The clock has moved 150 ms. With gaps of at most 38 ms there are redraws by 0, 38, 76 and
    // 114 ms, so four is the least that can be right.
    ASSERT_GE(times.size(), 4u);
    EXPECT_EQ(times[0], t0) << "the first piece draws at once";
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GE(times[i] - times[i - 1], 33ms);
        // The upper bound is the interval of 33 ms plus one 5 ms step of the clock.
        EXPECT_LE(times[i] - times[i - 1], 38ms);
    }
    // The last pieces are drawn at the end of their interval.
    world.test.advance(33ms);
    // Exactly one redraw was still owed for the last pieces. Waiting one full interval is enough
    // to reach it, and afterwards nothing is left pending, so the end of an answer is not left
    // undrawn.
    EXPECT_EQ(world.redraws(), times.size() + 1);
    EXPECT_FALSE(world.read().stream_redraw_pending);
}

TEST(HubRedraws, APieceLongAfterARedrawDrawsAtOnceAndASoonerOneAtTheEndOfTheInterval) {
    HubWorld world;
    piece(world);
    world.test.advance(40ms);
    const std::size_t before = world.redraws();
    // 40 ms have passed since the last redraw, more than the interval, so this piece is drawn
    // without a timer.
    piece(world);
    EXPECT_EQ(world.redraws(), before + 1);
    EXPECT_EQ(world.redraw_times().back(), world.test.now());

    const uikit::TimePoint last = world.test.now();
    world.test.advance(10ms);
    // All five pieces fall 10 ms after the last redraw and share one pending redraw. The clock
    // then goes to 32 ms, still too early, and to 33 ms, where a single redraw comes.
    for (int i = 0; i < 5; ++i) piece(world);
    EXPECT_EQ(world.redraws(), before + 1);
    EXPECT_TRUE(world.read().stream_redraw_pending);
    world.test.advance(22ms);
    EXPECT_EQ(world.redraws(), before + 1);
    world.test.advance(1ms);
    ASSERT_EQ(world.redraws(), before + 2);
    EXPECT_EQ(world.redraw_times().back() - last, 33ms);
    // The delayed redraw records its own time as well, so the next interval is counted from it and
    // not from the piece that asked for it.
    EXPECT_EQ(world.read().last_stream_redraw, world.test.now());
    EXPECT_FALSE(world.read().stream_redraw_pending);
}

TEST(HubRedraws, ATimerThatOutlivesTheHubEndsQuietly) {
    auto world = std::make_unique<HubWorld>();
    piece(*world);
    // The first piece drew at once. This second one comes within the interval and so leaves a
    // timer waiting.
    piece(*world);
    EXPECT_TRUE(world->read().stream_redraw_pending);
    world->watch.reset();
    world->hub.reset();
    // 50 ms is past the timer's due time of 33 ms, so it fires with the hub already gone. It must
    // neither touch the hub nor set another timer, which the count of zero shows.
    world->test.advance(50ms);
    EXPECT_EQ(world->app().pending_timers(), 0u);
}

TEST(HubWindow, TheLookAndTheLinkAreKept) {
    HubWorld world;
    const std::size_t before = world.redraws();
    // The last argument is the look at the time of linking, here dark. Linking stores it and the
    // window without a redraw, while a later change of look does ask for one.
    hub::link_hub_window(world.app(), *world.hub,
                         {.handle = quillon::uikit::AnyWindowHandle(quillon::uikit::WindowId{7})}, true);
    EXPECT_TRUE(world.read().dark);
    ASSERT_TRUE(world.read().window);
    EXPECT_EQ(world.read().window->id(), quillon::uikit::WindowId{7});
    EXPECT_EQ(world.redraws(), before);
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::mirror_dark_look(h, cx, false); });
    EXPECT_FALSE(world.read().dark);
    EXPECT_EQ(world.redraws(), before + 1);
}

TEST(HubWindow, SwitchingOffStopsTheAnswerAndShutsTheRuntimeDown) {
    using lumenforge::test_support::BodyPiece;
    using lumenforge::test_support::FakeAnswer;
    using lumenforge::test_support::FakeHttpServer;
    using lumenforge::test_support::Framing;
    namespace providers = lumenforge::providers;

    FakeHttpServer server;
    FakeAnswer slow;
    slow.headers = {{"Content-Type", "text/event-stream"}};
    slow.framing = Framing::Chunked;
    // 400 pieces of 50 ms make an answer of about 20 seconds. That is longer than the 5 second
    // wait further down, so a connection that has closed by then was cut off and did not just
    // finish.
    for (int i = 0; i < 400; ++i)
        slow.body.push_back(BodyPiece{R"(data: {"choices":[{"delta":{"content":"a"}}]})"
                                      "\n\n",
                                      50ms});
    server.push(slow);

    HubWorld world;
    const auto control = StopSignal::create();
    providers::TextStream stream = world.in_hub([&](hub::AiHub& h, hub::HubCx&) {
        h.chat = chat_with_question("Tell me a long story", true);
        // The test keeps its own reference to the control, so it can still ask whether it was
        // stopped after the hub has let go of it. The request below is not given this control: its
        // connection ends through the shutdown of the runtime.
        h.answer_control = control;
        h.provider_runtime = providers::new_provider_runtime();
        providers::TextRequest request;
        request.messages.push_back(
            providers::TextMessage{providers::MessageRole::User, {providers::TextPart{"story"}}});
        return h.provider_runtime->stream_text(
            providers::ProviderSpec{server.base_url() + "/v1/", "m", std::nullopt, providers::ProviderKind::Ollama},
            std::move(request));
    });
    // The switch must come while the answer is really arriving. Without this wait the server might
    // have no connection yet, and the later check for zero would prove nothing.
    ASSERT_TRUE(stream.events.receive_for(10s).has_value()) << "the stream is under way";
    ASSERT_EQ(server.in_flight(), 1u);

    const std::uint64_t refreshes = world.read().knowledge->refreshes;
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::mirror_ai_enabled(h, cx, false); });
    EXPECT_TRUE(control->is_stopped());
    EXPECT_EQ(world.read().answer_control, nullptr);
    EXPECT_EQ(world.read().provider_runtime, nullptr);
    EXPECT_FALSE(world.read().ai_enabled);
    EXPECT_FALSE(world.read().chat.messages.back().streaming);

    // The runtime's thread is gone, and with it the connection.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (server.in_flight() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(server.in_flight(), 0u);

    // Switching off refreshes the knowledge once, counted from the value read just before the
    // switch.
    EXPECT_EQ(world.read().knowledge->refreshes, refreshes + 1);

    // Switching on again refreshes the knowledge; the runtime comes back on first use only.
    world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::mirror_ai_enabled(h, cx, true); });
    EXPECT_TRUE(world.read().ai_enabled);
    EXPECT_EQ(world.read().provider_runtime, nullptr);
}

}  // namespace
