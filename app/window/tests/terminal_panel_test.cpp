// The terminal panel in a main window on the test platform, with real /bin/sh shells in
// temporary folders: opening, collapsing and closing, the header's "cd here", the view's
// drawing and the commands a focused terminal takes.
#include "app/window/panes/terminal_panel.h"
#include "app/settings/command_table.h"
#include "app/window/commands/command_dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/terminal_view_state.h"
#include "app/settings/keybindings.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/terminal/terminal_view.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/commands.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/quit.h"
#include "core/log.h"
#include "linux/exec_requests.h"
#include "terminal/screen.h"
#include "terminal/session.h"
#include "terminal_support.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/tests/support/fixed_text_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using uikit::Ctx;
using window::QuillonWindow;
using namespace std::chrono_literals;

// Each test has a window on work() and starts without a panel. The shells are real processes, so
// what they do takes real time: shell_in() and eventually() poll for it, while act() changes the
// window and lets the app's own work settle before the test looks. Terminals are kept per tab,
// which is why the helpers look them up by the current tab's id.
class TerminalPanel : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        use_plain_shell();
        // Fixed letter widths give the grid a cell size that tests can count on, whatever fonts
        // the machine has.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        // Written before the window opens, so that no tour runs by itself; the one test that needs
        // the tour starts it.
        testing::write_file(state_file(), "tour = \"skipped\"\n");
        stdfs::create_directories(work() / "sub");
        main = open(work());
    }

    const QuillonWindow& w() { return window(main); }
    uikit::Window& ui() { return *t.app().window(main.id()); }
    void act(const std::function<void(QuillonWindow&, uikit::Window&, Ctx<QuillonWindow>&)>& fn) {
        main.update(t.app(), [&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) { fn(w, ui, cx); });
        t.run_until_parked();
    }
    // The same command opens a missing or collapsed panel and collapses an open one, so the
    // outcome depends on the state before the call.
    void toggle() {
        act([](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            window::panes::start_terminal(w, ui, cx);
        });
        // Past the slide, so that no ticker is left waiting.
        t.advance(300ms);
    }
    // The tab shows `folder` (as far as the panel reads it) in the next frame.
    static void show(QuillonWindow& w, Ctx<QuillonWindow>& cx, const stdfs::path& folder) {
        // Sets the field without navigating, so a test can also show a folder that does not exist.
        // redraw() and notify() bring about the frame in which the panel takes the new path into
        // account.
        w.tab.folder = folder;
        w.redraw();
        cx.notify();
    }
    // Gives nullptr for an element that the current frame does not hold. After a new frame an
    // element has to be looked up again.
    const uikit::FoundElement* find(const char* id) { return ui().frame().find(uikit::ElementId(id)); }
    // The shell of the current tab, or nullptr if it has none. The caller becomes an owner: while
    // a test holds the result, the session object stays alive even when the panel has dropped it.
    std::shared_ptr<terminal::TerminalSession> session() {
        const auto found = w().desktop->terminal_panel.terminals.find(w().tab.id);
        return found == w().desktop->terminal_panel.terminals.end() ? nullptr : found->second.session;
    }
    bool view_focused() {
        const auto found = w().desktop->terminal_panel.terminals.find(w().tab.id);
        return found != w().desktop->terminal_panel.terminals.end() &&
               t.app().read(found->second.view).focus_handle.is_focused(ui());
    }
    std::shared_ptr<terminal::TerminalSession> focused_session() {
        return desktop::find_terminal_view(w().desktop->terminal_panel.terminals, ui().focused(), t.app());
    }
    // Waits for the shell to sit in `folder`.
    bool shell_in(const stdfs::path& folder) {
        // Polls, as the shell starts and changes folder in its own time; a folder that cannot be
        // read yet counts as not there. equivalent() compares the directories themselves, so a
        // link or another spelling of the path matches. The current tab must have a shell.
        return eventually([&] {
            auto cwd = terminal::session_cwd(*session());
            return cwd && stdfs::equivalent(*cwd, folder);
        });
    }

    window::MainWindowHandle main;
};

TEST_F(TerminalPanel, TheCommandOpensCollapsesAndShowsTheSameShellAgain) {
    toggle();
    ASSERT_NE(find("terminal-panel"), nullptr);
    ASSERT_NE(find("terminal-view"), nullptr);
    EXPECT_TRUE(view_focused());
    const auto first = session();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(focused_session(), first);
    EXPECT_TRUE(shell_in(work()));

    toggle();
    EXPECT_EQ(find("terminal-panel"), nullptr) << "collapsed";
    EXPECT_TRUE(w().desktop->terminal_panel.terminals.contains(w().tab.id)) << "the shell keeps running";
    EXPECT_FALSE(terminal::session_has_exited(*first));
    EXPECT_TRUE(w().focus.is_focused(ui()));
    EXPECT_EQ(focused_session(), nullptr) << "no terminal holds the keyboard";
    EXPECT_TRUE(w().echo().starts_with("Terminal keeps running.")) << w().echo();

    toggle();
    EXPECT_NE(find("terminal-panel"), nullptr);
    EXPECT_EQ(session(), first);
    EXPECT_TRUE(view_focused());

    // The tip comes once.
    toggle();
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.status_message.clear(); });
    toggle();
    toggle();
    EXPECT_EQ(w().echo(), "");
}

