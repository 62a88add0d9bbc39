// The shortcut editor in a main window on the test platform: reached through Ctrl+comma
// and "Edit Shortcuts…", driven by clicks on its element ids and by injected key presses;
// what it shows, what settings.toml holds afterwards (and whether it was written at all,
// by its inode), the status line, the notices and their colours in the scene, and the
// bindings' warnings in the log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/search/search_field_record.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/shortcuts/shortcut_map.h"
#include "app/settings/shortcuts/shortcut_recording.h"
#include "app/settings/theme.h"
#include "app/window/commands/actions.h"
#include "app/window/keys/shortcut_editing.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "core/log.h"
#include "title_bar_fixture.h"
#include "uikit/input/keymap.h"

namespace quillon::app::testing {
namespace {

using uikit::ElementId;
using uikit::Modifiers;
using Notice = settings::ShortcutNotice;
using Overrides = std::map<std::string, std::vector<std::string>>;

Modifiers ctrl() {
    Modifiers m;
    m.ctrl = true;
    return m;
}
// Key strings spell the platform modifier `cmd`: super() with k is recorded as "cmd-k". The
// editor's texts draw it as Ctrl, so "cmd-q" reads Ctrl+Q.
Modifiers super() {
    Modifiers m;
    m.platform = true;
    return m;
}
Modifiers shift() {
    Modifiers m;
    m.shift = true;
    return m;
}

// Each test calls open_editor first, because the other helpers read the running window, its last
// frame or its settings file. Stored overrides (saved_keys) and the bindings in force (keys_of)
// are separate, since a refused override stays in the file without taking effect.
class ShortcutsEditor : public TitleBarFixture {
protected:
    // The editor in a window tall enough to show every row without scrolling.
    [[nodiscard]] ::testing::AssertionResult open_editor(std::string_view settings = {}) {
        // Overrides have to be on disk and loaded before start(), so that the window comes up with
        // them already in its bindings.
        if (!settings.empty()) {
            write_file(settings_file(), std::string(settings));
            reload_settings();
        }
        if (::testing::AssertionResult done(start()); !done) return done;
        // The five groups hold 104 rows (30 + 28 + 10 + 24 + 12), so 5200 px leaves 50 px for
        // each, headings and gaps included.
        t.platform().resize(id(), {1280, 5200}, 1);
        t.run_until_parked();
        draw();
        press_key(",", ctrl());
        click("open-keyboard");
        if (!find("shortcuts-editor")) return ::testing::AssertionFailure() << "the shortcuts editor did not open";
        // The window's greeting in the status line; what the editor says replaces it.
        w().status_message.clear();
        return ::testing::AssertionSuccess();
    }
    // Sends a single key-down. An empty key name is passed on as it is and stands for a key the
    // platform could not name.
    void press_key(std::string key, Modifiers modifiers = {}) {
        input(uikit::KeyDownEvent{std::move(key), modifiers, std::nullopt, false});
    }
    // Records `key` for `action`.
    void record(const std::string& action, std::string key, Modifiers modifiers = {}) {
        // What follows depends on the key: plain escape cancels, plain backspace clears, and
        // another key is stored, withdrawn as the default or answered with a notice.
        click(ElementId("key-" + action));
        // A failed ASSERT returns from this helper alone: the key is not sent, but the calling
        // test carries on.
        ASSERT_EQ(w().settings_page->shortcut_editing, action);
        press_key(std::move(key), modifiers);
    }

