// The sections of the settings page below Search, in a main window on the test platform:
// Open with over fake editors and terminals on PATH and desktop files in temporary XDG
// folders, Storage names and Sidebar over the window's storage lists, System, Updates
// with its anchor, Troubleshooting with the log folder and Copy Diagnostics, and About
// with the notices opened through a fake xdg-open.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/desktop/open_with.h"
#include "app/files/files_record.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/text_input.h"
#include "app/ui/settings_view/about_section.h"
#include "app/ui/settings_view/diagnostics_text.h"
#include "app/ui/settings_view/open_with_section.h"
#include "app/ui/settings_view/sidebar_section.h"
#include "app/ui/settings_view/troubleshooting_section.h"
#include "app/ui/sidebar/sidebar_row.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/tests/support/test_paths.h"
#include "settings_page_fixture.h"
#include "support/fake_system.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using uikit::ElementId;

// Fixture for the sections below Search. A test first lays out its files and environment, then
// starts the window and opens the page, because the window takes up settings and installed
// programs as it starts. After that the helpers read either the window's state through `w()` or
// the elements of the drawn frame, so a state change made without `act` or a click needs a
// `draw()` before the frame shows it.
class SettingsSections : public SettingsPage {
protected:
    void SetUp() override {
        SettingsPage::SetUp();
        // FAKE_LOG is unset here and set just below. The other way round, the fake programs would
        // have no log to write to.
        for (const char* name : {"FAKE_LOG", "DBUS_SESSION_BUS_ADDRESS", "TMPDIR"}) env.unset(name);
        ::setenv("FAKE_LOG", fake_log().c_str(), 1);
        // `copy_file` does not make missing folders, so `install` relies on this one being there.
        stdfs::create_directories(bin());
        // The fakes' folder goes in front, so a fake wins over a real program of the same name.
        // The new value is fully built before `setenv` replaces the string that `path` points to.
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin().native() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        // These seams are set through a free function and not on a window, so they would outlast
        // the test. TearDown puts back a default-made value for the tests that follow.
        window::commands::testing::set_exec_request_seams({.xdg_open_watch = 0ms, .fixed_dirs = {}});
    }
    void TearDown() override {
        window::commands::testing::set_exec_request_seams({});
        SettingsPage::TearDown();
    }

    // The whole page, down to About, without scrolling.
    [[nodiscard]] ::testing::AssertionResult start_tall() { return SettingsPage::start_tall(6000); }

