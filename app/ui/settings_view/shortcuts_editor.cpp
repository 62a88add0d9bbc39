/*
 * Builds the shortcut editor's element tree from the window's state and passes clicks on to
 * app::window::keys. render_shortcuts_editor puts the header first, then a title and a card per
 * group; a card asks shortcut_row for its rows, and a row asks key_area_content and notice_line
 * for the parts that depend on the recording. The functions keep nothing between frames: which row
 * records, which notice stands and which overrides exist are read from w.settings_page,
 * w.settings.keys and w.bindings. A click changes the window through its listener, and the change
 * shows when the tree is next built. w.settings_page must be set before rendering, because the
 * rows dereference it.
 */
#include "app/ui/settings_view/shortcuts_editor.h"

#include <string_view>
#include <utility>
#include <vector>

#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/shortcuts/shortcut_map.h"
#include "app/settings/theme.h"
#include "app/ui/overlays/shortcut_map_overlay.h"
#include "app/window/keys/shortcut_editing.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::Box;
using uikit::ElementId;
using uikit::px;
using uikit::Rgba;
using uikit::Text;
using Notice = app::settings::ShortcutNotice;

// Fixed words, action names and group keys are looked up in the same "shortcuts" section of the
// catalog. They share one set of keys, so an action called "reset" or "title" would collide with
// the editor's own words.
std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "shortcuts", key);
}

// 12 px on a 16 px line: the editor's small texts.
Text small(std::string content, Rgba colour) {
    Text out(std::move(content));
    out.text_size(px(12)).font_weight(400).line_height(px(16)).text_color(colour);
    return out;
}

// The click listeners here test this first, so a click with another button changes nothing.
bool left_click(const uikit::ClickEvent& click) {
    return click.button == uikit::MouseButton::Left;
}

// "Shortcut map" and "Reset all shortcuts".
Box header_button(ElementId id, std::string label, const settings::ThemePalette& palette) {
    Box button;
    // The label is read for the accessible name before the last call of the chain moves it into
    // the visible text. Swapping the two would leave the button without a dependable name. The
    // hover colour is captured by value, so the callback doesn't depend on the palette reference.
    button.id(std::move(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .shrink_0()
        .h(px(26))
        .padding_x(px(8))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
        .child(small(std::move(label), palette.accent_text()));
    return button;
}

uikit::Element header(QuillonWindow& w, const settings::ThemePalette& palette, EditorCx& cx) {
    // A minimum width of 0 lets the titles shrink below their natural width in a narrow row, while
    // the header buttons, which refuse to shrink, keep theirs.
    Box titles;
    titles.id("shortcuts-titles")
        .flex_col()
        .min_w(px(0))
        .child(Text(unicode::to_upper_full(text(w, "title")))
                   .text_size(px(11))
                   .font_weight(500)
                   .line_height(px(14))
                   .text_color(palette.text_muted))
        .child(small(text(w, "note"), palette.text_muted));

    Box map = header_button("open-shortcut-map", text(w, "map_open"), palette);
    map.on_click(
        cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx& ecx, EditorCx& wcx) {
            if (left_click(click)) app::window::keys::open_shortcut_map(self, ecx.window(), wcx);
        }));

    Box row;
    row.id("shortcuts-header")
        .flex_row()
        .items_center()
        .justify_between()
        .child(std::move(titles))
        .child(std::move(map));
    // Offered only while at least one override is stored, the same map that gives single rows
    // their reset button. With no overrides the header holds just the titles and the map button.
    if (!w.settings.keys.empty()) {
        Box reset_all = header_button("keys-reset-all", text(w, "reset_all"), palette);
        reset_all.on_click(
            cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, EditorCx& wcx) {
                if (left_click(click)) app::window::keys::reset_all_shortcuts(self, wcx);
            }));
        row.child(std::move(reset_all));
    }
    return row;
}

