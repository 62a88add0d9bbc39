// The quit and close gate on main windows whose job lists hold test jobs: what counts as
// busy, the dialog it opens, its confirmation and cancel, quitting with several windows,
// close_window, and the window manager's close.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/browse/tabs.h"
#include "app/files/files_record.h"
#include "app/files/undo/file_ops.h"
#include "app/settings/session.h"
#include "app/settings/settings_page_record.h"
#include "app/ui/dialogs/confirmations.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/file_list/grid.h"
#include "app/ui/tab_strip/tab_strip.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/dialogs/dialog_keys.h"
#include "app/window/geometry.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/quit.h"
#include "app/window/tests/window_jobs.h"
#include "app/window/window_callbacks.h"
#include "core/log.h"

namespace quillon::app::testing {
namespace {

using ui::dialogs::BodyLine;
using ui::dialogs::LineKind;
using window::Leaving;
using window::ModalKind;
using window::QuillonWindow;

// Fixture for the gate that stands between a leaving window and its unfinished jobs. Tests reach
// the gate by calling confirm_quit through ask, by close_window, or by the platform's close
// request, and then look separately at the answer, the dialog in modal, the job lists and the
// session file. Each of these can go wrong while the others look right.
class QuitGate : public WindowJobs {
protected:
    // Asks the gate in the window; answers its answer.
    bool ask(const window::MainWindowHandle& handle, Leaving leaving = Leaving::close_window) {
        // The callback hands the answer out through this local. It starts as false, so a callback
        // that did not run cannot pass for a yes.
        bool yes = false;
        with(handle, [&](QuillonWindow& w, auto&, auto& cx) { yes = window::confirm_quit(w, cx, leaving); });
        return yes;
    }
    // Points into the window's modal, so the result is good just until that dialog is replaced or
    // cleared. Tests call this again after each step instead of keeping the pointer.
    const window::QuitWhileBusy* busy_dialog(const window::MainWindowHandle& handle) {
        return window(handle).modal->get<window::QuitWhileBusy>();
    }
    // Unwraps the result with value(), so call it only while a confirmation is open.
    ui::dialogs::DialogContent content(const window::MainWindowHandle& handle) {
        return ui::dialogs::confirmation_content(*window(handle).modal, window(handle).catalog).value();
    }
    // Two copies on the work folder's drive: the first runs, the second waits for it.
    void copy_two(const window::MainWindowHandle& handle) {
        // Both jobs name this same folder as their place, which is what makes the second one wait
        // instead of running beside the first.
        const std::vector<std::filesystem::path> here{work()};
        add_job(handle, "Copying a", files::JobKind::transfer, here);
        // Lookups are settled after each add, so the first copy already runs when the second
        // arrives. Adding both at once would leave open which of them waits.
        ASSERT_TRUE(settle_lookups(handle));
        add_job(handle, "Copying b", files::JobKind::transfer, here);
        ASSERT_TRUE(settle_lookups(handle));
        // A fatal assertion returns from this helper alone, and the calling test goes on with the
        // failure recorded. It also needs the helper to return void.
        ASSERT_EQ(window(handle).jobs->lists.running.size(), 1u);
        ASSERT_EQ(window(handle).jobs->lists.waiting.size(), 1u);
    }
    // Super+Enter on the open dialog, as the dialog keys confirm a destructive one.
    void confirm(const window::MainWindowHandle& handle) {
        uikit::KeyDownEvent enter{"enter", {}, std::nullopt, false};
        enter.modifiers.platform = true;
        with(handle, [&](QuillonWindow& w, uikit::Window& window, auto& cx) {
            window::dialogs::dialog_key(w, enter, window, cx);
        });
    }
    // Tells just that a file exists, not when it was written. A test that looks for a second save
    // has to remove the file first.
    bool session_written() { return std::filesystem::exists(session_file()); }
    // The handle outlives its window: its id can still be looked up after the close, and the app
    // then answers null.
    bool is_open(const window::MainWindowHandle& handle) { return t.app().window(handle.id()) != nullptr; }
};

TEST_F(QuitGate, NothingBusyAnswersYesAndTheCallersSaveWritesTheSession) {
    const window::MainWindowHandle handle = open(work());
    bool yes = false;
    with(handle, [&](QuillonWindow& w, uikit::Window& window, auto& cx) {
        yes = window::confirm_quit(w, cx);
        // The answer and the save happen in one update, with the save made here by the caller once
        // the gate has said yes.
        if (yes) window::save_session(w, window);
    });
    EXPECT_TRUE(yes);
    EXPECT_TRUE(window(handle).modal->empty());
    // Reading the session back shows that the file can be restored, not merely that it exists.
    const std::optional<settings::Session> session = settings::restore_session(session_file());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->panes.at(0).tabs, std::vector<std::filesystem::path>{work()});
}

TEST_F(QuitGate, ARunningAndAWaitingCopyReplaceTheOpenDialogRunningFirst) {
    const window::MainWindowHandle handle = open(work());
    copy_two(handle);
    // Another dialog is put in place first, since the gate has to take over the modal even when it
    // is occupied.
    with(handle, [](QuillonWindow& w, auto&, auto&) { *w.modal = window::RenameTag{}; });
    EXPECT_FALSE(ask(handle, Leaving::quit));
    ASSERT_NE(busy_dialog(handle), nullptr);
    // The running copy comes before the waiting one, and the waiting one counts as well, hence the
    // 2 in the title.
    EXPECT_EQ(busy_dialog(handle)->items, (std::vector<std::string>{"Copying a", "Copying b"}));
    EXPECT_FALSE(busy_dialog(handle)->erasing);
    EXPECT_EQ(content(handle).title, "Quit while 2 jobs are running?");
    EXPECT_FALSE(session_written());
}

TEST_F(QuitGate, OneLineTakesTheOneLineTitleAndSixShowFourAndTheRest) {
    const window::MainWindowHandle handle = open(work());
    // A single job gets a title without a number; from two on, the title carries the count.
    add_job(handle, "Job 1");
    EXPECT_FALSE(ask(handle, Leaving::quit));
    EXPECT_EQ(content(handle).title, "Quit while work is running?");

    for (int i = 2; i <= 6; ++i) add_job(handle, "Job " + std::to_string(i));
    // Asked again while the first dialog is still open: the list is built anew from the jobs of
    // this moment, so it grows from one to six.
    EXPECT_FALSE(ask(handle, Leaving::quit));
    const ui::dialogs::DialogContent six = content(handle);
    EXPECT_EQ(six.title, "Quit while 6 jobs are running?");
    // Four names are shown and the remainder is folded into one row: 6 - 4 gives "and 2 more",
    // five rows in total. Lines of the body after these are not compared.
    const std::vector<BodyLine> rows(six.body.begin(), six.body.begin() + 5);
    EXPECT_EQ(rows, (std::vector<BodyLine>{{LineKind::name, "Job 1"},
                                           {LineKind::name, "Job 2"},
                                           {LineKind::name, "Job 3"},
                                           {LineKind::name, "Job 4"},
                                           {LineKind::name, "and 2 more"}}));
}

TEST_F(QuitGate, ARunningSecureEraseAddsItsNoteAndAJobBeingStoppedIsNotCounted) {
    const window::MainWindowHandle handle = open(work());
    const std::uint64_t erase = add_job(handle, "Securely erasing a.txt", files::JobKind::secure_erase);
    // The id is also entered in erase_jobs by hand, so that the window's own record names this job
    // as an erase, not just its kind.
    with(handle, [&](QuillonWindow& w, auto&, auto&) { w.jobs->erase_jobs.insert(erase); });
    EXPECT_FALSE(ask(handle));
    EXPECT_TRUE(busy_dialog(handle)->erasing);
    // The note is the last line of the body, after the names of the jobs.
    EXPECT_EQ(content(handle).body.back(),
              (BodyLine{LineKind::text, "The file being erased stays partly overwritten, and is kept."}));

    const std::uint64_t copy = add_job(handle, "Copying a");
    with(handle, [&](QuillonWindow& w, auto&, auto&) {
        // The old dialog is cleared so that what the next ask shows can only be its own.
        w.modal->clear();
        // The erase is told to stop but nothing here ends it. The gate has to leave it out of both
        // the names and the erasing flag, or the user would be asked about work already cancelled.
        files::cancel_job(w, erase);
    });
    EXPECT_FALSE(ask(handle));
    EXPECT_EQ(busy_dialog(handle)->items, std::vector<std::string>{"Copying a"});
    EXPECT_FALSE(busy_dialog(handle)->erasing);

    with(handle, [&](QuillonWindow& w, auto&, auto&) {
        w.modal->clear();
        files::cancel_job(w, copy);
    });
    // With both jobs cancelled nothing counts as busy, so the gate says yes and opens no dialog.
    EXPECT_TRUE(ask(handle));
    EXPECT_TRUE(window(handle).modal->empty());
}

TEST_F(QuitGate, ConfirmingStopsTheJobsSavesAndQuitsAndCancellingOnlyCloses) {
    const window::MainWindowHandle handle = open(work());
    copy_two(handle);
    EXPECT_FALSE(ask(handle, Leaving::quit));
    // Cancelling has to leave everything as it was: the first copy still runs, the second still
    // waits, no session is written and the app stays up.
    with(handle, [](QuillonWindow& w, uikit::Window& window, auto& cx) { ui::dialogs::cancel_dialog(w, window, cx); });
    EXPECT_TRUE(window(handle).modal->empty());
    EXPECT_FALSE(window(handle).jobs->lists.running.at(0).control.is_stopping());
    EXPECT_EQ(window(handle).jobs->lists.waiting.size(), 1u);
    EXPECT_FALSE(session_written());
    EXPECT_FALSE(t.app().is_quitting());

    EXPECT_FALSE(ask(handle, Leaving::quit));
    // The label follows the kind of leaving: this one for a quit, "Stop and Close" for closing a
    // single window.
    EXPECT_EQ(content(handle).confirm_label, "Stop and Quit");
    confirm(handle);
    EXPECT_TRUE(window(handle).modal->empty());
    // The two lists are treated differently. A running job is told to stop and keeps its place in
    // the list, while the waiting job is dropped at once.
    EXPECT_TRUE(window(handle).jobs->lists.running.at(0).control.is_stopping());
    EXPECT_TRUE(window(handle).jobs->lists.waiting.empty());
    EXPECT_TRUE(session_written());
    EXPECT_TRUE(t.app().is_quitting());
}

// Quitting ends every window, so the work of the others is asked about and stopped too;
// closing one window looks at its own work only.
TEST_F(QuitGate, QuittingOneWindowListsAndStopsTheCopyOfAnother) {
    const window::MainWindowHandle a = open(work());
    const window::MainWindowHandle b = open(home());
    add_job(a, "Copying a");
    add_job(b, "Copying b");

    EXPECT_FALSE(ask(b, Leaving::quit));
    // The window that asks lists its own work first, although the other window was opened and
    // given its job earlier.
    EXPECT_EQ(busy_dialog(b)->items, (std::vector<std::string>{"Copying b", "Copying a"}));
    confirm(b);
    // The confirm was made in b, yet the copy in a has to stop too, because the quit takes both
    // windows down.
    EXPECT_TRUE(window(a).jobs->lists.running.at(0).control.is_stopping());
    EXPECT_TRUE(window(b).jobs->lists.running.at(0).control.is_stopping());
    EXPECT_TRUE(t.app().is_quitting());
}

TEST_F(QuitGate, ClosingOneWindowLooksOnlyAtItsOwnWork) {
    const window::MainWindowHandle a = open(work());
    const window::MainWindowHandle b = open(home());
    add_job(a, "Copying a");
    // Asking with quit first proves that a's copy is visible from b. The close below then goes
    // through because it looks at less, not because the copy was missed.
    EXPECT_FALSE(ask(b, Leaving::quit));
    // The dialog from that ask would otherwise still be open when the close begins.
    with(b, [](QuillonWindow& w, auto&, auto&) { w.modal->clear(); });
    with(b, [](QuillonWindow& w, uikit::Window& window, auto& cx) { window::close_window(w, window, cx); });
    EXPECT_FALSE(is_open(b));
    EXPECT_TRUE(is_open(a));
    EXPECT_FALSE(window(a).jobs->lists.running.at(0).control.is_stopping());
}

// Closing a busy window asks about its own work, and its confirm stops that work and
// closes that window alone: another window's copy goes on and the program keeps running.
TEST_F(QuitGate, ConfirmingTheCloseOfABusyWindowStopsOnlyItsWorkAndClosesOnlyIt) {
    // Both ways of closing run through the same body, since they have to lead to the same dialog
    // and the same outcome.
    const struct {
        const char* how;
        std::function<void(const window::MainWindowHandle&)> close;
    } cases[] = {
        {"close command",
         [this](const window::MainWindowHandle& handle) {
             with(handle,
                  [](QuillonWindow& w, uikit::Window& window, auto& cx) { window::close_window(w, window, cx); });
         }},
        {"window manager's close",
         [this](const window::MainWindowHandle& handle) {
             // False tells the platform to keep the window for now: the dialog is up and the close
             // waits for its confirm.
             EXPECT_FALSE(t.platform().request_close(handle.id()));
             t.run_until_parked();
         }},
    };
    // Opened once, outside the loop, because this window and its copy have to survive both rounds.
    // Window b is a new one in each round.
    const window::MainWindowHandle a = open(work());
    add_job(a, "Copying a");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // The confirm of the first round wrote this file. Left in place, it would make the check
        // for a written session pass in the second round whatever happened.
        std::filesystem::remove(session_file());
        const window::MainWindowHandle b = open(home());
        add_job(b, "Copying b");
        c.close(b);
        ASSERT_NE(busy_dialog(b), nullptr);
        EXPECT_EQ(busy_dialog(b)->items, std::vector<std::string>{"Copying b"});
        const ui::dialogs::DialogContent asked = content(b);
        EXPECT_EQ(asked.title, "Close this window while work is running?");
        EXPECT_EQ(asked.confirm_label, "Stop and Close");
        // Copied before the confirm, because window b and its job lists are gone afterwards. The
        // copy still reports the stop, as it shares its state with the job's own control.
        const files::JobEntryControl copying_b = window(b).jobs->lists.running.at(0).control;

        confirm(b);
        EXPECT_FALSE(is_open(b));
        EXPECT_TRUE(copying_b.is_stopping());
        EXPECT_TRUE(session_written());
        // Fatal, because the lines after it read the state of window a, which needs the window to
        // be open.
        ASSERT_TRUE(is_open(a));
        EXPECT_FALSE(window(a).jobs->lists.running.at(0).control.is_stopping());
        EXPECT_TRUE(window(a).modal->empty());
        EXPECT_FALSE(t.app().is_quitting());
    }
}