TEST_F(TerminalPanel, AShellThatEndsIsCleanedUpAndTheNextStartsAfresh) {
    toggle();
    // Holding the ended session keeps its address taken, so the pointer to the new shell cannot
    // equal it by chance.
    const auto first = session();
    // \r is what the Enter key sends, so the shell takes this as a finished line.
    ASSERT_TRUE(terminal::session_write(*first, "exit\r").has_value());
    ASSERT_TRUE(t.run_until([&] { return !w().desktop->terminal_panel.terminals.contains(w().tab.id); },
                            std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "The shell ended. The terminal button starts a new one.");
    EXPECT_TRUE(w().focus.is_focused(ui()));
    EXPECT_EQ(find("terminal-panel"), nullptr);

    toggle();
    ASSERT_NE(session(), nullptr);
    EXPECT_NE(session(), first);
    EXPECT_TRUE(shell_in(work()));

    // Collapsed, it ends without a word, and the next start replaces it.
    toggle();
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.status_message = "before"; });
    const auto second = session();
    ASSERT_TRUE(terminal::session_write(*second, "exit\r").has_value());
    // The process has to be gone before the app gets its turn; otherwise the unchanged message
    // below would prove nothing.
    ASSERT_TRUE(eventually([&] { return terminal::session_has_exited(*second); }));
    t.run_until_parked();
    EXPECT_EQ(w().echo(), "before");
    toggle();
    EXPECT_NE(session(), second);
    EXPECT_FALSE(terminal::session_has_exited(*session()));
}

TEST_F(TerminalPanel, EachTabHasItsOwnShellAndTheFocusedOneIsFound) {
    toggle();
    const auto left = session();
    // The new tab becomes the current one, so toggle() and session() below are about it, and its
    // panel starts closed although the first tab's is open.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), work() / "sub");
    });
    toggle();
    const auto right = session();
    ASSERT_NE(right, nullptr);
    EXPECT_NE(left, right);
    EXPECT_EQ(w().desktop->terminal_panel.terminals.size(), 2u);
    EXPECT_EQ(focused_session(), right);
    EXPECT_TRUE(shell_in(work() / "sub"));
    act([](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>&) { ui.focus(w.focus); });
    EXPECT_EQ(focused_session(), nullptr);
}

TEST_F(TerminalPanel, AShellThatCannotStartLeavesOnlyAMessageAndALogLine) {
    log::ScopedLogCapture logs;
    // An executable file that is neither a program nor a script: starting it fails with
    // "Exec format error". Starving the process of descriptors would fail the start too,
    // but also whatever else runs meanwhile, the sanitizers' own checks among them.
    const stdfs::path shell = dir.path() / "not-a-shell";
    testing::write_file(shell, "neither a program nor a script\n");
    // Executable for its owner, so that the start gets as far as running the file and fails there,
    // not on a missing permission.
    stdfs::permissions(shell, stdfs::perms::owner_all);
    env.set("SHELL", shell.native());
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) { window::panes::start_terminal(w, ui, cx); });
    t.run_until_parked();
    EXPECT_EQ(w().echo(), "The terminal could not start");
    EXPECT_TRUE(logs.contains("terminal: cannot start the shell " + shell.native(), "quillon::terminal_panel"));
    EXPECT_TRUE(w().desktop->terminal_panel.terminals.empty());
    EXPECT_TRUE(w().desktop->terminal_panel.open.empty());
}

TEST_F(TerminalPanel, HeightsFollowTheSettingTheViewportAndTheSlide) {
    struct Case {
        std::optional<std::uint16_t> setting;
        float viewport;
        float height;
    };
    // The height is held between 120 px and 0.7 of the viewport: at 800 a setting of 900 gives 560
    // and one of 50 gives 120. At 150 the upper bound would be 105, below the lower one, and the
    // lower one wins.
    for (const Case& c : {Case{std::nullopt, 800, 240}, Case{900, 800, 560}, Case{50, 800, 120},
                          Case{std::nullopt, 150, 120}, Case{400, 150, 120}})
        EXPECT_EQ(desktop::panel_height(c.setting, c.viewport, 1), c.height) << c.viewport;

    toggle();
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // The start is put 110 ms into the past, so the clock need not move; by then the panel has
        // 0.875 of its presence. The record is removed afterwards so that no slide stays under
        // way.
        w.desktop->terminal_panel.animation = desktop::TerminalAnimation{cx.app().now() - 110ms, w.tab.id, true};
        EXPECT_NEAR(window::panes::presence_factor(w, w.tab.id, cx.app().now()), 0.875f, 1e-5f);
        w.desktop->terminal_panel.animation.reset();
    });
    EXPECT_EQ(desktop::header_opacity(0.25f), 0.0f);
    EXPECT_EQ(desktop::header_opacity(1.0f), 1.0f);
    EXPECT_EQ(desktop::header_label("/"), "/");
    EXPECT_EQ(desktop::header_label(work() / "sub"), "sub");
}