// What the key area holds: the recording field, the key caps, or "None".
uikit::Element key_area_content(QuillonWindow& w, const settings::CommandRow& row, bool recording,
                                const settings::ThemePalette& palette) {
    const std::string_view action = row.name;
    // Recording comes before the bindings, so the field replaces the caps even when the action
    // already has keys.
    if (recording) {
        Box field;
        field.id("key-recording")
            .flex_row()
            .items_center()
            .h(px(26))
            .padding_x(px(8))
            .rounded(6)
            .border(1)
            .border_color(palette.accent_text())
            .child(small(text(w, "recording"), palette.accent_text()).whitespace_nowrap());
        return field;
    }
    const std::vector<std::string>& keys = settings::keys_for_action(w.bindings, action);
    if (keys.empty()) return small(text(w, "none"), palette.text_muted).id(ElementId("key-none", std::string(action)));
    // Outlined on the card, without a fill of their own.
    const settings::shortcuts::KeyCapColors colours{Rgba{0, 0, 0, 0}, palette.border};
    Box caps;
    caps.flex_row().items_center().gap(px(4));
    // With two keys this adds cap 0, a "/" and cap 1; with one key no separator appears. The cap's
    // id joins the action and the index, which keeps it distinct from the caps of other rows.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each key is a run of caps, so two keys are told apart as on the shortcut map.
        if (i > 0) caps.child(small("/", palette.text_faint));
        components::KeyCaps cap = overlays::key_caps(keys[i], colours, palette.text);
        cap.id(ElementId("key-cap-" + std::string(action), i));
        caps.child(std::move(cap));
    }
    return caps;
}

// The notice under the row whose recording ended in it.
uikit::Element notice_line(QuillonWindow& w, const Notice& notice, const settings::ThemePalette& palette,
                           EditorCx& cx) {
    const Rgba colour = shortcut_notice_colour(w.theme == settings::Theme::dark);
    const std::string keys = settings::keystroke_label(notice.keys);
    Box line;
    line.id("key-notice-line").flex_row().flex_wrap().items_center().gap(px(8)).pt(px(4));
    // The kind picks the whole content of the line. For none, the line begun above is dropped and
    // an empty element returned, which the caller tests for before adding it.
    switch (notice.kind) {
        case Notice::Kind::none:
            return {};
        case Notice::Kind::reserved:
        case Notice::Kind::unusable: {
            // Only reserved and unusable reach this case, so whatever isn't reserved takes the
            // "not_a_key" wording. A new kind sharing the case would get that wording too.
            const std::string_view key = notice.kind == Notice::Kind::reserved ? "reserved" : "not_a_key";
            line.child(small(settings::fill_placeholder(text(w, key), "{keys}", keys), colour).id("key-notice"));
            break;
        }
        case Notice::Kind::conflict: {
            // notice.other is an action name, so it goes through the catalog and the user reads
            // the action's label. The result still holds {keys}, which the next call fills.
            const std::string said = settings::fill_placeholder(text(w, "conflict"), "{other}", text(w, notice.other));
            line.child(small(settings::fill_placeholder(said, "{keys}", keys), colour).id("key-notice"));
            // The two answers carry no action: their listeners pass only the window, so the
            // pending conflict has to be known from there. The fixed ids rely on one notice being
            // shown at a time, which holds because the page has a single shortcut_notice tied to
            // one action.
            Box take = notice_button("key-take", text(w, "replace"), palette.accent_text(), palette.surface_hover());
            take.on_click(
                cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, EditorCx& wcx) {
                    if (left_click(click)) app::window::keys::take_conflicting_keys(self, wcx);
                }));
            Box keep = notice_button("key-keep", text(w, "cancel"), palette.accent_text(), palette.surface_hover());
            keep.on_click(
                cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, EditorCx& wcx) {
                    if (left_click(click)) app::window::keys::keep_both_shortcuts(self, wcx);
                }));
            line.child(std::move(take)).child(std::move(keep));
            break;
        }
    }
    return line;
}

