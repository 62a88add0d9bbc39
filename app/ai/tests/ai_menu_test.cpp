// The assistant's submenus in a main window over a temp folder, read from the popup in
// the dialog slot, and the commands of their entries run as the command dispatcher runs
// them: the chats they start in the panel, with a scripted model server as the provider;
// the knowledge folders; the folder tasks; the apps sheet's hand-over.
#include "app/ai/ai_menu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/config.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/task_slot.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/tests/panel_world.h"
#include "app/ai/tests/request_support.h"
#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "core/log.h"
#include "lumenforge-core/lf-kb/service_connection.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "lumenforge-core/test-support/fake_knowledge_service.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
namespace scripted = ::quillon::app::ai::testing;
using ai::AiMenuAction;
using lumenforge::test_support::FakeHttpServer;
using window::QuillonWindow;
using MenuTestCx = uikit::Ctx<QuillonWindow>;
using Labels = std::vector<std::string>;
using Paths = std::vector<stdfs::path>;

// Tests run a menu action with a list of paths and then read the popup, the hub's chat, the folder
// task or the status line. SetUp makes just the files; a test opens the window itself, with
// open_work or open_with_provider, once the ai.toml it needs is written.
class AiMenu : public PanelWorld {
protected:
    // The work folder: three notes, three pictures and a folder.
    void SetUp() override {
        PanelWorld::SetUp();
        // Each file holds its own name as content. The capitals in "two.JPG" make the picture
        // cases cover an extension that is not in lower case.
        for (const char* name : {"a.txt", "b.txt", "c.txt", "one.png", "two.JPG", "three.webp"})
            write_file(work() / name, name);
        stdfs::create_directories(work() / "Docs");
        // Lies one folder deeper than the rest, for the cases where the items do not share a
        // parent.
        write_file(work() / "Docs" / "inner.txt", "x");
    }

    // With the scripted server as the one provider in ai.toml.
    void open_with_provider() {
        const ::quillon::ai::AiSettings settings = scripted::settings_with(
            {scripted::provider("scripted", lumenforge::providers::ProviderKind::Ollama, server.base_url() + "/v1")});
        // Written before the window opens, so the provider is there whenever the hub first reads
        // its settings. A failed assertion here leaves this helper, not the calling test.
        ASSERT_TRUE(::quillon::ai::write_ai_settings(ai_toml(), settings).has_value());
        open_work();
    }
    stdfs::path ai_toml() const { return dir.path() / "config" / "ai.toml"; }

    Labels selection_menu(const Paths& paths) {
        // Clears what an earlier call left in the slot, so the labels read below come from this
        // menu.
        in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) { win.modal->clear(); });
        run_ai(AiMenuAction::SelectionMenu, paths);
        return menu_labels();
    }
    // A name may hold a slash, as in "Docs/inner.txt"; the paths are joined as text and need not
    // exist.
    Paths at(std::initializer_list<const char*> names) {
        Paths out;
        for (const char* name : names) out.push_back(work() / name);
        return out;
    }

    // The knowledge folders in the hub's settings.
    Paths knowledge_folders() {
        Paths out;
        in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx&) { out = ai::hub::ensure_ai_settings(h).knowledge; });
        return out;
    }
    // Replaces the list in the hub's settings in memory and does not itself write ai.toml.
    void set_knowledge_folders(Paths folders) {
        in_hub(
            [&](ai::hub::AiHub& h, ai::hub::HubCx&) { ai::hub::ensure_ai_settings(h).knowledge = std::move(folders); });
    }

    // The texts of the open chat's questions.
    Labels questions() {
        // Answers are left out, so a comparison with one label also proves that a single question
        // was asked.
        Labels out;
        for (const ::quillon::ai::ChatMessage& m : hub().chat.messages)
            if (m.who == ::quillon::ai::ChatAuthor::User) out.push_back(m.text);
        return out;
    }

    // Replies are pushed before the command that asks for them, and the recorded requests show
    // what the model was sent.
    FakeHttpServer server;
};

// ---- The selection's submenu.

