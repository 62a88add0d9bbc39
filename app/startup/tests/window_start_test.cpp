// The window mode's start: the vault is the process's key store before the application
// runs.
#include "app/startup/window_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "app/desktop/vault.h"
#include "app/tests/test_support.h"
#include "lumenforge-core/lf-providers/key_store.h"

namespace quillon::app::startup {
namespace {

using testing::TempDir;

TEST(WindowMode, InstallsTheVaultFirst) {
    TempDir dir;
    testing::expect_in_child([&] {
        ASSERT_EQ(lumenforge::providers::installed_key_store(), nullptr);
        ::setenv("HOME", (dir / "home").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        ::setenv("QUILLON_SETTINGS_PATH", (dir / "config/settings.toml").c_str(), 1);  // also: runs alone
        ::setenv("QUILLON_LOGS_DIR", (dir / "logs").c_str(), 1);
        std::filesystem::create_directories(dir / "drm");
        startup::WindowModeOptions options;
        options.drm_folder = dir / "drm";
        options.mesa_egl_file = dir / "no-egl.json";
        bool vault_installed = false;
        options.run_app = [&](startup::StartRequest) {
            vault_installed =
                dynamic_cast<desktop::AiKeyStore*>(lumenforge::providers::installed_key_store()) != nullptr;
        };
        EXPECT_EQ(startup::run_window_mode({}, options), 0);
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
                if (std::string_view(other) != name) EXPECT_EQ(std::getenv(other), nullptr) << other;
            }
            EXPECT_EQ(std::getenv("__EGL_VENDOR_LIBRARY_FILENAMES"), nullptr);
        }
        unset_all();
        choose_gpu_drivers(dir / "drm", dir / "no-egl.json");
        ASSERT_NE(std::getenv("VK_LOADER_DRIVERS_SELECT"), nullptr);
        EXPECT_NE(std::getenv("VK_LOADER_DRIVERS_DISABLE"), nullptr);
    });
}

}  // namespace
}  // namespace quillon::app::startup