TEST_F(QuitGate, CloseWindowWhileACopyRunsOpensTheDialogAndKeepsTheWindow) {
    const window::MainWindowHandle handle = open(work());
    add_job(handle, "Copying a");
    with(handle, [](QuillonWindow& w, uikit::Window& window, auto& cx) { window::close_window(w, window, cx); });
    EXPECT_TRUE(is_open(handle));
    EXPECT_EQ(window(handle).modal->kind(), ModalKind::QuitWhileBusy);
    // The session is written when the window really goes; a close held up by the dialog leaves no
    // file behind.
    EXPECT_FALSE(session_written());
}

TEST_F(QuitGate, CloseWindowWithNothingBusyWritesTheSessionAndTheWindowGoes) {
    const window::MainWindowHandle handle = open(work());
    with(handle, [](QuillonWindow& w, uikit::Window& window, auto& cx) { window::close_window(w, window, cx); });
    EXPECT_FALSE(is_open(handle));
    EXPECT_TRUE(settings::restore_session(session_file()).has_value());
}

// "Close Tab" in a tab's menu closes that tab, and on the window's last tab the window.
TEST_F(QuitGate, CloseTabInTheMenuOfTheLastTabClosesTheWindow) {
    const window::MainWindowHandle handle = open(work());
    const std::uint64_t first = window(handle).tab.id;
    with(handle, [&](QuillonWindow& w, auto&, auto&) {
        // The new tab becomes the current one, so the current tab's id changes and the two ids can
        // be told apart below.
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), home());
    });
    const std::uint64_t second = window(handle).tab.id;
    ASSERT_NE(second, first);
    // Finds the row by its label in the menu built for the given tab and dispatches the command
    // that row carries. A row with the wrong command or the wrong tab therefore shows up here.
    const auto close_from_menu = [&](std::uint64_t tab) {
        const std::vector<window::commands::OverlayMenuItem> rows = ui::tab_strip::tab_menu_items(window(handle), tab);
        const auto close = std::ranges::find(rows, std::string("Close Tab"), &window::commands::OverlayMenuItem::label);
        ASSERT_NE(close, rows.end());
        with(handle, [&](QuillonWindow& w, uikit::Window& ui, auto& cx) {
            window::commands::dispatch_command(w, close->command, app::settings::CommandFrom::context_menu, ui, cx);
        });
    };
    close_from_menu(second);
    ASSERT_TRUE(is_open(handle));
    // Closing the second tab leaves the pane with the first, and the window stays.
    EXPECT_EQ(window(handle).panes.front().tabs, std::vector<std::uint64_t>{first});
    // The same row on the one tab left takes the window with it, and the session is saved on the
    // way out.
    close_from_menu(first);
    EXPECT_FALSE(is_open(handle));
    EXPECT_TRUE(settings::restore_session(session_file()).has_value());
}

