// Organize requests from the main window to their outcome, over temp folders and a
// scripted provider on 127.0.0.1, on the test platform's clock: what is asked, the
// attempts and their pauses, the fallbacks, the progress on the card, and cancelling.
#include "app/ai/organize/request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/organize/plan.h"
#include "app/ai/tests/request_support.h"
#include "app/tests/window_fixture.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/assistant.h"
#include "app/window/window_settings.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace scripted = ::quillon::app::ai::testing;
using namespace std::chrono_literals;
using ai::hub::AiHub;
using ai::hub::TaskStage;
using ai::organize::OrganizeKind;
using ai::organize::OrganizePlan;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using window::QuillonWindow;
using OrganizeTestCx = uikit::Ctx<QuillonWindow>;

// The status line a request sets as it starts. delivered() takes any other text for an outcome, so
// this has to match the window's wording exactly.
const std::string kAsking = "Asking AI for a plan…";
const std::string kPrivacyFailed =
    "AI could not plan this folder: Privacy mode is on and the default provider is online. Choose a provider on "
    "this computer in Settings › AI.";

// Builds the sentence a retry is expected to add to the user message. The test compares whole
// messages, so punctuation and spacing count.
std::string retry_sentence(std::string_view reason) {
    return "Your earlier reply could not be used (" + std::string(reason) +
           "). Reply again with the one JSON object only, nothing else.";
}

// The stages the card went through, as the hub's redraws showed them.
struct StageTrail {
    // An empty entry stands for a moment when the hub had no task at all.
    std::vector<std::optional<TaskStage>> stages;
    uikit::Subscription seen;
};

// Drives one window through whole requests. A test calls open_asking() first, because the hub, the
// plan and the stage trail are all reached through what it sets up. It then queues the server's
// answers, calls start() and waits with await_outcome() or settle(). Two clocks are in play:
// t.advance() moves the test clock that times the pauses between attempts, while the file survey
// and the server run in real time.
class OrganizeRequests : public WindowFixture {
protected:
    // A window over the work folder whose assistant asks the scripted server as `kind`.
    void open_asking(ProviderKind kind, bool privacy_mode = false) {
        const ::quillon::ai::AiSettings settings =
            scripted::settings_with({scripted::provider("scripted", kind, server.base_url() + "/v1")}, privacy_mode);
        // The settings have to be on disk before the window opens below, so that it starts with
        // the scripted server as its provider.
        ASSERT_TRUE(::quillon::ai::write_ai_settings(dir.path() / "config" / "ai.toml", settings).has_value());
        handle = open(work());
        // The assistant is switched on before the trail is created, because the trail observes the
        // assistant's hub.
        switch_assistant(true);
        trail.emplace(t.app().create<StageTrail>([&](uikit::Ctx<StageTrail>& cx) {
            StageTrail out;
            out.seen = cx.observe(hub(), [](StageTrail& self, ai::hub::HubHandle h, uikit::Ctx<StageTrail>& tcx) {
                const AiHub& state = tcx.app().read(h);
                std::optional<TaskStage> stage;
                if (state.task) stage = state.task->stage;
                // Records a stage only when it differs from the last one, so redraws that merely
                // change the planned count add nothing.
                if (self.stages.empty() || self.stages.back() != stage) self.stages.push_back(stage);
            });
            return out;
        }));
    }

    void switch_assistant(bool on) {
        in_window([&](QuillonWindow& win, OrganizeTestCx& cx) { window::set_ai_enabled(win, on, cx); });
    }

    ai::hub::HubHandle hub() { return window(handle).assistant->hub.value(); }
    const AiHub& hub_state() { return t.app().read(hub()); }
    const QuillonWindow& w() { return window(handle); }
    // Null while no organize plan is open in the window's modal, which the tests read as no plan
    // having been shown.
    const OrganizePlan* plan() { return ui::dialogs::open_ai_sheet<OrganizePlan>(*w().modal); }
    const std::vector<std::optional<TaskStage>>& stages() { return t.app().read(*trail).stages; }