    // An action that is missing here has its default keys, while one with an empty list has been
    // left without a key on purpose.
    Overrides saved_keys() { return saved().keys; }
    // The keys in force in the window. For a refused override this gives the defaults, or nothing
    // if another action holds the key.
    std::vector<std::string> keys_of(std::string_view action) {
        return settings::keys_for_action(w().bindings, action);
    }
    // Saving puts a new file in place of the old one, so a changed number means a write. A missing
    // file gives 0, and 0 before and after still means that nothing was written.
    ino_t inode() {
        struct stat st {};
        return ::stat(settings_file().c_str(), &st) == 0 ? st.st_ino : 0;
    }
    bool shows_reset(const std::string& action) { return find(ElementId("key-reset-" + action)) != nullptr; }
    // Counts upwards from index 0 and stops at the first gap, so it relies on the caps being
    // numbered without holes, one for each key string.
    std::size_t caps_of(const std::string& action) {
        std::size_t n = 0;
        while (find(ElementId("key-cap-" + action, n))) ++n;
        return n;
    }
    // Edges may touch: an element exactly as large as its container counts as inside.
    bool inside(const Bounds<float>& inner, const Bounds<float>& outer) {
        return inner.origin.x >= outer.origin.x && inner.origin.y >= outer.origin.y &&
               right_of(inner) <= right_of(outer) &&
               inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height;
    }
    // The row element's own records: a bottom border is its divider.
    float divider_of(const std::string& action) {
        // A row may paint several quads, of which one carries the border, so the widest bottom
        // border is taken. The result is 0 when none has one.
        float width = 0;
        for (const uikit::scene::Quad& q : found(ElementId("shortcut-row", action)).quads)
            width = std::max(width, q.border_widths.bottom);
        return width;
    }
    // The colours of the glyphs drawn inside an element.
    std::vector<uikit::Hsla> glyph_colours(const ElementId& el) {
        // A glyph belongs to the element if its top left corner lies within the bounds, with the
        // right and bottom edges excluded. The result can be empty, and a loop over it would then
        // check nothing, so a caller that depends on it should first assert that it is not.
        const Bounds<float> b = found(el).bounds;
        std::vector<uikit::Hsla> out;
        for (const auto& s : window().frame().scene().monochrome_sprites()) {
            const float x = s.bounds.origin.x, y = s.bounds.origin.y;
            if (x >= b.origin.x && x < right_of(b) && y >= b.origin.y && y < b.origin.y + b.size.height)
                out.push_back(s.color);
        }
        return out;
    }
    // Whether `line` was laid out since the last `forget_texts`.
    bool drawn(const std::string& line) { return text->family_of.contains(line); }
    // Laid-out lines pile up from frame to frame. Without clearing them, drawn() would also accept
    // a line from an earlier step.
    void forget_texts() { text->family_of.clear(); }
    // A reference into the window's page record, so each call sees the current notice and not a
    // snapshot.
    const Notice& notice() { return w().settings_page->shortcut_notice; }
};

// The rows of one group, in table order, without the search field's.
std::vector<std::string> group_rows(settings::shortcuts::ShortcutGroup group) {
    // Built from the same binding table the application uses, so a new command shows up here by
    // itself. Search-field rows are left out because the editor does not list them.
    std::vector<std::string> out;
    for (const settings::CommandRow& row : settings::binding_rows())
        if (row.scope != settings::BindingScope::SearchField &&
            settings::shortcuts::shortcut_map_groups(row.name) == group)
            out.emplace_back(row.name);
    return out;
}

TEST_F(ShortcutsEditor, ListsTheBindableActionsInFiveGroupsWithTheirKeys) {
    // An empty override, a refused one and one for a search-field action.
    ASSERT_TRUE(
        open_editor("[keys]\nnew_folder = []\ngo_back = [\"ctrl-q\"]\nsearch_select_all = [\"cmd-shift-y\"]\n"));
    // The counts are fixed on purpose: adding a bindable action or moving it to another group
    // means changing its number here. The order has to match kShortcutGroups, which is read with
    // the same index.
    const std::vector<std::pair<std::string, std::size_t>> groups = {
        {"group_navigate", 30}, {"group_files", 28}, {"group_view", 10}, {"group_tabs", 24}, {"group_app", 12}};
    float last_bottom = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& [key, count] = groups[g];
        SCOPED_TRACE(key);
        const std::vector<std::string> rows = group_rows(settings::shortcuts::kShortcutGroups[g]);
        ASSERT_EQ(rows.size(), count);
        const FoundElement& card = found(ElementId("shortcut-group", key));
        EXPECT_GT(card.bounds.origin.y, last_bottom) << "groups in their order";
        EXPECT_GT(card.bounds.origin.y, found(ElementId("shortcut-group-title", key)).bounds.origin.y);
        // One pixel above the card, so that a first row flush with the card's top still passes the
        // strict comparison below.
        float previous = card.bounds.origin.y - 1;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(rows[i]);
            const FoundElement& row = found(ElementId("shortcut-row", rows[i]));
            EXPECT_TRUE(inside(row.bounds, card.bounds));
            EXPECT_GT(row.bounds.origin.y, previous) << "in table order";
            previous = row.bounds.origin.y;
            // Of the 30 rows in the first group, indexes 0 to 28 have a 1 px divider and index 29
            // has none.
            EXPECT_EQ(divider_of(rows[i]), i + 1 == rows.size() ? 0 : 1) << "no divider under a card's last row";
        }
        last_bottom = card.bounds.origin.y + card.bounds.size.height;
    }
    EXPECT_EQ(group_rows(settings::shortcuts::ShortcutGroup::app).front(), "settings");
    EXPECT_EQ(find(ElementId("shortcut-row", "search_select_all")), nullptr);
    EXPECT_EQ(find(ElementId("shortcut-row", "search_select_end")), nullptr);
    // The first and last of each numbered family stand for the ones between them.
    for (const std::string name : {"open_pin_1", "open_pin_9", "tab_1", "tab_8"})
        EXPECT_NE(find(ElementId("shortcut-row", name)), nullptr) << name;