TEST_F(AiMenu, TheSelectionsEntriesFitItsItems) {
    open_work();
    // The entries that open the menu for no item or for one. Menus for several items carry a count
    // in these labels, so those cases spell out the full list.
    const Labels ask_three = {"Ask About This…", "Summarize", "Rename with AI…"};
    const auto then = [&](Labels more) {
        Labels out = ask_three;
        out.insert(out.end(), more.begin(), more.end());
        return out;
    };
    struct Case {
        const char* what;
        Paths paths;
        Labels labels;
    };
    // One folder gets the four folder tasks and one file gets the search for apps, with text
    // extraction before it for a picture. For several items, the ask, summarize and rename labels
    // say "Files" unless a folder is among them, and the organize entry needs items that lie in
    // the current folder.
    const std::vector<Case> cases = {
        {"nothing", {}, then({"Add to Knowledge"})},
        {"a folder of the listing", at({"Docs"}),
         then({"Organize with AI…", "Smart Rename and Organize…", "Reorganize from Scratch…",
               "Clean Up This Folder Safely…", "Add to Knowledge"})},
        {"the current folder itself",
         {work()},
         then({"Organize with AI…", "Smart Rename and Organize…", "Reorganize from Scratch…",
               "Clean Up This Folder Safely…", "Add to Knowledge"})},
        {"a file", at({"a.txt"}), then({"Find Apps for This Kind of File…", "Add to Knowledge"})},
        {"an item deeper down", at({"Docs/inner.txt"}), then({"Find Apps for This Kind of File…", "Add to Knowledge"})},
        {"a picture", at({"two.JPG"}), then({"Extract Text", "Find Apps for This Kind of File…", "Add to Knowledge"})},
        {"three pictures of the folder",
         at({"one.png", "two.JPG", "three.webp"}),
         {"Ask About 3 Files…", "Summarize 3 Files…", "Rename 3 Files with AI…", "Extract Text (3 Pictures)…",
          "Organize 3 Items with AI…", "Add to Knowledge"}},
        {"a folder among two",
         at({"a.txt", "Docs"}),
         {"Ask About 2 Items…", "Summarize 2 Items…", "Rename 2 Items with AI…", "Organize 2 Items with AI…",
          "Add to Knowledge"}},
        {"two items of another folder",
         at({"a.txt", "Docs/inner.txt"}),
         {"Ask About 2 Files…", "Summarize 2 Files…", "Rename 2 Files with AI…", "Add to Knowledge"}},
    };
    for (const Case& c : cases) EXPECT_EQ(selection_menu(c.paths), c.labels) << c.what;

    // Every entry carries the menu's paths.
    selection_menu(at({"one.png", "two.JPG", "three.webp"}));
    // The entry for several pictures has an action of its own, apart from the ExtractText used for
    // one.
    const auto ocr = menu_command("Extract Text (3 Pictures)…");
    ASSERT_TRUE(ocr);
    EXPECT_EQ(ocr->action, AiMenuAction::ExtractTextMany);
    EXPECT_EQ(ocr->items, at({"one.png", "two.JPG", "three.webp"}));
    EXPECT_EQ(menu_command("Organize 3 Items with AI…")->action, AiMenuAction::OrganizeSelection);
    selection_menu({});
    // With nothing selected the command carries an empty list; the current folder is not filled in
    // here.
    EXPECT_EQ(menu_command("Add to Knowledge")->items, Paths{});
}

TEST_F(AiMenu, SearchResultsAndVirtualViewsGetNoOrganizeEntry) {
    open_work();
    // Two plain files of the current folder, which do get the entry in the ordinary listing. What
    // changes below is the view, not the items.
    const Paths two = at({"a.txt", "b.txt"});
    const auto organizes = [&] {
        const Labels labels = selection_menu(two);
        // The menu is opened anew on each call, so it reflects the window's state at that moment.
        return std::ranges::find(labels, "Organize 2 Items with AI…") != labels.end();
    };
    ASSERT_TRUE(organizes());

    in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) { win.tab.query = "txt"; });
    EXPECT_FALSE(organizes()) << "search results show";
    in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) { win.tab.query.clear(); });
    // The entry is back once the query is gone, so its absence in the next check comes from the
    // virtual view alone.
    ASSERT_TRUE(organizes());

    in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) {
        // Virtual views are kept by tab id, so the view has to be entered under the open tab's id
        // to count.
        win.browse->virtual_views[win.tab.id] = browse::VirtualView{};
    });
    EXPECT_FALSE(organizes()) << "a virtual view shows";
}