    // Runs `fn` inside a window update, then works off whatever it queued on the main thread.
    // Anything that must be seen before that queued work has to be read inside `fn`.
    template <typename F>
    void in_window(F&& fn) {
        handle.update(t.app(), [&](QuillonWindow& win, uikit::Window&, OrganizeTestCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }

    // Without `names` the request covers the whole folder; with them, just those items.
    void start(const stdfs::path& folder, OrganizeKind kind,
               std::optional<std::vector<std::string>> names = std::nullopt) {
        in_window([&](QuillonWindow& win, OrganizeTestCx& cx) {
            ai::organize::start_organize(window::hosts::ai_host(win, cx).ref(), folder, kind, names);
            // As the start left them, before the survey can be back.
            line_at_start = win.status_message;
            const AiHub& h = cx.app().read(hub());
            // An empty stage means that the start created no task, as opposed to a task in some
            // early stage.
            stage_at_start = h.task ? std::optional(h.task->stage) : std::nullopt;
        });
    }

    void cancel() {
        t.app().update(hub(), [](AiHub& h, ai::hub::HubCx& cx) { ai::hub::cancel_task(h, cx); });
        t.run_until_parked();
    }

    // Runs the main thread's work until `done` holds or 10 s of real time passed; the
    // test clock stays where it is.
    bool settle(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            // Queued work runs before the check, so `done` sees its effects, and it is tested at
            // least once even if the deadline has already passed.
            t.run_until_parked();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            // Gives the survey and the server, which work outside the main thread, real time to
            // get on.
            std::this_thread::sleep_for(2ms);
        }
    }
    // Keeps the main thread working for a span of real time, to give something unwanted the chance
    // to show up before a test claims that it did not happen. The span has to stay below the 10 s
    // limit of settle().
    void drain(std::chrono::milliseconds span = 300ms) {
        const auto until = std::chrono::steady_clock::now() + span;
        settle([&] { return std::chrono::steady_clock::now() > until; });
    }
    // start() puts the asking line back, so the outcome of an earlier request in the same test is
    // not mistaken for the new one.
    bool delivered() { return w().status_message != kAsking; }
    void await_outcome() {
        ASSERT_TRUE(settle([&] { return delivered(); })) << "no outcome came";
    }

    // A folder below the work folder holding `files` (empty files unless given text),
    // the first named the newest.
    stdfs::path folder_with(const std::string& name, const std::vector<std::string>& files) {
        const stdfs::path folder = work() / name;
        stdfs::create_directories(folder);
        // Each file is dated one hour before the one listed ahead of it, so the order by age is
        // fixed rather than left to how fast the files are written. The item numbers in the
        // scripted answers count along this list from 1.
        auto when = stdfs::file_time_type::clock::now();
        for (const std::string& file : files) {
            const stdfs::path path = folder / file;
            // A file may be given with subfolders, such as 2023/Photos/c.jpg, and those must exist
            // before the stream can create it.
            stdfs::create_directories(path.parent_path());
            std::ofstream(path) << "x";
            stdfs::last_write_time(path, when);
            when -= 1h;
        }
        return folder;
    }

    // What the n-th request (from 0) sent.
    nlohmann::json body(std::size_t n) {
        const auto requests = server.requests();
        if (n >= requests.size()) return {};
        // With exceptions turned off, a body that is not JSON gives a discarded value instead of
        // throwing.
        return nlohmann::json::parse(requests[n].body, nullptr, false);
    }
    std::string user_text(std::size_t n) {
        const nlohmann::json sent = body(n);
        for (const nlohmann::json& message : sent["messages"])
            if (message["role"] == "user") {
                // The content may be one string or a list of parts, depending on the request
                // format. The texts of the parts are joined without a separator, so both forms
                // compare alike.
                if (message["content"].is_string()) return message["content"].get<std::string>();
                std::string joined;
                for (const nlohmann::json& part : message["content"])
                    if (part.contains("text")) joined += part["text"].get<std::string>();
                return joined;
            }
        return {};
    }
    // Looks for the limit under either of the two field names and gives 0 if the request carries
    // neither.
    std::uint64_t answer_limit(std::size_t n) {
        const nlohmann::json sent = body(n);
        for (const char* key : {"max_tokens", "max_completion_tokens"})
            if (sent.contains(key)) return sent[key].get<std::uint64_t>();
        return 0;
    }

    FakeHttpServer server;
    window::MainWindowHandle handle;
    std::string line_at_start;
    std::optional<TaskStage> stage_at_start;
    // Empty until open_asking() has run, so stages() may be called only after it.
    std::optional<uikit::Handle<StageTrail>> trail;
};

// Covers the outcomes that can be settled from the survey alone. No answer is queued for them, and
// the request count must stay at zero.
TEST_F(OrganizeRequests, FoldersWithoutFilesEndWithoutAskingTheModelExceptForTidy) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path empty = folder_with("empty", {});
    const stdfs::path dirs = folder_with("dirs", {});
    // Repositories are taken whole, so even the tree walk sees these two as folders.
    for (const char* sub : {"A/.git", "B/.git"}) stdfs::create_directories(dirs / sub);

