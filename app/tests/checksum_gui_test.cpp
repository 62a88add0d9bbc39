// The checksum dialog end to end on an X server of the test's own: a main window on
// the real platform gets Ctrl+Alt+Shift+K and a click on Copy through the server, and
// the digest on the server's clipboard, read by xclip, is what sha256sum prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/sys/unique_fd.h"
#include "linux/exec.h"
#include "linux/process.h"
#include "test_support.h"
#include "uikit/frame/frame.h"
#include "x_server_window.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;

// The app's loop runs on the test's own thread, so each wait for the window goes through
// pump_until; a blocking wait would keep the window from handling the very input it waits for.
TEST(ChecksumOnTheXServer, TheCheckKeyThenCopyPutsTheSha256sumDigestOnTheClipboard) {
    if (!x_server_installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
    TempDir dir;
    write_file(dir.path() / "work/report.iso", "the report\n");
    XServerWindow x(dir.path(), dir.path() / "work");
    ASSERT_EQ(x.failure, "");
    uikit::App& app = x.app();
    // Reads the root anew on each call, so the waits below see the current state.
    const auto w = [&]() -> const QuillonWindow& { return x.w(); };
    ASSERT_TRUE(w().tab.model.entries().contains("report.iso"));
    app.update(x.root, [](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
        win.tab.model.select_only("report.iso");
        cx.notify();
    });
    // With --clearmodifiers, modifiers already held do not add to the shortcut.
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+alt+shift+k"}));
    // Null until the checksum dialog is the open modal, which lets the wait below begin before the
    // key has been handled.
    const auto dialog = [&]() -> const window::ChecksumDialog* {
        const auto* checksum = w().modal->get<window::Checksum>();
        return checksum ? checksum->state.get() : nullptr;
    };
    // The row must have reached its value before the click, or there would be no digest to copy.
    ASSERT_TRUE(pump_until(app, [&] {
        return dialog() && dialog()->rows.size() == 1 &&
               dialog()->rows.front().state == window::ChecksumRow::State::Value;
    }));

    const uikit::FoundElement* copy = x.frame().find("checksum-copy");
    ASSERT_NE(copy, nullptr);
    const uikit::Point<float> at{copy->bounds.origin.x + copy->bounds.size.width / 2,
                                 copy->bounds.origin.y + copy->bounds.size.height / 2};
    // With --window the coordinates count from the window's corner, as the element's bounds do,
    // and --sync returns only once the pointer has moved.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", x.x_id, std::to_string(static_cast<int>(at.x)),
                         std::to_string(static_cast<int>(at.y))}));
    ASSERT_TRUE(xdotool({"click", "1"}));
    // The status line shows that the click was handled before xclip asks for the clipboard.
    ASSERT_TRUE(pump_until(app, [&] { return w().echo() == "Copied the checksum"; }));

    // The loop serves the clipboard while xclip asks for it.
    quillon_linux::Command read("xclip");
    read.args = {"-selection", "clipboard", "-o"};
    read.in = quillon_linux::Stdio::Null;
    read.out = quillon_linux::Stdio::Pipe;
    read.err = quillon_linux::Stdio::Null;
    auto child = quillon_linux::spawn(read);
    ASSERT_TRUE(child.has_value());
    std::optional<quillon_linux::ExitStatus> ended;
    ASSERT_TRUE(pump_until(app, [&] {
        // Polls without blocking and keeps the first status, so a child that has ended is not
        // waited for again. An error counts as still running.
        if (!ended) ended = child->try_wait().value_or(std::nullopt);
        return ended.has_value();
    }));
    std::string copied;
    const UniqueFd out = child->take_stdout();
    char buffer[512];
    // Reading after the exit works because a digest fits in the pipe's buffer. The loop stops at
    // end of file or on an error.
    for (ssize_t got; (got = ::read(out.get(), buffer, sizeof buffer)) > 0;) copied.append(buffer, got);

    const std::string printed =
        quillon_linux::run_capture("sha256sum", {(dir.path() / "work/report.iso").native()}).value_or("");
    // A failed sha256sum run gives an empty string and stops here. Otherwise the first 64
    // characters are the digest, followed by the file name.
    ASSERT_GE(printed.size(), 64u);
    // Compares all that xclip printed, so even an added newline would fail.
    EXPECT_EQ(copied, printed.substr(0, 64));
}

}  // namespace
}  // namespace quillon::app::testing
