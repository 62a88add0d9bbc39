// Undo and redo of the changes that live in a main window's own records, on the test
// platform: each change made through its owner's own operation, undone and redone through
// the window's histories, then the window's records, settings.toml and state.toml and
// what shows them looked at; and saves that fail because a folder stands where the file
// should be.
#include "app/files/undo/undo_restore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/open_with.h"
#include "app/files/files_record.h"
#include "app/files/tests/job_test_host.h"
#include "app/files/undo/undo_redo.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/tags.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_store.h"
#include "app/ui/components/text_input.h"
#include "app/ui/tag_ribbons/tag_dots.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "linux/default_apps.h"
#include "places_window.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using places::Pin;
using testing::eventually;
using uikit::Ctx;
using window::QuillonWindow;

// The attribute holds the tag names as one text with commas between them, such as "Home,Work".
constexpr const char* kTagAttribute = "user.xdg.tags";

// Reads the tags from the disk, past the window's cache. An attribute that is absent or cannot be
// read gives nullopt, while one that is present but empty gives an empty string. A value longer
// than the buffer also counts as unreadable, so test tags have to stay under 512 bytes.
std::optional<std::string> stored_tags(const stdfs::path& path) {
    char buffer[512];
    // The l-form looks at a link itself and not at its target. The value has no terminating zero,
    // which is why the string is built from the returned size.
    const ssize_t size = ::lgetxattr(path.c_str(), kTagAttribute, buffer, sizeof buffer);
    if (size < 0) return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(size));
}

// Tells whether a save has replaced a file: a new file moved into place has another inode than the
// one it replaces. A missing file gives 0, so a caller has to rule out 0 before comparing, or two
// missing files would look like an unchanged one.
ino_t inode_of(const stdfs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Shared by the tests of aliases, pins, workspaces, settings and tags. `SetUp` leaves `main` to
// the test, which opens it once its files, pins and environment are in place. Checks come in pairs
// where they can: `w()` and the stores show what is in memory, the `saved_` helpers what reached
// the disk.
class UndoRestoreWindow : public places::testing::PlacesWindow {
protected:
    void SetUp() override {
        PlacesWindow::SetUp();
        app::testing::write_file(state_file(), "tour = \"done\"\n");
    }

    // Two steps may carry the same label: the line is cleared first, so that the wait
    // sees this step's line.
    void undo() {
        act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
            w.status_message.clear();
            undo::undo_last(app::window::hosts::files_host(w).ref());
        });
    }
    void redo() {
        act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
            w.status_message.clear();
            undo::redo_last(app::window::hosts::files_host(w).ref());
        });
    }
    // The window half runs after the step's background work: wait for the result line.
    [[nodiscard]] ::testing::AssertionResult settle(const std::string& line) {
        if (until([&] { return w().echo() == line; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the line is \"" << w().echo() << "\", waited for \"" << line << "\"";
    }
    // Runs the loop until `done` holds; false when it has not after a while.
    template <typename F>
    bool until(F&& done) {
        // The loop turns before each look at the condition, since results from background work are
        // handed to the window there.
        return eventually([&] {
            t.run_until_parked();
            return done();
        });
    }
    [[nodiscard]] ::testing::AssertionResult undo_and_settle() {
        // The label is copied before the undo starts, because starting it takes the step off the
        // top and another label, or none, stands there afterwards.
        const std::string label = w().files->undo_history.undo_top_label;
        undo();
        return settle("Undone: " + label);
    }
    [[nodiscard]] ::testing::AssertionResult redo_and_settle() {
        // `back()` on an empty list is undefined, so a missing redo step is turned into a test
        // failure first.
        if (w().files->undo_history.redo_history.empty()) return ::testing::AssertionFailure() << "nothing to redo";
        const std::string label = w().files->undo_history.redo_history.back().label;
        redo();
        return settle("Done again: " + label);
    }

    // Opens the name field of the place, types `text` and confirms it.
    void rename_place(const stdfs::path& path, const std::string& text) {
        // Goes through the same three steps as a rename in the sidebar: the first call creates the
        // field that the second fills and the third reads. The order matters, as `place_rename` is
        // dereferenced right after the start. No undo step is recorded by hand, because the
        // operation does that itself.
        act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
            places::start_place_rename(app::window::hosts::places_host(w, cx).ref(), path, places::RenameSite::Sidebar,
                                       ui);
            cx.app().update(w.places->sidebar.place_rename->input,
                            [&](ui::components::TextInput& input, ui::components::TextInput::Cx& icx) {
                                input.set_text(text, icx);
                            });
            places::apply_place_alias(app::window::hosts::places_host(w, cx).ref(), ui);
        });
    }
    // Keeps "no alias" apart from an alias with empty text: only a missing entry gives nullopt.
    std::optional<std::string> alias(const settings::Settings& settings, const stdfs::path& path) {
        const auto found = settings.aliases.find(path.string());
        return found == settings.aliases.end() ? std::nullopt : std::optional(found->second);
    }
    // Reads the file again on each call, so a change that stayed in memory does not show up here.
    settings::Settings saved_settings() { return settings::read_settings_document(settings_file()).settings; }

    // A state file without the key is passed on as a null pointer, so the loader decides what an
    // absent list means. The pointer is valid only for this call, as `value` is local.
    places::WorkspaceList saved_workspaces() {
        const auto value = settings::state_value(state_file(), "workspaces");
        return places::load_workspaces(value ? &*value : nullptr);
    }
};