    stdfs::path bin() const { return dir.path() / "bin"; }
    stdfs::path fake_log() const { return dir.path() / "fake.log"; }
    stdfs::path apps() const { return dir.path() / "xdg-data" / "applications"; }
    // One fake program stands in for whatever is needed: its file name tells the copies apart, as
    // in "xdg-open /path" in the log. `owner_all` includes the execute bit, without which a search
    // of PATH would pass it over.
    void install(const std::string& name) {
        stdfs::copy_file(QUILLON_FAKE_PROGRAM, bin() / name, stdfs::copy_options::overwrite_existing);
        stdfs::permissions(bin() / name, stdfs::perms::owner_all);
    }
    // `id` is the whole file name with its ".desktop" ending, the form in which mimeapps.list
    // refers to it. `%F` is the desktop entry placeholder for a list of files.
    void desktop_file(const std::string& id, const std::string& name) {
        write_file(apps() / id, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=run %F\n");
    }
    // The shortcut toggles the page, so this must be called while it is closed; on an open page it
    // would close it and the assertion would fail. A failed ASSERT leaves just this helper, and
    // the test's body goes on.
    void open_page() {
        ctrl_comma();
        ASSERT_TRUE(w().settings_open);
    }
    // The fake program's starts as its name and arguments; they run outside the test's
    // clock, so this waits, up to a limit, until `count` have been recorded.
    std::vector<std::string> runs(std::size_t count = 0) {
        // The whole log is read anew in each round, hence the `clear()`. With `count` 0 the first
        // reading is returned at once, so `runs().empty()` tells only that nothing has been
        // recorded so far. After ten seconds the list comes back short, and the caller's
        // comparison fails instead of the test hanging.
        std::vector<std::string> out;
        for (auto deadline = std::chrono::steady_clock::now() + 10s;;) {
            out.clear();
            for (const quillon_linux::testing::FakeRun& run : quillon_linux::testing::read_fake_log(fake_log()))
                out.push_back(run.command_line());
            if (out.size() >= count || std::chrono::steady_clock::now() > deadline) return out;
            // Two kinds of time pass here: the application's queued work is run first, then a real
            // sleep gives the separate process a chance to write its line.
            t.run_until_parked();
            std::this_thread::sleep_for(10ms);
        }
    }
    const std::string& label_of(const ElementId& id) { return found(id).accessible_name; }
    float top(const ElementId& id) { return found(id).bounds.origin.y; }
    // Needs a rename in progress. The text goes straight into the input's state without key
    // presses, and the frame is drawn again so that the next key or click meets the new text.
    void set_field(const std::string& text) {
        ASSERT_TRUE(w().places->sidebar.place_rename.has_value());
        t.app().update(
            w().places->sidebar.place_rename->input,
            [&](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) { input.set_text(text, cx); });
        draw();
    }
    // Reads the names held in memory, while `saved()` is used to check what was stored. The key is
    // the exact path string, so "/media/ann/USB/" with its slash would not be found under
    // "/media/ann/USB".
    std::optional<std::string> alias(const stdfs::path& path) {
        const auto it = w().settings.aliases.find(path.string());
        if (it == w().settings.aliases.end()) return std::nullopt;
        return it->second;
    }
    // The page's switch of a place; the sidebar's own row of the place has the same id.
    const uikit::FoundElement& place_switch(const std::string& key) {
        // A lookup by id alone could return the sidebar's row, so the role decides. The result is
        // a reference and cannot be empty, therefore a missing switch throws, which gtest reports
        // as a failure.
        for (const uikit::FoundElement* el : window().frame().find_all(ElementId("place-" + key)))
            if (el->role == uikit::Role::CheckBox) return *el;
        throw std::runtime_error("no switch for " + key);
    }
    // Judges the switch by its paint: the first quad that is not fully transparent is the one
    // compared with the accent colour. A switch with no such quad counts as off.
    bool place_on(const std::string& key) {
        const uikit::Hsla accent = uikit::to_hsla(palette().accent_solid);
        for (const uikit::scene::Quad& q : place_switch(key).quads)
            if (q.background.solid.a > 0) return q.background.solid == accent;
        return false;
    }
    // The newest step is held in `undo_top`, apart from the list, so two listed steps and a filled
    // top make three.
    std::size_t undo_steps() {
        return w().files->undo_history.undo_history.size() + (w().files->undo_history.undo_top ? 1 : 0);
    }
};

// ---- Open with.

TEST_F(SettingsSections, TheEditorAndTerminalChipsAreThoseFoundWhenTheWindowWasMade) {
    // Both programs must be in place before the window starts; the chips are not gathered again
    // when the page opens.
    install("zed");
    install("kitty");
    ASSERT_TRUE(start_tall());
    open_page();
    // Index 0 is Automatic and the found programs follow. Terminals have the fixed chip Default in
    // between, which is why kitty is at 2 while Zed is at 1.
    EXPECT_EQ(label_of(ElementId("editor", 0)), "Automatic");
    EXPECT_EQ(label_of(ElementId("editor", 1)), "Zed");
    EXPECT_EQ(find(ElementId("editor", 2)), nullptr);
    EXPECT_TRUE(selected(ElementId("editor", 0))) << "nothing stored is Automatic";
    EXPECT_EQ(label_of(ElementId("terminal", 0)), "Automatic");
    EXPECT_EQ(label_of(ElementId("terminal", 1)), "Default");
    EXPECT_EQ(label_of(ElementId("terminal", 2)), "kitty");

    click(ElementId("editor", 1));
    // The stored value is the program's name, "zed", and not the chip's label, "Zed".
    EXPECT_EQ(saved().editor, std::optional<std::string>("zed"));
    EXPECT_TRUE(selected(ElementId("editor", 1)));
    click(ElementId("terminal", 2));
    EXPECT_EQ(saved().terminal, std::optional<std::string>("kitty"));
    EXPECT_TRUE(selected(ElementId("terminal", 2)));
    EXPECT_FALSE(selected(ElementId("terminal", 0)));

    // A terminal that is not offered selects nothing and stays stored.
    act([](QuillonWindow& win, Window&, auto&) { win.settings.terminal = "wezterm"; });
    // Indexes 0 to 2 cover Automatic, Default and kitty. Automatic must stay unselected too, since
    // it stands for nothing being stored and here something is.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(selected(ElementId("terminal", i))) << i;
    EXPECT_EQ(w().settings.terminal, std::optional<std::string>("wezterm"));
    click(ElementId("terminal", 0));
    // Choosing Automatic removes the stored value; no word such as "automatic" is written.
    EXPECT_EQ(saved().terminal, std::nullopt);
}

TEST_F(SettingsSections, WithoutAnEditorTheRowSaysSoWhateverIsStored) {
    // The stored editor is one that was not installed, to show that a setting alone brings up no
    // chip.
    write_file(settings_file(), "editor = \"zed\"\n");
    reload_settings();
    ASSERT_TRUE(start_tall());
    open_page();
    EXPECT_TRUE(drawn("No supported editor found"));
    // Without an editor even Automatic is missing from that row, whereas the terminal row keeps
    // its two fixed chips.
    EXPECT_EQ(find(ElementId("editor", 0)), nullptr);
    EXPECT_EQ(label_of(ElementId("terminal", 0)), "Automatic");
    EXPECT_EQ(label_of(ElementId("terminal", 1)), "Default");
}

TEST_F(SettingsSections, EachKindShowsItsApplicationAndAChoiceCanBeMadeTheDesktopDefault) {
    // Three situations are set up: images have a desktop default, Markdown has a desktop default
    // and a choice of its own in the settings, and the remaining kinds have neither. The settings
    // hold the full path of the desktop file, mimeapps.list just its id.
    write_file(dir.path() / "xdg-config" / "mimeapps.list",
               "[Default Applications]\nimage/png=viewer.desktop\ntext/markdown=pad.desktop\n");
    desktop_file("viewer.desktop", "Photo Viewer");
    desktop_file("pad.desktop", "Pad");
    desktop_file("notes.desktop", "Notes");
    write_file(settings_file(), "[default_apps]\nmarkdown = \"" + (apps() / "notes.desktop").string() + "\"\n");
    reload_settings();
    ASSERT_TRUE(start_tall());
    open_page();

    EXPECT_EQ(label_of(ElementId("role-app", 7)), "Quillon extracts them");
    EXPECT_EQ(label_of(ElementId("role-app", 1)), "System default");
    // A desktop default is shown with its prefix and the `Name` from the desktop file. For kind 2
    // the user's choice, Notes, comes before the desktop's Pad.
    EXPECT_EQ(label_of(ElementId("role-app", 3)), "System default: Photo Viewer");
    EXPECT_EQ(label_of(ElementId("role-app", 2)), "Notes");
    EXPECT_EQ(label_of(ElementId("role-everywhere", 2)), "Use everywhere\u2026");
    // The button hands the user's own choice on to the desktop, so kinds without such a choice do
    // not have it.
    for (std::uint64_t kind : {0, 1, 3, 7}) EXPECT_EQ(find(ElementId("role-everywhere", kind)), nullptr) << kind;

    click(ElementId("role-everywhere", 2));
    // The pointer leads into the modal's content, so its fields are read before the modal is
    // cleared below.
    const window::OpenWithSystem* asked = w().modal->get<window::OpenWithSystem>();
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->kind_label, "Markdown");
    EXPECT_EQ(asked->mime_type, "text/markdown");
    EXPECT_EQ(asked->app, (apps() / "notes.desktop").string());
    // mimeapps.list named just "pad.desktop"; the dialog carries the full path of the file found
    // for that id.
    EXPECT_EQ(asked->previous, std::optional<std::string>((apps() / "pad.desktop").string()));
    // Must be cleared here, or the `holds_dialog()` check below would find this first dialog.
    w().modal->clear();

