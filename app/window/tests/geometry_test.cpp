// The main window's remembered geometry and the session save, on the test platform's
// fake clock: the debounce, what maximised and full-screen windows keep, and what a
// window that goes away writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "app/settings/session.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/tests/window_fixture.h"
#include "app/window/geometry.h"
#include "core/log.h"
#include "uikit/frame/frame.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using uikit::WindowBounds;
using State = uikit::WindowOptions::State;

// Counts each notification of the settings store as one save, so a test can tell one save from two
// that store the same values.
class Geometry : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        subscription_ = settings::settings_store().observe([this](const settings::Settings&) { ++saves; });
    }

    // A main window opened on the work folder; the saves of the opening are not counted.
    uikit::WindowId open_window() {
        const window::MainWindowHandle handle = open(work());
        // Zeroed after the opening, so a test that saves earlier has to reset the count itself.
        saves = 0;
        return handle.id();
    }

    // Lets the window handle the new size without moving the fake clock, so the half second before
    // the save counts from this call.
    void resize(uikit::WindowId id, float width, float height) {
        t.platform().resize(id, {width, height}, 1);
        t.run_until_parked();
    }

    // Saves directly, without waiting for the half second that a change of geometry otherwise
    // takes.
    void save_session_of(uikit::WindowId id) {
        (void)window::MainWindowHandle(id).update(
            t.app(), [](window::QuillonWindow& w, uikit::Window& window, auto&) { window::save_session(w, window); });
    }

    // The store's copy in memory, empty until a first geometry is saved; on_disk() shows whether
    // it also reached the file.
    std::optional<settings::WindowGeometry> saved() { return settings::settings_store().settings().window; }
    // What settings.toml holds, read back from the disk.
    std::optional<settings::WindowGeometry> on_disk() {
        return settings::read_settings_document(settings_file()).settings.window;
    }

    int saves = 0;

private:
    // Declared after saves and therefore destroyed before it, since the observer writes to that
    // counter.
    settings::SettingsStore::Subscription subscription_;
};

// The fake desktop centres a 1100 x 720 window on its 1920 x 1080 display.
constexpr float kX = 410, kY = 180;

TEST_F(Geometry, ChangesUnderHalfASecondApartSaveOnceHalfASecondAfterTheLast) {
    const uikit::WindowId id = open_window();
    resize(id, 1000, 700);
    t.advance(300ms);
    resize(id, 900, 650);
    t.advance(300ms);
    resize(id, 800, 600);
    // The changes come at 0, 300 and 600 ms, so this is 1099 ms. A wait counted from the first
    // change would have saved at 500 ms.
    t.advance(499ms);
    EXPECT_EQ(saves, 0);
    t.advance(1ms);
    EXPECT_EQ(saves, 1);
    // Only the size follows the resizes. The origin stays where the window opened: (1920 - 1100) /
    // 2 = 410 and (1080 - 720) / 2 = 180.
    const settings::WindowGeometry expected{kX, kY, 800, 600, settings::WindowState::windowed};
    EXPECT_EQ(saved(), expected);
    EXPECT_EQ(on_disk(), expected);
    // The two earlier changes must not bring late saves of their own.
    t.advance(2s);
    EXPECT_EQ(saves, 1);
}