    struct Case {
        stdfs::path folder;
        OrganizeKind kind;
        std::string text;
    };
    const std::vector<Case> cases = {
        {empty, OrganizeKind::Organize, "There is nothing to organize in this folder."},
        {dirs, OrganizeKind::Organize, "This folder is already organized. Nothing to move."},
        {dirs, OrganizeKind::Reorganize, "This folder is already organized. Nothing to move."},
    };
    // With the assistant off nothing starts.
    switch_assistant(false);
    // Taken after the switch, so that any line the switch itself sets is not blamed on the start
    // that follows.
    const std::string line = w().status_message;
    start(empty, OrganizeKind::Organize);
    drain(100ms);
    EXPECT_EQ(line_at_start, line);
    EXPECT_EQ(w().status_message, line);
    EXPECT_FALSE(hub_state().task);
    switch_assistant(true);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.filename().native() + " " + std::to_string(static_cast<int>(c.kind)));
        start(c.folder, c.kind);
        EXPECT_EQ(line_at_start, kAsking);
        EXPECT_EQ(stage_at_start, TaskStage::Reading);
        await_outcome();
        EXPECT_EQ(w().status_message, c.text);
        EXPECT_EQ(server.request_count(), 0u);
    }
    // The card read the folder, then asked, before the outcome ended it.
    const auto& seen = stages();
    const auto reading = std::ranges::find(seen, std::optional(TaskStage::Reading));
    ASSERT_NE(reading, seen.end());
    // The search begins at the first Reading, so an Asking that came before it would not count.
    // The card passes through Asking even though no request reaches the server.
    EXPECT_NE(std::find(reading, seen.end(), std::optional(TaskStage::Asking)), seen.end());

    // Tidy may still rename, so it asks.
    server.push(scripted::answer_stream({R"({"folders":[]})"}));
    start(dirs, OrganizeKind::Tidy);
    await_outcome();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(w().status_message, "This folder is already organized. Nothing to move.");
}