    // The choice went away between the frame and the click.
    act([](QuillonWindow& win, Window&, auto&) {
        // Removing the choice and calling the click's handler in one `act` leaves no frame in
        // between, so the handler itself has to notice that there is nothing to pass on.
        win.settings.default_apps.clear();
        ui::settings_view::ask_use_everywhere(win, desktop::AppKind::markdown);
    });
    EXPECT_FALSE(w().modal->holds_dialog());

    click(ElementId("role-app", 3));
    ASSERT_NE(menu(), nullptr) << "the kind's Open With menu";

    w().modal->clear();
    query("Markdown");
    EXPECT_TRUE(shown("Markdown"));
    for (const char* other : {"Code editor", "Terminal", "Plain text", "Images", "Archives"})
        EXPECT_FALSE(shown(other)) << other;
    // No Zed was installed in this test, so the word matches no row, and a section without rows
    // disappears with its heading.
    query("Zed");
    EXPECT_FALSE(section_shown("Open with"));
}

// ---- Storage names and Sidebar.

TEST_F(SettingsSections, StorageNamesListEachPathOnceWithItsNameAndPath) {
    ASSERT_TRUE(start_tall());
    open_page();
    EXPECT_TRUE(drawn("No external storage found"));
    EXPECT_NE(find("storage-none"), nullptr);
    EXPECT_EQ(find(ElementId("alias-rename", 0)), nullptr);

    const stdfs::path usb = "/media/ann/USB";
    // The lists are put straight into the window's state. They hold four entries but three paths:
    // "/media/ann/USB/" differs from the first drive by its closing slash alone and must count as
    // the same place.
    act([&](QuillonWindow& win, Window&, auto&) {
        win.places->storage.drives = {
            {"USB", usb, true, places::storage::DriveKind::External, std::nullopt},
            {"Backup", "/media/ann/Backup", true, places::storage::DriveKind::External, std::nullopt}};
        win.places->storage.connected = {{"Phone", "/run/user/1000/gvfs/mtp:host=Phone"},
                                         {"USB twin", "/media/ann/USB/"}};
    });
    EXPECT_EQ(find("storage-none"), nullptr);
    // The one row of the USB path takes its own name from the connected storage entry.
    EXPECT_TRUE(shown("USB twin"));
    EXPECT_FALSE(shown("USB"));
    EXPECT_TRUE(shown("Backup"));
    EXPECT_TRUE(shown("Phone"));
    // Rows are numbered from 0, so three paths end at index 2.
    EXPECT_NE(find(ElementId("alias-rename", 2)), nullptr);
    EXPECT_EQ(find(ElementId("alias-rename", 3)), nullptr) << "the twin of the first path is left out";
    // Reset goes with a name of the user's own, and none has been given yet.
    EXPECT_EQ(find(ElementId("alias-reset", 0)), nullptr);
    EXPECT_EQ(found(ElementId("alias-rename", 0)).accessible_name, "Rename");

    // "gvfs" occurs in the phone's path and not in its label, so this shows that the query also
    // searches paths.
    query("gvfs");
    EXPECT_TRUE(shown("Phone"));
    EXPECT_FALSE(shown("USB twin"));
}

