// The assistant's sheets confirmed in a main window with its hub: the organize plan, the
// typed request's trash sheet, and the folder task cancelled behind a dismissed sheet.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/organize/plan.h"
#include "app/tests/listing_settled.h"
#include "app/tests/window_fixture.h"
#include "app/ui/dialogs/ai_sheet.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/ai_host.h"
#include "core/log.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using window::QuillonWindow;
using SheetWindowCx = uikit::Ctx<QuillonWindow>;

// Opens a real main window on a folder with one file, "a.txt", with the assistant switched on. The
// tests put a sheet into the modal slot of that window, confirm or dismiss it, and then look at
// the files on disk and at the hub.
class SheetConfirm : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        env.keep("XDG_DATA_HOME");
        // The trash of the desktop lies below this folder, so trashed files end up inside the test
        // folder, where the trash test looks for them.
        env.set("XDG_DATA_HOME", dir.path() / "data");
        write_file(state_file(), "tour = \"done\"\nai_tour = \"seen\"\n");
        // Written and reloaded before the window is opened, so that the window starts with the
        // assistant on.
        write_file(settings_file(), "ai_enabled = true\n");
        reload_settings();
        write_file(work() / "a.txt", "a");
        handle = open(work());
        // The file is there before the window opens, but the listing is read in the background.
        // Waiting here lets each test start from a window that already shows it.
        ASSERT_TRUE(wait_for([&] { return listing_settled(w().tab); }));
        ASSERT_TRUE(listing_settled(w().tab));
    }

    const QuillonWindow& w() { return window(handle); }
    // Needs a hub in the window: `value()` throws without one, so it cannot be used while a test
    // has taken the hub out.
    const ai::hub::AiHub& hub() { return t.app().read(w().assistant->hub.value()); }
    void in_window(const std::function<void(QuillonWindow&, uikit::Window&, SheetWindowCx&)>& fn) {
        handle.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, SheetWindowCx& cx) { fn(win, ui, cx); });
        t.run_until_parked();
    }
    void confirm() {
        in_window([](QuillonWindow& win, uikit::Window& ui, SheetWindowCx& cx) {
            window::dialogs::confirm_modal(win, ui, cx);
        });
    }
    // Tries up to 2500 times with 2 ms between, about 5 s and the time of the work itself. The
    // condition is tested before the first sleep, so one that already holds costs nothing.
    [[nodiscard]] ::testing::AssertionResult wait_for(const std::function<bool()>& done) {
        for (int round = 0; round < 2500 && !done(); ++round) {
            std::this_thread::sleep_for(2ms);
            t.run_until_parked();
        }
        if (done()) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waited in vain";
    }
    // Opens a plan with a single move, "a.txt" into the folder "Notes". The name has to be that of
    // the file written in the set-up, or confirming would have nothing to move.
    void open_plan() {
        in_window([&](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
            ::quillon::ai::PlanGroup group;
            group.folder = "Notes";
            group.moves.push_back({"a.txt", std::nullopt});
            ai::organize::open_organize_plan(window::hosts::ai_host(win).ref(), work(), {std::move(group)},
                                             {{"a.txt", 1, false}}, false, false);
        });
    }
    // Starts a task in the hub and then hands it the stop token, which belongs to the task already
    // begun. The caller shares the token and can still ask whether it was stopped after the hub
    // has let the task go.
    std::shared_ptr<ai::hub::StopControl> begin_task(ai::hub::FolderTaskKind kind) {
        auto token = ai::hub::StopControl::create();
        t.app().update(w().assistant->hub.value(), [&](ai::hub::AiHub& h, ai::hub::HubCx& cx) {
            ai::hub::begin_task(h, cx, kind, work(), 3, ai::hub::TaskStage::Planning);
            ai::hub::hold_task_token(h, token);
        });
        t.run_until_parked();
        return token;
    }
    void cancel_sheet_task() {
        in_window(
            [](QuillonWindow& win, uikit::Window&, SheetWindowCx& cx) { window::dialogs::cancel_sheet_task(win, cx); });
    }

    window::MainWindowHandle handle;
};

