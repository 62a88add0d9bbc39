/*
 * Turns the window's state into plain button records, then the records into boxes with click
 * listeners. The records carry texts, icon and on state but no action; the render functions tie an
 * action to a record by its position, so the order of the arrays is part of the contract.
 * Navigation, new folder, theme and view modes go through the command dispatcher, group, sort and
 * the application button open overlay menus, and a left click on hidden items sets the next mode
 * directly. Listeners receive the window again at click time and act on its state then, not on the
 * drawn record.
 */
#include "app/ui/title_bar/toolbar.h"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include "app/settings/command_ids.h"
#include "app/settings/copy.h"
#include "app/settings/menus/menus.h"
#include "app/settings/theme.h"
#include "app/settings/view_texts.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/title_bar/view_menus.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/tour_anchor.h"
#include "app/window/panes/view_ops.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "fs/icons.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::title_bar {

using app::window::QuillonWindow;

namespace {

constexpr auto kTooltipDelay = std::chrono::milliseconds(300);
// Where the application's menus open: the button's left edge under the 44 px bar.
constexpr uikit::Point<float> kAppMenuAnchor{8, 44};

using settings::CommandId;

// The view switch's commands, in the order of its buttons.
constexpr std::array<CommandId, 4> kViewModes = {CommandId::view_compact, CommandId::view_details,
                                                 CommandId::view_preview, CommandId::view_grid};

std::string text(const QuillonWindow& w, std::string_view section, std::string_view key) {
    return settings::copy_text(w.catalog, section, key);
}

std::shared_ptr<const uikit::Image> icon_of(const QuillonWindow& w, fs::Icon icon, bool on) {
    return components::themed_icon(w.chrome->icons, w.theme, icon, on);
}

// A click that runs `command` through the dispatcher, as its keys do.
auto run_binding(CommandId command, WindowCx& cx) {
    // The command is captured by value, because the listener runs long after this call has
    // returned.
    return cx.listener([command](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
        app::window::commands::dispatch_command(w, command, settings::CommandFrom::listener, ecx.window(), wcx);
        // The result of take_redraw is ignored and the notify is unconditional, so a frame is
        // asked for whatever the command did.
        w.take_redraw();
        wcx.notify();
    });
}

// Shows the folder icon crossfading with a check while the chrome's flash names this button and
// its state is not 2. The record comes by value because the crossfade path strips it before
// drawing.
uikit::Box new_folder_button(const QuillonWindow& w, ToolbarButton record, const settings::ThemePalette& palette,
                             uikit::Window& window) {
    const bool flashing = w.chrome->flash.id == "new-folder" && w.chrome->flash.state != 2;
    std::shared_ptr<const uikit::Image> check = flashing ? icon_of(w, fs::Icon::Check, false) : nullptr;
    // The crossfade needs both pictures. If either is not there, the ordinary button is drawn,
    // with its icon or its fallback text.
    if (!flashing || !record.icon || !check) return toolbar_button(record, palette, window);
    // Taking the icon out of the record leaves toolbar_button nothing to draw, so the crossfade
    // pair becomes the picture instead of a second one beside it.
    std::shared_ptr<const uikit::Image> folder = std::exchange(record.icon, nullptr);
    // Without this the missing icon would make toolbar_button draw the fallback text next to the
    // crossfade.
    record.fallback.clear();
    uikit::Box button = toolbar_button(record, palette, window);
    button.child(components::crossfade_pair(window, std::move(folder), std::move(check), w.chrome->flash.sequence,
                                            w.chrome->flash.state));
    return button;
}

}  // namespace

uikit::Box toolbar_button(const ToolbarButton& button, const settings::ThemePalette& palette, uikit::Window& window) {
    uikit::Box box;
    box.id(button.id)
        .role(uikit::Role::Button)
        .accessible_name(button.label)
        .size(uikit::rem(2))
        .shrink_0()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand);
    if (button.on) {
        box.bg(palette.slot(1)).shadow(components::small_shadow());
    }
    // The colours are copied into the callbacks, which therefore do not depend on the palette
    // reference after this function returns.
    box.hover([fill = palette.slot(2)](uikit::StylePatch& p) { p.bg(fill); })
        .active([fill = palette.slot(10)](uikit::StylePatch& p) { p.bg(fill); })
        .focus_visible([ring = palette.slot(3)](uikit::StylePatch& p) { p.border(2).border_color(ring); });
    // The icon wins over the text. With neither, the square stays empty, which new_folder_button
    // relies on to put its own child in.
    if (button.icon)
        box.child(uikit::Img(button.icon).size(uikit::px(20)));
    else if (!button.fallback.empty())
        box.child(uikit::Text(button.fallback));
    // The tooltip is registered under the same id as the box, and its look follows the record's
    // dark flag rather than the palette.
    uikit::tooltip(
        window, box, uikit::ElementId(button.id), kTooltipDelay,
        components::tooltip_builder(button.tooltip, button.dark ? settings::Theme::dark : settings::Theme::light));
    return box;
}