    // Key caps: one group per key string, the refused override keeping its defaults.
    EXPECT_EQ(caps_of("delete_selection"), 2u);
    EXPECT_EQ(caps_of("go_back"), 1u);
    EXPECT_EQ(keys_of("go_back"), std::vector<std::string>{"cmd-["});
    EXPECT_TRUE(shows_reset("go_back")) << "changed, although refused";
    // An empty list is a valid override: no caps, the placeholder in their place, and a reset
    // button to bring the defaults back.
    EXPECT_EQ(caps_of("new_folder"), 0u);
    EXPECT_NE(find(ElementId("key-none", "new_folder")), nullptr);
    EXPECT_TRUE(shows_reset("new_folder"));
    EXPECT_FALSE(shows_reset("go_forward"));
    EXPECT_EQ(found("key-reset-go_back").accessible_name, "Reset");
    EXPECT_EQ(found("key-go_back").accessible_name, "Back");
    EXPECT_TRUE(drawn("KEYBOARD"));
    EXPECT_TRUE(drawn("Tabs and panels"));

    // With overrides the map button sits in the middle and reset all at the right edge.
    const Bounds<float> header = found("shortcuts-header").bounds;
    const Bounds<float> map = found("open-shortcut-map").bounds;
    const Bounds<float> reset_all = found("keys-reset-all").bounds;
    EXPECT_EQ(right_of(reset_all), right_of(header));
    EXPECT_LE(right_of(map), reset_all.origin.x);
    EXPECT_GE(map.origin.x, right_of(found("shortcuts-titles").bounds));
    EXPECT_EQ(found("open-shortcut-map").accessible_name, "Shortcut map");
}

