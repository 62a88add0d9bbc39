/*
 * Drives install_update through the ways a downloaded update can be applied: replacing an AppImage
 * file, or handing the package to the desktop. The fixture puts a fake download in a temporary
 * folder and sets the shared update state to Ready, which install_update needs before it acts. The
 * tests then look at three results: the files on disk, the new update state, and what the test
 * platform was asked to open or reveal. Update state and the busy flag belong to the process, so
 * each test leaves them idle for the next one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/desktop/update.h"
#include "app/tests/test_support.h"
#include "uikit/app.h"
#include "uikit/platform/test/test_platform.h"

namespace quillon::app::desktop {
namespace {

namespace stdfs = std::filesystem;

// A path that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string read_all(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

class UpdateInstall : public ::testing::Test {
protected:
    void SetUp() override {
        stdfs::create_directories(dir_ / "Downloads");
        stdfs::create_directories(dir_ / "apps");
        download_ = dir_ / "Downloads" / "quillon-v1.8.0-linux-x86_64.AppImage";
        // The stream is a temporary, so it is flushed and closed at the end of the statement,
        // before an install reads the file.
        std::ofstream(download_, std::ios::binary) << "new build";
        set_update_state(update::Ready{"1.8.0", download_});
    }
    void TearDown() override { set_update_state(update::Idle{}); }

    // Removed with everything in it when the test ends, also when it fails.
    const quillon::app::testing::TempDir folder_;
    // Refers into folder_, so folder_ has to stay declared above it.
    const stdfs::path& dir_ = folder_.path();
    uikit::TestApp t_;
    stdfs::path download_;
};

TEST_F(UpdateInstall, AppImageIsReplacedInPlace) {
    const stdfs::path appimage = dir_ / "apps" / "Quillon.AppImage";
    std::ofstream(appimage, std::ios::binary) << "old build";
    ::chmod(appimage.c_str(), 0600);
    install_update(t_.app(), InstallKind{InstallKind::Kind::AppImage, appimage});

    EXPECT_EQ(current_update_state(), UpdateState(update::Installed{"1.8.0"}));
    EXPECT_EQ(read_all(appimage), "new build");
    // The old file was 0600; the installed one must be 0755, so the mode comes neither from the
    // old copy nor from a private temporary file.
    EXPECT_EQ(stdfs::status(appimage).permissions() & stdfs::perms::all, static_cast<stdfs::perms>(0755));
    EXPECT_TRUE(stdfs::exists(download_));
    EXPECT_FALSE(stdfs::exists(dir_ / "apps" / ".Quillon.AppImage.new"));
    // Installing again needs Ready.
    install_update(t_.app(), InstallKind{InstallKind::Kind::AppImage, appimage});
    EXPECT_EQ(current_update_state(), UpdateState(update::Installed{"1.8.0"}));
}

TEST_F(UpdateInstall, FailedReplacementKeepsTheCopyAndShowsTheDownload) {
    // A folder where the AppImage should be: the rename cannot replace it.
    const stdfs::path appimage = dir_ / "apps" / "Quillon.AppImage";
    stdfs::create_directories(appimage / "inside");
    install_update(t_.app(), InstallKind{InstallKind::Kind::AppImage, appimage});

    const UpdateState state = current_update_state();
    const auto* failed = std::get_if<update::Failed>(&state);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->text.starts_with("The update could not replace this copy: ")) << failed->text;
    // Longer than the fixed prefix, so a reason follows it.
    EXPECT_GT(failed->text.size(), std::string("The update could not replace this copy: ").size());
    EXPECT_TRUE(stdfs::is_directory(appimage / "inside"));
    EXPECT_FALSE(stdfs::exists(dir_ / "apps" / ".Quillon.AppImage.new"));
    EXPECT_EQ(t_.platform().revealed_items(), std::vector<stdfs::path>{download_});
}

TEST_F(UpdateInstall, PackagesGoToTheDesktop) {
    // A Deb is opened and a Tarball is revealed. Neither replaces anything here, so the state
    // stays Ready and the install can be asked for again.
    install_update(t_.app(), InstallKind{InstallKind::Kind::Deb, {}});
    EXPECT_EQ(t_.platform().opened_items(), std::vector<stdfs::path>{download_});
    EXPECT_EQ(current_update_state(), UpdateState(update::Ready{"1.8.0", download_}));

    install_update(t_.app(), InstallKind{InstallKind::Kind::Tarball, {}});
    EXPECT_EQ(t_.platform().revealed_items(), std::vector<stdfs::path>{download_});
    EXPECT_EQ(current_update_state(), UpdateState(update::Ready{"1.8.0", download_}));

    set_update_state(update::Checking{});
    install_update(t_.app(), InstallKind{InstallKind::Kind::Deb, {}});
    // Still the one item from the first Deb call: in Checking there is no download to hand over.
    EXPECT_EQ(t_.platform().opened_items().size(), 1u);
}

TEST(UpdateSlot, BusyFlagAdmitsOneWorkAtATime) {
    ASSERT_TRUE(try_begin_update_work());
    EXPECT_FALSE(try_begin_update_work());
    end_update_work();
    EXPECT_TRUE(try_begin_update_work());
    // Releases the second claim too; a flag left set would block later update work in this
    // process.
    end_update_work();
}

}  // namespace
}  // namespace quillon::app::desktop
