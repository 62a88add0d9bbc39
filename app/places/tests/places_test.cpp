// The standard places, the dock menu and the name field in main windows on the test
// platform: hiding and showing, which place a folder is, the dock menu's lines and
// hand-overs, and aliases and pin labels with their result lines and undo steps.
#include "app/places/places.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/browse/browse_record.h"
#include "app/files/files_record.h"
#include "app/files/undo/file_ops.h"
#include "app/places/places_record.h"
#include "app/settings/aliases.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/start_paths.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/dock_menu.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "fs/trash_dir.h"
#include "places_window.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using uikit::Ctx;
using window::QuillonWindow;

// Each helper that changes something goes through act(), which runs the change on the window's
// entity and then lets the loop settle. A test can therefore read the outcome with w() on the very
// next line.
class Places : public testing::PlacesWindow {
protected:
    // The dock menu as handed over: each line's name, "-" for a separator.
    std::vector<std::string> dock_names() {
        std::vector<std::string> out;
        // Reads the menu the platform's app holds, not state of the window, so a test sees what
        // was last handed over, including a menu it planted itself with set_dock_menu.
        for (const uikit::MenuItem& item : t.app().dock_menu())
            out.push_back(item.kind == uikit::MenuItem::Kind::Separator ? "-" : item.name);
        return out;
    }
    void rebuild() {
        act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
            window::commands::rebuild_dock_menu(w, cx);
        });
    }
    void change_settings(const std::function<void(settings::Settings&)>& change) {
        act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { settings::save_settings(w, change); });
    }

    // Opens the name field on `path`, types `text` into it and confirms it.
    void rename(const stdfs::path& path, RenameSite site, const std::string& text) {
        // The order matters: start_place_rename fills the optional place_rename whose input the
        // next statement dereferences, set_text replaces the text the field opened with, and
        // apply_place_alias takes what the field holds by then. All three run in one update, so no
        // event of the loop comes between them.
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            start_place_rename(app::window::hosts::places_host(w, cx).ref(), path, site, ui);
            cx.app().update(w.places->sidebar.place_rename->input,
                            [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                                input.set_text(text, icx);
                            });
            apply_place_alias(app::window::hosts::places_host(w, cx).ref(), ui);
        });
    }
    // Null while there is no step to undo. Tests that read the step's kind without a check rely on
    // a change before them having recorded one.
    const files::undo::UndoStep* undo_top() {
        const auto& top = w().files->undo_history.undo_top;
        return top ? &*top : nullptr;
    }
};

TEST(PlaceList, HidingKeepsTheKeyOnceAtTheEndAndShowingTakesEveryCopyOut) {
    using List = std::vector<std::string>;
    // The last argument says whether the place is shown, so false hides it. Hiding twice must
    // still leave the key once.
    EXPECT_EQ(settings::with_place_hidden(settings::with_place_hidden({}, settings::PlaceKind::Desktop, false),
                                          settings::PlaceKind::Desktop, false),
              (List{"desktop"}));
    EXPECT_EQ(settings::with_place_hidden(List{"desktop", "desktop"}, settings::PlaceKind::Desktop, true), List{});
    // Both directions first drop every copy: showing music leaves {home}, while hiding it leaves
    // {home} and then appends one music, giving {home, music}. The key thus moves from the front
    // to the end.
    const List thrice{"music", "home", "music", "music"};
    EXPECT_EQ(settings::with_place_hidden(thrice, settings::PlaceKind::Music, true), (List{"home"}));
    EXPECT_EQ(settings::with_place_hidden(thrice, settings::PlaceKind::Music, false), (List{"home", "music"}));
    EXPECT_EQ(place_kind_of_key("videos"), settings::PlaceKind::Videos);
    // Keys are matched with their case, and a text that is no key gives no value rather than a
    // default place.
    EXPECT_EQ(place_kind_of_key("Videos"), std::nullopt);
}

