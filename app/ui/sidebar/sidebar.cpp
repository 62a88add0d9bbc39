/*
 * Builds the sidebar's element tree from the window's state: the mode switch, a scrolling list of
 * sections, the settings button and the resize edge. render_sidebar picks the sections by mode, by
 * what there is to list and by whether a drag is under way, and the section builders describe rows
 * that sidebar_row turns into elements. A row carries its action as a RowOpen value, which
 * open_row later dispatches. Handlers change window state, settings or the pin and workspace
 * stores and then ask for a redraw, so a change shows when the tree is next built. Mode, width,
 * collapsed sections and hidden places are read from w.settings, while renames, scrolling and
 * switch animation state sit in w.places->sidebar.
 */
#include "app/ui/sidebar/sidebar.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/tabs.h"
#include "app/desktop/app_icons.h"
#include "app/desktop/desktop_record.h"
#include "app/files/dnd.h"
#include "app/files/drag_moves.h"
#include "app/files/files_record.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/storage/eject.h"
#include "app/places/storage/mount.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/scan/drags.h"
#include "app/scan/navigation.h"
#include "app/settings/aliases.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/settings_ops.h"
#include "app/settings/start_paths.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/drag/drag_previews.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/ui/sidebar/sidebar_pieces.h"
#include "app/ui/sidebar/sidebar_row.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/settings_page.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "core/entry.h"
#include "core/path.h"
#include "fs/icons.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::sidebar {
namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

// Sizes the resize strip and is also passed to the scroll rail, so changing it moves both and
// keeps the rail beside the strip.
constexpr float kEdgeWidth = 6;

// ---- Pinned.

// Whether a name has an extension: a "." that is not its first character.
bool has_extension(std::string_view name) {
    // The last dot decides: "notes.txt" has it at 5 and counts, ".profile" has it at 0 and does
    // not, and a name without a dot gives npos.
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && dot > 0;
}

// Shared end of both file drops on the pinned section, from a drag inside the app and from one
// outside it, so the two pin in the same way.
void pin_dropped(QuillonWindow& w, const std::vector<std::filesystem::path>& paths, WindowCx& cx) {
    places::pin_items(app::window::hosts::places_host(w, cx).ref(), paths);
    w.redraw();
}

// The line is 2 px high with a margin of -1 px above and below, which adds up to no height in the
// column. Rows therefore keep their places as the line appears, moves or goes.
uikit::Box insertion_line(const settings::ThemePalette& palette) {
    uikit::Box line;
    line.id("pin-insertion").w(uikit::frac(1)).h(px(2)).rounded(9999).mt(px(-1)).mb(px(-1)).bg(palette.accent_alt());
    return line;
}

// Builds the pinned section in two stages: first a box that accepts files, folders and dragged
// pins, then its rows. The order matters because the early returns for a closed or empty section
// hand back a box that already has its drop handlers.
uikit::Element pinned_body(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx,
                           bool show_rows) {
    const bool dark = dark_look(w);
    // The handlers below are stored in the element tree, so they keep a weak handle that does not
    // own the window, and reach it through with_window when they run.
    const auto weak = cx.weak_handle();
    // A copy of the list, so the indexes used below for keys, drag payloads and the insertion mark
    // all refer to the same order throughout this build.
    const std::vector<places::Pin> pins = places::pin_store().pins();

    uikit::Box section;
    section.id("pinned").flex_col().rounded(6);
    // One tint serves both kinds of incoming files. Dragged pins get no tint, because their target
    // is a gap between rows, which the insertion line shows.
    const auto look = [fill = palette.accent_tint()](uikit::StylePatch& s) { s.bg(fill); };
    section.drag_over<scan::DraggedItems>(look);
    section.drag_over<uikit::ExternalPaths>(look);
    section
        .on_drop<scan::DraggedItems>([weak](const scan::DraggedItems& items, uikit::Modifiers, uikit::EventCx& ecx) {
            // Ends the drop here, so that a drop target further out does not handle the same files
            // a second time.
            ecx.stop_propagation();
            // The payload may carry no list; an empty vector then stands in and nothing is
            // dereferenced.
            const std::vector<std::filesystem::path> paths =
                items.items ? *items.items : std::vector<std::filesystem::path>{};
            // The lambda refers to the local paths by reference, so this relies on with_window
            // running it before it returns.
            with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) { pin_dropped(win, paths, wcx); });
        })
        .on_drop<uikit::ExternalPaths>([weak](const uikit::ExternalPaths& dropped, uikit::Modifiers,
                                              uikit::EventCx& ecx) {
            ecx.stop_propagation();
            with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) { pin_dropped(win, dropped.paths, wcx); });
        })
        .on_drop<scan::PinDrag>([weak](const scan::PinDrag& drag, uikit::Modifiers, uikit::EventCx& ecx) {
            ecx.stop_propagation();
            with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) {
                // The whole drag is handed over and no target position is worked out here. The row
                // positions a pin drag passes over are followed by the drag-move listeners
                // attached to the holders below.
                places::drop_pin(app::window::hosts::places_host(win, wcx).ref(), drag);
                win.redraw();
            });
        });

    // A closed section has no rows but stays a drop target. render_sidebar asks for rows whenever
    // a drag is active, so this return is taken while nothing is being dragged.
    if (!show_rows) return section;

    // With no pins, render_sidebar builds this section only during a drag, so the hint appears as
    // something is picked up and goes again afterwards.
    if (pins.empty()) {
        uikit::Text hint(settings::copy_text(w.catalog, "layout", "pin_drop"));
        hint.font_family("Inter").text_size(rem(0.75f)).line_height(rem(1)).font_weight(400);
        section.child(uikit::Box()
                          .id("pin-drop-hint")
                          .flex_row()
                          .items_center()
                          .h(rem(2))
                          .padding_x(rem(0.75f))
                          .border(1)
                          .border_dashed()
                          .border_color(palette.slot(6))
                          .rounded(6)
                          .text_color(palette.text_muted)
                          .child(std::move(hint)));
        return section;
    }

    const std::string rename_text = settings::copy_text(w.catalog, "menu", "rename_alias");
    const std::string unpin_text = settings::copy_text(w.catalog, "menu", "unpin");
    const std::string gone_text = settings::copy_text(w.catalog, "tooltips", "pin_gone");
    const places::PinStore& store = places::pin_store();
    // A tab that shows a virtual view still has a folder in w.tab.folder. Without this test the
    // pin of that folder would be marked as current behind the view.
    const bool in_view = shown_view(w) != nullptr;
    // A mark left by a drag that ended elsewhere is not drawn once no drag is under way.
    const std::optional<scan::PinDropMark> mark =
        window.active_drag().has_value() ? w.files->drag.pin_drop_mark : std::nullopt;
    // An insertion value names a gap, from 0 before the first pin to pins.size() after the last.
    // The gaps on either side of the dragged pin would leave the order as it is, so they get no
    // line. Dragging pin 2 of 5 shows a line at gaps 0, 1, 4 and 5, but not at 2 or 3. The upper
    // bound drops a mark that points past the end of a list that has become shorter.
    const bool line_shown = mark && mark->insertion != mark->dragged && mark->insertion != mark->dragged + 1 &&
                            mark->insertion <= pins.size();

    for (std::size_t i = 0; i < pins.size(); ++i) {
        const places::Pin& pin = pins[i];
        // A gone pin keeps its row, so it can still be renamed or unpinned. It is never marked as
        // current, gets no folder actions, swaps its path tooltip for a notice and is drawn
        // dimmed.
        const bool gone = places::holds_path(store.gone_pins(), pin.path);
        const std::string name = settings::path_display_name(pin.path, pin.label);
        const bool selected = !gone && !in_view && same_path(pin.path, w.tab.folder);
        std::optional<std::filesystem::path> folder;
        // Stays empty for a pinned file or a gone pin. That one value decides three things below:
        // the menu entry for a new tab, the folder opened in a new tab and the folder that accepts
        // drops.
        if (!gone && places::holds_path(store.pinned_folders(), pin.path)) folder = pin.path;

        std::vector<app::window::commands::OverlayMenuItem> items;
        items.push_back(app::window::commands::OverlayMenuItem::entry(
            rename_text,
            app::window::commands::command_call("rename_pin", app::window::commands::payload::Entry{pin.path})));
        items.push_back(app::window::commands::OverlayMenuItem::entry(
            unpin_text,
            app::window::commands::command_call("unpin_place", app::window::commands::payload::Entry{pin.path})));

        SidebarRowSpec spec;
        // Position, not name, makes the key, so two pins with the same label still get different
        // keys. The key belongs to a place in the list and does not follow a pin that is moved.
        spec.key = "pin-" + std::to_string(i);
        spec.label = name;
        spec.accessible_name = name;
        spec.menu = sidebar_row_menu(std::move(items), w, folder);
        spec.tooltip = gone ? gone_text : pin.path.string();
        spec.new_tab_folder = folder;
        spec.drop_folder = folder;
        // Paths dragged in from outside the app are taken by the section around the rows, which
        // pins them.
        spec.outside_files_too = false;
        spec.image = pin_picture(w, pin.path, selected);
        spec.current = selected;
        // The site is compared as well as the path, because one folder can be both a pin and a
        // standard place. Without it, the name field would open in both rows at once. The error
        // flag and the caret state are read anew in each build.
        if (w.places->sidebar.place_rename && w.places->sidebar.place_rename->site == places::RenameSite::Pin &&
            same_path(w.places->sidebar.place_rename->path, pin.path))
            spec.rename = RowRename{w.places->sidebar.place_rename->input,
                                    w.places->sidebar.place_rename->error.has_value(), w.chrome->caret.visible};

        // The drag's own row is known from the mark, which is empty when no drag is active, so the
        // fading ends with the drag.
        const bool dragged = mark && mark->dragged == i;
        uikit::Box holder;
        holder.id(uikit::ElementId("pin-holder", i)).flex_col();
        // Being dragged takes precedence over being gone, so the two opacities are not multiplied
        // together for a gone pin that is being moved.
        if (dragged)
            holder.opacity(0.4f);
        else if (gone)
            holder.opacity(0.45f);
        holder.child(sidebar_row(std::move(spec), palette, dark, OpenPin{pin.path}, window, cx));
        // The payload is a value with the label, the index at the time of this build and the
        // theme. The preview is drawn by a later callback that cannot rely on this function's
        // locals, so it copies the label and theme out of the payload.
        holder.on_drag<scan::PinDrag>(
            [drag = scan::PinDrag{name, i, w.theme}](const uikit::DragStartEvent&, uikit::EventCx&) { return drag; },
            [](const scan::PinDrag& drag, const uikit::DragStartEvent&, uikit::EventCx&) {
                return uikit::DragPreview{[label = drag.label, theme = drag.theme](uikit::Window& win) {
                    return uikit::Element(drag::drag_chip(label, theme, win));
                }};
            });
        // Each holder reports pin drags with its own index, which is what lets a position in the
        // list be worked out from the row under the pointer.
        holder.on_drag_move<scan::PinDrag>(files::pin_drag_listener(app::window::hosts::files_host(w).ref().link(), i));

        // The line for gap i goes in just before row i, which covers all gaps but the one after
        // the last row.
        if (line_shown && mark->insertion == i) section.child(insertion_line(palette));
        section.child(std::move(holder));
        // Draws the final gap, which no row follows. With 3 pins, gaps 0 to 2 are drawn before
        // their rows and gap 3 is drawn here when i is 2.
        if (line_shown && i + 1 == pins.size() && mark->insertion == pins.size())
            section.child(insertion_line(palette));
    }
    return section;
}