// The catalog's sentence holds a {mode} placeholder, which is replaced by the mode's own
// translated label, so word order stays with the translation.
std::string group_state_text(const settings::CopyCatalog& catalog, GroupMode mode) {
    return settings::fill_placeholder(
        settings::copy_text(catalog, "tooltips", "group_state"), "{mode}",
        settings::copy_text(catalog, "group_modes", settings::group_mode_label_key(mode)));
}

// Fills the sentence in two passes, the key first and then the direction in the result of the
// first pass.
std::string sort_state_text(const settings::CopyCatalog& catalog, const settings::ViewOptions& options) {
    std::string out = settings::fill_placeholder(
        settings::copy_text(catalog, "tooltips", "sort_state"), "{key}",
        settings::copy_text(catalog, "sort_keys", settings::sort_key_label_key(options.sort_key)));
    // The direction's wording depends on the sort key as well as on the flag, so both are passed;
    // the same flag can read differently for a date and for a name.
    return settings::fill_placeholder(out, "{direction}",
                                      settings::sort_direction_label(catalog, options.sort_key, options.descending));
}

std::string hidden_state_text(const settings::CopyCatalog& catalog, settings::HiddenMode mode) {
    // Indexed by the numeric value of the mode, so the entries must stay in the order of
    // HiddenMode. The modulo keeps a value outside the enum within the array: 4 would give 4 % 3 =
    // 1, the second key.
    static constexpr std::array<std::string_view, 3> kKeys = {"hidden_hide", "hidden_show", "hidden_only"};
    return settings::copy_text(catalog, "tooltips", kKeys[static_cast<std::size_t>(mode) % kKeys.size()]);
}

bool sort_is_on(const settings::ViewOptions& options) {
    // Name, ascending, folders first and natural names together give false; one difference is
    // enough for true. Switching natural names off lights the button even when the list is still
    // sorted by name, ascending.
    return options.sort_key != SortKey::name || options.descending || !options.folders_first || !options.natural_names;
}

settings::HiddenMode next_hidden_mode(settings::HiddenMode mode) {
    switch (mode) {
        case settings::HiddenMode::hide:
            return settings::HiddenMode::show;
        case settings::HiddenMode::show:
            return settings::HiddenMode::only;
        // The last mode leaves the switch and shares the final return with values outside the
        // enum, so both go back to hide. With no default case, a compiler that checks switches can
        // point out a newly added mode.
        case settings::HiddenMode::only:
            break;
    }
    return settings::HiddenMode::hide;
}