TEST_F(Places, HidingAPlaceIsSavedInTheSettingsFile) {
    // The file has to be written and reloaded before the window opens, because the window is meant
    // to start from this list with its three copies of music.
    app::testing::write_file(settings_file(), "hidden_places = [\"music\", \"home\", \"music\", \"music\"]\n");
    reload_settings();
    main = open(work());
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        set_place_hidden(app::window::hosts::places_host(w, cx).ref(), settings::PlaceKind::Music, true);
    });
    // Reads the file again instead of the window's settings, so the check fails if the change
    // stayed in memory.
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.hidden_places,
              (std::vector<std::string>{"home"}));
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        set_place_hidden(app::window::hosts::places_host(w, cx).ref(), settings::PlaceKind::Music, false);
    });
    // Hiding appends the key behind home. The next check then compares the file with the window,
    // so the two cannot drift apart unnoticed.
    EXPECT_EQ(w().settings.hidden_places, (std::vector<std::string>{"home", "music"}));
    EXPECT_EQ(settings::read_settings_document(settings_file()).settings.hidden_places, w().settings.hidden_places);
}

TEST_F(Places, APathIsTheFirstPlaceWhoseFolderItIs) {
    // The user's folder list is read once per process, at its first use.
    app::testing::expect_in_child([&] {
        // Gives Music the same folder as Desktop, so one path belongs to two places. The file and
        // the variable must both be in place before the first lookup below, and the child process
        // keeps the changed variable away from the other tests.
        app::testing::write_file(dir.path() / "xdg/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Desktop\"\n");
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "xdg").c_str(), 1);
        EXPECT_EQ(place_kind_of_path(home() / "Desktop", home()), settings::PlaceKind::Desktop)
            << "both Music and Desktop";
        EXPECT_EQ(settings::standard_folder_path(settings::PlaceKind::Music, home()).path, home() / "Desktop");
        EXPECT_EQ(place_kind_of_path(home(), home()), settings::PlaceKind::Home);
        // std::filesystem counts a path with a trailing separator as unequal to the one without
        // it, so this fails if the lookup compares the paths as they are written.
        EXPECT_EQ(place_kind_of_path(home() / "Documents/", home()), settings::PlaceKind::Documents);
        // The trash can be a line of the dock menu, yet its folder is not recognised as a place;
        // the lookup gives no value, as for a folder that belongs to none.
        EXPECT_EQ(place_kind_of_path(fs::trash_files_dir(home()), home()), std::nullopt);
        EXPECT_EQ(place_kind_of_path(home() / "Elsewhere", home()), std::nullopt);
    });
}

TEST_F(Places, OpeningAPlaceEntersItsFolderOrShowsItsView) {
    stdfs::create_directories(home() / "Documents");
    main = open(work());
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        open_place(app::window::hosts::places_host(w, cx).ref(), settings::PlaceKind::Documents);
    });
    EXPECT_EQ(w().tab.folder, home() / "Documents");
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // Recents is shown as a virtual view kept under the tab's id, not as a folder. This call
        // and the one for Home take the dock menu's handler, while Documents above went through
        // open_place.
        window::commands::on_dock_open(w, window::DockLine{settings::PlaceKind::Recents}, cx);
    });
    // Has to stop the test on failure, since at() on the next line throws for a tab without a
    // view.
    ASSERT_TRUE(w().browse->virtual_views.contains(w().tab.id));
    EXPECT_EQ(w().browse->virtual_views.at(w().tab.id).kind, browse::VirtualView::Kind::recents);
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        window::commands::on_dock_open(w, window::DockLine{settings::PlaceKind::Home}, cx);
    });
    // Entering a folder must also take the tab's view out of the map; an entry left behind would
    // keep the recents attached to a tab that is now in the home folder.
    EXPECT_FALSE(w().browse->virtual_views.contains(w().tab.id));
    EXPECT_EQ(w().tab.folder, home());
}

