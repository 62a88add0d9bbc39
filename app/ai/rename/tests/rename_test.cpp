// Renaming with AI in a main window with its hub on the test platform: the items' text and
// pictures' text read from a temp folder (pictures by a stand-in text recognizer), the
// request to a scripted provider, and its answer opened in the batch-rename dialog.
#include "app/ai/rename/request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "ai/tasks/named_answer.h"
#include "ai/tasks/ocr.h"
#include "ai/tests/picture_support.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/request_support.h"
#include "app/files/batch_rename.h"
#include "app/tests/window_fixture.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/files_host.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using ai::hub::AiHub;
using ai::hub::TaskStage;
using ai::rename::AiRenameItem;
using ai::rename::RenameBatch;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using window::QuillonWindow;
using RenameWindowCx = uikit::Ctx<QuillonWindow>;
using Names = std::vector<std::string>;

// Must equal the marker in the request builder byte for byte, since whole blocks are compared with
// it.
constexpr std::string_view kMarker = "(content not available: suggest from the current name, or keep it)";

// Runs the rename in a real window against a local fake server and a shell script in place of the
// text recognizer. A test writes its files and queues its answer first, then calls open_work, then
// start. Since reading and asking run outside the test's own thread, results are polled with
// wait_for, and the absence of a result is tested after drain.
class AiRenameFlow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        env.keep("XDG_DATA_HOME");
        env.set("XDG_DATA_HOME", dir.path() / "data");
        write_file(state_file(), "tour = \"done\"\n");
        // Written before reload_settings and before any window opens, so the window starts with
        // the assistant on. open_work(false) overwrites it.
        write_file(settings_file(), "ai_enabled = true\n");
        reload_settings();
        // The text recognizer: answers STUB_TEXT's file, once the file "go" exists.
        stdfs::create_directories(dir.path() / "bin");
        const stdfs::path stub = dir.path() / "bin/tesseract";
        // The script ignores its arguments, so every picture yields the same text. It blocks while
        // "go" is missing, which lets a test hold the reading at that point.
        write_file(stub,
                   "#!/bin/sh\n"
                   "while [ ! -e \"$STUB_DIR/go\" ]; do sleep 0.01; done\n"
                   "cat \"$STUB_DIR/text\"\n");
        // A file without the execute permission would not be found as a command through PATH.
        stdfs::permissions(stub, stdfs::perms::owner_all);
        // The script's folder comes first, so it is found before an installed recognizer. The old
        // PATH must stay behind it because the script itself runs sleep and cat.
        env.set("PATH", (dir.path() / "bin").string() + ":" + std::getenv("PATH"));
        env.keep("STUB_DIR");
        env.set("STUB_DIR", dir.path());
        write_file(dir.path() / "text", "Hello\n");
        // Present by default, so the recognizer answers at once unless a test removes the file.
        write_file(dir.path() / "go", "");
        ::quillon::ai::reset_ocr_for_testing();
    }
    void TearDown() override {
        ::quillon::ai::reset_ocr_for_testing();
        WindowFixture::TearDown();
    }

    // Points the only configured provider at the fake server, then opens the window. The ASSERT
    // returns from this helper alone, so after a failed write no window is opened.
    void open_work(bool assistant_on = true) {
        ASSERT_TRUE(::quillon::ai::write_ai_settings(
                        dir.path() / "config" / "ai.toml",
                        ai::testing::settings_with({ai::testing::provider(
                            "local", lumenforge::providers::ProviderKind::Ollama, server.base_url() + "/v1")}))
                        .has_value());
        // The switch is made before the window opens, so the window never sees the assistant
        // enabled.
        if (!assistant_on) {
            write_file(settings_file(), "ai_enabled = false\n");
            reload_settings();
        }
        handle = open(work());
    }

    const QuillonWindow& w() { return window(handle); }
    // Needs an open window whose assistant has a hub; value() throws otherwise.
    const AiHub& hub() { return t.app().read(w().assistant->hub.value()); }
    // Null while no batch rename is open, which is how tests tell that no review was shown.
    const files::BatchRenameState* dialog() {
        return files::open_batch_rename(app::window::hosts::files_host(const_cast<QuillonWindow&>(w())).ref());
    }

    // Runs `fn` inside an update of the window and then lets the queued work settle, so its
    // effects can be checked on the next line.
    template <typename F>
    void in_window(F&& fn) {
        handle.update(t.app(),
                      [&](QuillonWindow& win, uikit::Window& platform, RenameWindowCx& cx) { fn(win, platform, cx); });
        t.run_until_parked();
    }
    // Waits up to 5000 rounds of 2 ms, at least ten seconds, before failing. The sleep gives the
    // background threads, the script and the server time, and run_until_parked then handles what
    // they delivered. `done` is called again after the loop, so it must have no side effects.
    [[nodiscard]] ::testing::AssertionResult wait_for(const std::function<bool()>& done, const char* what) {
        for (int round = 0; round < 5000 && !done(); ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited in vain: " << what;
    }
    // Gives work about 200 ms or more to show up. Used where nothing is expected, since there is
    // no condition to wait for.
    void drain() {
        for (int round = 0; round < 100; ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
    }

    // Returns once the foreground work has settled; the reading and the request may still be under
    // way.
    void start(std::vector<stdfs::path> paths) {
        in_window([&](QuillonWindow& win, uikit::Window& platform, RenameWindowCx& cx) {
            ai::rename::start_ai_rename(app::window::hosts::ai_host(win, cx).ref(), std::move(paths), platform);
        });
    }
    std::vector<stdfs::path> in_work(const Names& names) {
        std::vector<stdfs::path> paths;
        for (const std::string& name : names) paths.push_back(work() / name);
        return paths;
    }
    // The rename requests' bodies, as the server took them.
    std::vector<nlohmann::json> rename_requests() {
        std::vector<nlohmann::json> out;
        for (const auto& request : server.requests()) {
            // Exceptions are off: a body that is not JSON gives a discarded value, which is_object
            // below rejects.
            nlohmann::json body = nlohmann::json::parse(request.body, nullptr, false);
            // dump() escapes double quotes, so the searched text stops just before the quote that
            // follows the equals sign.
            if (body.is_object() && body.dump().find("<file index=") != std::string::npos)
                out.push_back(std::move(body));
        }
        return out;
    }
    // The user message of the one rename request.
    std::string sent_blocks() {
        const auto requests = rename_requests();
        // EXPECT does not leave the function, so the empty case is handled before requests[0] is
        // read.
        EXPECT_EQ(requests.size(), 1u);
        if (requests.empty()) return {};
        for (const auto& message : requests[0]["messages"])
            if (message["role"] == "user") return message["content"].get<std::string>();
        return {};
    }
    void picture(const stdfs::path& path) {
        VipsImage* image = ::quillon::ai::testing::flat_image(24, 16, 3, 200);
        write_file(path, ::quillon::ai::testing::png_bytes(image));
        // The bytes are already written, so the reference held here can be dropped.
        g_object_unref(image);
    }
    void answer_with(std::string text, std::chrono::milliseconds delay = {}) {
        FakeAnswer answer = ai::testing::answer_stream({std::move(text)});
        // Holds the answer back, which leaves a test time to cancel or close the window while the
        // request is open.
        answer.head_delay = delay;
        server.push(std::move(answer));
    }
    // Starts `paths` and waits until the dialog is open.
    [[nodiscard]] ::testing::AssertionResult rename_all(std::vector<stdfs::path> paths) {
        start(std::move(paths));
        return wait_for([&] { return dialog() != nullptr; }, "the dialog opened");
    }

    FakeHttpServer server;
    window::MainWindowHandle handle;
};

// Covers the whole way from start to dialog. Of note00 to note59 the first fifty are sent, so the
// last block is index 49 and "note50" must not appear.
TEST_F(AiRenameFlow, SixtyFilesSendFiftyAndTheAnswerOpensTheDialogOnSuggested) {
    Names names;
    for (int i = 0; i < 60; ++i) {
        names.push_back(fmt::format("note{:02}.txt", i));
        write_file(work() / names.back(), "text " + std::to_string(i));
    }
    // Names one item only; the other 49 must fall back to their current stems.
    answer_with(R"({"names":[{"index":0,"name":"First Note"}]})");
    open_work();
    start(in_work(names));
    // Checked without waiting, because start_ai_rename sets the line and registers the task before
    // it returns.
    EXPECT_EQ(w().status_message, "Asking AI for names…");
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->kind, ai::hub::FolderTaskKind::Rename);
    EXPECT_EQ(hub().task->folder, work());
    EXPECT_EQ(hub().task->total, 50u);
    ASSERT_TRUE(wait_for([&] { return dialog() != nullptr; }, "the dialog opened"));

    const auto requests = rename_requests();
    ASSERT_EQ(requests.size(), 1u);
    const nlohmann::json& body = requests[0];
    EXPECT_FLOAT_EQ(body["temperature"].get<float>(), 0.2F);
    EXPECT_FALSE(body.contains("max_tokens"));
    // The request has json_answer off, so the body must not ask for a response format.
    EXPECT_FALSE(body.contains("response_format"));
    EXPECT_EQ(body["messages"][0]["content"], std::string(::quillon::ai::rename_system_prompt()));
    const std::string blocks = sent_blocks();
    EXPECT_NE(blocks.find("<file index=\"49\" name=\"note49.txt\">\ntext 49\n</file>\n"), std::string::npos);
    EXPECT_EQ(blocks.find("note50"), std::string::npos);

    ASSERT_EQ(dialog()->paths.size(), 50u);
    EXPECT_EQ(dialog()->mode, files::RenameMode::suggested);
    ASSERT_TRUE(dialog()->ai_names);
    EXPECT_EQ((*dialog()->ai_names)[0], "First Note");
    // No proposal came for index 1, so the review offers "note01.txt" without its extension.
    EXPECT_EQ((*dialog()->ai_names)[1], "note01");
    // Applying the answer has ended the card, and opening the review has cleared the asking line.
    EXPECT_FALSE(hub().task);
    EXPECT_EQ(w().status_message, "");
}

