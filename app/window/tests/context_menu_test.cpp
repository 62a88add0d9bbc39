// The file context menu built from tables of (item, selection count, Alt, facts): its
// groups, each row's condition, label, key label and command; the Copy as Text texts and
// rows, the folder Open With rows, the desktop's wallpaper reading; and, in a main window
// on the test platform over a real folder, the menu of a listed item and its submenus
// opened through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/preview_key.h"
#include "app/places/pins.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/process_cells.h"
#include "app/tests/window_fixture.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/file_submenus.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/panes/quick_view_state.h"
#include "core/ascii.h"
#include "core/log.h"

namespace quillon::app::window {
namespace {

namespace stdfs = std::filesystem;
using app::window::commands::command_call;
namespace payload = app::window::commands::payload;
using app::window::commands::CommandCall;
using app::window::commands::OverlayMenuItem;
using quillon_linux::CodeEditor;
using Rows = std::vector<commands::OverlayMenuItem>;

// Loaded on the first call and kept for the whole run. The facts hold its address, so it has to
// outlive each menu built from them.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// The extensions whose info the edit dialog edits: pictures, audio and office documents.
bool has_metadata_kind(const stdfs::path& path) {
    // Written in lower case and without the dot, to match what is left of an extension after the
    // two steps below.
    static const std::vector<std::string> kinds = {"jpg", "png", "tif",  "jpeg", "tiff", "webp", "heic", "heif", "mp3",
                                                   "m4a", "m4b", "aac",  "ogg",  "oga",  "wav",  "aif",  "wma",  "ape",
                                                   "mpc", "wv",  "flac", "opus", "aiff", "docx", "xlsx", "pptx"};
    // Lower-cased first, so "/w/IMG.HEIC" gives ".heic" and is found as "heic". A name like ".jpg"
    // has no extension for the filesystem library, and so no kind.
    const std::string ext = ascii_lower(path.extension().string());
    // The empty check has to come first: `substr(1)` on an empty string throws.
    return !ext.empty() && std::ranges::find(kinds, ext.substr(1)) != kinds.end();
}

// The rows as text: labels joined by ", ", a separator as " | ".
std::string labels(const Rows& rows) {
    // The rows Copy, separator, Cut give "Copy | Cut": the separator adds " |" and the label after
    // it a single space instead of ", ". A separator at the end leaves " |" behind, so a stray one
    // shows in a comparison. Headings are written like entries.
    std::string text;
    bool after_separator = false;
    for (const commands::OverlayMenuItem& row : rows) {
        if (row.kind == commands::OverlayMenuItem::Kind::Separator) {
            text += " |";
            after_separator = true;
            continue;
        }
        if (!text.empty()) text += after_separator ? " " : ", ";
        after_separator = false;
        text += row.label;
    }
    return text;
}

// The first row with exactly this label, or null. The pointer goes into `rows` and is valid only
// until that vector is assigned again.
const commands::OverlayMenuItem* row_labelled(const Rows& rows, std::string_view label) {
    const auto found =
        std::ranges::find_if(rows, [&](const commands::OverlayMenuItem& row) { return row.label == label; });
    return found == rows.end() ? nullptr : &*found;
}

bool has_row(const Rows& rows, std::string_view label) {
    return row_labelled(rows, label) != nullptr;
}

// The label of the action's first default key. It may be asked only of actions that have a default
// binding with a key, since neither step is checked.
std::string key_label(std::string_view action) {
    return settings::keystroke_label(settings::find_default_binding(action)->keys()[0]);
}

// Each test takes `facts()`, changes the few it is about and builds the rows with `menu()`. The
// paths under /w are only names: the fixture creates none of them.
class FileContextMenu : public ::testing::Test {
protected:
    // One unpinned item in a plain listing of one pane, nothing installed or offered.
    commands::MenuFacts facts() const {
        commands::MenuFacts f;
        f.catalog = &catalog();
        // A pointer to the fixture's member, not a copy. A test that assigns `bindings` changes
        // the key labels of menus built afterwards.
        f.bindings = &bindings;
        // The two archive and cleaning checks are the program's own, so their rows are tested with
        // the real name rules. The metadata kinds come from the list above.
        f.has_archive_name = commands::archive_name;
        f.can_be_cleaned = commands::cleanable_name;
        f.has_metadata_kind = has_metadata_kind;
        f.has_convert_targets = [](const commands::Paths&) { return false; };
        return f;
    }
    // The caller says whether the path is a file. That is what allows a folder with a picture's or
    // an archive's name.
    Rows menu(const stdfs::path& path, bool is_file, std::size_t count, bool alt, const commands::MenuFacts& f) const {
        return commands::file_context_menu(commands::MenuTarget{path, is_file}, count, alt, f);
    }