TEST_F(ShortcutsEditor, RecordingGoBackStoresClearsAndCancels) {
    ASSERT_TRUE(open_editor());
    EXPECT_EQ(find("keys-reset-all"), nullptr);
    // Without overrides there is no reset-all button, and the map button takes the right edge of
    // the header.
    EXPECT_EQ(right_of(found("open-shortcut-map").bounds), right_of(found("shortcuts-header").bounds));

    click("key-go_back");
    EXPECT_NE(find("key-recording"), nullptr);
    EXPECT_EQ(find("key-plain-hint"), nullptr) << "a window-wide action";
    // A modifier alone, and a key the platform could not name, change nothing.
    input(uikit::ModifiersChangedEvent{shift()});
    press_key("");
    EXPECT_EQ(w().settings_page->shortcut_editing, "go_back");

    // Ctrl and the platform key stay distinct when stored: the default is "cmd-[", so "ctrl-["
    // counts as a change and is written as an override.
    press_key("[", ctrl());
    EXPECT_FALSE(w().settings_page->shortcut_editing);
    EXPECT_EQ(saved_keys(), (Overrides{{"go_back", {"ctrl-["}}}));
    EXPECT_EQ(w().status_message, "Back is now Ctrl+[");
    EXPECT_TRUE(shows_reset("go_back"));
    EXPECT_NE(find("keys-reset-all"), nullptr);
    EXPECT_LE(right_of(found("open-shortcut-map").bounds), found("keys-reset-all").bounds.origin.x);

    // The default string again: the override goes.
    record("go_back", "[", super());
    EXPECT_EQ(saved_keys(), Overrides{});
    EXPECT_FALSE(shows_reset("go_back"));

    // Cleared because the line still carries the message of an earlier recording, which would hide
    // whether the cancelled one says anything.
    w().status_message.clear();
    const ino_t before = inode();
    record("go_back", "escape");
    EXPECT_FALSE(w().settings_page->shortcut_editing);
    EXPECT_EQ(w().status_message, "");
    EXPECT_EQ(inode(), before) << "nothing written";

    // Clearing stores an empty list. Dropping the entry instead would bring back the default
    // "cmd-[".
    record("go_back", "backspace");
    EXPECT_EQ(saved_keys(), (Overrides{{"go_back", {}}}));
    EXPECT_EQ(w().status_message, "Back has no shortcut now");
    EXPECT_NE(find(ElementId("key-none", "go_back")), nullptr);
    EXPECT_TRUE(keys_of("go_back").empty());

    // Escape cancels only when pressed alone; with Shift it is a key like others and can be bound.
    record("go_back", "escape", shift());
    EXPECT_EQ(saved_keys(), (Overrides{{"go_back", {"shift-escape"}}}));
    EXPECT_EQ(keys_of("go_back"), std::vector<std::string>{"shift-escape"});
    EXPECT_EQ(w().status_message, "Back is now Shift+ESCAPE");
}

TEST_F(ShortcutsEditor, WhileRecordingBoundKeysRunNothingAndTurnIntoConflicts) {
    ASSERT_TRUE(open_editor());
    // Two of the holders work window-wide or on a selection and two move through the list, with
    // and without modifiers, so that neither route gets a key ahead of the recording.
    const std::vector<std::tuple<std::string, Modifiers, std::string>> cases = {
        {"f", ctrl(), "search"}, {"f2", {}, "rename"}, {"down", {}, "move_down"}, {"left", {}, "move_left"}};
    for (const auto& [key, modifiers, holder] : cases) {
        SCOPED_TRACE(key);
        // A conflict waits for an answer without storing anything, and the next recording replaces
        // it. That is why four of them in a row still leave the overrides empty.
        record("go_forward", key, modifiers);
        // The first case presses the key of the search action: had its binding run, the field
        // would be active now.
        EXPECT_FALSE(w().search_field->active);
        EXPECT_TRUE(w().settings_open);
        EXPECT_EQ(notice().kind, Notice::Kind::conflict);
        EXPECT_EQ(notice().other, holder);
    }
    EXPECT_EQ(saved_keys(), Overrides{});
}

TEST_F(ShortcutsEditor, ThePlainKeyHintShowsOnlyForListActions) {
    ASSERT_TRUE(open_editor());
    click("key-move_down");
    ASSERT_NE(find("key-plain-hint"), nullptr);
    EXPECT_TRUE(drawn("Without Ctrl or Alt it works only in the list."));
    EXPECT_TRUE(inside(found("key-plain-hint").bounds, found(ElementId("shortcut-row", "move_down")).bounds));
    // Clicking another row moves the recording there directly, with no escape in between, and the
    // hint has to follow the new action.
    click("key-go_back");
    EXPECT_EQ(find("key-plain-hint"), nullptr);
}