TEST_F(Geometry, AWindowWithoutASettingsFileKeepsItsGeometryInMemory) {
    settings::StartPaths start = paths(work());
    start.settings_file.reset();
    start.run_window_start_step = false;
    const window::MainWindowHandle handle = open_with(start);
    saves = 0;
    resize(handle.id(), 1000, 700);
    t.advance(1s);
    EXPECT_EQ(saves, 0);
    // Read from the window's own settings, as the store was not notified and no file was written.
    EXPECT_EQ(window(handle).settings.window,
              (settings::WindowGeometry{kX, kY, 1000, 700, settings::WindowState::windowed}));
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(Geometry, MaximizingKeepsTheSavedBoundsWithStateOne) {
    const uikit::WindowId id = open_window();
    resize(id, 1000, 700);
    t.advance(500ms);
    ASSERT_EQ(saves, 1);

    // The window now fills the display, but the saved 1000 x 700 has to survive so there is a
    // normal size to go back to. Only the state changes, and that alone is worth a save.
    t.platform().set_state(id, State::Maximized);
    t.run_until_parked();
    t.advance(500ms);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(on_disk(), (settings::WindowGeometry{kX, kY, 1000, 700, settings::WindowState::maximized}));

    // Going from maximised straight to full screen also keeps the last windowed bounds.
    t.platform().set_state(id, State::Fullscreen);
    t.run_until_parked();
    t.advance(500ms);
    EXPECT_EQ(on_disk(), (settings::WindowGeometry{kX, kY, 1000, 700, settings::WindowState::fullscreen}));
}

TEST_F(Geometry, AFirstSaveWhileMaximizedStoresThatRectangleWithStateOne) {
    const uikit::WindowId id = open_window();
    // With nothing saved there are no windowed bounds to keep, so the display's full 1920 x 1080
    // at 0, 0 is stored.
    ASSERT_EQ(saved(), std::nullopt);
    t.platform().set_state(id, State::Maximized);
    t.run_until_parked();
    t.advance(500ms);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(on_disk(), (settings::WindowGeometry{0, 0, 1920, 1080, settings::WindowState::maximized}));
}

TEST_F(Geometry, ComingBackToExactlyTheSavedValuesWritesNothing) {
    const uikit::WindowId id = open_window();
    resize(id, 1000, 700);
    t.advance(500ms);
    ASSERT_EQ(saves, 1);
    // 900 x 600 lasts only 200 ms, less than the half second, so it is never saved. When the wait
    // ends, the geometry equals the saved one and no save follows.
    resize(id, 900, 600);
    t.advance(200ms);
    resize(id, 1000, 700);
    t.advance(1s);
    EXPECT_EQ(saves, 1);
}

TEST_F(Geometry, AWindowGoneBeforeItsTaskWakesSavesNothing) {
    const uikit::WindowId id = open_window();
    resize(id, 1000, 700);
    // Closed with the save still pending: the second that follows runs past its due time with no
    // window left to read.
    t.platform().close_from_system(id);
    t.run_until_parked();
    t.advance(1s);
    EXPECT_EQ(saves, 0);
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
}

TEST_F(Geometry, AMainWindowDrawingItsOwnFrameWrapsItsRootInIt) {
    t.platform().set_wayland(true);
    const uikit::WindowId id = open_window();
    uikit::Window& window = *t.app().window(id);
    EXPECT_EQ(window.client_inset(), 10);
    const uikit::FoundElement* frame = window.frame().find(uikit::ElementId("window-frame"));
    const uikit::FoundElement* root = window.frame().find(uikit::ElementId("quillon-window"));
    ASSERT_TRUE(frame && root);
    // The root starts one pixel inside the 10 pixel inset, on all four sides: 1100 - 2 * 11 = 1078
    // and 720 - 2 * 11 = 698.
    EXPECT_EQ(root->bounds, (uikit::Bounds<float>{{11, 11}, {1078, 698}}));
}

TEST(GeometryToRemember, TheStateAndWhichBoundsAreKept) {
    const settings::WindowGeometry normal{5, 6, 700, 500, settings::WindowState::windowed};
    const uikit::Bounds<float> now{{0, 0}, {1920, 1080}};
    const struct {
        WindowBounds bounds;
        bool maximized;
        std::optional<settings::WindowGeometry> saved;
        settings::WindowGeometry expected;
    } cases[] = {
        {{State::Windowed, now}, false, normal, {0, 0, 1920, 1080, settings::WindowState::windowed}},
        {{State::Windowed, now}, true, normal, {5, 6, 700, 500, settings::WindowState::maximized}},
        {{State::Maximized, now}, false, normal, {5, 6, 700, 500, settings::WindowState::maximized}},
        {{State::Fullscreen, now}, true, normal, {5, 6, 700, 500, settings::WindowState::fullscreen}},
        {{State::Fullscreen, now}, false, std::nullopt, {0, 0, 1920, 1080, settings::WindowState::fullscreen}},
    };
    for (const auto& c : cases) EXPECT_EQ(window::geometry_to_remember(c.bounds, c.maximized, c.saved), c.expected);
}

// ---- save_session

TEST_F(Geometry, SaveSessionStoresChangedGeometryAtOnceThenTheSession) {
    const uikit::WindowId id = open_window();
    resize(id, 1000, 700);
    // No time has passed since the resize, so this save comes ahead of the debounced one, which is
    // still pending.
    save_session_of(id);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(on_disk(), (settings::WindowGeometry{kX, kY, 1000, 700, settings::WindowState::windowed}));
    const std::optional<settings::Session> session = settings::restore_session(session_file());
    ASSERT_TRUE(session);
    EXPECT_EQ(*session, (settings::Session{{settings::SessionPane{{work()}, 0}}, 0, 0.5f}));

    // The debounced save then finds the settings as they are.
    t.advance(1s);
    EXPECT_EQ(saves, 1);
}

TEST_F(Geometry, TwoQuitsOfAnUnchangedMaximizedWindowSaveTheSettingsOnce) {
    const uikit::WindowId id = open_window();
    resize(id, 1000, 700);
    t.advance(500ms);
    ASSERT_EQ(saves, 1);
    t.platform().set_state(id, State::Maximized);
    t.run_until_parked();
    save_session_of(id);
    save_session_of(id);
    // One save is the debounced resize, the other the first quit's change to maximised. The second
    // quit finds equal values and adds none.
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(on_disk(), (settings::WindowGeometry{kX, kY, 1000, 700, settings::WindowState::maximized}));
    // The wait started by maximising ends here, and it too finds nothing left to save.
    t.advance(1s);
    EXPECT_EQ(saves, 2);
}

TEST_F(Geometry, AFailedSessionWriteIsLoggedAndTheSaveStillReturns) {
    const uikit::WindowId id = open_window();
    // A directory with something in it stands at the session file's path, so the session cannot be
    // written there.
    std::filesystem::create_directories(session_file() / "in-the-way");
    resize(id, 1000, 700);
    log::ScopedLogCapture capture(log::Level::Warn);
    save_session_of(id);
    EXPECT_TRUE(capture.contains("session save " + session_file().native() + ": ", "quillon::session"));
    // The geometry is stored although the session write failed.
    EXPECT_EQ(on_disk(), (settings::WindowGeometry{kX, kY, 1000, 700, settings::WindowState::windowed}));
}

// A window opened on a folder does not reopen the session, yet its save at close must
// not replace a damaged file without a word: the file is kept aside and told at opening.
TEST_F(Geometry, AWindowOpenedOnAFolderKeepsADamagedSessionAsideBeforeItsSave) {
    // Written before the window opens, because the opening is what sets the file aside. The arrays
    // are never closed, so it does not parse.
    testing::write_file(session_file(), "panes = [ [");
    const uikit::WindowId id = open_window();
    EXPECT_EQ(testing::read_file(session_file().native() + ".bad"), "panes = [ [");
    const window::QuillonWindow& w = window(window::MainWindowHandle(id));
    EXPECT_NE(w.status_message.find("session.toml.bad"), std::string::npos) << w.status_message;
    save_session_of(id);
    // The path now holds a readable session again, with the work folder as its tab.
    const std::optional<settings::Session> session = settings::restore_session(session_file());
    ASSERT_TRUE(session);
    EXPECT_EQ(session->panes.front().tabs, std::vector<std::filesystem::path>{work()});
}

TEST_F(Geometry, ANaNInTheSavedBoundsCountsAsAChange) {
    const uikit::WindowId id = open_window();
    (void)settings::settings_store().update([](settings::Settings& s) {
        // Only x differs from the window as opened. NaN makes every ordered comparison false, so a
        // check like "differs by more than a limit" would take it for unchanged and leave it in
        // the settings.
        s.window = settings::WindowGeometry{std::nanf(""), kY, 1100, 720, settings::WindowState::windowed};
    });
    // The update above notifies the observer too, so the count starts again here.
    saves = 0;
    save_session_of(id);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(saved(), (settings::WindowGeometry{kX, kY, 1100, 720, settings::WindowState::windowed}));
}

}  // namespace
}  // namespace quillon::app::testing