// ---- Place aliases.

TEST_F(UndoRestoreWindow, AnAliasGoesBackToTheOldOneThenToNoneAndRedoSetsItAgain) {
    const stdfs::path desktop = home() / "Desktop";
    main = open(work());
    // Two renames leave two steps: from no alias to "First", then from "First" to "Second". Undo
    // walks them backwards, so the first undo gives "First" and the second gives no alias at all.
    rename_place(desktop, "First");
    rename_place(desktop, "Second");

    ASSERT_TRUE(undo_and_settle());
    EXPECT_EQ(alias(w().settings, desktop), "First");
    EXPECT_EQ(alias(saved_settings(), desktop), "First");
    EXPECT_EQ(alias(settings::settings_store().settings(), desktop), "First") << "the record the other windows read";

    ASSERT_TRUE(undo_and_settle());
    EXPECT_EQ(alias(w().settings, desktop), std::nullopt) << "the first alias ever given is removed";
    EXPECT_TRUE(saved_settings().aliases.empty());

    // Redo takes the step undone last first, so "First" comes back before "Second".
    ASSERT_TRUE(redo_and_settle());
    EXPECT_EQ(alias(saved_settings(), desktop), "First");
    ASSERT_TRUE(redo_and_settle());
    EXPECT_EQ(alias(w().settings, desktop), "Second");
    EXPECT_EQ(alias(saved_settings(), desktop), "Second");
}

TEST_F(UndoRestoreWindow, RemovingAnAliasOrATypeChoiceThatIsNotThereWritesNothing) {
    main = open(work());
    act([](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        // An unrelated alias is saved first so that the settings file exists and has an inode to
        // compare. It must also survive both removals below.
        settings::save_settings(w, [](settings::Settings& s) { s.aliases["/elsewhere"] = "Kept"; });
    });
    const ino_t before = inode_of(settings_file());
    ASSERT_NE(before, 0u);
    // The restores are applied directly and not through the histories, since no operation of the
    // window would record the removal of something that was never set.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        undo::apply_undo_restore(app::window::hosts::files_host(w).ref(),
                                 undo::UndoRestore{undo::restore::PlaceAlias{home() / "Music", std::nullopt}});
        undo::apply_undo_restore(app::window::hosts::files_host(w).ref(),
                                 undo::UndoRestore{undo::restore::TypeDefaultApp{"pdf", std::nullopt, std::nullopt}});
    });
    EXPECT_EQ(inode_of(settings_file()), before) << "the file was not written again";
    EXPECT_EQ(w().settings.aliases.size(), 1u);
    EXPECT_TRUE(w().settings.default_types.empty());
}