TEST_F(AiMenu, TheKnowledgeEntryFollowsTheItemsMembership) {
    open_work();
    // One item inside Docs and one outside it, so Docs alone covers half of the selection.
    const Paths both = at({"a.txt", "Docs/inner.txt"});
    set_knowledge_folders({work() / "Docs"});
    // The knowledge entry stands last in the menu, which is why back() is enough to find it.
    EXPECT_EQ(selection_menu(both).back(), "Add to Knowledge") << "only some are in";
    // Checks the action as well as the label. The label comes first, so the command is looked up
    // when the entry is known to be there.
    const auto remove = [&] {
        return selection_menu(both).back() == "Remove from Knowledge" &&
               menu_command("Remove from Knowledge")->action == AiMenuAction::RemoveFromKnowledge;
    };
    set_knowledge_folders({work()});
    EXPECT_TRUE(remove()) << "all inside";
    // The added "." names the same folder with different text. Docs covers inner.txt but not
    // a.txt, as the first check showed, so a.txt can count as inside through the "." path alone; a
    // comparison of plain text prefixes would miss it.
    set_knowledge_folders({work() / ".", work() / "Docs"});
    EXPECT_TRUE(remove()) << "compared by components";
}

// The sibling application's shared folders, as a status read of the knowledge service
// leaves them in the hub's client.
class SiblingShares : public AiMenu {
protected:
    // Connects a real client to the fake service, sets its shared folders by hand and puts it in
    // the hub's knowledge record, so no status read has to run first. Call it after open_work,
    // since the hub must exist.
    void share_from_sibling(Paths folders) {
        auto request = lumenforge::kb::connect_knowledge_service(service.socket());
        ASSERT_TRUE(request.has_value());
        client = std::make_shared<ai::knowledge::KnowledgeServiceClient>(std::move(*request));
        client->set_shared({std::move(folders), true});
        in_hub([&](ai::hub::AiHub& h, ai::hub::HubCx&) {
            // Leaves the lambda when the record is missing, before it is dereferenced.
            ASSERT_TRUE(h.knowledge);
            h.knowledge->shared_knowledge = client;
        });
    }

    // The socket path is built from the base fixture's folder, which is constructed before this
    // member.
    lumenforge::test_support::FakeKnowledgeService service{dir.path() / "service" / "knowledge.sock"};
    std::shared_ptr<ai::knowledge::KnowledgeServiceClient> client;
};

TEST_F(SiblingShares, ItemsOnlyInTheSiblingsFoldersGetItsEntryWhichSaysTheyAreInAlready) {
    open_work();
    // The second folder is not created by this fixture and holds none of the items; it is there so
    // that the message at the end has to pick the right one.
    share_from_sibling({work() / "Docs", work() / "shared"});
    // An item outside the shared folders keeps the ordinary entry.
    EXPECT_EQ(selection_menu(at({"a.txt"})).back(), "Add to Knowledge");
    // Docs itself counts as inside, not just what lies below it.
    const Paths inside = at({"Docs/inner.txt", "Docs"});
    ASSERT_EQ(selection_menu(inside).back(), "Open in Tarnwel");
    const auto open = menu_command("Open in Tarnwel");
    EXPECT_EQ(open->action, AiMenuAction::OpenInTarnwel);
    // Now the items are in both places, and the window's own knowledge decides the entry.
    set_knowledge_folders({work()});
    EXPECT_EQ(selection_menu(inside).back(), "Remove from Knowledge") << "the own knowledge comes first";
    // Emptied again, so the command below meets items that are in the sibling's folders alone.
    set_knowledge_folders({});

    // Choosing it tells where the items are already, rather than doing nothing.
    run_ai(AiMenuAction::OpenInTarnwel, inside);
    EXPECT_TRUE(w().modal->empty());
    // Names the shared folder that holds the items and leaves "shared" out.
    EXPECT_EQ(w().status_message, "Already in Knowledge from Tarnwel (“Docs”). Nothing to do.");
}

// ---- The folder's own menu.