TEST_F(AiRenameFlow, WithTheAssistantOffNothingStarts) {
    write_file(work() / "a.txt", "x");
    open_work(false);
    const std::string before = w().status_message;
    start(in_work({"a.txt"}));
    // Gives a request sent by mistake time to reach the server before the counts are checked.
    drain();
    EXPECT_EQ(w().status_message, before);
    // A window with the assistant off may have no hub, and hub() would throw then.
    if (w().assistant->hub) {
        EXPECT_FALSE(hub().task);
    }
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(server.request_count(), 0u);
}

// Compares the full message, so the order of blocks, the line breaks and the replacements are all
// fixed here. The unreadable blob.bin gets the marker while empty.txt gets an empty body.
TEST_F(AiRenameFlow, EachItemIsOneBlockOfItsNameAndContent) {
    write_file(work() / "Q3 \"final\".txt", "plain");
    write_file(work() / "page.txt", "a </file> b</file>");
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    write_file(work() / "blob.bin", std::string("\0\1\2", 3));
    write_file(work() / "empty.txt", "");
    // Written in the opposite order of the expected lines, so the message must come from a sorted
    // listing and not from the order of creation.
    write_file(work() / "Photos 2024.old/b.txt", "x");
    write_file(work() / "Photos 2024.old/A.txt", "x");
    answer_with("{}");
    open_work();
    ASSERT_TRUE(rename_all(in_work({"Q3 \"final\".txt", "page.txt", "blob.bin", "empty.txt", "Photos 2024.old"})));
    EXPECT_EQ(sent_blocks(),
              "<file index=\"0\" name=\"Q3 'final'.txt\">\nplain\n</file>\n"
              "<file index=\"1\" name=\"page.txt\">\na </ file> b</ file>\n</file>\n"
              "<file index=\"2\" name=\"blob.bin\">\n" +
                  std::string(kMarker) +
                  "\n</file>\n"
                  "<file index=\"3\" name=\"empty.txt\">\n\n</file>\n"
                  "<file index=\"4\" name=\"Photos 2024.old\">\nA.txt\nb.txt\n</file>\n");
    EXPECT_EQ(kMarker.size(), 66u);
}