TEST_F(SettingsSections, RenameStoresANameThatResetTakesBackWithoutAnUndoStep) {
    ASSERT_TRUE(start_tall());
    const stdfs::path usb = "/media/ann/USB";
    act([&](QuillonWindow& win, Window&, auto&) {
        win.places->storage.drives = {{"USB", usb, true, places::storage::DriveKind::External, std::nullopt}};
    });
    open_page();

    click(ElementId("alias-rename", 0));
    ASSERT_NE(find("settings-name-field"), nullptr);
    // The field opens with the current name filled in, not empty.
    EXPECT_EQ(t.app().read(w().places->sidebar.place_rename->input).text, "USB");
    EXPECT_FALSE(shown("USB") && find(ElementId("settings-row-label", "USB"))) << "the field stands for the name";
    set_field("Camera card");
    press_key("enter");
    EXPECT_EQ(find("settings-name-field"), nullptr);
    EXPECT_EQ(alias(usb), std::optional<std::string>("Camera card"));
    // The name has to reach both the window's settings and the stored ones; the map's key is the
    // storage path as a string.
    EXPECT_EQ(saved().aliases.at(usb.string()), "Camera card");
    EXPECT_EQ(w().echo(), "Renamed here. The folder itself keeps its name");
    EXPECT_TRUE(shown("Camera card"));
    ASSERT_NE(find(ElementId("alias-reset", 0)), nullptr);

    // A slash is refused: the field stays, its ring turns red, nothing is stored.
    click(ElementId("alias-rename", 0));
    set_field("a/b");
    press_key("enter");
    ASSERT_NE(find("settings-name-field"), nullptr);
    EXPECT_EQ(w().echo(), "Enter a name that isn't empty and has no path separators");
    // The ring is compared with one exact colour, so it is read from a new frame after 100 ms of
    // the test's clock and not from the frame of the key press.
    t.advance(100ms);
    draw();
    const uikit::Rgba red = ui::sidebar::rename_error_ring(w().theme == settings::Theme::dark);
    EXPECT_EQ(found("settings-name-field").quads.front().border_color, uikit::to_hsla(red));
    EXPECT_EQ(alias(usb), std::optional<std::string>("Camera card"));

    // Escape leaves the name as it was.
    press_key("escape");
    EXPECT_EQ(find("settings-name-field"), nullptr);
    EXPECT_EQ(alias(usb), std::optional<std::string>("Camera card"));
    // Escape ends the rename alone; the same key press must not close the page as well.
    EXPECT_TRUE(w().settings_open);

    // A press anywhere outside the field confirms it.
    click(ElementId("alias-rename", 0));
    set_field("Outside");
    // The title takes no input itself, so the stored name can only come from the field being left.
    click(centre("settings-title"));
    EXPECT_EQ(find("settings-name-field"), nullptr);
    EXPECT_EQ(alias(usb), std::optional<std::string>("Outside"));

    // Blank, or the own label, is no name of the user's own.
    for (const std::string& typed : {std::string("   "), std::string("USB")}) {
        SCOPED_TRACE(typed);
        // An old name is put back in each round. Otherwise the second round would start without
        // one, and finding none at its end would prove nothing.
        act([&](QuillonWindow& win, Window&, auto&) {
            places::set_place_alias(app::window::hosts::places_host(win).ref(), usb, "Old");
        });
        click(ElementId("alias-rename", 0));
        set_field(typed);
        press_key("enter");
        EXPECT_EQ(alias(usb), std::nullopt);
        EXPECT_EQ(w().echo(), "Back to its own name");
        EXPECT_EQ(find(ElementId("alias-reset", 0)), nullptr);
    }

    act([&](QuillonWindow& win, Window&, auto&) {
        places::set_place_alias(app::window::hosts::places_host(win).ref(), usb, "Old");
    });
    // Counted after the name has been set, so that the comparison below covers the click on Reset
    // and nothing before it.
    const std::size_t steps = undo_steps();
    click(ElementId("alias-reset", 0));
    EXPECT_EQ(alias(usb), std::nullopt);
    EXPECT_FALSE(saved().aliases.contains(usb.string()));
    EXPECT_EQ(w().echo(), "Back to its own name");
    EXPECT_EQ(undo_steps(), steps);
    EXPECT_TRUE(shown("USB"));
}