Box shortcut_row(QuillonWindow& w, const settings::CommandRow& row, bool last, const settings::ThemePalette& palette,
                 EditorCx& cx) {
    // An owned copy of the name, which the listeners below capture by value. They run after this
    // function has returned, so they must not hold a reference to this local.
    const std::string action(row.name);
    const std::string label = text(w, action);
    // The page stores the name of the action being recorded, and the row that matches it shows the
    // field.
    const bool recording = w.settings_page->shortcut_editing == action;

    Box cluster;
    cluster.flex_row().items_center().gap(px(8)).shrink_0();
    // Changed whatever the override holds, also when the bindings refused it.
    if (w.settings.keys.contains(action)) {
        const std::string reset_label = text(w, "reset");
        Box reset;
        // The visible label is only a symbol, so the accessible name supplies the word. The button
        // sits beside the key area and not inside it, which keeps resetting apart from starting a
        // recording.
        reset.id(ElementId("key-reset-" + action))
            .role(uikit::Role::Button)
            .accessible_name(reset_label)
            .padding_x(px(4))
            .rounded(4)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
            .child(small("\u21BA", palette.text_muted));
        reset.on_click(
            cx.listener([action](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, EditorCx& wcx) {
                if (left_click(click)) app::window::keys::reset_shortcut(self, action, wcx);
            }));
        cluster.child(std::move(reset));
    }
    Box area;
    // Named after the action, since the caps alone would not tell which command they belong to.
    area.id(ElementId("key-" + action))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .p(px(2))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
        .child(key_area_content(w, row, recording, palette));
    area.on_click(
        cx.listener([action](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, EditorCx& wcx) {
            if (left_click(click)) app::window::keys::start_recording(self, action, wcx);
        }));
    cluster.child(std::move(area));

    Box main_line;
    main_line.flex_row()
        .items_center()
        .justify_between()
        .gap(px(12))
        .child(Text(label).text_size(px(13)).font_weight(400).line_height(px(18)).text_color(palette.text))
        .child(std::move(cluster));

    Box out;
    out.id(ElementId("shortcut-row", action)).flex_col().padding_y(px(8)).padding_x(px(16)).child(std::move(main_line));
    if (!last) out.border_b(1).border_color(palette.border);
    // A standing hint for list actions, whatever key comes.
    if (recording && row.scope == settings::BindingScope::FileList)
        out.child(small(text(w, "plain_key"), palette.text_muted).id("key-plain-hint").pt(px(4)));
    // The notice is matched by its own action and not by the recording state, so it can stand
    // under a row that is no longer recording.
    if (!w.settings_page->shortcut_notice.is_none() && w.settings_page->shortcut_notice.action == action)
        if (uikit::Element line = notice_line(w, w.settings_page->shortcut_notice, palette, cx))
            out.child(std::move(line));
    return out;
}

Box group_card(QuillonWindow& w, settings::shortcuts::ShortcutGroup group, const settings::ThemePalette& palette,
               EditorCx& cx) {
    // The search field's keys are fixed and never listed.
    std::vector<const settings::CommandRow*> rows;
    // Rows keep the order of the command table within their group. The card is built from pointers
    // after this loop, so the rows must live in storage that outlasts it.
    for (const settings::CommandRow& row : settings::binding_rows())
        if (row.scope != settings::BindingScope::SearchField &&
            settings::shortcuts::shortcut_map_groups(row.name) == group)
            rows.push_back(&row);
    Box card;
    card.id(ElementId("shortcut-group", std::string(settings::shortcuts::shortcut_group_key(group))))
        .flex_col()
        .bg(palette.surface)
        .border(1)
        .border_color(palette.border)
        .rounded(12)
        .shadow({uikit::BoxShadow{Rgba{0, 0, 0, 0.1f}, {0, 1}, 3, 0},
                 uikit::BoxShadow{Rgba{0, 0, 0, 0.1f}, {0, 1}, 2, -1}});
    // The last row is told so it can leave out its dividing line: with three rows, i = 2 gives 3
    // == 3, and the card's own border closes the list. A group without rows still yields an empty
    // card.
    for (std::size_t i = 0; i < rows.size(); ++i)
        card.child(shortcut_row(w, *rows[i], i + 1 == rows.size(), palette, cx));
    return card;
}

}  // namespace

Rgba shortcut_notice_colour(bool dark) {
    // The dark look takes the lighter of the two shades.
    return dark ? uikit::rgb8(0x5EA1C9) : uikit::rgb8(0x36769E);
}

// The parameter named text hides the catalog helper of the same name in this body, so the label
// must arrive already looked up.
Box notice_button(ElementId id, std::string label, Rgba text, Rgba hover) {
    Box button;
    button.id(std::move(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .h(px(22))
        .padding_x(px(8))
        .rounded(6)
        .text_color(text)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::StylePatch& s) { s.bg(hover); })
        .child(Text(std::move(label)));
    return button;
}

uikit::Element render_shortcuts_editor(QuillonWindow& w, const settings::ThemePalette& palette, EditorCx& cx) {
    Box column;
    column.id("shortcuts-editor").flex_col().gap(px(12)).child(header(w, palette, cx));
    // The order of kShortcutGroups is the order on the page. Title and card are siblings in the
    // column, so the column's gap separates them as well as the groups, and the title's top
    // padding adds 8 px before each group.
    for (settings::shortcuts::ShortcutGroup group : settings::shortcuts::kShortcutGroups) {
        const std::string key(settings::shortcuts::shortcut_group_key(group));
        column.child(small(text(w, key), palette.text_muted).id(ElementId("shortcut-group-title", key)).pt(px(8)));
        column.child(group_card(w, group, palette, cx));
    }
    return column;
}

}  // namespace quillon::app::ui::settings_view
