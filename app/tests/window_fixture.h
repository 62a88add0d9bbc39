#pragma once

// The headless window: a UI application on the test platform and a private world of
// folders (home, configuration, work) in which main windows open as the program opens
// them. Window-level tests of every view derive from it.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/start_paths.h"
#include "app/window/state.h"
#include "core/log.h"
#include "test_support.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::testing {

// The labels of every job the window took while `logs` (at debug level) listened,
// sorted: those still waiting for their drives and those started. A job's entry, and
// with it its label, goes when it ends, which may be before a test looks.
std::vector<std::string> taken_job_labels(const window::QuillonWindow& w, const log::ScopedLogCapture& logs);

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override;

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
    void reload_settings();

    // The start paths of a window of this world.
    settings::StartPaths paths(std::optional<std::filesystem::path> start_folder = std::nullopt) const;

    // A main window as the program opens one; fails the test when none opened. Without
    // the start-up offer of the default file manager: it takes the dialog slot and saves
    // the settings at a time of its own. Tests of the offer use open_with.
    window::MainWindowHandle open(std::optional<std::filesystem::path> folder = std::nullopt);
    window::MainWindowHandle open_with(settings::StartPaths start);

    // The window's entity as it is now.
    const window::QuillonWindow& window(const window::MainWindowHandle& handle);

    std::size_t main_window_count();

    // The open main windows' first tab folders, in window order.
    std::vector<std::filesystem::path> window_folders();

    // Declared first, so that the environment is put back only after the windows are gone.
    ScopedEnv env;
    TempDir dir;
    uikit::TestApp t;

    // Sets `animations_off` and makes the desktop's own preference say the same: a window
    // reads that preference in the background when it opens and when it becomes active,
    // and the read must not undo the test's setting. The first call, which points the
    // variables at the preference, belongs before any window opens: changing the
    // environment while a background read looks at it can crash the process.
    void set_desktop_animations_off(bool off);

private:
    bool desktop_preference_ = false;
};

}  // namespace quillon::app::testing