// The sidebar's Devices, Not mounted, Storage and Tags sections on the test platform: the
// window's drive lists filled with fixture values, the tag list from settings.toml, and
// the tag row menu with its edits reaching items' tags on real files.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/places/places_record.h"
#include "app/places/storage/drives.h"
#include "app/places/storage/storage.h"
#include "app/places/tags.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/window/commands/command_types.h"
#include "app/window/hosts/places_host.h"
#include "app/window/modal.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/state.h"
#include "fs/icons.h"
#include "linux/tags.h"
#include "listing_settled.h"
#include "sidebar_fixture.h"

namespace quillon::app::testing {
namespace {

using namespace std::chrono_literals;
using namespace quillon::uikit;
namespace sidebar = ui::sidebar;
namespace stdfs = std::filesystem;
using places::storage::ConnectedStorage;
using places::storage::DriveInfo;
using places::storage::DriveKind;
using quillon_linux::DriveListEntry;
using quillon_linux::DriveListKind;

TEST(SidebarRowIcons, EachKindAndServiceHasItsIcon) {
    // Comparing asset names instead of enum values makes a failed check print a readable icon
    // name.
    const auto name = [](fs::Icon icon) { return std::string(fs::icon_asset_name(icon)); };
    for (const auto& [kind, icon] : std::vector<std::pair<DriveKind, std::string>>{{DriveKind::Internal, "hard-drive"},
                                                                                   {DriveKind::External, "hard-drives"},
                                                                                   {DriveKind::Usb, "usb"},
                                                                                   {DriveKind::MemoryCard, "sd-card"},
                                                                                   {DriveKind::Network, "network"},
                                                                                   {DriveKind::DiskImage, "disc"}})
        EXPECT_EQ(name(sidebar::mounted_volume_icon(kind)), icon);
    EXPECT_EQ(name(sidebar::unmounted_drive_icon(DriveListKind::FstabNetwork)), "network");
    EXPECT_EQ(name(sidebar::unmounted_drive_icon(DriveListKind::UnmountedFilesystem)), "hard-drives");
    EXPECT_EQ(name(sidebar::unmounted_drive_icon(DriveListKind::LockedEncrypted)), "lock-simple");

    struct Case {
        ConnectedStorage entry;
        const char* icon;
    };
    // Each case settles one question. "Box" matches by name, and "Files" by the last part of its
    // path. Lower-case "box" as a name alone is not enough and gets the plain drive. "Dropbox and
    // OneDrive" names two services and takes the Dropbox logo. "Shared" gets its logo from the
    // folder "iCloud Drive", "google-drive" matches with its hyphen, and a phone belongs to no
    // service.
    for (const Case& c :
         {Case{{"Box", "/run/user/1/gvfs/x"}, "box-logo"}, Case{{"Files", "/run/user/1/gvfs/box-account"}, "box-logo"},
          Case{{"box", "/run/user/1/gvfs/y"}, "hard-drive"}, Case{{"Dropbox and OneDrive", "/x"}, "dropbox-logo"},
          Case{{"Shared", "/home/me/iCloud Drive"}, "icloud-logo"}, Case{{"google-drive", "/x"}, "googledrive-logo"},
          Case{{"Phone", "/run/user/1/gvfs/mtp:host=phone"}, "hard-drive"}}) {
        SCOPED_TRACE(c.entry.name);
        EXPECT_EQ(name(sidebar::storage_icon(c.entry)), c.icon);
    }
}

// Most tests here write straight into the window's drive lists and flags through set() and then
// look at the next frame, so no real drives are needed. Checks of a row's fill go through
// resting_fill(), because a pointer left on a row by an earlier click would change the colour.
class SidebarSections : public SidebarFixture {
protected:
    void set(const std::function<void(QuillonWindow&)>& fn) {
        act([&](QuillonWindow& win, Window&, auto&) { fn(win); });
    }
    // The rows among `ids` that are drawn, top to bottom.
    std::vector<std::string> drawn_in_order(const std::vector<std::string>& ids) {
        // The top edge comes first in the pair, so the plain sort orders by position and the id
        // only breaks ties. An id that is not drawn is left out, so a missing row shows up as a
        // shorter list.
        std::vector<std::pair<float, std::string>> rows;
        for (const std::string& id : ids)
            if (const FoundElement* f = find(ElementId(id))) rows.emplace_back(f->bounds.origin.y, id);
        std::ranges::sort(rows);
        std::vector<std::string> out;
        for (const auto& [y, id] : rows) out.push_back(id);
        return out;
    }
    // Whether `text` was laid out after resting on the row long enough for its tooltip.
    bool tooltip_reads(const ElementId& row, const std::string& text) {
        // The pointer rests on the row for 400 ms of test time, the text is looked up, and only
        // then does the pointer go to an empty spot. Leaving it there would keep the row hovered
        // for the checks that follow.
        move(centre(row));
        t.advance(400ms);
        draw();
        const bool shown = text_drawn(text);
        move({1000, 600});
        return shown;
    }
    // `this->` is needed to reach the fixture's text record where a parameter or local has the
    // same name; the record is keyed by the whole line, so a part of a text does not match.
    bool text_drawn(const std::string& line) { return this->text->family_of.contains(line); }
    std::optional<Hsla> resting_fill(const ElementId& id) {
        // Moves the pointer off the row first, since the hover fill would otherwise hide the
        // resting one. A row without a background gives nullopt.
        move({1000, 600});
        return fill_of(id);
    }
    Hsla tint() { return to_hsla(palette().accent_tint()); }
    // The polychrome sprite of the row's icon.
    const scene::PolychromeSprite* icon_of(const ElementId& row) { return sprite_in(bounds(row)); }
    // Puts a tag view in the pane without a click on a tag row, so it also works for a name that
    // is not in the tag list.
    void show_tag_view(const std::string& name) {
        act([&](QuillonWindow& win, Window&, auto& cx) {
            window::panes::reload_virtual_view(win, browse::VirtualView{browse::VirtualView::Kind::tag, name}, cx);
        });
    }
    [[nodiscard]] ::testing::AssertionResult wait_for_listing() {
        // The listing runs in the background and the test clock does not bound it, hence a limit
        // of 30 s. The draw afterwards is needed for the frame to show the settled state.
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "the listing never settled";
        draw();
        return ::testing::AssertionSuccess();
    }
};

TEST_F(SidebarSections, EachSectionShowsWhenItsRulesSay) {
    ASSERT_TRUE(start());
    // Devices needs a mounted volume or a failed reading to appear, Not mounted needs a drive, and
    // Tags needs a tag. Storage alone is shown unconditionally.
    EXPECT_EQ(find("devices-heading"), nullptr) << "nothing mounted and no failure";
    EXPECT_EQ(find("not_mounted-heading"), nullptr);
    EXPECT_EQ(find("tags-heading"), nullptr) << "no tags";
    ASSERT_NE(find("storage-heading"), nullptr) << "Storage shows even when empty";
    EXPECT_EQ(found("storage-note").accessible_name, "No connected storage found");
    EXPECT_NE(find("refresh-storage"), nullptr) << "Refresh stays with nothing to list";

    set([](QuillonWindow& win) {
        win.places->storage.mountable_drives = {
            DriveListEntry{"/dev/sdb1", "Spare", "500 GB", DriveListKind::UnmountedFilesystem}};
    });
    EXPECT_EQ(find("devices-heading"), nullptr);
    ASSERT_NE(find("not_mounted-heading"), nullptr) << "Not mounted without Devices";
    EXPECT_EQ(find("mount-/dev/sdb1"), nullptr) << "unlisted, the group is collapsed";
    click("not_mounted-heading");
    // For this group the setting works the other way round: being listed in collapsed_sections
    // opens it, while Tags and Storage are closed by being listed. A change to how the list is
    // read has to keep both meanings.
    EXPECT_EQ(saved().collapsed_sections, std::vector<std::string>{"not_mounted"});
    EXPECT_NE(find("mount-/dev/sdb1"), nullptr) << "listed, its rows show";

    set([](QuillonWindow& win) { win.settings.tags = {settings::TagEntry{"Red", TagColor::red, 0}}; });
    EXPECT_NE(find("tags-heading"), nullptr);
    EXPECT_NE(find("sidebar-tag-Red"), nullptr);
    set([](QuillonWindow& win) { win.settings.collapsed_sections = {"not_mounted", "tags", "storage"}; });
    // Listing "tags" hides the rows, and listing "storage" hides the note, while the group of
    // drives stays open.
    EXPECT_EQ(find("sidebar-tag-Red"), nullptr);
    EXPECT_EQ(find("storage-note"), nullptr);
    EXPECT_NE(find("refresh-storage"), nullptr) << "the header row keeps its button";

    // The sections follow the others in their fixed order.
    set([](QuillonWindow& win) {
        // With the list cleared, Not mounted is collapsed again but keeps its heading. The failure
        // flag alone brings up the Devices heading, since no volume was added.
        win.settings.collapsed_sections.clear();
        win.places->storage.volumes_failed = true;
    });
    // The ids are passed in a mixed order, so the result can only come from where the headings are
    // drawn.
    EXPECT_EQ(
        drawn_in_order({"tags-heading", "storage-heading", "devices-heading", "not_mounted-heading", "places-heading"}),
        (std::vector<std::string>{"places-heading", "devices-heading", "not_mounted-heading", "storage-heading",
                                  "tags-heading"}));
}

TEST_F(SidebarSections, DevicesListTheMountedVolumesWithTheirActiveRowAndEjectButtons) {
    // A real folder, because the click further down opens it and waits for its listing.
    stdfs::create_directories(work() / "stick");
    ASSERT_TRUE(start());
    set([&](QuillonWindow& win) {
        // 2u << 20 is 2,097,152 bytes, which the tooltip below shows as 2.0 MiB, and 8u << 20
        // becomes 8.0 MiB. The third field marks a volume that can be ejected. The stick has no
        // known space.
        win.places->storage.drives = {
            DriveInfo{"Work", work(), false, DriveKind::Internal, fs::VolumeSpace{2u << 20, 8u << 20}},
            DriveInfo{"STICK", work() / "stick", true, DriveKind::Usb, std::nullopt}};
    });
    EXPECT_TRUE(tooltip_reads("storage-mounted-volume-0", "2.0 MiB free of 8.0 MiB"));
    ASSERT_NE(find("devices-heading"), nullptr);
    EXPECT_EQ(found("storage-mounted-volume-0").accessible_name, "Work");
    EXPECT_EQ(found("storage-mounted-volume-1").accessible_name, "STICK");

    // The open folder lies inside the first volume only.
    EXPECT_EQ(resting_fill("storage-mounted-volume-0"), std::optional<Hsla>(tint()));
    EXPECT_NE(resting_fill("storage-mounted-volume-1"), std::optional<Hsla>(tint()));

    // Only the ejectable volume has the button and the entry.
    const auto ejects = window().frame().find_all("eject");
    ASSERT_EQ(ejects.size(), 1u);
    EXPECT_TRUE(bounds("storage-mounted-volume-1").contains(middle(ejects.front()->bounds)));
    EXPECT_EQ(ejects.front()->accessible_name, "Eject");
    EXPECT_EQ(menu_of("storage-mounted-volume-0"), (std::vector<std::string>{"Open in New Tab", "Rename…"}));
    dismiss_menu();
    EXPECT_EQ(menu_of("storage-mounted-volume-1"), (std::vector<std::string>{"Open in New Tab", "Eject", "Rename…"}));
    // The Eject entry sits between the other two and carries the volume's path as the name, not
    // its label "STICK".
    EXPECT_EQ(menu()->items[1].command,
              window::commands::CommandCall(window::commands::command_call(
                  "eject_drive", window::commands::payload::Named{(work() / "stick").native()})));
    dismiss_menu();

    // The same folder shown through a tag view makes no row active.
    show_tag_view("Red");
    EXPECT_NE(resting_fill("storage-mounted-volume-0"), std::optional<Hsla>(tint()));

    // A click opens the volume in the active pane.
    click("storage-mounted-volume-1");
    // The click only starts the change of folder; the tab is checked once the listing has settled.
    ASSERT_TRUE(wait_for_listing());
    EXPECT_EQ(w().tab.folder, work() / "stick");

    // A failed listing leaves only its note, though the older list is still held.
    set([](QuillonWindow& win) { win.places->storage.volumes_failed = true; });
    EXPECT_EQ(find("storage-mounted-volume-0"), nullptr);
    EXPECT_EQ(find("storage-mounted-volume-1"), nullptr);
    EXPECT_EQ(found("devices-note").accessible_name, "Could not read mounted drives");
    // The failure flag hides the rows without clearing the data, so the section has to test the
    // flag before it looks at the list.
    EXPECT_EQ(w().places->storage.drives.size(), 2u);
}

TEST_F(SidebarSections, DrivesNotMountedOfferMountOrUnlockAndDimWhileMounting) {
    // Being listed here opens the Not mounted group, so its rows are drawn from the first frame.
    settings_toml("collapsed_sections = [\"not_mounted\"]\n");
    ASSERT_TRUE(start());
    // The device string identifies the drive throughout: it is part of the row's id, the name in
    // the mount command and the key in mounts_in_flight. It may be a bus object path, as here, or
    // a mount point such as /mnt/nas.
    const std::string locked = "/org/freedesktop/UDisks2/block_devices/sdc1";
    set([&](QuillonWindow& win) {
        win.places->storage.mountable_drives = {
            DriveListEntry{locked, "Backup", "2 TB encrypted", DriveListKind::LockedEncrypted},
            DriveListEntry{"/mnt/nas", "nas", "//nas/share", DriveListKind::FstabNetwork}};
    });
    const ElementId row("mount-" + locked);
    // Only the wording differs for an encrypted drive. The menu says "Unlock", but the command
    // below is the same mount_drive.
    EXPECT_EQ(found(row).accessible_name, "Unlock Backup");
    EXPECT_EQ(found("mount-/mnt/nas").accessible_name, "Mount nas");
    EXPECT_EQ(menu_of(row), std::vector<std::string>{"Unlock"});
    EXPECT_EQ(menu()->items.front().command, window::commands::CommandCall(window::commands::command_call(
                                                 "mount_drive", window::commands::payload::Named{locked})));
    dismiss_menu();
    EXPECT_EQ(menu_of("mount-/mnt/nas"), std::vector<std::string>{"Mount"});
    dismiss_menu();
    // The tooltip joins the label and the detail with a middle dot.
    EXPECT_TRUE(tooltip_reads(row, "Backup \u00b7 2 TB encrypted"));
    ASSERT_NE(icon_of(row), nullptr);
    EXPECT_FLOAT_EQ(icon_of(row)->opacity, 1);

    set([&](QuillonWindow& win) { win.places->storage.mounts_in_flight.insert(locked); });
    ASSERT_NE(icon_of(row), nullptr);
    // Half opacity marks the mount in progress. The state is looked up for each device, so the
    // second drive keeps its full icon.
    EXPECT_FLOAT_EQ(icon_of(row)->opacity, 0.5f);
    EXPECT_FLOAT_EQ(icon_of("mount-/mnt/nas")->opacity, 1) << "only the drive being mounted";
    // A press on the busy row opens nothing, so a second mount of the same drive cannot be started
    // from the menu.
    EXPECT_TRUE(menu_of(row).empty()) << "no menu while mounting";
    EXPECT_EQ(menu(), nullptr);
}

TEST_F(SidebarSections, StorageShowsItsStateOrItsFoldersWithSmallIcons) {
    ASSERT_TRUE(start());
    set([](QuillonWindow& win) {
        // Both flags are set to show which wins: while a search is pending its note is shown, and
        // the failure appears only once the search is over.
        win.places->storage.pending = true;
        win.places->storage.connected_failed = true;
    });
    EXPECT_EQ(found("storage-note").accessible_name, "Finding connected storage");
    set([](QuillonWindow& win) { win.places->storage.pending = false; });
    EXPECT_EQ(found("storage-note").accessible_name, "Could not read connected storage");

    set([&](QuillonWindow& win) {
        win.places->storage.connected_failed = false;
        // The second folder is the one the window has open, and the first is its neighbour, so
        // exactly one row may be tinted.
        win.places->storage.connected = {ConnectedStorage{"Box", work() / "Box"},
                                         ConnectedStorage{"Phone", work() / "Documents"}};
    });
    EXPECT_EQ(find("storage-note"), nullptr);
    EXPECT_EQ(found("storage-connected-storage-0").accessible_name, "Box");
    EXPECT_EQ(resting_fill("storage-connected-storage-1"), std::optional<Hsla>(tint())) << "the open folder";
    EXPECT_NE(resting_fill("storage-connected-storage-0"), std::optional<Hsla>(tint()));
    // The icons are pictures prepared in the background; before they are ready there may be no
    // sprite to measure.
    ASSERT_TRUE(wait_for_pictures());
    for (const char* id : {"storage-connected-storage-0", "storage-connected-storage-1"}) {
        SCOPED_TRACE(id);
        ASSERT_NE(icon_of(id), nullptr);
        // 16 px is smaller than the 20 px icon slot of the row, which is what the small image
        // setting is for.
        EXPECT_FLOAT_EQ(icon_of(id)->bounds.size.width, 16);
    }
    // Connected folders offer no Eject entry, unlike an ejectable volume.
    EXPECT_EQ(menu_of("storage-connected-storage-0"), (std::vector<std::string>{"Open in New Tab", "Rename…"}));
    dismiss_menu();
}

TEST_F(SidebarSections, RefreshListsTheConnectedStorageAgain) {
    // Discovery over fixture folders only: no media, no system bus, one storage folder.
    const stdfs::path runtime = dir.path() / "runtime";
    // Each folder under gvfs counts as one connected storage, named here after the folder itself.
    stdfs::create_directories(runtime / "gvfs" / "box-account");
    // Empty tables mean that no volume is found mounted and no drive is offered from fstab.
    write_file(dir.path() / "mounts", "");
    write_file(dir.path() / "fstab", "");
    env.set("XDG_RUNTIME_DIR", runtime.native());
    // The address names a socket that does not exist, so the discovery cannot reach the machine's
    // real system bus and pick up its drives.
    env.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (dir.path() / "no-bus").native());
    env.unset("USER");
    places::storage::StorageSources sources;
    sources.mnt = dir.path() / "mnt";
    sources.mounts = dir.path() / "mounts";
    sources.fstab.fstab = dir.path() / "fstab";
    sources.fstab.mounts = dir.path() / "mounts";
    sources.fstab.gvfs_folder = runtime / "gvfs";
    // Set before start() so that the window is opened with the fixture's sources, and put back
    // right after it so that they do not reach other tests.
    places::storage::set_default_storage_sources(sources);
    ASSERT_TRUE(start());
    places::storage::set_default_storage_sources({});
    set([](QuillonWindow& win) {
        // Both failures are planted, so the checks below show that a refresh clears them instead
        // of merely adding folders.
        win.places->storage.volumes_failed = true;
        win.places->storage.connected_failed = true;
    });
    // Read just before the click, because only the difference matters: one refresh raises the
    // generation by one.
    const std::uint64_t generation = w().places->storage.generation;
    click("refresh-storage");
    ASSERT_TRUE(t.run_until([&] { return !w().places->storage.connected.empty(); }, std::chrono::seconds(30)));
    draw();
    EXPECT_EQ(w().places->storage.generation, generation + 1);
    EXPECT_FALSE(w().places->storage.volumes_failed);
    // With no failure and no volume left, the Devices section disappears again.
    EXPECT_EQ(find("devices-heading"), nullptr);
    EXPECT_EQ(found("storage-connected-storage-0").accessible_name, "box-account");
}

TEST_F(SidebarSections, TagsStandMostRecentlyUsedFirstAndMoveUpWhenPutOnAnItem) {
    // The use stamps put d (9) before b (5). The tags a and c both have 0 and keep their order in
    // the file, so the sort must leave equal entries as they are.
    settings_toml(
        "collapsed_sections = [\"places\"]\n"
        "tags = [{ name = \"a\", used = 0 }, { name = \"b\", color = \"green\", used = 5 }, { name = \"c\", used = 0 "
        "}, "
        "{ name = \"d\", used = 9 }]\n");
    ASSERT_TRUE(start());
    const std::vector<std::string> rows = {"sidebar-tag-a", "sidebar-tag-b", "sidebar-tag-c", "sidebar-tag-d"};
    EXPECT_EQ(drawn_in_order(rows),
              (std::vector<std::string>{"sidebar-tag-d", "sidebar-tag-b", "sidebar-tag-a", "sidebar-tag-c"}));
    act([&](QuillonWindow& win, Window&, auto&) {
        // Putting c on a file stamps it as the newest, ahead of d with 9. The other three keep
        // their order among themselves.
        places::toggle_tag_on_items(app::window::hosts::places_host(win).ref(), {work() / "Documents" / "a.txt"}, "c");
    });
    EXPECT_EQ(drawn_in_order(rows),
              (std::vector<std::string>{"sidebar-tag-c", "sidebar-tag-d", "sidebar-tag-b", "sidebar-tag-a"}));

    // A coloured tag has a filled dot; one without colour a ring.
    const FoundElement& filled = found(ElementId("tag-dot", "b"));
    ASSERT_FALSE(filled.quads.empty());
    // The colour the sidebar shows for green. The dot's own quad is checked, not the row's.
    EXPECT_EQ(filled.quads.front().background.solid, to_hsla(rgb8(0x34C759)));
    const FoundElement& ring = found(ElementId("tag-dot", "a"));
    ASSERT_FALSE(ring.quads.empty());
    // A ring has a fully transparent inside and a border with some width.
    EXPECT_EQ(ring.quads.front().background.solid.a, 0);
    EXPECT_GT(ring.quads.front().border_widths.top, 0);
}

TEST_F(SidebarSections, ATagRowOpensItsViewOverTheSettingsPageAndIsActiveWhileShown) {
    settings_toml("tags = [{ name = \"Red\", color = \"red\" }, { name = \"Blue\", color = \"blue\" }]\n");
    ASSERT_TRUE(start());
    set([](QuillonWindow& win) { win.settings_open = true; });
    click("sidebar-tag-Red");
    EXPECT_FALSE(w().settings_open);
    // The views are stored by tab id, apart from the tab's folder. A tab without an entry shows
    // its folder.
    const auto view = w().browse->virtual_views.find(w().tab.id);
    ASSERT_NE(view, w().browse->virtual_views.end());
    EXPECT_EQ(view->second, (browse::VirtualView{browse::VirtualView::Kind::tag, "Red"}));
    EXPECT_EQ(resting_fill("sidebar-tag-Red"), std::optional<Hsla>(tint()));
    // An inactive row has no background at all when the pointer is elsewhere, so nullopt is
    // expected and not another colour.
    EXPECT_EQ(resting_fill("sidebar-tag-Blue"), std::nullopt);

    click("place-home");
    // Going to a place ends the tag view. Both rows are checked afterwards, so that the tint
    // neither stays nor moves.
    ASSERT_TRUE(wait_for_listing());
    EXPECT_EQ(resting_fill("sidebar-tag-Red"), std::nullopt);
    EXPECT_EQ(resting_fill("sidebar-tag-Blue"), std::nullopt);
}

TEST_F(SidebarSections, TheTagMenuTicksTheFirstEntryOfTheExactName) {
    // "Work" and "work" differ only in case, and "Dup" appears twice with different colours. These
    // are the two ways in which a looser or later match would tick the wrong row.
    settings_toml(
        "collapsed_sections = [\"places\"]\n"
        "tags = [{ name = \"Work\", color = \"red\" }, { name = \"work\" }, { name = \"Dup\", color = \"blue\" }, "
        "{ name = \"Dup\", color = \"green\" }]\n");
    ASSERT_TRUE(start());
    // In this list "# " marks a heading and "-" a separator. The positions are the row indexes
    // used below, for example 8 for Red and 11 for Delete Tag.
    const std::vector<std::string> labels = {"Rename Tag…", "# Color", "No Color", "Gray",   "Green", "Purple",
                                             "Blue",        "Yellow",  "Red",      "Orange", "-",     "Delete Tag"};
    // Returns the labels of all ticked rows, so a second tick would be noticed too. It also checks
    // that the rows are the same for each tag, and closes the menu before the next one is opened.
    const auto ticked = [&](const std::string& tag) {
        EXPECT_EQ(menu_of(ElementId("sidebar-tag-" + tag)), labels);
        std::vector<std::string> out;
        if (menu())
            for (const Item& row : menu()->items)
                if (row.checked) out.push_back(row.label);
        dismiss_menu();
        return out;
    };
    EXPECT_EQ(ticked("Work"), std::vector<std::string>{"Red"});
    EXPECT_EQ(ticked("work"), std::vector<std::string>{"No Color"}) << "names compare byte for byte";
    // The blue entry comes first in the settings, so the green one has no say.
    EXPECT_EQ(ticked("Dup"), std::vector<std::string>{"Blue"});

    // What each entry carries: its command with the tag's name, and the colour marks.
    const Point<float> at = centre("sidebar-tag-Dup");
    press(at, MouseButton::Right);
    ASSERT_NE(menu(), nullptr);
    // A copy, so that the entries can still be read whatever happens to the open menu.
    const std::vector<Item> items = menu()->items;
    // The menu is anchored where the press happened, not at the edge of the row.
    EXPECT_EQ(menu()->anchor.x, at.x);
    EXPECT_EQ(items[0].command, window::commands::CommandCall(window::commands::command_call(
                                    "rename_tag", window::commands::payload::Named{"Dup"})));
    // The colours start at row 2, so the number in the command is the row index less two: row 2
    // carries 0 and row 8 carries 6.
    EXPECT_EQ(items[2].command, window::commands::CommandCall(window::commands::command_call(
                                    "set_tag_color", window::commands::payload::Choice{0, {}, "Dup"})));
    EXPECT_EQ(items[8].command, window::commands::CommandCall(window::commands::command_call(
                                    "set_tag_color", window::commands::payload::Choice{6, {}, "Dup"})));
    EXPECT_EQ(items[11].command, window::commands::CommandCall(window::commands::command_call(
                                     "delete_tag", window::commands::payload::Named{"Dup"})));
    EXPECT_EQ(std::get<window::commands::MenuColorDot>(*items[2].icon).color, std::nullopt)
        << "No Color: the empty ring";
    EXPECT_EQ(std::get<window::commands::MenuColorDot>(*items[8].icon).color,
              (window::commands::MenuColorDot::Rgb{255, 59, 48}));
    EXPECT_FALSE(items[0].icon.has_value());

    // The heading and the separator are skipped by the keyboard and ignore clicks.
    window::commands::OverlayMenu keys = *menu();
    window::commands::menu_highlight_edge(keys, true);
    EXPECT_EQ(keys.highlighted, std::optional<std::size_t>(0));
    // One step down from row 0 passes over the heading at 1 and lands on 2.
    window::commands::menu_move_highlight(keys, 1);
    EXPECT_EQ(keys.highlighted, std::optional<std::size_t>(2));
    window::commands::menu_highlight_edge(keys, false);
    // From the last row, 11, one step up passes over the separator at 10 and lands on 9.
    window::commands::menu_move_highlight(keys, -1);
    EXPECT_EQ(keys.highlighted, std::optional<std::size_t>(9));
    // The heading and the separator carry no row of their own: click between their
    // neighbouring entries.
    for (std::size_t inert : {1u, 10u}) {
        const Bounds<float> above = bounds(ElementId("menu-row", inert - 1));
        const Bounds<float> below = bounds(ElementId("menu-row", inert + 1));
        // Aims halfway between the bottom of the row above and the top of the row below. The menu
        // must still be open after the click.
        click(Point<float>{middle(above).x, (above.origin.y + above.size.height + below.origin.y) / 2});
        EXPECT_NE(menu(), nullptr) << inert;
    }

    // Rename Tag… opens the rename dialog on the tag.
    click(centre(ElementId("menu-row", 0)));
    // get() gives null unless the open dialog is of this type, hence the check before the tag is
    // read.
    const auto* rename = w().modal->get<window::RenameTag>();
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->tag, "Dup");
}