// ---- Places.

fs::Icon place_icon(settings::PlaceKind kind) {
    switch (kind) {
        case settings::PlaceKind::Recents:
            return fs::Icon::ClockCounterClockwise;
        case settings::PlaceKind::Shared:
            return fs::Icon::UsersThree;
        case settings::PlaceKind::Home:
            return fs::Icon::House;
        case settings::PlaceKind::Desktop:
            return fs::Icon::Desktop;
        case settings::PlaceKind::Documents:
            return fs::Icon::Folder;
        case settings::PlaceKind::Downloads:
            return fs::Icon::DownloadSimple;
        case settings::PlaceKind::Music:
            return fs::Icon::FileAudio;
        case settings::PlaceKind::Pictures:
            return fs::Icon::Image;
        case settings::PlaceKind::Videos:
            return fs::Icon::FileVideo;
        case settings::PlaceKind::Network:
            return fs::Icon::Network;
        case settings::PlaceKind::Trash:
            return fs::Icon::Trash;
        // Applications and Airdrop have no case of their own and would end here, but places_body
        // skips both before it asks for a picture.
        default:
            return fs::Icon::Folder;
    }
}

// Matches the two separate enums by name, since their numeric values need not agree. No view gives
// false, and so does a target of kind Folder, which places_body compares by path instead.
bool view_is(const browse::VirtualView* view, settings::PlaceTarget::Kind kind) {
    if (!view) return false;
    switch (kind) {
        case settings::PlaceTarget::Kind::Recents:
            return view->kind == browse::VirtualView::Kind::recents;
        case settings::PlaceTarget::Kind::Shared:
            return view->kind == browse::VirtualView::Kind::shared;
        case settings::PlaceTarget::Kind::Network:
            return view->kind == browse::VirtualView::Kind::network;
        default:
            return false;
    }
}