TEST_F(SettingsSections, SidebarPlacesComeInTheirOrderAndSwitchOffAndOn) {
    write_file(settings_file(), "hidden_places = [\"music\"]\n");
    reload_settings();
    ASSERT_TRUE(start_tall());
    open_page();
    // By their switches: "Videos" is also a row of Open with.
    const std::vector<std::pair<std::string, std::string>> places = {
        {"recents", "Recents"},     {"shared", "Shared"},       {"home", "Home"},   {"desktop", "Desktop"},
        {"documents", "Documents"}, {"downloads", "Downloads"}, {"music", "Music"}, {"pictures", "Pictures"},
        {"videos", "Videos"},       {"network", "Network"},     {"trash", "Trash"}};
    // The order is checked by position: each switch has to lie lower than the one before it, so
    // two neighbours that changed places would fail.
    for (std::size_t i = 0; i < places.size(); ++i) {
        const uikit::FoundElement& toggle = place_switch(places[i].first);
        EXPECT_EQ(toggle.accessible_name, places[i].second);
        if (i > 0) {
            EXPECT_LT(place_switch(places[i - 1].first).bounds.origin.y, toggle.bounds.origin.y) << places[i].first;
        }
    }
    for (const char* key : {"recents", "home", "network", "trash"}) EXPECT_TRUE(place_on(key)) << key;
    EXPECT_FALSE(place_on("music"));
    // Clicks by position because the id is shared with the sidebar's row. The switch is looked up
    // again for the second click, as the first one has redrawn the page.
    click(middle(place_switch("home").bounds));
    // A newly hidden place goes to the end of the list, behind "music"; switching it on again
    // takes out that entry and leaves the other.
    EXPECT_EQ(saved().hidden_places, (std::vector<std::string>{"music", "home"}));
    EXPECT_FALSE(place_on("home"));
    click(middle(place_switch("home").bounds));
    EXPECT_EQ(saved().hidden_places, std::vector<std::string>{"music"});
    EXPECT_TRUE(place_on("home"));
}

