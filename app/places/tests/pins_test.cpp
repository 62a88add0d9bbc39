// The pins in main windows on the test platform: state.toml's `pins`, pinning and
// unpinning with their result lines, opening, the background check, reordering, and one
// list shared by every window.
#include "app/places/pins.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/files/files_record.h"
#include "app/scan/drags.h"
#include "app/settings/command_table.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/dock_menu.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "places_window.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using uikit::Ctx;
using window::QuillonWindow;

// Must equal the result line letter for letter; the tests compare the whole text.
constexpr std::string_view kPinned = "Pinned to the sidebar. Alt+1 to Alt+9 open the first nine";

fs::TomlValue pin_table(std::string path) {
    return fs::TomlTable{{"path", std::move(path)}};
}

class Pins : public testing::PlacesWindow {};

TEST(PinsValue, LoadingKeepsTheFirstThirtyUsableTables) {
    fs::TomlArray forty;
    // Ten more than the limit of 30, so loading has to cut the list.
    for (int i = 0; i < 40; ++i) forty.push_back(pin_table("/p" + std::to_string(i)));
    fs::TomlArray headless = forty;
    // An unusable table in front shows that the limit counts usable pins. Cutting to 30 before
    // filtering would leave 29 and end at /p28 instead of /p29.
    headless.insert(headless.begin(), fs::TomlTable{{"label", "no path"}});
    // Five elements, of which three load: the plain string is no table and the second has a number
    // as its path. The others have a usable path, whatever their label is.
    fs::TomlArray mixed{"/plain", fs::TomlTable{{"path", 7}}, fs::TomlTable{{"path", "/a"}, {"label", ""}},
                        fs::TomlTable{{"path", "/b"}, {"label", 3}}, pin_table("/a")};

    const std::vector<Pin> from_forty = load_pins(nullptr);
    EXPECT_TRUE(from_forty.empty()) << "a missing key";
    EXPECT_TRUE(load_pins(&forty[0]).empty()) << "not an array";
    for (const fs::TomlArray* array : {&forty, &headless}) {
        const fs::TomlValue value(*array);
        const std::vector<Pin> loaded = load_pins(&value);
        ASSERT_EQ(loaded.size(), 30u);
        EXPECT_EQ(loaded.front().path, "/p0");
        EXPECT_EQ(loaded.back().path, "/p29");
    }
    const fs::TomlValue value(mixed);
    const std::vector<Pin> loaded = load_pins(&value);
    ASSERT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[0], (Pin{"/a", std::string()})) << "an empty label is a label";
    EXPECT_EQ(loaded[1], (Pin{"/b", std::nullopt})) << "a label that is no string is dropped";
    EXPECT_EQ(loaded[2], (Pin{"/a", std::nullopt})) << "duplicates in the file stay";
}

TEST(PinsValue, APathThatIsNotUtf8IsWrittenAsAUriOfItsBytes) {
    // In the first name é is the single byte E9, which is not valid UTF-8; in the second it is
    // proper UTF-8.
    const std::vector<Pin> list{{"/home/u/caf\xE9", std::nullopt}, {"/home/u/café", "Mine"}};
    const fs::TomlValue value = pins_value(list);
    const auto& array = *value.get_if<fs::TomlArray>();
    // A TOML string must be UTF-8, so the odd name is written as a URI that escapes its bytes. The
    // valid name below stays a plain path.
    EXPECT_TRUE(array[0].get_if<fs::TomlTable>()->at("path").get_if<std::string>()->starts_with("file://"));
    EXPECT_EQ(*array[1].get_if<fs::TomlTable>()->at("path").get_if<std::string>(), "/home/u/café");
    // A pin without a label gets no key at all, which keeps it apart from a pin with an empty
    // label.
    EXPECT_FALSE(array[0].get_if<fs::TomlTable>()->contains("label"));
    // Loading turns the URI back into the same bytes, so saving and loading lose nothing.
    EXPECT_EQ(load_pins(&value), list);
}

