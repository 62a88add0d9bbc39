// The popup menu's model: highlight moves, the letter jump, sizes, the safe triangle and
// the submenu commands.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings/keybindings.h"
#include "app/window/commands/overlay_menu.h"

namespace quillon::app::window {
namespace {

using Item = commands::OverlayMenuItem;

// Builds an entry whose command is a fixed "copy_items" call without a payload, so the tests below
// vary only what they check: the label and the enabled flag. The flag is set afterwards because
// Item::entry takes just the label and the command.
Item entry(std::string label, bool enabled = true) {
    Item item = Item::entry(std::move(label), commands::command_call("copy_items"));
    item.enabled = enabled;
    return item;
}

// The anchor is a fixed point, since tests using this helper look at rows and highlights and not
// at the place of the menu.
commands::OverlayMenu menu_of(std::vector<Item> items) {
    return commands::overlay_menu_of(std::move(items), {10, 20});
}

// Reads the scroll request that a highlight move leaves on the menu's scroll handle. These tests
// draw no frame that could use the request up, so the row index can be read directly. The result
// is nullopt when nothing has asked for a scroll.
std::optional<std::size_t> pending_reveal(const commands::OverlayMenu& menu) {
    const auto& pending = menu.scroll_handle.state().pending;
    if (!pending) return std::nullopt;
    return pending->index;
}

TEST(OverlayMenuModel, NewMenuHoldsPlainEnabledEntriesAndNoHighlight) {
    const commands::OverlayMenu menu = commands::new_overlay_menu(
        {{"Open", commands::command_call("open_item", commands::payload::Entry{"/w/a", true})},
         {"Copy", commands::command_call("copy_items")}},
        {5, 6});
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].label, "Open");
    EXPECT_EQ(menu.items[0].command,
              commands::CommandCall(commands::command_call("open_item", commands::payload::Entry{"/w/a", true})));
    EXPECT_TRUE(menu.items[1].enabled);
    EXPECT_FALSE(menu.items[1].checked || menu.items[1].icon || menu.items[1].shortcut);
    EXPECT_FALSE(menu.highlighted);
    EXPECT_FALSE(menu.submenu || menu.submenu_focused);
    EXPECT_EQ(menu.anchor, (uikit::Point<float>{5, 6}));
}

// Covers two ways to have nothing to select: entries that are all disabled, and rows that are not
// entries at all. An edge jump clears the highlight in both, while a step or a letter leaves it
// where it was, even on a row that can't be chosen.
TEST(OverlayMenuModel, NothingSelectableClearsOnEdgesAndIgnoresMovesAndLetters) {
    for (std::vector<Item> items : {std::vector<Item>{entry("Copy", false), entry("Cut", false)},
                                    std::vector<Item>{Item::heading("Copy"), Item::separator()}}) {
        commands::OverlayMenu menu = menu_of(items);
        // The highlight is put on an unselectable row by hand. Starting from an empty highlight,
        // the check that the edge jump clears it would pass even if the jump did nothing.
        menu.highlighted = 0;
        commands::menu_highlight_edge(menu, true);
        EXPECT_FALSE(menu.highlighted);
        menu.highlighted = 1;
        commands::menu_highlight_edge(menu, false);
        EXPECT_FALSE(menu.highlighted);

        menu.highlighted = 1;
        commands::menu_move_highlight(menu, 1);
        commands::menu_move_highlight(menu, -1);
        // "Copy" and "Cut" both start with this letter, and so does the heading "Copy", so the
        // highlight stays at 1 only if disabled entries and headings are left out of the search.
        commands::menu_jump_to_letter(menu, U'c');
        EXPECT_EQ(menu.highlighted, 1u);
        EXPECT_FALSE(commands::menu_highlighted_command(menu));
    }
}