TEST_F(TerminalPanel, ADoubleClickOnTheEdgeTogglesTheLargestHeightAndSavesIt) {
    toggle();
    uikit::ClickEvent click;
    const float viewport = ui().viewport_size().height;
    const auto largest = static_cast<std::uint16_t>(std::round(0.7f * viewport));
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        window::panes::toggle_terminal_height(w, viewport, click, cx);
    });
    EXPECT_FALSE(w().settings.terminal_height) << "a single click does nothing";
    click.click_count = 2;
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        window::panes::toggle_terminal_height(w, viewport, click, cx);
    });
    EXPECT_EQ(w().settings.terminal_height, largest);
    EXPECT_NE(read_file(settings_file()).find("terminal_height = " + std::to_string(largest)), std::string::npos);
    // The panel is at its largest height already, so this double click removes the setting, which
    // brings the default back and takes the line out of the file.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        window::panes::toggle_terminal_height(w, viewport, click, cx);
    });
    EXPECT_FALSE(w().settings.terminal_height);
    EXPECT_EQ(read_file(settings_file()).find("terminal_height"), std::string::npos);

    // A drag is clamped and waits for the release to be written.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // The panel's box reaches from y 500 to y 740. A pointer at y 0 asks for 740 px and is
        // held at 560, which is 0.7 of 800; the later one at y 730 asks for 10 px and gets 120.
        window::panes::drag_terminal_edge(w, 800, {{0, 500}, {400, 240}}, {10, 0}, cx);
    });
    EXPECT_EQ(w().settings.terminal_height, 560);
    EXPECT_TRUE(w().chrome->settings_save_pending);
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        window::panes::drag_terminal_edge(w, 800, {{0, 500}, {400, 240}}, {10, 730}, cx);
    });
    EXPECT_EQ(w().settings.terminal_height, 120);
    EXPECT_EQ(read_file(settings_file()).find("terminal_height"), std::string::npos);
}

TEST_F(TerminalPanel, CdHereIsOfferedOnlyWhereItIsSafeAndWritesAQuotedLine) {
    // Single quotes keep the shell from reading anything in the path. A quote cannot be escaped
    // inside them, so it closes the string, stands as \' and opens a new one. The -- keeps a name
    // with a leading dash from being taken for an option, and \r runs the line.
    EXPECT_EQ(desktop::cd_here_line(0xFF, "/home/u/it's"), "cd -- '/home/u/it'\\''s'\r");
    EXPECT_EQ(desktop::cd_here_line(0xFF, "/home/u/a b"), "cd -- '/home/u/a b'\r");
    // PowerShell takes the curly quote U+2019 for a string delimiter too, so it is doubled as a
    // straight one would be. -LiteralPath stops brackets and stars from acting as wildcards.
    EXPECT_EQ(desktop::cd_here_line(0, "C:\\a\u2019b"), "Set-Location -LiteralPath 'C:\\a\u2019\u2019b'\r");
    EXPECT_EQ(desktop::cd_here_line(2, "C:\\x"), "cd /d \"C:\\x\"\r");

    toggle();
    ASSERT_TRUE(shell_in(work()));
    const auto state = [&] { return window::panes::cd_here_state(w()); };
    EXPECT_EQ(state(), desktop::CdHere::none);
    EXPECT_EQ(find("terminal-cd-here"), nullptr);
    stdfs::create_directory_symlink(work(), home() / "link");
    // A trailing slash and a link both lead to the folder the shell is in already, so there is
    // nothing to offer: folders are compared, not the text of their paths.
    for (const stdfs::path& same : {stdfs::path(work().native() + "/"), home() / "link"}) {
        act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) { show(w, cx, same); });
        EXPECT_EQ(state(), desktop::CdHere::none) << same;
    }

    const stdfs::path quoted = work() / "it's";
    stdfs::create_directory(quoted);
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) { show(w, cx, quoted); });
    EXPECT_EQ(state(), desktop::CdHere::offer);
    EXPECT_NE(find("terminal-cd-here"), nullptr);
    // Control characters: in a line sent to a shell a newline would end it early and a tab may
    // trigger completion. None of these folders is created, so the text of the path alone decides.
    for (const char* unsafe : {"a\nb", "a\tb", "a\u0085b"}) {
        act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) { show(w, cx, work() / unsafe); });
        EXPECT_EQ(state(), desktop::CdHere::unsafe);
    }
    // U+00A0 is a no-break space, just past the control range that ends at U+009F. In UTF-8 it
    // starts with the same byte as U+0085, so the two can be told apart just by the whole
    // character.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) { show(w, cx, work() / "a\u00A0b"); });
    EXPECT_EQ(state(), desktop::CdHere::offer);

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        w.tab.folder = quoted;
        window::panes::terminal_cd_here(w, cx);
    });
    EXPECT_TRUE(shell_in(quoted));
    EXPECT_EQ(state(), desktop::CdHere::none);

    run_command(*session());
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) { show(w, cx, work()); });
    // A line written now would go to the running command and not to the prompt. The control stays
    // in view all the same, as the next lookup shows.
    EXPECT_EQ(state(), desktop::CdHere::busy);
    const uikit::FoundElement* control = find("terminal-cd-here");
    ASSERT_NE(control, nullptr);
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) { show(w, cx, work() / "a\nb"); });
    EXPECT_EQ(state(), desktop::CdHere::unsafe) << "unsafe wins over busy";
}