TEST_F(QuitGate, CloseWindowGoesEvenWhenTheSessionCannotBeWritten) {
    const window::MainWindowHandle handle = open(work());
    // The session's path becomes a directory with something in it, which can be neither written as
    // a file nor replaced by renaming a file over it. The failed save must not hold the window
    // open.
    std::filesystem::create_directories(session_file() / "in-the-way");
    with(handle, [](QuillonWindow& w, uikit::Window& window, auto& cx) { window::close_window(w, window, cx); });
    EXPECT_FALSE(is_open(handle));
}

// ---- The window manager's close and the other callbacks.

TEST_F(QuitGate, TheWindowManagersCloseWithNothingBusyClosesAndWritesTheSession) {
    const window::MainWindowHandle handle = open(work());
    // True lets the platform go ahead with the close. The result is looked at after the app has
    // run what is pending.
    EXPECT_TRUE(t.platform().request_close(handle.id()));
    t.run_until_parked();
    EXPECT_FALSE(is_open(handle));
    EXPECT_TRUE(settings::restore_session(session_file()).has_value());
}

TEST_F(QuitGate, TheWindowManagersCloseWhileACopyRunsKeepsTheWindowAndWritesNothing) {
    const window::MainWindowHandle handle = open(work());
    add_job(handle, "Copying a");
    EXPECT_FALSE(t.platform().request_close(handle.id()));
    t.run_until_parked();
    EXPECT_TRUE(is_open(handle));
    EXPECT_EQ(window(handle).modal->kind(), ModalKind::QuitWhileBusy);
    EXPECT_FALSE(session_written());
}