// The attempts fall at 0, 800 and 1600 ms of the test clock. Organize then falls back on a
// grouping made without the model, while Tidy and Reorganize have no such fallback and report the
// failure.
TEST_F(OrganizeRequests, PrivacyModeRefusesThreeTimesApartThenFallsBackOrFails) {
    open_asking(ProviderKind::OpenAi, true);
    const stdfs::path folder = folder_with("mixed", {"a.pdf", "b.pdf", "c.pdf", "x.png", "y.png", "z.png"});

    start(folder, OrganizeKind::Organize);
    ASSERT_TRUE(settle([&] { return hub_state().task && hub_state().task->stage == TaskStage::Planning; }));
    // Real time only: the test clock stands still here, so the 799 ms below are measured from the
    // first refusal.
    drain(100ms);
    // The first refusal came at once; the second waits for its pause.
    t.advance(799ms);
    EXPECT_EQ(hub_state().task->stage, TaskStage::Planning);
    // 799 + 1 completes the 800 ms pause, and the card goes back to Asking for the second attempt.
    t.advance(1ms);
    EXPECT_EQ(hub_state().task->stage, TaskStage::Asking);
    EXPECT_FALSE(delivered());
    // The second pause is as long as the first, not longer, and the third refusal is the last.
    t.advance(800ms);
    await_outcome();
    ASSERT_NE(plan(), nullptr);
    EXPECT_TRUE(plan()->heuristic);
    EXPECT_FALSE(plan()->folders.empty());

    for (OrganizeKind kind : {OrganizeKind::Tidy, OrganizeKind::Reorganize}) {
        SCOPED_TRACE(static_cast<int>(kind));
        start(folder, kind);
        ASSERT_TRUE(settle([&] { return hub_state().task && hub_state().task->stage == TaskStage::Planning; }));
        t.advance(800ms);
        EXPECT_EQ(hub_state().task->stage, TaskStage::Asking);
        t.advance(800ms);
        await_outcome();
        EXPECT_EQ(w().status_message, kPrivacyFailed);
    }
    // The refusal comes before anything is sent: nine attempts over three requests left the server
    // untouched.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(OrganizeRequests, AnEmptyPlanGivesTheStartingGroupingOnlyToOrganize) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path grouped = folder_with("grouped", {"a.pdf", "b.pdf", "x.png", "y.png"});
    // One file of each kind: no grouping to fall back on.
    const stdfs::path ungrouped = folder_with("ungrouped", {"a.pdf", "x.png"});

    struct Case {
        stdfs::path folder;
        OrganizeKind kind;
        bool grouping;
    };
    // The same empty answer is read differently by kind: for the grouped folder, Organize offers
    // two pdf and two png files as a heuristic plan, while Tidy accepts that there is nothing to
    // do.
    for (const Case& c : std::vector<Case>{{grouped, OrganizeKind::Organize, true},
                                           {ungrouped, OrganizeKind::Organize, false},
                                           {grouped, OrganizeKind::Tidy, false}}) {
        SCOPED_TRACE(c.folder.filename().native() + " " + std::to_string(static_cast<int>(c.kind)));
        server.push(scripted::answer_stream({R"({"folders":[]})"}));
        start(c.folder, c.kind);
        await_outcome();
        if (c.grouping) {
            ASSERT_NE(plan(), nullptr);
            EXPECT_TRUE(plan()->heuristic);
        } else {
            EXPECT_EQ(w().status_message, "This folder is already organized. Nothing to move.");
        }
    }
}

TEST_F(OrganizeRequests, AReorganizeDropsItemsAlreadyInAFolderOfThatName) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path folder = folder_with("tree", {"Photos/a.jpg", "Photos/b.jpg", "2023/Photos/c.jpg"});

    // Items 1 and 2 are a.jpg and b.jpg, which already lie in Photos. Dropping both leaves an
    // empty plan, which ends like an organized folder.
    server.push(scripted::answer_stream({R"({"folders":[{"name":"Photos","items":[1,2]}]})"}));
    start(folder, OrganizeKind::Reorganize);
    await_outcome();
    EXPECT_EQ(w().status_message, "This folder is already organized. Nothing to move.");
    // Only the last part of each name goes to the model.
    EXPECT_NE(user_text(0).find(">a.jpg"), std::string::npos);
    EXPECT_EQ(user_text(0).find("Photos/a.jpg"), std::string::npos);

    server.push(scripted::answer_stream({R"({"folders":[{"name":"Photos","items":[1,2,3]}]})"}));
    start(folder, OrganizeKind::Reorganize);
    await_outcome();
    ASSERT_NE(plan(), nullptr);
    ASSERT_EQ(plan()->folders.size(), 1u);
    EXPECT_EQ(plan()->folders[0].folder, "Photos");
    // c.jpg stays in the plan because its folder is 2023/Photos, not the Photos at the top,
    // although the last part is the same. The move keeps the full relative path, which is needed
    // to find the file.
    ASSERT_EQ(plan()->folders[0].moves.size(), 1u);
    EXPECT_EQ(plan()->folders[0].moves[0].name, "2023/Photos/c.jpg");
    EXPECT_FALSE(plan()->heuristic);
    EXPECT_TRUE(plan()->reorganize);
}