TEST_F(TerminalPanel, OpenInAppNamesTheChosenInstalledTerminal) {
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        // Just the default and the entry at index 1 count as installed here. The setting holds an
        // app's id, and the label is that of the entry with this id.
        w.desktop->terminal_apps = {quillon_linux::TerminalApp::Default, quillon_linux::terminal_apps()[1].value};
        w.settings.terminal = std::string(quillon_linux::terminal_apps()[1].id);
    });
    EXPECT_EQ(window::panes::external_terminal_label(w()), quillon_linux::terminal_apps()[1].label);
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        // An app that is chosen but not among the installed ones falls back to the general word.
        w.settings.terminal = std::string(quillon_linux::terminal_apps()[2].id);
    });
    EXPECT_EQ(window::panes::external_terminal_label(w()), "Terminal");
}

TEST_F(TerminalPanel, ClosingAnIdleShellIsImmediateAndABusyOneAsksFirst) {
    toggle();
    act([](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        window::panes::close_terminal_panel(w, ui, cx);
    });
    EXPECT_TRUE(w().desktop->terminal_panel.terminals.empty());
    EXPECT_EQ(find("terminal-panel"), nullptr);
    EXPECT_TRUE(w().focus.is_focused(ui()));

    toggle();
    // Weak, because a shared pointer here would itself keep the session alive and the last check
    // of the test could not succeed.
    const std::weak_ptr<terminal::TerminalSession> shell = session();
    run_command(*session());
    act([](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        window::panes::close_terminal_panel(w, ui, cx);
    });
    // The close is held back until the dialog is answered, and the shell is still there. The
    // pointer leads into the modal, so it must not be used after the clear() below.
    const auto* asked = w().modal->get<window::CloseTerminal>();
    ASSERT_NE(asked, nullptr);
    ASSERT_EQ(asked->busy_terminals.size(), 1u);
    EXPECT_EQ(asked->busy_terminals[0].folder, work().filename().native());
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.modal->clear(); });
    EXPECT_TRUE(terminal::session_is_busy(*session())) << "Cancel keeps the command";

    // The dialog is up as soon as the first call returns, so the confirmation can follow in the
    // same step.
    act([](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        window::panes::close_terminal_panel(w, ui, cx);
        window::dialogs::confirm_modal(w, ui, cx);
    });
    EXPECT_TRUE(w().desktop->terminal_panel.terminals.empty());
    t.run_until_parked();
    EXPECT_TRUE(shell.expired()) << "End It ends the shell";
}

TEST_F(TerminalPanel, TheQuitConfirmationListsEachBusyTerminal) {
    toggle();
    run_command(*session());
    const auto first = session();
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), work() / "sub");
    });
    toggle();
    run_command(*session());
    const auto second = session();
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), work());
    });
    toggle();
    ASSERT_EQ(w().desktop->terminal_panel.terminals.size(), 3u);

    const auto quit = [&] {
        bool allowed = false;
        act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
            allowed = window::confirm_quit(w, cx, window::Leaving::quit);
        });
        return allowed;
    };
    EXPECT_FALSE(quit());
    const auto* asked = w().modal->get<window::QuitWhileBusy>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->items, (std::vector<std::string>{"A command is running in " + work().filename().native(),
                                                      "A command is running in sub"}))
        << "the idle shell is not named";

    // Once the commands end, nothing holds the quit back.
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.modal->clear(); });
    for (const auto& shell : {first, second}) {
        // \x03 is what Ctrl+C sends: it interrupts the running command and leaves the shell at its
        // prompt. Each shell is waited for, since a quit while one is still busy would ask again.
        ASSERT_TRUE(terminal::session_write(*shell, "\x03").has_value());
        ASSERT_TRUE(eventually([&] { return !terminal::session_is_busy(*shell); }));
    }
    EXPECT_TRUE(quit());
    EXPECT_TRUE(w().modal->empty());
}

TEST_F(TerminalPanel, WhileTheTourRunsTheTerminalOpensWithoutTakingTheFocus) {
    ASSERT_TRUE(w().tour->guide);
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        w.tour->guide->start(false);
        while (w.tour->guide->state()->current().awaited != settings::tour::TourAction::terminal) w.tour->guide->next();
    });
    const std::optional<uikit::FocusId> before = ui().focused();
    toggle();
    EXPECT_NE(find("terminal-panel"), nullptr);
    EXPECT_NE(session(), nullptr);
    EXPECT_FALSE(view_focused());
    EXPECT_EQ(ui().focused(), before);

    // Without the tour the same command gives the terminal the keyboard.
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.tour->guide->end(true); });
    // The panel is still open from the tour, so the first call collapses it and the second opens
    // it, now with the focus.
    toggle();
    toggle();
    EXPECT_TRUE(view_focused());
}

TEST_F(TerminalPanel, AFocusedTerminalTakesWindowCommandsAndIgnoresFileCommands) {
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        // switch_pane needs a second pane, or the last check could not tell a command that was
        // carried out from one that was ignored.
        browse::toggle_split(app::window::hosts::browse_host(w).ref());
    });
    toggle();
    const std::size_t pane = w().focused_pane;
    ASSERT_NE(focused_session(), nullptr);
    // The origin key_in_terminal makes the difference: a key meant for the shell must not delete
    // files, so no dialog comes up and the pane stays.
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        window::commands::dispatch_command(w, settings::command_named("delete_key"),
                                           settings::CommandFrom::key_in_terminal, ui, cx);
    });
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().focused_pane, pane);
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        window::commands::dispatch_command(w, settings::command_named("switch_pane"),
                                           settings::CommandFrom::key_in_terminal, ui, cx);
    });
    EXPECT_NE(w().focused_pane, pane);
}