TEST_F(ShortcutsEditor, TheSystemsKeysAreRefusedWithANoticeThatOutlivesThePage) {
    ASSERT_TRUE(open_editor());
    for (const bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        act([dark](QuillonWindow& win, Window&, auto&) {
            win.theme = dark ? settings::Theme::dark : settings::Theme::light;
        });
        const ino_t before = inode();
        // Both passes expect the same sentence, so the second would pass on the first one's text
        // if the record were not cleared.
        forget_texts();
        record("go_back", "q", super());
        EXPECT_EQ(notice(), (Notice{Notice::Kind::reserved, "go_back", "cmd-q", {}}));
        ASSERT_NE(find("key-notice"), nullptr);
        EXPECT_TRUE(inside(found("key-notice").bounds, found(ElementId("shortcut-row", "go_back")).bounds));
        EXPECT_TRUE(drawn("Ctrl+Q belongs to the system and always does the same."));
        const std::vector<uikit::Hsla> colours = glyph_colours("key-notice");
        // Guards the loop below, which would pass without a single comparison if no glyph were
        // found.
        ASSERT_FALSE(colours.empty());
        const uikit::Hsla want = uikit::to_hsla(uikit::rgb8(dark ? 0x5EA1C9 : 0x36769E));
        for (const uikit::Hsla& c : colours) EXPECT_EQ(c, want);
        EXPECT_EQ(find("key-take"), nullptr) << "no buttons of its own";
        EXPECT_EQ(saved_keys(), Overrides{});
        EXPECT_EQ(inode(), before);
        EXPECT_EQ(w().status_message, "");
    }

    // Left and opened again, by the back button and by closing the whole page.
    click("settings-back");
    click("open-keyboard");
    EXPECT_NE(find("key-notice"), nullptr);
    // The first press closes the settings and the second opens them again, outside the editor,
    // which therefore has to be entered once more. The notice survives because it is kept in the
    // window's page record and not in the view.
    press_key(",", ctrl());
    press_key(",", ctrl());
    click("open-keyboard");
    EXPECT_NE(find("key-notice"), nullptr);

    // Recording again drops it; so does a reset.
    click("key-go_forward");
    EXPECT_EQ(find("key-notice"), nullptr);
    // Ends the recording that the click on go_forward began, before the next one starts.
    press_key("escape");
    // Ctrl with Q is refused just as the platform key with Q was above.
    record("go_back", "q", ctrl());
    ASSERT_NE(find("key-notice"), nullptr);
    record("go_forward", "f9");
    ASSERT_TRUE(shows_reset("go_forward"));
    // Recording f9 removed the notice, so it is raised again to give the reset something to clear.
    // The reset belongs to go_forward and the notice to go_back: it goes whichever of the two rows
    // is reset.
    record("go_back", "q", ctrl());
    click("key-reset-go_forward");
    EXPECT_TRUE(notice().is_none());
    EXPECT_EQ(saved_keys(), Overrides{});
}