TEST_F(QuitGate, TheUpdateNoticeSetsTheResultLineAndAGoneWindowIsLeftAlone) {
    const window::MainWindowHandle handle = open(work());
    window::show_update_notice(t.app(), handle, "Quillon 2.0 is ready. Restart to update.");
    t.run_until_parked();
    EXPECT_EQ(window(handle).echo(), "Quillon 2.0 is ready. Restart to update.");

    with(handle, [](QuillonWindow& w, uikit::Window& window, auto& cx) { window::close_window(w, window, cx); });
    ASSERT_FALSE(is_open(handle));
    // The handle now names a closed window. The notice and the reveal have nothing left to change
    // and must simply return, and the grid answers with no rows.
    window::show_update_notice(t.app(), handle, "late");
    window::reveal(t.app(), handle, work());
    EXPECT_TRUE(ui::file_list::grid_rows(t.app(), handle, 1, 0, 10).empty());
}

TEST_F(QuitGate, OpenTargetsShowTheFolderAndTakeTheFocusOnlyWhenAsked) {
    const window::MainWindowHandle handle = open(work());
    uikit::Window& platform_window = *t.app().window(handle.id());
    // Focus is dropped first, so that focus found later can only have been taken by show_items.
    platform_window.blur();
    window::show_items(t.app(), handle, home(), {"a.txt"}, window::TakeFocus::no);
    t.run_until_parked();
    EXPECT_EQ(window(handle).tab.folder, home());
    EXPECT_FALSE(window(handle).focus.is_focused(platform_window));
    // The same folder and name as before, so the one difference is the request for focus.
    window::show_items(t.app(), handle, home(), {"a.txt"}, window::TakeFocus::yes);
    t.run_until_parked();
    EXPECT_TRUE(window(handle).focus.is_focused(platform_window));
}