// ---- System and Updates.

TEST_F(SettingsSections, TheDefaultManagerSwitchAsksToTurnOnWhileUnknownAndShowsAFailureUntilReopened) {
    // No absolute data folder: turning on fails at once, before it changes anything.
    env.set("XDG_DATA_HOME", "relative-data");
    ASSERT_TRUE(start_tall());
    open_page();
    // Lets the work begun by starting and opening finish first, so that a late answer does not
    // replace the state put in below.
    t.run_until_parked();
    act([](QuillonWindow& win, Window&, auto&) {
        win.desktop->default_manager_state = desktop::kDefaultManagerUnknown;
    });
    // Unknown is drawn as off, so the click asks to turn on.
    EXPECT_FALSE(switched_on("default-file-manager"));
    // The page's note runs over several lines; the failure text fits on one.
    const auto note_height = [&] {
        return found(ElementId("settings-row-note", "Default file manager")).bounds.size.height;
    };
    // Measured before the failure, to tell the two texts apart by height: lower while the failure
    // stands, and equal again after reopening.
    const float normal = note_height();

    click("default-file-manager");
    ASSERT_TRUE(
        t.run_until([&] { return w().settings_page->default_manager_error.has_value(); }, std::chrono::seconds(30)));
    // Turning off would have failed for want of another file manager instead.
    EXPECT_EQ(*w().settings_page->default_manager_error, "The default file manager did not change. no home folder");
    draw();
    EXPECT_TRUE(drawn("The default file manager did not change. no home folder"));
    EXPECT_LT(note_height(), normal);
    EXPECT_FALSE(switched_on("default-file-manager"));

    // The next opening asks the desktop again and brings the note back.
    ctrl_comma();
    // The first press closes the page and this one opens it again. The error is cleared by work
    // that ends later, which is why the test waits for it and does not look at once.
    ctrl_comma();
    ASSERT_TRUE(
        t.run_until([&] { return !w().settings_page->default_manager_error.has_value(); }, std::chrono::seconds(30)));
    draw();
    EXPECT_EQ(note_height(), normal);
}

