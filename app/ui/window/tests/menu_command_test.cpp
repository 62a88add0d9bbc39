// A window command chosen from the menu bar, in a main window on the test platform: it
// reaches the focused terminal, the focused text field or the action dispatcher.
#include "app/window/commands/command_dispatch.h"

#include <gtest/gtest.h>

#include "app/browse/browse_record.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/terminal_view_state.h"
#include "app/search/search_field_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/panes/terminal_panel.h"
#include "core/log.h"
#include "terminal/screen.h"
#include "terminal_support.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using uikit::Ctx;
using window::QuillonWindow;

// Opens one window over a folder that holds a.txt and b.txt. Each test sets up which part of the
// window has the keyboard, picks a command through `choose` and reads the result back through
// `w()`.
class MenuCommands : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"a.txt", "b.txt"}) write_file(work() / name, name);
        main = open(work());
        // Loading and scanning must both be over and b.txt listed, as the tests count the selected
        // files: Select All on a half-read folder would find fewer than two.
        ASSERT_TRUE(
            t.run_until([&] { return !w().tab.load_started && !w().tab.scanning && w().tab.model.has_entry("b.txt"); },
                        std::chrono::seconds(30)));
    }

    const QuillonWindow& w() { return window(main); }
    void act(const std::function<void(QuillonWindow&, uikit::Window&, Ctx<QuillonWindow>&)>& fn) {
        // The callback runs inside the window's update, and the app then runs until nothing is
        // left to do, so a test's next check sees the settled state.
        main.update(t.app(), [&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) { fn(w, ui, cx); });
        t.run_until_parked();
    }
    void choose(std::string_view command) {
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            // The command carries the menu bar as its source, so the test takes the route of a
            // menu choice and not that of a key press.
            window::commands::dispatch_command(w, settings::command_named(command), settings::CommandFrom::menu_bar, ui,
                                               cx);
        });
    }
    // The title-bar search field open with a text and the keyboard.
    void focus_search_field(const std::string& text) {
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            // The field is marked active and given its text before its input gets the focus, so
            // the command that follows finds "notes" already in a focused field.
            w.search_field->active = true;
            cx.app().update(w.search_field->input,
                            [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                                input.set_text(text, icx);
                            });
            ui::components::focus_search_input(ui, w.search_field->input);
        });
    }

    window::MainWindowHandle main;
};

TEST_F(MenuCommands, SelectAllWithTheSearchFieldFocusedSelectsItsText) {
    focus_search_field("notes");
    choose("select_all");
    const ui::components::TextInput& input = t.app().read(w().search_field->input);
    EXPECT_EQ(input.selected_range.start, 0u);
    // "notes" is 5 bytes long, so the whole text is the range 0 to 5.
    EXPECT_EQ(input.selected_range.end, 5u);
    EXPECT_TRUE(w().tab.model.selection().empty()) << "the files stay unselected";
}

TEST_F(MenuCommands, WithoutAFocusedFieldOrTerminalTheFileCommandRuns) {
    choose("select_all");
    // Both files of the folder are selected, and the cut below works on this selection.
    EXPECT_EQ(w().tab.model.selection().size(), 2u);
    choose("cut_items");
    ASSERT_TRUE(w().browse->row_data.clipboard.has_value());
    EXPECT_TRUE(w().browse->row_data.clipboard->cut);
}

TEST_F(MenuCommands, CopyAndPasteGoToAFocusedTerminal) {
    log::ScopedLogCapture logs{log::Level::Debug};
    choose("select_all");
    choose("copy_items");
    EXPECT_TRUE(w().browse->row_data.clipboard.has_value()) << "no terminal holds the keyboard";
    // The copied files are dropped here so that the check after Paste can tell that neither Copy
    // nor Paste filled the window's own clipboard again.
    const_cast<QuillonWindow&>(w()).browse->row_data.clipboard.reset();

    testing::use_plain_shell();
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        app::window::panes::start_terminal(w, ui, cx);
        // The guided tour of a first start leaves the keyboard where it was.
        ui.focus(cx.app().read(w.desktop->terminal_panel.terminals.at(w.tab.id).view).focus_handle);
    });
    logs.clear();
    // A marker text: if Copy reached the files, or wrote an empty terminal selection, "kept" would
    // be replaced.
    t.platform().write_clipboard_text("kept");
    choose("copy_items");
    EXPECT_EQ(t.platform().read_clipboard_text(), "kept") << "nothing selected: the clipboard stays";
    // The shell has to work out 20+22, so "pasted-42" can come only from running the line and not
    // from the typed text. The line break at the end submits it.
    t.platform().write_clipboard_text("echo pasted-$((20+22))\n");
    choose("paste_items");
    EXPECT_FALSE(w().browse->row_data.clipboard.has_value()) << "Copy and Paste went to the terminal";
    terminal::TerminalSession& session = *w().desktop->terminal_panel.terminals.at(w().tab.id).session;
    ASSERT_TRUE(testing::eventually([&] {
        // Each try takes a new snapshot of the screen. The text runs of a row are joined first,
        // since the searched word may be spread over several of them.
        for (const auto& row : terminal::screen_snapshot(session).rows) {
            std::string line;
            for (const terminal::TextRun& run : row) line += run.text;
            // A row with "echo" is the command line itself, not its output.
            if (line.contains("pasted-42") && !line.contains("echo")) return true;
        }
        return false;
    })) << "the shell ran the pasted line: "
        << [&] {
               // Built only when the check fails: the screen's rows in one line, each ended by a
               // bar.
               std::string text;
               for (const auto& row : terminal::screen_snapshot(session).rows) {
                   for (const terminal::TextRun& run : row) text += run.text;
                   text += '|';
               }
               return text;
           }();
}

}  // namespace
}  // namespace quillon::app::testing