// The tag edits of the menu on real files in the home folder, where the background update
// looks for the items that carry the tag.
class SidebarTagEdits : public SidebarSections {
protected:
    // The order matters: the file, its tags and the settings must all exist before start(), and
    // the whole test is skipped where the file system cannot hold user attributes.
    void SetUp() override {
        SidebarSections::SetUp();
        if (const auto missing = app::testing::user_attributes_missing(home()))
            GTEST_SKIP() << "no user extended attributes here: " << *missing;
        item = home() / "notes.txt";
        write_file(item, "notes");
        const std::string stored = "Dup,Keep";
        // The tags are one comma-separated string in the attribute, written with its length and
        // without a closing zero. Both names are on the file, so a later check can tell a removed
        // tag from a lost attribute.
        ASSERT_EQ(::lsetxattr(item.c_str(), "user.xdg.tags", stored.data(), stored.size(), 0), 0);
        // Dup is listed twice with different colours, so that edits of the first entry and edits
        // of all entries give different results.
        settings_toml(
            "collapsed_sections = [\"places\"]\n"
            "tags = [{ name = \"Dup\", color = \"blue\" }, { name = \"Keep\" }, { name = \"Dup\", color = \"purple\" "
            "}]\n");
        ASSERT_TRUE(start());
    }
    // Chooses row `row` of the tag's menu and waits for the update's result line.
    [[nodiscard]] ::testing::AssertionResult choose(const std::string& tag, std::size_t row) {
        set([](QuillonWindow& win) { win.status_message.clear(); });
        press(centre(ElementId("sidebar-tag-" + tag)), MouseButton::Right);
        if (!menu()) return ::testing::AssertionFailure() << "no menu opened for the tag " << tag;
        click(centre(ElementId("menu-row", row)));
        // Choosing an entry closes the menu at once, before the update has finished.
        EXPECT_EQ(menu(), nullptr);
        // The result line ends the wait. It was emptied at the top because the line of an earlier
        // choice would otherwise satisfy this immediately, as in the test that chooses twice.
        if (!t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "choose: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    std::vector<std::string> item_tags() {
        std::vector<std::string> out;
        // Tags that cannot be read give an empty list, which the checks on names then report as a
        // mismatch.
        if (auto tags = quillon_linux::read_tags(item))
            for (const quillon_linux::Tag& tag : *tags) out.push_back(tag.name);
        return out;
    }
    // Keeps the order of the list, so that the first entry of a repeated name can be told from the
    // second.
    std::vector<TagColor> colours_of(const std::vector<settings::TagEntry>& tags, const std::string& name) {
        std::vector<TagColor> out;
        for (const settings::TagEntry& tag : tags)
            if (tag.name == name) out.push_back(tag.color);
        return out;
    }
    stdfs::path item;
};

TEST_F(SidebarTagEdits, AColourChangesTheFirstEntryOnlyAndDeleteRemovesEveryEntry) {
    // Row 4 is Green: rename, heading, No Color and Gray come before it. The first Dup turns from
    // blue to green while the second stays purple, both in the window and in the saved file.
    ASSERT_TRUE(choose("Dup", 4));  // Green
    EXPECT_EQ(colours_of(w().settings.tags, "Dup"), (std::vector<TagColor>{TagColor::green, TagColor::purple}));
    EXPECT_EQ(colours_of(saved().tags, "Dup"), (std::vector<TagColor>{TagColor::green, TagColor::purple}));
    // The number at the end is the count of items updated, here the one file that carries the tag.
    EXPECT_EQ(w().echo(), "Recoloured Dup on 1");

    ASSERT_TRUE(choose("Dup", 11));  // Delete Tag
    EXPECT_TRUE(colours_of(w().settings.tags, "Dup").empty());
    EXPECT_TRUE(colours_of(saved().tags, "Dup").empty());
    EXPECT_EQ(find("sidebar-tag-Dup"), nullptr);
    // Delete reaches the file as well: Dup is taken out of the attribute and Keep remains.
    EXPECT_EQ(item_tags(), std::vector<std::string>{"Keep"});
}

TEST_F(SidebarTagEdits, ChoosingTheTickedColourStillSavesAndUpdates) {
    // With the file gone, its presence after the choice can only come from a new save. Comparing
    // contents would prove nothing, since the colour does not change.
    stdfs::remove(settings_file());
    ASSERT_TRUE(choose("Keep", 2));  // No Color, ticked already
    ASSERT_TRUE(stdfs::exists(settings_file())) << "settings.toml is written again";
    EXPECT_EQ(colours_of(saved().tags, "Keep"), std::vector<TagColor>{TagColor::none});
    // The file is still counted although its colour is the same as before, so there is no shortcut
    // for an unchanged colour. The next check shows that its tag names and their order are kept.
    EXPECT_EQ(w().echo(), "Recoloured Keep on 1");
    EXPECT_EQ(item_tags(), (std::vector<std::string>{"Dup", "Keep"}));
}

}  // namespace
}  // namespace quillon::app::testing
