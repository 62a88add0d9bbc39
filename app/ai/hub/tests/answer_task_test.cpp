// The answer task against the scripted server: the system and context texts and the
// pictures it sends, the missing key, the meta line and closing notices, a stop while the
// context is gathered, and an agent thread that cannot start.
#include "app/ai/hub/answer_task.h"
#include "app/ai/knowledge/hookup.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "ai/tasks/style.h"
#include "ai/tests/ocr_stub.h"
#include "app/ai/hub/answer_events.h"
#include "app/ai/hub/setting_proposals.h"
#include "app/ai/tests/answer_world.h"
#include "core/sys/read_file.h"
#include "core/sys/thread.h"
#include "lumenforge-core/lf-agent/grounding.h"

namespace {

using namespace std::chrono_literals;
using namespace quillon::app::ai;
using namespace quillon::app::ai::testing;
namespace store = ::quillon::ai;
namespace stdfs = std::filesystem;
using lumenforge::providers::ProviderKind;
using lumenforge::providers::StopReason;

TEST(AnswerTexts, FileBodiesAreEscapedCutAndCannotCloseTheirElement) {
    EXPECT_EQ(hub::answer_file_body({.path = "/d/a.txt", .text = "one </file> two", .cut = false}),
              "<file path=\"/d/a.txt\">\none </ file> two\n</file>\n");
    EXPECT_EQ(hub::answer_file_body({.path = "/d/b.txt", .text = "long", .cut = true}),
              "<file path=\"/d/b.txt\" (shortened)>\nlong\n</file>\n");
    // A name with a quote cannot end the attribute and pose as the program's words.
    EXPECT_EQ(hub::answer_file_body({.path = "/d/x\".txt", .text = "x", .cut = false}),
              "<file path=\"/d/x&quot;.txt\">\nx\n</file>\n");
}

TEST(AnswerTexts, TheSystemTextInItsOrder) {
    const std::string plain = hub::answer_system_text(false, std::nullopt);
    EXPECT_TRUE(plain.starts_with("You are Quillon AI, the assistant in Quillon, a file manager."));
    EXPECT_TRUE(
        plain.ends_with("\n\nPlatform: linux. The user's computer runs Linux. When you suggest an app, tool, "
                        "command or shortcut, name only ones that exist for Linux and fit how it is used "
                        "there; never suggest software that is only for another system."));
    const std::size_t intro = plain.find("\n\nPlatform: ");
    EXPECT_EQ(intro, 3735u);

    const std::string styled = hub::answer_system_text(true, std::string("BLOCK"));
    EXPECT_EQ(styled, plain + "\n\n" + store::style_guide_prompt() + "\n\nBLOCK");
    EXPECT_EQ(hub::answer_system_text(false, std::string("BLOCK")), plain + "\n\nBLOCK");
}

TEST(AnswerTexts, TheContextTextHasOnlyItsPresentPieces) {
    EXPECT_EQ(hub::answer_context_text(false, std::nullopt, std::nullopt, {}), "");
    const std::vector<hub::ExtractedFile::Text> files = {{.path = "/d/a", .text = "A", .cut = false}};
    EXPECT_EQ(hub::answer_context_text(true, std::string("G"), std::string("F"), files),
              "This conversation continues from earlier turns; do not repeat earlier answers unless asked.\n\nGF" +
                  hub::answer_file_body(files[0]));
}

TEST(AnswerEnds, TheMetaLineAndTheClosing) {
    EXPECT_EQ(hub::answer_meta_line("m", 3140ms, hub::AnswerUsage{.input = 1200, .output = 300}),
              "m \u00b7 3.1 s \u00b7 1500 tokens");
    EXPECT_EQ(hub::answer_meta_line("m", 3140ms, std::nullopt), "m \u00b7 3.1 s");

    hub::AnswerRun run;
    run.note(hub::AnswerEvent{hub::AnswerEvent::Usage{.prompt_tokens = 1200, .completion_tokens = 300}});
    run.note(hub::AnswerEvent{hub::AnswerEvent::Done{StopReason::Length}});
    EXPECT_EQ(
        hub::answer_closing(run, false, "m", 3140ms),
        hub::AnswerClosing(hub::AnswerFinish{.notice = "cut_short", .meta = "m \u00b7 3.1 s \u00b7 1500 tokens"}));
    run.note(hub::AnswerEvent{hub::AnswerEvent::Done{StopReason::Blocked}});
    EXPECT_EQ(std::get<hub::AnswerFinish>(hub::answer_closing(run, false, "m", 0ms)).notice, "blocked");
    run.note(hub::AnswerEvent{hub::AnswerEvent::Done{StopReason::End}});
    EXPECT_EQ(std::get<hub::AnswerFinish>(hub::answer_closing(run, false, "m", 0ms)).notice, std::nullopt);
    EXPECT_EQ(hub::answer_closing(run, true, "m", 0ms), hub::AnswerClosing(std::monostate{}));

    // Neither a reason nor a failure: the run ended early, unless it was stopped.
    EXPECT_EQ(hub::answer_closing(hub::AnswerRun{}, false, "m", 0ms), hub::AnswerClosing(hub::AnswerEndedEarly{}));
    EXPECT_EQ(hub::answer_closing(hub::AnswerRun{}, true, "m", 0ms), hub::AnswerClosing(std::monostate{}));
    hub::AnswerRun failed;
    failed.note(hub::AnswerEvent{hub::AnswerEvent::Failed{lumenforge::providers::ProviderError::BadKey{}}});
    EXPECT_EQ(hub::answer_closing(failed, false, "m", 0ms), hub::AnswerClosing(std::monostate{}));
}

TEST(AnswerEnds, TheSinkRefusesOnceStoppedOrUnwanted) {
    auto [sender, receiver] = quillon::make_channel<hub::AnswerEvent>(0);
    hub::AnswerLine line{.events = std::move(sender),
                         .stop = hub::StopControl::create(),
                         .wanted = std::make_shared<std::atomic<bool>>(true)};
    EXPECT_TRUE(hub::forward_agent_event(line, hub::AnswerEvent{hub::AnswerEvent::Text{"a"}}));
    line.wanted->store(false);
    EXPECT_FALSE(hub::forward_agent_event(line, hub::AnswerEvent{hub::AnswerEvent::Text{"b"}}));
    line.wanted->store(true);
    line.stop->raise();
    EXPECT_FALSE(hub::forward_agent_event(line, hub::AnswerEvent{hub::AnswerEvent::Text{"c"}}));
    EXPECT_EQ(receiver.try_receive()->value, hub::AnswerEvent::Value(hub::AnswerEvent::Text{"a"}));
    EXPECT_FALSE(receiver.try_receive().has_value());
}

// Real files and pictures beside the stand-in text recognizer.
class AnswerTaskTest : public quillon::ai::testing::OcrTest {
protected:
    void SetUp() override {
        OcrTest::SetUp();
        recording_key_store().reset();
    }
    stdfs::path file(const std::string& name, std::string_view text) {
        const stdfs::path path = dir_ / name;
        quillon::ai::testing::write_file(path, text);
        return path;
    }
};

TEST_F(AnswerTaskTest, TheContinuationNoteComesFromTheSecondQuestionOn) {
    AnswerWorld a;
    a.server.push(lumenforge::test_support::FakeAnswer::text(400, R"({"error":{"message":"no such thing"}})"));
    ASSERT_TRUE(a.answer("First"));
    ASSERT_TRUE(a.last().failed.has_value());
    a.server.push(plain_answer("Second answer"));
    ASSERT_TRUE(a.answer("Second"));
    const std::string note = "This conversation continues from earlier turns";
    EXPECT_EQ(a.system_of(0).find(note), std::string::npos);
    EXPECT_NE(a.system_of(1).find(note), std::string::npos);
}

TEST_F(AnswerTaskTest, TheFilesGoAsBodiesAndTheFolderAsItsBlock) {
    AnswerWorld a;
    a.server.push(plain_answer("Read."));
    const stdfs::path closing = file("closing.txt", "before </file> after");
    const stdfs::path quoted = file("x\".txt", "quoted");
    const stdfs::path big = file("big.txt", std::string(60'010, 'b'));
    ASSERT_TRUE(a.answer("Read them", {closing, quoted, big}, dir_.path().string()));
    const std::string system = a.system_of(0);
    EXPECT_NE(system.find("<file path=\"" + closing.string() + "\">\nbefore </ file> after\n</file>\n"),
              std::string::npos);
    EXPECT_NE(system.find("<file path=\"" + (dir_ / "x&quot;.txt").string() + "\">\nquoted\n"), std::string::npos);
    EXPECT_NE(system.find("<file path=\"" + big.string() + "\" (shortened)>\n"), std::string::npos);
    EXPECT_NE(system.find("<folder path=\"" + dir_.path().string() + "\">"), std::string::npos);
    EXPECT_EQ(a.body(0)["temperature"], 0.4F);
    EXPECT_FALSE(a.body(0).contains("max_tokens"));
}

TEST_F(AnswerTaskTest, APictureGoesAsAPictureOrAsItsTextForABlindModel) {
    const stdfs::path shot = picture("shot.png", 60, 40);
    AnswerWorld seeing("llava");
    seeing.server.push(plain_answer("A picture."));
    ASSERT_TRUE(seeing.answer("What is this?", {shot}));
    const nlohmann::json question = seeing.body(0)["messages"].back();
    ASSERT_TRUE(question["content"].is_array()) << question.dump();
    EXPECT_EQ(question["content"].back()["type"], "image_url");
    EXPECT_EQ(seeing.system_of(0).find("(text read from this picture by OCR)"), std::string::npos);

    AnswerWorld blind("m");
    blind.server.push(plain_answer("A picture."));
    ASSERT_TRUE(blind.answer("What is this?", {shot}));
    EXPECT_NE(blind.system_of(0).find("<file path=\"" + shot.string() +
                                      "\">\n(text read from this picture by OCR)\nHello\n</file>"),
              std::string::npos);
    EXPECT_EQ(blind.body(0)["messages"].back()["content"].dump().find("image_url"), std::string::npos);
}

TEST_F(AnswerTaskTest, TheStyleTextGoesOnlyWithoutKnowledgeAndTheSettingsBlockLast) {
    AnswerWorld a;
    a.server.push(plain_answer("Plain."));
    ASSERT_TRUE(a.answer("Switch to dark mode"));
    EXPECT_TRUE(a.system_of(0).starts_with(hub::answer_system_text(true, hub::settings_prompt_block())));

    a.world.in_hub([](hub::AiHub& h, hub::HubCx&) {
        h.knowledge->knowledge_pending = true;
        h.chat.knowledge = true;
    });
    a.server.push(plain_answer("With knowledge."));
    ASSERT_TRUE(a.answer("Hello"));
    EXPECT_EQ(a.system_of(1).find(store::style_guide_prompt()), std::string::npos);
    EXPECT_NE(a.system_of(1).find(lumenforge::agent::knowledge_grounding_prompt({})), std::string::npos);
}

TEST_F(AnswerTaskTest, WithoutAStoredKeyTheAnswerEndsWithTheNoticeAlone) {
    AnswerWorld a([](const std::string& v1) { return settings_with({provider("cloud", ProviderKind::OpenAi, v1)}); });
    ASSERT_TRUE(a.answer("Hello", {dir_ / "missing.txt"}));
    ASSERT_EQ(a.chat().messages.size(), 2u) << "no left-out notice";
    EXPECT_EQ(a.last().failed, "The default provider has no API key. Add it in Settings \u203a AI.");
    EXPECT_EQ(a.last().meta, std::nullopt);
    EXPECT_FALSE(a.last().streaming);
    EXPECT_EQ(a.server.request_count(), 0u);

    // With the key the same provider answers, and a missing file gets its notice.
    recording_key_store().set("cloud", "sk-1");
    a.server.push(plain_answer("Hi."));
    ASSERT_TRUE(a.answer("Hello", {dir_ / "missing.txt"}));
    ASSERT_EQ(a.chat().messages.size(), 5u);
    EXPECT_EQ(a.chat().messages[3].who, store::ChatAuthor::Notice);
    EXPECT_EQ(a.last().text, "Hi.");
    EXPECT_EQ(a.server.requests()[0].header("Authorization"), "Bearer sk-1");
}

TEST_F(AnswerTaskTest, AKeyTheProviderEchoesReachesNeitherTheChatNorItsFile) {
    const std::string key = "sk-live-4f9c2d7e1b8a6035f2e4c1d9a7b3e8f0";
    AnswerWorld a([](const std::string& v1) { return settings_with({provider("cloud", ProviderKind::OpenAi, v1)}); });
    recording_key_store().set("cloud", key);
    a.server.set_responder([](const lumenforge::test_support::RecordedRequest& request) {
        return lumenforge::test_support::FakeAnswer::text(
            400, R"({"error":{"message":"unknown key )" + request.header("authorization").value_or("") + "\"}}");
    });
    ASSERT_TRUE(a.answer("Hello"));
    ASSERT_EQ(a.server.request_count(), 1u);
    EXPECT_EQ(a.last().failed, "refused (400): unknown key <redacted>");
    const std::optional<stdfs::path> file = store::chat_file_path(a.world.read().chats_dir, a.chat().id);
    ASSERT_TRUE(file.has_value());
    const auto stored = quillon::read_file(*file);
    ASSERT_TRUE(stored.has_value());
    EXPECT_NE(stored->find("unknown key <redacted>"), std::string::npos) << *stored;
    EXPECT_EQ(stored->find(key), std::string::npos) << *stored;
}

TEST_F(AnswerTaskTest, TheEndOfTheRunGivesTheMetaLineOrTheClosingNotice) {
    AnswerWorld a;
    a.server.push(events_of({say_piece("Whole."), usage_piece(1200, 300), end_piece("stop")}));
    ASSERT_TRUE(a.answer("One"));
    EXPECT_EQ(a.last().meta, "m \u00b7 0.0 s \u00b7 1500 tokens");
    EXPECT_EQ(a.last().failed, std::nullopt);

    a.server.push(plain_answer("Cut", "length"));
    ASSERT_TRUE(a.answer("Two"));
    EXPECT_EQ(a.last().text, "Cut");
    EXPECT_EQ(a.last().failed, "The answer reached the model's length limit.");
    EXPECT_EQ(a.last().meta, "m \u00b7 0.0 s");

    a.server.push(plain_answer("", "content_filter"));
    ASSERT_TRUE(a.answer("Three"));
    EXPECT_EQ(a.last().failed, "The provider declined to answer.");
}

TEST_F(AnswerTaskTest, AStopWhileTheContextIsGatheredLetsNothingMoreReachTheChat) {
    AnswerWorld a;
    a.server.push(plain_answer("Never."));
    a.world.in_hub([&](hub::AiHub& h, hub::HubCx& cx) {
        hub::ask(h, cx, "Hello", "", {dir_ / "missing.txt"});
        hub::stop_answer(h, cx);
    });
    drain(a.world, 300ms);
    ASSERT_EQ(a.chat().messages.size(), 2u);
    EXPECT_EQ(a.last().text, "");
    EXPECT_EQ(a.last().failed, std::nullopt);
    EXPECT_FALSE(a.last().streaming);
    EXPECT_EQ(a.server.request_count(), 0u);
}

TEST_F(AnswerTaskTest, WithoutAThreadTheAnswerCouldNotStart) {
    AnswerWorld a;
    quillon::ScopedThreadRefusal refusal(std::string(hub::kAnswerThreadName), EAGAIN);
    ASSERT_TRUE(a.answer("Hello"));
    EXPECT_EQ(a.last().failed, "unexpected answer: the answer could not start");
    EXPECT_EQ(a.server.request_count(), 0u);
}

TEST_F(AnswerTaskTest, ToolStepsOverARealTree) {
    file("notes/plan.txt", "the plan");
    AnswerWorld a;
    a.server.push(
        events_of({call_piece("c1", "list_folder", {{"path", (dir_ / "notes").string()}}), end_piece("tool_calls")}));
    a.server.push(plain_answer("It holds `plan.txt`."));
    ASSERT_TRUE(a.answer("What is in notes?", {}, dir_.path().string()));
    ASSERT_EQ(a.last().tools.size(), 1u);
    EXPECT_EQ(a.last().tools[0].label, "Looking in notes");
    EXPECT_EQ(a.last().tools[0].state, store::ToolStepState::Done) << a.last().tools[0].detail;
    EXPECT_EQ(a.last().text, "It holds `plan.txt`.");
    EXPECT_EQ(a.server.request_count(), 2u);
}

TEST_F(AnswerTaskTest, RefusedToolsAreRememberedForTheModelAndTheQuestionGoesOn) {
    AnswerWorld a;
    a.server.push(lumenforge::test_support::FakeAnswer::text(
        400, R"({"error":{"message":"this model does not support tools"}})"));
    a.server.push(plain_answer("Without tools."));
    ASSERT_TRUE(a.answer("Hello"));
    EXPECT_EQ(a.last().text, "Without tools.");
    EXPECT_TRUE(a.world.read().no_tool_models.contains("local/m"));
    ASSERT_EQ(a.server.request_count(), 2u);
    EXPECT_TRUE(a.body(0).contains("tools"));
    EXPECT_FALSE(a.body(1).contains("tools"));
}

TEST_F(AnswerTaskTest, ACutStreamFailsTheAnswerAndKeepsItsText) {
    AnswerWorld a;
    lumenforge::test_support::FakeAnswer cut = events_of({say_piece("Half an")});
    cut.body.pop_back();  // no end of the stream
    cut.close_mid_body = true;
    a.server.push(cut);
    ASSERT_TRUE(a.answer("Hello"));
    EXPECT_EQ(a.last().text, "Half an");
    ASSERT_TRUE(a.last().failed.has_value());
    EXPECT_FALSE(a.last().streaming);
    EXPECT_EQ(a.last().meta, std::nullopt);
}

TEST_F(AnswerTaskTest, AStopWhileTheAnswerStreamsKeepsWhatArrived) {
    AnswerWorld a;
    lumenforge::test_support::FakeAnswer slow = events_of({say_piece("First"), say_piece(" never"), end_piece("stop")});
    slow.body[1].delay = 2000ms;
    a.server.push(slow);
    a.ask_question("Hello");
    ASSERT_TRUE(settle(a.world, [&] { return a.last().text == "First"; }));
    a.world.in_hub([](hub::AiHub& h, hub::HubCx& cx) { hub::stop_answer(h, cx); });
    drain(a.world, 300ms);
    EXPECT_EQ(a.last().text, "First");
    EXPECT_FALSE(a.last().streaming);
    EXPECT_EQ(a.last().failed, std::nullopt);
    EXPECT_EQ(a.last().meta, std::nullopt);
}

}  // namespace