TEST_F(Places, TheDockMenuListsCheckedPinFoldersThenTheChosenPlaces) {
    stdfs::create_directories(work() / "Project");
    main = open(work());
    // The first menu is not there as soon as the window opens, so the test waits for any line
    // before it compares them.
    ASSERT_TRUE(t.run_until([&] { return !t.app().dock_menu().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(dock_names(), (std::vector<std::string>{"Home", "Desktop", "Documents", "Downloads"}))
        << "applications is listed by default but never shown";

    // The same folder is pinned twice, without and with a label. Each pin gets a line of its own,
    // named after the folder or the label: "Project" and "Work".
    write_pins({Pin{work() / "Project", std::nullopt}, Pin{work() / "Project", "Work"}});
    pin_store().adopt(std::nullopt, {});
    main = open(work());
    // A pinned folder is listed once the pins check has found it, so reading the menu without this
    // wait could miss both pins.
    ASSERT_TRUE(wait_for_check_of(work() / "Project"));
    EXPECT_EQ(dock_names(),
              (std::vector<std::string>{"Project", "Work", "-", "Home", "Desktop", "Documents", "Downloads"}));
    // A line carries its target in a DockOpen action. For a pin the DockLine holds the folder's
    // path, for a standard place it holds the place's kind.
    const auto* action = t.app().dock_menu()[0].action->get<window::commands::DockOpen>();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->target, window::DockLine{work() / "Project"});

    change_settings([](settings::Settings& s) {
        // Without pins their separator goes too. Of the five keys, the second "home" adds nothing,
        // "airdrop" and "nothing" give no line, and "trash" ends up behind "home" although it is
        // written first.
        s.dock_pins = false;
        s.dock_places = {"trash", "home", "home", "airdrop", "nothing"};
    });
    rebuild();
    EXPECT_EQ(dock_names(), (std::vector<std::string>{"Home", "Trash"})) << "in the places' order, once each";

    // Unchanged lines are not handed over again.
    t.app().set_dock_menu({uikit::MenuItem::separator()});
    // The planted separator works as a marker: a rebuild that handed the same two lines over again
    // would replace it with Home and Trash.
    rebuild();
    EXPECT_EQ(dock_names(), (std::vector<std::string>{"-"}));

    change_settings([](settings::Settings& s) { s.dock_menu = false; });
    rebuild();
    EXPECT_TRUE(dock_names().empty()) << "switched off: one empty menu";
    t.app().set_dock_menu({uikit::MenuItem::separator()});
    // The same marker again: the empty menu went out once when the setting was switched off, and a
    // further rebuild leaves the planted separator alone.
    rebuild();
    EXPECT_EQ(dock_names(), (std::vector<std::string>{"-"})) << "and then nothing";
}

TEST_F(Places, ANameFieldStoresTheTrimmedNameAndTheOwnNameOrBlanksRemoveIt) {
    const stdfs::path desktop = home() / "Desktop";
    main = open(work());
    struct Case {
        std::string typed;
        // No value means that the alias map must hold no entry for the folder, not an entry with
        // an empty name.
        std::optional<std::string> alias;
        std::string echo;
    };
    // The cases share one window and build on each other: "Stuff" and "Other" are stored so that
    // the blanks and the folder's own name after them have an alias to remove.
    for (const Case& c : std::vector<Case>{
             {" Stuff ", "Stuff", "Renamed here. The folder itself keeps its name"},
             {"   ", std::nullopt, "Back to its own name"},
             {"Other", "Other", "Renamed here. The folder itself keeps its name"},
             {"Desktop", std::nullopt, "Back to its own name"},
         }) {
        rename(desktop, RenameSite::Sidebar, c.typed);
        const auto found = w().settings.aliases.find(desktop.string());
        EXPECT_EQ(found == w().settings.aliases.end() ? std::nullopt : std::optional(found->second), c.alias)
            << c.typed;
        EXPECT_EQ(settings::read_settings_document(settings_file()).settings.aliases, w().settings.aliases);
        EXPECT_EQ(w().echo(), c.echo);
        EXPECT_FALSE(w().places->sidebar.place_rename.has_value());
    }
    // The last case took "Other" away, so the newest step must lead from "Other" to no alias.
    // get_if yields null for a step of another kind, which the next line catches.
    const auto* step = std::get_if<files::undo::PlaceAlias>(&undo_top()->kind);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->alias_before, "Other");
    EXPECT_EQ(step->alias_after, std::nullopt);

    rename(desktop, RenameSite::Sidebar, "Mine");
    // A text no rename would write. If it is still there after the second rename, that rename put
    // out no result line.
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) { w.status_message = "untouched"; });
    const auto* newest = undo_top();
    // Trimming comes before the comparison: " Mine" becomes "Mine", which is already stored, so
    // there is nothing to save and nothing to undo.
    rename(desktop, RenameSite::Sidebar, " Mine");
    EXPECT_EQ(w().echo(), "untouched") << "the same name again stores and records nothing";
    EXPECT_EQ(undo_top(), newest);
    EXPECT_EQ(std::get<files::undo::PlaceAlias>(undo_top()->kind).alias_after, "Mine");
}