// render_toolbar picks these records by index 0 to 6, so moving one here means changing the index
// there too.
std::array<ToolbarButton, 7> toolbar_buttons(const QuillonWindow& w) {
    // Like the keys in hidden_state_text, these follow the numeric order of HiddenMode, so that
    // icon and text describe the same mode.
    static constexpr std::array<fs::Icon, 3> kHiddenIcons = {fs::Icon::EyeSlash, fs::Icon::Eye, fs::Icon::EyeClosed};
    // Used twice: it goes into the records to choose the tooltip's theme, and it selects the theme
    // button's icon, Sun while dark and Moon otherwise.
    const bool dark = w.theme == settings::Theme::dark;
    // The state texts serve as label and tooltip alike, so assistive technology gets the current
    // state and not just the button's name.
    const std::string group_text = group_state_text(w.catalog, w.view_options.group_mode);
    const bool group_on = w.view_options.group_mode != GroupMode::none;
    const std::string sort_text = sort_state_text(w.catalog, w.view_options);
    const bool sort_on = sort_is_on(w.view_options);
    const std::string hidden_text = hidden_state_text(w.catalog, w.hidden);
    const bool hidden_on = w.hidden != settings::HiddenMode::hide;
    // Doubles as the theme button's fallback text, where the other records take theirs from the
    // icon_fallback section.
    const std::string theme_label = text(w, "actions", "change_theme");
    // The fields are filled by position: label, tooltip, fallback, id, icon, on, dark. The first
    // three are all strings, so swapping them would still compile. The ids are string literals
    // because the record keeps just a view of them.
    return {{
        {text(w, "actions", "go_back"), text(w, "tooltips", "go_back"), text(w, "icon_fallback", "back"), "back",
         icon_of(w, fs::Icon::ArrowLeft, false), false, dark},
        {text(w, "actions", "go_forward"), text(w, "tooltips", "go_forward"), text(w, "icon_fallback", "forward"),
         "forward", icon_of(w, fs::Icon::ArrowRight, false), false, dark},
        {text(w, "actions", "new_folder"), text(w, "tooltips", "new_folder"), text(w, "icon_fallback", "new_folder"),
         "new-folder", icon_of(w, fs::Icon::FolderPlus, false), false, dark},
        {group_text, group_text, text(w, "icon_fallback", "group"), "group", icon_of(w, fs::Icon::Stack, group_on),
         group_on, dark},
        {sort_text, sort_text, text(w, "icon_fallback", "sort"), "sort", icon_of(w, fs::Icon::SortAscending, sort_on),
         sort_on, dark},
        {hidden_text, hidden_text, text(w, "icon_fallback", "hidden"), "hidden-files",
         icon_of(w, kHiddenIcons[static_cast<std::size_t>(w.hidden) % kHiddenIcons.size()], hidden_on), hidden_on,
         dark},
        {theme_label, text(w, "tooltips", "theme"), theme_label, "theme",
         icon_of(w, dark ? fs::Icon::Sun : fs::Icon::Moon, false), false, dark},
    }};
}

ToolbarGroups render_toolbar(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                             WindowCx& cx) {
    // The tour anchors take this handle to the window, not a reference to it.
    const uikit::Handle<QuillonWindow> self = cx.handle();
    std::array<ToolbarButton, 7> records = toolbar_buttons(w);

    uikit::Box back = toolbar_button(records[0], palette, window);
    back.on_click(run_binding(CommandId::go_back, cx));
    uikit::Box forward = toolbar_button(records[1], palette, window);
    forward.on_click(run_binding(CommandId::go_forward, cx));
    uikit::Box navigation;
    navigation.flex_row().items_center().gap(uikit::rem(0.125f));
    navigation.child(std::move(back)).child(std::move(forward));

    // Record 2 is moved out here and must not be read afterwards.
    uikit::Box new_folder = new_folder_button(w, std::move(records[2]), palette, window);
    new_folder.on_click(run_binding(CommandId::new_folder, cx));

    uikit::Box group = toolbar_button(records[3], palette, window);
    group.on_click(
        cx.listener([](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, WindowCx& wcx) {
            // The rows are built at the click, so the check marks match the view options of that
            // moment even if they changed since the frame was drawn.
            open_view_menu(w, group_by_items(w), click_anchor(click, ecx), wcx);
        }));
    uikit::Box sort = toolbar_button(records[4], palette, window);
    sort.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, WindowCx& wcx) {
        open_view_menu(w, sort_by_items(w), click_anchor(click, ecx), wcx);
    }));
    // Group and sort sit in a box of their own so that the single tour-sort anchor below covers
    // both.
    uikit::Box views;
    views.flex_row().items_center().gap(uikit::px(3));
    views.child(std::move(group)).child(std::move(sort));

    uikit::Box hidden = toolbar_button(records[5], palette, window);
    hidden
        .on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
            // The next mode is worked out from the window's mode at the click: show becomes only,
            // and another click then gives hide. This path bypasses the dispatcher, so it asks for
            // the redraw itself.
            app::window::set_hidden_mode(w, next_hidden_mode(w.hidden), wcx);
            w.take_redraw();
            wcx.notify();
        }))
        .on_mouse_down(uikit::MouseButton::Right, cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent& press,
                                                                 uikit::EventCx&, WindowCx& wcx) {
            // The right button reacts to the press, not to a completed click, and its menu opens
            // at the press position.
            app::window::panes::hidden_items_menu(w, press.position, wcx);
        }));

    uikit::Box theme = toolbar_button(records[6], palette, window);
    theme.on_click(run_binding(CommandId::toggle_theme, cx));

    uikit::Box tools = components::button_surface(palette);
    tools.child(std::move(new_folder))
        .child(app::window::hosts::with_tour_anchor(std::move(views), "tour-sort", self))
        .child(std::move(hidden))
        .child(std::move(theme));
    return {app::window::hosts::with_tour_anchor(std::move(navigation), "tour-back", self), std::move(tools)};
}

