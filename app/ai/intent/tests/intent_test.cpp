// Typed requests from a main window over a temp folder to their one action, against a
// scripted model server on 127.0.0.1: what is asked, how the answer is read, the checks
// against what was offered and what each action does to the window.
#include "app/ai/intent/request.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ai/config.h"
#include "ai/tasks/intent.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/organize/plan.h"
#include "app/ai/tests/request_support.h"
#include "app/files/batch_rename.h"
#include "app/files/job_lists.h"
#include "app/scan/navigation.h"
#include "app/search/search_field_record.h"
#include "app/settings/menus/palette_commands.h"
#include "app/tests/listing_settled.h"
#include "app/tests/window_fixture.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/modal.h"
#include "app/window/window_settings.h"
#include "core/path.h"
#include "lumenforge-core/test-support/fake_http_server.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace intent_script = ::quillon::app::ai::testing;
using namespace std::chrono_literals;
using lumenforge::providers::ProviderKind;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using window::QuillonWindow;
using IntentTestCx = uikit::Ctx<QuillonWindow>;

const std::string kIntentAsking = "Asking AI…";
const std::string kIntentFailed = "AI could not turn that into an action: ";

class TypedRequests : public WindowFixture {
protected:
    // A window over `folder` (made, holding `files`) whose assistant asks the server.
    void open_over(const std::vector<std::string>& files, bool assistant_on = true,
                   std::vector<::quillon::ai::FolderRule> rules = {}) {
        stdfs::create_directories(work());
        for (const std::string& file : files) {
            if (file.ends_with('/'))
                stdfs::create_directories(work() / file);
            else
                std::ofstream(work() / file) << "12345";
        }
        ::quillon::ai::AiSettings settings = intent_script::settings_with(
            {intent_script::provider("scripted", ProviderKind::Ollama, server.base_url() + "/v1")});
        settings.folder_rules = std::move(rules);
        ASSERT_TRUE(::quillon::ai::write_ai_settings(dir.path() / "config" / "ai.toml", settings).has_value());
        handle = open(work());
        in_window([&](QuillonWindow& win, IntentTestCx& cx) { window::set_ai_enabled(win, assistant_on, cx); });
        ASSERT_TRUE(settle([&] { return listing_settled(w().tab); }));
    }

    const QuillonWindow& w() { return window(handle); }