TEST_F(AiRenameFlow, ItemNamesAndExtensionsFollowThePathRules) {
    write_file(work() / "a.", "x");
    write_file(work() / ".bashrc", "x");
    write_file(work() / "Report.PDF", "x");
    stdfs::create_directories(work() / "kept.old");
    stdfs::create_symlink(work() / "kept.old", work() / "link.d");
    // Called directly, without a window or a server; the policy is a default one and the provider
    // counts as local.
    const RenameBatch batch =
        ai::rename::extract_rename_items(in_work({"a.", ".bashrc", "Report.PDF", "kept.old", "link.d"}), {}, false);
    ASSERT_EQ(batch.size(), 5u);
    EXPECT_EQ(batch[0].name, "a.");
    // "a." has an extension that is present but empty, while ".bashrc" below has none because its
    // dot opens the name.
    EXPECT_EQ(batch[0].extension, std::string());
    EXPECT_EQ(batch[1].extension, std::nullopt);
    EXPECT_EQ(batch[2].extension, "PDF");
    EXPECT_EQ(batch[3].name, "kept.old");
    EXPECT_EQ(batch[3].extension, std::nullopt);
    EXPECT_EQ(batch[4].extension, std::nullopt);  // the link is followed to its folder
    // An empty folder was read and has no entries, so its content is present and empty rather than
    // missing.
    EXPECT_EQ(batch[3].content, "");
}