// Walks the standard places in enum order and adds a row for each one that is not left out. The
// optional path set for a place steers most of its row: alias, rename entries, drops, new tab and
// the rename field all depend on it.
uikit::Element places_body(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                           WindowCx& cx) {
    const bool dark = dark_look(w);
    const browse::VirtualView* view = shown_view(w);
    uikit::Box section;
    section.flex_col();
    // The cast relies on the PlaceKind values running without gaps from 0 to standard_place_count
    // - 1. The order of the enum is therefore also the order of the rows.
    for (int n = 0; n < settings::standard_place_count; ++n) {
        const auto kind = static_cast<settings::PlaceKind>(n);
        if (kind == settings::PlaceKind::Applications || kind == settings::PlaceKind::Airdrop) continue;
        const std::string_view key = settings::place_key(kind);
        // Hidden places are stored by their text key, not by number, so reordering the enum does
        // not hide a different place. Changing a key would bring a hidden place back.
        if (std::ranges::find(w.settings.hidden_places, key) != w.settings.hidden_places.end()) continue;

        const settings::PlaceTarget target = settings::standard_folder_path(kind, w.home);
        std::optional<std::filesystem::path> path;
        // Trash is a folder target but is left without a path on purpose of this test: its row
        // then has no alias, no rename entry, no new tab and no folder to drop into. Its selection
        // below still uses target.path.
        if (target.kind == settings::PlaceTarget::Kind::Folder && kind != settings::PlaceKind::Trash)
            path = target.path;
        const std::optional<std::string> alias = path ? settings::alias_of(w.settings.aliases, *path) : std::nullopt;
        const std::string label = alias ? *alias : places::place_label(w.catalog, kind);
        bool selected = false;
        // A folder place, Trash included, is current when the tab shows that folder and no virtual
        // view covers it. The other places are views themselves, so they are compared with the
        // kind of view on show.
        if (target.kind == settings::PlaceTarget::Kind::Folder)
            selected = !view && same_path(w.tab.folder, target.path);
        else
            selected = view_is(view, target.kind);

        std::vector<app::window::commands::OverlayMenuItem> items;
        if (path)
            items.push_back(app::window::commands::OverlayMenuItem::entry(
                settings::copy_text(w.catalog, "menu", "rename_alias"),
                app::window::commands::command_call("rename_place", app::window::commands::payload::Entry{*path})));
        // An alias is looked up only when there is a path, so a set alias means that path can be
        // dereferenced here.
        if (alias)
            items.push_back(app::window::commands::OverlayMenuItem::entry(
                settings::copy_text(w.catalog, "menu", "reset_alias"),
                app::window::commands::command_call("reset_place_name", app::window::commands::payload::Entry{*path})));
        // The key is copied into a string because the menu command outlives this loop, while key
        // is just a view of text held elsewhere.
        items.push_back(app::window::commands::OverlayMenuItem::entry(
            settings::copy_text(w.catalog, "menu", "hide_place"),
            app::window::commands::command_call("hide_place",
                                                app::window::commands::payload::Named{std::string(key)})));

        SidebarRowSpec spec;
        spec.key = "place-" + std::string(key);
        spec.label = label;
        spec.accessible_name = label;
        spec.menu = sidebar_row_menu(std::move(items), w, path);
        spec.drop_folder = path;
        spec.new_tab_folder = path;
        // Place pictures come from the prepared icons. When the key is not among them, the image
        // is left unset and the row is still built.
        const auto picture = w.chrome->icons.find(place_picture(kind, selected, w.files->trash.has_items, dark));
        if (picture != w.chrome->icons.end()) spec.image = picture->second;
        spec.current = selected;
        // The path test comes first because the comparison at the end dereferences it. The site
        // keeps the field out of a pinned row for the same folder.
        if (path && w.places->sidebar.place_rename &&
            w.places->sidebar.place_rename->site == places::RenameSite::Sidebar &&
            same_path(w.places->sidebar.place_rename->path, *path))
            spec.rename = RowRename{w.places->sidebar.place_rename->input,
                                    w.places->sidebar.place_rename->error.has_value(), w.chrome->caret.visible};
        section.child(sidebar_row(std::move(spec), palette, dark, OpenPlace{kind}, window, cx));
    }
    return section;
}

// ---- The mode switch.