TEST_F(UndoRestoreWindow, UndoingASystemDefaultShowsTheDesktopsChoiceAgain) {
    const stdfs::path apps = dir.path() / "data/applications";
    // The default applications are looked up along these directories, so they are all pointed into
    // the test's own folder. Otherwise the result would depend on the computer's own files, and
    // the undo would write to them.
    env.set("XDG_CONFIG_HOME", (dir.path() / "xdg-config").native());
    env.set("XDG_CONFIG_DIRS", (dir.path() / "etc").native());
    env.set("XDG_DATA_HOME", (dir.path() / "data").native());
    env.set("XDG_DATA_DIRS", (dir.path() / "sys").native());
    // A desktop named here can have its own mimeapps list, which takes precedence over the plain
    // one written below.
    env.unset("XDG_CURRENT_DESKTOP");
    // Both applications claim PDF files, so either is a valid default and only the list decides
    // between them.
    for (const char* id : {"viewer.desktop", "reader.desktop"})
        app::testing::write_file(apps / id, std::string("[Desktop Entry]\nType=Application\nName=") + id +
                                                "\nExec=true\nMimeType=application/pdf\n");
    main = open(work());
    // With and without an own choice for the type: either way the system's default is put
    // back, and the Open with section must show it.
    for (const std::optional<std::string>& own : {std::optional<std::string>(), std::optional<std::string>("pdf")}) {
        SCOPED_TRACE(own.value_or("no own choice"));
        // Written anew in each pass, because the undo of the first pass has already changed the
        // default to the reader.
        app::testing::write_file(dir.path() / "xdg-config/mimeapps.list",
                                 "[Default Applications]\napplication/pdf=viewer.desktop\n");
        act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
            // The window's remembered default is set to the viewer by hand. If the undo changed
            // only the list on disk, this stale entry would stay and the last check of the pass
            // would fail.
            w.desktop->system_default_apps[desktop::AppKind::pdf] = apps / "viewer.desktop";
            w.status_message = "Viewer now opens .pdf files everywhere on this computer";
            undo::record_undo(
                w.files->undo_history,
                undo::UndoStep{undo::TypeDefaultApp{"application/pdf", apps / "reader.desktop", own, std::nullopt}},
                w.status_message);
        });
        ASSERT_TRUE(undo_and_settle());
        // The system is asked first: if the default itself was not put back, comparing the
        // window's entry would say nothing.
        ASSERT_EQ(quillon_linux::default_app_for_mime("application/pdf"), apps / "reader.desktop");
        EXPECT_EQ(w().desktop->system_default_apps.at(desktop::AppKind::pdf), apps / "reader.desktop");
    }
}

// ---- Pins.

TEST_F(UndoRestoreWindow, AnUnpinnedPinComesBackInItsPlaceAndIsCheckedAgain) {
    for (const char* name : {"a", "b", "c"}) stdfs::create_directories(work() / name);
    // The middle pin is the one removed, and the only one with a label. Putting it back at the
    // end, or without "Bee", would make the list differ from `all`.
    write_pins({Pin{work() / "a", std::nullopt}, Pin{work() / "b", "Bee"}, Pin{work() / "c", std::nullopt}});
    main = open(work());
    // The check made for the opening window has to be over first. It finds the folder present, so
    // a gone pin reported later must come from a newer check.
    ASSERT_TRUE(wait_for_check_of(work() / "b"));
    const std::vector<Pin> all = pins();

    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        places::unpin_path(app::window::hosts::places_host(w, cx).ref(), work() / "b");
    });
    ASSERT_EQ(paths_of(pins()), (std::vector<stdfs::path>{work() / "a", work() / "c"}));
    // Gone by the time the pin comes back: the check after the undo must see it.
    stdfs::remove(work() / "b");

    ASSERT_TRUE(undo_and_settle());
    EXPECT_EQ(pins(), all) << "at its old place, with its label";
    EXPECT_EQ(saved_pins(), all);
    // The pin is back before its folder has been looked at, so the gone list is waited for and not
    // read at once.
    ASSERT_TRUE(until([&] { return !places::pin_store().gone_pins().empty(); }));
    EXPECT_EQ(places::pin_store().gone_pins(), (std::vector<stdfs::path>{work() / "b"}));

    ASSERT_TRUE(redo_and_settle());
    EXPECT_EQ(paths_of(pins()), (std::vector<stdfs::path>{work() / "a", work() / "c"}));
    EXPECT_EQ(saved_pins(), pins());
    // Unpinning has to clear the pin from the gone list as well, or the list would name a path
    // that is no longer pinned.
    ASSERT_TRUE(until([&] { return places::pin_store().gone_pins().empty(); }));
}