TEST_F(OrganizeRequests, AnUnusableAnswerIsAskedAgainAtOnceWithItsReasonQuoted) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path folder = folder_with("retry", {"a.pdf", "x.png"});
    server.push(scripted::answer_stream({"Sure, here is a plan."}));
    server.push(scripted::answer_stream({"Still no plan."}));
    server.push(scripted::answer_stream({R"({"folders":[{"name":"Stuff","items":[1,2]}]})"}));

    start(folder, OrganizeKind::Organize);
    await_outcome();  // the clock never moved: no pause between the attempts
    ASSERT_EQ(server.request_count(), 3u);
    const std::string first = user_text(0);
    const std::string once = "\n" + retry_sentence("the answer has no plan");
    EXPECT_EQ(user_text(1), first + once);
    // The sentences pile up: the third message carries one for each failed reply, even though the
    // reason is the same.
    EXPECT_EQ(user_text(2), first + once + once);
    ASSERT_NE(plan(), nullptr);
    EXPECT_FALSE(plan()->heuristic);
    EXPECT_EQ(plan()->folders[0].folder, "Stuff");
}

TEST_F(OrganizeRequests, AProviderErrorIsAskedAgainOnlyAfterThePause) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path folder = folder_with("error", {"a.pdf", "x.png"});
    server.push(FakeAnswer::text(400, R"({"error":{"message":"model not found"}})"));
    server.push(scripted::answer_stream({R"({"folders":[{"name":"Stuff","items":[1,2]}]})"}));

    start(folder, OrganizeKind::Organize);
    // Waits until the error has been sent in full, not just until the request has arrived.
    ASSERT_TRUE(settle([&] { return server.request_count() == 1 && server.in_flight() == 0; }));
    // Lets the window take in the error and begin its pause. Without this, the clock could move
    // before the pause had started, and the 799 ms would not be measured from it.
    drain();
    t.advance(799ms);
    drain();
    EXPECT_EQ(server.request_count(), 1u);
    t.advance(1ms);
    await_outcome();
    EXPECT_EQ(server.request_count(), 2u);
    // The retry after an error adds nothing to the message.
    EXPECT_EQ(user_text(1), user_text(0));
    ASSERT_NE(plan(), nullptr);
}

