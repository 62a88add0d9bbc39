// The window mode's start: the vault is the process's key store before the application
// runs.
#include "app/startup/window_start.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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

}  // namespace
}  // namespace quillon::app::startup