TEST_F(ShortcutsEditor, AConflictIsSettledByTakingTheKeysOrKeepingBoth) {
    ASSERT_TRUE(open_editor());
    record("new_tab", "k", ctrl());
    // The holder's default is "cmd-k" and the pressed key is "ctrl-k". The two are stored
    // differently but clash, so the comparison treats Ctrl and the platform key as one. The notice
    // keeps the string as it was recorded.
    EXPECT_EQ(notice(), (Notice{Notice::Kind::conflict, "new_tab", "ctrl-k", "connect"}));
    ASSERT_NE(find("key-notice"), nullptr);
    EXPECT_TRUE(inside(found("key-take").bounds, found(ElementId("shortcut-row", "new_tab")).bounds));
    EXPECT_TRUE(drawn("Ctrl+K is already used by Connect to server."));
    EXPECT_EQ(found("key-take").accessible_name, "Use it here");
    EXPECT_EQ(found("key-keep").accessible_name, "Keep both as they were");
    EXPECT_EQ(found("key-take").bounds.size.height, 22);
    EXPECT_EQ(saved_keys(), Overrides{}) << "nothing stored before an answer";
    EXPECT_EQ(w().status_message, "");

    click("key-keep");
    EXPECT_TRUE(notice().is_none());
    EXPECT_EQ(saved_keys(), Overrides{});
    EXPECT_EQ(keys_of("connect"), std::vector<std::string>{"cmd-k"});

    record("new_tab", "k", ctrl());
    // Taking the key changes two actions at once: connect loses its only key and is stored with an
    // empty list, and new_tab gets "ctrl-k". An override replaces the whole list, so new_tab's
    // default "cmd-t" is gone as well.
    click("key-take");
    EXPECT_TRUE(notice().is_none());
    EXPECT_EQ(saved_keys(), (Overrides{{"connect", {}}, {"new_tab", {"ctrl-k"}}}));
    EXPECT_EQ(w().status_message, "New tab is now Ctrl+K");
    EXPECT_TRUE(keys_of("connect").empty());
    EXPECT_EQ(keys_of("new_tab"), std::vector<std::string>{"ctrl-k"});
    EXPECT_EQ(settings::binding_for(w().bindings, "k", ctrl(), false), settings::find_default_binding("new_tab")->id);
    // The menus were installed again with the new key.
    EXPECT_EQ(uikit::keymap(t.app()).keystroke_for_action(
                  window::commands::RunCommand{settings::find_default_binding("new_tab")->id}),
              settings::parse_binding_keys("ctrl-k"));

    // A second key of the other action stays with it.
    record("go_back", "backspace", ctrl());
    EXPECT_EQ(notice().other, "delete_selection");
    click("key-take");
    // The holder had two keys by default. The taken one is removed and the other written out as an
    // override, which leaves a single cap in its row.
    EXPECT_EQ(saved_keys().at("delete_selection"), std::vector<std::string>{"cmd-delete"});
    EXPECT_EQ(saved_keys().at("go_back"), std::vector<std::string>{"ctrl-backspace"});
    EXPECT_EQ(caps_of("delete_selection"), 1u);

    // Clicking another row drops the prompt.
    record("go_forward", "a", ctrl());
    EXPECT_EQ(notice().other, "select_all");
    ASSERT_NE(find("key-take"), nullptr);
    // This click starts a recording for move_up, and starting one discards the unanswered
    // conflict.
    click("key-move_up");
    EXPECT_TRUE(notice().is_none());
    EXPECT_EQ(find("key-take"), nullptr);
}

TEST(ShortcutKeySpaces, AKeystrokeConflictsOnlyWithinItsKeySpace) {
    // No overrides, so the holders expected below are those of the default table.
    const settings::EffectiveBindings bindings = settings::effective_bindings({});
    struct Case {
        std::string_view action;
        std::string_view keys;
        std::optional<std::string_view> holder;
    };
    // Window-wide and list actions share one key space, and the search field has its own.
    // Select-all shows both: Ctrl or the platform key with A belongs to select_all for go_back,
    // but to search_select_all for search_home. An unknown action has no key space and conflicts
    // with nothing.
    const Case cases[] = {
        {"go_back", "ctrl-a", "select_all"},  // not search_select_all
        {"copy_items", "cmd-t", "new_tab"},   // a list action against a window-wide one
        {"new_tab", "down", "move_down"},     // and the other way round
        {"go_back", "cmd-[", std::nullopt},   // its own keys
        {"go_back", "alt-f9", std::nullopt},  // nobody's
        {"search_home", "cmd-a", "search_select_all"},
        {"search_home", "cmd-t", std::nullopt},  // window keys do not count for the field
        {"no_such_action", "cmd-t", std::nullopt},
    };
    // The parsed keys are dereferenced without a test, so each string in the table must be one
    // that parse_binding_keys accepts.
    for (const Case& c : cases)
        EXPECT_EQ(settings::shortcuts::conflicting_action(bindings, c.action, *settings::parse_binding_keys(c.keys)),
                  c.holder)
            << c.action << " " << c.keys;
}

TEST(ShortcutKeyStrings, ModifiersAreWrittenInTheirOrderBeforeTheKey) {
    Modifiers all;
    all.ctrl = all.alt = all.shift = all.platform = all.function = true;
    // The function modifier has no place in a key string: alone with k it gives "k", and with all
    // five held only four are written.
    Modifiers fn;
    fn.function = true;
    const std::pair<Modifiers, std::string_view> cases[] = {
        {{}, "k"}, {ctrl(), "ctrl-k"}, {super(), "cmd-k"}, {all, "ctrl-alt-shift-cmd-k"}, {fn, "k"}};
    for (const auto& [modifiers, want] : cases)
        EXPECT_EQ(settings::shortcuts::recorded_key_string(uikit::KeyDownEvent{"k", modifiers, std::nullopt, false}),
                  want);
}

