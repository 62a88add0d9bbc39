/*
 * Checks that a main window starts with no answer about Tarnwel's presence, holds whatever answer
 * is stored in it, and has that answer replaced once a probe started from the window finishes.
 */
#include "app/window/secondary/ecosystem_window.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/desktop/desktop_record.h"
#include "app/desktop/ecosystem.h"
#include "window_fixture.h"

namespace quillon::app::window {
namespace {

class TarnwelWindow : public testing::WindowFixture {};

TEST_F(TarnwelWindow, UndetectedUntilProbedThenAbsentHere) {
    const auto main = open();
    EXPECT_EQ(window(main).desktop->tarnwel_presence, std::nullopt);
    auto root = *uikit::AnyWindowHandle(main.id()).root<window::QuillonWindow>(t.app());
    t.app().update(root, [&](window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx) {
        // A stale answer is replaced, version and all.
        secondary::store_tarnwel_presence(w, cx, desktop::TarnwelPresent{"2.1"});
        secondary::detect_tarnwel(w, cx);
    });
    // The probe answers later: right after the update the stored 2.1 is still in place, which
    // gives the wait below a value to see change.
    EXPECT_EQ(window(main).desktop->tarnwel_presence, desktop::TarnwelPresence(desktop::TarnwelPresent{"2.1"}));
    // Waits for a different answer of either kind, so the last check, not the wait, tells absent
    // from another version.
    ASSERT_TRUE(t.run_until(
        [&] {
            return window(main).desktop->tarnwel_presence != desktop::TarnwelPresence(desktop::TarnwelPresent{"2.1"});
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(window(main).desktop->tarnwel_presence, desktop::TarnwelPresence(desktop::TarnwelAbsent{}));
}

}  // namespace
}  // namespace quillon::app::window
