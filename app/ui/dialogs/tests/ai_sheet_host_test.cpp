// The assistant's sheets in the dialog host on the test platform, over a main window with
// the assistant on: each drawn by its own render in the dim layer, the trash sheet the
// host draws itself, and what confirm, Cancel and Escape do with each.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/organize/plan.h"
#include "app/ai/provider_form/form.h"
#include "app/files/job_lists.h"
#include "app/settings/desktop_animations.h"
#include "app/tests/test_support.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/window/hosts/ai_host.h"
#include "dialog_host_fixture.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ui::dialogs {
namespace {

namespace stdfs = std::filesystem;
using namespace quillon::uikit;
using namespace std::chrono_literals;
using app::window::QuillonWindow;
using host_tests::DialogHost;
using host_tests::near;

// Fixture for sheets in a real main window. Tests put a sheet in the slot with store_sheet or
// open_plan, drive it by clicks, keys or cancel_by_handler, then look at the slot, the elements
// drawn, the hub's task and the files on disk.
class AiSheetHost : public DialogHost {
protected:
    void SetUp() override {
        // The flag is shared by the whole process, so its value is saved before
        // set_desktop_animations_off changes it, and TearDown puts it back for later tests.
        animations_were_off_ = app::settings::animations_off.load();
        // All before the window opens: the assistant on, its tours seen, the Trash in the
        // test's folder and the sheets standing still where they are drawn.
        env.keep("XDG_DATA_HOME");
        env.set("XDG_DATA_HOME", dir.path() / "data");
        app::testing::write_file(state_file(), "tour = \"done\"\nai_tour = \"seen\"\n");
        app::testing::write_file(settings_file(), "ai_enabled = true\n");
        set_desktop_animations_off(true);
        // The assistant's trash request acts on the items of the folder shown.
        start_folder = work();
        DialogHost::SetUp();
        ASSERT_TRUE(w().assistant->hub.has_value());
        // The count of held sheets is global, so tests compare against this starting value: one
        // open sheet reads held_before_ + 1, a freed one held_before_.
        held_before_ = ai_sheets_held();
    }
    void TearDown() override {
        app::settings::animations_off.store(animations_were_off_);
        DialogHost::TearDown();
    }