TEST_F(ShortcutsEditor, TheRebuildLogsRefusedOverridesAndTheirActionsKeepTheirKeys) {
    ASSERT_TRUE(open_editor("[keys]\ngo_back = [\"ctrl-q\"]\ntoggle_theme = [\"cmd-g\"]\n"));
    EXPECT_EQ(keys_of("go_back"), std::vector<std::string>{"cmd-["});
    EXPECT_TRUE(keys_of("toggle_theme").empty()) << "cycle_group, earlier in the table, holds cmd-g";
    EXPECT_NE(find(ElementId("key-none", "toggle_theme")), nullptr);
    EXPECT_TRUE(shows_reset("toggle_theme"));

    // Starts after the editor is open, so the warnings found below come from the rebuild that the
    // next recording causes and not from loading the settings.
    log::ScopedLogCapture capture(log::Level::Warn);
    // Recording for an unrelated action is enough, because the bindings are rebuilt as a whole and
    // each refused override is reported again.
    record("go_forward", "f9");
    EXPECT_TRUE(capture.contains("settings: [keys] go_back: \"ctrl-q\" is reserved", "quillon::shortcuts"));
    EXPECT_TRUE(capture.contains("settings: [keys] toggle_theme: \"cmd-g\" is already in use", "quillon::shortcuts"));
    EXPECT_EQ(saved_keys(), (Overrides{{"go_back", {"ctrl-q"}}, {"go_forward", {"f9"}}, {"toggle_theme", {"cmd-g"}}}))
        << "refused overrides stay stored";
    EXPECT_EQ(keys_of("go_back"), std::vector<std::string>{"cmd-["});
}

TEST_F(ShortcutsEditor, ResetsRemoveOverridesAndTheNoticeButNotARecording) {
    ASSERT_TRUE(open_editor("[keys]\ngo_back = [\"ctrl-[\"]\ngo_forward = [\"f9\"]\n"));
    // The refused key leaves the stored "ctrl-[" as it was, so the row still has an override and a
    // reset button to click.
    record("go_back", "q", ctrl());
    ASSERT_FALSE(notice().is_none());
    click("key-reset-go_back");
    EXPECT_TRUE(notice().is_none());
    EXPECT_EQ(saved_keys(), (Overrides{{"go_forward", {"f9"}}}));
    EXPECT_FALSE(shows_reset("go_back"));

    // The recording is on one row and the reset on another. The reset must rewrite the settings
    // without ending the recording.
    click("key-move_down");
    click("key-reset-go_forward");
    EXPECT_EQ(w().settings_page->shortcut_editing, "move_down") << "the other row still records";
    EXPECT_NE(find("key-recording"), nullptr);
    EXPECT_EQ(saved_keys(), Overrides{});
    press_key("escape");

    // Two overrides, so that a reset removing just one of them would be noticed.
    record("go_forward", "f9");
    record("go_back", "f10");
    const ino_t before = inode();
    click("keys-reset-all");
    EXPECT_EQ(saved_keys(), Overrides{});
    EXPECT_NE(inode(), before);
    EXPECT_EQ(find("keys-reset-all"), nullptr);
    EXPECT_FALSE(shows_reset("go_back"));

    // With nothing to reset the settings are still written, without a keys table.
    const ino_t again = inode();
    // Called directly because the button is not shown when there are no overrides.
    act([](QuillonWindow& win, Window&, auto& cx) { app::window::keys::reset_all_shortcuts(win, cx); });
    EXPECT_NE(inode(), again);
    EXPECT_EQ(read_file(settings_file()).find("[keys]"), std::string::npos);
}