// ---- Workspaces.

TEST_F(UndoRestoreWindow, UndoingARenameRenamesTheTabShowingTheWorkspace) {
    main = open(work());
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        places::create_workspace(app::window::hosts::places_host(w, cx).ref(), {},
                                 ui::components::new_text_input_with_text(cx.app(), "Work"), std::nullopt, ui);
    });
    // The workspace just made is the first in the list; `at` throws if the list is empty. The id
    // stays the same across renames, so it is kept for the later calls.
    const std::uint64_t id = places::workspace_list().list.at(0).id;
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        places::open_workspace(app::window::hosts::places_host(w, cx).ref(), id);
    });
    // Remembered because the tab is looked up by id once it is no longer the active one.
    const std::uint64_t workspace_tab = w().tab.id;
    // A second tab becomes the active one; the workspace's tab is a stored one now.
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>&) {
        browse::new_tab(app::window::hosts::browse_host(w).ref());
    });
    ASSERT_NE(w().tab.id, workspace_tab);
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        places::start_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), id, ui);
        // The field exists only after the rename has been started, and the commit reads its text,
        // so these three calls keep their order.
        cx.app().update(w.places->sidebar.workspace_rename->field,
                        [&](ui::components::TextInput& input, Ctx<ui::components::TextInput>& icx) {
                            input.set_text("Play", icx);
                        });
        places::commit_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), ui);
    });
    // Makes sure that the rename reached the stored tab in the first place. Without this, a title
    // that was "Work" all along would pass the check after the undo.
    ASSERT_EQ(window::tab_title(w(), workspace_tab), "Play");

    ASSERT_TRUE(undo_and_settle());
    EXPECT_EQ(window::tab_title(w(), workspace_tab), "Work");
    EXPECT_EQ(places::workspace_list().list.at(0).name, "Work");
    EXPECT_EQ(saved_workspaces().list.at(0).name, "Work");

    ASSERT_TRUE(redo_and_settle());
    EXPECT_EQ(window::tab_title(w(), workspace_tab), "Play");
    EXPECT_EQ(saved_workspaces().list.at(0).name, "Play");
}

TEST_F(UndoRestoreWindow, UndoingTheMakingOfTheShownWorkspaceLeavesItsViewAndPutsTheNextIdBack) {
    main = open(work());
    // A copy of the whole list, next id included, so the comparison after the undo covers both.
    const places::WorkspaceList before = places::workspace_list();
    act([&](QuillonWindow& w, uikit::Window& ui, Ctx<QuillonWindow>& cx) {
        places::create_workspace(app::window::hosts::places_host(w, cx).ref(), {},
                                 ui::components::new_text_input_with_text(cx.app(), "Fresh"), std::nullopt, ui);
    });
    const places::WorkspaceList made = places::workspace_list();
    ASSERT_EQ(made.list.size(), before.list.size() + 1);
    ASSERT_GT(made.next_id, before.next_id);
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // The new workspace is shown in the active tab, so the undo takes away something that is
        // on screen. The tab then has to leave the workspace's view and show its folder.
        places::open_workspace(app::window::hosts::places_host(w, cx).ref(), made.list.back().id);
    });
    ASSERT_TRUE(w().browse->virtual_views.contains(w().tab.id));

    ASSERT_TRUE(undo_and_settle());
    EXPECT_FALSE(w().browse->virtual_views.contains(w().tab.id)) << "the tab is back in its folder";
    EXPECT_EQ(w().tab.folder, work());
    EXPECT_EQ(places::workspace_list(), before);
    EXPECT_EQ(saved_workspaces(), before);

    ASSERT_TRUE(redo_and_settle());
    // Redo brings back the recorded next id and does not count on from the present one, so later
    // workspaces get the same ids as without the undo and redo.
    EXPECT_EQ(saved_workspaces().next_id, made.next_id);
    EXPECT_EQ(saved_workspaces().list.size(), made.list.size());
}

