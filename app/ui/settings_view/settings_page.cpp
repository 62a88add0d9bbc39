/*
 * Draws the whole settings page and handles the actions of its header. `render_settings_page`
 * first lets the scroll area follow the keyboard focus, then builds the header and the body. The
 * body shows either the shortcuts editor or the sections that the search words keep, depending on
 * `shortcuts_editor_open` in the page record. That record also holds the search input, the scroll
 * handle and the focus handles, so it is what lasts between frames while the elements are rebuilt.
 * The handlers change the record or the window and then ask for a new drawing.
 */
#include "app/ui/settings_view/settings_page.h"

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/desktop/desktop_record.h"
#include "app/settings/copy.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/focus_reveal.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/ui/settings_view/about_section.h"
#include "app/ui/settings_view/ai_section.h"
#include "app/ui/settings_view/appearance_section.h"
#include "app/ui/settings_view/browsing_sections.h"
#include "app/ui/settings_view/icon_size_card.h"
#include "app/ui/settings_view/open_with_section.h"
#include "app/ui/settings_view/setting_controls.h"
#include "app/ui/settings_view/settings_blocks.h"
#include "app/ui/settings_view/shortcuts_editor.h"
#include "app/ui/settings_view/sidebar_section.h"
#include "app/ui/settings_view/storage_names_section.h"
#include "app/ui/settings_view/system_section.h"
#include "app/ui/settings_view/troubleshooting_section.h"
#include "app/ui/settings_view/updates_section.h"
#include "app/window/chrome_record.h"
#include "app/window/panes/icon_size_change.h"
#include "app/window/settings_page.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "uikit/app.h"
#include "uikit/element/image.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

constexpr auto kTooltipDelay = std::chrono::milliseconds(300);

std::string text(const QuillonWindow& w, std::string_view section, std::string_view key) {
    return settings::copy_text(w.catalog, section, key);
}

void redraw(QuillonWindow& w, SettingsCx& cx) {
    // Takes the window's redraw mark back at once and notifies the view directly, for handlers
    // whose callers do not check `take_redraw` afterwards, such as the listeners in the header.
    w.redraw();
    w.take_redraw();
    cx.notify();
}

// ---- The header.

uikit::Element back_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                           SettingsCx& cx) {
    const std::string label = text(w, "settings", "back");
    uikit::Box button;
    button.id("settings-back")
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .justify_center()
        .shrink_0()
        .h(rem(2))
        .padding_x(rem(0.75f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_color(palette.text)
        .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
        .active([fill = palette.pressed()](uikit::StylePatch& s) { s.bg(fill); });
    // The themed arrow can be missing; a text from the "icon_fallback" group then stands in, so
    // the button does not come out empty.
    if (auto arrow = components::themed_icon(w.chrome->icons, w.theme, fs::Icon::ArrowLeft, false))
        button.child(uikit::Img(std::move(arrow)).size(px(20)));
    else
        button.child(uikit::Text(text(w, "icon_fallback", "back")));
    // The tooltip repeats the accessible name, because the button itself normally shows just an
    // arrow.
    uikit::tooltip(window, button, uikit::ElementId("settings-back"), kTooltipDelay,
                   components::tooltip_builder(label, w.theme));
    button.on_click(
        cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx& ecx, SettingsCx& wcx) {
            if (click.button == uikit::MouseButton::Left) settings_back(self, ecx.window(), wcx);
        }));
    return button;
}