TEST_F(TerminalPanel, TheViewDrawsWordsColoursAndTheCursor) {
    toggle();
    ASSERT_TRUE(shell_in(work()));
    const auto shell = session();
    // The fixed text system: "m" is 12.5 px wide at 12.5 px.
    const float cell = t.app().read(w().desktop->terminal_panel.terminals.at(w().tab.id).view).geometry.cell_width;
    EXPECT_EQ(cell, 12.5f);
    const uikit::FoundElement* cursor = find("terminal-cursor");
    ASSERT_NE(cursor, nullptr);
    ASSERT_FALSE(cursor->quads.empty());
    EXPECT_NEAR(cursor->quads[0].background.solid.a, 0.55f, 1e-3f) << "focused: a filled block";

    act([](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>&) { ui.focus(w.focus); });
    // The frame is requested so that the cursor is drawn for the new focus. The element found
    // before belongs to the earlier frame and is looked up again.
    t.app().window(main.id())->request_frame();
    t.run_until_parked();
    cursor = find("terminal-cursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->quads[0].background.solid.a, 0.0f) << "unfocused: an outline";

    // Scrolled back: no cursor.
    ASSERT_TRUE(
        terminal::session_write(*shell, "i=0; while [ $i -lt 40 ]; do echo $i; i=$((i+1)); done\r").has_value());
    // The loop counts from 0 to 39, so a row that starts with 39 means the output is complete and
    // there are lines to scroll back over.
    ASSERT_TRUE(eventually([&] {
        for (const auto& row : terminal::screen_snapshot(*shell).rows)
            if (!row.empty() && row.front().text.starts_with("39")) return true;
        return false;
    }));
    t.run_until_parked();
    terminal::scroll_display(*shell, 5);
    t.app().window(main.id())->request_frame();
    t.run_until_parked();
    EXPECT_EQ(find("terminal-cursor"), nullptr);
}

TEST_F(TerminalPanel, TheGridPaintsWordsAtTheirColumnsAndRunBackgrounds) {
    toggle();
    ASSERT_TRUE(shell_in(work()));
    const auto shell = session();
    // Row 0 "ls -la", row 1 inverse "ab" then dim "dim", the prompt below them.
    ASSERT_TRUE(
        terminal::session_write(*shell, "printf '\\033[2J\\033[Hls -la\\n\\033[7mab\\033[0m \\033[2mdim\\033[0m\\n'\r")
            .has_value());
    // The codes clear the screen, go to its top left corner and then switch inverse, reset and
    // dim. The wait is for the result and not for the echo of the command: row 0 begins with the
    // text itself, and "ab" is a run of its own because its look differs from what follows.
    ASSERT_TRUE(eventually([&] {
        const auto rows = terminal::screen_snapshot(*shell).rows;
        return rows.size() > 1 && !rows[0].empty() && rows[0].front().text.starts_with("ls -la") && !rows[1].empty() &&
               rows[1].front().text == "ab";
    }));
    t.run_until_parked();
    ui().request_frame();
    t.run_until_parked();

    const desktop::TerminalView& view = t.app().read(w().desktop->terminal_panel.terminals.at(w().tab.id).view);
    const float cell = view.geometry.cell_width;
    const ui::terminal::TerminalLookColors look = ui::terminal::terminal_look(view.dark);
    const uikit::FoundElement* grid = find("terminal-grid");
    ASSERT_NE(grid, nullptr);
    const uikit::Point<float> origin = grid->bounds.origin;
    const float row = terminal::kLineHeight;
    // The glyphs whose boxes start in row `r`: their left edges from the grid's, and colours.
    auto glyphs = [&](int r) {
        std::vector<std::pair<float, uikit::Hsla>> out;
        for (const auto& s : ui().frame().scene().monochrome_sprites()) {
            const float top = origin.y + row * static_cast<float>(r);
            const float y = s.bounds.origin.y;
            if (y >= top && y < top + row && s.bounds.origin.x >= origin.x - 1)
                out.emplace_back(s.bounds.origin.x - origin.x, s.color);
        }
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return out;
    };

    const auto first = glyphs(0);
    ASSERT_EQ(first.size(), 5u) << "l s - l a";
    // The blank in column 2 has no glyph, so the third glyph belongs in column 3: words are placed
    // by column and not one straight after another.
    constexpr std::array<float, 5> columns{0, 1, 3, 4, 5};
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_NEAR(first[i].first, cell * columns[i], 1.0f) << i;
    const auto second = glyphs(1);
    ASSERT_EQ(second.size(), 5u) << "a b d i m";
    EXPECT_NEAR(second[2].first, 3 * cell, 1.0f);
    EXPECT_NEAR(second[2].second.a, 0.6f * look.foreground.a, 1e-3f) << "dim text";
    // Inverse swaps the two colours: these letters take the background's, and the rectangle behind
    // them, checked further down, takes the foreground's.
    EXPECT_NEAR(second[0].second.l, uikit::to_hsla(look.background).l, 1e-3f) << "inverse: the background colour";
    EXPECT_NEAR(second[0].second.a, 1.0f, 1e-3f);

    // One rectangle: the inverse run in the foreground colour, none for "ls -la".
    ASSERT_EQ(grid->quads.size(), 1u);
    const auto& rect = grid->quads[0];
    const float scale = ui().scale_factor();
    EXPECT_NEAR(rect.bounds.origin.x, origin.x * scale, 0.5f);
    EXPECT_NEAR(rect.bounds.origin.y, (origin.y + row) * scale, 0.5f);
    EXPECT_NEAR(rect.bounds.size.width, 2 * cell * scale, 0.5f);
    EXPECT_NEAR(rect.bounds.size.height, row * scale, 0.5f);
    const uikit::Hsla want = uikit::to_hsla(look.foreground);
    EXPECT_NEAR(rect.background.solid.l, want.l, 1e-3f);
    EXPECT_NEAR(rect.background.solid.s, want.s, 1e-3f);
}

TEST_F(TerminalPanel, KeysTypedIntoTheFocusedViewReachTheShell) {
    toggle();
    ASSERT_TRUE(shell_in(work()));
    for (const char c : std::string("touch made-here")) {
        // As a keyboard reports it, the event has the key's name and the text it makes, which
        // differ for the space bar.
        const std::string text(1, c);
        t.platform().input(main.id(), uikit::KeyDownEvent{c == ' ' ? "space" : text, {}, text});
    }
    t.platform().input(main.id(), uikit::KeyDownEvent{"enter", {}, std::nullopt});
    t.run_until_parked();
    ASSERT_TRUE(eventually([&] { return stdfs::exists(work() / "made-here"); }));
    EXPECT_TRUE(view_focused());
}

TEST_F(TerminalPanel, TypedTextKeepsWhatShiftAndTheLayoutMadeOfIt) {
    toggle();
    ASSERT_TRUE(shell_in(work()));
    t.run_until_parked();
    EXPECT_TRUE(t.platform().text_input(main.id()).has_value()) << "text input is on while the terminal has focus";

    // Each key as a US layout reports it: the unshifted key, Shift, and the text the layout
    // made; every other one with its text apart from the key, as an input method sends it.
    const std::string line = "printf '%s' \"AB|(*~\" >typed.txt";
    const std::map<char, char> shifted = {{'"', '\''}, {'%', '5'}, {'|', '\\'}, {'(', '9'},
                                          {'*', '8'},  {'~', '`'}, {'>', '.'}};
    // Neighbouring characters take different ways: of the A and the B in the line, the A comes as
    // a text event of its own and the B together with its key.
    bool apart = false;
    for (const char c : line) {
        const std::string text(1, c);
        std::string key = c == ' ' ? "space" : text;
        uikit::Modifiers held;
        if (c >= 'A' && c <= 'Z') {
            key = std::string(1, static_cast<char>(c - 'A' + 'a'));
            held.shift = true;
        } else if (const auto found = shifted.find(c); found != shifted.end()) {
            key = std::string(1, found->second);
            held.shift = true;
        }
        if (apart) {
            // The key comes without text, so the terminal must not make a letter of it alone; with
            // the text event that follows, the letter would otherwise arrive twice.
            t.platform().input(main.id(), uikit::KeyDownEvent{key, held, std::nullopt});
            t.platform().input(main.id(), uikit::TextInputEvent{text});
        } else {
            t.platform().input(main.id(), uikit::KeyDownEvent{key, held, text});
        }
        apart = !apart;
    }
    t.platform().input(main.id(), uikit::KeyDownEvent{"enter", {}, std::nullopt});
    t.run_until_parked();
    ASSERT_TRUE(eventually([&] { return testing::read_file(work() / "typed.txt") == "AB|(*~"; }))
        << testing::read_file(work() / "typed.txt");
}

// The terminal's grid driven as the user does it: presses, moves and wheels at window
// positions over "terminal-view", and keys while it has the keyboard.
class TerminalGrid : public TerminalPanel {
protected:
    void SetUp() override {
        TerminalPanel::SetUp();
        toggle();
        ASSERT_TRUE(shell_in(work()));
    }
    // Clears the screen and prints `text` on its first row.
    void print_top(const std::string& text) {
        // The text ends up in single quotes and as the format of printf, so it must hold no quote,
        // percent sign or backslash. No line end is printed, so the prompt may follow on the same
        // row and just the start of the row is compared.
        ASSERT_TRUE(terminal::session_write(*session(), "clear; printf '" + text + "'\r").has_value());
        ASSERT_TRUE(eventually([&] { return top_row().starts_with(text); }));
        draw();
    }
    std::string top_row() {
        const auto rows = terminal::screen_snapshot(*session()).rows;
        std::string out;
        if (!rows.empty())
            for (const auto& run : rows.front()) out += run.text;
        return out;
    }
    void draw() {
        // The first run takes in the shell's output, the request makes a frame due, and the second
        // run draws it.
        t.run_until_parked();
        ui().request_frame();
        t.run_until_parked();
    }
    uikit::Point<float> origin() { return find("terminal-view")->bounds.origin; }
    float cell() { return t.app().read(w().desktop->terminal_panel.terminals.at(w().tab.id).view).geometry.cell_width; }
    // The middle of the cell at `column`, `row` of the grid.
    uikit::Point<float> cell_at(int column, int row) {
        // The text starts 12 px to the right of the view's corner and 8 px below it, in lines of
        // 17 px. With cells 12.5 px wide, column 4 of row 0 has its middle at 12 + 56.25 = 68.25
        // across and 8 + 8.5 = 16.5 down.
        return {origin().x + 12 + cell() * (static_cast<float>(column) + 0.5f), origin().y + 8 + 17.0f * row + 8.5f};
    }
    void send(const uikit::InputEvent& event) {
        t.platform().input(main.id(), event);
        t.run_until_parked();
    }
    // A key with Super held, which the terminal leaves to the window and which the window's
    // bindings read as Ctrl.
    void super_key(const std::string& name) {
        uikit::Modifiers mods;
        mods.platform = true;
        send(uikit::KeyDownEvent{name, mods, std::nullopt, false});
    }
    std::optional<std::string> selected() { return terminal::selection_text(*session()); }
};

TEST_F(TerminalGrid, APressLeftOfTheTextSelectsFromColumnZeroAndOnlyAHeldButtonExtendsIt) {
    print_top("hello world");
    // The grid is fitted to the view itself, below the panel's header.
    const terminal::TerminalGeometry& fitted =
        t.app().read(w().desktop->terminal_panel.terminals.at(w().tab.id).view).geometry;
    const uikit::Bounds<float> view = find("terminal-view")->bounds;
    EXPECT_EQ(fitted.origin_y, view.origin.y);
    // As many whole lines as fit once 14 px are taken off: a view 200 px high has (200 - 14) / 17
    // = 10.9 and so gets 10 rows.
    EXPECT_EQ(fitted.rows, static_cast<int>((view.size.height - 14) / 17));
    const uikit::Point<float> margin{origin().x + 4, cell_at(0, 0).y};
    send(uikit::MouseDownEvent{uikit::MouseButton::Left, margin, {}, 1});
    EXPECT_TRUE(view_focused());
    // Both ends belong to the selection: the press counts as column 0, and columns 0 to 4 are the
    // five letters of "hello".
    send(uikit::MouseMoveEvent{cell_at(4, 0), uikit::MouseButton::Left, {}});
    EXPECT_EQ(selected(), "hello");
    // The button came up somewhere the view never heard of: a move without it changes nothing.
    send(uikit::MouseMoveEvent{cell_at(9, 0), std::nullopt, {}});
    EXPECT_EQ(selected(), "hello");
    send(uikit::MouseUpEvent{uikit::MouseButton::Left, cell_at(4, 0), {}, 1});
    // The event reports a held button, but no press on the view has come since the release, so
    // there is no drag to extend.
    send(uikit::MouseMoveEvent{cell_at(9, 0), uikit::MouseButton::Left, {}});
    EXPECT_EQ(selected(), "hello") << "after the release the selection stays";

    // Released above the panel, where the view hears nothing: once the pointer is back
    // without the button, a drag arriving from elsewhere leaves the selection alone.
    send(uikit::MouseDownEvent{uikit::MouseButton::Left, cell_at(6, 0), {}, 1});
    send(uikit::MouseMoveEvent{cell_at(10, 0), uikit::MouseButton::Left, {}});
    ASSERT_EQ(selected(), "world");
    const uikit::Point<float> above{cell_at(6, 0).x, origin().y - 100};
    send(uikit::MouseMoveEvent{above, uikit::MouseButton::Left, {}});
    send(uikit::MouseUpEvent{uikit::MouseButton::Left, above, {}, 1});
    // This move is how the view learns of the release it missed: the pointer is back without a
    // button, which ends the drag. Without that rule the next move would stretch the selection
    // from column 6 back to column 0.
    send(uikit::MouseMoveEvent{cell_at(2, 0), std::nullopt, {}});
    send(uikit::MouseMoveEvent{cell_at(0, 0), uikit::MouseButton::Left, {}});
    EXPECT_EQ(selected(), "world");
}

TEST_F(TerminalGrid, WindowKeysOfAFocusedTerminalCopyItsSelectionOpenATabAndSelectNoFiles) {
    print_top("copy me");
    send(uikit::MouseDownEvent{uikit::MouseButton::Left, cell_at(0, 0), {}, 1});
    send(uikit::MouseMoveEvent{cell_at(6, 0), uikit::MouseButton::Left, {}});
    send(uikit::MouseUpEvent{uikit::MouseButton::Left, cell_at(6, 0), {}, 1});
    ASSERT_EQ(selected(), "copy me");
    ASSERT_TRUE(view_focused());
    // The keys the window's routing sees with the terminal focused are the ones the
    // terminal lets pass; Ctrl+letters are the shell's own (Ctrl+C interrupts it).
    for (const char* name : {"c", "t", "a"}) {
        // super_key() rests on this: each key has to have a command under Ctrl, and the same key
        // under Super has to give the same command.
        const std::optional<settings::CommandId> with_ctrl =
            settings::binding_for(w().bindings, name, {.ctrl = true}, false);
        EXPECT_TRUE(with_ctrl) << name;
        EXPECT_EQ(settings::binding_for(w().bindings, name, {.platform = true}, false), with_ctrl) << name;
    }

    super_key("a");
    // Neither side acts on the key: no file is selected, and the terminal's own selection is still
    // there for the copy that follows.
    EXPECT_TRUE(w().tab.model.selection().empty()) << "select-all is a file command";
    EXPECT_EQ(selected(), "copy me");
    super_key("c");
    EXPECT_EQ(t.platform().read_clipboard_text(), "copy me");
    const std::size_t tabs = w().other_tabs.size();
    super_key("t");
    EXPECT_EQ(w().other_tabs.size(), tabs + 1);
}

TEST_F(TerminalGrid, TwoDoubleClicksOnTheEdgeBringTheDefaultHeightBack) {
    const auto double_click = [&] {
        const uikit::Bounds<float> edge = find("terminal-edge")->bounds;
        const uikit::Point<float> at{edge.origin.x + 40, edge.origin.y + edge.size.height / 2};
        // A double click arrives as a press and release with count 1 and then a pair with count 2,
        // so the first pair must leave the height alone.
        for (const int count : {1, 2}) {
            send(uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, count});
            send(uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, count});
        }
        t.advance(300ms);
        draw();
    };
    const float default_height = find("terminal-panel")->bounds.size.height;
    double_click();
    ASSERT_TRUE(w().settings.terminal_height);
    const std::uint16_t tall = *w().settings.terminal_height;
    EXPECT_NE(read_file(settings_file()).find("terminal_height = " + std::to_string(tall)), std::string::npos);
    EXPECT_EQ(find("terminal-panel")->bounds.size.height, tall);
    EXPECT_GT(tall, default_height);
    double_click();
    EXPECT_FALSE(w().settings.terminal_height);
    EXPECT_EQ(read_file(settings_file()).find("terminal_height"), std::string::npos);
    EXPECT_EQ(find("terminal-panel")->bounds.size.height, default_height);
}

