// A clean-up in a main window with its hub on the test platform: the scan, the review by
// a scripted provider (or none), the sheet's opening and its confirm into the Trash.
#include "app/ai/cleanup/review.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/tests/request_support.h"
#include "app/files/job_lists.h"
#include "app/scan/navigation.h"
#include "app/tests/window_fixture.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/ai_host.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace rules = ::quillon::ai::cleanup;
using namespace std::chrono_literals;
using ai::cleanup::CleanupSheet;
using ai::hub::AiHub;
using ai::hub::TaskStage;
using lumenforge::test_support::FakeHttpServer;
using ::quillon::ai::CleanupFind;
using window::QuillonWindow;
using CleanupWindowCx = uikit::Ctx<QuillonWindow>;

// Gives each test a work folder, a data home of its own and a scripted local server. A test writes
// its files and queues the server's answers, calls open_work, then either runs a clean-up or puts
// in a ready-made sheet, and confirms it. Two kinds of time are kept apart: wait_for and drain let
// real time pass so that background work can finish, while the platform's clock moves only through
// t.advance, which keeps a retry waiting until the test releases it.
class CleanupFlow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        env.keep("XDG_DATA_HOME");
        // On the desktop's Trash layout the home Trash lies under XDG_DATA_HOME, so this sends
        // trashed items into the test directory, where trash_files looks for them.
        env.set("XDG_DATA_HOME", dir.path() / "data");
        write_file(state_file(), "tour = \"done\"\n");
        write_file(settings_file(), "ai_enabled = true\n");
        reload_settings();
    }

    // The settings of ai.toml: the scripted server as the one local provider, or none.
    void write_ai_toml(bool with_provider, bool acknowledged = false) {
        ::quillon::ai::AiSettings settings;
        // Without a provider the settings keep their defaults, so the review has nobody to ask and
        // fails without touching the server.
        if (with_provider)
            settings = ai::testing::settings_with({ai::testing::provider(
                "local", lumenforge::providers::ProviderKind::Ollama, server.base_url() + "/v1")});
        if (acknowledged) settings.cleanup_ack = "1";
        ASSERT_TRUE(::quillon::ai::write_ai_settings(ai_toml(), settings).has_value());
    }
    stdfs::path ai_toml() const { return dir.path() / "config" / "ai.toml"; }
    stdfs::path trash_files() const { return dir.path() / "data/Trash/files"; }

    // ai.toml has to be written before the window opens. The check on the assistant matters
    // because start_cleanup does nothing while it is off, and a later wait would then fail for a
    // reason hard to see.
    void open_work(bool with_provider = true) {
        write_ai_toml(with_provider);
        handle = open(work());
        ASSERT_EQ(ai::assistant_state(w()), ai::kAssistantOn);
    }

    const QuillonWindow& w() { return window(handle); }
    const AiHub& hub() { return t.app().read(w().assistant->hub.value()); }
    // Null while the slot holds no clean-up sheet. Ask for it again after each run of the loop
    // instead of keeping the pointer, since a confirm or a new clean-up replaces what the slot
    // holds.
    const CleanupSheet* sheet() { return ui::dialogs::open_ai_sheet<CleanupSheet>(*w().modal); }

    // Runs `fn` inside a window update and then the loop until it is idle. Anything that must be
    // seen before the loop moves on has to be checked inside `fn`.
    template <typename F>
    void in_window(F&& fn) {
        handle.update(t.app(),
                      [&](QuillonWindow& win, uikit::Window& platform, CleanupWindowCx& cx) { fn(win, platform, cx); });
        t.run_until_parked();
    }

    // Runs the loop without moving the clock until `done` holds.
    [[nodiscard]] ::testing::AssertionResult wait_for(const std::function<bool()>& done, const char* what) {
        // At most 5000 sleeps of 2 ms, so it gives up after 10 seconds or a little more. The
        // condition is tested before each sleep, so one that already holds costs no time.
        for (int round = 0; round < 5000 && !done(); ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
        // Asked once more because the last round may have fulfilled it. `done` is therefore called
        // again after it has held and must not change anything.
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited in vain: " << what;
    }

    // Runs the loop for a while of real time without moving the clock.
    void drain() {
        // 50 rounds of 2 ms, at least 100 ms. It serves the checks that something does not happen,
        // where there is no condition to wait for.
        for (int round = 0; round < 50; ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
    }

    void start() {
        in_window([&](QuillonWindow& win, uikit::Window&, CleanupWindowCx& cx) {
            ai::cleanup::start_cleanup(app::window::hosts::ai_host(win, cx).ref(), work());
        });
    }
    // Starts the clean-up and waits for its end: a sheet, or the card gone or failed.
    [[nodiscard]] ::testing::AssertionResult run_cleanup() {
        start();
        // The three ends are a sheet with finds, a task removed because nothing was found, and a
        // failed task. A sheet still open from before would satisfy this at once, so the slot must
        // be empty when the run starts.
        return wait_for([&] { return sheet() != nullptr || !hub().task || hub().task->stage == TaskStage::Failed; },
                        "the clean-up ended");
    }

    void confirm() {
        in_window([](QuillonWindow& win, uikit::Window& platform, CleanupWindowCx& cx) {
            // Goes through the window's general dialog confirm instead of calling apply_cleanup,
            // so the route from the dialog slot to the clean-up is tested too.
            window::dialogs::confirm_modal(win, platform, cx);
        });
    }
    // Puts `made` into the dialog slot, as the review would.
    void put_sheet(CleanupSheet made) {
        in_window([&](QuillonWindow& win, uikit::Window&, CleanupWindowCx&) {
            *win.modal = ui::dialogs::make_ai_sheet(std::move(made));
        });
    }
    // A clean-up sheet must be open, as the pointer is used without a check.
    void edit_sheet(const std::function<void(CleanupSheet&)>& edit) {
        in_window([&](QuillonWindow& win, uikit::Window&, CleanupWindowCx&) {
            edit(*ui::dialogs::open_ai_sheet<CleanupSheet>(*win.modal));
        });
    }

    // Reads the file anew on each call, so a value here shows that the acknowledgement reached the
    // disk and not just the sheet.
    std::optional<std::string> stored_ack() { return ::quillon::ai::read_ai_settings(ai_toml()).cleanup_ack; }

    std::vector<std::string> trashed() {
        std::vector<std::string> names;
        if (stdfs::exists(trash_files()))
            for (const auto& entry : stdfs::directory_iterator(trash_files()))
                names.push_back(entry.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to compare with a fixed
        // list. Before anything was trashed the folder may not exist, and the result is empty.
        std::ranges::sort(names);
        return names;
    }

    std::string last_request_body() {
        const auto requests = server.requests();
        return requests.empty() ? std::string() : requests.back().body;
    }

    // Declared before the handle, so it is destroyed after it.
    FakeHttpServer server;
    window::MainWindowHandle handle;
};

// The cache folder and the partial download go to the fixed rules, which leaves just the hidden
// .profile. Hidden items are not offered to the model, so there is nothing to ask and the request
// count stays 0.
TEST_F(CleanupFlow, HiddenItemsAndFixedRuleFindsOpenTheSheetWithoutAsking) {
    write_file(work() / ".cache/blob", "cached");
    write_file(work() / "movie.mp4.crdownload", "half");
    write_file(work() / ".profile", "private");
    open_work();
    ASSERT_TRUE(run_cleanup());

    EXPECT_EQ(server.request_count(), 0u);
    ASSERT_NE(sheet(), nullptr);
    ASSERT_EQ(sheet()->finds.size(), 2u);
    EXPECT_EQ(sheet()->finds[0].path, work() / ".cache");
    EXPECT_TRUE(std::holds_alternative<rules::Cache>(sheet()->finds[0].reason));
    EXPECT_EQ(sheet()->finds[1].path, work() / "movie.mp4.crdownload");
    EXPECT_EQ(sheet()->ticks, (std::vector<bool>{true, true}));
    EXPECT_FALSE(sheet()->note);
    EXPECT_FALSE(sheet()->acknowledged);
    EXPECT_FALSE(sheet()->ack_needed);
    EXPECT_EQ(sheet()->folder, work());
    EXPECT_EQ(sheet()->size_units[0], "B");
    // The progress text shown at the start has to be gone once the sheet is open.
    EXPECT_EQ(w().status_message, "");
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->stage, TaskStage::Ready);
    // The ready card carries the number of finds, here the cache folder and the download.
    EXPECT_EQ(hub().task->total, 2u);
}

TEST_F(CleanupFlow, NothingFoundAndNothingPickedIsToldInTheResultLineAndTheChat) {
    write_file(work() / "notes.txt", "SECRET-CONTENT");
    // The thinking block ahead of the JSON has to be skipped. An empty list is a valid answer, not
    // a failure, which is why one request is enough and no retry follows.
    server.push(ai::testing::answer_stream({R"(<think>hmm</think>{"remove":[]})"}));
    open_work();
    // What the start shows, read before the loop runs again: the scan of one file and the
    // scripted answer can both come back within a single run of it.
    in_window([&](QuillonWindow& win, uikit::Window&, CleanupWindowCx& cx) {
        ai::cleanup::start_cleanup(app::window::hosts::ai_host(win, cx).ref(), work());
        EXPECT_EQ(win.status_message, "Looking for what this folder can do without…");
        const AiHub& started = t.app().read(win.assistant->hub.value());
        ASSERT_TRUE(started.task);
        EXPECT_EQ(started.task->kind, ai::hub::FolderTaskKind::Cleanup);
    });
    ASSERT_TRUE(wait_for([&] { return !hub().task; }, "the card went"));

    const std::string text = "Nothing here looks safe to throw away.";
    EXPECT_EQ(w().status_message, text);
    EXPECT_EQ(sheet(), nullptr);
    ASSERT_FALSE(hub().chat.messages.empty());
    EXPECT_EQ(hub().chat.messages.back().text, text);
    EXPECT_EQ(hub().chat.messages.back().who, ::quillon::ai::ChatAuthor::Notice);
    // The model saw the item's name, never its contents.
    ASSERT_EQ(server.request_count(), 1u);
    EXPECT_NE(last_request_body().find("notes.txt"), std::string::npos);
    EXPECT_EQ(last_request_body().find("SECRET-CONTENT"), std::string::npos);
}

TEST_F(CleanupFlow, WithoutAProviderTheReviewFailsAfterItsRetry) {
    write_file(work() / "notes.txt", "x");
    open_work(false);
    start();
    ASSERT_TRUE(wait_for([&] { return hub().task && hub().task->stage == TaskStage::Asking; }, "the model was asked"));
    // The first refusal waits 0.8 s on the clock for the second attempt.
    ASSERT_TRUE(wait_for([&] { return t.app().pending_timers() > 0; }, "the retry waits"));
    // One millisecond short of kCleanupRetryDelay the review must still look like it is running.
    // The next millisecond releases the second attempt, which is refused in the same way and ends
    // the task.
    t.advance(799ms);
    EXPECT_EQ(w().status_message, "Looking for what this folder can do without…");
    EXPECT_EQ(hub().task->stage, TaskStage::Asking);
    t.advance(1ms);
    ASSERT_TRUE(wait_for([&] { return hub().task && hub().task->stage == TaskStage::Failed; }, "the card failed"));

    const std::string refusal = "Add a provider in Settings › AI to get answers.";
    EXPECT_EQ(w().status_message,
              "The AI review could not run (" + refusal + "). These are only the finds from the fixed rules.");
    EXPECT_EQ(hub().task->detail, refusal);
    // With no finds from the fixed rules there is nothing to put in a sheet, so the failure shows
    // only in the result line and the card.
    EXPECT_EQ(sheet(), nullptr);
}

TEST_F(CleanupFlow, ACleanUpStoppedBeforeItsRetrySendsNoMoreAndShowsNothing) {
    write_file(work() / "notes.txt", "x");
    // A fixed-rule find, so that a clean-up which went on after being stopped would open a sheet
    // and be noticed.
    write_file(work() / "left.tmp", "x");
    server.push(lumenforge::test_support::FakeAnswer::text(500, R"({"error":{"message":"down"}})"));
    open_work();
    start();
    // The count tells that the request arrived, not that its failure was handled, hence the drain
    // before the task is cancelled.
    ASSERT_TRUE(wait_for([&] { return server.request_count() == 1; }, "the model was asked"));
    drain();  // the failure comes in; the retry waits on the clock
    ai::hub::on_cancel_task(t.app(), w().assistant->hub.value());
    // The full retry delay, which would send a second request if the retry were still alive. The
    // drain after it gives such a request time to reach the server before the count is checked.
    t.advance(800ms);
    drain();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FALSE(hub().task);
}

// The counterpart of the failure without finds: one find is enough to open the sheet, the reason
// moves into its note, and the card ends ready instead of failed.
TEST_F(CleanupFlow, AFailedReviewStillShowsTheFixedRuleFindsWithANote) {
    write_file(work() / "notes.txt", "x");
    write_file(work() / "left.tmp", "x");
    open_work(false);
    start();
    ASSERT_TRUE(wait_for([&] { return t.app().pending_timers() > 0 && hub().task->stage == TaskStage::Asking; },
                         "the retry waits"));
    t.advance(800ms);
    ASSERT_TRUE(wait_for([&] { return sheet() != nullptr; }, "the sheet opened"));
    ASSERT_EQ(sheet()->finds.size(), 1u);
    EXPECT_EQ(sheet()->finds[0].path, work() / "left.tmp");
    EXPECT_EQ(sheet()->note,
              "The AI review could not run (Add a provider in Settings › AI to get answers.). These "
              "are only the finds from the fixed rules.");
    EXPECT_EQ(hub().task->stage, TaskStage::Ready);
}

TEST_F(CleanupFlow, APickWhoseNameIsNotUtf8IsOfferedAndMovedUnderItsOwnPath) {
    // The byte E9 alone is not valid UTF-8. The request can carry only a replacement character in
    // its place, and the model's answer repeats that altered name, so the pick has to be matched
    // back to the item's real path. Moving a path rebuilt from the answer would miss the file.
    const stdfs::path latin = work() / std::string("caf\xE9 export.csv");
    write_file(latin, "a,b\n");
    server.push(ai::testing::answer_stream({R"({"remove":[{"name":"caf\ufffd export.csv","reason":"Old export"}]})"}));
    open_work();
    ASSERT_TRUE(run_cleanup());
    ASSERT_NE(sheet(), nullptr);
    ASSERT_EQ(sheet()->finds.size(), 1u);
    EXPECT_EQ(sheet()->finds[0].path, latin);
    // The four bytes of "a,b\n", measured on disk, since the answer gives no size.
    EXPECT_EQ(sheet()->finds[0].size, 4u);

    edit_sheet([](CleanupSheet& s) {
        s.acknowledged = true;
        // Model picks start unticked, so the test ticks this one itself.
        s.ticks = {true};
    });
    confirm();
    ASSERT_TRUE(wait_for([&] { return !stdfs::exists(latin); }, "the pick went"));
    EXPECT_EQ(trashed(), std::vector<std::string>{std::string("caf\xE9 export.csv")});
}

TEST_F(CleanupFlow, TheModelsPicksFollowTheFixedRuleFindsUnticked) {
    write_file(work() / ".cache/blob", "cached");
    // The manifest beside it is what makes app/target count as build output.
    write_file(work() / "app/Cargo.toml", "[package]\n");
    write_file(work() / "app/target/out.bin", "built");
    write_file(work() / "report.pdf", "same bytes");
    // Equal bytes make this one the duplicate, while report.pdf is the copy that stays.
    write_file(work() / "report (1).pdf", "same bytes");
    write_file(work() / "old export.csv", "a,b\n");
    write_file(work() / "unpacked/a.txt", "abc");
    write_file(work() / "unpacked/b.txt", "defg");
    write_file(work() / "diary.txt", "mine");
    // Four picks with different fates: the export at 0.9 and the folder at 0.8 are taken, the copy
    // is dropped despite 0.99 because the fixed rules already found it, and the diary at 0.3 is
    // dropped for its low confidence.
    server.push(ai::testing::answer_stream({
        R"({"remove":[{"name":"old export.csv","reason":"An export from last year","confidence":0.9},)"
        R"({"name":"unpacked","reason":"Extracted archive","confidence":0.8},)"
        R"({"name":"report (1).pdf","reason":"A copy","confidence":0.99},)"
        R"({"name":"diary.txt","reason":"Unsure","confidence":0.3}]})",
    }));
    open_work();
    ASSERT_TRUE(run_cleanup());

    ASSERT_NE(sheet(), nullptr);
    std::vector<std::pair<stdfs::path, bool>> rows;
    for (std::size_t i = 0; i < sheet()->finds.size(); ++i)
        rows.emplace_back(sheet()->finds[i].path, sheet()->ticks[i]);
    // Order and ticks are compared together: cache, build output and duplicate come first, then
    // the model's picks in the order it named them.
    const std::vector<std::pair<stdfs::path, bool>> expected = {
        {work() / ".cache", true},          {work() / "app/target", true},
        {work() / "report (1).pdf", false},  // the duplicate; the model's pick of it is dropped
        {work() / "old export.csv", false}, {work() / "unpacked", false},
    };
    EXPECT_EQ(rows, expected);
    const CleanupFind& folder = sheet()->finds.back();
    EXPECT_EQ(folder.reason, (::quillon::ai::CleanupReason{rules::Ai{"Extracted archive"}}));
    EXPECT_TRUE(folder.is_dir);
    // The folder is measured with its contents: 3 bytes in a.txt and 4 in b.txt give 7, and the
    // two files give 2 entries. If ticked, it would count as 3 items, itself included.
    EXPECT_EQ(folder.size, 7u);
    EXPECT_EQ(folder.entries, 2u);
    EXPECT_FALSE(sheet()->note);
    EXPECT_EQ(hub().task->stage, TaskStage::Ready);
    // The finds and the duplicate's kept copy were never listed for the model (the body
    // is JSON: a tab is written "\t", a line feed "\n").
    const std::string body = last_request_body();
    // The diary was listed for the model, so its absence from the sheet comes from the answer's
    // low confidence. The separators on both sides make each search match a whole name.
    EXPECT_NE(body.find(R"(\tdiary.txt\n)"), std::string::npos);
    for (const char* hidden : {R"(\t.cache\n)", R"(\treport (1).pdf\n)", R"(\treport.pdf\n)"})
        EXPECT_EQ(body.find(hidden), std::string::npos) << hidden;
}

TEST_F(CleanupFlow, ConfirmWaitsForTheNoticeThenMovesTheTickedItemsToTheTrash) {
    write_file(work() / ".cache/blob", "cached");
    write_file(work() / "app/Cargo.toml", "[package]\n");
    write_file(work() / "app/target/out.bin", "built");
    // The project folder itself is listed for the model, which picks nothing, twice.
    server.push(ai::testing::answer_stream({R"({"remove":[]})"}));
    // Each clean-up asks anew, so this second answer is for the run at the end of the test.
    server.push(ai::testing::answer_stream({R"({"remove":[]})"}));
    open_work();
    ASSERT_TRUE(run_cleanup());
    ASSERT_NE(sheet(), nullptr);
    ASSERT_EQ(sheet()->finds.size(), 2u);

    // The notice is still unticked, so this confirm is refused: the sheet returns with its finds,
    // nothing is stored or moved, and the task stays.
    confirm();
    ASSERT_NE(sheet(), nullptr) << "the sheet is back";
    EXPECT_TRUE(sheet()->ack_needed);
    EXPECT_EQ(sheet()->finds.size(), 2u);
    EXPECT_FALSE(stored_ack());
    EXPECT_TRUE(hub().task);
    EXPECT_TRUE(stdfs::exists(work() / "app/target"));

    // Sets the same two fields that a click on the notice changes.
    edit_sheet([](CleanupSheet& s) {
        s.acknowledged = true;
        s.ack_needed = false;
    });
    confirm();
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(stored_ack(), "1");
    EXPECT_FALSE(hub().task);
    // The confirm only hands the items to the trash job, so their going has to be waited for.
    ASSERT_TRUE(wait_for([&] { return !stdfs::exists(work() / "app/target") && !stdfs::exists(work() / ".cache"); },
                         "the ticked items went"));
    EXPECT_EQ(trashed(), (std::vector<std::string>{".cache", "target"}));
    // The find was the target folder alone, so the project around it must stay.
    EXPECT_TRUE(stdfs::exists(work() / "app/Cargo.toml"));

    // The next clean-up opens with the notice ticked.
    write_file(work() / "more.tmp", "x");
    // An item can leave its folder before the job has finished, so the queue is waited for as well
    // before the next run starts.
    ASSERT_TRUE(wait_for([&] { return w().jobs->lists.queue.empty(); }, "the trash job ended"));
    // The new more.tmp gives this run a find; without one no sheet would open to show the stored
    // acknowledgement.
    ASSERT_TRUE(run_cleanup());
    ASSERT_NE(sheet(), nullptr);
    EXPECT_TRUE(sheet()->acknowledged);
}

TEST_F(CleanupFlow, AFolderLeftSinceTheCleanUpMovesNothingButKeepsTheAcknowledgement) {
    write_file(work() / "sub/keep.txt", "x");
    write_file(work() / "left.tmp", "x");
    open_work();
    // Built by hand, so no scan or request takes part and the outcome depends only on the folder
    // in view at the confirm.
    CleanupSheet made;
    made.folder = work();
    made.finds = {CleanupFind{1, std::nullopt, work() / "left.tmp", rules::Temp{}, false}};
    made.ticks = {true};
    made.acknowledged = true;
    put_sheet(std::move(made));
    in_window([&](QuillonWindow& win, uikit::Window&, CleanupWindowCx&) { scan::navigate_to(win, work() / "sub"); });
    // Navigation finishes later than the call, and a confirm before the folder changed would still
    // move the file.
    ASSERT_TRUE(wait_for([&] { return w().tab.folder == work() / "sub"; }, "the subfolder is in view"));
    confirm();
    EXPECT_EQ(w().status_message,
              "The folder in view changed; nothing was moved. Open the folder and run Clean Up again.");
    // The acknowledgement is stored before the folder is compared, so it survives even though
    // nothing was moved.
    EXPECT_EQ(stored_ack(), "1");
    EXPECT_TRUE(w().jobs->lists.queue.empty());
    EXPECT_TRUE(stdfs::exists(work() / "left.tmp"));
}

TEST_F(CleanupFlow, OnlyRowsWithATickGoAndNoneStartsNoJob) {
    for (const char* name : {"a.tmp", "b.tmp", "c.tmp"}) write_file(work() / name, "x");
    open_work();
    // A confirm takes the sheet out of the slot, so each case needs a fresh one.
    const auto sheet_of = [&](std::vector<bool> ticks) {
        CleanupSheet made;
        made.folder = work();
        for (const char* name : {"a.tmp", "b.tmp", "c.tmp"})
            made.finds.push_back(CleanupFind{1, std::nullopt, work() / name, rules::Temp{}, false});
        made.ticks = std::move(ticks);
        made.acknowledged = true;
        return made;
    };

    put_sheet(sheet_of({false, false, false}));
    // Kept to show that a confirm with no ticks leaves the result line as it was, though the
    // acknowledgement is still stored.
    const std::string line = w().status_message;
    confirm();
    EXPECT_EQ(stored_ack(), "1");
    EXPECT_EQ(w().status_message, line);
    EXPECT_TRUE(w().jobs->lists.queue.empty());

    // Fewer ticks than finds: only the ticked ones.
    put_sheet(sheet_of({false, true}));
    confirm();
    ASSERT_TRUE(wait_for([&] { return !stdfs::exists(work() / "b.tmp"); }, "the ticked item went"));
    EXPECT_EQ(trashed(), std::vector<std::string>{"b.tmp"});
    EXPECT_TRUE(stdfs::exists(work() / "a.tmp"));
    EXPECT_TRUE(stdfs::exists(work() / "c.tmp"));
}

TEST(CleanupTicks, OnlyWhatAppsRemakeOrNobodyMissesStartsTicked) {
    // One case for each of the eight reasons. Only the kind of reason decides, so the values
    // inside, such as the file name of a duplicate, have no effect on the result.
    const std::pair<::quillon::ai::CleanupReason, bool> cases[] = {
        {rules::Cache{}, true},   {rules::Build{"Cargo.toml"}, true}, {rules::Temp{}, true},
        {rules::Partial{}, true}, {rules::Installer{true}, false},    {rules::Duplicate{"a.txt"}, false},
        {rules::Empty{}, true},   {rules::Ai{"old"}, false},
    };
    for (const auto& [reason, ticked] : cases)
        EXPECT_EQ(ai::cleanup::cleanup_starts_ticked(reason), ticked) << reason.index();
}

}  // namespace
}  // namespace quillon::app::testing