// With 35 pictures and a limit of 30, items 0 to 29 carry text and items 30 to 34 carry the
// marker, yet all 35 are sent.
TEST_F(AiRenameFlow, ThirtyPicturesAreReadAndTheirTextIsCut) {
    Names names;
    for (int i = 0; i < 35; ++i) {
        names.push_back(fmt::format("shot{:02}.png", i));
        picture(work() / names.back());
    }
    // Longer than the 3000 characters allowed for one picture, so the blocks show whether the text
    // was cut.
    write_file(dir.path() / "text", std::string(5000, 'w') + "\n");
    answer_with("{}");
    open_work();
    ASSERT_TRUE(rename_all(in_work(names)));
    const std::string blocks = sent_blocks();
    const std::string long_text = std::string(3000, 'w');
    for (int i = 0; i < 35; ++i) {
        const std::string body = i < 30 ? long_text : std::string(kMarker);
        const std::string block = fmt::format("<file index=\"{}\" name=\"{}\">\n{}\n</file>\n", i, names[i], body);
        EXPECT_NE(blocks.find(block), std::string::npos) << names[i];
    }
}

TEST_F(AiRenameFlow, CancelledWhilePicturesAreReadNothingIsAskedOrShown) {
    picture(work() / "shot.png");
    // Makes the script wait, so the task stays in its picture stage until the test has cancelled
    // it.
    stdfs::remove(dir.path() / "go");
    // Queued although no request is expected: if one were sent, it would be answered and a dialog
    // would show the mistake.
    answer_with("{}");
    open_work();
    start(in_work({"shot.png"}));
    ASSERT_TRUE(
        wait_for([&] { return hub().task && hub().task->stage == TaskStage::Pictures; }, "the pictures are read"));
    // Counts the pictures to read, which here equals the one selected item.
    EXPECT_EQ(hub().task->total, 1u);
    ai::hub::on_cancel_task(t.app(), w().assistant->hub.value());
    // Releases the script only after the cancel, so a reading that still finishes meets a stopped
    // token and must not lead to a request.
    write_file(dir.path() / "go", "");
    drain();
    drain();
    EXPECT_TRUE(rename_requests().empty());
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(hub().task);
}

