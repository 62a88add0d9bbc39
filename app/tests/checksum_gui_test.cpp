// The checksum dialog end to end on the X server the tests run under: a main window on
// the real platform gets Ctrl+Alt+Shift+K and a click on Copy through the server, and
// the digest on the server's clipboard, read by xclip, is what sha256sum prints.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/asset_source.h"
#include "app/settings.h"
#include "app/settings_store.h"
#include "app/start_paths.h"
#include "app/startup/main_window.h"
#include "app/startup/startup_slot.h"
#include "app/ui/dialogs/modal.h"
#include "app/window/state.h"
#include "core/sys/unique_fd.h"
#include "linux/exec.h"
#include "linux/process.h"
#include "test_support.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/sdl/sdl_platform.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using state::QuillonWindow;

// Runs the loop until `done` holds, waking at least every 50 ms to look; false after a
// minute.
bool pump_until(uikit::App& app, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < until) {
        app.run_until_parked();
        if (done()) return true;
        app.platform().wait(app.platform().now() + std::chrono::milliseconds(50));
    }
    return done();
}

bool xdotool(std::vector<std::string> args) {
    return quillon_linux::run_capture("xdotool", std::move(args)).has_value();
}

TEST(ChecksumOnTheXServer, TheCheckKeyThenCopyPutsTheSha256sumDigestOnTheClipboard) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X server";
    TempDir dir;
    for (const char* sub : {"home", "config", "work"}) stdfs::create_directories(dir.path() / sub);
    write_file(dir.path() / "work/report.iso", "the report\n");
    write_file(dir.path() / "config/settings.toml", "default_manager_asked = true\n");
    write_file(dir.path() / "config/state.toml", "tour = \"done\"\n");
    ::setenv("HOME", (dir.path() / "home").c_str(), 1);
    ::setenv("QUILLON_SETTINGS_PATH", (dir.path() / "config/settings.toml").c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    settings_store().fill(dir.path() / "config/settings.toml",
                          read_settings_document(dir.path() / "config/settings.toml").settings);
    (void)startup::take_startup_slot();

    auto platform = uikit::SdlPlatform::create();
    ASSERT_TRUE(platform.has_value()) << platform.error();
    uikit::App app(std::move(*platform));
    app.set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
    install_program_assets(app);
    StartPaths start = startup::window_paths(dir.path() / "work");
    start.run_window_start_step = false;
    start.refresh_network_mounts = false;
    const std::optional<startup::MainWindowHandle> opened = startup::open_main_window_with(app, std::move(start));
    ASSERT_TRUE(opened.has_value());
    const auto root = uikit::AnyWindowHandle(opened->id()).root<QuillonWindow>(app);
    ASSERT_TRUE(root.has_value());
    const auto w = [&]() -> const QuillonWindow& { return app.read(*root); };
    ASSERT_TRUE(pump_until(app, [&] { return w().tab.model.entries().contains("report.iso"); }));
    app.update(*root, [](QuillonWindow& win, uikit::Ctx<QuillonWindow>& cx) {
        win.tab.model.select_only("report.iso");
        cx.notify();
    });

    const std::string window = quillon_linux::run_capture("xdotool", {"search", "--sync", "--onlyvisible", "--pid",
                                                                      std::to_string(::getpid())})
                                   .value_or("");
    ASSERT_FALSE(window.empty());
    const std::string id = window.substr(0, window.find('\n'));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", id}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+alt+shift+k"}));
    const auto dialog = [&]() -> const ui::dialogs::ChecksumDialog* {
        const auto* checksum = w().modal.get<ui::dialogs::Checksum>();
        return checksum ? checksum->state.get() : nullptr;
    };
    ASSERT_TRUE(pump_until(app, [&] {
        return dialog() && dialog()->rows.size() == 1 &&
               dialog()->rows.front().state == ui::dialogs::ChecksumRow::State::Value;
    }));

    uikit::Window& shown = *app.window(opened->id());
    shown.request_frame();
    app.run_until_parked();
    const uikit::FoundElement* copy = shown.frame().find("checksum-copy");
    ASSERT_NE(copy, nullptr);
    const uikit::Point<float> at{copy->bounds.origin.x + copy->bounds.size.width / 2,
                                 copy->bounds.origin.y + copy->bounds.size.height / 2};
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(at.x)),
                         std::to_string(static_cast<int>(at.y))}));
    ASSERT_TRUE(xdotool({"click", "1"}));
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
        if (!ended) ended = child->try_wait().value_or(std::nullopt);
        return ended.has_value();
    }));
    std::string copied;
    const UniqueFd out = child->take_stdout();
    char buffer[512];
    for (ssize_t got; (got = ::read(out.get(), buffer, sizeof buffer)) > 0;) copied.append(buffer, got);

    const std::string printed =
        quillon_linux::run_capture("sha256sum", {(dir.path() / "work/report.iso").native()}).value_or("");
    ASSERT_GE(printed.size(), 64u);
    EXPECT_EQ(copied, printed.substr(0, 64));
}

}  // namespace
}  // namespace quillon::app::testing
