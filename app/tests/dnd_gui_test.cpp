// Dropping items end to end on the X server the tests run under: xdotool presses on a
// file row of a main window on the real platform, moves onto a folder row and lets go;
// the file is moved on disk, and with Alt held at the release it is copied.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/window/state.h"
#include "test_support.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "x_server_window.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;

TEST(DroppingOnTheXServer, AFileDraggedOntoAFolderRowIsMovedAndWithAltCopied) {
    if (!x_server_installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    TempDir dir;
    const stdfs::path folder = dir.path() / "work/Project";
    stdfs::create_directories(folder / "Sub");
    write_file(folder / "a.txt", "a");
    write_file(folder / "b.txt", "b");
    XServerWindow x(dir.path(), folder);
    ASSERT_EQ(x.failure, "");

    // The middle of the row that shows `name`, in the window's pixels.
    const auto row = [&](const std::string& name) -> std::optional<std::pair<int, int>> {
        const uikit::Frame& frame = x.frame();
        for (std::size_t i = 0; i < 16; ++i)
            if (const uikit::FoundElement* f = frame.find(uikit::ElementId("row", i)); f && f->accessible_name == name)
                return std::pair{static_cast<int>(f->bounds.origin.x + f->bounds.size.width / 2),
                                 static_cast<int>(f->bounds.origin.y + f->bounds.size.height / 2)};
        return std::nullopt;
    };
    const auto move_to = [&](int px, int py) {
        ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", x.x_id, std::to_string(px), std::to_string(py)}));
        // The window has handled the move once it knows the pointer there.
        const uikit::Point<float> at{static_cast<float>(px), static_cast<float>(py)};
        ASSERT_TRUE(x.pump([&] { return x.window().mouse_position() == at; }));
    };
    // Presses on `from`'s row, moves onto `to`'s row in steps and lets go there.
    const auto drag = [&](const std::string& from, const std::string& to, bool with_alt) {
        const auto source = row(from);
        const auto target = row(to);
        ASSERT_TRUE(source && target);
        move_to(source->first, source->second);
        ASSERT_TRUE(xdotool({"mousedown", "1"}));
        for (int step = 1; step <= 4; ++step)
            move_to(source->first + 6 * step, source->second + (target->second - source->second) * step / 4);
        move_to(target->first, target->second);
        ASSERT_TRUE(x.window().active_drag().has_value());
        // Each step handled before the next, as a hand is slower than the loop: SDL reads
        // the keys held at a release when it hands the release over.
        if (with_alt) {
            ASSERT_TRUE(xdotool({"keydown", "alt"}));
            ASSERT_TRUE(x.pump([&] { return x.window().modifiers().alt; }));
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
        ASSERT_TRUE(x.pump([&] { return !x.window().active_drag().has_value(); }));
        if (with_alt) {
            ASSERT_TRUE(xdotool({"keyup", "alt"}));
        }
    };

    drag("a.txt", "Sub", false);
    ASSERT_TRUE(x.pump([&] { return stdfs::exists(folder / "Sub/a.txt") && !stdfs::exists(folder / "a.txt"); }));
    // The rows move up once the list no longer shows the moved file.
    ASSERT_TRUE(x.pump([&] { return !row("a.txt"); }));

    drag("b.txt", "Sub", true);
    ASSERT_TRUE(x.pump([&] { return stdfs::exists(folder / "Sub/b.txt"); }));
    EXPECT_TRUE(stdfs::exists(folder / "b.txt")) << "copied, not moved";
}

}  // namespace
}  // namespace quillon::app::testing