TEST_F(SettingsSections, TheQueryKeepsUpdateRowsAndDebugRowsByTheirWords) {
    ASSERT_TRUE(start_tall());
    open_page();
    EXPECT_NE(find("settings-update-row"), nullptr);
    EXPECT_NE(find("settings-updates"), nullptr);
    // "update" keeps both the switch and the update element, while "automatically" is found in the
    // switch's label alone.
    query("update");
    EXPECT_TRUE(shown("Update automatically"));
    EXPECT_NE(find("settings-update-row"), nullptr);
    query("automatically");
    EXPECT_TRUE(shown("Update automatically"));
    EXPECT_EQ(find("settings-update-row"), nullptr) << "the update element has no words of its own";
    query("debug");
    EXPECT_TRUE(shown("Debug mode"));
    EXPECT_FALSE(shown("Logs"));
    EXPECT_EQ(find("settings-updates"), nullptr) << "no wrapper without its section";

    // The query "debug" has removed the automatic update switch, and a click needs a drawn
    // element, so the query is emptied first.
    query("");
    click("auto-update");
    EXPECT_FALSE(saved().auto_update);
    click("debug-mode");
    EXPECT_TRUE(saved().debug_mode);
    click("debug-mode");
}

TEST_F(SettingsSections, ARevealRequestScrollsTheUpdatesSectionToTheTopOnceAndEnds) {
    // The plain start and a height of 600 are needed here: in the tall window the whole page fits
    // and there would be nothing to scroll.
    ASSERT_TRUE(start());
    t.platform().resize(id(), {1280, 600}, 1);
    t.run_until_parked();
    open_page();
    ASSERT_EQ(w().settings_page->scroll.offset(), 0);
    // The number is how many frames the request may wait for the section's layout, not a position.
    // As soon as the section has been measured it drops to 0, whatever was left.
    act([](QuillonWindow& win, Window&, auto&) { win.settings_page->reveal_updates_request = 4; });
    draw();
    EXPECT_EQ(w().settings_page->reveal_updates_request, 0);
    const uikit::ScrollHandle& scroll = w().settings_page->scroll;
    ASSERT_GT(scroll.offset(), 0);
    // The section's top relative to the visible area. If the page can scroll far enough this is 0;
    // if the page ends sooner, the offset stops at its maximum and the section stays somewhat
    // lower.
    const float at_top = top("settings-updates") - scroll.top();
    if (scroll.offset() < scroll.max_offset())
        EXPECT_NEAR(at_top, 0, 0.5);
    else
        EXPECT_GE(at_top, 0) << "as far as the page scrolls";

    // Scrolled away, it stays there: the request is over.
    w().settings_page->scroll.set_offset(0);
    draw();
    EXPECT_EQ(w().settings_page->scroll.offset(), 0);
}

// ---- Troubleshooting.

TEST_F(SettingsSections, OpenLogFolderMakesTheFolderAndOpensItInANewTabInPlaceOfThePage) {
    // None of the folders under "state" is made here, so the button has to create the missing
    // parents as well.
    const stdfs::path logs = dir.path() / "state" / "deep" / "logs";
    env.set("QUILLON_LOGS_DIR", logs);
    ASSERT_TRUE(start_tall());
    open_page();
    const std::size_t tabs = w().panes[w().focused_pane].tabs.size();
    click("open-logs");
    EXPECT_TRUE(stdfs::is_directory(logs));
    EXPECT_FALSE(w().settings_open);
    EXPECT_EQ(w().panes[w().focused_pane].tabs.size(), tabs + 1);
    EXPECT_EQ(w().tab.folder, logs);

    // Without a log folder nothing happens.
    open_page();
    // Calls the handler directly, as the button would find the folder set above. The tab count
    // still includes the tab from the first click, hence `tabs + 1` again.
    act([](QuillonWindow& win, Window&, auto& cx) { ui::settings_view::open_log_folder_in(win, std::nullopt, cx); });
    EXPECT_TRUE(w().settings_open);
    EXPECT_EQ(w().panes[w().focused_pane].tabs.size(), tabs + 1);
}