    // The defaults with no overrides.
    settings::EffectiveBindings bindings = settings::effective_bindings({});
};

TEST_F(FileContextMenu, OneFileWithEverythingOfferedGivesEveryGroup) {
    commands::MenuFacts f = facts();
    f.selected = {"/w/photo.jpg"};
    // Two panes with the focus left on the first, so the other one is the right panel in the
    // labels below.
    f.pane_count = 2;
    f.share_senders = f.services = f.ai_available = true;
    f.wallpaper = {true, true};
    // Offers Convert to for exactly one item, which also shows that the function is given the
    // targets.
    f.has_convert_targets = [](const commands::Paths& items) { return items.size() == 1; };

    const Rows rows = menu("/w/photo.jpg", true, 1, true, f);
    // Compared as one text, so the order, the groups and the separators count as well as the
    // labels. Alt is held here, which adds Delete Immediately… and Secure Delete… to the group;
    // without it the group ends at Delete, as `EndsEjectAndProperties` shows.
    EXPECT_EQ(labels(rows),
              "Open, Open With, Quick View | Copy, Cut, Duplicate, Copy to Right Panel, Move to Right Panel, Add to "
              "Copy List, Add to Workspace…, Pin to Sidebar, Tags | Set as Desktop Picture, Set as Lock Screen, AI, "
              "Convert to, Edit Info…, Remove All Metadata…, Verify File (Checksum)…, Compress… | Share…, Copy Path, "
              "Copy as Text, Show in File Manager | Rename…, Delete, Delete Immediately…, Secure Delete… | Services "
              "| Properties");

    // Key labels: the table's actions, and none on the entries without one.
    const std::vector<std::pair<std::string, std::optional<std::string>>> keys = {
        {"Open", std::nullopt},
        {"Open With", key_label("show_open_with")},
        {"Quick View", key_label("preview")},
        {"Copy", key_label("copy_items")},
        {"Cut", key_label("cut_items")},
        {"Copy to Right Panel", key_label("copy_to_other_pane")},
        {"Add to Copy List", key_label("add_to_copy_list")},
        {"Add to Workspace…", std::nullopt},
        {"Pin to Sidebar", key_label("pin_toggle")},
        {"Set as Desktop Picture", std::nullopt},
        {"Verify File (Checksum)…", std::nullopt},
        {"Copy Path", key_label("copy_pathname")},
        {"Copy as Text", std::nullopt},
        {"Show in File Manager", key_label("reveal_in_finder")},
        {"Rename…", key_label("rename")},
        {"Delete", key_label("delete_selection")},
        {"Secure Delete…", key_label("secure_delete")},
        {"Properties", std::nullopt},
    };
    for (const auto& [label, key] : keys) {
        const commands::OverlayMenuItem* row = row_labelled(rows, label);
        // A fatal check, because the row is dereferenced right after it.
        ASSERT_NE(row, nullptr) << label;
        EXPECT_EQ(row->shortcut, key) << label;
    }

    // Commands and their payloads.
    const commands::Paths targets = {"/w/photo.jpg"};
    // The payload says what a command works on. Entry is the clicked item and whether it is a
    // file, Items the whole target list, and Choice a number with the targets: 0 for the desktop
    // picture, 1 for the lock screen. Commands without a payload, such as `delete_selection`,
    // carry no paths at all.
    const std::vector<std::pair<std::string, commands::CommandCall>> commands = {
        {"Open",
         app::window::commands::command_call("open_item", app::window::commands::payload::Entry{"/w/photo.jpg", true})},
        {"Open With", app::window::commands::command_call(
                          "open_with_menu", app::window::commands::payload::Entry{targets.front(), true})},
        {"Quick View", app::window::commands::command_call(
                           "quick_look", app::window::commands::payload::Entry{"/w/photo.jpg", true})},
        {"Copy to Right Panel", app::window::commands::command_call("copy_to_right_pane")},
        {"Move to Right Panel", app::window::commands::command_call("move_to_right_pane")},
        {"Add to Copy List", app::window::commands::command_call("add_to_copy_list")},
        {"Add to Workspace…",
         app::window::commands::command_call("workspace_menu", app::window::commands::payload::Items{targets})},
        {"Pin to Sidebar", app::window::commands::command_call("pin_toggle")},
        {"Tags", app::window::commands::command_call("tags_menu", app::window::commands::payload::Items{targets})},
        {"Set as Desktop Picture",
         app::window::commands::command_call("set_wallpaper", app::window::commands::payload::Choice{0, targets})},
        {"Set as Lock Screen",
         app::window::commands::command_call("set_wallpaper", app::window::commands::payload::Choice{1, targets})},
        {"AI", app::window::commands::command_call("assistant_selection_menu",
                                                   app::window::commands::payload::Items{targets})},
        {"Convert to",
         app::window::commands::command_call("convert_menu", app::window::commands::payload::Items{targets})},
        {"Edit Info…",
         app::window::commands::command_call("edit_info", app::window::commands::payload::Items{targets})},
        {"Remove All Metadata…",
         app::window::commands::command_call("strip_metadata", app::window::commands::payload::Items{targets})},
        {"Compress…", app::window::commands::command_call("compress_with_options")},
        {"Share…",
         app::window::commands::command_call("share_with_menu", app::window::commands::payload::Items{targets})},
        {"Copy Path", app::window::commands::command_call("copy_pathname",
                                                          app::window::commands::payload::Entry{"/w/photo.jpg", true})},
        {"Copy as Text",
         app::window::commands::command_call("copy_path_menu", app::window::commands::payload::Items{targets})},
        {"Show in File Manager", app::window::commands::command_call(
                                     "reveal_in_finder", app::window::commands::payload::Entry{"/w/photo.jpg", true})},
        {"Rename…",
         app::window::commands::command_call("rename", app::window::commands::payload::Entry{"/w/photo.jpg", true})},
        {"Delete", app::window::commands::command_call("delete_selection")},
        {"Delete Immediately…", app::window::commands::command_call("delete_immediately")},
        {"Secure Delete…", app::window::commands::command_call("secure_delete")},
        {"Services",
         app::window::commands::command_call("services_menu", app::window::commands::payload::Items{targets})},
        {"Properties", app::window::commands::command_call(
                           "properties", app::window::commands::payload::Entry{"/w/photo.jpg", true})},
    };
    for (const auto& [label, expected] : commands) {
        const commands::OverlayMenuItem* row = row_labelled(rows, label);
        ASSERT_NE(row, nullptr) << label;
        EXPECT_EQ(row->command, expected) << label;
    }
    // A row that opens a submenu says so.
    EXPECT_TRUE(app::window::commands::opens_submenu(row_labelled(rows, "Copy as Text")->command));
    // Pin to Sidebar acts at once, unlike Copy as Text, whose command opens a further menu.
    EXPECT_FALSE(app::window::commands::opens_submenu(row_labelled(rows, "Pin to Sidebar")->command));
}

TEST_F(FileContextMenu, TargetsAreTheSelectionOnlyWhenTheClickedItemIsInIt) {
    const commands::Paths selected = {"/w/a", "/w/b.txt"};
    EXPECT_EQ(commands::menu_targets(selected, "/w/b.txt"), selected);
    EXPECT_EQ(commands::menu_targets(selected, "/w/b.txt/"), selected);  // compared by components
    // An item outside the selection is taken alone, so a right click elsewhere never acts on what
    // happens to be selected. An empty selection gives the same.
    EXPECT_EQ(commands::menu_targets(selected, "/w/c.txt"), commands::Paths{"/w/c.txt"});
    EXPECT_EQ(commands::menu_targets(commands::Paths{}, "/w/c.txt"), commands::Paths{"/w/c.txt"});

    // A file clicked among selected folders: its own rows, and commands for all of them.
    commands::MenuFacts f = facts();
    // The two folders come before the clicked file, so rows chosen by the first selected item
    // instead of the clicked one would lack Open With.
    f.selected = {"/w/a", "/w/b", "/w/f.bin"};
    const Rows rows = menu("/w/f.bin", true, 3, false, f);
    EXPECT_TRUE(has_row(rows, "Open With"));
    EXPECT_TRUE(has_row(rows, "Quick View"));
    ASSERT_TRUE(has_row(rows, "Verify File (Checksum)…"));
    // The row appears because the clicked item is a file, yet its payload holds all three targets,
    // folders included.
    EXPECT_EQ(row_labelled(rows, "Verify File (Checksum)…")->command,
              commands::CommandCall(
                  app::window::commands::command_call("checksum", app::window::commands::payload::Items{f.selected})));
    EXPECT_EQ(row_labelled(rows, "Tags")->command,
              commands::CommandCall(
                  app::window::commands::command_call("tags_menu", app::window::commands::payload::Items{f.selected})));
}

TEST_F(FileContextMenu, ToolRowsFollowNamesKindsAndTheDesktop) {
    // `shown` and `absent` name only the rows a case is about; others may come and go without
    // failing it.
    struct Case {
        std::string name;
        commands::Paths selected;
        bool is_file;
        settings::WallpaperSupport wallpaper;
        std::vector<std::string> shown;
        std::vector<std::string> absent;
    };
    // The first value is for the desktop picture, the second for the lock screen. GNOME has only
    // the first, so its lock row must be missing.
    const settings::WallpaperSupport kde{true, true};
    const settings::WallpaperSupport gnome{true, false};
    const std::string desktop = "Set as Desktop Picture";
    const std::string lock = "Set as Lock Screen";
    // Wallpaper rows want a single picture file, so two pictures lose them but keep the metadata
    // rows. One item outside the kinds is enough to take Edit Info… away: song and report have it,
    // and adding notes.txt drops it. Extract goes by the name alone, so it is there for a folder
    // called x.zip too. The upper-case names check that case does not matter.
    const std::vector<Case> cases = {
        {"two pictures", {"/w/a.jpg", "/w/b.png"}, true, kde, {"Edit Info…", "Remove All Metadata…"}, {desktop, lock}},
        {"a folder named like a picture", {"/w/photo.jpg"}, false, kde, {}, {desktop, lock, "Verify File (Checksum)…"}},
        {"a folder named like an archive", {"/w/x.zip"}, false, kde, {"Extract Here", "Extract To…"}, {}},
        {"an archive", {"/w/x.tar.gz"}, true, kde, {"Extract Here", "Extract To…"}, {}},
        {"a HEIC picture", {"/w/IMG.HEIC"}, true, kde, {desktop, lock, "Edit Info…"}, {"Remove All Metadata…"}},
        {"a TIFF picture", {"/w/scan.TIF"}, true, kde, {"Remove All Metadata…"}, {}},
        {"audio and a document",
         {"/w/song.mp3", "/w/report.docx"},
         true,
         kde,
         {"Edit Info…"},
         {"Remove All Metadata…"}},
        {"with a text file", {"/w/song.mp3", "/w/report.docx", "/w/notes.txt"}, true, kde, {}, {"Edit Info…"}},
        {"no extension", {"/w/.jpg"}, true, kde, {}, {desktop, "Edit Info…", "Extract Here"}},
        {"GNOME", {"/w/photo.jpg"}, true, gnome, {desktop}, {lock}},
        {"another desktop", {"/w/photo.jpg"}, true, {}, {"Compress…"}, {desktop, lock}},
    };
    for (const Case& c : cases) {
        // Fresh facts for each case, so nothing carries over from the one before.
        commands::MenuFacts f = facts();
        f.selected = c.selected;
        f.wallpaper = c.wallpaper;
        // The first selected path is the clicked one, and the count is the size of the selection.
        const Rows rows = menu(c.selected.front(), c.is_file, c.selected.size(), false, f);
        for (const std::string& label : c.shown) EXPECT_TRUE(has_row(rows, label)) << c.name << ": " << label;
        for (const std::string& label : c.absent) EXPECT_FALSE(has_row(rows, label)) << c.name << ": " << label;
    }
}

TEST_F(FileContextMenu, PanesSearchAndWorkspaceViewsShapeTheClipboardGroup) {
    commands::MenuFacts f = facts();
    f.selected = {"/w/a.txt"};
    // With one pane there is no other panel to name, so neither the copy nor the move row may
    // appear.
    EXPECT_FALSE(labels(menu("/w/a.txt", true, 1, false, f)).contains("Panel"));

    f.pane_count = 2;
    // Panes count from 0, so focus on 1 means the second pane and makes the left one the target.
    f.focused_pane = 1;
    Rows rows = menu("/w/a.txt", true, 1, false, f);
    ASSERT_TRUE(has_row(rows, "Copy to Left Panel"));
    EXPECT_EQ(row_labelled(rows, "Copy to Left Panel")->command,
              commands::CommandCall(app::window::commands::command_call("copy_to_left_pane")));
    EXPECT_EQ(row_labelled(rows, "Move to Left Panel")->command,
              commands::CommandCall(app::window::commands::command_call("move_to_left_pane")));
    // The command names a side, but the key belongs to the action for the other pane, so the label
    // is the same whichever side is meant.
    EXPECT_EQ(row_labelled(rows, "Move to Left Panel")->shortcut, key_label("move_to_other_pane"));

    // Search results with three selected.
    f.selected = {"/w/a.txt", "/w/s/b.txt", "/w/c.txt"};
    // The selection stays the same when the flag is cleared below. It is therefore the search that
    // takes away Move to New Folder and the batch rename, not the differing folders of the items.
    f.search_active = true;
    rows = menu("/w/s/b.txt", true, 3, false, f);
    EXPECT_FALSE(labels(rows).contains("Panel"));
    EXPECT_FALSE(has_row(rows, "Move to New Folder"));
    EXPECT_FALSE(has_row(rows, "Rename 3 Items…"));
    EXPECT_TRUE(has_row(rows, "Delete 3 items"));
    f.search_active = false;
    rows = menu("/w/s/b.txt", true, 3, false, f);
    // Three items are enough for the group rows once the search is off. The count goes into the
    // label, while the command carries no paths.
    EXPECT_TRUE(has_row(rows, "Move to New Folder"));
    ASSERT_TRUE(has_row(rows, "Rename 3 Items…"));
    EXPECT_EQ(row_labelled(rows, "Rename 3 Items…")->command,
              commands::CommandCall(app::window::commands::command_call("batch_rename")));

    // A workspace view: the clicked item alone, without key labels.
    f.workspace_view = 7;
    // Search is on together with the workspace view, and the group still has the workspace's
    // shape.
    f.search_active = true;
    rows = menu("/w/s/b.txt", true, 3, false, f);
    EXPECT_TRUE(labels(rows).contains("Copy, Cut, Duplicate, Add to Copy List, Remove from Workspace |"));
    const commands::OverlayMenuItem* add = row_labelled(rows, "Add to Copy List");
    const commands::OverlayMenuItem* remove = row_labelled(rows, "Remove from Workspace");
    // Both pointers are checked at once, before the rows are read.
    ASSERT_TRUE(add && remove);
    EXPECT_EQ(add->command, commands::CommandCall(app::window::commands::command_call(
                                "add_items_to_copy_list", app::window::commands::payload::Items{{"/w/s/b.txt"}})));
    // The 7 set as the view above comes back in the payload, so the command knows which workspace
    // to take the item from. Only the clicked path goes along, although three items are selected.
    EXPECT_EQ(remove->command,
              commands::CommandCall(app::window::commands::command_call(
                  "remove_from_workspace", app::window::commands::payload::Numbered{7, {"/w/s/b.txt"}})));
    EXPECT_FALSE(add->shortcut);
    EXPECT_FALSE(remove->shortcut);
}

TEST_F(FileContextMenu, PinsLabelTheirToggleByTheClickedPath) {
    commands::MenuFacts f = facts();
    // Stored with a trailing slash on purpose: the pin must still match "/w/docs". A path below a
    // pinned folder is not pinned itself, so "/w/docs/a" gets the other label.
    f.pins = {"/w/docs/"};
    EXPECT_TRUE(has_row(commands::collection_menu_items("/w/docs", f), "Unpin from Sidebar"));
    EXPECT_TRUE(has_row(commands::collection_menu_items("/w/docs/a", f), "Pin to Sidebar"));
}

TEST_F(FileContextMenu, EditorsAndKeysAreTheCurrentOnes) {
    commands::MenuFacts f = facts();
    // No editors are listed in the facts yet, so there is no editor row between the terminal and
    // Quick View.
    Rows rows = menu("/w/d", false, 1, false, f);
    EXPECT_TRUE(labels(rows).starts_with("Open, Open in New Tab, Open in Other Panel, Open in Terminal, Quick View |"));

    f.code_editors = {CodeEditor::VsCode, CodeEditor::Cursor};
    // The setting names an editor that is not in the list, so the first one listed is used instead
    // and the row reads VS Code. Once the setting names a listed one, "cursor", that editor wins
    // over the order.
    f.editor_setting = "zed";
    rows = menu("/w/d", false, 1, false, f);
    const commands::OverlayMenuItem* editor = row_labelled(rows, "Open in VS Code");
    ASSERT_NE(editor, nullptr) << labels(rows);
    EXPECT_EQ(editor->command, commands::CommandCall(app::window::commands::command_call(
                                   "open_editor", app::window::commands::payload::Entry{"/w/d", false})));
    EXPECT_EQ(editor->shortcut, key_label("open_editor"));
    f.editor_setting = "cursor";
    EXPECT_TRUE(has_row(menu("/w/d", false, 1, false, f), "Open in Cursor"));
    // These rows are still the ones built with the "zed" setting; the menu with Cursor above was a
    // temporary.
    EXPECT_EQ(row_labelled(rows, "Open in Terminal")->command,
              commands::CommandCall(app::window::commands::command_call(
                  "open_terminal", app::window::commands::payload::Entry{"/w/d", false})));
    EXPECT_EQ(row_labelled(rows, "Open in New Tab")->command,
              commands::CommandCall(app::window::commands::command_call(
                  "open_folder_in_new_tab", app::window::commands::payload::Entry{"/w/d"})));

    // The user's bindings at the time the menu is built.
    struct Case {
        settings::KeyOverrides overrides;
        std::string label;
        std::optional<std::string> key;
    };
    // An empty key list takes the binding away, so Copy shows no key; a new key replaces the old
    // label. Delete is different: with `delete_selection` unbound, its row falls back to the key
    // of `delete_key`.
    const std::vector<Case> cases = {
        {{{"copy_items", {}}}, "Copy", std::nullopt},
        {{{"copy_items", {"cmd-shift-y"}}}, "Copy", settings::keystroke_label("cmd-shift-y")},
        {{{"delete_selection", {}}}, "Delete", key_label("delete_key")},
    };
    for (const Case& c : cases) {
        // Takes effect through the pointer in the facts, without a new fixture. The facts have no
        // selection here, so the row is built for the clicked file alone.
        bindings = settings::effective_bindings(c.overrides);
        rows = menu("/w/a.txt", true, 1, false, facts());
        ASSERT_TRUE(has_row(rows, c.label));
        EXPECT_EQ(row_labelled(rows, c.label)->shortcut, c.key) << c.label;
    }
}

TEST_F(FileContextMenu, EndsEjectAndProperties) {
    commands::MenuFacts f = facts();
    f.selected = {"/w/a.txt", "/w/b.txt", "/w/c.txt"};
    Rows rows = menu("/w/a.txt", true, 3, false, f);
    ASSERT_FALSE(rows.empty());
    // With three items the menu ends at the delete group. Properties is for one item, so its
    // separator must be gone as well.
    EXPECT_TRUE(labels(rows).ends_with("Show in File Manager | Rename 3 Items…, Delete 3 items")) << labels(rows);
    EXPECT_EQ(row_labelled(rows, "Delete 3 items")->command,
              commands::CommandCall(app::window::commands::command_call("delete_selection")));

    // A mount point counts as ejectable only because it is listed here; nothing is mounted for the
    // test.
    f.ejectable_mount_points = {"/media/u/stick"};
    f.selected = {"/media/u/stick"};
    rows = menu("/media/u/stick", false, 1, false, f);
    ASSERT_TRUE(has_row(rows, "Eject"));
    EXPECT_EQ(row_labelled(rows, "Eject")->command,
              commands::CommandCall(app::window::commands::command_call(
                  "eject_drive", app::window::commands::payload::Named{"/media/u/stick"})));
    // Eject gets a group of its own before the rename and delete rows, and Properties is back
    // since one item is selected.
    EXPECT_TRUE(labels(rows).ends_with("Eject | Rename…, Delete | Properties"));
    // The path has to be the mount point itself. A folder inside the drive does not offer to eject
    // it.
    EXPECT_FALSE(has_row(menu("/media/u/stick/docs", false, 1, false, f), "Eject"));
    // With a second item selected both rows go, even though the clicked item is still the drive.
    f.selected = {"/media/u/stick", "/w/a.txt"};
    EXPECT_FALSE(has_row(menu("/media/u/stick", false, 2, false, f), "Eject"));
    EXPECT_FALSE(has_row(menu("/media/u/stick", false, 2, false, f), "Properties"));
}

TEST(CopyAsText, TextsOfTheFourForms) {
    using enum commands::CopyPathForm;
    struct Case {
        commands::Paths paths;
        commands::CopyPathForm form;
        std::string text;
    };
    // Texts are joined by newlines with none at the end. A trailing slash is dropped first, so
    // "/w/p/sub/" has the parent "/w/p", where the filesystem library alone would give "/w/p/sub".
    // A path without a usable last part, "/" or "/w/..", is its own name. The byte 0xff is not
    // valid UTF-8 and becomes the replacement character, EF BF BD.
    const std::vector<Case> cases = {
        {{"/home/a/b/x.txt", "/etc/y"}, FullPath, "/home/a/b/x.txt\n/etc/y"},
        {{"/home/a/b/x.txt", "/home/a/b/sub/"}, Name, "x.txt\nsub"},
        {{"/"}, Name, "/"},
        {{"/w/.."}, Name, "/w/.."},
        {{"/w/p/a", "/w/p/b", "/w/p/c"}, ParentPath, "/w/p\n/w/p\n/w/p"},
        {{"/x"}, ParentPath, "/"},
        {{"/"}, ParentPath, ""},
        {{"/w/p/sub/"}, ParentPath, "/w/p"},
        {{"/home/a/b/sub/f.txt"}, RelativePath, "sub/f.txt"},
        {{"/home/a/bc/f.txt"}, RelativePath, "/home/a/bc/f.txt"},
        {{"/home/a/b"}, RelativePath, ""},
        {{std::string("/w/a\xff.txt")}, Name, "a\xef\xbf\xbd.txt"},
        {{std::string("/w/a\xff/f")}, FullPath, "/w/a\xef\xbf\xbd/f"},
        {{}, FullPath, ""},
    };
    // The folder the relative form starts from is /home/a/b in each case. "/home/a/bc/f.txt"
    // shares its letters but not the folder, so it stays a full path: the comparison is by
    // components. The folder itself gives an empty text.
    for (const Case& c : cases)
        EXPECT_EQ(commands::copy_paths_text(c.paths, c.form, "/home/a/b"), c.text)
            << c.paths.size() << " " << int(c.form);
}

TEST(CopyAsText, FourRowsEachWithItsOwnTargets) {
    // Only `copy_name` is overridden, so the second row must show the new key while the first
    // keeps its default.
    settings::EffectiveBindings bindings = settings::effective_bindings({{"copy_name", {"cmd-shift-k"}}});
    const commands::Paths targets = {"/w/a", "/w/b"};
    const Rows rows = commands::copy_path_rows(targets, catalog(), bindings);
    EXPECT_EQ(labels(rows), "Copy Path, Copy Name, Copy Parent Folder Path, Copy Relative Path");
    const std::vector<std::optional<std::string>> keys = {
        key_label("copy_pathname"), settings::keystroke_label("cmd-shift-k"), std::nullopt, std::nullopt};
    // The number in the payload is the row's place: Copy Path sends 0 and Copy Relative Path 3.
    // Moving a row without its number would copy the wrong text. Both targets go with every row.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].shortcut, keys[i]) << i;
        EXPECT_EQ(rows[i].command,
                  commands::CommandCall(app::window::commands::command_call(
                      "copy_text", app::window::commands::payload::Choice{static_cast<std::uint8_t>(i), targets})))
            << i;
    }
}

TEST(FolderOpenWith, HeadingEditorAndTerminal) {
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    // The setting below asks for "vscode", which is not in this list, so the first entry, Zed,
    // gets the row. Cursor gets none: there is one editor row at most here.
    const std::vector<CodeEditor> editors = {CodeEditor::Zed, CodeEditor::Cursor};
    Rows rows = commands::open_with_submenu("/w/d", false, std::string("vscode"), editors, catalog(), bindings);
    EXPECT_EQ(labels(rows), "Open with, Open in Zed, Open in Terminal");
    // The heading is a row too, so the entries start at index 1.
    EXPECT_EQ(rows[0].kind, commands::OverlayMenuItem::Kind::Heading);
    EXPECT_EQ(rows[1].command, commands::CommandCall(app::window::commands::command_call(
                                   "open_editor", app::window::commands::payload::Entry{"/w/d", false})));
    EXPECT_EQ(rows[2].command, commands::CommandCall(app::window::commands::command_call(
                                   "open_terminal", app::window::commands::payload::Entry{"/w/d", false})));
    EXPECT_EQ(rows[2].shortcut, key_label("open_terminal"));

    // Without an editor the terminal row remains, so the submenu of a folder is not left with a
    // bare heading.
    rows = commands::open_with_submenu("/w/d", false, std::nullopt, {}, catalog(), bindings);
    EXPECT_EQ(labels(rows), "Open with, Open in Terminal");
}

TEST(WallpaperSupport, DesktopKindsGiveTheirPictures) {
    struct Case {
        std::string desktop;
        settings::WallpaperSupport support;
    };
    // The desktop's name may be a list, as in "ubuntu:GNOME", and may have blanks around it. "
    // Unity " is read like GNOME, with a desktop picture but no lock screen. Cinnamon offers
    // neither.
    const std::vector<Case> cases = {
        {"KDE", {true, true}},      {"ubuntu:GNOME", {true, false}},
        {" Unity ", {true, false}}, {"X-Cinnamon", {false, false}},
        {"", {false, false}},
    };
    // Two steps are tested as one: the text is turned into a desktop kind, and the kind into the
    // pictures it supports.
    for (const Case& c : cases)
        EXPECT_EQ(settings::wallpaper_support_of(settings::desktop_kind_of(c.desktop)), c.support) << c.desktop;
}

// ---- In a main window.

using app::window::QuillonWindow;
using WindowCx = app::window::commands::MenuWindowCx;

// Here the menu is built from a real window over real files, so the kind, the selection and the
// targets come from the window's listing and not from facts written by the test.
class WindowMenus : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        // The base set-up comes first, since `work()` and the test app below belong to it.
        WindowFixture::SetUp();
        // The files and the folder are made before the window opens, so that its first scan finds
        // them.
        for (const char* name : {"a.txt", "b.txt"}) app::testing::write_file(work() / name, name);
        stdfs::create_directories(work() / "sub");
        handle = open(work());
        // The entity behind the platform window. `handle` finds the window and `main` its content;
        // the tests need both, as the dispatcher takes the one and the other.
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        // The scan must be over and the entries listed before a test selects them by name. It
        // waits up to 30 seconds; when that fails, the fatal check in `SetUp` keeps the test body
        // from running.
        ASSERT_TRUE(t.run_until(
            [&] { return !w().tab.scanning && w().tab.model.has_entry("sub") && w().tab.model.has_entry("b.txt"); },
            std::chrono::seconds(30)));
    }

    // For looking at the window between steps. The tests make their changes through `act`, which
    // has a context and lets the app settle afterwards.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(handle.id()); }
    template <typename Fn>
    void act(Fn fn) {
        // The update ends before the app is run, so work started by `fn` can itself update the
        // window.
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }
    // Opens the item's menu as the right press does, then the submenu of the row `label`.
    const app::window::commands::OverlayMenu* open_submenu(const stdfs::path& item, std::string_view label) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            // The count is the size of the real selection and Alt is not held, as for a plain
            // right press.
            const Rows rows = commands::file_context_menu(win, item, win.tab.model.selection().size(), false);
            const auto row =
                std::ranges::find_if(rows, [&](const commands::OverlayMenuItem& r) { return r.label == label; });
            ASSERT_NE(row, rows.end()) << label;
            // The dispatcher is given both the row's place and its command: the place says where
            // the submenu hangs, the command what to fill it with.
            const commands::CommandCall command = row->command;
            const std::size_t index = static_cast<std::size_t>(row - rows.begin());
            // The menu has to be up before the submenu is opened, because the submenu becomes the
            // child of the menu now shown.
            app::window::commands::show_menu_rows(win, rows, cx);
            app::window::commands::open_row_submenu(win, index, command, window(), cx);
        });
        // Read only after `act` has let the app settle, so rows filled in later are there. Null
        // means there is no menu, or one without a submenu.
        const app::window::commands::OverlayMenu* menu = w().modal->get<app::window::commands::OverlayMenu>();
        return menu ? menu->child() : nullptr;
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
};