TEST_F(AiMenu, TheFolderMenusEntryOpensItsSixTasksAndItsThreeRules) {
    open_work();
    std::optional<window::commands::CommandCall> row;
    // The row is found by the name of its command rather than by its label, and the whole call is
    // compared below, payload included.
    handle.update(t.app(), [&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        for (const window::commands::OverlayMenuItem& item :
             browse::folder_menu_items(app::window::hosts::browse_host(win).ref(), {}))
            if (window::commands::command_name(item.command).starts_with("assistant_")) row = item.command;
    });
    ASSERT_TRUE(row) << "the assistant is on";
    // With nothing selected, the row still carries the current folder as its one item.
    EXPECT_EQ(*row,
              window::commands::command_call("assistant_folder_menu", window::commands::payload::Items{{work()}}));

    // Runs the row's own call, so the popup read next is the one a click on that row would open.
    run(*row);
    // The empty label is the gap between the six tasks and the three rules.
    EXPECT_EQ(menu_labels(),
              (Labels{"Ask AI About This Folder…", "Summarize This Folder…", "Organize with AI…",
                      "Smart Rename and Organize…", "Reorganize from Scratch…", "Clean Up This Folder Safely…", "",
                      "AI may read it", "Only providers on this computer", "AI never reads it"}));
    // Asking uses the same action as the selection's menu, while the summary has a folder action
    // of its own.
    EXPECT_EQ(menu_command("Ask AI About This Folder…")->action, AiMenuAction::Ask);
    EXPECT_EQ(menu_command("Summarize This Folder…")->action, AiMenuAction::SummarizeFolder);
    EXPECT_EQ(menu_command("Clean Up This Folder Safely…")->items, Paths{work()});
    EXPECT_EQ(menu_command("AI never reads it")->items, Paths{work()});
}

// A rule picked in the folder's menu is written to ai.toml, replaces the folder's rule
// where it stands and leaves other folders' rules alone; the menu checks the folder's own.
TEST_F(AiMenu, TheFolderMenuSetsTheFoldersRuleInAiToml) {
    using ::quillon::ai::FolderAccess;
    using ::quillon::ai::FolderRule;
    ::quillon::ai::AiSettings settings;
    // The work folder has two rules, and the first is spelled with a trailing slash. The menu has
    // to match both spellings to the same folder, and the Docs rule must come through untouched.
    settings.folder_rules = {{work() / "Docs", FolderAccess::Never},
                             {work().string() + "/", FolderAccess::Allow},
                             {work(), FolderAccess::Never}};
    ASSERT_TRUE(::quillon::ai::write_ai_settings(ai_toml(), settings).has_value());
    open_work();
    // With no menu in the slot this gives an empty list, the same as a menu without a check mark.
    const auto checked = [&] {
        Labels out;
        if (const auto* rows = menu_rows())
            for (const window::commands::OverlayMenuItem& row : *rows)
                if (row.checked) out.push_back(row.label);
        return out;
    };
    const auto open_menu = [&] {
        // The slot is cleared and the menu opened again, so the check mark is read from freshly
        // built rows.
        in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) { win.modal->clear(); });
        run_ai(AiMenuAction::FolderMenu, {work()});
    };
    open_menu();
    // Of Allow and the later Never for the same folder, the first one is shown.
    EXPECT_EQ(checked(), Labels{"AI may read it"}) << "the folder's first rule";

    run(*menu_command("Only providers on this computer"));
    // The rule changes in its old place and keeps its spelling with the slash, the later duplicate
    // is gone, and Docs still stands before it.
    const std::vector<FolderRule> expected = {{work() / "Docs", FolderAccess::Never},
                                              {work().string() + "/", FolderAccess::LocalOnly}};
    // Read back from the file, so the rule must have been written and not just set in the hub.
    EXPECT_EQ(::quillon::ai::read_ai_settings(ai_toml()).folder_rules, expected);
    open_menu();
    EXPECT_EQ(checked(), Labels{"Only providers on this computer"});

    // A folder without a rule gets one at the end.
    in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) { win.modal->clear(); });
    // This folder is not on disk; a rule goes by the path alone.
    run_ai(AiMenuAction::FolderMenu, {work() / "Docs" / "inner"});
    // Nothing is checked although the parent Docs has a rule: the menu shows the folder's own
    // rule, not one from above.
    EXPECT_TRUE(checked().empty());
    run(*menu_command("AI never reads it"));
    EXPECT_EQ(::quillon::ai::read_ai_settings(ai_toml()).folder_rules.back(),
              (FolderRule{work() / "Docs" / "inner", FolderAccess::Never}));
    // Two rules were left after the change above, and the new one makes three.
    EXPECT_EQ(::quillon::ai::read_ai_settings(ai_toml()).folder_rules.size(), 3u);
}