    // Changes the main window from inside an app update, marks it for redraw and draws a frame, so
    // that the caller can look up elements at once.
    void in_main(const std::function<void(QuillonWindow&, WindowCx&)>& fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) {
            fn(win, cx);
            cx.notify();
        });
        frame();
    }
    void store_sheet(AiSheetVariant sheet) { store(make_ai_sheet(std::move(sheet))); }
    // Opens an organize plan with a single group, the folder "Notes", and one move for each name.
    // The order of the names gives the element ids: the first name is "ai-plan-0-0".
    void open_plan(std::vector<std::string> names) {
        ::quillon::ai::PlanGroup group;
        group.folder = "Notes";
        std::vector<ai::organize::PlanEntry> entries;
        for (const std::string& name : names) {
            group.moves.push_back({name, std::nullopt});
            entries.push_back({name, 1, false});
        }
        in_main([&](QuillonWindow& win, WindowCx&) {
            ai::organize::open_organize_plan(window::hosts::ai_host(win).ref(), work(), {std::move(group)},
                                             std::move(entries), false, false);
        });
    }
    // Calls the cancel handler directly, which also works where the sheet draws no Cancel button,
    // as in the list stage of the apps sheet.
    void cancel_by_handler() {
        in_main([&](QuillonWindow& win, WindowCx& cx) { cancel_dialog(win, host_window(), cx); });
    }

    const ai::hub::AiHub& hub() { return t.app().read(w().assistant->hub.value()); }
    // Starts a folder task on the work folder and hands the hub a stop token in the same update.
    // The token is returned so that a test can still ask whether it was stopped after the hub has
    // dropped the task.
    std::shared_ptr<ai::hub::StopControl> begin_task(ai::hub::FolderTaskKind kind) {
        auto token = ai::hub::StopControl::create();
        t.app().update(w().assistant->hub.value(), [&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
            ai::hub::begin_task(h, cx, kind, work(), 3, ai::hub::TaskStage::Planning);
            ai::hub::hold_task_token(h, token);
        });
        t.run_until_parked();
        return token;
    }

    // Polls with real sleeps, since file work does not finish just by running the parked tasks.
    // 2500 rounds of 2 ms give at least 5 s before it fails. The condition is tested once more
    // after the loop, so a success in the last round still counts.
    [[nodiscard]] ::testing::AssertionResult wait_for(const std::function<bool()>& done) {
        for (int round = 0; round < 2500 && !done(); ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited in vain";
    }
    // Gives background work a moment to do what it would.
    void settle() {
        // 50 rounds of 2 ms make at least 100 ms. Checks that nothing happened need this wait, as
        // they would otherwise pass before the work had a chance to run.
        for (int round = 0; round < 50; ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
    }
    // Text checks compare the accessible name of an element, not its painted glyphs.
    std::string text(const ElementId& id) { return found(id).accessible_name; }
    // Follows the desktop trash layout, where trashed items lie in Trash/files under
    // XDG_DATA_HOME, which SetUp points at the test's folder.
    stdfs::path trashed(std::string_view name) { return dir.path() / "data" / "Trash" / "files" / name; }

    std::size_t held_before_ = 0;
    bool animations_were_off_ = false;
};

// An apps sheet in its review stage with one added app. The applying flag stands for a save under
// way, which decides whether Cancel goes back to the list or closes the sheet.
AppsSheet apps_in_review(bool applying) {
    AppsSheet sheet;
    sheet.ext = "pdf";
    ::quillon::ai::App app;
    app.name = "Reader";
    app.url = "https://reader.example";
    app.types = {"pdf"};
    sheet.review_rows = {{::quillon::ai::app_change::Added{app}, true}};
    sheet.reviewing = true;
    sheet.applying = applying;
    return sheet;
}

IntentTrash trash_of(std::vector<stdfs::path> paths) {
    return IntentTrash{std::move(paths), {}};
}

// ---- The trash sheet the host draws itself.

TEST_F(AiSheetHost, TheTrashSheetNamesTwelveItemsThenCountsTheRest) {
    struct Case {
        std::size_t paths;
        const char* title;
        std::optional<std::string> more;
    };
    // The cases sit on both sides of the limit of twelve lines: 12 paths fill it with no
    // remainder, 13 leave 13 - 12 = 1 and 40 leave 40 - 12 = 28. One path also covers the singular
    // title.
    const Case cases[] = {
        {1, "Move 1 item to the Trash?", std::nullopt},
        {12, "Move 12 items to the Trash?", std::nullopt},
        {13, "Move 13 items to the Trash?", "and 1 more"},
        {40, "Move 40 items to the Trash?", "and 28 more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths);
        std::vector<stdfs::path> paths;
        for (std::size_t i = 0; i < c.paths; ++i) paths.push_back(work() / ("item-" + std::to_string(i) + ".txt"));
        store_sheet(trash_of(std::move(paths)));
        EXPECT_EQ(text("ai-sheet-title"), c.title);
        const std::size_t lines = std::min<std::size_t>(c.paths, 12);
        for (std::size_t i = 0; i < lines; ++i)
            EXPECT_EQ(text(ElementId("ai-trash-line", i)), "item-" + std::to_string(i) + ".txt");
        EXPECT_FALSE(find(ElementId("ai-trash-line", lines)));
        if (c.more)
            EXPECT_EQ(text("ai-trash-more"), *c.more);
        else
            EXPECT_FALSE(find("ai-trash-more"));
    }
}

TEST_F(AiSheetHost, TheTrashSheetShowsLastNamesAndAnEmptyLineWhereThereIsNone) {
    const std::string long_name = std::string(300, 'n') + ".txt";
    // The root and a path ending in ".." have no name to show, a trailing slash is ignored so that
    // "photos" remains, and a byte that is not valid UTF-8 becomes the replacement character. The
    // last path is for the width check below.
    store_sheet(trash_of({"/", "/w/photos/", stdfs::path("/w/caf\xff.txt"), "/w/a/..", "/w/" + long_name}));
    EXPECT_EQ(text(ElementId("ai-trash-line", 0)), "");
    EXPECT_EQ(text(ElementId("ai-trash-line", 1)), "photos");
    EXPECT_EQ(text(ElementId("ai-trash-line", 2)), "caf\uFFFD.txt");
    EXPECT_EQ(text(ElementId("ai-trash-line", 3)), "");
    // The empty lines keep their place: each line stands under the one before.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_LT(found(ElementId("ai-trash-line", i - 1)).bounds.origin.y,
                  found(ElementId("ai-trash-line", i)).bounds.origin.y);
    // A name too long for the sheet stays on one line inside it.
    const Bounds<float> card = found("ai-trash-sheet").bounds;
    const Bounds<float> long_line = found(ElementId("ai-trash-line", 4)).bounds;
    EXPECT_EQ(text(ElementId("ai-trash-line", 4)), long_name);
    EXPECT_LE(long_line.origin.x + long_line.size.width, card.origin.x + card.size.width);
    // The height of a single line; a name that wrapped would make the element taller.
    EXPECT_NEAR(long_line.size.height, 18, 0.5);
}

TEST_F(AiSheetHost, TheTrashSheetIsADestructiveSheetUnderTheAssistantsMark) {
    // The confirm colour depends on the theme, so both are drawn and each is compared with its own
    // palette.
    for (const settings::Theme theme : {settings::Theme::light, settings::Theme::dark}) {
        store(make_ai_sheet(trash_of({work() / "a.txt"})), theme);
        const FoundElement& card = found("ai-trash-sheet");
        EXPECT_FLOAT_EQ(card.bounds.size.width, 440);
        EXPECT_TRUE(find("ai-mark-sheet"));
        EXPECT_EQ(text("dialog-confirm"), "Move to Trash");
        EXPECT_EQ(text("dialog-cancel"), "Cancel");
        const FoundElement& confirm = found("dialog-confirm");
        ASSERT_FALSE(confirm.quads.empty());
        const bool dark = theme == settings::Theme::dark;
        EXPECT_TRUE(near(confirm.quads.front().background.solid, to_hsla(dialog_colours(dark).confirm_danger)));
        // Enabled: full strength.
        EXPECT_NEAR(confirm.quads.front().background.solid.a, 1.0f, 1e-3);
        // The sheet brings its own card, so the ordinary dialog card must not be drawn as well.
        EXPECT_FALSE(find("dialog-card"));
    }
}

TEST_F(AiSheetHost, ConfirmingTheTrashSheetTrashesExactlyItsItemsAndFreesIt) {
    // The third file is not in the sheet; it shows that confirming acts on the listed paths and
    // not on the whole folder.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) app::testing::write_file(work() / name, name);
    store_sheet(trash_of({work() / "a.txt", work() / "b.txt"}));
    EXPECT_EQ(ai_sheets_held(), held_before_ + 1);
    click("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
    // The sheet is freed as soon as confirm is handled, before the wait for the files below, so
    // the trash work cannot depend on the sheet's own list of paths.
    EXPECT_EQ(ai_sheets_held(), held_before_);
    // Trashing runs in the background, so both files are awaited before the checks on the work
    // folder.
    ASSERT_TRUE(wait_for([&] { return stdfs::exists(trashed("a.txt")) && stdfs::exists(trashed("b.txt")); }));
    EXPECT_TRUE(stdfs::exists(trashed("a.txt")));
    EXPECT_TRUE(stdfs::exists(trashed("b.txt")));
    EXPECT_FALSE(stdfs::exists(work() / "a.txt"));
    EXPECT_FALSE(stdfs::exists(work() / "b.txt"));
    EXPECT_TRUE(stdfs::exists(work() / "c.txt"));
    EXPECT_FALSE(stdfs::exists(trashed("c.txt")));
}

// ---- Confirm.

TEST_F(AiSheetHost, AnOrganizePlanConfirmsOnlyWithAnItemChosen) {
    for (const char* name : {"a.txt", "b.txt"}) app::testing::write_file(work() / name, name);
    open_plan({"a.txt", "b.txt"});
    click("ai-plan-select-none");
    click("dialog-confirm");
    // Nothing chosen: the sheet stays as it was and nothing moves.
    ASSERT_NE(open_ai_sheet<OrganizePlan>(*w().modal), nullptr);
    EXPECT_EQ(ai::organize::chosen_in_plan(*open_ai_sheet<OrganizePlan>(*w().modal)), 0u);
    EXPECT_TRUE(find("ai-organize-sheet"));
    settle();
    // Both lists are checked because a job wrongly started could still be waiting or already be
    // running.
    EXPECT_TRUE(w().jobs->lists.waiting.empty() && w().jobs->lists.running.empty());
    EXPECT_FALSE(stdfs::exists(work() / "Notes"));

    // Selects the first item of the first group, a.txt, which leaves b.txt out and makes the plan
    // confirmable.
    click("ai-plan-0-0");
    EXPECT_EQ(ai::organize::chosen_in_plan(*open_ai_sheet<OrganizePlan>(*w().modal)), 1u);
    click("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(ai_sheets_held(), held_before_);
    ASSERT_TRUE(wait_for([&] { return stdfs::exists(work() / "Notes" / "a.txt"); }));
    EXPECT_TRUE(stdfs::exists(work() / "Notes" / "a.txt"));
    EXPECT_TRUE(stdfs::exists(work() / "b.txt"));
    EXPECT_FALSE(stdfs::exists(work() / "Notes" / "b.txt"));
}

// ---- Cancel and Escape.

TEST_F(AiSheetHost, TheAppsReviewGoesBackToItsListOnCancelAndEscapeThenCancelCloses) {
    store_sheet(apps_in_review(false));
    // The sheet holds the focus while open; the later checks use this to tell a step back within
    // the sheet from a close, which returns the focus to the main view.
    ASSERT_FALSE(main_focus_has_it());
    click("dialog-cancel");
    const AppsSheet* sheet = open_ai_sheet<AppsSheet>(*w().modal);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->reviewing);
    // Stepping back changes the stage and leaves the reviewed rows in place.
    EXPECT_EQ(sheet->review_rows.size(), 1u);
    EXPECT_FALSE(main_focus_has_it());
    // The list stage is drawn: its title, and no Back button.
    EXPECT_EQ(text("ai-sheet-title"), "Apps for .pdf files");
    EXPECT_FALSE(find("dialog-cancel"));

    // Puts the same sheet back in its review stage by setting the flag directly, so that Escape is
    // tried from the same start as Cancel.
    in_main([](QuillonWindow& win, WindowCx&) { open_ai_sheet<AppsSheet>(*win.modal)->reviewing = true; });
    EXPECT_TRUE(find("dialog-cancel"));
    EXPECT_TRUE(key("escape"));
    // Looked up afresh, since handling the key could have emptied or refilled the slot and left
    // the earlier pointer dangling.
    sheet = open_ai_sheet<AppsSheet>(*w().modal);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->reviewing);
    EXPECT_FALSE(main_focus_has_it());
    EXPECT_EQ(ai_sheets_held(), held_before_ + 1);

    // In the list stage Cancel closes it.
    cancel_by_handler();
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
    EXPECT_EQ(ai_sheets_held(), held_before_);
}

TEST_F(AiSheetHost, TheAppsReviewClosesOnCancelWhileItsSaveRuns) {
    // With a save running, Cancel does not step back to the list as it does in the test above: one
    // call closes the sheet.
    store_sheet(apps_in_review(true));
    cancel_by_handler();
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(main_focus_has_it());
}

TEST_F(AiSheetHost, CancelOnAFolderTasksSheetStopsItsTaskThenCloses) {
    struct Case {
        const char* name;
        ai::hub::FolderTaskKind kind;
        std::function<void()> open;
    };
    // Each sheet is paired with the kind of task it belongs to, as cancelling must stop that task.
    const Case cases[] = {
        {"organize", ai::hub::FolderTaskKind::Organize, [&] { open_plan({"a.txt"}); }},
        {"clean-up", ai::hub::FolderTaskKind::Cleanup, [&] { store_sheet(CleanupSheet{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto token = begin_task(c.kind);
        c.open();
        ASSERT_FALSE(main_focus_has_it());
        click("dialog-cancel");
        // Both ends are checked: the hub has let go of the task, and the work holding the token
        // has been told to stop.
        EXPECT_FALSE(hub().task.has_value());
        EXPECT_TRUE(token->is_stopped());
        EXPECT_TRUE(w().modal->empty());
        EXPECT_TRUE(main_focus_has_it());
        // Once: a task begun after the sheet closed runs on through later frames.
        auto next = begin_task(c.kind);
        frame();
        EXPECT_TRUE(hub().task.has_value());
        EXPECT_FALSE(next->is_stopped());
        // The closed sheet gave the focus to the main view; it is dropped here so that the next
        // case does not start with it.
        host_window().blur();
    }
}

TEST_F(AiSheetHost, CancelOnTheOtherSheetsLeavesTheFolderTaskRunning) {
    // The counterpart of the test above: the trash and apps sheets have no folder task of their
    // own, so closing them must leave a running one alone. The apps sheet is stored with its save
    // running so that one cancel closes it.
    auto token = begin_task(ai::hub::FolderTaskKind::Organize);
    store_sheet(trash_of({work() / "a.txt"}));
    click("dialog-cancel");
    EXPECT_TRUE(w().modal->empty());
    store_sheet(apps_in_review(true));
    cancel_by_handler();
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(hub().task.has_value());
    EXPECT_FALSE(token->is_stopped());
}

// ---- The slot.

TEST_F(AiSheetHost, ADialogOrMenuOpenedOverASheetDropsItAndConfirmsNothing) {
    app::testing::write_file(work() / "a.txt", "a");
    const std::function<void()> openers[] = {
        [&] { store_sheet(trash_of({work() / "a.txt"})); },
        [&] { open_plan({"a.txt"}); },
        [&] { store_sheet(apps_in_review(false)); },
        [&] { store_sheet(CleanupSheet{}); },
        [&] {
            in_main([](QuillonWindow& win, WindowCx& cx) {
                ai::provider_form::open_provider_form(app::window::hosts::ai_host(win, cx).ref(), std::nullopt);
            });
        },
    };
    // Alternates what takes the slot: the first, third and fifth sheets are replaced by a dialog,
    // the second and fourth by a menu.
    bool menu = false;
    for (const std::function<void()>& open : openers) {
        open();
        EXPECT_EQ(ai_sheets_held(), held_before_ + 1);
        if (menu)
            store(app::window::commands::OverlayMenu{});
        else
            store(app::window::DeleteImmediately{{work() / "b.txt"}});
        menu = !menu;
        // The slot owns the sheet, so storing another value frees it at once, with no cancel or
        // confirm in between.
        EXPECT_EQ(ai_sheets_held(), held_before_);
    }
    // Without this wait the checks below could pass before a wrongly confirmed sheet had moved or
    // trashed anything.
    settle();
    EXPECT_FALSE(logs.contains("confirm_modal"));
    EXPECT_TRUE(stdfs::exists(work() / "a.txt"));
    EXPECT_FALSE(stdfs::exists(work() / "Notes"));
    EXPECT_FALSE(stdfs::exists(trashed("a.txt")));
}

TEST_F(AiSheetHost, EachSheetIsDrawnByItsOwnRenderInTheDimLayer) {
    *build = [](QuillonWindow& win, Window& window, WindowCx& cx) {
        // The window's content is replaced by a bare full-size box with just the dialog layer, so
        // what is found comes from that layer.
        Box root;
        root.size_full();
        add_dialog_layer(root, win, window, cx);
        return Element(std::move(root));
    };
    struct Case {
        const char* id;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"ai-provider-sheet",
         [&] {
             in_main([](QuillonWindow& win, WindowCx& cx) {
                 ai::provider_form::open_provider_form(app::window::hosts::ai_host(win, cx).ref(), std::nullopt);
             });
         }},
        {"ai-organize-sheet", [&] { open_plan({"a.txt"}); }},
        {"ai-apps-sheet", [&] { store_sheet(apps_in_review(false)); }},
        {"ai-cleanup-sheet", [&] { store_sheet(CleanupSheet{}); }},
        {"ai-trash-sheet", [&] { store_sheet(trash_of({work() / "a.txt"})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Nothing is cleared between cases: each sheet takes the slot from the one before.
        c.open();
        const FoundElement& sheet = found(c.id);
        const Bounds<float> dim = found("dialog-dim").bounds;
        // The four comparisons hold each edge of the sheet inside the dim layer, so a sheet drawn
        // outside it or larger than it fails.
        EXPECT_GE(sheet.bounds.origin.x, dim.origin.x);
        EXPECT_GE(sheet.bounds.origin.y, dim.origin.y);
        EXPECT_LE(sheet.bounds.origin.x + sheet.bounds.size.width, dim.origin.x + dim.size.width);
        EXPECT_LE(sheet.bounds.origin.y + sheet.bounds.size.height, dim.origin.y + dim.size.height);
        // Neither the card nor the title of an ordinary dialog may appear, which would mean that
        // the sheet went through the common dialog drawing too.
        EXPECT_FALSE(find("dialog-card"));
        EXPECT_FALSE(find("dialog-title"));
    }
}

}  // namespace
}  // namespace quillon::app::ui::dialogs