TEST_F(TerminalGrid, APixelWheelScrollsWholeLinesOfSeventeenPixelsRoundedHalfAway) {
    // Sixty numbered lines give a history to scroll into with no two of them alike, so a shift by
    // a single line shows in the text of the top row.
    ASSERT_TRUE(terminal::session_write(*session(), "i=0; while [ $i -lt 60 ]; do echo line$i; i=$((i+1)); done\r")
                    .has_value());
    ASSERT_TRUE(eventually([&] {
        for (const auto& row : terminal::screen_snapshot(*session()).rows)
            if (!row.empty() && row.front().text.starts_with("line59")) return true;
        return false;
    }));
    draw();
    const std::string bottom = top_row();
    const uikit::Point<float> at = cell_at(2, 2);
    using Unit = uikit::ScrollDelta::Unit;
    send(uikit::ScrollWheelEvent{{Unit::Pixels, {0, 8.4f}}, at, {}, uikit::TouchPhase::Moved});
    EXPECT_EQ(top_row(), bottom) << "less than half a line";
    // 8.5 / 17 is exactly one half and rounds away from zero to one line, while 8.4 / 17 is 0.49
    // and rounds to none. A positive y goes up into the history.
    send(uikit::ScrollWheelEvent{{Unit::Pixels, {0, 8.5f}}, at, {}, uikit::TouchPhase::Moved});
    const std::string one_up = top_row();
    EXPECT_NE(one_up, bottom);
    send(uikit::ScrollWheelEvent{{Unit::Lines, {0, -1}}, at, {}, uikit::TouchPhase::Moved});
    EXPECT_EQ(top_row(), bottom) << "one line back down";
}