TEST_F(AiRenameFlow, CancelledWhileTheModelIsAskedTheAnswerStillOpens) {
    write_file(work() / "scan1.pdf", "x");
    // The delay keeps the request open long enough to see the asking stage and cancel in it.
    answer_with(R"({"names":[{"index":0,"name":"Acme Invoice"}]})", 300ms);
    open_work();
    start(in_work({"scan1.pdf"}));
    ASSERT_TRUE(wait_for([&] { return hub().task && hub().task->stage == TaskStage::Asking; }, "the model is asked"));
    // Cancelling at this stage ends the card but not the delivery: rename_task does not test the
    // token once it has asked.
    ai::hub::on_cancel_task(t.app(), w().assistant->hub.value());
    ASSERT_TRUE(wait_for([&] { return dialog() != nullptr; }, "the dialog opened"));
    EXPECT_EQ(*dialog()->ai_names, Names{"Acme Invoice"});
    EXPECT_FALSE(hub().task);
}

TEST_F(AiRenameFlow, AWindowClosedBeforeTheAnswerGetsNothing) {
    write_file(work() / "scan1.pdf", "x");
    answer_with(R"({"names":[]})", 300ms);
    open_work();
    start(in_work({"scan1.pdf"}));
    // The window is closed only after the server has the request, so the close falls between
    // question and answer.
    ASSERT_TRUE(wait_for([&] { return server.request_count() == 1; }, "the model is asked"));
    ASSERT_TRUE(t.platform().request_close(handle.id()));
    ASSERT_TRUE(wait_for([&] { return main_window_count() == 0; }, "the window closed"));
    // Four drains last at least 800 ms, well past the 300 ms delay, so the answer arrives while no
    // window is left to take it.
    for (int i = 0; i < 4; ++i) drain();
    EXPECT_EQ(main_window_count(), 0u);
}

// One answer and the names the review must then offer. `expected` has one entry per file, without
// extension, in the order of `files`.
struct AnswerRow {
    const char* what;
    Names files;
    std::string answer;
    Names expected;
};

TEST_F(AiRenameFlow, AnswersBecomeUsableDistinctSuggestions) {
    const Names scans{"scan1.pdf", "scan2.pdf"};
    // The rows cover finding the JSON, resolving clashes and refusing names. "Report" twice gives
    // "Report" and "Report 2", while "Notes" stays double for notes.txt and notes.md because the
    // extension is part of the comparison. A kept "SCAN1.PDF" blocks "scan1" whatever the letter
    // case. Entries that cannot be used leave the current stem.
    const std::vector<AnswerRow> rows{
        {"prose around one object",
         scans,
         R"(Here you go: {"names":[{"index":1,"name":"Acme Invoice 4411"}]} Enjoy.)",
         {"scan1", "Acme Invoice 4411"}},
        {"one name twice",
         scans,
         R"({"names":[{"index":0,"name":"Report"},{"index":1,"name":"Report"}]})",
         {"Report", "Report 2"}},
        {"a name kept by another item",
         {"SCAN1.PDF", "scan2.pdf"},
         R"({"names":[{"index":1,"name":"scan1"}]})",
         {"SCAN1", "scan1 2"}},
        {"other extensions",
         {"notes.txt", "notes.md"},
         R"({"names":[{"index":0,"name":"Notes"},{"index":1,"name":"Notes"}]})",
         {"Notes", "Notes"}},
        {"names that are no names",
         scans,
         R"({"names":[{"index":0,"name":".."},{"index":1,"name":"a/b"}]})",
         {"scan1", "scan2"}},
        {"a later refusal replaces",
         scans,
         R"({"names":[{"index":0,"name":"Good"},{"index":0,"name":"/"}]})",
         {"scan1", "scan2"}},
        {"pairs are read too", scans, R"({"names":[[1,"Bill"]]})", {"scan1", "Bill"}},
        {"an index outside", {"a.txt", "b.txt", "c.txt"}, R"({"names":[{"index":7,"name":"Far"}]})", {"a", "b", "c"}},
        {"no JSON", scans, "I cannot help with that.", {"scan1", "scan2"}},
        {"another shape", scans, R"({"names":[{"index":-1,"name":"X"}]})", {"scan1", "scan2"}},
    };
    open_work();
    for (const AnswerRow& row : rows) {
        RenameBatch batch;
        for (const std::string& name : row.files) {
            write_file(work() / name, "x");
            // Each name in the table has a dot, so the text behind the last one is the extension.
            const std::size_t dot = name.rfind('.');
            batch.push_back(AiRenameItem{name, name.substr(dot + 1), std::nullopt});
        }
        const ai::hub::TaskToken token = lumenforge::providers::StopSignal::create();
        // Registers a task and its token as start_ai_rename does. Without them the answer would
        // have no card of its own to end, and the check on hub().task would prove nothing.
        ai::hub::on_rename_started(t.app(), w().assistant->hub.value(), work(), row.files.size());
        ai::hub::on_rename_token(t.app(), w().assistant->hub.value(), token);
        in_window([&](QuillonWindow& win, uikit::Window& platform, RenameWindowCx& cx) {
            // Hands the answer over directly, so no row depends on the server or on reading files.
            ai::rename::apply_rename_answer(app::window::hosts::ai_host(win, cx).ref(), row.answer, in_work(row.files),
                                            batch, token, platform);
        });
        ASSERT_NE(dialog(), nullptr) << row.what;
        EXPECT_EQ(dialog()->paths, in_work(row.files)) << row.what;
        EXPECT_EQ(dialog()->mode, files::RenameMode::suggested) << row.what;
        EXPECT_EQ(dialog()->ai_names, row.expected) << row.what;
        EXPECT_EQ(w().status_message, "") << row.what;
        EXPECT_FALSE(hub().task) << row.what;
        // The window is shared by all rows, so each one clears its files before the next.
        for (const std::string& name : row.files) stdfs::remove(work() / name);
    }
}