// Characters as Unicode scalar values: every byte but UTF-8 continuation bytes.
std::size_t scalar_count(std::string_view text) {
    // The top two bits of a continuation byte are 10. An "é" is stored as C3 A9: C3 masked with C0
    // gives C0 and is counted, A9 gives 80 and is skipped, so the result is 1.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A click on a segment: the chosen mode when it is not the current one, counted and saved.
void choose_sidebar_mode(QuillonWindow& w, settings::SidebarMode mode) {
    // Choosing the current mode must not count as a switch, or the highlight would get a new id
    // and the settings would be saved for nothing.
    if (mode == w.settings.sidebar_mode) return;
    // Has to be stored before sidebar_mode is overwritten, since the highlight slides from this
    // mode to the new one.
    w.places->sidebar.switch_previous_mode = w.settings.sidebar_mode;
    ++w.places->sidebar.switch_count;
    w.settings.sidebar_mode = mode;
    // The window's own settings were changed just above, so the next build already shows the new
    // mode; this callback makes the same change to the settings being saved.
    app::settings::save_settings(w, [mode](settings::Settings& s) { s.sidebar_mode = mode; });
    w.redraw();
}

// The 2 matches the track's padding. With segments 100 px wide, the highlight rests at 2 for
// places and at 102 for workspaces.
float highlight_offset(settings::SidebarMode mode, float segment) {
    return 2 + (mode == settings::SidebarMode::workspaces ? segment : 0);
}

// The box behind the chosen segment, keyed by the switch count so that each switch slides
// it afresh; in place before the first switch and while animations are off.
uikit::Element switch_highlight(const QuillonWindow& w, float segment, bool dark, uikit::Window& window) {
    const settings::ExtendedPalette extended = settings::extended_palette(dark);
    uikit::Box box;
    box.absolute()
        .top(px(2))
        .w(px(segment))
        .h(px(kSwitchSegmentHeight))
        .rounded(6)
        .bg(extended.panel)
        .border(1)
        .border_color(settings::theme_palette(dark).border);
    // Including the count gives the box a new identity after a switch, so the animation starts
    // from the beginning. The same id is kept through builds without a switch, which lets a
    // running slide go on.
    const uikit::ElementId id(components::anim::sidebar_switch.id, w.places->sidebar.switch_count);
    const float to = highlight_offset(w.settings.sidebar_mode, segment);
    // The count is 0 until the first switch, so a newly shown sidebar does not animate. Comparing
    // the modes also avoids a slide with no distance, should the mode have been changed by
    // something other than choose_sidebar_mode.
    const bool slides = w.places->sidebar.switch_count > 0 &&
                        w.settings.sidebar_mode != w.places->sidebar.switch_previous_mode &&
                        !app::settings::animations_off.load();
    if (!slides) return std::move(box.id(id).left(px(to)));
    const float from = highlight_offset(w.places->sidebar.switch_previous_mode, segment);
    // The left edge moves linearly with t between the two offsets: from 2 to 102, t = 0.5 puts it
    // at 52. Any easing has to come from the animation spec.
    return components::animate(
        window, std::move(box), id, components::anim::sidebar_switch.spec,
        [from, to](uikit::Box b, float t) { return std::move(b.left(px(from + (to - from) * t))); });
}

// Works out the values both segments share once and passes them in one context, so the two have
// the same width and show or drop their labels together.
uikit::Element mode_switch_row(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                               WindowCx& cx) {
    const bool dark = dark_look(w);
    const float segment = switch_segment_width(sidebar_width(w.settings));
    const std::string places_label = settings::copy_text(w.catalog, "layout", "places");
    const std::string workspaces_label = settings::copy_text(w.catalog, "layout", "workspaces");
    const SwitchContext context{w.settings.sidebar_mode,
                                palette.text,
                                palette.text_muted,
                                palette.hover_fill(),
                                dark,
                                segment,
                                switch_labels_fit(segment, places_label, workspaces_label)};

    uikit::Box track;
    // The track is positioned as relative so that the highlight's absolute offsets are measured
    // from it. The highlight is its first child, which puts it behind the two segments drawn after
    // it.
    track.id("sidebar-switch")
        .role(uikit::Role::Group)
        .accessible_name(settings::copy_text(w.catalog, "workspaces", "switch"))
        .relative()
        .flex_row()
        .shrink_0()
        .p(px(2))
        .rounded(8)
        .bg(palette.hover_wash)
        .child(switch_highlight(w, segment, dark, window))
        .child(sidebar_mode_switch(context, settings::SidebarMode::places, fs::Icon::Folder, places_label,
                                   "sidebar-places", cx))
        .child(sidebar_mode_switch(context, settings::SidebarMode::workspaces, fs::Icon::Stack, workspaces_label,
                                   "sidebar-workspaces", cx));
    // The 13 px on each side and the track's 2 px padding add up to the 30 px that
    // switch_segment_width takes off the sidebar's width. Changing one of these needs the same
    // change there.
    return uikit::Box().flex_row().shrink_0().padding_x(px(13)).pt(px(10)).pb(px(4)).child(std::move(track));
}

// ---- The scroll area.

// The section list scrolling in the remaining height, with the rail over its right side
// just inside the resize edge.
uikit::Element scroll_area(QuillonWindow& w, uikit::Box list, const settings::ThemePalette& palette,
                           uikit::Window& window) {
    // The box and its rail are given the same scroll state, which is kept in the window's record,
    // so the position survives the rebuilding of the tree.
    components::ScrollBox scroll("sidebar-scroll", w.places->sidebar.scroll, std::move(list));
    scroll.size_full();
    return scrollbar::scroll_area_with_rail(std::move(scroll), window, scrollbar::kSidebarRail,
                                            w.places->sidebar.scroll, w.places->sidebar.scrollbar, palette, kEdgeWidth);
}

// ---- The foot and the edge.

uikit::Element settings_button(QuillonWindow& w, const settings::ThemePalette& palette, WindowCx& cx) {
    const std::string title = settings::copy_text(w.catalog, "settings", "title");
    uikit::Box icon_box;
    icon_box.size(px(20)).shrink_0().flex_row().items_center().justify_center();
    // The gear may be missing from the prepared icons. The icon box has a fixed size, so the text
    // stays in the same place with or without it.
    if (auto gear = components::themed_icon(w.chrome->icons, w.theme, fs::Icon::Gear, w.settings_open))
        icon_box.child(uikit::Img(std::move(gear)).size(px(20)));
    uikit::Text text(title);
    text.font_family("Inter").text_size(rem(0.8125f)).line_height(rem(0.8125f * 1.3846f)).font_weight(400);

    uikit::Box button;
    button.id("open-settings")
        .role(uikit::Role::Button)
        .accessible_name(title)
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .h(rem(2))
        .padding_x(rem(0.75f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_color(w.settings_open ? palette.text : palette.text_muted)
        .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
        .child(std::move(icon_box))
        .child(std::move(text))
        .on_click([weak = cx.weak_handle()](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
            if (click.button != uikit::MouseButton::Left) return;
            with_window(weak, ecx, [&ecx](QuillonWindow& win, WindowCx& wcx) {
                app::window::toggle_settings(win, ecx.window(), wcx);
            });
        });
    // Keeps the hover fill on while the settings page is open, so the button reads as switched on
    // without the pointer over it.
    if (w.settings_open) button.bg(palette.hover_fill());
    return uikit::Box().p(rem(0.5f)).child(std::move(button));
}

// Builds the strip that starts a width drag. It emits an empty SidebarDrag and does not change the
// width itself during the drag; the one width change made here is the reset on a double click.
uikit::Element resize_edge(const settings::ThemePalette& palette, WindowCx& cx) {
    uikit::Box edge;
    edge.id("sidebar-edge")
        .absolute()
        .top(px(0))
        .right(px(0))
        .bottom(px(0))
        .w(px(kEdgeWidth))
        .cursor(uikit::CursorStyle::ResizeColumn)
        .hover([fill = settings::with_alpha(palette.accent_alt(), 0.25f)](uikit::StylePatch& s) { s.bg(fill); })
        .on_drag<scan::SidebarDrag>(
            [](const uikit::DragStartEvent&, uikit::EventCx&) { return scan::SidebarDrag{}; },
            [](const scan::SidebarDrag&, const uikit::DragStartEvent&, uikit::EventCx&) {
                // An empty box serves as preview, so nothing follows the pointer while the sidebar
                // is being resized.
                return uikit::DragPreview{[](uikit::Window&) { return uikit::Element(uikit::Box()); }};
            })
        .on_click([weak = cx.weak_handle()](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
            // Requires exactly the second click of a pointer, so a single click on the strip does
            // nothing and a keyboard click cannot reset the width.
            if (click.keyboard || click.click_count != 2) return;
            with_window(weak, ecx, [](QuillonWindow& win, WindowCx&) {
                // Clears the stored width instead of writing the default into it. sidebar_width
                // then returns kDefaultWidth, and would follow that constant if it were changed.
                win.settings.sidebar_width.reset();
                app::settings::save_settings(win, [](settings::Settings& s) { s.sidebar_width.reset(); });
                win.redraw();
            });
        });
    return edge;
}

// ---- Workspaces.

// The manager, then its empty new-workspace form when `new_form`.
uikit::Box& on_manager_click(uikit::Box& button, WindowCx& cx, bool new_form) {
    button.on_click([weak = cx.weak_handle(), new_form](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
        if (click.button != uikit::MouseButton::Left) return;
        with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) {
            // Passing nullopt opens the manager without naming a workspace. This call has to come
            // before the form is shown, since the form is part of the manager.
            places::open_workspace_manager(app::window::hosts::places_host(win, wcx).ref(), std::nullopt, ecx.window());
            if (new_form)
                places::show_new_workspace_form(app::window::hosts::places_host(win, wcx).ref(), ecx.window());
            win.redraw();
        });
    });
    return button;
}

// The helper's key picks the label alone; what an entry does is set by the command beside it. Two
// entries run manage_workspaces: the look entry passes this workspace's id, the general one passes
// no payload. Commands carry the id and not the row index, so a reordered list does not redirect
// them.
std::vector<app::window::commands::OverlayMenuItem> workspace_menu(const QuillonWindow& w, std::uint64_t id) {
    const auto entry = [&](std::string_view key, app::window::commands::CommandCall command) {
        return app::window::commands::OverlayMenuItem::entry(settings::copy_text(w.catalog, "menu", key),
                                                             std::move(command));
    };
    return {
        entry("rename_workspace",
              app::window::commands::command_call("rename_workspace", app::window::commands::payload::Numbered{id})),
        entry("workspace_look",
              app::window::commands::command_call("manage_workspaces", app::window::commands::payload::Numbered{id})),
        entry("manage_workspaces", app::window::commands::command_call("manage_workspaces")),
        entry("export_workspace",
              app::window::commands::command_call("export_workspace", app::window::commands::payload::Numbered{id})),
        entry("delete_workspace",
              app::window::commands::command_call("delete_workspace", app::window::commands::payload::Numbered{id}))};
}

// The modifier keys held at the drop are passed on unchanged, so what they mean for the drop is
// decided in drop_items_into.
void drop_into(QuillonWindow& w, const std::vector<std::filesystem::path>& paths, const std::filesystem::path& folder,
               const uikit::Modifiers& held) {
    files::drop_items_into(app::window::hosts::files_host(w).ref(), paths, folder, held);
    w.redraw();
}

// A click on a tag row: the settings page gives way to the view of the tag's items.
void open_tag_view(QuillonWindow& w, const std::string& name, WindowCx& cx) {
    w.settings_open = false;
    app::window::panes::reload_virtual_view(w, browse::VirtualView{browse::VirtualView::Kind::tag, name}, cx);
    w.redraw();
}

}  // namespace