// The first limits fit 1536 plus 18 per item, with 2048 as the least: 10 items would give 1716 and
// so get 2048, 100 give 3336 and 400 give 8736. Each cut-short answer doubles the limit up to
// 32000, which is why the last case does not reach 34944.
TEST_F(OrganizeRequests, TheAnswerLimitGrowsWithTheItemsAndDoublesAfterACutShortAnswer) {
    open_asking(ProviderKind::Ollama);
    struct Case {
        std::size_t items;
        std::vector<std::uint64_t> limits;
    };
    for (const Case& c :
         std::vector<Case>{{10, {2048, 4096, 8192}}, {100, {3336, 6672, 13344}}, {400, {8736, 17472, 32000}}}) {
        SCOPED_TRACE(c.items);
        std::vector<std::string> names;
        for (std::size_t i = 0; i < c.items; ++i) names.push_back("note " + std::to_string(i) + ".txt");
        const stdfs::path folder = folder_with("limits" + std::to_string(c.items), names);
        // The server counts across all cases, so each case reads its three requests from this
        // offset.
        const std::size_t before = server.request_count();
        // The finish reason "length" marks the answer as cut off by the limit, and the text breaks
        // off inside a string to match.
        for (int i = 0; i < 3; ++i) server.push(scripted::answer_stream({R"({"folders":[{"name":"No)"}, "length"));
        start(folder, OrganizeKind::Organize);
        await_outcome();
        ASSERT_EQ(server.request_count(), before + 3);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(answer_limit(before + i), c.limits[i]) << i;
    }
}

TEST_F(OrganizeRequests, TheCardCountsThePlannedItemsAsTheAnswerStreamsUpToTheTotal) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path folder = folder_with("stream", {"a.pdf", "b.pdf", "c.png"});
    FakeAnswer answer = scripted::event_stream({scripted::delta(R"({"folders":[{"name":"A","items":[1,2]},)"),
                                                scripted::delta(R"({"name":"B","items":[3]})")});
    // Then entries for items the folder does not have, which the card does not count past 3.
    answer.body.push_back(
        {"data: " + scripted::delta(R"(,{"name":"C","items":[4]},{"name":"D","items":[5]}]})") + "\n\n", 400ms});
    answer.body.push_back({"data: " + scripted::finish("stop") + "\n\ndata: [DONE]\n\n", 0ms});
    // Holds back the second delta so that the card can be seen with just the first group counted,
    // 2 of 3, before the rest comes in.
    answer.body[1].delay = 400ms;
    server.push(std::move(answer));

    start(folder, OrganizeKind::Organize);
    std::uint64_t most = 0;
    bool saw_two = false;
    ASSERT_TRUE(settle([&] {
        if (const auto& task = hub_state().task; task && task->stage == TaskStage::Planning) {
            // Sampled on each pass of settle(), since the count is gone from view once the outcome
            // has replaced the Planning stage.
            most = std::max(most, task->planned);
            saw_two = saw_two || (task->planned == 2 && task->total == 3);
        }
        return delivered();
    }));
    EXPECT_TRUE(saw_two);
    // The stream names five items in all, so a count without the cap would show 5 of 3.
    EXPECT_LE(most, 3u);
    ASSERT_NE(plan(), nullptr);
}

TEST_F(OrganizeRequests, OrganizingChosenItemsSurveysAndNumbersOnlyThose) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path folder = folder_with("chosen", {"a.pdf", "b.pdf", "c.pdf", "d.pdf", "e.pdf"});
    server.push(scripted::answer_stream({R"({"folders":[{"name":"Papers","items":[1,2,3]}]})"}));

    // The chosen items are numbered afresh from 1, so b.pdf, d.pdf and e.pdf become 1, 2 and 3,
    // and the answer's numbers refer to those rather than to places in the folder.
    start(folder, OrganizeKind::Organize, std::vector<std::string>{"b.pdf", "d.pdf", "e.pdf"});
    await_outcome();
    const std::string sent = user_text(0);
    for (const char* name : {">b.pdf", ">d.pdf", ">e.pdf", "n=\"1\"", "n=\"2\"", "n=\"3\""})
        EXPECT_NE(sent.find(name), std::string::npos) << name;
    // The absent n="4" shows that the two unchosen files were left out altogether, not merely
    // listed without a name.
    for (const char* name : {">a.pdf", ">c.pdf", "n=\"4\""}) EXPECT_EQ(sent.find(name), std::string::npos) << name;
    ASSERT_NE(plan(), nullptr);
    EXPECT_EQ(plan()->entries.size(), 3u);
}

TEST_F(OrganizeRequests, ACancelledRequestAsksNothingMoreAndShowsNothing) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path folder = folder_with("cancel", {"a.pdf", "x.png"});

    // During the survey: started and cancelled before the survey is back.
    in_window([&](QuillonWindow& win, OrganizeTestCx& cx) {
        ai::organize::start_organize(window::hosts::ai_host(win, cx).ref(), folder, OrganizeKind::Organize,
                                     std::nullopt);
        // Cancels within the same window update as the start. Going through start() would run the
        // queued work in between and could let the survey come back first.
        cx.update(hub(), [](AiHub& h, ai::hub::HubCx& hcx) { ai::hub::cancel_task(h, hcx); });
    });
    drain();
    EXPECT_EQ(server.request_count(), 0u);
    // Cancelling writes no status line, so the asking line simply stays. That rules out
    // await_outcome() here, and drain() is used instead.
    EXPECT_EQ(w().status_message, kAsking);
    EXPECT_EQ(plan(), nullptr);
    EXPECT_FALSE(hub_state().task);

    // During the pause after a failed attempt.
    server.push(FakeAnswer::text(400, R"({"error":{"message":"busy"}})"));
    start(folder, OrganizeKind::Organize);
    ASSERT_TRUE(settle([&] { return server.request_count() == 1 && server.in_flight() == 0; }));
    drain();
    cancel();
    // Moves past the moment when the second attempt would have been due, so a pause that outlived
    // the cancel would show up as a second request.
    t.advance(800ms);
    drain();
    EXPECT_EQ(server.request_count(), 1u);
    EXPECT_EQ(w().status_message, kAsking);
    EXPECT_EQ(plan(), nullptr);
}