// Item 0 keeps "Same" and item i takes the number i + 1, up to "Same 98" for item 97. For item 98
// the numbers 2 to 98 are all taken, so it gets 99 untested, and item 99 gets the same.
TEST_F(AiRenameFlow, CollidingNamesCountOnAndTheLastNumberIsTakenUntested) {
    RenameBatch batch;
    std::string answer = R"({"names":[)";
    for (int i = 0; i < 100; ++i) {
        batch.push_back(AiRenameItem{fmt::format("f{}.txt", i), "txt", std::nullopt});
        // Doubled braces are literal braces for fmt, and the comma is left out before the first
        // entry.
        answer += fmt::format(R"({}{{"index":{},"name":"Same"}})", i ? "," : "", i);
    }
    answer += "]}";
    const auto suggestions = ai::rename::rename_suggestions(answer, batch);
    EXPECT_EQ(suggestions[0], "Same");
    EXPECT_EQ(suggestions[1], "Same 2");
    EXPECT_EQ(suggestions[97], "Same 98");
    EXPECT_EQ(suggestions[98], "Same 99");
    EXPECT_EQ(suggestions[99], "Same 99");
}

// An item no provider may see is left out by its name too; with nothing else nothing is asked.
TEST_F(AiRenameFlow, ItemsNoProviderMaySeeAreNotOffered) {
    for (const char* name : {"notes.txt", ".env", "id_rsa"}) write_file(work() / name, "x");
    answer_with("{}");
    open_work();
    // The allowed file stands between two that are left out, so its index in the request is 0
    // although it was second in the selection.
    ASSERT_TRUE(rename_all(in_work({".env", "notes.txt", "id_rsa"})));
    EXPECT_EQ(sent_blocks(), "<file index=\"0\" name=\"notes.txt\">\nx\n</file>\n");
    // The dialog gets the filtered paths, which keeps them in step with the names offered.
    EXPECT_EQ(dialog()->paths, in_work({"notes.txt"}));

    // The first rename has already used the server, so the second is judged by the count staying
    // the same.
    const std::size_t asked = server.request_count();
    start(in_work({".env", "id_rsa"}));
    drain();
    // With all paths filtered out, the reason takes the place of the asking message.
    EXPECT_EQ(w().status_message, "AI could not suggest names: the user's privacy rules keep that file from AI");
    EXPECT_EQ(server.request_count(), asked);
    EXPECT_FALSE(hub().task);
}