TEST_F(AiMenu, TheFileMenuCarriesTheEntryWhileTheAssistantIsOn) {
    open_work();
    select({"a.txt"});
    // The facts are worked out anew on each call, so the second check sees the assistant switched
    // off.
    const auto offered = [&] { return window::commands::menu_facts(w()).ai_available; };
    EXPECT_TRUE(offered());
    switch_assistant(false);
    EXPECT_FALSE(offered());
}

// ---- The commands.

TEST_F(AiMenu, EveryCommandEmptiesTheSlotFirst) {
    open_work();
    // Puts a dialog that has nothing to do with the assistant into the slot, to show that the
    // command clears foreign content too.
    in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) { *win.modal = window::Checksum{}; });
    run_ai(AiMenuAction::RemoveFromKnowledge, at({"Docs"}));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().status_message, "Removed from Knowledge.");

    // The menus stay where they open.
    run_ai(AiMenuAction::SelectionMenu, at({"a.txt"}));
    // Here the popup is itself the result, so the slot is full again after the command.
    ASSERT_TRUE(w().modal->holds_menu());
    // The open popup is cleared in the same way as the checksum dialog was.
    run_ai(AiMenuAction::Ask, at({"a.txt"}));
    EXPECT_TRUE(w().modal->empty());
}

TEST_F(AiMenu, AskOpensThePanelOnANewChatAboutTheItemsAndSendsNothing) {
    open_with_provider();
    // Kept to tell a new chat from the old one, as its id must differ.
    const std::string before = hub().chat.id;
    const Paths three = at({"a.txt", "b.txt", "c.txt"});
    run_ai(AiMenuAction::Ask, three);

    EXPECT_TRUE(w().assistant->panel_open);
    EXPECT_NE(hub().chat.id, before);
    // The items are attached in the order they were chosen.
    EXPECT_EQ(hub().chat.attached, three);
    EXPECT_TRUE(hub().chat.messages.empty());
    EXPECT_TRUE(view().about_selection) << "the composer offers them";
    EXPECT_TRUE(t.app().read(view().composer).focus_handle.is_focused(platform()));
    // Lets queued work run before counting; a request sent a little later would otherwise go
    // unseen.
    drain();
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(AiMenu, SummarizeAsksTheQuestionThatFitsTheItems) {
    open_with_provider();
    struct Case {
        const char* what;
        AiMenuAction action;
        Paths paths;
        std::string question;
    };
    // Two actions share this question: Summarize with one folder, and the entry in the folder's
    // own menu.
    const std::string folder_question = "Summarize this folder: what it is for, what is in it, and what to do next";
    // The wording depends on what the paths are: one folder, one file, or several items, where a
    // folder among them makes no difference.
    const std::vector<Case> cases = {
        {"one folder", AiMenuAction::Summarize, at({"Docs"}), folder_question},
        {"one file", AiMenuAction::Summarize, at({"a.txt"}),
         "Summarize this file: what it is, its main points, and anything that needs action."},
        {"two items", AiMenuAction::Summarize, at({"a.txt", "Docs"}),
         "Summarize these files: what each one is and its main points."},
        {"the folder's entry", AiMenuAction::SummarizeFolder, {work()}, folder_question},
    };
    for (const Case& c : cases) {
        // Queued before the command runs, since the request may go out at once.
        server.push(scripted::answer_stream({"Done."}));
        const std::string before = hub().chat.id;
        run_ai(c.action, c.paths);
        EXPECT_NE(hub().chat.id, before) << c.what;
        // One question in the chat also shows that the questions of earlier cases stayed in their
        // own chats.
        EXPECT_EQ(questions(), Labels{c.question}) << c.what;
        EXPECT_EQ(hub().chat.attached, c.paths) << c.what;
        // Waits for the answer to end, so the next case starts with no answer running.
        ASSERT_TRUE(settle([&] { return !hub().answer_control; })) << c.what;
        const auto requests = server.requests();
        EXPECT_TRUE(
            std::ranges::any_of(requests, [&](const auto& r) { return r.body.find(c.question) != std::string::npos; }))
            << c.what << ": the model was asked";
    }
}

TEST_F(AiMenu, WithTheAssistantOffTheAskingCommandsOnlyOpenThePanel) {
    open_work();
    // Switched off before the command, with the window already open, so the command itself has to
    // notice it.
    switch_assistant(false);
    const std::string before = hub().chat.id;
    run_ai(AiMenuAction::Summarize, at({"a.txt"}));
    EXPECT_TRUE(w().assistant->panel_open);
    // The same id means that the command did not start a chat, in contrast to the tests with the
    // assistant on.
    EXPECT_EQ(hub().chat.id, before);
    EXPECT_TRUE(questions().empty());
    EXPECT_FALSE(view().about_selection);
}

TEST_F(AiMenu, ExtractTextReadsThePicturesIntoAFreshChatInThePanel) {
    open_work();
    const std::string before = hub().chat.id;
    run_ai(AiMenuAction::ExtractTextMany, at({"one.png", "two.JPG"}));
    EXPECT_TRUE(w().assistant->panel_open);
    EXPECT_NE(hub().chat.id, before);
    EXPECT_TRUE(hub().chat.attached.empty()) << "no items: the pictures are read, not attached";
    // One question and one answer for the whole batch, whatever the number of pictures.
    ASSERT_EQ(hub().chat.messages.size(), 2u);
    EXPECT_EQ(hub().chat.messages[0].who, ::quillon::ai::ChatAuthor::User);
    EXPECT_EQ(hub().chat.messages[1].tools.size(), 2u) << "one step per picture";
    // Ends the reading, so it does not run on into the second half of the test.
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::stop_answer(h, cx); });

    run_ai(AiMenuAction::ExtractText, at({"one.png"}));
    // Two messages again, not four, so the second command also began a fresh chat.
    ASSERT_EQ(hub().chat.messages.size(), 2u);
    // With a single picture the answer keeps its path, which save_answer_text needs to place the
    // text file beside it.
    EXPECT_EQ(hub().chat.messages[1].ocr, work() / "one.png");
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::stop_answer(h, cx); });
}