TEST(OverlayMenuModel, MovesWrapAmongEnabledEntriesAndRevealTheRow) {
    // 0 heading, 1 A, 2 disabled, 3 separator, 4 B, 5 C
    commands::OverlayMenu menu =
        menu_of({Item::heading("Head"), entry("A"), entry("Off", false), Item::separator(), entry("B"), entry("C")});
    // With no highlight, a step down takes the first enabled entry. That is row 1, as row 0 is a
    // heading. The next step goes from 1 to 4, over the disabled row 2 and the separator at 3.
    commands::menu_move_highlight(menu, 1);
    EXPECT_EQ(menu.highlighted, 1u);
    EXPECT_EQ(pending_reveal(menu), 1u);
    commands::menu_move_highlight(menu, 1);
    EXPECT_EQ(menu.highlighted, 4u);
    EXPECT_EQ(pending_reveal(menu), 4u);
    // Two steps with one check: 4 to 5, then 5 past the end and over the heading to 1.
    commands::menu_move_highlight(menu, 1);
    commands::menu_move_highlight(menu, 1);
    EXPECT_EQ(menu.highlighted, 1u);  // the last wraps to the first
    commands::menu_move_highlight(menu, -1);
    EXPECT_EQ(menu.highlighted, 5u);  // the first wraps to the last

    commands::OverlayMenu up = menu_of({entry("A"), entry("B"), entry("C", false)});
    commands::menu_move_highlight(up, -1);
    EXPECT_EQ(up.highlighted, 1u);  // nothing highlighted: Up gives the last enabled
    up.highlighted = 2;             // a disabled row counts as no highlight
    commands::menu_move_highlight(up, 1);
    EXPECT_EQ(up.highlighted, 0u);

    // False asks for the bottom edge. The result is row 1 and not row 2, because the edge is the
    // last enabled entry and not the last row.
    commands::menu_highlight_edge(up, false);
    EXPECT_EQ(up.highlighted, 1u);
    commands::menu_highlight_edge(up, true);
    EXPECT_EQ(up.highlighted, 0u);
    EXPECT_EQ(pending_reveal(up), 0u);
}

// When the only enabled entry is also the next, the previous and the next match for its letter,
// each search has to come back round to the row it started from instead of ending with no
// highlight.
TEST(OverlayMenuModel, OneEnabledEntryStaysHighlighted) {
    commands::OverlayMenu menu = menu_of({entry("Off", false), entry("Open"), Item::separator()});
    // The first round starts without a highlight and the later ones start on row 1, so both the
    // first selection and the wrap onto the same row are covered.
    for (int step = 0; step < 3; ++step) {
        commands::menu_move_highlight(menu, 1);
        EXPECT_EQ(menu.highlighted, 1u);
        commands::menu_move_highlight(menu, -1);
        EXPECT_EQ(menu.highlighted, 1u);
        commands::menu_jump_to_letter(menu, U'o');
        EXPECT_EQ(menu.highlighted, 1u);
    }
}

TEST(OverlayMenuModel, LetterJumpCyclesThroughMatchesInEitherCase) {
    for (char32_t typed : {U'c', U'C'}) {
        // The matches for "c" are rows 0, 1 and 3. Each press searches on from the current
        // highlight, so four presses give 0, 1, 3 and then 0 again, passing over "Open" at row 2.
        commands::OverlayMenu menu = menu_of({entry("Copy"), entry("Cut"), entry("Open"), entry("Compress")});
        std::vector<std::size_t> seen;
        for (int press = 0; press < 4; ++press) {
            commands::menu_jump_to_letter(menu, typed);
            // 99 lies outside the four rows, so a press that highlights nothing shows up in the
            // compared list as a number no match could give.
            seen.push_back(menu.highlighted.value_or(99));
        }
        EXPECT_EQ(seen, (std::vector<std::size_t>{0, 1, 3, 0}));
        EXPECT_EQ(pending_reveal(menu), 0u);
    }
}