uikit::Element search_field(QuillonWindow& w, const settings::ThemePalette& palette,
                            std::optional<uikit::FocusId> focused, uikit::Window& window, SettingsCx& cx) {
    uikit::App& app = cx.app();
    const components::TextInput& input = app.read(w.settings_page->search);
    // An absent `focused` means that nothing has the focus. The result drives both the accent
    // border and the caret.
    const bool has_focus = focused && *focused == input.focus_handle.id();
    const std::string placeholder_text = text(w, "settings", "search_placeholder");

    uikit::Box placeholder;
    placeholder.text_color(palette.text_faint).truncate().min_w(px(0)).child(uikit::Text(placeholder_text));

    uikit::Box field;
    field.id("settings-search")
        .role(uikit::Role::TextInput)
        .accessible_name(placeholder_text)
        .flex_row()
        .items_center()
        .w(px(240))
        .min_w(px(120))
        .shrink(1)
        .h(px(30))
        .padding_x(rem(0.5f))
        .gap(rem(0.5f))
        .border(1)
        .border_color(has_focus ? palette.accent_solid : palette.border)
        .rounded(6)
        .bg(palette.surface)
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .cursor(uikit::CursorStyle::IBeam)
        .track_focus(input.focus_handle)
        .on_mouse_down(uikit::MouseButton::Left,
                       [handle = w.settings_page->search](const uikit::MouseDownEvent&, uikit::EventCx& ecx) {
                           components::focus_search_input(ecx.window(), handle);
                       })
        .on_key_down(
            cx.listener([](QuillonWindow& self, const uikit::KeyDownEvent& key, uikit::EventCx& ecx, SettingsCx& wcx) {
                if (settings_search_key_down(self, key, wcx)) ecx.stop_propagation();
            }));
    field.child(components::icon(fs::Icon::MagnifyingGlass, fs::IconWeight::Regular, palette.text_muted, 13));
    // The caret needs both the focus and the visible phase of the window's blinking, which
    // `settings_search_key_down` resets at each key.
    field.child(components::text_field(app, w.settings_page->search, has_focus && w.chrome->caret.visible,
                                       uikit::Element(std::move(placeholder)), palette));
    // The clear button exists only while there is text, so an empty field offers nothing to clear.
    if (!input.text.empty()) {
        const std::string clear_label = text(w, "settings", "search_clear");
        uikit::Box clear;
        clear.id("settings-search-clear")
            .role(uikit::Role::Button)
            .accessible_name(clear_label)
            .flex_row()
            .items_center()
            .justify_center()
            .shrink_0()
            .size(px(18))
            .rounded(4)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
            .child(components::icon(fs::Icon::X, fs::IconWeight::Regular, palette.text_muted, 12));
        uikit::tooltip(window, clear, uikit::ElementId("settings-search-clear"), kTooltipDelay,
                       components::tooltip_builder(clear_label, w.theme));
        // The button lies inside the field, so without this the press would also reach the field's
        // own mouse-down handler. The click below gives the field the focus by way of
        // `clear_settings_search`.
        clear.on_mouse_down(uikit::MouseButton::Left,
                            [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); });
        clear.on_click(cx.listener([](QuillonWindow& self, const uikit::ClickEvent&, uikit::EventCx& ecx,
                                      SettingsCx& wcx) { clear_settings_search(self, ecx.window(), wcx); }));
        field.child(std::move(clear));
    }
    return field;
}

uikit::Element header(QuillonWindow& w, const settings::ThemePalette& palette, std::optional<uikit::FocusId> focused,
                      uikit::Window& window, SettingsCx& cx) {
    // One header serves both views: the editor changes the title and, further down, leaves out the
    // search field, since the search words are not applied to the editor.
    const bool editor = w.settings_page->shortcuts_editor_open;
    uikit::Box title;
    title.id("settings-title")
        .flex_1()
        .min_w(px(0))
        .truncate()
        .text_size(rem(0.875f))
        .font_weight(600)
        .child(uikit::Text(editor ? text(w, "shortcuts", "title") : text(w, "settings", "title")));
    uikit::Box row;
    row.flex_row()
        .items_center()
        .shrink_0()
        .h(px(46))
        .padding_x(rem(1))
        .gap(rem(0.5f))
        .border_b(1)
        .border_color(palette.border)
        .child(back_button(w, palette, window, cx))
        .child(std::move(title));
    if (!editor) row.child(search_field(w, palette, focused, window, cx));
    return row;
}

// ---- The body.