TEST(PinsValue, TheCheckCountsADanglingLinkAsPresentButNoFolder) {
    app::testing::TempDir dir;
    stdfs::create_directories(dir / "folder");
    app::testing::write_file(dir / "file", "x");
    stdfs::create_directory_symlink(dir / "folder", dir / "folder-link");
    stdfs::create_symlink(dir / "nowhere", dir / "dangling");
    // The paths come back as they were given, so "folder//" keeps its slashes and can be matched
    // with the pin it came from.
    const PinCheck check = check_pin_paths(
        {dir / "folder", dir / "file", dir / "folder-link", dir / "dangling", dir / "missing", dir / "folder//"});
    // The file and the dangling link are in neither list: both exist, but neither leads to a
    // folder.
    EXPECT_EQ(check.gone, (std::vector<stdfs::path>{dir / "missing"}));
    EXPECT_EQ(check.folders, (std::vector<stdfs::path>{dir / "folder", dir / "folder-link", dir / "folder//"}));
}

TEST_F(Pins, PinningAddsUpToThirtyAndSaysSoOnlyWhenSomethingWasAdded) {
    std::vector<stdfs::path> first;
    // These 28 and one more make 29, so a single place is free.
    for (int i = 0; i < 28; ++i) first.push_back("/home/u/p" + std::to_string(i));
    first.push_back("/home/u/a");
    // The pins are written before the window opens, because opening is what reads state.toml.
    write_pins(pins_of(first));
    main = open(work());
    ASSERT_EQ(pins().size(), 29u);

    const std::string before = app::testing::read_file(state_file());
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // A marker text: if it is still there afterwards, no result line was shown.
        w.status_message = "untouched";
        // The trailing slash must not make a second pin; this path equals the pinned /home/u/a.
        pin_items(app::window::hosts::places_host(w, cx).ref(), {"/home/u/a/", "/home/u/p3"});
    });
    EXPECT_EQ(w().echo(), "untouched") << "only pinned paths below 30 pins: nothing at all";
    EXPECT_EQ(app::testing::read_file(state_file()), before);

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        pin_items(app::window::hosts::places_host(w, cx).ref(), {"/n1", "/n2", "/n3", "/n4", "/n5"});
    });
    ASSERT_EQ(pins().size(), 30u);
    EXPECT_EQ(pins().back().path, "/n1") << "the first new one fills the last place";
    EXPECT_EQ(w().echo(), kPinned);
    EXPECT_EQ(saved_pins(), pins());
    // The undo step holds the complete lists before and after, so undoing can restore the list
    // without working out what was added.
    const auto* step = std::get_if<files::undo::PinList>(&w().files->undo_history.undo_top->kind);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->pins_before.size(), 29u);
    EXPECT_EQ(step->pins_after, pins());

    const std::string full = app::testing::read_file(state_file());
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // One path is new and one already pinned. The new one finds no place, so the limit is
        // reported and the file is left alone.
        pin_items(app::window::hosts::places_host(w, cx).ref(), {"/n6", "/n1"});
    });
    EXPECT_EQ(w().echo(), "The sidebar holds 30 pins. Unpin one to add another");
    EXPECT_EQ(app::testing::read_file(state_file()), full);
}

TEST_F(Pins, TheToggleActsOnTheSelectionOrElseTheOpenFolder) {
    for (const char* name : {"a.txt", "b.txt"}) app::testing::write_file(work() / name, name);
    main = open(work());
    // Names can only be selected once the scan has put them into the model.
    ASSERT_TRUE(
        t.run_until([&] { return !w().tab.scanning && w().tab.model.has_entry("b.txt"); }, std::chrono::seconds(30)));
    const auto toggle = [&] {
        // The toggle goes through the command table as a key press does, so the command's name and
        // dispatch are tested too.
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            window::commands::dispatch_command(w, settings::command_named("pin_toggle"), settings::CommandFrom::key, ui,
                                               cx);
        });
    };

    // Only a.txt is pinned before both are selected. The first toggle therefore meets a mixed
    // selection and must add b.txt, not remove a.txt.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        pin_items(app::window::hosts::places_host(w, cx).ref(), {work() / "a.txt"});
    });
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        w.tab.model.select_names(std::vector<std::string>{"a.txt", "b.txt"});
    });
    toggle();
    EXPECT_EQ(paths_of(pins()), (std::vector<stdfs::path>{work() / "a.txt", work() / "b.txt"}))
        << "one unpinned item pins it and unpins nothing";
    EXPECT_EQ(w().echo(), kPinned);
    toggle();
    EXPECT_TRUE(pins().empty()) << "all pinned: all unpinned";
    EXPECT_EQ(w().echo(), "Unpinned from the sidebar");

    // With nothing selected the toggle falls back to the open folder.
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.tab.model.clear_selection(); });
    toggle();
    EXPECT_EQ(paths_of(pins()), (std::vector<stdfs::path>{work()}));
    toggle();
    EXPECT_TRUE(pins().empty());
    // The saved list must be emptied as well, or the pin would return when state.toml is next
    // read.
    EXPECT_TRUE(saved_pins().empty());
}