TEST(OverlayMenuModel, LetterJumpFoldsBeyondAsciiAndSkipsDisabledMatches) {
    // The labels probe the edges of case folding. "×" is U+00D7, in the middle of the Latin-1
    // capitals, but it is no letter: adding the usual 0x20 would turn it into "÷", U+00F7. "ß" is
    // already lower case and must match itself.
    commands::OverlayMenu menu = menu_of({entry("Édition"), entry("×2"), entry("cut", false), entry("ßig")});
    for (char32_t typed : {U'é', U'É'}) {
        menu.highlighted.reset();
        commands::menu_jump_to_letter(menu, typed);
        EXPECT_EQ(menu.highlighted, 0u);
    }
    // The highlight is cleared before these jumps because a jump without a match leaves the old
    // highlight alone, and an earlier result could then be taken for a new one.
    menu.highlighted.reset();
    commands::menu_jump_to_letter(menu, U'×');
    EXPECT_EQ(menu.highlighted, 1u);
    menu.highlighted.reset();
    commands::menu_jump_to_letter(menu, U'x');
    EXPECT_FALSE(menu.highlighted);
    commands::menu_jump_to_letter(menu, U'C');
    EXPECT_FALSE(menu.highlighted);  // the only match is disabled
    commands::menu_jump_to_letter(menu, U'ß');
    EXPECT_EQ(menu.highlighted, 3u);

    EXPECT_EQ(commands::menu_fold(U'A'), U'a');
    // "Þ" is U+00DE, the last Latin-1 capital, and its lower case is U+00FE, so this checks the
    // upper end of that range.
    EXPECT_EQ(commands::menu_fold(U'Þ'), U'þ');
    EXPECT_EQ(commands::menu_fold(U'×'), U'×');
    EXPECT_EQ(commands::menu_fold(U'Ω'), U'ω');
    EXPECT_EQ(commands::menu_fold(U'İ'), U'i');  // several lower-case characters: the first counts
    // An empty label has no first character to compare, so it matches no letter. The heading on
    // the next line does begin with the letter but is refused because it is not an entry.
    EXPECT_FALSE(commands::menu_label_starts_with({entry("")}, U'a', 0));
    EXPECT_FALSE(commands::menu_label_starts_with({Item::heading("Apps")}, U'a', 0));
}

TEST(OverlayMenuModel, HighlightedCommandNeedsAnEnabledEntryInRange) {
    commands::OverlayMenu menu = menu_of({entry("A"), entry("B", false), Item::separator()});
    EXPECT_FALSE(commands::menu_highlighted_command(menu));
    menu.highlighted = 0;
    EXPECT_EQ(commands::menu_highlighted_command(menu), commands::CommandCall(commands::command_call("copy_items")));
    // Row 1 is disabled, row 2 is a separator and row 7 is past the three items. A highlight that
    // points to any of them has to give no command, and an index past the end must not be used to
    // read the items.
    for (std::size_t row : {1u, 2u, 7u}) {
        menu.highlighted = row;
        EXPECT_FALSE(commands::menu_highlighted_command(menu)) << row;
    }
}

// The submenu is held through a unique_ptr, so copying a menu has to build a second child and not
// share the first. The tests compare the two child pointers for that, and then close the
// original's submenu to see that the copy still has its own.
TEST(OverlayMenuModel, CopiesCarryTheSubmenuAndClosingItDropsTheKeyboard) {
    commands::OverlayMenu menu = menu_of({entry("A")});
    menu.submenu =
        commands::OverlayMenu::Submenu{0, std::make_unique<commands::OverlayMenu>(menu_of({entry("Inner")}))};
    menu.submenu_focused = true;
    // Taken while the submenu is open; the close below must act on the original alone.
    const commands::OverlayMenu copy = menu;
    ASSERT_TRUE(copy.child());
    EXPECT_NE(copy.child(), menu.child());
    EXPECT_EQ(copy.child()->items[0].label, "Inner");
    commands::close_submenu(menu);
    // Closing also clears submenu_focused. If it stayed true, the menu would claim that the
    // keyboard is in a submenu that is gone.
    EXPECT_FALSE(menu.submenu || menu.submenu_focused);
    EXPECT_TRUE(copy.child());
}

