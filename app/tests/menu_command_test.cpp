// A window command chosen from the menu bar, in a main window on the test platform: it
// reaches the focused terminal, the focused text field or the action dispatcher.
#include "app/ui/window/menu_command.h"

#include <gtest/gtest.h>

#include "app/pending/key_routing_pending.h"
#include "app/search/search_input.h"
#include "core/log.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using state::QuillonWindow;
using uikit::Ctx;

// Each test gets a window on a folder of two files. Commands go in by number through choose(), and
// results are read back from the window's state or, for terminals, from the log.
class MenuCommands : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"a.txt", "b.txt"}) write_file(work() / name, name);
        main = open(work());
        // The listing arrives asynchronously, so wait until b.txt is in the model; a test that
        // selects all before then could count fewer than two files.
        t.run_until([&] { return !w().tab.load_started && !w().tab.scanning && w().tab.model.has_entry("b.txt"); });
    }
    void TearDown() override {
        // The answer is set through a free function, not on the fixture, so it is cleared here to
        // keep a later test from finding a terminal focused.
        pending::answer_terminal_view(std::nullopt);
        WindowFixture::TearDown();
    }

    const QuillonWindow& w() { return window(main); }
    void act(const std::function<void(QuillonWindow&, uikit::Window&, Ctx<QuillonWindow>&)>& fn) {
        main.update(t.app(), [&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) { fn(w, ui, cx); });
        // Work the update queued has run by the time act() returns, so tests can check results
        // straight away.
        t.run_until_parked();
    }
    void choose(std::uint8_t command) {
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            ui::window::run_menu_command(w, {command, 0, 0}, ui, cx);
        });
    }
    // The title-bar search field open with a text and the keyboard.
    void focus_search_field(const std::string& text) {
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            w.search_field_active = true;
            cx.app().update(w.search_input, [&](search::SearchInput& input, search::SearchInput::Cx& icx) {
                input.set_text(text, icx);
            });
            search::focus_search_input(ui, w.search_input);
        });
    }

    startup::MainWindowHandle main;
};

TEST_F(MenuCommands, SelectAllWithTheSearchFieldFocusedSelectsItsText) {
    focus_search_field("notes");
    choose(28);
    const search::SearchInput& input = t.app().read(w().search_input);
    EXPECT_EQ(input.selected_range.start, 0u);
    // "notes" has five characters, so the whole text is the range 0 to 5.
    EXPECT_EQ(input.selected_range.end, 5u);
    EXPECT_TRUE(w().tab.model.selection().empty()) << "the files stay unselected";
}

TEST_F(MenuCommands, WithoutAFocusedFieldOrTerminalTheFileCommandRuns) {
    choose(28);
    EXPECT_EQ(w().tab.model.selection().size(), 2u);
    // Cut works on the two files selected by the command before it.
    choose(15);
    ASSERT_TRUE(w().row_data.clipboard.has_value());
    EXPECT_TRUE(w().row_data.clipboard->cut);
}

TEST_F(MenuCommands, CopyAndPasteGoToAFocusedTerminalUnchanged) {
    log::ScopedLogCapture logs{log::Level::Debug};
    choose(28);
    choose(14);
    EXPECT_TRUE(w().row_data.clipboard.has_value()) << "no terminal holds the keyboard";
    // Emptied so that the check after the terminal commands can tell whether Copy reached the
    // files again.
    const_cast<QuillonWindow&>(w()).row_data.clipboard.reset();

    focus_search_field("notes");
    // The search field has the keyboard too, so the lines logged below show that the terminal is
    // asked first.
    pending::answer_terminal_view(7);
    logs.clear();
    choose(14);
    choose(16);
    EXPECT_TRUE(logs.contains("terminal_command 7 14", "quillon::pending"));
    EXPECT_TRUE(logs.contains("terminal_command 7 16", "quillon::pending"));
    EXPECT_FALSE(w().row_data.clipboard.has_value());
    choose(15);
    EXPECT_FALSE(logs.contains("terminal_command 7 15")) << "Cut is not the terminal's";
}

}  // namespace
}  // namespace quillon::app::testing