TEST_F(QuitGate, TheUndoAnswerTakesBackOnlyASettingsChangeOfTheAssistant) {
    const window::MainWindowHandle handle = open(work());
    log::ScopedLogCapture logs(log::Level::Debug);
    // Lets the app settle after each answer, so the checks see its effects and not a state
    // halfway.
    auto answer = [&](std::uint8_t value) {
        window::answer_settings_proposal(t.app(), handle, value);
        t.run_until_parked();
    };
    // The history is still empty: the answer has no step to take back and must do nothing.
    answer(window::kUndoSettingsAnswer);
    with(handle, [&](QuillonWindow& w, auto&, auto&) {
        files::undo::record_undo(w.files->undo_history, {files::undo::NewFolder{work() / "a"}}, "Created a");
    });
    // The newest step is a new folder, not a settings change, so the answer must leave it alone.
    // Otherwise a late click on the card could undo unrelated file work.
    answer(window::kUndoSettingsAnswer);
    with(handle, [&](QuillonWindow& w, auto&, auto&) {
        ASSERT_TRUE(w.files->undo_history.undo_top);
        EXPECT_TRUE(std::holds_alternative<files::undo::NewFolder>(w.files->undo_history.undo_top->kind));
    });

    with(handle, [&](QuillonWindow& w, auto&, auto&) {
        // A step with no values restores nothing, but its kind is enough for the answer to take it
        // off the history.
        files::undo::record_undo(w.files->undo_history, {files::undo::SettingValues{}}, "Changed the theme");
    });
    answer(window::kUndoSettingsAnswer);
    with(handle, [&](QuillonWindow& w, auto&, auto&) {
        ASSERT_TRUE(w.files->undo_history.undo_top) << "the older step is the newest again";
        EXPECT_TRUE(std::holds_alternative<files::undo::NewFolder>(w.files->undo_history.undo_top->kind));
    });
    // A baseline for the check further down: the undo answers so far have not logged an applied
    // proposal.
    EXPECT_FALSE(logs.contains("ai settings applied"));

    // The assistant's card, applied: its step is the newest, and the undo answer takes it back.
    const uikit::Handle<ai::hub::AiHub> hub = *window(handle).assistant->hub;
    // The proposal is put straight into the chat as the assistant's one message, so no model has
    // to answer for the card to exist.
    t.app().update(hub, [](ai::hub::AiHub& h, ai::hub::HubCx&) {
        ::quillon::ai::ChatMessage answer;
        answer.who = ::quillon::ai::ChatAuthor::Assistant;
        answer.settings = ::quillon::ai::SettingProposal{
            .changes = {{.id = "striped_rows", .value = "on", .label = {}, .from = {}, .to = {}}}};
        h.chat.messages = {answer};
    });
    answer(window::kApplySettingsAnswer);
    EXPECT_TRUE(logs.contains("ai settings applied: striped_rows", "quillon::ai::settings_tool"));
    EXPECT_TRUE(window(handle).settings.striped_rows);
    ASSERT_TRUE(window(handle).files->undo_history.undo_top);
    EXPECT_TRUE(std::holds_alternative<files::undo::SettingValues>(window(handle).files->undo_history.undo_top->kind));
    answer(window::kUndoSettingsAnswer);
    // The change back is waited for, not expected straight after the answer, and the app runs
    // before each look.
    ASSERT_TRUE(files::testing::eventually([&] {
        t.run_until_parked();
        return !window(handle).settings.striped_rows;
    })) << "the undo takes the change back";
    ASSERT_TRUE(window(handle).files->undo_history.undo_top);
    // Both settings steps are gone and the folder step, untouched throughout, is the newest again.
    EXPECT_TRUE(std::holds_alternative<files::undo::NewFolder>(window(handle).files->undo_history.undo_top->kind));
}

TEST_F(QuitGate, TheAssistantsRevealClosesAnOpenSettingsViewFirst) {
    const window::MainWindowHandle handle = open(work());
    log::ScopedLogCapture logs(log::Level::Debug);
    // With no settings view open the reveal must not log a close, so the same message found later
    // belongs to the second reveal.
    window::reveal(t.app(), handle, work() / "a.txt");
    EXPECT_FALSE(logs.contains("settings page closed"));
    // Not listed yet: selected once a listing shows it.
    EXPECT_EQ(window(handle).tab.search.reveal_name, "a.txt");

    // Just the flag is set here; the reveal has to clear it, or the file would be shown behind the
    // settings view.
    with(handle, [](QuillonWindow& w, auto&, auto&) { w.settings_open = true; });
    window::reveal(t.app(), handle, work() / "a.txt");
    EXPECT_FALSE(window(handle).settings_open);
    EXPECT_TRUE(logs.contains("settings page closed", "quillon::settings_page"));

    // The reveal has closed the settings view by now, so this call has to choose the section by
    // itself.
    window::show_assistant_settings(t.app(), handle);
    EXPECT_EQ(*window(handle).settings_page->section, 4);
}

}  // namespace
}  // namespace quillon::app::testing