TEST_F(ShortcutsEditor, ResetAllWithAConflictShownLeavesOnlyTheDefaults) {
    ASSERT_TRUE(open_editor("[keys]\ngo_forward = [\"f9\"]\n"));
    record("new_tab", "k", ctrl());
    ASSERT_EQ(notice().kind, Notice::Kind::conflict);
    ASSERT_NE(find("key-notice"), nullptr);
    click("keys-reset-all");
    EXPECT_TRUE(notice().is_none());
    EXPECT_EQ(find("key-notice"), nullptr);
    EXPECT_EQ(saved_keys(), Overrides{});
    // Three roles: an action that had an override, the one that asked for the key, and the one
    // that holds it.
    for (const char* action : {"go_forward", "new_tab", "connect"}) {
        SCOPED_TRACE(action);
        const auto defaults = settings::find_default_binding(action)->keys();
        EXPECT_EQ(keys_of(action), std::vector<std::string>(defaults.begin(), defaults.end()));
    }
}

TEST_F(ShortcutsEditor, AKeyTheBindingsCannotTakeIsRefusedBeforeAnythingIsStored) {
    ASSERT_TRUE(open_editor("[keys]\ngo_forward = [\"f9\"]\n"));
    const ino_t before = inode();
    // The refusal comes before the save, so the file, the status line and the bindings all have to
    // stay as they were, the existing override of go_forward included.
    record("go_back", "keypad enter");
    EXPECT_FALSE(w().settings_page->shortcut_editing);
    EXPECT_EQ(notice(), (Notice{Notice::Kind::unusable, "go_back", "keypad enter", {}}));
    EXPECT_EQ(saved_keys(), (Overrides{{"go_forward", {"f9"}}}));
    EXPECT_EQ(inode(), before) << "nothing written";
    EXPECT_EQ(w().status_message, "") << "no word of success";
    EXPECT_EQ(keys_of("go_back"), std::vector<std::string>{"cmd-["});
    EXPECT_FALSE(shows_reset("go_back"));
    ASSERT_NE(find("key-notice"), nullptr);
    EXPECT_TRUE(inside(found("key-notice").bounds, found(ElementId("shortcut-row", "go_back")).bounds));
    EXPECT_TRUE(drawn("KEYPAD ENTER can't be used as a shortcut."));
    // The same colour as the reserved-key notice in the light theme.
    for (const uikit::Hsla& c : glyph_colours("key-notice")) EXPECT_EQ(c, uikit::to_hsla(uikit::rgb8(0x36769E)));

    // The sentence differs from the one before by its modifier, so the earlier text cannot satisfy
    // this check and nothing needs clearing.
    record("go_back", "keypad enter", ctrl());
    EXPECT_TRUE(drawn("Ctrl+KEYPAD ENTER can't be used as a shortcut."));
}

TEST_F(ShortcutsEditor, LeavingThePageAnyWayEndsTheRecording) {
    ASSERT_TRUE(open_editor());
    // A sidebar place: the next key typed goes to the list.
    click("key-go_back");
    click("place-home");
    ASSERT_FALSE(w().settings_open);
    // Had the recording outlived the page, this key would have been stored for go_back.
    press_key("a");
    EXPECT_FALSE(w().settings_page->shortcut_editing);
    EXPECT_EQ(saved_keys(), Overrides{});
    EXPECT_TRUE(notice().is_none());

    // Closing the page, and the back button.
    press_key(",", ctrl());
    click("open-keyboard");
    click("key-go_back");
    // Called directly, because Ctrl+comma would be taken as the key to record while a recording
    // runs.
    act([](QuillonWindow& win, Window& window, auto& cx) { app::window::toggle_settings(win, window, cx); });
    EXPECT_FALSE(w().settings_page->shortcut_editing);
    press_key(",", ctrl());
    click("open-keyboard");
    click("key-go_back");
    click("settings-back");
    EXPECT_FALSE(w().settings_page->shortcut_editing);

    // The shortcut map takes the keys over the page.
    click("open-keyboard");
    click("key-go_back");
    click("open-shortcut-map");
    EXPECT_FALSE(w().settings_page->shortcut_editing);
    // With the map open over the editor the key must reach neither the overrides nor a notice.
    press_key("c");
    EXPECT_EQ(saved_keys(), Overrides{});
    EXPECT_TRUE(notice().is_none());
}

}  // namespace
}  // namespace quillon::app::testing