TEST_F(Places, AnAliasOfAFolderWhoseNameIsNotUtf8IsSavedAndReadBack) {
    // The byte 0xFF cannot occur in UTF-8, while a TOML file has to be UTF-8. The alias key
    // therefore needs a form in the file that still leads back to exactly this folder.
    const stdfs::path odd = work() / "caf\xFF";
    stdfs::create_directories(odd);
    main = open(work());
    rename(odd, RenameSite::Sidebar, "Cafe");
    EXPECT_EQ(w().echo(), "Renamed here. The folder itself keeps its name");
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // Saves the settings again with the odd key among them, so a key that spoiled the file
        // would show up here and not just in the rename.
        set_place_hidden(app::window::hosts::places_host(w, cx).ref(), settings::PlaceKind::Music, false);
    });
    const settings::Settings saved = settings::read_settings_document(settings_file()).settings;
    EXPECT_EQ(settings::alias_of(saved.aliases, odd), "Cafe");
    EXPECT_EQ(settings::alias_of(saved.aliases, work() / "caf\xFF/"), "Cafe") << "looked up by components";
    EXPECT_EQ(saved.hidden_places, std::vector<std::string>{"music"}) << "later settings are saved too";

    reload_settings();
    // A new window after the reload starts from what the file holds, which proves the way back
    // from the file and not only the way into it.
    main = open(work());
    EXPECT_EQ(settings::alias_of(w().settings.aliases, odd), "Cafe");
    // The extra "./" spells the same folder differently. Were the text itself the key, the map
    // would now hold two entries instead of one with a new name.
    rename(work() / "./caf\xFF", RenameSite::Sidebar, "Bar");
    EXPECT_EQ(w().settings.aliases.size(), 1u) << "one key for the folder, however it is written";
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // Resets through the plain spelling although the last rename used the other one; the
        // single entry has to be found either way.
        reset_place_alias(app::window::hosts::places_host(w, cx).ref(), odd);
    });
    EXPECT_TRUE(settings::read_settings_document(settings_file()).settings.aliases.empty());
}

