// The window's own timed tasks on the fake clock: the 20 s folder refresh with folder
// sizes off, on and the window hidden; the caret blink of the focused search field; and
// the other theme's icons in the cache a quarter second after opening.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "app/browse/browse_record.h"
#include "app/search/search_field_record.h"
#include "app/settings/icons/icon_preparation.h"
#include "app/window/chrome_record.h"
#include "app/window/platform_record.h"
#include "app/window/state_tasks.h"
#include "timed_states.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using window::QuillonWindow;

class StateTasks : public TimedStates {
protected:
    // A measured folder size: a pass with folder sizes on marks it for measuring again.
    void measure(const std::filesystem::path& folder) {
        act([&](QuillonWindow& win, auto&) { win.browse->folder_size_state.cache[folder] = {}; });
    }
    bool remeasured(const std::filesystem::path& folder) {
        return w().browse->folder_size_state.stale.contains(folder);
    }
    void folder_sizes(bool on) {
        act([&](QuillonWindow& win, auto&) {
            win.settings.folder_sizes = on;
            win.folder_sizes = on;
        });
    }
    // Moves the clock to this long after the window opened.
    void advance_to(uikit::Duration since_opening) { t.advance(w().platform->opened_at + since_opening - t.now()); }
    void hide(bool hidden) {
        t.platform().set_hidden(handle.id(), hidden);
        t.run_until_parked();
    }
};

TEST_F(StateTasks, TheFolderRefreshRunsEvery20sOnlyWithFolderSizesOnAndTheWindowShown) {
    // A size measured outside every open folder: only a refresh pass marks it again.
    const std::filesystem::path folder = dir.path() / "elsewhere" / "measured";
    measure(folder);
    // The setting off while the sizes themselves are kept: a pass would show.
    act([](QuillonWindow& win, auto&) {
        win.settings.folder_sizes = false;
        win.folder_sizes = true;
    });
    advance_to(59s);  // two passes at least
    EXPECT_FALSE(remeasured(folder)) << "with folder sizes off no pass does anything";

    folder_sizes(true);
    hide(true);
    ASSERT_TRUE(w().platform->hidden);
    t.advance(20s);  // one pass at least
    EXPECT_FALSE(remeasured(folder)) << "a hidden window's pass does nothing";
    hide(false);
    EXPECT_FALSE(w().platform->hidden);
    // Shown with folder sizes on, a pass marks the measured sizes again.
    act([](QuillonWindow& win, auto&) { window::folder_refresh_pass(win); });
    EXPECT_TRUE(remeasured(folder));
}

TEST_F(StateTasks, TheFocusedSearchFieldsCaretBlinksEvery530msAndStopsShownOnLeaving) {
    act([](QuillonWindow& win, auto&) { win.search_field->active = true; });
    ASSERT_TRUE(w().chrome->caret.blinking);
    EXPECT_TRUE(w().chrome->caret.visible);
    t.advance(529ms);
    EXPECT_TRUE(w().chrome->caret.visible);
    t.advance(1ms);
    EXPECT_FALSE(w().chrome->caret.visible);
    t.advance(530ms);
    EXPECT_TRUE(w().chrome->caret.visible);

    // Leaving and coming back between ticks starts no second task: one flip per tick.
    act([](QuillonWindow& win, auto&) { win.search_field->active = false; });
    act([](QuillonWindow& win, auto&) { win.search_field->active = true; });
    t.advance(530ms);
    EXPECT_FALSE(w().chrome->caret.visible);
    t.advance(530ms);
    EXPECT_TRUE(w().chrome->caret.visible);
    t.advance(530ms);
    EXPECT_FALSE(w().chrome->caret.visible);

    // Leaving with the caret hidden: the next tick shows it and ends the blink.
    act([](QuillonWindow& win, auto&) { win.search_field->active = false; });
    t.advance(530ms);
    EXPECT_TRUE(w().chrome->caret.visible);
    EXPECT_FALSE(w().chrome->caret.blinking);
}

TEST_F(StateTasks, AWindowOpenedDarkHoldsTheLightIcons250msLater) {
    write_file(settings_file(), "theme = \"dark\"\n");
    reload_settings();
    const window::MainWindowHandle dark = open(work());
    ASSERT_EQ(window(dark).theme, settings::Theme::dark);
    auto holds_light = [&] {
        for (const settings::icons::IconKey& key : settings::icons::prepared_icon_keys(false))
            if (!window(dark).chrome->icons.contains(key)) return false;
        return true;
    };
    EXPECT_FALSE(holds_light());
    t.advance(250ms);
    ASSERT_TRUE(t.run_until(holds_light, std::chrono::seconds(30)));
    EXPECT_TRUE(holds_light());
}

}  // namespace
}  // namespace quillon::app::testing
