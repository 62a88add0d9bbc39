// Typing end to end on the X server the tests run under: a main window on the real platform
// gets clicks and keys through the server from xdotool, and what the keyboard layout made
// of them (capitals, shifted signs) reaches the file list and the terminal as typed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/desktop/desktop_record.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/state.h"
#include "terminal/screen.h"
#include "terminal/session.h"
#include "test_support.h"
#include "uikit/frame/frame.h"
#include "x_server_window.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;

// The middle of the row that shows `name`, in the window's own coordinates.
std::optional<uikit::Point<float>> row_middle(XServerWindow& x, const std::string& name) {
    // Rows are found by index and recognised by their accessible name. Only the indexes 0 to 63
    // are tried, so a test's folder has to stay small.
    const uikit::Frame& frame = x.frame();
    for (std::size_t i = 0; i < 64; ++i)
        if (const uikit::FoundElement* f = frame.find(uikit::ElementId("row", i)); f && f->accessible_name == name)
            return uikit::Point<float>{f->bounds.origin.x + f->bounds.size.width / 2,
                                       f->bounds.origin.y + f->bounds.size.height / 2};
    return std::nullopt;
}

// Fractions are cut off, so 12.9 becomes pixel 12. With --sync the pointer has arrived before the
// click is sent, and a failed move sends no click.
bool click_at(XServerWindow& x, uikit::Point<float> at) {
    return xdotool({"mousemove", "--sync", "--window", x.x_id, std::to_string(static_cast<int>(at.x)),
                    std::to_string(static_cast<int>(at.y))}) &&
           xdotool({"click", "1"});
}

// The selection is awaited before anything is typed: it shows that the window has handled the
// click. The capital in "Ba" needs Shift, so the layout takes part as well.
TEST(TypingOnTheXServer, LettersTypedAfterAClickOnARowFilterTheList) {
    if (!x_server_installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    TempDir dir;
    for (const char* name : {"apple.txt", "Banana.txt", "cherry.txt"}) write_file(dir.path() / "work" / name, name);
    XServerWindow x(dir.path(), dir.path() / "work");
    ASSERT_EQ(x.failure, "");
    const std::optional<uikit::Point<float>> row = row_middle(x, "cherry.txt");
    ASSERT_TRUE(row);
    ASSERT_TRUE(click_at(x, *row));
    ASSERT_TRUE(x.pump([&] { return x.w().tab.model.selection().contains("cherry.txt"); }));

    ASSERT_TRUE(xdotool({"type", "--delay", "30", "Ba"}));
    // The query passes through "B" on its way, so the wait is for the whole text.
    ASSERT_TRUE(x.pump([&] { return x.w().tab.query == "Ba"; })) << "the query is \"" << x.w().tab.query << "\"";
    EXPECT_TRUE(x.w().tab.query_typed_in_list);
}

TEST(TypingOnTheXServer, TheTerminalGetsWhatShiftAndTheLayoutTyped) {
    if (!x_server_installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    TempDir dir;
    ::setenv("SHELL", "/bin/sh", 1);
    std::filesystem::create_directories(dir.path() / "work");
    XServerWindow x(dir.path(), dir.path() / "work");
    ASSERT_EQ(x.failure, "");
    uikit::App& app = x.app();
    const std::uint64_t tab = x.w().tab.id;
    app.update(x.root, [&](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
        window::panes::start_terminal(win, x.window(), cx);
    });
    // The session whose terminal view holds the keyboard, or nothing while the focus is elsewhere.
    const auto focused_session = [&] {
        return desktop::find_terminal_view(x.w().desktop->terminal_panel.terminals, x.window().focused(), app);
    };
    // Once the session's working folder can be read, its shell process is there, and the focus
    // says that the keys will go to it.
    ASSERT_TRUE(x.pump([&] {
        const auto session = focused_session();
        return session && terminal::session_cwd(*session).has_value();
    }));
    ASSERT_TRUE(x.w().desktop->terminal_panel.open.contains(tab));

    // Inside the double quotes the shell leaves |, (, * and ~ alone, and a $ right before the
    // closing quote stands for itself. printf '%s' adds no line end, so the file must hold exactly
    // the seven characters AB|(*~$.
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "printf '%s' \"AB|(*~$\" >typed.txt"}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Return"}));
    const std::filesystem::path typed = dir.path() / "work/typed.txt";
    // The redirection creates the file empty before printf writes to it, so existence alone would
    // be too early a sign.
    const bool written = x.pump([&] { return std::filesystem::exists(typed) && read_file(typed) == "AB|(*~$"; });
    // The terminal's rows are collected for the failure message: they show what the shell received
    // when the file is missing or different.
    std::string screen;
    if (const auto session = focused_session())
        for (const auto& line : terminal::screen_snapshot(*session).rows) {
            for (const auto& run : line) screen += run.text;
            screen += '\n';
        }
    EXPECT_TRUE(written) << (std::filesystem::exists(typed) ? read_file(typed) : std::string("no typed.txt")) << "\n"
                         << screen;
}

}  // namespace
}  // namespace quillon::app::testing