TEST_F(WindowMenus, ListedItemsGiveTheirKindsRows) {
    act([](QuillonWindow& win, WindowCx&) { win.tab.model.select_only("sub"); });
    // No kind is passed, unlike in the fixture above: the window's listing says that "sub" is a
    // folder, hence the tab row and the missing checksum row.
    Rows rows = commands::file_context_menu(w(), work() / "sub", 1, false);
    EXPECT_TRUE(has_row(rows, "Open in New Tab"));
    EXPECT_FALSE(has_row(rows, "Verify File (Checksum)…"));
    EXPECT_EQ(rows.back().command, commands::CommandCall(app::window::commands::command_call(
                                       "properties", app::window::commands::payload::Entry{work() / "sub", false})));

    // The selection is still "sub", so a.txt is clicked outside it. The Tags payload below must
    // hold a.txt alone.
    rows = commands::file_context_menu(w(), work() / "a.txt", 1, false);
    EXPECT_TRUE(has_row(rows, "Open With"));
    EXPECT_EQ(row_labelled(rows, "Tags")->command,
              commands::CommandCall(app::window::commands::command_call(
                  "tags_menu", app::window::commands::payload::Items{{work() / "a.txt"}})));
}

TEST_F(WindowMenus, SubmenusArriveUnderTheirRows) {
    act([](QuillonWindow& win, WindowCx&) { win.tab.model.select_names(std::vector<std::string>{"a.txt", "b.txt"}); });
    // The clicked b.txt is in the selection, so the submenu's commands must carry both files, in
    // the order of `both`.
    const app::window::commands::OverlayMenu* copy = open_submenu(work() / "b.txt", "Copy as Text");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->items.size(), 4u);
    const commands::Paths both = {work() / "a.txt", work() / "b.txt"};
    // Index 1 is the Copy Name row, and the payload has the same number.
    EXPECT_EQ(copy->items[1].command, commands::CommandCall(app::window::commands::command_call(
                                          "copy_text", app::window::commands::payload::Choice{1, both})));

    act([](QuillonWindow& win, WindowCx&) { win.tab.model.select_only("a.txt"); });
    const app::window::commands::OverlayMenu* organize = nullptr;
    // This menu is made by hand with a single row, so the submenu hangs under row 0. The command
    // is given twice, once in the row and once to open it, and the two must agree.
    act([&](QuillonWindow& win, WindowCx& cx) {
        app::window::commands::show_menu_rows(
            win,
            {commands::OverlayMenuItem::entry(
                "Organize", app::window::commands::command_call(
                                "organize_menu", app::window::commands::payload::Items{{work() / "a.txt"}}))},
            cx);
        app::window::commands::open_row_submenu(
            win, 0,
            app::window::commands::command_call("organize_menu",
                                                app::window::commands::payload::Items{{work() / "a.txt"}}),
            window(), cx);
    });
    organize = w().modal->get<app::window::commands::OverlayMenu>()->child();
    ASSERT_NE(organize, nullptr);
    // The same entries that stand directly in the item's own menu, gathered here under one row.
    EXPECT_EQ(labels(organize->items), "Add to Copy List, Add to Workspace…, Pin to Sidebar, Tags");

    // Replaces the menu from before. The child read below belongs to this new one, so `organize`
    // must not be used after this step.
    act([&](QuillonWindow& win, WindowCx& cx) {
        app::window::commands::show_menu_rows(
            win,
            {commands::OverlayMenuItem::entry(
                "Open With", app::window::commands::command_call(
                                 "open_with_menu", app::window::commands::payload::Entry{work() / "sub", false}))},
            cx);
        app::window::commands::open_row_submenu(
            win, 0,
            app::window::commands::command_call("open_with_menu",
                                                app::window::commands::payload::Entry{work() / "sub", false}),
            window(), cx);
    });
    const app::window::commands::OverlayMenu* open_with = w().modal->get<app::window::commands::OverlayMenu>()->child();
    ASSERT_NE(open_with, nullptr);
    // Only the ends are compared. Which editor rows stand between them is left open, since this
    // window has no editor list set by the test.
    EXPECT_TRUE(labels(open_with->items).starts_with("Open with, ")) << labels(open_with->items);
    EXPECT_TRUE(labels(open_with->items).ends_with("Open in Terminal"));
}