// The icon size card is found by its title, its note and the four view names.
std::string icon_size_card_text(const QuillonWindow& w) {
    // Joined with spaces so that words from the title, the note and a view name can match
    // together. `sections` uses the result for filtering and it is not shown.
    std::string out = text(w, "settings", "icon_size");
    for (std::string_view key : {"icon_size_note", "view_compact", "view_details", "view_preview", "view_grid"}) {
        out += ' ';
        out += text(w, "settings", key);
    }
    return out;
}

uikit::Element keyboard_section(QuillonWindow& w, const settings::ThemePalette& palette, const SearchWords& words,
                                SettingsCx& cx) {
    const std::string title = text(w, "shortcuts", "title");
    const std::string entry = text(w, "shortcuts", "entry");
    // This card is drawn without `settings_section`, so it filters itself. The title and the
    // entry's label are searched; the count of changed shortcuts and the button's text are not.
    if (!matches_words(title + " " + entry, words)) return {};
    // The number of entries in `w.settings.keys` is taken as the number of changes: none picks a
    // fixed sentence, while three entries put "3" in place of "{count}".
    const std::size_t changed = w.settings.keys.size();
    const std::string status = changed == 0 ? text(w, "shortcuts", "none_changed")
                                            : settings::fill_placeholder(text(w, "shortcuts", "some_changed"),
                                                                         "{count}", std::to_string(changed));
    uikit::Box labels;
    labels.flex_col()
        .min_w(px(0))
        .child(uikit::Text(entry).text_size(rem(0.8125f)).line_height(px(18)).text_color(palette.text))
        .child(uikit::Text(status)
                   .id("keyboard-status")
                   .text_size(rem(0.75f))
                   .line_height(px(16))
                   .text_color(palette.text_muted));
    // `page_button` supplies the look and the keyboard stop, and the click is attached here. Being
    // in the record's `button_focus`, the button is also one that `body_stop` recognises.
    uikit::Box button = page_button(w, "open-keyboard", text(w, "shortcuts", "edit"), palette, cx);
    button.on_click(
        cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, SettingsCx& wcx) {
            if (click.button == uikit::MouseButton::Left) open_shortcuts_editor(self, wcx);
        }));
    uikit::Box card;
    card.flex_row()
        .items_center()
        .justify_between()
        .gap(px(16))
        .padding_x(rem(1))
        .padding_y(rem(0.75f))
        .border(1)
        .border_color(palette.border)
        .rounded(12)
        .bg(palette.surface)
        .child(std::move(labels))
        .child(std::move(button));
    uikit::Box section;
    // Uses the same id form as `settings_section`, so this hand-built section is named like the
    // others.
    section.id(uikit::ElementId("settings-section", title))
        .flex_col()
        .gap(rem(0.5f))
        .child(uikit::Box().padding_x(px(4)).child(uikit::Text(unicode::to_upper_full(title))
                                                       .text_size(rem(0.6875f))
                                                       .font_weight(500)
                                                       .line_height(px(14))
                                                       .text_color(palette.text_muted)))
        .child(std::move(card));
    return section;
}

uikit::Element empty_result(QuillonWindow& w, const SearchWords& words, const settings::ThemePalette& palette,
                            SettingsCx& cx) {
    // The query is put together from the search words, not from the field, so it appears in lower
    // case with single spaces: "  Dark   MODE " is reported as "dark mode".
    std::string query;
    for (const std::string& word : words) {
        if (!query.empty()) query += ' ';
        query += word;
    }
    const std::string clear_label = text(w, "settings", "search_clear");
    uikit::Box button;
    button.id("settings-search-empty-clear")
        .role(uikit::Role::Button)
        .accessible_name(clear_label)
        .flex_row()
        .items_center()
        .h(px(28))
        .padding_x(rem(0.75f))
        .rounded(6)
        .text_size(rem(0.8125f))
        .text_color(palette.accent_text())
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
        .child(uikit::Text(clear_label))
        .on_click(cx.listener([](QuillonWindow& self, const uikit::ClickEvent&, uikit::EventCx& ecx, SettingsCx& wcx) {
            clear_settings_search(self, ecx.window(), wcx);
        }));
    uikit::Box result;
    result.id("settings-search-empty")
        .flex_col()
        .items_center()
        .padding_y(rem(2))
        .gap(rem(0.25f))
        .child(uikit::Text(settings::fill_placeholder(text(w, "settings", "search_empty"), "{query}", query))
                   .id("settings-search-empty-text")
                   .text_size(rem(0.875f)))
        .child(
            uikit::Text(text(w, "settings", "search_empty_note")).text_size(rem(0.75f)).text_color(palette.text_muted))
        .child(std::move(button));
    return result;
}