TEST_F(SettingsSections, CopyDiagnosticsPutsTheTextOnTheClipboardAndSaysCopiedWhileItsFlashLasts) {
    ASSERT_TRUE(start_tall());
    open_page();
    EXPECT_EQ(label_of("copy-diagnostics"), "Copy Diagnostics");
    click("copy-diagnostics");
    // The text is not on the clipboard right after the click, so the test waits for it, for at
    // most 30 seconds.
    ASSERT_TRUE(t.run_until([&] { return t.platform().read_clipboard_text().has_value(); }, std::chrono::seconds(30)));
    const std::string copied = t.platform().read_clipboard_text().value_or("");
    EXPECT_TRUE(copied.starts_with("Quillon diagnostics\nQuillon ")) << copied;
    EXPECT_NE(copied.find("\nsettings: view="), std::string::npos);
    draw();
    EXPECT_EQ(label_of("copy-diagnostics"), "Copied");
    // The flash follows the test's clock, so moving it by 1400 ms ends it without real waiting;
    // the label changes back with the next frame.
    t.advance(1400ms);
    draw();
    EXPECT_EQ(label_of("copy-diagnostics"), "Copy Diagnostics");
}

// ---- About.

TEST_F(SettingsSections, AboutShowsTheVersionAndViewWritesTheNoticesAfreshAndOpensThem) {
    install("xdg-open");
    const stdfs::path data = dir.path() / "xdg-data";
    ASSERT_TRUE(start_tall());
    open_page();
    t.run_until_parked();
    // `QUILLON_VERSION` is a string literal that the compiler joins to the word before it.
    EXPECT_TRUE(shown("Quillon " QUILLON_VERSION));
    EXPECT_TRUE(shown("Privacy"));
    EXPECT_EQ(find("about-tarnwel-open"), nullptr) << "never on this platform";

    const stdfs::path notices = data / "Quillon" / "THIRD_PARTY_NOTICES.txt";
    click("about-licenses");
    EXPECT_EQ(read_file(notices), ui::settings_view::third_party_notices());
    EXPECT_EQ(runs(1), std::vector<std::string>{"xdg-open " + notices.string()});
    // Changing the file between the clicks shows that the second one writes it again and does not
    // keep a file that already exists.
    write_file(notices, "edited");
    click("about-licenses");
    EXPECT_EQ(read_file(notices), ui::settings_view::third_party_notices());
    // The log keeps the earlier start, so two entries mean one for each click.
    EXPECT_EQ(runs(2).size(), 2u);
}

TEST_F(SettingsSections, TheSiblingApplicationsOpenButtonEndsAtOnceAndOpensNothing) {
    install("xdg-open");
    ASSERT_TRUE(start_tall());
    open_page();
    // The button is drawn only while the other application counts as present, so that state is put
    // in by hand, with a version.
    act([](QuillonWindow& win, Window&, auto&) { win.desktop->tarnwel_presence = desktop::TarnwelPresent{"2.1"}; });
    t.run_until_parked();
    ASSERT_NE(find("about-tarnwel-open"), nullptr);
    // Kept for comparison, since the click must leave neither a message nor a dialog behind.
    const std::string status = w().status_message;
    click("about-tarnwel-open");
    t.run_until_parked();
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().status_message, status);
    EXPECT_TRUE(runs().empty());
}

TEST_F(SettingsSections, NoticesThatCannotBeWrittenAreLoggedAndNothingOpens) {
    install("xdg-open");
    // A relative data folder is no data folder: the home folder's is used.
    env.set("XDG_DATA_HOME", "relative-data");
    // A plain file takes the name of the folder the notices go into, so the folder cannot be made
    // and writing fails.
    write_file(home() / ".local" / "share" / "Quillon", "a file in the way");
    ASSERT_TRUE(start_tall());
    open_page();
    // Capturing starts after the page has opened, which keeps warnings from the start out of the
    // check.
    log::ScopedLogCapture logs(log::Level::Warn);
    click("about-licenses");
    t.run_until_parked();
    EXPECT_TRUE(logs.contains("notices: ", "quillon::settings_page"));
    EXPECT_TRUE(runs().empty());
    EXPECT_TRUE(w().settings_open);
}

}  // namespace
}  // namespace quillon::app::testing