TEST_F(Places, ANameWithASeparatorIsRefusedAndTheFieldStaysOpen) {
    const stdfs::path documents = home() / "Documents";
    main = open(work());
    rename(documents, RenameSite::Sidebar, "a/b");
    EXPECT_EQ(w().echo(), "Enter a name that isn't empty and has no path separators");
    ASSERT_TRUE(w().places->sidebar.place_rename.has_value());
    // A refusal keeps place_rename alive and stores the same message in it as in the status line.
    // The typed "a/b" also stays, so the user can correct it instead of starting over.
    EXPECT_EQ(w().places->sidebar.place_rename->error, w().echo());
    EXPECT_EQ(t.app().read(w().places->sidebar.place_rename->input).text, "a/b");
    EXPECT_EQ(ui().focused(), place_rename_focus(*w().places, w())->id()) << "the field keeps the keyboard";
    EXPECT_TRUE(w().settings.aliases.empty());

    act([](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        cancel_place_rename(app::window::hosts::places_host(w, cx).ref(), ui);
    });
    EXPECT_FALSE(w().places->sidebar.place_rename.has_value());
    // Cancelling gives the keyboard back to the window's own focus handle, as the field that held
    // it is gone.
    EXPECT_EQ(ui().focused(), w().focus.id());
}

TEST_F(Places, AnotherFieldDropsTheFirstAndResettingWithoutAnAliasStillSaysSo) {
    main = open(work());
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        // Both fields open in a single update with "Tunes" typed in between, so the first still
        // holds an unconfirmed name when the second one replaces it.
        start_place_rename(app::window::hosts::places_host(w, cx).ref(), home() / "Music", RenameSite::Sidebar, ui);
        cx.app().update(
            w.places->sidebar.place_rename->input,
            [](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) { input.set_text("Tunes", icx); });
        start_place_rename(app::window::hosts::places_host(w, cx).ref(), home() / "Downloads", RenameSite::Sidebar, ui);
    });
    ASSERT_TRUE(w().places->sidebar.place_rename.has_value());
    EXPECT_EQ(w().places->sidebar.place_rename->path, home() / "Downloads");
    EXPECT_EQ(w().places->sidebar.place_rename->default_name, "Downloads");
    // The new field must start from its own folder's name; neither the path nor the text "Tunes"
    // of the dropped field may carry over.
    EXPECT_EQ(t.app().read(w().places->sidebar.place_rename->input).text, "Downloads");
    EXPECT_TRUE(w().settings.aliases.empty()) << "the first was never stored";

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // Pictures never had an alias in this test, and the result line comes all the same.
        reset_place_alias(app::window::hosts::places_host(w, cx).ref(), home() / "Pictures");
    });
    EXPECT_EQ(w().echo(), "Back to its own name");
}

TEST_F(Places, APinTakesALabelThroughThePinList) {
    write_pins({Pin{work() / "proj.app", std::nullopt}});
    main = open(work());
    // With RenameSite::Pin the name goes into the pin's label in state.toml, not into the aliases
    // of the settings. It is trimmed in the same way.
    rename(work() / "proj.app", RenameSite::Pin, " Project ");
    EXPECT_EQ(pins()[0].label, "Project");
    EXPECT_EQ(saved_pins(), pins());
    EXPECT_EQ(w().echo(), "Renamed here. The folder itself keeps its name");
    // Undo of a label works on the pin list: the step keeps the list from before the rename, where
    // this pin had no label yet.
    const auto* step = std::get_if<files::undo::PinList>(&undo_top()->kind);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->pins_before[0].label, std::nullopt);
    EXPECT_TRUE(w().settings.aliases.empty()) << "a label is no alias";

    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        start_place_rename(app::window::hosts::places_host(w, cx).ref(), work() / "proj.app", RenameSite::Pin, ui);
    });
    // The default name drops the extension, so "proj.app" gives "proj", whereas the field itself
    // opens with the current label. Typing the default name is what removes the label again below.
    EXPECT_EQ(w().places->sidebar.place_rename->default_name, "proj");
    EXPECT_EQ(t.app().read(w().places->sidebar.place_rename->input).text, "Project");
    rename(work() / "proj.app", RenameSite::Pin, "proj");
    EXPECT_EQ(pins()[0].label, std::nullopt) << "the pin's own name removes the label";
    EXPECT_EQ(w().echo(), "Renamed here. The folder itself keeps its name");
}

}  // namespace
}  // namespace quillon::app::places