// Picks the action at compile time for each alternative of RowOpen and asks for a redraw whichever
// one ran. Callers still have to turn that request into a notification, as row_open_listener does.
void open_row(QuillonWindow& w, const RowOpen& open, WindowCx& cx) {
    std::visit(
        [&](const auto& o) {
            using T = std::decay_t<decltype(o)>;
            if constexpr (std::is_same_v<T, OpenPin>) {
                places::open_pin(app::window::hosts::places_host(w, cx).ref(), o.path);
            } else if constexpr (std::is_same_v<T, OpenPlace>) {
                places::open_place(app::window::hosts::places_host(w, cx).ref(), o.place);
            } else if constexpr (std::is_same_v<T, OpenFolder>) {
                scan::navigate_to(w, o.path);
            } else if constexpr (std::is_same_v<T, OpenWorkspace>) {
                // Workspaces open by id, because an index taken when the row was built may point
                // to another workspace by the time of the click.
                places::open_workspace(app::window::hosts::places_host(w, cx).ref(), o.id);
            } else {
                // The last branch takes whatever type is not named above and reads its device. A
                // new alternative therefore needs its own branch: without a device member it fails
                // to compile here, and with one it would be mounted as a volume.
                app::window::hosts::WindowStorageHost host(w, cx);
                places::storage::mount_volume(host, o.device);
            }
        },
        open);
    w.redraw();
}

// One listener ends either kind of inline rename when the mouse is pressed outside the field. A
// workspace rename is looked for first; otherwise the alias for a pin or place is applied.
uikit::Listener<uikit::MouseDownEvent> name_field_outside_listener(WindowCx& cx) {
    return cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
        if (w.places->sidebar.workspace_rename)
            places::commit_sidebar_workspace_rename(app::window::hosts::places_host(w, wcx).ref(), ecx.window());
        else
            places::apply_place_alias(app::window::hosts::places_host(w, wcx).ref(), ecx.window());
        // Notifies without looking at the redraw flag, so the view is refreshed even if ending the
        // rename did not set it. The check that follows also picks up a request made along the
        // way.
        wcx.notify();
        if (w.take_redraw()) wcx.notify();
    });
}

// The path is taken by value and moved into the closure, because the listener runs long after the
// row that supplied it has been built.
uikit::Listener<uikit::ClickEvent> eject_listener(std::string path, WindowCx& cx) {
    return cx.listener(
        [path = std::move(path)](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
            app::window::hosts::WindowStorageHost host(w, wcx);
            places::storage::eject_volume(host, path);
            w.redraw();
            // Listeners made with cx.listener turn the redraw request into a notification
            // themselves. The handlers that go through with_window leave this step out and just
            // set the request.
            if (w.take_redraw()) wcx.notify();
        });
}

// The menu entries are those of the build that made the row, kept in the closure; the press adds
// just the position at which the menu opens.
uikit::Listener<uikit::MouseDownEvent> row_menu_listener(std::vector<app::window::commands::OverlayMenuItem> menu,
                                                         WindowCx& cx) {
    return cx.listener([menu = std::move(menu)](QuillonWindow& w, const uikit::MouseDownEvent& press, uikit::EventCx&,
                                                WindowCx& wcx) {
        app::window::commands::open_overlay_menu(w, app::window::commands::overlay_menu_of(menu, press.position), wcx);
        w.redraw();
        if (w.take_redraw()) wcx.notify();
    });
}

// Does not look at which button was pressed, so the caller must attach it to the button that is
// meant to open a tab.
uikit::Listener<uikit::MouseDownEvent> row_new_tab_listener(std::filesystem::path folder, WindowCx& cx) {
    return cx.listener(
        [folder = std::move(folder)](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx&, WindowCx& wcx) {
            browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), folder);
            w.redraw();
            if (w.take_redraw()) wcx.notify();
        });
}

uikit::Listener<uikit::ClickEvent> row_open_listener(RowOpen open, WindowCx& cx) {
    return cx.listener(
        [open = std::move(open)](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
            open_row(w, open, wcx);
            if (w.take_redraw()) wcx.notify();
        });
}

// Goes through drop_into, so a drop on a row passes on its modifier keys and asks for a redraw in
// one place.
RowDropListener row_drop_listener(std::filesystem::path folder, WindowCx& cx) {
    return cx.drop_listener([folder = std::move(folder)](QuillonWindow& w,
                                                         const std::vector<std::filesystem::path>& paths,
                                                         uikit::Modifiers held, uikit::EventCx&, WindowCx& wcx) {
        drop_into(w, paths, folder, held);
        if (w.take_redraw()) wcx.notify();
    });
}

// Builds the menu from the settings at the moment it opens, unlike row_menu_listener, which keeps
// entries made with the row. Changes to the tags since the last build are therefore taken into
// account.
void open_tag_row_menu(QuillonWindow& w, const std::string& name, uikit::Point<float> at, WindowCx& cx) {
    app::window::commands::open_overlay_menu(
        w, app::window::commands::overlay_menu_of(tag_row_menu(w.settings, w.catalog, name), at), cx);
    w.redraw();
}

uikit::Listener<uikit::ClickEvent> tag_row_click_listener(std::string name, WindowCx& cx) {
    return cx.listener(
        [name = std::move(name)](QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx&, WindowCx& wcx) {
            open_tag_view(win, name, wcx);
            if (win.take_redraw()) wcx.notify();
        });
}

uikit::Listener<uikit::MouseDownEvent> tag_row_menu_listener(std::string name, WindowCx& cx) {
    return cx.listener([name = std::move(name)](QuillonWindow& win, const uikit::MouseDownEvent& press, uikit::EventCx&,
                                                WindowCx& wcx) {
        open_tag_row_menu(win, name, press.position, wcx);
        if (win.take_redraw()) wcx.notify();
    });
}

bool dark_look(const QuillonWindow& w) {
    return w.theme == settings::Theme::dark;
}

// Returns null when the current tab has no virtual view, which callers read as the tab showing its
// folder. The pointer leads into the virtual_views map, so use it within the current build and do
// not keep it across changes to that map.
const browse::VirtualView* shown_view(const QuillonWindow& w) {
    const auto found = w.browse->virtual_views.find(w.tab.id);
    return found == w.browse->virtual_views.end() ? nullptr : &found->second;
}

uikit::Rgba muted_icon(bool dark) {
    return dark ? uikit::rgb8(0xA29A8C) : uikit::rgb8(0x88806F);
}

// The tip is also the accessible name, because the button shows no text. No click handler is
// attached here; callers add their own to the returned box.
uikit::Box sidebar_icon_button(const settings::ThemePalette& palette, std::string id, fs::Icon icon,
                               const std::string& tip, bool dark, uikit::Window& window) {
    uikit::Box button;
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(tip)
        .size(px(24))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
        .active([fill = palette.pressed()](uikit::StylePatch& s) { s.bg(fill); })
        .child(components::icon(icon, fs::IconWeight::Light, muted_icon(dark), 14));
    // Gives the tooltip an id derived from the button's own, so ids that are distinct for buttons
    // stay distinct for tips.
    uikit::tooltip(window, button, uikit::ElementId(id + "-tip"), std::chrono::milliseconds(300),
                   components::tooltip_builder(tip, dark ? settings::Theme::dark : settings::Theme::light));
    return button;
}