// The expected width of a row is 7.4 per label character plus 48. A shortcut adds 7 per character
// plus 16, an icon adds 24 and a command that opens a submenu adds 20. The widest row counts, held
// between 260 and 420. "Copy" with "Ctrl+C" comes to 29.6 + 48 + 42 + 16 = 135.6, so it gets 260.
TEST(OverlayMenuModel, WidthEstimates) {
    Item copy = entry("Copy");
    copy.shortcut = "Ctrl+C";
    Item both = copy;
    both.icon = commands::MenuColorDot{};
    both.command = commands::command_call("tags_menu", commands::payload::Items{{}});
    Item submenu_only =
        Item::entry("Copy", commands::command_call("open_with_menu", commands::payload::Entry{{}, true}));
    const struct {
        std::vector<Item> items;
        float width;
    } cases[] = {
        {{entry("Open")}, 260},
        {{entry(std::string(60, 'x'))}, 420},
        {{Item::heading(std::string(40, 'x'))}, 344},  // 40 × 7.4 + 48
        {{Item::separator(), Item::separator()}, 260},
        {{}, 260},
        {{copy}, 260},  // 135.6
        {{both}, 260},  // 179.6
        {{Item::entry(std::string(28, 'x'),
                      commands::command_call("open_with_menu", commands::payload::Entry{{}, true}))},
         28 * 7.4f + 48 + 20},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(commands::context_menu_width(c.items), c.width) << c.items.size();
    // The sums the bounds hide.
    Item wide = copy;
    // Thirty characters bring the sum to 222 + 48 + 42 + 16 = 328, between the two bounds, so the
    // share of the shortcut becomes visible.
    wide.label = std::string(30, 'x');
    EXPECT_FLOAT_EQ(commands::context_menu_width({wide}), 30 * 7.4f + 48 + 6 * 7 + 16);
    wide.icon = commands::MenuImage{"/a.png", nullptr};
    wide.command = commands::command_call("assistant_folder_menu", commands::payload::Items{{}});
    // The icon and the submenu command raise 328 to 372, still below the upper bound of 420, so
    // neither addition is cut off.
    EXPECT_FLOAT_EQ(commands::context_menu_width({wide}), 30 * 7.4f + 48 + 6 * 7 + 16 + 24 + 20);
    // Characters, not bytes.
    EXPECT_FLOAT_EQ(commands::context_menu_width({entry(std::string(30, 'x'))}),
                    commands::context_menu_width({entry("ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ")}));
}

// An empty menu is 10 high, and entries take 30 each. Two entries with that padding make 70, so
// the separator and the heading account for the other 35 of the 105.
TEST(OverlayMenuModel, HeightSumsTheRows) {
    EXPECT_FLOAT_EQ(commands::menu_height({entry("A"), entry("B"), Item::separator(), Item::heading("H")}), 105);
    EXPECT_FLOAT_EQ(commands::menu_height({}), 10);
}

// The triangle runs from the last pointer position to the near edge of the submenu, which is
// stretched beyond the box at both ends. A pointer inside it counts as heading for the submenu.
// Boundary points belong to the triangle.
TEST(OverlayMenuModel, SafeTriangle) {
    const uikit::Bounds<float> right{{300, 100}, {200, 150}};
    const uikit::Point<float> last{250, 160};
    EXPECT_TRUE(commands::in_safe_triangle(right, last, {290, 160}));
    // At x 290 the pointer has covered 40 of the 50 units to the edge, so the upper side is at 160
    // - 0.8 × 75 = 100. A y of 90 is above that and falls outside.
    EXPECT_FALSE(commands::in_safe_triangle(right, last, {290, 90}));
    EXPECT_FALSE(commands::in_safe_triangle(right, last, {290, 300}));
    EXPECT_FALSE(commands::in_safe_triangle(right, last, {240, 160}));  // moving away
    // On an edge: the line from the last point to the top corner (300, 85), and the near edge.
    EXPECT_TRUE(commands::in_safe_triangle(right, last, {275, 122.5f}));
    // The box ends at y 250, so a point at 260 is inside only because the near edge reaches past
    // the bottom corner.
    EXPECT_TRUE(commands::in_safe_triangle(right, last, {300, 260}));
    // A pointer that has not moved still counts as inside.
    EXPECT_TRUE(commands::in_safe_triangle(right, last, last));

    // A submenu that opened on the left takes its right edge.
    const uikit::Bounds<float> left{{40, 100}, {200, 150}};
    // This box covers x 40 to 240, so the near edge is at 240 and the pointer approaches from the
    // right. At x 250 the upper side is at 160 - 0.75 × 75 = 103.75, which puts a y of 90 outside.
    const uikit::Point<float> from{280, 160};
    EXPECT_TRUE(commands::in_safe_triangle(left, from, {250, 160}));
    EXPECT_FALSE(commands::in_safe_triangle(left, from, {250, 90}));
    EXPECT_FALSE(commands::in_safe_triangle(left, from, {290, 160}));
}

TEST(OverlayMenuModel, EntriesShowTheCurrentKeyOfTheirAction) {
    const settings::CommandId copy = settings::command_named("copy_items");
    const settings::CommandId trash = settings::command_named("delete_selection");
    // With no overrides, the effective bindings are the defaults. The label is worked out from the
    // bindings passed in, so each case below can hand over a different set for the same entry.
    const settings::EffectiveBindings defaults = settings::effective_bindings({});
    EXPECT_EQ(commands::menu_entry_with_keys(entry("Copy"), copy, defaults).shortcut, "Ctrl+C");
    EXPECT_EQ(commands::menu_entry_with_keys(entry("Delete"), trash, defaults).shortcut, "Ctrl+Backspace");

    // Unbound: no label. Rebound: the next menu built shows the new key.
    EXPECT_FALSE(commands::menu_entry_with_keys(entry("Copy"), copy, settings::effective_bindings({{"copy_items", {}}}))
                     .shortcut);
    // The stored keystroke is written with "cmd", while the label shown to the user says "Ctrl".
    EXPECT_EQ(commands::menu_entry_with_keys(entry("Copy"), copy,
                                             settings::effective_bindings({{"copy_items", {"cmd-shift-y"}}}))
                  .shortcut,
              "Ctrl+Shift+Y");
    // A cleared row hands over to the next row with the same action.
    EXPECT_EQ(
        commands::menu_entry_with_keys(entry("Delete"), trash, settings::effective_bindings({{"delete_selection", {}}}))
            .shortcut,
        settings::keystroke_label("delete"));

    // Headings and separators go through unchanged even though the action passed with them does
    // have a key.
    const Item heading = commands::menu_entry_with_keys(Item::heading("Apps"), copy, defaults);
    EXPECT_EQ(heading.kind, Item::Kind::Heading);
    EXPECT_FALSE(heading.shortcut);
    EXPECT_EQ(commands::menu_entry_with_keys(Item::separator(), copy, defaults).kind, Item::Kind::Separator);
}

TEST(OverlayMenuModel, SubmenuCommands) {
    const commands::CommandCall opens[] = {
        commands::command_call("open_with_menu", commands::payload::Entry{{}, true}),
        commands::command_call("app_menu", commands::payload::Choice{2}),
        commands::command_call("copy_path_menu", commands::payload::Items{{}}),
        commands::command_call("tags_menu", commands::payload::Items{{}}),
        commands::command_call("share_with_menu", commands::payload::Items{{}}),
        commands::command_call("share_menu"),
        commands::command_call("services_menu", commands::payload::Items{{}}),
        commands::command_call("organize_menu", commands::payload::Items{{}}),
        commands::command_call("convert_menu", commands::payload::Items{{}}),
        commands::command_call("workspace_menu", commands::payload::Items{{}}),
        commands::command_call("assistant_selection_menu", commands::payload::Items{{}}),
        commands::command_call("assistant_folder_menu", commands::payload::Items{{}})};
    for (const commands::CommandCall& c : opens) EXPECT_TRUE(commands::opens_submenu(c)) << commands::command_name(c);
    // "kind_app_menu" is in this list although its name ends like those that open a submenu, so
    // the ending of a name does not decide the matter. A new submenu command has to be made known
    // to opens_submenu itself.
    const commands::CommandCall runs[] = {
        commands::command_call("assistant_action",
                               commands::payload::Assistant{commands::AiMenuAction::SummarizeFolder, {}}),
        commands::command_call("pick_type_app", commands::payload::Choice{false, {}}),
        commands::command_call("copy_items"), commands::command_call("kind_app_menu", commands::payload::Choice{0, {}}),
        commands::command_call("open_item", commands::payload::Entry{{}, false})};
    for (const commands::CommandCall& c : runs) EXPECT_FALSE(commands::opens_submenu(c)) << commands::command_name(c);
    // A row's command is the table's, under the table's name.
    const commands::CommandCall remove =
        commands::command_call("delete_workspace_items", commands::payload::Numbered{3, {"/w/a"}});
    EXPECT_EQ(commands::command_name(remove), "delete_workspace_items");
    // The id is the same one that the key bindings look up by name, and the payload has no part in
    // it.
    EXPECT_EQ(remove.id, settings::command_named("delete_workspace_items"));
    EXPECT_EQ(commands::command_call("copy_items").id, settings::command_named("copy_items"));
}

}  // namespace
}  // namespace quillon::app::window