TEST_F(Pins, OpeningEntersAFolderOpensAFileAndReportsAGoneItem) {
    stdfs::create_directories(work() / "sub");
    app::testing::write_file(work() / "note.txt", "x");
    stdfs::create_symlink(work() / "nowhere", work() / "dangling");
    // The order gives the numbers: 1 is the folder, 2 the file, 3 the dangling link.
    write_pins(pins_of({work() / "sub", work() / "note.txt", work() / "dangling"}));
    main = open(work());
    const auto by_number = [&](std::uint8_t n) {
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            window::commands::dispatch_command(w, settings::command_named("open_pin_" + std::to_string(n)),
                                               settings::CommandFrom::key, ui, cx);
        });
    };

    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.status_message = "untouched"; });
    // Numbers count from 1 and there are three pins, so 4 lies past the end and 0 before the
    // start. Neither may open anything or show a line.
    by_number(4);
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        places::open_pin_number(app::window::hosts::places_host(w, cx).ref(), 0);
    });
    EXPECT_EQ(w().echo(), "untouched");
    EXPECT_EQ(w().tab.folder, work());

    // The capture must exist before the file is opened, since the log line is the evidence of
    // which application was chosen.
    log::ScopedLogCapture logs{log::Level::Debug};
    // A file opens as any item does, here with the application chosen for its type.
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.settings.default_types["txt"] = "/bin/true"; });
    by_number(2);
    EXPECT_TRUE(logs.contains("chosen app /bin/true for " + (work() / "note.txt").string(), "quillon::open"));
    // The background check counts a dangling link as present, but opening it finds no target and
    // reports it as gone.
    by_number(3);
    EXPECT_EQ(w().echo(), "That pinned item is no longer there. Right-click it to unpin");
    EXPECT_EQ(pins().size(), 3u) << "the pin stays";
    // The folder comes last because opening it moves the tab away from the work folder.
    by_number(1);
    EXPECT_EQ(w().tab.folder, work() / "sub");
}

TEST_F(Pins, TheCheckLeavesADanglingLinkOutOfBothSetsAndOutOfTheDockMenu) {
    stdfs::create_directories(work() / "sub");
    stdfs::create_symlink(work() / "nowhere", work() / "dangling");
    write_pins(pins_of({work() / "dangling", work() / "gone", work() / "sub"}));
    main = open(work());
    // Both sets come from the background check, so they mean nothing until it has covered this
    // list.
    ASSERT_TRUE(wait_for_check_of(work() / "sub"));
    // The dangling link is missing from both sets: the link itself exists, so it is not gone, and
    // it leads to no folder.
    EXPECT_EQ(pin_store().gone_pins(), (std::vector<stdfs::path>{work() / "gone"}));
    EXPECT_EQ(pin_store().pinned_folders(), (std::vector<stdfs::path>{work() / "sub"}));
    const std::vector<uikit::MenuItem>& dock = t.app().dock_menu();
    ASSERT_FALSE(dock.empty());
    // The dock menu offers only pins known to be folders, so the first two pins are skipped and
    // sub leads.
    EXPECT_EQ(dock[0].name, "sub");
    EXPECT_EQ(dock[1].kind, uikit::MenuItem::Kind::Separator);
    EXPECT_EQ(dock.size(), 6u) << "the folder, the separator and the four places";
}