std::shared_ptr<const uikit::Image> pin_picture(const QuillonWindow& w, const std::filesystem::path& path,
                                                bool selected) {
    // A kept application icon wins over the general picture, and is returned as it is, without
    // regard to selected.
    if (std::shared_ptr<const uikit::Image> kept = desktop::kept_app_icon(*w.desktop, path)) return kept;
    const std::string last = path.filename().string();
    // Whether the pin counts as a file or a folder is judged from its name alone, without a disk
    // lookup: "report.pdf" is taken as a file and "Projects" as a directory.
    const fs::Icon icon = fs::icon_for_path(last, has_extension(last) ? EntryKind::file : EntryKind::directory);
    return components::themed_icon(w.chrome->icons, w.theme, icon, selected);
}

// Returns the key under which a prepared icon is looked up, not the image itself.
app::settings::icons::IconKey place_picture(settings::PlaceKind kind, bool selected, bool trash_has_items, bool dark) {
    // The badge for a filled Trash applies while its row is not selected. Once selected, Trash
    // takes the same themed picture as other places, whether or not it holds anything.
    if (kind == settings::PlaceKind::Trash && trash_has_items && !selected)
        return app::settings::icons::IconKey{
            fs::Icon::Trash, fs::IconWeight::Fill,
            static_cast<std::uint8_t>(app::settings::icons::IconSlot::trash_badge),
            app::settings::icons::icon_slot_color(app::settings::icons::IconSlot::trash_badge, dark), 1};
    return components::themed_icon_key(place_icon(kind), selected, dark);
}

// Without a colour of its own a workspace gets the theme's second accent, which depends on dark; a
// chosen tag colour is the same in both looks.
uikit::Rgba workspace_badge_colour(TagColor color, bool dark) {
    if (color == TagColor::none) return settings::theme_palette(dark).accent_alt();
    return uikit::rgb8(tag_display_rgb(color));
}

// Serves both the workspaces mode, with item counts, and the section in places mode, without them.
// Each row sits in a holder that can be dragged to reorder and accepts workspaces, items from the
// app and outside paths.
uikit::Element workspace_rows(QuillonWindow& w, const settings::ThemePalette& palette, bool counted,
                              uikit::Window& window, WindowCx& cx) {
    const bool dark = dark_look(w);
    const auto weak = cx.weak_handle();
    // Copied so that the references and indexes in the loop stay tied to one order for the whole
    // build.
    const std::vector<places::Workspace> list = places::workspace_list().list;
    const browse::VirtualView* view = shown_view(w);
    const uikit::Rgba panel = settings::extended_palette(dark).panel;

    uikit::Box column;
    column.id("workspace-rows").flex_col();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const places::Workspace& ws = list[i];
        SidebarRowSpec spec;
        spec.key = "workspace-" + std::to_string(i);
        spec.label = ws.name;
        spec.accessible_name = ws.name;
        spec.menu = workspace_menu(w, ws.id);
        if (counted) spec.trailing = std::to_string(ws.items.size());
        spec.icon = uikit::Element(components::tinted_badge(ws.icon.value_or(fs::Icon::Stack),
                                                            workspace_badge_colour(ws.color, dark), panel, 20));
        // The kind is tested before the id, since a view of another kind does not stand for a
        // workspace. No view at all leaves the row unmarked.
        spec.current = view && view->kind == browse::VirtualView::Kind::workspace && view->workspace_id == ws.id;
        // Matched by id, so the field stays with its workspace when the list order changes. The
        // error flag is fixed to false, so this row shows no error state, unlike renames of pins
        // and places.
        if (w.places->sidebar.workspace_rename && w.places->sidebar.workspace_rename->id == ws.id)
            spec.rename = RowRename{w.places->sidebar.workspace_rename->field, false, w.chrome->caret.visible};

        uikit::Box holder;
        holder.id(uikit::ElementId("workspace-holder", i)).flex_col().rounded(6);
        // All three payload types share one tint, so moving a workspace and adding files look the
        // same on the target row.
        const auto look = [fill = palette.accent_tint()](uikit::StylePatch& s) { s.bg(fill); };
        holder.drag_over<scan::WorkspaceDrag>(look);
        holder.drag_over<scan::DraggedItems>(look);
        holder.drag_over<uikit::ExternalPaths>(look);
        holder.child(sidebar_row(std::move(spec), palette, dark, OpenWorkspace{ws.id}, window, cx));
        holder
            .on_drag<scan::WorkspaceDrag>([drag = scan::WorkspaceDrag{ws.name, i, w.theme}](
                                              const uikit::DragStartEvent&, uikit::EventCx&) { return drag; },
                                          [](const scan::WorkspaceDrag& drag, const uikit::DragStartEvent&,
                                             uikit::EventCx&) { return drag::workspace_drag_preview(drag); })
            .on_drop<scan::WorkspaceDrag>(
                [weak, i](const scan::WorkspaceDrag& drag, uikit::Modifiers, uikit::EventCx& ecx) {
                    ecx.stop_propagation();
                    with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) {
                        // Both values are positions: drag.index from the build in which the drag
                        // began, i from the build that made this target. A reorder needs
                        // positions, while the two drops below use the id.
                        places::move_workspace(app::window::hosts::places_host(win, wcx).ref(), drag.index, i);
                        win.redraw();
                    });
                })
            .on_drop<scan::DraggedItems>(
                [weak, id = ws.id](const scan::DraggedItems& items, uikit::Modifiers, uikit::EventCx& ecx) {
                    ecx.stop_propagation();
                    const std::vector<std::filesystem::path> paths =
                        items.items ? *items.items : std::vector<std::filesystem::path>{};
                    with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) {
                        places::add_to_workspace(app::window::hosts::places_host(win, wcx).ref(), id, paths);
                        win.redraw();
                    });
                })
            .on_drop<uikit::ExternalPaths>(
                [weak, id = ws.id](const uikit::ExternalPaths& dropped, uikit::Modifiers, uikit::EventCx& ecx) {
                    ecx.stop_propagation();
                    with_window(weak, ecx, [&](QuillonWindow& win, WindowCx& wcx) {
                        places::add_to_workspace(app::window::hosts::places_host(win, wcx).ref(), id, dropped.paths);
                        win.redraw();
                    });
                });
        column.child(std::move(holder));
    }
    return column;
}