TEST_F(WindowMenus, QuickViewOpensTheBuiltInQuickViewThatThePreviewKeyCloses) {
    // Goes through the dispatcher as a choice from the context menu, with the file in the payload;
    // nothing has to be selected for it.
    act([&](QuillonWindow& win, WindowCx& cx) {
        app::window::commands::dispatch_command(
            win,
            app::window::commands::command_call("quick_look",
                                                app::window::commands::payload::Entry{work() / "a.txt", true}),
            app::settings::CommandFrom::context_menu, window(), cx);
    });
    ASSERT_TRUE(app::window::panes::quick_view_open(w()));
    EXPECT_EQ(w().browse->quick_view.path, work() / "a.txt");
    EXPECT_FALSE(w().browse->quick_view.detailed) << "the plain view, as the preview key opens it";
    EXPECT_TRUE(w().browse->quick_view.space_peek.opened_by_space);
    EXPECT_FALSE(w().browse->quick_view.space_peek.space_down) << "no press is held, so no release closes it";

    // The preview key's own action must close what the menu opened. Had the menu opened a view the
    // key does not know as its own, this toggle would not bring it to an end.
    act([](QuillonWindow& win, WindowCx&) { app::browse::toggle_preview(app::window::hosts::browse_host(win).ref()); });
    EXPECT_FALSE(app::window::panes::quick_view_open(w()));
}

TEST_F(WindowMenus, PinToggleRunsThePinOperation) {
    // The command has no payload, so what gets pinned is worked out from the window when it runs.
    // With no selection that is the open folder.
    act([&](QuillonWindow& win, WindowCx& cx) {
        app::window::commands::dispatch_command(win, app::window::commands::command_call("pin_toggle"),
                                                app::settings::CommandFrom::context_menu, window(), cx);
    });
    // The pins are read from the program's store, not from the window, and exactly one is
    // expected. The size is checked fatally because the first pin is read next.
    ASSERT_EQ(places::pin_store().pins().size(), 1u);
    EXPECT_EQ(places::pin_store().pins()[0].path, w().tab.folder) << "nothing selected: the open folder";
}

}  // namespace
}  // namespace quillon::app::window
