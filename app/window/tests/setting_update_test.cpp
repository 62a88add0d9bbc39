// apply_setting on a main window over a temporary folder: each setting's effect on the
// live window, what reaches settings.toml (a save is a new inode: the writer renames),
// and the redraw every change ends with.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/browse/tabs.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_store.h"
#include "app/settings/view_options.h"
#include "app/settings/view_texts.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;
namespace stdfs = std::filesystem;

// Drives apply_setting on a live window and compares what the window holds with what was stored.
// Saves are seen in two independent ways, the observer's counter and the file's inode, so a notice
// without a write, or a write without a notice, would show.
class SettingUpdate : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        stdfs::create_directories(work() / "inner");
        write_file(work() / "a.txt", "a");
        // Written before the window opens, so that the tour is already marked as done at that
        // point.
        write_file(state_file(), "tour = \"done\"\n");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // The first listing has to be over, since a scan still at work could change the tab and
        // its redraw count in the middle of a test.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning && !w().tab.load_started; }, std::chrono::seconds(30)));
        // A first save, so that every later one shows as a new inode.
        apply(settings::setting_change(settings::SettingId::striped_rows, 0));
        // Subscribed after the first save, so the count covers just what the tests cause.
        subscription = settings::settings_store().observe([this](const settings::Settings&) { ++saves; });
        saves = 0;
    }

    // For reading. Changes go through apply or act, which work inside an update and then let the
    // app settle before the test looks again.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    void apply(const settings::SettingChoice& update) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { window::apply_setting(win, update, cx); });
        t.run_until_parked();
    }
    template <typename Fn>
    void act(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }
    // Answers 0 when the file cannot be found, so a file that appears counts as a change too.
    ino_t inode() {
        struct stat st {};
        return ::stat(settings_file().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    // Parses the file anew at each call, so it shows what was stored and not the window's copy in
    // memory.
    settings::Settings on_disk() { return settings::read_settings_document(settings_file()).settings; }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    int saves = 0;
    // Declared last and therefore destroyed first: the observer writes to saves through this, so
    // it has to go before the counter does.
    settings::SettingsStore::Subscription subscription;
};

TEST_F(SettingUpdate, TheValueInEffectSavesOnlyWhereTheSettingIsAlwaysStored) {
    struct Case {
        settings::SettingChoice update;  // the value the window holds already
        bool saves;
    };
    for (const Case& c : {Case{settings::setting_change(settings::SettingId::theme, 0), false},
                          Case{settings::setting_change(settings::SettingId::hidden, 0), false},
                          Case{settings::setting_change(settings::SettingId::folders_first, 1), false},
                          Case{settings::setting_change(settings::SettingId::icon_style, 1), true},
                          Case{settings::setting_change(settings::SettingId::time_format, 0), true}}) {
        SCOPED_TRACE(static_cast<int>(c.update.setting));
        // Guards the premise of the test. If a default changed, the case would apply a real change
        // and its result would mean nothing here.
        ASSERT_TRUE(window::setting_has_value(w(), c.update));
        const ino_t before = inode();
        const std::uint64_t redraws = w().redraw_count;
        saves = 0;
        apply(c.update);
        // The counter and the inode have to agree. Theme 0 gives no save and the same inode;
        // icon_style 1 gives one save and a new inode, though neither changes a value.
        EXPECT_EQ(saves, c.saves ? 1 : 0);
        EXPECT_EQ(inode() != before, c.saves);
        EXPECT_GT(w().redraw_count, redraws) << "a redraw all the same";
        EXPECT_TRUE(window::setting_has_value(w(), c.update));
    }
}

TEST_F(SettingUpdate, ASortKeyTakesItsOwnDirectionAndTheCurrentKeyKeepsIt) {
    struct Step {
        settings::SettingChoice update;
        SortKey key;
        bool descending;
    };
    // The steps build on each other. Size starts descending although Name was ascending, and Kind
    // starts ascending. After the direction is set to descending, choosing Kind again keeps
    // descending instead of going back to Kind's own direction.
    for (const Step& step : {
             Step{settings::setting_change(settings::SettingId::sort, 3), SortKey::size,
                  true},  // Size from Name ascending
             Step{settings::setting_change(settings::SettingId::sort, 4), SortKey::kind, false},  // Kind
             Step{settings::setting_change(settings::SettingId::sort, 4), SortKey::kind, false},  // Kind again
             Step{settings::setting_change(settings::SettingId::sort_direction, 1), SortKey::kind, true},
             Step{settings::setting_change(settings::SettingId::sort, 4), SortKey::kind,
                  true},  // the current key after Descending
         }) {
        // Cleared before each step, because choosing Kind twice gives the same text and an echo
        // left over would pass for a new one.
        act([](QuillonWindow& win, WindowCx&) { win.status_message.clear(); });
        apply(step.update);
        EXPECT_EQ(w().view_options.sort_key, step.key);
        EXPECT_EQ(w().view_options.descending, step.descending);
        // The tab's model holds its own sort key, which has to follow the view options or the rows
        // would keep the old order.
        EXPECT_EQ(w().tab.model.sort.key, step.key);
        EXPECT_EQ(w().status_message, settings::echo_sorted(w().catalog, step.descending, step.key))
            << "the echo, every time";
        EXPECT_EQ(on_disk().sort, step.key);
        EXPECT_EQ(on_disk().sort_descending, step.descending);
    }
}

TEST_F(SettingUpdate, ADockPlaceListedTwiceEndsOnceAtTheEndOrNotAtAll) {
    const auto listed = [&](std::vector<std::string> places) {
        act([&](QuillonWindow& win, WindowCx&) {
            // Saved past apply_setting, so that the list can hold the same place twice.
            settings::save_settings(win, [&](settings::Settings& s) { s.dock_places = places; });
        });
    };
    listed({"music", "home", "music", "desktop"});
    // Value 6 is "music" here. Both of its entries are taken out and one is added at the end:
    // music, home, music, desktop becomes home, desktop, music.
    apply(settings::setting_change(settings::SettingId::dock_place, 6, true));
    EXPECT_EQ(w().settings.dock_places, (std::vector<std::string>{"home", "desktop", "music"}));
    EXPECT_EQ(on_disk().dock_places, w().settings.dock_places);

    listed({"music", "home", "music"});
    // Switching off removes both entries; taking out just the first would leave the place in the
    // dock.
    apply(settings::setting_change(settings::SettingId::dock_place, 6, false));
    EXPECT_EQ(on_disk().dock_places, (std::vector<std::string>{"home"}));
}

TEST_F(SettingUpdate, TextsReplaceTheStoredOneAndNoTextIsAutomatic) {
    settings::SettingChoice zed = settings::setting_change(settings::SettingId::editor, 0);
    zed.text = "zed";
    apply(zed);
    EXPECT_EQ(on_disk().editor, std::optional<std::string>("zed"));
    // The same setting without a text clears the stored editor instead of saving an empty one.
    apply(settings::setting_change(settings::SettingId::editor, 0));
    EXPECT_EQ(w().settings.editor, std::nullopt);
    EXPECT_EQ(on_disk().editor, std::nullopt);
    // The key itself is gone from the file, so the next read finds no editor at all.
    EXPECT_EQ(read_file(settings_file()).find("editor"), std::string::npos);
}

TEST_F(SettingUpdate, FolderSizesOnCancelsNothingAndOffCancelsTheRunningCounts) {
    act([&](QuillonWindow& win, WindowCx&) {
        // The first tab moves to other_tabs, so the test covers a tab in the background beside the
        // current one.
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work() / "inner");
    });
    ASSERT_EQ(w().other_tabs.size(), 1u);
    // Sets the mark on both tabs by hand, so that finding it cleared later proves the setting did
    // it.
    const auto mark_asked = [&] {
        act([](QuillonWindow& win, WindowCx&) {
            win.tab.all_folders_queued = true;
            for (scan::TabState& other : win.other_tabs) other.all_folders_queued = true;
        });
    };
    // Answers the stop flag of the current tab's count. The shared pointer keeps the flag readable
    // after the setting has dropped its token.
    const auto running = [&] {
        std::shared_ptr<std::atomic<bool>> flag;
        act([&](QuillonWindow& win, WindowCx&) {
            flag = browse::folder_sizes::token_for(win.browse->folder_size_state, win.tab.id).second;
        });
        return flag;
    };

    mark_asked();
    const auto first = running();
    apply(settings::setting_change(settings::SettingId::folder_sizes, 1));
    EXPECT_TRUE(w().folder_sizes);
    EXPECT_TRUE(on_disk().folder_sizes);
    EXPECT_FALSE(first->load()) << "turning on cancels nothing";
    EXPECT_FALSE(w().tab.all_folders_queued) << "every tab asks again";
    EXPECT_FALSE(w().other_tabs.front().all_folders_queued);

    mark_asked();
    const auto second = running();
    apply(settings::setting_change(settings::SettingId::folder_sizes, 0));
    EXPECT_FALSE(w().folder_sizes);
    // The flag has to be raised as well as the token dropped: a count at work holds the flag and
    // learns from it that it should end.
    EXPECT_TRUE(second->load()) << "a running count is told to stop";
    EXPECT_TRUE(w().browse->folder_size_state.tokens.empty());
    EXPECT_FALSE(w().other_tabs.front().all_folders_queued);
}