TEST(TerminalViewColours, IndexesAndLooksResolveAsTheXtermRule) {
    const auto hex = [](uikit::Rgba c) {
        const auto byte = [](float v) { return static_cast<unsigned>(std::lround(v * 255)); };
        return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
    };
    using terminal::TermColor;
    // The colour cube starts at index 16: 196 - 16 = 180 = 5 * 36, so red is at its highest step
    // and green and blue are at 0.
    EXPECT_EQ(hex(ui::terminal::terminal_color(TermColor::indexed(196), true)), 0xff0000u);
    // 232 is the first of 24 greys, at 8, and each next one adds 10, so 255 in the line below is 8
    // + 23 * 10 = 238, or 0xee.
    EXPECT_EQ(hex(ui::terminal::terminal_color(TermColor::indexed(232), true)), 0x080808u);
    EXPECT_EQ(hex(ui::terminal::terminal_color(TermColor::indexed(255), false)), 0xeeeeeeu);
    EXPECT_EQ(hex(ui::terminal::terminal_color(TermColor::default_foreground(), true)), 0xeae6ddu);
    EXPECT_EQ(hex(ui::terminal::terminal_look(true).selection), 0x2c3429u);
    EXPECT_EQ(hex(ui::terminal::terminal_color(TermColor::rgb(1, 2, 3), false)), 0x010203u);
}

TEST(TerminalViewWheel, PixelsScrollAtSeventeenALineRoundedHalfAway) {
    using Unit = uikit::ScrollDelta::Unit;
    struct Case {
        Unit unit;
        float y;
        std::int32_t lines;
    };
    // -8.5 px rounds away from zero to -1, as 8.5 px does to 1. A value that is not a number
    // scrolls nothing, and one beyond the range of a 32-bit integer is held at its end, where a
    // plain cast would be undefined.
    for (const Case& c : {Case{Unit::Pixels, 8.5f, 1}, Case{Unit::Pixels, 8.4f, 0}, Case{Unit::Pixels, -8.5f, -1},
                          Case{Unit::Lines, 2, 2}, Case{Unit::Lines, NAN, 0}, Case{Unit::Lines, 1e12f, INT32_MAX}})
        EXPECT_EQ(ui::terminal::terminal_wheel_lines({c.unit, {0, c.y}}), c.lines) << c.y;
    EXPECT_EQ(desktop::kTerminalInitialCellWidth, 7.5000005f);
}

}  // namespace
}  // namespace quillon::app::testing