// ---- Settings the assistant changed.

TEST_F(UndoRestoreWindow, SettingValuesApplyInOrderSoTheWindowAndTheFileAgree) {
    main = open(work());
    const std::vector<settings::SettingChoice> after = {
        settings::setting_change(settings::SettingId::theme, static_cast<std::uint8_t>(settings::Theme::dark)),
        settings::setting_change(settings::SettingId::striped_rows, 1),
        settings::setting_change(settings::SettingId::view, static_cast<std::uint8_t>(settings::ViewMode::grid)),
    };
    // The theme twice: the last of its values is the one that stays.
    const std::vector<settings::SettingChoice> before = {
        settings::setting_change(settings::SettingId::theme, static_cast<std::uint8_t>(settings::Theme::dark)),
        settings::setting_change(settings::SettingId::striped_rows, 0),
        settings::setting_change(settings::SettingId::view, static_cast<std::uint8_t>(settings::ViewMode::details)),
        settings::setting_change(settings::SettingId::theme, static_cast<std::uint8_t>(settings::Theme::light)),
    };
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        // The values go through the window's own setter, so the window and the file both hold them
        // before the step is recorded.
        for (const settings::SettingChoice& value : after) window::apply_setting(w, value, cx);
        w.status_message = "Changed 3 settings";
        undo::record_undo(w.files->undo_history, undo::UndoStep{undo::SettingValues{before, after}}, w.status_message);
    });
    ASSERT_EQ(w().theme, settings::Theme::dark);

    ASSERT_TRUE(undo_and_settle());
    EXPECT_EQ(w().theme, settings::Theme::light);
    EXPECT_EQ(w().view_mode, settings::ViewMode::details);
    EXPECT_FALSE(w().settings.striped_rows);
    const settings::Settings undone = saved_settings();
    EXPECT_EQ(undone.theme, settings::Theme::light);
    EXPECT_EQ(undone.view, settings::ViewMode::details);
    EXPECT_FALSE(undone.striped_rows);
    // The first entry is left out on purpose: it says dark, and the later light has replaced it.
    for (const settings::SettingChoice& value : {before[1], before[2], before[3]})
        EXPECT_TRUE(window::setting_has_value(w(), value))
            << "the settings page shows setting " << static_cast<int>(value.setting) << " as it was";

    // The list for redo names the theme once, so dark is the final value here.
    ASSERT_TRUE(redo_and_settle());
    EXPECT_EQ(w().theme, settings::Theme::dark);
    EXPECT_EQ(w().view_mode, settings::ViewMode::grid);
    const settings::Settings redone = saved_settings();
    EXPECT_EQ(redone.theme, settings::Theme::dark);
    EXPECT_EQ(redone.view, settings::ViewMode::grid);
    EXPECT_TRUE(redone.striped_rows);
}

// ---- Saves that fail.

