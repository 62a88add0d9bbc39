// The window mode's start: the vault is the process's key store before the application
// runs.
#include "app/startup/window_start.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "app/desktop/vault.h"
#include "app/tests/test_support.h"
#include "app/window/hosts/startup_host.h"
#include "lumenforge-core/lf-providers/key_store.h"

namespace quillon::app::startup {
namespace {

using testing::TempDir;
using testing::write_file;

// The settings a window-mode start in a test reads, with nothing that would run elsewhere.
startup::WindowModeOptions quiet_start(const TempDir& dir) {
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    ::setenv("QUILLON_SETTINGS_PATH", (dir / "config/settings.toml").c_str(), 1);  // also: runs alone
    ::setenv("QUILLON_LOGS_DIR", (dir / "logs").c_str(), 1);
    std::filesystem::create_directories(dir / "drm");
    startup::WindowModeOptions options;
    options.drm_folder = dir / "drm";
    options.mesa_egl_file = dir / "no-egl.json";
    return options;
}

TEST(WindowMode, InstallsTheVaultFirst) {
    TempDir dir;
    testing::expect_in_child([&] {
        ASSERT_EQ(lumenforge::providers::installed_key_store(), nullptr);
        startup::WindowModeOptions options = quiet_start(dir);
        bool vault_installed = false;
        options.run_app = [&](startup::host::StartupHost&, startup::StartRequest) {
            vault_installed =
                dynamic_cast<desktop::AiKeyStore*>(lumenforge::providers::installed_key_store()) != nullptr;
        };
        EXPECT_EQ(startup::run_window_mode(window::hosts::startup_host(), {}, options), 0);
        EXPECT_TRUE(vault_installed);
    });
}

// Each variable that means the user chose the drivers, even set empty, leaves the loaders
// alone; with none of them set the loaders are narrowed to the awake display device.
TEST(WindowMode, AnyDriverChoiceOfTheUserSkipsTheDetection) {
    TempDir dir;
    std::filesystem::create_directories(dir / "drm/card0/device");
    std::ofstream(dir / "drm/card0/device/vendor") << "0x8086\n";
    const char* const chosen[] = {
        "VK_LOADER_DRIVERS_SELECT", "VK_LOADER_DRIVERS_DISABLE", "VK_DRIVER_FILES", "VK_ICD_FILENAMES",
        "UIKIT_GPU_BACKEND",        "UIKIT_GPU_DEVICE_ID",       "DRI_PRIME",       "__NV_PRIME_RENDER_OFFLOAD",
        "__GLX_VENDOR_LIBRARY_NAME"};
    testing::expect_in_child([&] {
        const auto unset_all = [&] {
            for (const char* name : chosen) ::unsetenv(name);
            ::unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
        };
        for (const char* name : chosen) {
            SCOPED_TRACE(name);
            unset_all();
            ::setenv(name, "", 1);
            choose_gpu_drivers(dir / "drm", dir / "no-egl.json");
            EXPECT_EQ(std::getenv(name), std::string());
            for (const char* other : chosen) {
                if (std::string_view(other) != name) {
                    EXPECT_EQ(std::getenv(other), nullptr) << other;
                }
            }
            EXPECT_EQ(std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES"), nullptr);
        }
        unset_all();
        choose_gpu_drivers(dir / "drm", dir / "no-egl.json");
        ASSERT_NE(std::getenv("VK_LOADER_DRIVERS_SELECT"), nullptr);
        EXPECT_NE(std::getenv("VK_LOADER_DRIVERS_DISABLE"), nullptr);
    });
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A writer killed before its rename leaves its temporary file; a chat, the apps catalogue
// or ai.toml may never be written again, so the start removes what ended writers left
// beside every own file, and only that.
TEST(WindowMode, TheStartRemovesTheTemporariesKilledWritersLeftBesideTheOwnFiles) {
    TempDir dir;
    testing::expect_in_child([&] {
        const pid_t gone = ::fork();
        if (gone == 0) ::_exit(0);
        ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
        const std::filesystem::path config = dir / "config";
        const auto stale = [&](std::string_view name) { return fmt::format(".{}.{}.0.tmp", name, gone); };
        const std::vector<std::filesystem::path> removed = {
            config / stale("settings.toml"),
            config / stale("state.toml"),
            config / stale("session.toml"),
            config / stale("ai.toml"),
            config / "ai" / stale("apps-overlay.toml"),
            config / "ai/chats" / stale("18c2f-1a2b-0001.json"),
            config / "ai/chats" / stale("18c30-1a2b-0002.json"),
            config / "ai/app-icons" / stale("vim.png"),
        };
        for (const auto& file : removed) write_file(file, "half");
        // Not the program's own, or of a writer that still runs.
        const std::string foreign = stale("notes.txt");
        const std::string running = fmt::format(".ai.toml.{}.0.tmp", ::getppid());
        write_file(config / foreign, "theirs");
        write_file(config / running, "being written");

        startup::WindowModeOptions options = quiet_start(dir);
        options.run_app = [](startup::host::StartupHost&, startup::StartRequest) {};
        EXPECT_EQ(startup::run_window_mode(window::hosts::startup_host(), {}, options), 0);
        for (const auto& file : removed) EXPECT_FALSE(std::filesystem::exists(file)) << file;
        EXPECT_TRUE(names_in(config).contains(foreign));
        EXPECT_TRUE(names_in(config).contains(running));
    });
}

}  // namespace
}  // namespace quillon::app::startup
