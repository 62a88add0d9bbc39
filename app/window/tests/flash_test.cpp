// The flash slot of a main window on the fake clock: shown, leaving and gone, a newer
// flash taking the slot over, and a window closed mid-flash.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "app/window/chrome_record.h"
#include "app/window/flash.h"
#include "timed_states.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using window::kFlashLeaving;
using window::kFlashNone;
using window::kFlashShown;

class Flash : public TimedStates {
protected:
    void flash(const char* id) {
        act([&](window::QuillonWindow& win, auto& cx) { window::start_flash(win, id, cx); });
    }
    bool is(const char* id, std::uint8_t state) {
        return w().chrome->flash.id == id && w().chrome->flash.state == state;
    }
};

TEST_F(Flash, StandsFor1300msFadesFor260msThenIsGoneRedrawingAtEachChange) {
    std::uint64_t redraws = w().redraw_count;
    flash("copy-path");
    EXPECT_GT(w().redraw_count, redraws);
    EXPECT_TRUE(is("copy-path", kFlashShown));
    const std::uint64_t shown = w().chrome->flash.sequence;
    t.advance(1299ms);
    EXPECT_TRUE(is("copy-path", kFlashShown));
    redraws = w().redraw_count;
    t.advance(1ms);
    EXPECT_TRUE(is("copy-path", kFlashLeaving));
    EXPECT_GT(w().redraw_count, redraws);
    EXPECT_NE(w().chrome->flash.sequence, shown) << "the fade is a change of its own";
    t.advance(259ms);
    EXPECT_TRUE(is("copy-path", kFlashLeaving));
    redraws = w().redraw_count;
    t.advance(1ms);
    EXPECT_EQ(w().chrome->flash.state, kFlashNone);
    EXPECT_GT(w().redraw_count, redraws);
}

TEST_F(Flash, ANewerFlashTakesTheSlotAndKeepsItsOwnTime) {
    // Another control 1 s in: the first loses its flash at once.
    flash("new-folder");
    t.advance(1s);
    flash("copy-path");
    EXPECT_TRUE(is("copy-path", kFlashShown));
    t.advance(300ms);  // 1.3 s: the first task's step changes nothing
    EXPECT_TRUE(is("copy-path", kFlashShown));
    t.advance(999ms);
    EXPECT_TRUE(is("copy-path", kFlashShown));
    t.advance(1ms);  // 2.3 s
    EXPECT_TRUE(is("copy-path", kFlashLeaving));
    t.advance(260ms);  // 2.56 s
    EXPECT_EQ(w().chrome->flash.state, kFlashNone);

    // The same control 1.4 s apart: the first fade's end leaves the new flash alone.
    flash("copy-diagnostics");
    t.advance(1400ms);
    ASSERT_TRUE(is("copy-diagnostics", kFlashLeaving));
    flash("copy-diagnostics");
    t.advance(160ms);  // 1.56 s after the first
    EXPECT_TRUE(is("copy-diagnostics", kFlashShown));
    t.advance(1140ms);  // 1.3 s after the second
    EXPECT_TRUE(is("copy-diagnostics", kFlashLeaving));
    t.advance(260ms);
    EXPECT_EQ(w().chrome->flash.state, kFlashNone);
}

TEST_F(Flash, AWindowClosedMidFlashEndsTheTaskQuietly) {
    flash("copy-path");
    t.advance(500ms);
    close_window();
    ASSERT_FALSE(window_open());
    t.advance(2s);
    SUCCEED();
}

}  // namespace
}  // namespace quillon::app::testing