TEST_F(AiMenu, OrganizeSelectionPlansOnlyTheChosenItemsOfTheirFolder) {
    open_with_provider();
    // The scripted plan names the items by number, 1 to 3, matching the three chosen below.
    server.push(scripted::answer_stream({R"({"folders":[{"name":"Notes","items":[1,2,3]}]})"}));
    const std::string before = hub().chat.id;
    // Files and a folder together, with b.txt and the pictures left out on purpose.
    run_ai(AiMenuAction::OrganizeSelection, at({"a.txt", "c.txt", "Docs"}));
    EXPECT_NE(hub().chat.id, before) << "a fresh chat first";
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->kind, ai::hub::FolderTaskKind::Organize);
    // The task works on the parent that the items share, not on one of the items.
    EXPECT_EQ(hub().task->folder, work());
    // Waits until the request has been served as well as counted, so its body can be read below.
    ASSERT_TRUE(settle([&] { return server.request_count() == 1 && server.in_flight() == 0; }));
    const std::string sent = server.requests().front().body;
    // The names are searched together with the ">" that precedes them in the request, so a bare
    // mention elsewhere does not count.
    for (const char* name : {">a.txt", ">c.txt", ">Docs"}) EXPECT_NE(sent.find(name), std::string::npos) << name;
    // These lie in the same folder but were not chosen, so the model must not be told of them.
    for (const char* name : {">b.txt", ">one.png"}) EXPECT_EQ(sent.find(name), std::string::npos) << name;
    // Gives the task time to end or become ready before the test closes. The result is not
    // checked, as the request was the point.
    settle([&] { return !hub().task || hub().task->stage == ai::hub::TaskStage::Ready; });
}