TEST_F(OrganizeRequests, ALaterRequestTakesOverTheCardAndTheEarlierEndsWithoutAnOutcome) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path first = folder_with("first", {"a.pdf", "b.pdf", "c.pdf", "d.pdf"});
    const stdfs::path second = folder_with("second", {"k.txt", "l.txt", "m.txt", "n.txt"});
    // The first answer streams three entries slowly; the second answers with one.
    FakeAnswer slow = scripted::event_stream({scripted::delta(R"({"folders":[{"name":"A","items":[1]},)"),
                                              scripted::delta(R"({"name":"B","items":[2]},{"name":"C","items":[3]})"),
                                              scripted::delta("]}"), scripted::finish("stop"), "[DONE]"},
                                             300ms);
    server.push(std::move(slow));
    server.push(scripted::answer_stream({R"({"folders":[{"name":"Notes","items":[1,2,3,4]}]})"}));

    start(first, OrganizeKind::Organize);
    // The second request may start only once the first has reached the server, because the queued
    // answers are handed out in order and would otherwise be swapped.
    ASSERT_TRUE(settle([&] { return server.request_count() == 1; }));
    start(second, OrganizeKind::Tidy);
    // Tells the two streams apart by their counts: the second answer has one group entry and the
    // first has three.
    std::uint64_t most = 0;
    ASSERT_TRUE(settle([&] {
        // The second answer's single entry keeps the count at 1 at most while it streams, so a
        // higher figure could only come from the first stream.
        if (const auto& task = hub_state().task) most = std::max(most, task->planned);
        return plan() != nullptr;
    }));
    EXPECT_EQ(plan()->folder, second);
    EXPECT_TRUE(plan()->tidy);
    // The first stream runs to its end unseen.
    drain(1500ms);
    if (const auto& task = hub_state().task) most = std::max(most, task->planned);
    EXPECT_LE(most, 1u);
    ASSERT_NE(plan(), nullptr);
    EXPECT_EQ(plan()->folder, second);
    // The card still belongs to the second request after the first stream has ended: neither its
    // folder nor its Ready stage was overwritten.
    EXPECT_EQ(hub_state().task->folder, second);
    EXPECT_EQ(hub_state().task->stage, TaskStage::Ready);
    EXPECT_EQ(server.request_count(), 2u);
}

TEST_F(OrganizeRequests, AWindowClosedWhileTheModelAnswersGetsNothing) {
    open_asking(ProviderKind::Ollama);
    const stdfs::path folder = folder_with("closing", {"a.pdf", "x.png"});
    FakeAnswer slow = scripted::answer_stream({R"({"folders":[{"name":"Stuff","items":[1,2]}]})"});
    // Holds back the head of the response, so that the window can close while the request is still
    // open.
    slow.head_delay = 300ms;
    server.push(std::move(slow));

    start(folder, OrganizeKind::Organize);
    ASSERT_TRUE(settle([&] { return server.request_count() == 1; }));
    ASSERT_TRUE(t.platform().request_close(handle.id()));
    ASSERT_TRUE(settle([&] { return main_window_count() == 0; }));
    // Longer than the 300 ms delay, so the answer comes due with its window already gone. A result
    // still handled for that window would surface here, as would a further attempt.
    drain(800ms);
    EXPECT_EQ(server.request_count(), 1u);
}

}  // namespace
}  // namespace quillon::app::testing