TEST_F(Pins, ADroppedPinMovesToItsSlotAndTheStepHoldsBothOrders) {
    const std::vector<Pin> start = pins_of({"/p0", "/p1", "/p2", "/p3"});
    write_pins(start);
    main = open(work());
    // A slot is a gap between pins: 0 lies before the first, 4 after the last of four. The dragged
    // index and the mark's index are separate so that they can disagree.
    struct Case {
        std::uint64_t dragged;
        std::uint64_t from;  // what the mark says
        std::uint64_t slot;
        std::vector<stdfs::path> order;
    };
    const std::vector<stdfs::path> same = paths_of(start);
    // Slots 2 and 3 both touch pin 2, so it stays put. Taking the pin out shifts those after it:
    // pin 0 dropped at slot 2 ends at index 1, giving p1, p0, p2, p3.
    for (const Case& c : std::vector<Case>{
             {2, 2, 2, same},
             {2, 2, 3, same},
             {2, 2, 5, same},                          // beyond the list
             {1, 2, 0, same},                          // another pin than the mark's
             {2, 2, 0, {"/p2", "/p0", "/p1", "/p3"}},  // to the top
             {2, 2, 4, {"/p0", "/p1", "/p3", "/p2"}},  // to the end
             {0, 0, 2, {"/p1", "/p0", "/p2", "/p3"}},  // down past one
         }) {
        act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
            // Each case starts from the original order, so no result depends on the case before
            // it.
            pin_store().set(start);
            w.status_message = "untouched";
            // The mark holds the pin it was made for and the slot. A drop of another pin is
            // ignored, as in the row that drags 1 with a mark for 2.
            w.files->drag.pin_drop_mark = scan::PinDropMark{c.from, c.slot};
            drop_pin(app::window::hosts::places_host(w, cx).ref(),
                     scan::PinDrag{"", c.dragged, settings::Theme::light});
        });
        EXPECT_EQ(paths_of(pins()), c.order) << c.dragged << " to " << c.slot;
        // The mark goes away even when nothing moves; otherwise it would remain on show after the
        // drag.
        EXPECT_FALSE(w().files->drag.pin_drop_mark.has_value());
        EXPECT_EQ(w().echo(), c.order == same ? "untouched" : "Moved the pin");
    }
    // The top step belongs to the last case, so it must go from the original order to the one with
    // /p0 moved down.
    const auto* step = std::get_if<files::undo::PinList>(&w().files->undo_history.undo_top->kind);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->pins_before, start);
    EXPECT_EQ(paths_of(step->pins_after), (std::vector<stdfs::path>{"/p1", "/p0", "/p2", "/p3"}));
    EXPECT_EQ(saved_pins(), pins());
}

TEST_F(Pins, TwoWindowsShareOneListAndNeitherDropsTheOthersPin) {
    stdfs::create_directories(work() / "a");
    stdfs::create_directories(work() / "b");
    main = open(work() / "a");
    const window::MainWindowHandle second = open(work() / "b");
    // Nothing is selected, so each window pins its own open folder.
    act(main, [&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        toggle_pin_selection(app::window::hosts::places_host(w, cx).ref());
    });
    // This window opened while the list was still empty. It must add to the shared list; writing
    // back what it saw on opening would lose the first window's pin.
    act(second, [&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        toggle_pin_selection(app::window::hosts::places_host(w, cx).ref());
    });
    const std::vector<stdfs::path> both{work() / "a", work() / "b"};
    EXPECT_EQ(paths_of(pins()), both);
    // The file must hold both pins too, not just the list in memory.
    EXPECT_EQ(paths_of(saved_pins()), both);
    ASSERT_TRUE(wait_for_check_of(work() / "b"));
    // The menu follows the order of pinning, whichever window a pin came from.
    EXPECT_EQ(t.app().dock_menu()[0].name, "a");
    EXPECT_EQ(t.app().dock_menu()[1].name, "b");
}

TEST_F(Pins, APinOfANameInAnotherEncodingSurvivesARestart) {
    // The byte E9 alone is not valid UTF-8. The test needs a file system that accepts such names.
    const stdfs::path latin1 = work() / "caf\xE9";
    stdfs::create_directories(latin1);
    main = open(work());
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        pin_items(app::window::hosts::places_host(w, cx).ref(), {latin1});
    });
    // As after a restart: the store forgets, and the next window reads state.toml again.
    pin_store().adopt(std::nullopt, {});
    main = open(work());
    ASSERT_EQ(pins().size(), 1u);
    // Compares the raw bytes, so a replaced or converted character would show.
    EXPECT_EQ(pins()[0].path.native(), latin1.native());
    ASSERT_TRUE(wait_for_check_of(latin1));
    // The check looked on disk and found the folder, so the path read back still leads to it.
    EXPECT_TRUE(pin_store().gone_pins().empty());
}

}  // namespace
}  // namespace quillon::app::places