    template <typename F>
    void in_window(F&& fn) {
        handle.update(t.app(), [&](QuillonWindow& win, uikit::Window&, IntentTestCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }

    // The batch-rename review the window shows, if any.
    const files::BatchRenameState* review() {
        const window::BatchRename* open = w().modal->get<window::BatchRename>();
        return open ? open->state.get() : nullptr;
    }

    bool settle(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            t.run_until_parked();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(2ms);
        }
    }

    // Sends `typed`, with the server answering `answer`, and waits for the outcome.
    void ask(const std::string& answer, const std::string& typed = "do the thing please") {
        server.push(intent_script::answer_stream({answer}));
        ask_with(typed);
    }
    void ask_with(const std::string& typed) {
        in_window([&](QuillonWindow& win, IntentTestCx& cx) {
            ai::intent::build_intent_request(window::hosts::ai_host(win, cx).ref(), typed);
        });
        ASSERT_TRUE(settle([&] { return w().status_message != kIntentAsking; })) << "no outcome came";
    }

    nlohmann::json last_body() {
        // The last request that asked something; the model lists go to the same server.
        const auto requests = server.requests();
        for (auto it = requests.rbegin(); it != requests.rend(); ++it) {
            nlohmann::json body = nlohmann::json::parse(it->body, nullptr, false);
            if (body.is_object() && body.contains("messages")) return body;
        }
        return {};
    }
    std::string last_text(const std::string& role) {
        const nlohmann::json body = last_body();
        for (const nlohmann::json& message : body["messages"])
            if (message["role"] == role) {
                if (message["content"].is_string()) return message["content"].get<std::string>();
                std::string joined;
                for (const nlohmann::json& part : message["content"])
                    if (part.contains("text")) joined += part["text"].get<std::string>();
                return joined;
            }
        return {};
    }

    std::vector<std::string> selected() {
        std::vector<std::string> names(w().tab.model.selection().begin(), w().tab.model.selection().end());
        std::ranges::sort(names);
        return names;
    }

    FakeHttpServer server;
    window::MainWindowHandle handle;
};

TEST_F(TypedRequests, ThePromptListsTheRequestTheFolderTheCommandsAndTheNames) {
    open_over({"a<b>.txt", "report.pdf"});
    ask(R"({"intent":"none","reason":"fine"})", "rename  <the> \"report\" please");

    EXPECT_EQ(last_text("system"), std::string(::quillon::ai::intent_prompt()));
    EXPECT_EQ(last_body()["temperature"], 0);
    const std::string text = last_text("user");
    EXPECT_TRUE(text.starts_with("Request: rename  <the> \"report\" please\nFolder in view: " + shown(work()) +
                                 "\nCommands:\n"))
        << text;
    std::string commands;
    std::size_t offered = 0;
    for (const settings::menus::NamedCommand& command : settings::menus::palette_commands(w().catalog)) {
        commands += "- " + command.name + ": " + command.label + "\n";
        ++offered;
    }
    EXPECT_EQ(offered, 19U);
    EXPECT_NE(text.find("\nCommands:\n" + commands + "<listing>\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("<listing>\na b .txt\nreport.pdf\n</listing>")) << text;
    EXPECT_EQ(w().status_message, "fine");

    // The name checks compare the unchanged name.
    // The next frame opens the proposal in the batch-rename review.
    ask(R"({"intent":"rename","from":"a<b>.txt","to":"ab.txt"})");
    ASSERT_TRUE(settle([&] { return review() != nullptr; }));
    EXPECT_FALSE(w().assistant->pending_rename_review.has_value());
    EXPECT_EQ(review()->paths, std::vector<stdfs::path>{work() / "a<b>.txt"});
    EXPECT_EQ(review()->ai_names, std::vector<std::string>{"ab"});
}

TEST_F(TypedRequests, AnEmptyFolderListsNothingAndWithTheAssistantOffNothingIsSent) {
    open_over({}, false);
    in_window([&](QuillonWindow& win, IntentTestCx& cx) {
        ai::intent::build_intent_request(window::hosts::ai_host(win, cx).ref(), "go somewhere else");
    });
    EXPECT_TRUE(last_body().is_null());

    in_window([&](QuillonWindow& win, IntentTestCx& cx) { window::set_ai_enabled(win, true, cx); });
    ask(R"({"intent":"none","reason":""})");
    EXPECT_TRUE(last_text("user").ends_with("\n<listing>\n</listing>")) << last_text("user");
    // An empty reason leaves the line empty.
    EXPECT_EQ(w().status_message, "");
}

TEST_F(TypedRequests, ThreeHundredNamesAreListedAndAllAreAcceptedButNotOnesTheModelLost) {
    std::vector<std::string> files;
    for (int i = 0; i < 301; ++i) files.push_back(fmt::format("f{:03}.txt", i));
    open_over(files);
    // A row whose entry the folder's model no longer holds.
    in_window([&](QuillonWindow& win, IntentTestCx&) {
        scan::Listing& shown = win.tab.shown_listing;
        auto entries = std::make_shared<std::vector<FileEntry>>(*shown.entries);
        auto rows = std::make_shared<std::vector<scan::DisplayRow>>(*shown.rows);
        FileEntry ghost;
        ghost.name = "ghost.txt";
        entries->insert(entries->begin(), ghost);
        for (scan::DisplayRow& row : *rows) ++row.index;
        rows->insert(rows->begin(), scan::DisplayRow::entry_at(0));
        shown.entries = entries;
        shown.rows = rows;
    });

    ask(R"({"intent":"trash","items":["f300.txt"]})");
    const std::string text = last_text("user");
    EXPECT_EQ(text.find("ghost.txt"), std::string::npos);
    EXPECT_NE(text.find("\nf299.txt\n</listing>"), std::string::npos);
    EXPECT_EQ(text.find("f300.txt"), std::string::npos);
    const auto* sheet = ui::dialogs::open_ai_sheet<ui::dialogs::IntentTrash>(*w().modal);
    ASSERT_NE(sheet, nullptr) << w().status_message;
    EXPECT_EQ(sheet->paths, std::vector<stdfs::path>{work() / "f300.txt"});

    ask(R"({"intent":"trash","items":["ghost.txt"]})");
    EXPECT_EQ(w().status_message, kIntentFailed + "the action names something that is not here");
}

// Rows no provider may see are neither listed nor taken from an answer that names them.
TEST_F(TypedRequests, RowsNoProviderMaySeeAreNotListed) {
    open_over({"report.pdf", "id_rsa", "server.pem", "closed/", "open/"}, true,
              {{work() / "closed", lumenforge::providers::FolderAccess::Never}});
    ask(R"({"intent":"trash","items":["id_rsa"]})");
    EXPECT_TRUE(last_text("user").ends_with("<listing>\nopen\nreport.pdf\n</listing>")) << last_text("user");
    EXPECT_EQ(w().status_message, kIntentFailed + "the action names something that is not here");
}

TEST_F(TypedRequests, AFolderNoProviderMaySeeIsNotNamed) {
    open_over({"a.txt"}, true, {{work(), lumenforge::providers::FolderAccess::Never}});
    ask(R"({"intent":"none","reason":"fine"})");
    const std::string text = last_text("user");
    EXPECT_NE(text.find("\nFolder in view: a private folder\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(work().native()), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("<listing>\n</listing>")) << text;
}

TEST_F(TypedRequests, AnswersThatAreNoActionFailWithOneLine) {
    open_over({"notes.md"});
    struct Case {
        std::string answer;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"I would rather not.", kIntentFailed + "the answer has no action"},
        {R"({"intent":"none","reason":"a"} {"intent":"none","reason":"b"})",
         kIntentFailed + "the answer is not one of the allowed actions"},
        {R"({"intent":"delete_everything"})", kIntentFailed + "the answer is not one of the allowed actions"},
        {R"({"intent":"search"})", kIntentFailed + "the answer is not one of the allowed actions"},
        {"Sure! Here it is: {\"intent\":\"none\",\"reason\":\"read\"} Hope that helps.", "read"},
        {R"({"intent":"search","query":"   "})", kIntentFailed + "the action names something that is not here"},
        {R"({"intent":"select","pattern":" "})", kIntentFailed + "the action names something that is not here"},
        {R"({"intent":"command","id":"go_back"})", kIntentFailed + "the action names something that is not here"},
        {R"({"intent":"command","id":"no_such"})", kIntentFailed + "the action names something that is not here"},
        {R"({"intent":"trash","items":[]})", kIntentFailed + "the action names something that is not here"},
        {R"({"intent":"new_folder","name":"Stuff","items":["other.md"]})",
         kIntentFailed + "the action names something that is not here"},
        {R"({"intent":"new_folder","name":"..","items":[]})", kIntentFailed + "the proposed name is not usable"},
        {R"({"intent":"rename","from":"nope.md","to":"x.md"})",
         kIntentFailed + "the action names something that is not here"},
        {R"({"intent":"rename","from":"notes.md","to":"/"})", kIntentFailed + "the proposed name is not usable"},
        {R"({"intent":"select","pattern":"zzz"})", "No names here match."},
    };
    for (const Case& c : cases) {
        ask(c.answer);
        EXPECT_EQ(w().status_message, c.line) << c.answer;
        EXPECT_TRUE(w().modal->empty()) << c.answer;
        EXPECT_FALSE(w().assistant->pending_rename_review.has_value()) << c.answer;
        EXPECT_FALSE(w().assistant->pending_action) << c.answer;
    }

    // A failed request brings its own text.
    server.push(FakeAnswer::text(500, R"({"error":{"message":"the model is busy"}})"));
    ask_with("do it anyway please");
    EXPECT_TRUE(w().status_message.starts_with(kIntentFailed)) << w().status_message;
    EXPECT_GT(w().status_message.size(), kIntentFailed.size());
}

TEST_F(TypedRequests, NavigateGoesToFoldersAndNamesWhatIsNotOne) {
    open_over({"Documents/", "file.txt"});
    stdfs::create_directories(home());

    ask(R"({"intent":"navigate","path":"file.txt"})");
    EXPECT_EQ(w().status_message, "There is no folder at file.txt.");
    EXPECT_EQ(w().tab.folder, work());

    ask(R"({"intent":"navigate","path":"Documents"})");
    EXPECT_EQ(w().status_message, "");
    EXPECT_EQ(w().tab.folder, work() / "Documents");

    ask(R"({"intent":"navigate","path":"~"})");
    EXPECT_EQ(w().tab.folder, home());
}

TEST_F(TypedRequests, SearchSelectCommandAndNewFolderAct) {
    open_over({"report.pdf", "Scan.PDF", "notes.txt", "Stuff/"});

    ask(R"({"intent":"select","pattern":"PDF"})");
    EXPECT_EQ(selected(), (std::vector<std::string>{"Scan.PDF", "report.pdf"}));
    EXPECT_EQ(w().status_message, "");
    // Nothing matching leaves the selection as it was.
    ask(R"({"intent":"select","pattern":"xyz"})");
    EXPECT_EQ(selected(), (std::vector<std::string>{"Scan.PDF", "report.pdf"}));

    ask(R"({"intent":"search","query":"  tax forms "})");
    EXPECT_EQ(w().tab.query, "  tax forms ");
    EXPECT_TRUE(w().search_field->active);
    EXPECT_EQ(w().status_message, "");

    const std::size_t tabs = w().other_tabs.size();
    ask(R"({"intent":"command","id":"new_tab"})");
    // The next frame runs it, once.
    ASSERT_TRUE(settle([&] { return !w().assistant->pending_action; }));
    t.run_until_parked();
    EXPECT_EQ(w().other_tabs.size(), tabs + 1);
    // The new tab's rows come from its own scan; the requests below are about them.
    ASSERT_TRUE(settle([&] { return listing_settled(w().tab); }));

    ask(R"({"intent":"new_folder","name":"Papers","items":[]})");
    const ai::organize::OrganizePlan* plan = ui::dialogs::open_ai_sheet<ai::organize::OrganizePlan>(*w().modal);
    ASSERT_NE(plan, nullptr) << w().status_message;
    EXPECT_FALSE(plan->tidy);
    EXPECT_FALSE(plan->reorganize);
    ASSERT_EQ(plan->folders.size(), 1U);
    EXPECT_EQ(plan->folders[0].folder, "Papers");
    EXPECT_TRUE(plan->folders[0].moves.empty());
    EXPECT_EQ(plan->entries.size(), 4U);
    for (const ai::organize::PlanEntry& entry : plan->entries)
        EXPECT_EQ(entry.is_folder, entry.name == "Stuff") << entry.name;

    ask(R"({"intent":"rename","from":"notes.txt","to":".bashrc"})");
    ASSERT_TRUE(settle([&] { return review() != nullptr; }));
    EXPECT_EQ(review()->ai_names, std::vector<std::string>{".bashrc"});
}

TEST_F(TypedRequests, ThirteenItemsGoToTheTrashSheet) {
    std::vector<std::string> files;
    std::string items;
    for (int i = 0; i < 13; ++i) {
        files.push_back(fmt::format("t{:02}.log", i));
        items += (i ? ",\"" : "\"") + files.back() + "\"";
    }
    open_over(files);
    ask(R"({"intent":"trash","items":[)" + items + "]}");
    const auto* sheet = ui::dialogs::open_ai_sheet<ui::dialogs::IntentTrash>(*w().modal);
    ASSERT_NE(sheet, nullptr) << w().status_message;
    ASSERT_EQ(sheet->paths.size(), 13U);
    EXPECT_EQ(sheet->paths.front(), work() / "t00.log");
    EXPECT_EQ(w().status_message, "");
}

TEST_F(TypedRequests, AnAnswerForAFolderLeftBehindDoesNotActOnNames) {
    open_over({"Other/", "draft.txt"});
    stdfs::create_directories(work() / "Other");
    std::ofstream(work() / "Other" / "draft.txt") << "other";

    // The user moves on while the request runs.
    const auto moved_on = [&](const std::string& answer) {
        FakeAnswer slow =
            intent_script::event_stream({intent_script::delta(answer), intent_script::finish("stop"), "[DONE]"}, 200ms);
        server.push(std::move(slow));
        in_window([&](QuillonWindow& win, IntentTestCx& cx) {
            ai::intent::build_intent_request(window::hosts::ai_host(win, cx).ref(), "please do it now");
            scan::navigate_to(win, work() / "Other");
        });
        EXPECT_EQ(w().tab.folder, work() / "Other");
    };
    // Leaving the folder clears the line: the answer's outcome is waited for by its effect.
    const std::string changed = kIntentFailed + "the folder in view changed";

    moved_on(R"({"intent":"rename","from":"draft.txt","to":"final.txt"})");
    ASSERT_TRUE(settle([&] { return w().status_message == changed; })) << w().status_message;
    EXPECT_FALSE(w().assistant->pending_rename_review.has_value());

    in_window([&](QuillonWindow& win, IntentTestCx&) { scan::navigate_to(win, work()); });
    ASSERT_TRUE(settle([&] { return w().tab.folder == work() && listing_settled(w().tab); }));
    moved_on(R"({"intent":"trash","items":["draft.txt"]})");
    ASSERT_TRUE(settle([&] { return w().status_message == changed; })) << w().status_message;
    EXPECT_TRUE(w().modal->empty());

    in_window([&](QuillonWindow& win, IntentTestCx&) { scan::navigate_to(win, work()); });
    ASSERT_TRUE(settle([&] { return w().tab.folder == work() && listing_settled(w().tab); }));
    const std::size_t tabs = w().other_tabs.size();
    moved_on(R"({"intent":"command","id":"new_tab"})");
    ASSERT_TRUE(settle([&] { return w().other_tabs.size() == tabs + 1; }));

    // A trash confirmed after leaving the folder moves nothing.
    handle.update(t.app(), [&](QuillonWindow& win, uikit::Window& window, IntentTestCx&) {
        ai::intent::apply_intent_trash(window::hosts::ai_host(win).ref(), {work() / "draft.txt"}, window);
    });
    t.run_until_parked();
    std::this_thread::sleep_for(100ms);
    t.run_until_parked();
    EXPECT_TRUE(stdfs::exists(work() / "draft.txt"));
    EXPECT_TRUE(stdfs::exists(work() / "Other" / "draft.txt"));
    EXPECT_TRUE(w().jobs->lists.waiting.empty());
    EXPECT_EQ(w().status_message, settings::copy_text(w().catalog, "ai", "intent_trash_moved_away"));
}

}  // namespace
}  // namespace quillon::app::testing
