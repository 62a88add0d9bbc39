#include "window_fixture.h"

#include <algorithm>
#include <csignal>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "app/files/job_lists.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/startup/program_assets/program_assets.h"
#include "app/window/main_window.h"
#include "app/window/startup_slot.h"
#include "app/window/window_callbacks.h"

namespace quillon::app::testing {

std::vector<std::string> taken_job_labels(const window::QuillonWindow& w, const log::ScopedLogCapture& logs) {
    std::vector<std::string> out;
    for (const files::JobEntry& entry : w.jobs->lists.waiting) out.push_back(entry.label);
    constexpr std::string_view started = " started: ";
    for (const log::CapturedRecord& record : logs.records())
        if (const auto at = record.message.find(started);
            record.target == "quillon::jobs" && record.message.starts_with("job ") && at != std::string::npos)
            out.push_back(record.message.substr(at + started.size()));
    std::ranges::sort(out);
    return out;
}

void WindowFixture::SetUp() {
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

void WindowFixture::reload_settings() {
    settings::Settings settings;
    if (std::filesystem::exists(settings_file())) settings = settings::read_settings_document(settings_file()).settings;
    settings::settings_store().fill(settings_file(), settings);
}

settings::StartPaths WindowFixture::paths(std::optional<std::filesystem::path> start_folder) const {
    settings::StartPaths out;
    out.home = home();
    out.start_dir = std::move(start_folder);
    out.settings_file = settings_file();
    // Without the machine's drives: storage tests turn the discovery on over fixture folders.
    out.refresh_network_mounts = false;
    return out;
}

window::MainWindowHandle WindowFixture::open(std::optional<std::filesystem::path> folder) {
    settings::StartPaths start = window::window_paths(std::move(folder));
    start.run_window_start_step = false;
    start.refresh_network_mounts = false;
    return open_with(std::move(start));
}

window::MainWindowHandle WindowFixture::open_with(settings::StartPaths start) {
    auto opened = window::open_main_window_with(t.app(), std::move(start));
    EXPECT_TRUE(opened.has_value());
    t.run_until_parked();
    return opened.value_or(window::MainWindowHandle());
}

const window::QuillonWindow& WindowFixture::window(const window::MainWindowHandle& handle) {
    auto root = uikit::AnyWindowHandle(handle.id()).root<window::QuillonWindow>(t.app());
    if (!root) throw std::runtime_error("no main window");
    return t.app().read(*root);
}

std::size_t WindowFixture::main_window_count() {
    return window::main_windows(t.app()).size();
}

std::vector<std::filesystem::path> WindowFixture::window_folders() {
    std::vector<std::filesystem::path> out;
    for (const uikit::AnyWindowHandle& any : t.app().windows())
        if (auto root = any.root<window::QuillonWindow>(t.app())) out.push_back(t.app().read(*root).tab.folder);
    return out;
}

void WindowFixture::set_desktop_animations_off(bool off) {
    if (!desktop_preference_) {
        env.set("XDG_CURRENT_DESKTOP", "KDE");
        env.set("XDG_CONFIG_HOME", dir.path() / "desktop");
        desktop_preference_ = true;
    }
    write_file(dir.path() / "desktop" / "kdeglobals",
               off ? "[KDE]\nAnimationDurationFactor=0\n" : "[KDE]\nAnimationDurationFactor=1\n");
    settings::animations_off.store(off);
}

}  // namespace quillon::app::testing