// The sections in their fixed order, those the words leave out dropped.
std::vector<uikit::Element> sections(QuillonWindow& w, const settings::ThemePalette& palette, const SearchWords& words,
                                     uikit::Window& window, SettingsCx& cx) {
    std::vector<uikit::Element> out;
    // A section that keeps no row returns an empty element. Dropping it here matters twice: the
    // column would otherwise give it a gap, and `body` could not tell from an empty list that
    // nothing was found.
    auto add = [&out](uikit::Element section) {
        if (section) out.push_back(std::move(section));
    };
    add(render_ai_section(w, palette, words, window, cx));
    add(render_appearance_section(w, *w.settings_page, w.settings, w.catalog, palette, words, window, cx));
    add(render_browsing_section(w, *w.settings_page, w.settings, w.view_options, w.catalog, palette, words, window,
                                cx));
    // The card's render function is not given the words, so the filtering happens here, before it
    // is called.
    if (matches_words(icon_size_card_text(w), words))
        add(render_icon_size_card(
            w, palette,
            cx.listener([](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, SettingsCx& wcx) {
                if (click.button == uikit::MouseButton::Left) app::window::panes::reset_all_icon_sizes(self, wcx);
            }),
            window, cx));
    add(render_search_section(w, w.catalog, palette, words, cx));
    add(render_open_with_section(w, palette, words, cx));
    add(render_sidebar_section(*w.settings_page, w.settings, w.catalog, palette, words, window, cx));
    add(render_system_section(*w.desktop, *w.settings_page, w.catalog, palette, words, window, cx));
    add(render_storage_names_section(w, palette, words, window, cx));
    add(keyboard_section(w, palette, words, cx));
    add(render_updates_section(w.settings, *w.settings_page, w.catalog, palette, words, window, cx));
    add(render_troubleshooting_section(*w.settings_page, w.settings, w.catalog, w.chrome->flash, palette, words, window,
                                       cx));
    add(render_about_section(w, palette, words, cx));
    return out;
}

uikit::Element body(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window, SettingsCx& cx) {
    // As wide as the page up to 700 px, in the middle of it.
    uikit::Box column;
    // The zero minimum lets the column shrink with a narrow window; the maximum stops it from
    // growing, and the centred row in `content` then shares out the space left over.
    column.flex_col().flex_1().min_w(px(0)).max_w(px(700)).p(rem(1.25f));
    // While the editor is open the search text is not read and no section is built. The text stays
    // in its input unless something else empties it.
    if (w.settings_page->shortcuts_editor_open) {
        column.child(render_shortcuts_editor(w, palette, cx));
    } else {
        // The words are split anew from the input at each drawing, so the sections follow the
        // typing without a stored result that could go stale.
        const SearchWords words = query_words(cx.app().read(w.settings_page->search).text);
        std::vector<uikit::Element> kept = sections(w, palette, words, window, cx);
        // A blank search cannot get here, because `keyboard_section` matches an empty word list
        // and is kept. The message therefore has a query to name.
        if (kept.empty()) {
            column.child(empty_result(w, words, palette, cx));
        } else {
            column.gap(rem(1.5f));
            for (uikit::Element& section : kept) column.child(std::move(section));
        }
    }
    uikit::Box content;
    content.flex_row()
        .justify_center()
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .text_color(palette.text)
        .child(std::move(column));
    // The scroll box and the rail are given the same scroll handle, so both work on one position.
    // It belongs to the page record and outlasts the elements of a frame.
    components::ScrollBox scroll("settings-scroll", w.settings_page->scroll, std::move(content));
    scroll.size_full();

    return scrollbar::scroll_area_with_rail(std::move(scroll), window, scrollbar::kSettingsRail,
                                            w.settings_page->scroll, w.settings_page->scrollbar, palette);
}