TEST_F(UndoRestoreWindow, AFailedSaveIsLoggedOnceAndTheRestoredStateStays) {
    stdfs::create_directories(work() / "a");
    write_pins({Pin{work() / "a", std::nullopt}});
    main = open(work());
    // The alias comes first and the unpin second, so undo meets them in the opposite order, which
    // is the order of the cases below.
    rename_place(home() / "Desktop", "Desk");
    act([&](QuillonWindow& w, uikit::Window&, Ctx<QuillonWindow>& cx) {
        places::unpin_path(app::window::hosts::places_host(w, cx).ref(), work() / "a");
    });

    // Pairs the file that is blocked with the warning expected for it, by log target and by the
    // start of the message.
    struct Case {
        const char* what;
        stdfs::path file;
        std::string warning;
        std::string target;
    };
    // The newest step first: the unpin, then the alias.
    for (const Case& c : {
             Case{"pins", state_file(), "pins save", "quillon::pins"},
             Case{"alias", settings_file(), "settings save", "quillon::state"},
         }) {
        SCOPED_TRACE(c.what);
        stdfs::remove(c.file);
        // A file cannot be written or moved over a folder of the same name, so the save fails even
        // for a user whom file permissions would not stop.
        stdfs::create_directories(c.file);
        // Made anew in each pass, so the count covers this one step and no warning from the pass
        // before.
        log::ScopedLogCapture logs(log::Level::Warn);
        // The result line is the usual one although the save fails: the change in the window has
        // been made, and only the log tells of the failure.
        ASSERT_TRUE(undo_and_settle());
        std::size_t warnings = 0;
        for (const log::CapturedRecord& record : logs.records())
            if (record.target == c.target && record.message.starts_with(c.warning)) ++warnings;
        EXPECT_EQ(warnings, 1u);
        // The way is cleared again, so this file can be written while the next case blocks the
        // other one.
        stdfs::remove_all(c.file);
    }
    EXPECT_EQ(paths_of(pins()), (std::vector<stdfs::path>{work() / "a"})) << "kept in memory";
    // The alias has been taken back in memory too, although the settings file could not be saved.
    EXPECT_EQ(alias(w().settings, home() / "Desktop"), std::nullopt);
}

// ---- Tags.

class UndoRestoreTags : public UndoRestoreWindow {
protected:
    void SetUp() override {
        UndoRestoreWindow::SetUp();
        // Some file systems refuse user attributes. Skipping in `SetUp` means that the test body
        // does not run, so the window opened below may be taken for granted there.
        if (const auto missing = app::testing::user_attributes_missing(work()))
            GTEST_SKIP() << "no user extended attributes here: " << *missing;
        main = open(work());
        // The listing has to be finished before a test changes tags, so that it is not still
        // filling in the window meanwhile.
        ASSERT_TRUE(t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)));
        // The settings page hides the file list, whose rows would read tags of their own.
        act([](QuillonWindow& w, auto&, auto&) { w.settings_open = true; });
    }

    // Makes a file whose content is its own name. With nullopt the attribute is not created at
    // all, which is a different starting point from an empty tag list.
    stdfs::path item(const std::string& name, std::optional<std::string> tags) {
        const stdfs::path path = work() / name;
        app::testing::write_file(path, name);
        if (tags) {
            EXPECT_EQ(::lsetxattr(path.c_str(), kTagAttribute, tags->data(), tags->size(), 0), 0);
        }
        return path;
    }
    // The names the window would show, in the cache's order and without their colours. Nothing is
    // read from the disk here; `stored_tags` does that.
    std::vector<std::string> cached(const stdfs::path& path) {
        std::vector<std::string> out;
        for (const places::ItemTag& tag : places::cached_tags(w().places->tag_cache, path)) out.push_back(tag.name);
        return out;
    }
};