// The order must match kViewModes, since render_view_switch pairs the two by position.
std::array<ToolbarButton, 4> view_mode_buttons(const QuillonWindow& w) {
    struct Mode {
        settings::ViewMode mode;
        std::string_view id;
        std::string_view key;
        std::string_view fallback;
        fs::Icon icon;
    };
    static constexpr std::array<Mode, 4> kModes = {{
        {settings::ViewMode::compact, "compact", "view_compact", "compact", fs::Icon::Rows},
        {settings::ViewMode::details, "details", "view_details", "details", fs::Icon::List},
        {settings::ViewMode::preview, "preview", "view_preview", "preview", fs::Icon::Image},
        {settings::ViewMode::grid, "grid", "view_grid", "grid", fs::Icon::SquaresFour},
    }};
    std::array<ToolbarButton, 4> out;
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const Mode& m = kModes[i];
        // The four modes in the table differ, so at most one button is drawn on.
        const bool on = m.mode == w.view_mode;
        out[i] = {text(w, "actions", m.key),
                  text(w, "tooltips", m.key),
                  text(w, "icon_fallback", m.fallback),
                  m.id,
                  icon_of(w, m.icon, on),
                  on,
                  w.theme == settings::Theme::dark};
    }
    return out;
}

uikit::Element render_view_switch(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                  WindowCx& cx) {
    uikit::Box surface = components::button_surface(palette);
    std::size_t mode = 0;
    // The loop keeps the returned array alive until it ends, so the reference to each record stays
    // valid.
    for (const ToolbarButton& record : view_mode_buttons(w)) {
        uikit::Box button = toolbar_button(record, palette, window);
        // Position 2, for example, is the preview record and gets view_preview. The check leaves a
        // record beyond the command list without a click instead of reading past the array.
        if (mode < kViewModes.size()) button.on_click(run_binding(kViewModes[mode], cx));
        ++mode;
        surface.child(std::move(button));
    }
    return app::window::hosts::with_tour_anchor(std::move(surface), "tour-views", cx.handle());
}

uikit::Box render_app_menu_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                  WindowCx& cx) {
    // One text serves as accessible name, tooltip and fallback.
    const std::string menu = text(w, "tooltips", "menu");
    uikit::Box button = toolbar_button(
        {menu, menu, menu, "app-menu", icon_of(w, fs::Icon::List, false), false, w.theme == settings::Theme::dark},
        palette, window);
    button.on_click(cx.listener(
        [](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) { open_app_menu(w, wcx); }));
    return button;
}

// Each row carries its menu's position in the built list as a byte, so row 0 stands for the first
// menu. The number means something only against a list in the same order, and positions must stay
// below 256.
void open_app_menu(QuillonWindow& w, WindowCx& cx) {
    std::vector<app::window::commands::OverlayMenuItem> rows;
    const std::vector<settings::menus::Menu> menus = settings::menus::build_app_menus(w.catalog);
    for (std::size_t i = 0; i < menus.size(); ++i)
        rows.push_back(app::window::commands::OverlayMenuItem::entry(
            menus[i].name, app::window::commands::command_call(
                               "app_menu", app::window::commands::payload::Choice{static_cast<std::uint8_t>(i)})));
    app::window::commands::OverlayMenu menu = app::window::commands::overlay_menu_of(std::move(rows), kAppMenuAnchor);
    menu.opens_in_place = true;
    // The chosen menu opens at the window's menu anchor: where this list was.
    w.chrome->menu.anchor = kAppMenuAnchor;
    // The menu record is shared with the toolbar's other menus, so a parent left by an earlier one
    // is cleared before this list opens.
    w.chrome->menu.parent.reset();
    app::window::commands::open_overlay_menu(w, std::move(menu), cx);
}

uikit::Point<float> click_anchor(const uikit::ClickEvent& click, const uikit::EventCx& ecx) {
    // A keyboard click is placed by the element's bounds instead. A button at (100, 6) that is 32
    // high gives (100, 38), so the menu starts right below it.
    if (!click.keyboard) return click.position;
    const uikit::Bounds<float> b = ecx.bounds();
    return {b.origin.x, b.origin.y + b.size.height};
}

}  // namespace quillon::app::ui::title_bar
