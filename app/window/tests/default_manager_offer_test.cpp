// The default file manager switch in main windows opened as the program opens them: the
// start-up offer, and the fields the settings row reads.
#include <gtest/gtest.h>

#include <fstream>

#include "../../tests/window_fixture.h"
#include "app/desktop/desktop_record.h"
#include "app/settings/settings_page_record.h"
#include "app/window/modal.h"
#include "app/window/secondary/default_manager_window.h"

namespace quillon::app::window {
namespace {

using namespace quillon::app::desktop;

namespace fs = std::filesystem;
using WindowCx = uikit::Ctx<QuillonWindow>;

// Points the XDG config and data lookups at directories under the test's own work directory, so
// the outcome does not depend on which file managers or defaults the host has.
class DefaultManagerOffer : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // setenv changes the whole process, so the variables are handed to env before the calls
        // below overwrite them.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            env.keep(name);
        fs::create_directories(root() / "sys/applications");
        fs::create_directories(root() / "etc");
        ::setenv("XDG_CONFIG_HOME", (root() / "xdg-config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root() / "etc").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root() / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root() / "sys").c_str(), 1);
        // The temporary stream closes at the end of the statement, so the entry is on disk before
        // a window opens. It sits in sys/applications because XDG_DATA_DIRS names sys, and its
        // inode/directory type makes Files a folder handler.
        std::ofstream(root() / "sys/applications/files.desktop")
            << "[Desktop Entry]\nType=Application\nName=Files\nExec=files %U\nMimeType=inode/directory;\n";
        // The guided tour would take the dialog slot first.
        std::ofstream(state_file()) << "tour = \"done\"\n";
    }
    void TearDown() override {
        // Background work has to end before the base fixture tears down what it may still be
        // using.
        stop_background_work();
        WindowFixture::TearDown();
    }
    fs::path root() const { return work(); }
};

TEST_F(DefaultManagerOffer, OfferedOnceAndSavedBeforeTheDialog) {
    const auto first = open_with(paths());
    ASSERT_TRUE(t.run_until([&] { return window(first).modal->kind() == window::ModalKind::DefaultManager; },
                            std::chrono::seconds(30)));
    EXPECT_EQ(window(first).modal->kind(), window::ModalKind::DefaultManager);
    // The dialog is still open and unanswered here, so finding the flag both in memory and on disk
    // shows that saving does not wait for an answer.
    EXPECT_TRUE(window(first).settings.default_manager_asked);
    EXPECT_NE(testing::read_file(settings_file()).find("default_manager_asked = true"), std::string::npos);

    // A later window of the same process does not ask again, even with the flag cleared.
    std::ofstream(settings_file(), std::ios::trunc) << "default_manager_asked = false\n";
    reload_settings();
    const auto second = open_with(paths());
    // Queued work must drain first, or the check below could pass merely because an offer had not
    // appeared yet.
    t.run_until_parked();
    EXPECT_NE(window(second).modal->kind(), window::ModalKind::DefaultManager);
}

TEST_F(DefaultManagerOffer, AFailureStaysUnderTheSwitchUntilASuccessOrARefresh) {
    const auto main = open();
    auto root = *uikit::AnyWindowHandle(main.id()).root<window::QuillonWindow>(t.app());
    // Feeds a chosen outcome straight to the result handler, so no real change of the desktop
    // default is attempted. The flag is the requested switch position.
    const auto apply = [&](bool on, std::expected<void, std::string> result) {
        t.app().update(
            root, [&](window::QuillonWindow& w, auto&) { secondary::apply_default_manager_result(w, on, result); });
    };
    const std::string failed = "The default file manager did not change. no other file manager is installed";

    apply(false, std::unexpected(std::string("no other file manager is installed")));
    EXPECT_EQ(window(main).settings_page->default_manager_error, failed);
    EXPECT_EQ(window(main).echo(), failed);

    apply(true, {});
    EXPECT_EQ(window(main).settings_page->default_manager_error, std::nullopt);
    EXPECT_EQ(window(main).desktop->default_manager_state, 1);
    EXPECT_EQ(window(main).echo(), "Quillon now opens folders");

    // Opening the settings view reads the desktop again and forgets the old failure.
    apply(true, std::unexpected(std::string("the system kept its previous choice")));
    // Without an error present here, the wait below would succeed at once and prove nothing about
    // the refresh.
    ASSERT_TRUE(window(main).settings_page->default_manager_error.has_value());
    t.app().update(root,
                   [&](window::QuillonWindow& w, WindowCx& cx) { secondary::refresh_default_manager_state(w, cx); });
    ASSERT_TRUE(t.run_until([&] { return !window(main).settings_page->default_manager_error.has_value(); },
                            std::chrono::seconds(30)));
    // The earlier success set this to 1 from a reported result alone; the refresh replaces it with
    // what the fixture's directories give, which is 0.
    EXPECT_EQ(window(main).desktop->default_manager_state, 0);
}

}  // namespace
}  // namespace quillon::app::window