TEST_F(UndoRestoreTags, UndoingATagChangeOnThreeItemsShowsTheirOldTagsOnAll) {
    using Names = std::vector<std::string>;
    // Three starting points: one tag, two tags and no attribute. Each item must get its own list
    // back, so removing or copying one common list would not pass.
    const std::vector<stdfs::path> items = {item("one", "Home"), item("two", "Home,Work"), item("three", std::nullopt)};
    act([&](QuillonWindow& w, auto&, auto&) {
        // The line is cleared so that the first text to appear belongs to this change. Its arrival
        // means that the tags have been written.
        w.status_message.clear();
        places::toggle_tag(app::window::hosts::places_host(w).ref(), items,
                           places::tag_change::Add{"Urgent", TagColor::red});
    });
    ASSERT_TRUE(until([&] { return !w().echo().empty(); }));
    ASSERT_EQ(cached(items[2]), Names{"Urgent"});

    ASSERT_TRUE(undo_and_settle());
    EXPECT_EQ(cached(items[0]), Names{"Home"});
    EXPECT_EQ(cached(items[1]), (Names{"Home", "Work"}));
    EXPECT_EQ(cached(items[2]), Names{});
    EXPECT_EQ(stored_tags(items[0]), "Home");
    EXPECT_EQ(stored_tags(items[1]), "Home,Work");
    for (const stdfs::path& path : items)
        EXPECT_TRUE(ui::tag_ribbons::ribbon_colors(w().settings, w().places->tag_cache, path).empty())
            << "no red ribbon on " << path;
    // An undone tag may stay as a key without items or disappear altogether, and both are
    // accepted.
    const auto& urgent = w().places->tag_cache.by_tag;
    EXPECT_TRUE(!urgent.contains("Urgent") || urgent.at("Urgent").empty()) << "the tag's view lists none of them";

    ASSERT_TRUE(redo_and_settle());
    for (const stdfs::path& path : items) {
        const Names names = cached(path);
        // Only the presence of the tag is checked, as the other names differ from item to item.
        EXPECT_NE(std::ranges::find(names, "Urgent"), names.end()) << path;
        EXPECT_EQ(ui::tag_ribbons::ribbon_colors(w().settings, w().places->tag_cache, path),
                  std::vector<TagColor>{TagColor::red})
            << path;
    }
    // This item started without tags, so the whole attribute is the one name.
    EXPECT_EQ(stored_tags(items[2]), "Urgent");
}

TEST_F(UndoRestoreTags, AnItemWhoseTagsCouldNotBePutBackShowsWhatItCarries) {
    using Names = std::vector<std::string>;
    const std::vector<stdfs::path> items = {item("kept", "Home"), item("linked", "Work")};
    act([&](QuillonWindow& w, auto&, auto&) {
        w.status_message.clear();
        places::toggle_tag(app::window::hosts::places_host(w).ref(), items,
                           places::tag_change::Add{"Urgent", TagColor::red});
    });
    ASSERT_TRUE(until([&] { return !w().echo().empty(); }));
    ASSERT_EQ(cached(items[1]), (Names{"Work", "Urgent"}));
    // Replaced by a link meanwhile: a link carries no tags of its own, and none can be
    // written to it.
    stdfs::remove(items[1]);
    stdfs::create_symlink(items[0], items[1]);

    // The plain `undo` is used because this step ends with the line for a partial undo, and
    // `undo_and_settle` would wait for "Undone: ".
    undo();
    ASSERT_TRUE(settle("Undid 1 of 2. The rest stayed where they are"));
    // The failed item should show no tags: neither "Work,Urgent" from before nor the "Work" that
    // the undo wanted to write. This can come after the result line, hence the wait.
    ASSERT_TRUE(until([&] { return cached(items[1]).empty(); }))
        << "shown: " << ::testing::PrintToString(cached(items[1]));
    EXPECT_EQ(cached(items[0]), Names{"Home"});
    // This file is also the target of the link. Had the write followed the link, "Work" would
    // stand here.
    EXPECT_EQ(stored_tags(items[0]), "Home");
    const auto& by_tag = w().places->tag_cache.by_tag;
    // The index from tag to items has to agree with the item's own entry, or the view of "Work"
    // would still list the link.
    EXPECT_TRUE(!by_tag.contains("Work") || !by_tag.at("Work").contains(places::tag_cache_key(items[1])));
}

}  // namespace
}  // namespace quillon::app::files