TEST_F(SettingUpdate, DebugModeOnWritesTheSessionHeaderEachTimeAndOffOnlyItsLine) {
    // Read before the capture below sets a level of its own, and put back at the end, because the
    // level belongs to the whole process.
    const log::Level level = log::max_level();
    log::ScopedLogCapture logs(log::Level::Warn);
    const auto headers = [&] {
        return std::ranges::count_if(logs.records(), [](const log::CapturedRecord& r) {
            return r.target == "quillon::session" && r.message.starts_with("settings: ");
        });
    };
    apply(settings::setting_change(settings::SettingId::debug_mode, 1));
    // Applied a second time although the mode is on already, which still writes a header: two
    // applies, two headers.
    apply(settings::setting_change(settings::SettingId::debug_mode, 1));
    EXPECT_EQ(headers(), 2);
    EXPECT_TRUE(logs.contains("debug mode on", "quillon::logging"));
    EXPECT_TRUE(on_disk().debug_mode);

    logs.clear();
    apply(settings::setting_change(settings::SettingId::debug_mode, 0));
    // One record since the clear, so switching off writes its own line and no header.
    ASSERT_EQ(logs.records().size(), 1u);
    EXPECT_EQ(logs.records().front().message, "debug mode off");
    EXPECT_EQ(log::max_level(), log::Level::Warn);
    EXPECT_FALSE(on_disk().debug_mode);
    log::set_max_level(level);
}

TEST_F(SettingUpdate, AValueOutsideItsRangeChangesNothing) {
    log::ScopedLogCapture logs(log::Level::Warn);
    const ino_t before = inode();
    // Three values past the end of their setting's range, then a setting whose number is itself
    // unknown. The cast builds an id that has no name.
    for (const settings::SettingChoice& update : {settings::setting_change(settings::SettingId::view, 7),
                                                  settings::setting_change(settings::SettingId::theme, 2),
                                                  settings::setting_change(settings::SettingId::dock_place, 13, true),
                                                  settings::setting_change(static_cast<settings::SettingId>(30), 0)}) {
        SCOPED_TRACE(static_cast<int>(update.setting));
        apply(update);
    }
    EXPECT_EQ(w().view_mode, settings::ViewMode::details);
    EXPECT_EQ(w().theme, settings::Theme::light);
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(saves, 0);
    // Of the four changes just the view's carries a 7, so this line comes from the first one.
    EXPECT_TRUE(logs.contains("setting 1 with value 7 is out of range", "quillon::settings_page"));
}

}  // namespace
}  // namespace quillon::app::testing
