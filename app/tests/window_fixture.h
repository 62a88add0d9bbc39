#pragma once

// The headless window: a UI application on the test platform and a private world of
// folders (home, configuration, work) in which main windows open as the program opens
// them. Window-level tests of every view derive from it.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/desktop_animations.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/window/main_window.h"
#include "app/window/startup_slot.h"
#include "app/window/state.h"
#include "core/log.h"
#include "test_support.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::testing {

// The labels of every job the window took while `logs` (at debug level) listened,
// sorted: those still waiting for their drives and those started. A job's entry, and
// with it its label, goes when it ends, which may be before a test looks.
inline std::vector<std::string> taken_job_labels(const window::QuillonWindow& w, const log::ScopedLogCapture& logs) {
    std::vector<std::string> out;
    for (const files::JobEntry& entry : w.jobs.lists.waiting) out.push_back(entry.label);
    constexpr std::string_view started = " started: ";
    for (const log::CapturedRecord& record : logs.records())
        if (const auto at = record.message.find(started);
            record.target == "quillon::jobs" && record.message.starts_with("job ") && at != std::string::npos)
            out.push_back(record.message.substr(at + started.size()));
    std::ranges::sort(out);
    return out;
}

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"home", "config", "work"}) std::filesystem::create_directories(dir.path() / sub);
        // Tests change these themselves; they are put back all the same.
        env.keep("QUILLON_LOGS_DIR");
        env.keep("PATH");
        env.set("HOME", home());
        env.set("QUILLON_SETTINGS_PATH", settings_file());
        env.unset("QUILLON_START_DIR");
        // A headless window never reaches the desktop: what it copies or asks of the
        // clipboard must not meet the window tests' X server, which other tests share.
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        // As in the program: a helper that went away (xclip without a display) answers
        // EPIPE instead of ending the process.
        std::signal(SIGPIPE, SIG_IGN);
        window::clear_startup_slot();
        reload_settings();
        // The program's embedded pictures, as the start-up routine installs them.
        startup::program_assets::install_program_assets(t.app());
    }

    // The environment is put back when the fixture ends, after the app: the windows' own
    // threads (the assistant's network thread reads variables while it connects) are gone
    // by then, and a variable added back under a reader on another thread can bring the
    // process down.
    void TearDown() override { stop_background_work(); }
    // Ends the app's background work: that work reads variables (the SVG library asks for
    // the language) and would otherwise run on into the test's next steps.
    void stop_background_work() { t.app().background().shutdown(); }

    std::filesystem::path home() const { return dir.path() / "home"; }
    std::filesystem::path work() const { return dir.path() / "work"; }
    std::filesystem::path settings_file() const { return dir.path() / "config" / "settings.toml"; }
    std::filesystem::path state_file() const { return dir.path() / "config" / "state.toml"; }
    std::filesystem::path session_file() const { return dir.path() / "config" / "session.toml"; }

    // Reads settings.toml into the process's shared record, as the start-up does.
    void reload_settings() {
        settings::Settings settings;
        if (std::filesystem::exists(settings_file()))
            settings = settings::read_settings_document(settings_file()).settings;
        settings::settings_store().fill(settings_file(), settings);
    }

    // The start paths of a window of this world.
    settings::StartPaths paths(std::optional<std::filesystem::path> start_folder = std::nullopt) const {
        settings::StartPaths out;
        out.home = home();
        out.start_dir = std::move(start_folder);
        out.settings_file = settings_file();
        // Without the machine's drives: storage tests turn the discovery on over fixture folders.
        out.refresh_network_mounts = false;
        return out;
    }

    // A main window as the program opens one; fails the test when none opened.
    window::MainWindowHandle open(std::optional<std::filesystem::path> folder = std::nullopt) {
        // Without the start-up offer of the default file manager: it takes the dialog slot
        // and saves the settings at a time of its own. Tests of the offer use open_with.
        settings::StartPaths start = window::window_paths(std::move(folder));
        start.run_window_start_step = false;
        start.refresh_network_mounts = false;
        auto opened = window::open_main_window_with(t.app(), std::move(start));
        EXPECT_TRUE(opened.has_value());
        t.run_until_parked();
        return opened.value_or(window::MainWindowHandle());
    }
    window::MainWindowHandle open_with(settings::StartPaths start) {
        auto opened = window::open_main_window_with(t.app(), std::move(start));
        EXPECT_TRUE(opened.has_value());
        t.run_until_parked();
        return opened.value_or(window::MainWindowHandle());
    }

    // The window's entity as it is now.
    const window::QuillonWindow& window(const window::MainWindowHandle& handle) {
        auto root = uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
        if (!root) throw std::runtime_error("no main window");
        return t.app().read(*root);
    }

    std::size_t main_window_count() { return window::main_windows(t.app()).size(); }

    // The open main windows' first tab folders, in window order.
    std::vector<std::filesystem::path> window_folders() {
        std::vector<std::filesystem::path> out;
        for (const uikit::AnyWindowHandle& any : t.app().windows())
            if (auto root = any.root<window::QuillonWindow>(t.app())) out.push_back(t.app().read(*root).tab.folder);
        return out;
    }

    // Declared first, so that the environment is put back only after the windows are gone.
    ScopedEnv env;
    TempDir dir;
    uikit::TestApp t;

    // Sets `animations_off` and makes the desktop's own preference say the same: a window
    // reads that preference in the background when it opens and when it becomes active,
    // and the read must not undo the test's setting. The first call, which points the
    // variables at the preference, belongs before any window opens: changing the
    // environment while a background read looks at it can crash the process.
    void set_desktop_animations_off(bool off) {
        if (!desktop_preference_) {
            env.set("XDG_CURRENT_DESKTOP", "KDE");
            env.set("XDG_CONFIG_HOME", dir.path() / "desktop");
            desktop_preference_ = true;
        }
        write_file(dir.path() / "desktop" / "kdeglobals",
                   off ? "[KDE]\nAnimationDurationFactor=0\n" : "[KDE]\nAnimationDurationFactor=1\n");
        settings::animations_off.store(off);
    }

private:
    bool desktop_preference_ = false;
};

}  // namespace quillon::app::testing