namespace {

// Builds the whole list for the workspaces mode: a header with the count and two buttons, then
// either the rows or an invitation to create a workspace.
uikit::Element workspaces_mode(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                               WindowCx& cx) {
    const bool dark = dark_look(w);
    const std::size_t count = places::workspace_list().list.size();
    // Chooses between three texts so that none, one and several can be worded separately. For 3
    // workspaces the "count" text is taken and its {count} becomes 3; a text without the
    // placeholder has nothing to fill in.
    std::string count_text = count == 0
                                 ? settings::copy_text(w.catalog, "workspaces", "count_none")
                                 : settings::copy_text(w.catalog, "workspaces", count == 1 ? "count_one" : "count");
    count_text = settings::fill_placeholder(count_text, "{count}", std::to_string(count));

    uikit::Text counted(count_text);
    counted.text_size(rem(0.6875f)).line_height(rem(0.6875f * 1.2727f)).font_weight(500).text_color(palette.text_muted);
    uikit::Box manage = sidebar_icon_button(palette, "manage-workspaces", fs::Icon::GearSix,
                                            settings::copy_text(w.catalog, "workspaces", "manage"), dark, window);
    // workspaces_section uses the same "new-workspace" id. The two do not clash, because
    // render_sidebar builds one or the other depending on the mode.
    uikit::Box add = sidebar_icon_button(palette, "new-workspace", fs::Icon::Plus,
                                         settings::copy_text(w.catalog, "tooltips", "new_workspace"), dark, window);
    // Both buttons open the manager; the plus button goes on to show the new-workspace form as
    // well.
    on_manager_click(manage, cx, false);
    on_manager_click(add, cx, true);

    uikit::Box header;
    header.id("workspaces-header")
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .padding_x(rem(0.75f))
        .pt(rem(0.75f))
        .pb(rem(0.25f))
        .child(uikit::Box().flex_1().min_w(px(0)).child(std::move(counted)))
        .child(std::move(manage))
        .child(std::move(add));

    uikit::Box body;
    body.flex_col().child(std::move(header));
    // Returns before the empty state is built, so the note and the create button appear only when
    // there are no workspaces.
    if (count > 0) {
        body.child(workspace_rows(w, palette, true, window, cx));
        return body;
    }
    uikit::Text note(settings::copy_text(w.catalog, "workspaces", "sidebar_empty"));
    note.text_size(rem(0.8125f)).line_height(rem(0.8125f * 1.3846f)).font_weight(400).text_color(palette.text_muted);
    uikit::Text create_text(settings::copy_text(w.catalog, "workspaces", "create_first"));
    create_text.text_size(rem(0.8125f)).font_weight(500);
    uikit::Box create;
    create.id("create-first-workspace")
        .role(uikit::Role::Button)
        .flex_row()
        .items_center()
        .justify_center()
        .h(px(30))
        .padding_x(rem(0.75f))
        .rounded(6)
        .border(1)
        .border_color(palette.border_strong)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
        .child(std::move(create_text));
    on_manager_click(create, cx, false);
    body.child(uikit::Box()
                   .id("workspaces-empty")
                   .flex_col()
                   .items_center()
                   .gap(rem(0.75f))
                   .p(rem(1))
                   .child(components::tinted_badge(fs::Icon::Stack, palette.accent_alt(),
                                                   settings::extended_palette(dark).panel, 44))
                   .child(std::move(note))
                   .child(std::move(create)));
    return body;
}

// Adds workspaces as one section among the others in places mode. The header takes the spare
// width, which keeps the plus button at the right edge, and the button stays when the section is
// collapsed.
uikit::Element workspaces_section(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                                  WindowCx& cx, bool dragging) {
    const bool dark = dark_look(w);
    uikit::Box add = sidebar_icon_button(palette, "new-workspace", fs::Icon::Plus,
                                         settings::copy_text(w.catalog, "tooltips", "new_workspace"), dark, window);
    on_manager_click(add, cx, true);
    uikit::Box section;
    section.flex_col();
    section.child(uikit::Box()
                      .flex_row()
                      .items_center()
                      .child(uikit::Box().flex_1().min_w(px(0)).child(sidebar_section_header(
                          w, "workspaces", settings::copy_text(w.catalog, "layout", "workspaces"), cx)))
                      .child(std::move(add)));
    // A drag opens the section even if it is collapsed, because its rows are the drop targets. The
    // stored collapse state is not touched, so it closes again when the drag ends.
    if (dragging || !section_collapsed(w.settings.collapsed_sections, "workspaces"))
        section.child(workspace_rows(w, palette, false, window, cx));
    return section;
}

// Devices while a volume is mounted or their listing failed; Not mounted while a drive
// can be mounted, whether or not Devices shows; Storage always, with its Refresh button;
// Tags while the tag list holds any.
void add_drive_and_tag_sections(QuillonWindow& w, uikit::Box& list, const settings::ThemePalette& palette,
                                uikit::Window& window, WindowCx& cx) {
    const std::vector<std::string>& collapsed = w.settings.collapsed_sections;
    if (w.places->storage.volumes_failed || !w.places->storage.drives.empty()) {
        list.child(sidebar_section_header(w, "devices", settings::copy_text(w.catalog, "layout", "devices"), cx));
        if (!section_collapsed(collapsed, "devices")) list.child(devices_body(w, palette, window, cx));
    }
    // Collapsed unless its key is in the list, the reverse of the other sections, so this one
    // starts out closed.
    if (!w.places->storage.mountable_drives.empty()) {
        list.child(
            sidebar_section_header(w, "not_mounted", settings::copy_text(w.catalog, "layout", "not_mounted"), cx));
        if (!section_collapsed(collapsed, "not_mounted")) list.child(not_mounted_body(w, palette, window, cx));
    }
    // The title comes from the "cloud" text, but the collapse state is stored under "storage". The
    // key is the one that must stay the same for saved settings to keep working.
    list.child(uikit::Box()
                   .flex_row()
                   .items_center()
                   .child(uikit::Box().flex_1().min_w(px(0)).child(
                       sidebar_section_header(w, "storage", settings::copy_text(w.catalog, "layout", "cloud"), cx)))
                   .child(refresh_storage_button(w, palette, window, cx)));
    if (!section_collapsed(collapsed, "storage")) list.child(storage_body(w, palette, window, cx));
    if (!w.settings.tags.empty()) {
        list.child(sidebar_section_header(w, "tags", settings::copy_text(w.catalog, "layout", "tags"), cx));
        if (!section_collapsed(collapsed, "tags")) list.child(tags_body(w.settings, shown_view(w), palette, cx));
    }
}

}  // namespace

// The limits are applied when the width is read and the stored value is left as it was, so a saved
// width outside them still gives a usable sidebar.
float sidebar_width(const settings::Settings& settings) {
    if (!settings.sidebar_width) return kDefaultWidth;
    return std::clamp(static_cast<float>(*settings.sidebar_width), files::kSidebarMinWidth, files::kSidebarMaxWidth);
}

// Takes off 30 px for padding and halves the rest: a width of 240 gives two segments of 105. Below
// a width of 110 the result stays at 40.
float switch_segment_width(float width) {
    return std::max(40.0f, (width - 30) / 2);
}

// Estimates the space from character counts instead of measuring text. The longer label decides
// for both: with labels of 6 and 10 characters a segment needs 7.4 * 10 + 36 = 110 px, which means
// a sidebar 250 px wide.
bool switch_labels_fit(float segment, std::string_view places, std::string_view workspaces) {
    const std::size_t longest = std::max(scalar_count(places), scalar_count(workspaces));
    return segment >= 7.4f * static_cast<float>(longest) + 36;
}