TEST_F(AiMenu, TheFolderCommandsStartTheirTasksOnANewChat) {
    open_work();
    struct Case {
        AiMenuAction action;
        ai::hub::FolderTaskKind kind;
    };
    // Each action is run on Docs while the window shows its parent, so the folder must come from
    // the command's paths.
    for (const Case& c : {Case{AiMenuAction::Organize, ai::hub::FolderTaskKind::Organize},
                          Case{AiMenuAction::Tidy, ai::hub::FolderTaskKind::Tidy},
                          Case{AiMenuAction::Reorganize, ai::hub::FolderTaskKind::Reorganize},
                          Case{AiMenuAction::CleanUp, ai::hub::FolderTaskKind::Cleanup}}) {
        const std::string before = hub().chat.id;
        run_ai(c.action, at({"Docs"}));
        EXPECT_NE(hub().chat.id, before);
        ASSERT_TRUE(hub().task);
        EXPECT_EQ(hub().task->kind, c.kind);
        EXPECT_EQ(hub().task->folder, work() / "Docs");
        // Frees the task slot for the next action in the loop.
        in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::cancel_task(h, cx); });
    }
}

TEST_F(AiMenu, RenameStartsAFreshChatAndHandsTheFirstFiftyToTheRenameTask) {
    open_with_provider();
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx&) {
        // Puts a message into the old chat, so that the empty chat below proves a new one was
        // started.
        h.chat.messages.push_back({.who = ::quillon::ai::ChatAuthor::User, .text = "Earlier question"});
    });
    Paths many;
    // More than twice the limit of fifty. The files are not created; the command gets along with
    // their paths.
    for (int i = 0; i < 120; ++i) many.push_back(work() / ("n" + std::to_string(i) + ".txt"));
    const std::string before = hub().chat.id;
    run_ai(AiMenuAction::Rename, many);
    EXPECT_NE(hub().chat.id, before);
    EXPECT_TRUE(hub().chat.messages.empty());
    EXPECT_EQ(w().status_message, "Asking AI for names…");
    ASSERT_TRUE(hub().task);
    EXPECT_EQ(hub().task->kind, ai::hub::FolderTaskKind::Rename);
    // The cut is made before the task starts, so its total is already 50 of the 120.
    EXPECT_EQ(hub().task->total, 50u);

    ASSERT_TRUE(settle([&] { return server.request_count() == 1; })) << "the model was asked";
    const std::string sent = server.requests().front().body;
    EXPECT_NE(sent.find("n0.txt"), std::string::npos);
    // Counting from n0, n49 is the fiftieth item and the last one sent; n50 is the first one left
    // out.
    EXPECT_NE(sent.find("n49.txt"), std::string::npos);
    EXPECT_EQ(sent.find("n50.txt"), std::string::npos);
    in_hub([](ai::hub::AiHub& h, ai::hub::HubCx& cx) { ai::hub::cancel_task(h, cx); });
}

TEST_F(AiMenu, FindAppsOpensTheAppsSheetForTheFilesKind) {
    open_work();
    // A dialog is open beforehand, so the sheet has to take its place in the slot.
    in_window([](QuillonWindow& win, uikit::Window&, MenuTestCx&) { *win.modal = window::Checksum{}; });
    run_ai(AiMenuAction::FindApps, {work() / "Report.PDF"});
    const ai::apps_sheet::AppsSheet* sheet = window::dialogs::apps_sheet_in(*w().modal);
    ASSERT_NE(sheet, nullptr);
    // The sheet keeps the extension in lower case and without its dot: "Report.PDF" gives "pdf".
    EXPECT_EQ(sheet->ext, "pdf");

    // A name without an extension opens no sheet. The earlier sheet is gone all the same, because
    // the slot is emptied first, and the status line gives the reason.
    run_ai(AiMenuAction::FindApps, {work() / "Makefile"});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().status_message, "This file has no type to look up.");
}

TEST_F(AiMenu, KnowledgeIsAddedForTheItemsFoldersAndRemoved) {
    open_work();
    run_ai(AiMenuAction::AddToKnowledge, at({"a.txt"}));
    EXPECT_EQ(knowledge_folders(), Paths{work()}) << "a file adds its folder";
    // The wording is left open here; it just has to say something.
    EXPECT_FALSE(w().status_message.empty());

    // Emptied first, because the work folder added above already covers Docs and would hide
    // whether Docs gets an entry of its own.
    set_knowledge_folders({});
    run_ai(AiMenuAction::AddToKnowledge, at({"Docs"}));
    EXPECT_EQ(knowledge_folders(), Paths{work() / "Docs"}) << "a folder adds itself";

    run_ai(AiMenuAction::RemoveFromKnowledge, at({"Docs"}));
    EXPECT_EQ(w().status_message, "Removed from Knowledge.");
}

}  // namespace
}  // namespace quillon::app::testing