TEST_F(SheetConfirm, AnOrganizePlanWithNothingChosenStaysAndMovesNothing) {
    open_plan();
    in_window([](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
        ai::organize::set_plan_selection(window::hosts::ai_host(win).ref(), false);
    });
    confirm();
    // The sheet is still the plan, so the user can choose again; confirming an empty choice
    // neither closes it nor touches the file.
    EXPECT_NE(ui::dialogs::open_ai_sheet<ai::organize::OrganizePlan>(*w().modal), nullptr);
    EXPECT_TRUE(stdfs::exists(work() / "a.txt"));

    in_window([](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
        ai::organize::set_plan_selection(window::hosts::ai_host(win).ref(), true);
    });
    confirm();
    EXPECT_TRUE(w().modal->empty());
    // The sheet closes at once, but the move goes on after it, so the new place has to be waited
    // for.
    ASSERT_TRUE(wait_for([&] { return stdfs::exists(work() / "Notes" / "a.txt"); }));
    EXPECT_TRUE(stdfs::exists(work() / "Notes" / "a.txt"));
    EXPECT_FALSE(stdfs::exists(work() / "a.txt"));
    // No sheet is held any longer, which shows that the confirmed one was released and not just
    // taken out of the slot.
    EXPECT_EQ(ui::dialogs::ai_sheets_held(), 0u);
}

TEST_F(SheetConfirm, TheTrashSheetMovesItsItemsToTheTrash) {
    in_window([&](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
        // The sheet is built by hand, so the test covers only its confirmation and not the typed
        // request that leads to it.
        ui::dialogs::IntentTrash sheet;
        sheet.paths.push_back(work() / "a.txt");
        *win.modal = ui::dialogs::make_ai_sheet(std::move(sheet));
    });
    confirm();
    EXPECT_TRUE(w().modal->empty());
    ASSERT_TRUE(wait_for([&] { return !stdfs::exists(work() / "a.txt"); }));
    EXPECT_FALSE(stdfs::exists(work() / "a.txt"));
    // Being gone from the folder would also fit a plain delete; the copy in the trash shows that
    // the file was kept.
    EXPECT_TRUE(stdfs::exists(dir.path() / "data/Trash/files/a.txt"));
    EXPECT_EQ(ui::dialogs::ai_sheets_held(), 0u);
}

TEST_F(SheetConfirm, DismissingAFolderTasksSheetCancelsTheTaskOnce) {
    // Another sheet in the slot leaves the task running.
    auto token = begin_task(ai::hub::FolderTaskKind::Organize);
    // A trash sheet does not belong to the folder task, so dismissing it must not stop work that
    // runs beside it.
    in_window([&](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
        *win.modal = ui::dialogs::make_ai_sheet(ui::dialogs::IntentTrash{});
    });
    cancel_sheet_task();
    EXPECT_TRUE(hub().task.has_value());
    EXPECT_FALSE(token->is_stopped());

    // The plan takes the place of the trash sheet and does belong to the organize task. Dismissing
    // it clears the task from the hub and also stops the token, which the work itself watches.
    open_plan();
    cancel_sheet_task();
    EXPECT_FALSE(hub().task.has_value());
    EXPECT_TRUE(token->is_stopped());

    auto cleanup = begin_task(ai::hub::FolderTaskKind::Cleanup);
    in_window([&](QuillonWindow& win, uikit::Window&, SheetWindowCx&) {
        *win.modal = ui::dialogs::make_ai_sheet(ai::cleanup::CleanupSheet{});
    });
    cancel_sheet_task();
    EXPECT_FALSE(hub().task.has_value());
    EXPECT_TRUE(cleanup->is_stopped());
    // Once cancelled, nothing more happens.
    cancel_sheet_task();
    EXPECT_FALSE(hub().task.has_value());

    // An empty slot does nothing either.
    auto other = begin_task(ai::hub::FolderTaskKind::Organize);
    // The task is of the right kind this time, but no sheet is there to tie the dismissal to it,
    // so it goes on.
    in_window([](QuillonWindow& win, uikit::Window&, SheetWindowCx&) { *win.modal = {}; });
    cancel_sheet_task();
    EXPECT_TRUE(hub().task.has_value());
    EXPECT_FALSE(other->is_stopped());
}

// A window without its hub cannot stop the task its sheet showed: it says so and logs it.
TEST_F(SheetConfirm, DismissingASheetWithoutAHubSaysNoTaskWasStopped) {
    open_plan();
    log::ScopedLogCapture logs;
    std::optional<uikit::Handle<ai::hub::AiHub>> kept;
    // Takes the hub out of the window while the plan is open, and keeps the handle so that it can
    // be put back at the end.
    in_window(
        [&](QuillonWindow& win, uikit::Window&, SheetWindowCx&) { kept = std::exchange(win.assistant->hub, {}); });
    cancel_sheet_task();
    // Compared with the catalogue and not with a fixed text, so a new wording there does not break
    // the test.
    EXPECT_EQ(w().status_message, settings::copy_text(w().catalog, "ai", "task_not_stopped"));
    EXPECT_TRUE(
        logs.contains("no folder task was stopped: this window has no assistant hub", "quillon::dialog_actions"));
    in_window([&](QuillonWindow& win, uikit::Window&, SheetWindowCx&) { win.assistant->hub = std::move(kept); });
}

}  // namespace
}  // namespace quillon::app::testing