// Builds one half of the switch. Its background is left clear when active, since the sliding
// highlight behind it supplies the fill.
uikit::Element sidebar_mode_switch(const SwitchContext& context, settings::SidebarMode mode, fs::Icon icon,
                                   std::string label, std::string id, WindowCx& cx) {
    const bool active = context.mode == mode;
    const uikit::Rgba icon_colour = active ? settings::theme_palette(context.dark).accent : muted_icon(context.dark);
    uikit::Box segment;
    // The label is copied into the accessible name before it is moved into the visible text below,
    // so the segment keeps a name even when the text does not fit.
    segment.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .justify_center()
        .gap(px(6))
        .shrink_0()
        .w(px(context.segment_width))
        .h(px(kSwitchSegmentHeight))
        .rounded(6)
        .text_color(active ? context.strong_text : context.muted_text)
        .child(components::icon(icon, active ? fs::IconWeight::Fill : fs::IconWeight::Light, icon_colour, 14));
    if (context.labels_fit) {
        uikit::Text text(std::move(label));
        text.text_size(rem(0.75f)).line_height(rem(1)).font_weight(active ? 600 : 400).truncate();
        segment.child(std::move(text));
    }
    // The active segment is returned without pointer cursor, hover look or click handler, as there
    // is nothing to switch to.
    if (active) return segment;
    segment.cursor(uikit::CursorStyle::PointingHand)
        .hover([strong = context.strong_text, fill = context.hover_fill](uikit::StylePatch& s) {
            s.text_color(strong).bg(fill);
        })
        .on_click([weak = cx.weak_handle(), mode](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
            if (click.button != uikit::MouseButton::Left) return;
            with_window(weak, ecx, [mode](QuillonWindow& win, WindowCx&) { choose_sidebar_mode(win, mode); });
        });
    return segment;
}

// Being listed means collapsed for all keys but "not_mounted", where it means open. With an empty
// list, places is open and not_mounted is closed. Ask this function instead of searching the list,
// or that one section comes out the wrong way round.
bool section_collapsed(const std::vector<std::string>& collapsed, std::string_view key) {
    const bool listed = std::ranges::find(collapsed, key) != collapsed.end();
    return key == "not_mounted" ? !listed : listed;
}

// Flips whether the key is listed, which toggles both normal sections and the reversed
// "not_mounted". It removes a single entry, so it counts on a key being listed at most once, which
// adding a key only when it is absent maintains.
std::vector<std::string> toggled_sections(std::vector<std::string> collapsed, std::string_view key) {
    if (const auto found = std::ranges::find(collapsed, key); found != collapsed.end())
        collapsed.erase(found);
    else
        collapsed.emplace_back(key);
    return collapsed;
}

// Puts the new-tab entry ahead of the row's own entries when there is a folder; without one the
// entries come back unchanged.
std::vector<app::window::commands::OverlayMenuItem> sidebar_row_menu(
    std::vector<app::window::commands::OverlayMenuItem> items, const QuillonWindow& w,
    const std::optional<std::filesystem::path>& folder) {
    if (folder)
        items.insert(items.begin(), app::window::commands::OverlayMenuItem::entry(
                                        settings::copy_text(w.catalog, "menu", "open_in_new_tab"),
                                        app::window::commands::command_call(
                                            "open_folder_in_new_tab", app::window::commands::payload::Entry{*folder})));
    return items;
}

uikit::Element sidebar_section_header(QuillonWindow& w, std::string key, std::string title, WindowCx& cx) {
    const bool dark = dark_look(w);
    const settings::ThemePalette palette = settings::theme_palette(dark);
    const bool collapsed = section_collapsed(w.settings.collapsed_sections, key);

    uikit::Text text(std::move(title));
    text.text_size(rem(0.6875f)).line_height(rem(0.875f)).font_weight(500).text_color(palette.text_muted);
    // These are the same two colours that muted_icon returns, so a change to one place needs the
    // same change in the other.
    uikit::Svg caret = components::icon(fs::Icon::CaretDown, fs::IconWeight::Light,
                                        dark ? uikit::rgb8(0xA29A8C) : uikit::rgb8(0x88806F), 12);
    // A quarter turn sets the caret of a collapsed section apart from the downward one of an open
    // section, using a single icon.
    if (collapsed) caret.transform(-std::numbers::pi_v<float> / 2);

    uikit::Box header;
    header.id(uikit::ElementId(key + "-heading"))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .padding_x(rem(0.75f))
        .pt(rem(0.75f))
        .pb(rem(0.25f))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(text))
        .child(std::move(caret))
        .on_click([weak = cx.weak_handle(), key](const uikit::ClickEvent& click, uikit::EventCx& ecx) {
            if (click.button != uikit::MouseButton::Left) return;
            with_window(weak, ecx, [&](QuillonWindow& win, WindowCx&) {
                // Toggles the list as it is at the time of the click, not as it was when the
                // header was built.
                win.settings.collapsed_sections = toggled_sections(win.settings.collapsed_sections, key);
                // The finished list is copied into the callback. Toggling again inside it could
                // undo the change if both worked on the same state.
                app::settings::save_settings(win, [list = win.settings.collapsed_sections](settings::Settings& s) {
                    s.collapsed_sections = list;
                });
                win.redraw();
            });
        });
    return header;
}

// Puts the sidebar together in order: pinned, workspaces, places, then drives and tags, or the
// workspaces view alone in workspaces mode. The switch and the settings button lie outside the
// scroll area, so they stay put while the list moves.
uikit::Element render_sidebar(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                              WindowCx& cx) {
    // Read once, so all sections agree within this build on whether a drag is under way.
    const bool dragging = window.active_drag().has_value();

    // Laid out on its own inside the scroll area, so it takes the window's text style again.
    uikit::Box list;
    list.flex_col()
        .padding_x(rem(0.5f))
        .pb(rem(0.5f))
        .font_family("Inter")
        .font_fallbacks({"Vazirmatn"})
        .text_color(palette.text);

    const bool has_pins = !places::pin_store().pins().empty();
    if (w.settings.sidebar_mode == settings::SidebarMode::workspaces) {
        list.child(workspaces_mode(w, palette, window, cx));
    } else if (has_pins || dragging) {
        list.child(sidebar_section_header(w, "pinned", settings::copy_text(w.catalog, "layout", "pinned"), cx));
        // Opens a collapsed section for the length of a drag so that the gaps between pins can be
        // reached. Neither this nor showing the section without pins changes the settings.
        const bool open = dragging || !section_collapsed(w.settings.collapsed_sections, "pinned");
        list.child(pinned_body(w, palette, window, cx, open));
    }
    if (w.settings.sidebar_mode != settings::SidebarMode::workspaces) {
        // In places mode the section is left out while there are no workspaces; the first one is
        // then created from the workspaces mode.
        if (!places::workspace_list().list.empty()) list.child(workspaces_section(w, palette, window, cx, dragging));
        list.child(sidebar_section_header(w, "places", settings::copy_text(w.catalog, "layout", "places"), cx));
        if (!section_collapsed(w.settings.collapsed_sections, "places"))
            list.child(places_body(w, palette, window, cx));
        add_drive_and_tag_sections(w, list, palette, window, cx);
    }

    uikit::Box root;
    // The root is relative so that the absolutely placed resize edge lines up with the sidebar.
    // The edge is added last, which puts it above the scroll area it overlaps.
    root.id("sidebar")
        .relative()
        .flex_col()
        .shrink_0()
        .w(px(sidebar_width(w.settings)))
        .h(uikit::frac(1))
        .bg(palette.background)
        .text_color(palette.text)
        .child(mode_switch_row(w, palette, window, cx))
        .child(scroll_area(w, std::move(list), palette, window))
        .child(settings_button(w, palette, cx))
        .child(resize_edge(palette, cx));
    return root;
}

}  // namespace quillon::app::ui::sidebar