// Whether `focus` is one of the keyboard stops laid out inside the body's scroll area.
bool body_stop(const settings::SettingsPageRecord& page, uikit::FocusId focus) {
    // Two places hold the stops of the body: the map filled by buttons and switches, and the
    // separate handles of the icon size card. Handles not yet made are skipped before their id is
    // read. The search field is in neither, as it lies in the header.
    for (const auto& [id, handle] : page.button_focus)
        if (handle.is_valid() && handle.id() == focus) return true;
    for (const uikit::FocusHandle& handle : page.icon_size_focus)
        if (handle.is_valid() && handle.id() == focus) return true;
    return false;
}

}  // namespace

void settings_back(QuillonWindow& w, uikit::Window& window, SettingsCx& cx) {
    // Goes back one level at a time: from the shortcuts editor to the sections, and from the
    // sections out of the settings. Leaving from within the editor thus takes two steps.
    if (w.settings_page->shortcuts_editor_open)
        app::window::leave_shortcuts_editor(w, cx);
    else
        app::window::toggle_settings(w, window, cx);
}

void clear_settings_search(QuillonWindow& w, uikit::Window& window, SettingsCx& cx) {
    // Emptying the input leaves the focus where the click put it, so the field is focused as a
    // separate step, ready for the next query. The redraw comes last and shows both.
    app::window::empty_settings_search(w, cx);
    components::focus_search_input(window, w.settings_page->search);
    redraw(w, cx);
}

void open_shortcuts_editor(QuillonWindow& w, SettingsCx& cx) {
    w.settings_page->shortcuts_editor_open = true;
    // Both views scroll through the same handle. Without the reset the editor would open at the
    // offset where the sections were left, for example 600 px down.
    w.settings_page->scroll.set_offset(0);
    redraw(w, cx);
}

bool settings_search_key_down(QuillonWindow& w, const uikit::KeyDownEvent& key, SettingsCx& cx) {
    // Any key shows the caret at once, so it does not stay in the hidden half of its blinking
    // while someone types.
    w.chrome->caret.visible = true;
    uikit::App& app = cx.app();
    bool used = false;
    // Escape is taken here only while there is text to remove. In an empty field it goes to the
    // input like other keys, and if the input does not use it either, the false result lets it
    // travel on. One Escape can thus clear the search and the next reach an outer handler.
    if (key.key == "escape" && !app.read(w.settings_page->search).text.empty()) {
        app::window::empty_settings_search(w, cx);
        used = true;
    } else {
        used = components::input_key_down(app, w.settings_page->search, key);
    }
    // Redraws even for an unused key, because the caret was changed above in either case.
    redraw(w, cx);
    return used;
}

uikit::Element render_settings_page(QuillonWindow& w, const settings::ThemePalette& palette,
                                    std::optional<uikit::FocusId> focused, uikit::Window& window, SettingsCx& cx) {
    // Passes whether the focus is on a stop in the scrolled body. The header does not scroll, so
    // focusing the search field or the page itself must not count as something to bring into view.
    // `revealed_focus` lives in the record and so carries over from one frame to the next.
    components::reveal_keyboard_focus(w.settings_page->scroll, w.settings_page->revealed_focus,
                                      focused && body_stop(*w.settings_page, *focused), window);
    uikit::Box page;
    page.id("settings-page")
        .flex_col()
        .flex_1()
        .min_h(px(0))
        .bg(palette.background)
        .font_family("Inter")
        .text_color(palette.text)
        .track_focus(w.settings_page->focus)
        .child(header(w, palette, focused, window, cx))
        .child(body(w, palette, window, cx));
    return page;
}

}  // namespace quillon::app::ui::settings_view