TEST_F(AiRenameFlow, AFailureIsShownAndOpensNothing) {
    write_file(work() / "scan1.pdf", "x");
    open_work();
    const ai::hub::TaskToken token = lumenforge::providers::StopSignal::create();
    // The failure is recorded only for a task that is still its own, so one is registered first
    // under the same token.
    ai::hub::on_rename_started(t.app(), w().assistant->hub.value(), work(), 1);
    ai::hub::on_rename_token(t.app(), w().assistant->hub.value(), token);
    in_window([&](QuillonWindow& win, uikit::Window& platform, RenameWindowCx& cx) {
        ai::rename::apply_rename_answer(app::window::hosts::ai_host(win, cx).ref(),
                                        std::unexpected(std::string("connection refused")), in_work({"scan1.pdf"}),
                                        RenameBatch{AiRenameItem{"scan1.pdf", "pdf", std::nullopt}}, token, platform);
    });
    EXPECT_EQ(w().status_message, "AI could not suggest names: connection refused");
    ASSERT_FALSE(hub().activities.entries.empty());
    // The hub's activity list names the task as well, while the result line above is worded for
    // the user.
    EXPECT_EQ(hub().activities.entries.back().text, "Rename with AI: connection refused");
    EXPECT_FALSE(hub().task);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(AiRenameFlow, AProviderRefusalComesBackAsTheFailure) {
    write_file(work() / "scan1.pdf", "x");
    // Writes settings without a provider and opens the window directly, since open_work would
    // configure one.
    ASSERT_TRUE(::quillon::ai::write_ai_settings(dir.path() / "config" / "ai.toml", {}).has_value());
    handle = open(work());
    start(in_work({"scan1.pdf"}));
    // No dialog will appear, so the end of the task is seen by the asking message being replaced.
    ASSERT_TRUE(wait_for([&] { return w().status_message != "Asking AI for names…"; }, "the request was refused"));
    EXPECT_EQ(w().status_message, "AI could not suggest names: Add a provider in Settings › AI to get answers.");
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(hub().task);
}

TEST_F(AiRenameFlow, TheReviewKeepsAFolderWholeAndGivesTheKeyboardBack) {
    stdfs::create_directories(work() / "Photos 2024.old");
    // A plain file with the same name as the listed folder but elsewhere, so a match by name alone
    // would keep it whole by mistake.
    write_file(work() / "elsewhere/Photos 2024.old", "x");
    write_file(work() / "notes.txt", "x");
    stdfs::create_directory_symlink(work() / "Photos 2024.old", work() / "link.d");
    open_work();
    // The review takes the kind of an item from the tab's listing, so the folder must be listed
    // before the review opens.
    ASSERT_TRUE(
        wait_for([&] { return w().tab.model.find_entry("Photos 2024.old") != nullptr; }, "the folder is listed"));
    in_window([&](QuillonWindow& win, uikit::Window& platform, RenameWindowCx& cx) {
        // Any text will do: it shows that opening the review clears the line.
        win.status_message = "something";
        ai::rename::open_rename_review(
            app::window::hosts::ai_host(win, cx).ref(),
            {work() / "Photos 2024.old", work() / "elsewhere/Photos 2024.old", work() / "notes.txt", work() / "link.d"},
            {std::nullopt, std::nullopt, "Meeting Notes", std::nullopt}, ai::rename::ReviewedNames::from_content,
            platform);
    });
    ASSERT_NE(dialog(), nullptr);
    // The listed folder stays whole, while its namesake elsewhere loses ".old" like any file. The
    // third item takes its proposal. The link is listed as a link and not as a folder, so "link.d"
    // becomes "link".
    EXPECT_EQ(dialog()->ai_names, (Names{"Photos 2024.old", "Photos 2024", "Meeting Notes", "link"}));
    EXPECT_EQ(dialog()->mode, files::RenameMode::suggested);
    EXPECT_FALSE(dialog()->focused_field);
    EXPECT_EQ(w().status_message, "");
    in_window([&](QuillonWindow& win, uikit::Window& platform, RenameWindowCx&) {
        // With no field focused in the dialog, the focus must lie with the window itself.
        EXPECT_TRUE(win.focus.is_focused(platform));
    });
}

}  // namespace
}  // namespace quillon::app::testing
