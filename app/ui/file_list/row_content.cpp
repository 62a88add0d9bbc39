/*
 * Turns one display row of the current tab into an element. render_row_content chooses between
 * group heading, notice and item; for an item, item_facts gathers what the views need, row_surface
 * makes the box with the fill and the listeners they share, and item_row fills it for the view
 * mode, or hands it to render_card in the grid. Drawing takes sizes, thumbnails and marks from the
 * window's caches. The listeners run later, so they hold the window weakly and carry their own
 * copies of names and paths.
 */
#include "app/ui/file_list/row_content.h"
#include "app/places/places_record.h"

#include <chrono>
#include <cmath>
#include <numbers>

#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/browse/info_card.h"
#include "app/files/dnd.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/format.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/drag/drag_previews.h"
#include "app/ui/file_list/card.h"
#include "app/ui/file_list/icon_box.h"
#include "app/ui/file_list/row_badges.h"
#include "app/ui/file_list/row_handlers.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/label_cache.h"
#include "app/window/panes/drag_tracking.h"
#include "app/window/panes/view_ops.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "core/categories.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/icons.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::file_list {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

namespace {

constexpr std::uint8_t kPictureTint = 2;
constexpr auto kDateTooltipDelay = std::chrono::milliseconds(300);

// A held listing wins over the tab's own model, so that entries and selection are looked up in one
// and the same model.
const FolderModel& shown_model(const app::window::QuillonWindow& w) {
    return w.tab.held_listing ? w.tab.held_listing->model : w.tab.model;
}

// `other` leaves the switch and ends at "unknown". There is no default case, so a compiler can
// point out a kind added later.
std::string_view kind_key(EntryKind kind) {
    switch (kind) {
        case EntryKind::directory:
            return "directory";
        case EntryKind::file:
            return "file";
        case EntryKind::symlink:
            return "symlink";
        case EntryKind::other:
            break;
    }
    return "unknown";
}

std::string_view kind_label(const app::window::QuillonWindow& w, EntryKind kind) {
    return settings::copy_str(w.catalog, "kinds", kind_key(kind));
}

// The Kind column: what the item is by the category its name gives it ("Image",
// "Document", an application bundle), the kind label for links and for items that are
// no file or folder, "File" for a file of no known category.
std::string_view kind_column_text(const app::window::QuillonWindow& w, std::string_view name, EntryKind kind) {
    if (kind != EntryKind::file && kind != EntryKind::directory) return kind_label(w, kind);
    // The kind goes in with the name, so a directory can still get a category of its own, as an
    // application bundle does; a plain folder comes back as `folder` and falls to the kind label.
    const FileCategory category = category_of(name, kind);
    if (category == FileCategory::folder || category == FileCategory::other) return kind_label(w, kind);
    return settings::copy_str(w.catalog, "kinds", category_key(category));
}

settings::SizeLabels size_labels(const app::window::QuillonWindow& w) {
    return app::settings::size_labels(w.catalog);
}

std::string_view unknown_label(const app::window::QuillonWindow& w) {
    return settings::copy_str(w.catalog, "metadata", "unknown");
}

UtcOffset window_offset(const app::window::QuillonWindow& w) {
    return UtcOffset::from_seconds(w.platform->utc_offset.total_seconds());
}

// Small text: Inter 0.75 rem on a 1 rem line.
template <typename E>
E& small_text(E& element) {
    // Serves texts and boxes alike: row_cell sets the style on the whole cell, other callers on a
    // single text.
    element.font_family("Inter").text_size(rem(0.75f)).font_weight(400).line_height(rem(1));
    return element;
}

// The text after the last dot of a name, unless that dot is the name's first character.
std::string_view extension_of(std::string_view name) {
    // "a.tar.gz" gives "gz", while ".profile" and "notes." both give nothing.
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

// Counts the real steps of a relative path: "a/b/c" gives 3 and "./a/" gives 1, because the dot
// and the empty part after the last slash are left out.
std::size_t component_count(std::string_view relative) {
    std::size_t count = 0;
    for (const auto& part : stdfs::path(relative))
        if (!part.empty() && part != "." && part != "/") ++count;
    return count;
}

// Runs `fn` on the window while it lives, redrawing when it asks for it.
template <typename F>
void with_window(uikit::WeakHandle<app::window::QuillonWindow> weak, uikit::EventCx& event, F fn) {
    // A window that is gone ends the event quietly. The callback gets the window but not its
    // context, so listeners that need the context write these steps out themselves.
    auto strong = weak.upgrade();
    if (!strong) return;
    event.app().update(*strong, [&](app::window::QuillonWindow& w, WindowCx& cx) {
        fn(w);
        if (w.take_redraw()) cx.notify();
    });
}

uikit::Element heading_row(const app::window::QuillonWindow& w, const GroupKey& key, const RowContext& context) {
    const bool grid = context.view_mode == settings::ViewMode::grid;
    uikit::Text label(app::window::name_initial_label(w.labels, key));
    label.font_family("Inter")
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(context.palette.text_muted);
    uikit::Box row;
    // In the grid a heading is 32 px tall with its text near the bottom edge, close to the cards
    // it heads; in the other views it is as tall as a row.
    row.w(uikit::frac(1))
        .h(px(grid ? 32 : context.row_height))
        .padding_x(rem(1.25f))
        .flex_row()
        .child(std::move(label));
    if (grid)
        row.items_end().pb(rem(0.25f));
    else
        row.items_center();
    return uikit::Element(std::move(row));
}

uikit::Element notice_row(const app::window::QuillonWindow& w, const std::string& relative, std::size_t index,
                          const RowContext& context) {
    // The notice is set one level deeper than `relative` itself: 16 px for each path part, the 20
    // px edge, 16 for the caret slot and 28 for the icon box. "a/b" gives 2 * 16 + 64 = 96 px. The
    // lower limit of 1 keeps a path without countable parts at 80 px.
    const float indent = static_cast<float>(std::max<std::size_t>(component_count(relative), 1)) * 16 + 20 + 16 + 28;
    uikit::Text text(settings::copy_text(w.catalog, "layout", "outline_cant_open"));
    small_text(text).text_color(context.palette.text_muted);
    uikit::Box row;
    row.id(uikit::ElementId("notice", index))
        .w(uikit::frac(1))
        .h(px(context.row_height))
        .flex_row()
        .items_center()
        .pl(px(indent))
        .child(std::move(text));
    return uikit::Element(std::move(row));
}

// The size text of the details view's size cell.
std::string size_text(const app::window::QuillonWindow& w, const stdfs::path& full, const FileEntry* entry,
                      EntryKind kind, settings::ViewMode mode) {
    const std::string_view unknown = unknown_label(w);
    if (kind != EntryKind::directory) {
        // An item without entry or metadata has no size, which format_size writes as the unknown
        // label.
        const std::optional<std::uint64_t> size = entry && entry->metadata ? entry->metadata->size : std::nullopt;
        return settings::format_size(size, size_labels(w), unknown);
    }
    // Folder sizes appear just in the details view, with the setting on and the entry known. The
    // cache is not even looked at otherwise.
    if (!w.settings.folder_sizes || mode != settings::ViewMode::details || !entry) return std::string(unknown);
    const stdfs::path key = browse::folder_sizes::size_key(full);
    const auto& sizes = w.browse->folder_size_state;
    // An unmeasured result is passed over, so that the folder can still show as being counted
    // below.
    if (auto it = sizes.cache.find(key);
        it != sizes.cache.end() && it->second.outcome != browse::folder_sizes::FolderSizeOutcome::unmeasured) {
        std::string text = settings::format_size(it->second.bytes, size_labels(w), unknown);
        if (it->second.outcome == browse::folder_sizes::FolderSizeOutcome::complete) return text;
        // A count that did not complete is a lower bound, so its text is wrapped in "at least".
        return settings::fill_placeholder(settings::copy_str(w.catalog, "peek", "at_least"), "{size}", text);
    }
    if (sizes.pending.contains(key)) return settings::copy_text(w.catalog, "peek", "counting");
    return std::string(unknown);
}

uikit::Element reveal_glow(uikit::Window& window, const RowContext& context, std::uint64_t serial) {
    uikit::Box glow;
    glow.absolute()
        .inset(px(0))
        .rounded(6)
        .border(2)
        .border_color(context.edge_colour)
        .bg(settings::with_alpha(context.edge_colour, 0.18f));
    // With animations off the glow is steady at 0.8, as there is no progress to drive the pulse.
    if (app::settings::animations_off.load()) {
        glow.opacity(0.8f);
        return uikit::Element(std::move(glow));
    }
    // The serial is part of the id, so the next reveal runs under a new id and starts from the
    // beginning.
    return components::animate(window, std::move(glow), uikit::ElementId("reveal-glow", serial),
                               components::anim::reveal_glow.spec, [](uikit::Box b, float t) {
                                   const float p = std::clamp(t, 0.0f, 1.0f);
                                   // The squared sine makes two pulses out of one turn. It is 0 at
                                   // the start, the middle and the end; the peaks near 0.25 and
                                   // 0.75 reach about 0.91 and 0.74, since the factor in front
                                   // falls from 1 to 0.65. The glow therefore ends invisible.
                                   const float pulse = std::sin(2 * std::numbers::pi_v<float> * p);
                                   b.opacity((1 - 0.35f * p) * pulse * pulse);
                                   return b;
                               });
}

// What drawing an item needs to know, gathered once by item_facts and then shared by the surface
// and the view's content.
struct ItemFacts {
    // The path below the tab's folder, in its raw bytes. Lookups use this one and not `name`,
    // whose text may have been changed to make it valid UTF-8.
    std::string relative;
    std::string name;  // shown
    stdfs::path full;
    // Borrowed from the model, null when the model has no such entry. It is good for this draw
    // only and must not go into a listener.
    const FileEntry* entry = nullptr;
    EntryKind kind = EntryKind::other;
    bool selected = false;
    bool dimmed = false;
    fs::Icon icon = fs::Icon::File;
    std::uint8_t tint = 0;
    // How many folders lie between the item and the tab's folder: 0 for "a", 1 for "a/b".
    std::size_t depth = 0;
    std::optional<fs::Icon> badge;
};

ItemFacts item_facts(const app::window::QuillonWindow& w, const std::string& relative) {
    const FolderModel& model = shown_model(w);
    ItemFacts f;
    f.relative = relative;
    const std::string_view last = last_path_name(relative);
    // An outline item shows the last part of its path. Where that part is empty, the whole
    // relative path is shown, so the row is not left without a name.
    f.name = lossy_utf8(last.empty() ? std::string_view(relative) : last);
    f.full = w.tab.folder / relative;
    f.entry = model.find_entry(relative);
    // A name missing from the model is still drawn, as kind `other`; whether it is hidden is then
    // judged by the name alone.
    f.kind = f.entry ? f.entry->kind : EntryKind::other;
    f.selected = model.selection().contains(relative);
    const bool hidden = f.entry ? is_hidden_entry(*f.entry) : is_hidden_name(relative);
    bool cut = false;
    // Only a cut dims the items, a copy does not. Full paths are compared, as the clipboard may
    // hold items from another folder.
    if (const auto& clip = w.browse->row_data.clipboard; clip && clip->cut)
        cut = std::ranges::any_of(clip->paths, [&](const stdfs::path& p) { return same_path(p, f.full); });
    f.dimmed = hidden || cut;
    f.icon = fs::icon_for_path(relative, f.kind);
    f.tint = components::kind_tint_index(relative, f.kind == EntryKind::directory);
    // The lower limit of 1 comes before the subtraction, because 0 - 1 would wrap round to a huge
    // unsigned depth and push the row out of sight.
    f.depth = std::max<std::size_t>(component_count(relative), 1) - 1;
    if (f.kind == EntryKind::directory) {
        // Reads marks that are already there: a folder without a mark and one marked as no
        // repository both go without a badge.
        auto mark = w.places->git.repository_folders.find(f.full);
        if (mark != w.places->git.repository_folders.end() && mark->second) f.badge = fs::Icon::GitBranch;
    }
    return f;
}

// The row surface every view shares: id, selection fill, glow, hover and listeners.
uikit::Box row_surface(app::window::QuillonWindow& w, std::size_t index, const ItemFacts& f, const RowContext& context,
                       const std::shared_ptr<const uikit::Image>& picture, uikit::Window& window, WindowCx& cx) {
    const auto weak = cx.weak_handle();
    uikit::Box row;
    // `relative` lets the glow, which is placed at inset 0, cover exactly this row.
    row.id(uikit::ElementId("row", index)).accessible_name(f.name).rounded(6).relative();
    if (f.selected) row.bg(context.palette.accent_tint());
    if (const auto& glow = w.tab.glow_names; glow && std::ranges::find(*glow, f.relative) != glow->end())
        row.child(reveal_glow(window, context, w.tab.glow_generation));
    row.cursor(uikit::CursorStyle::PointingHand);
    // A selected row under the pointer stays selected to the eye: a deeper shade of the
    // selection fill, not the plain hover fill.
    if (context.hover_enabled)
        row.hover([fill = f.selected ? context.palette.accent_tint_soft : context.hover_fill](uikit::StylePatch& s) {
            s.bg(fill);
        });

    row.on_hover([weak, relative = f.relative, full = f.full](bool hovered, uikit::EventCx& event) {
        with_window(weak, event, [&](app::window::QuillonWindow& win) {
            // The info card tracks the item under the pointer even while a wheel scroll
            // holds back the rows' own hover reactions.
            browse::hover_item_for_info(app::window::hosts::browse_host(win).ref(), full, hovered,
                                        event.window().mouse_position());
            // While a wheel point is set, the hover change is neither noted nor drawn.
            if (win.tab.wheel_point) return;
            // The time noted here is what card_lift reads in item_row to raise a glass folder in
            // the grid.
            note_hover_change(win.browse->row_data, relative, hovered, event.app().now());
            win.redraw();
        });
    });
    // Dragging a selected row takes the whole selection along; dragging any other row takes that
    // row alone and leaves the selection out of it. The list is shared by pointer, so the selected
    // rows do not each copy it.
    const auto payload = f.selected && context.selection
                             ? context.selection
                             : std::make_shared<const std::vector<stdfs::path>>(std::vector<stdfs::path>{f.full});
    components::TileContent shown_icon = f.icon;
    if (picture) shown_icon = picture;
    // The payload is put together at the draw and not at the start of the drag, so a change of
    // selection reaches it with the next draw.
    row.on_drag<scan::DraggedItems>(
        [drag = scan::DraggedItems{payload, w.labels.drag, w.theme}](const uikit::DragStartEvent&, uikit::EventCx&) {
            return drag;
        },
        [shown_icon, tint = f.tint](const scan::DraggedItems& drag, const uikit::DragStartEvent& event,
                                    uikit::EventCx& ecx) {
            return drag::items_drag_preview(ecx.app(), drag, event.grab_offset, shown_icon, tint);
        });
    // Only folders take drops, open under a held drag and answer the middle button. A link to a
    // folder has kind `symlink` and gets none of this.
    if (f.kind == EntryKind::directory) {
        row.on_mouse_move([weak, full = f.full](const uikit::MouseMoveEvent& move, uikit::EventCx& event) {
            // Moves outside the row's bounds are dropped, so they do not count as the pointer
            // being over this folder.
            if (!event.bounds().contains(move.position)) return;
            with_window(weak, event, [&](app::window::QuillonWindow& win) { folder_pointer_move(win, full); });
        });
        // One look serves both payloads, the app's own items and paths dragged in from outside.
        const auto drop_look = [fill = context.palette.accent_tint(),
                                edge = context.edge_colour](uikit::StylePatch& s) { s.bg(fill).border_color(edge); };
        row.drag_over<scan::DraggedItems>(drop_look);
        row.drag_over<uikit::ExternalPaths>(drop_look);
        // Hovered with items, the folder opens in this row's own tab, whichever pane it is in.
        row.on_drag_move<scan::DraggedItems>(
            [weak, target = files::SpringFolder{f.full, w.tab.id}](const uikit::DragMoveEvent<scan::DraggedItems>& move,
                                                                   uikit::EventCx& event) {
                // The position is tested against the row's bounds first, so just the folder under
                // the pointer is noted as the spring target.
                if (!app::window::panes::inside(move.bounds, move.position)) return;
                with_window(weak, event, [&](app::window::QuillonWindow& win) {
                    files::note_spring_target(app::window::hosts::files_host(win).ref(), target, move.move);
                });
            });
        row.on_drop<scan::DraggedItems>(
            [weak, full = f.full](const scan::DraggedItems& items, uikit::Modifiers held, uikit::EventCx& event) {
                // Ends the drop at the folder row. Otherwise an element around it that also takes
                // drops could handle the same items a second time.
                event.stop_propagation();
                // The payload's list may be null, which becomes an empty list here.
                const std::vector<stdfs::path> paths = items.items ? *items.items : std::vector<stdfs::path>{};
                with_window(weak, event,
                            [&](app::window::QuillonWindow& win) { drop_on_folder_row(win, paths, full, held); });
            });
        row.on_drop<uikit::ExternalPaths>([weak, full = f.full](const uikit::ExternalPaths& dropped,
                                                                uikit::Modifiers held, uikit::EventCx& event) {
            event.stop_propagation();
            with_window(weak, event,
                        [&](app::window::QuillonWindow& win) { drop_on_folder_row(win, dropped.paths, full, held); });
        });
        row.on_mouse_down(uikit::MouseButton::Middle, [weak, relative = f.relative](const uikit::MouseDownEvent&,
                                                                                    uikit::EventCx& event) {
            // Keeps the press from the elements around the row, as the tab opens on the press and
            // not on the release.
            event.stop_propagation();
            with_window(weak, event, [&](app::window::QuillonWindow& win) { open_row_in_new_tab(win, relative); });
        });
    }
    row.on_mouse_down(uikit::MouseButton::Right,
                      [weak, relative = f.relative](const uikit::MouseDownEvent& press, uikit::EventCx& event) {
                          event.stop_propagation();
                          auto strong = weak.upgrade();
                          if (!strong) return;
                          // The menu opens on the press, at the pointer, and is told whether Alt
                          // was held.
                          event.app().update(*strong, [&](app::window::QuillonWindow& win, WindowCx& wcx) {
                              browse::row_context_menu(app::window::hosts::browse_host(win).ref(), relative,
                                                       press.position, press.modifiers.alt);
                              if (win.take_redraw()) wcx.notify();
                          });
                      });
    row.on_click([weak, relative = f.relative, folder = f.kind == EntryKind::directory](const uikit::ClickEvent& click,
                                                                                        uikit::EventCx& event) {
        // The right and middle buttons act on their press.
        if (click.button != uikit::MouseButton::Left) return;
        // Written out instead of using with_window, because row_click also needs the window's
        // context.
        auto strong = weak.upgrade();
        if (!strong) return;
        event.app().update(*strong, [&](app::window::QuillonWindow& win, WindowCx& wcx) {
            row_click(win, relative, folder, click, event.window(), wcx);
            if (win.take_redraw()) wcx.notify();
        });
    });
    return row;
}

uikit::Element item_row(app::window::QuillonWindow& w, std::size_t index, const std::string& relative,
                        const RowContext& context, uikit::Window& window, WindowCx& cx) {
    const ItemFacts f = item_facts(w, relative);
    const settings::ViewMode mode = context.view_mode;
    // The two views that show the outline: they indent by depth and have the caret slot, the
    // others do neither.
    const bool listed = mode == settings::ViewMode::compact || mode == settings::ViewMode::details;

    // The date: created when sorted by it, else modified.
    std::optional<FileTime> time;
    // Without metadata the time stays empty, and the formatters below write the unknown label for
    // it.
    if (f.entry && f.entry->metadata)
        time = w.view_options.sort_key == SortKey::created ? f.entry->metadata->created : f.entry->metadata->modified;
    const settings::DateTimeLabels date_labels{unknown_label(w), settings::copy_str(w.catalog, "metadata", "am"),
                                               settings::copy_str(w.catalog, "metadata", "pm")};
    const std::string date_text =
        settings::format_datetime(time, w.settings.time_format, window_offset(w), date_labels);

    const browse::thumbnails::ThumbnailEntry* thumbnail = nullptr;
    // Compact and details rows look for a thumbnail just for this one tint. Grid and preview look
    // for each item, folders included, since the entry can also carry the child count they show.
    if (!listed || f.tint == kPictureTint)
        thumbnail = browse::thumbnails::cached_thumbnail(w.browse->thumbnail_cache, f.full);
    // A cached entry may have no picture, so `thumbnail` and `picture` are tested separately
    // below.
    std::shared_ptr<const uikit::Image> picture = thumbnail ? thumbnail->picture : nullptr;

    // Made before the view is chosen, so that cards and rows react alike; the grid takes this box
    // as the base of its card.
    uikit::Box row = row_surface(w, index, f, context, picture, window, cx);
    if (mode == settings::ViewMode::grid) {
        CardData card;
        card.base = std::move(row);
        card.index = index;
        card.name = f.name;
        card.icon = f.icon;
        card.tint = f.tint;
        card.thumbnail = picture;
        card.dimmed = f.dimmed;
        card.badge = f.badge;
        // The item being renamed is found by its full path and not by its row number, which can
        // change while the field is open.
        card.renaming = w.tab.rename_field && same_path(w.tab.rename_field->path, f.full);
        // The card carries either the rename error or the tags and badge, not both, as the rename
        // field takes the name's place.
        if (card.renaming)
            card.rename_error = w.tab.rename_field->error;
        else
            card.trailing = row_trailing_element(w, window, relative, f.full, f.kind);
        card.selected = f.selected;
        if (thumbnail && thumbnail->child_count) card.count_text = item_count_text(w, *thumbnail->child_count);
        // Only folders in the glass look are lifted; the lift is worked out from the last hover
        // change and the present time.
        if (f.kind == EntryKind::directory && w.settings.icon_style == settings::IconStyle::glass)
            card.lift = card_lift(w.browse->row_data.hover_change, relative, cx.app().now());
        card.icon_size = static_cast<float>(context.icon_size);
        return render_card(w, std::move(card), w.theme, w.settings.icon_style, context.palette, context.danger, window,
                           cx);
    }

    row.w(uikit::frac(1))
        .h(px(context.row_height))
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .padding_x(rem(1.25f))
        .flex_row()
        .items_center()
        .justify_between();
    // Replaces the left part of the padding just set: depth 0 gives 20 px, depth 2 gives 52.
    if (listed) row.pl(px(static_cast<float>(f.depth) * 16 + 20));
    // Selected rows are left out, since this later background would paint over the selection fill
    // of row_surface.
    if (context.striped && !f.selected && row_is_striped(w.tab.shown_listing, index)) row.bg(context.stripe);

    if (listed) {
        // Files get the empty slot too, so that their icons line up with those of the folders
        // beside them.
        uikit::Box slot;
        slot.size(px(16)).mr(px(2)).shrink(0);
        if (f.kind == EntryKind::directory) slot.child(row_disclosure(w, cx, relative, f.name, index));
        row.child(std::move(slot));
    }

    // ItemIcon is filled by position, so the order here must follow its fields. The edge colour
    // serves as the badge's colour.
    uikit::Box icon_box = item_icon(w.theme, w.settings.icon_style, w.chrome->icons,
                                    ItemIcon{context.edge_colour, picture, static_cast<float>(context.icon_size),
                                             f.badge, f.icon, f.tint, mode, f.selected, f.dimmed});
    icon_box.id(uikit::ElementId("icon-box", index));
    row.child(std::move(icon_box));

    const bool renaming = w.tab.rename_field && same_path(w.tab.rename_field->path, f.full);
    if (renaming) {
        row.child(row_rename_field(w, cx, window, f.name, context));
    } else {
        const uikit::Rgba name_colour = f.dimmed ? context.palette.text_muted : context.palette.text;
        // Stays empty outside the preview view, and row_name_part then makes a single line.
        std::optional<std::string> meta;
        if (mode == settings::ViewMode::preview)
            meta = preview_meta_line(w, f.name, f.entry, thumbnail ? thumbnail->pixel_size : std::nullopt,
                                     thumbnail ? thumbnail->child_count : std::nullopt);
        uikit::Box part = row_name_part(f.name, name_colour, std::move(meta), context.palette);
        part.id(uikit::ElementId("name", index));
        if (auto trailing = row_trailing_element(w, window, relative, f.full, f.kind)) part.child(std::move(*trailing));
        if (auto badge = row_sharing_badge(w, window, f.full)) part.child(std::move(*badge));
        row.child(std::move(part));
    }

    if (mode == settings::ViewMode::details) {
        // The width comes from column_width, as it does for the heading's cell, so figures and
        // headings keep to the same columns. A width that is not fixed may shrink to its minimum.
        const auto cell = [&](settings::FixedColumn column, std::string text, bool figures) {
            const settings::ColumnWidth width = app::window::panes::column_width(w, column);
            uikit::Box box = row_cell(std::move(text), context.palette, figures);
            box.w(px(width.width));
            if (width.fixed)
                box.shrink(0);
            else
                box.min_w(px(width.min_width));
            return box;
        };
        // Judges by the raw relative path and not by the shown name.
        uikit::Box kind =
            cell(settings::FixedColumn::kind, std::string(kind_column_text(w, f.relative, f.kind)), false);
        uikit::Box date = cell(settings::FixedColumn::date, date_text, true);
        uikit::Box size = cell(settings::FixedColumn::size, size_text(w, f.full, f.entry, f.kind, mode), true);
        row.child(std::move(kind.id(uikit::ElementId("kind", index))));
        row.child(std::move(date.id(uikit::ElementId("date", index))));
        row.child(std::move(size.id(uikit::ElementId("size", index))));
    } else if (mode == settings::ViewMode::preview) {
        const settings::RelativeTimeLabels relative_labels{settings::copy_str(w.catalog, "metadata", "just_now"),
                                                           settings::copy_str(w.catalog, "metadata", "minutes_ago"),
                                                           settings::copy_str(w.catalog, "metadata", "hours_ago"),
                                                           settings::copy_str(w.catalog, "metadata", "yesterday"),
                                                           settings::copy_str(w.catalog, "metadata", "days_ago")};
        // The text is relative to the moment of the draw, so it grows old until the row is drawn
        // again. The exact date is in the tooltip.
        uikit::Text when(settings::relative_time_text(time, settings::wall_clock_now(), window_offset(w),
                                                      unknown_label(w), relative_labels));
        small_text(when).font_features(components::tabular_figures()).text_color(context.palette.text_muted);
        uikit::Box date;
        date.id("preview-date").w(px(120)).shrink(0).text_align(uikit::TextAlign::Right).child(std::move(when));
        // Attached before the box is moved into the row. The box's id is the same in each row, so
        // the row number in the tooltip's id tells them apart.
        uikit::tooltip(window, date, uikit::ElementId("preview-date", index), kDateTooltipDelay,
                       [text = date_text, look = w.theme](uikit::App&) { return components::new_tooltip(text, look); });
        row.child(std::move(date));
    }
    return uikit::Element(std::move(row));
}

}  // namespace

uikit::Box row_name_part(const std::string& name, uikit::Rgba colour, std::optional<std::string> meta,
                         const settings::ThemePalette& palette) {
    uikit::Box part;
    // The minimum width of 0 is what lets a long name shrink and be cut; otherwise it could push
    // the badges and cells out of the row.
    part.flex_1().min_w(px(0)).flex_row().items_center().gap(rem(0.5f)).text_color(colour);
    if (unicode::has_arabic_script(name)) part.font_family("Vazirmatn");
    uikit::Text shown(name);
    shown.min_w(px(0)).whitespace_nowrap().truncate();
    // child returns a reference to `part`, so the move is needed to hand the box out without a
    // copy.
    if (!meta) return std::move(part.child(std::move(shown)));
    uikit::Text line(std::move(*meta));
    // Names Inter itself, so the second line keeps it under a name in Arabic script.
    small_text(line)
        .font_features(components::tabular_figures())
        .text_color(palette.text_muted)
        .whitespace_nowrap()
        .truncate();
    part.child(uikit::Box().flex_col().min_w(px(0)).child(std::move(shown)).child(std::move(line)));
    return part;
}

uikit::Box row_cell(std::string text, const settings::ThemePalette& palette, bool figures) {
    uikit::Text label(std::move(text));
    label.whitespace_nowrap().truncate();
    // Digits of equal width keep the numbers of neighbouring rows in line.
    if (figures) label.font_features(components::tabular_figures());
    uikit::Box box;
    box.overflow_hidden().text_color(palette.text_muted).child(std::move(label));
    small_text(box);
    return box;
}

uikit::Rgba stripe_colour(bool dark) {
    return uikit::rgb8(dark ? 0x1F1C19 : 0xF0EDE7);
}

uikit::Rgba danger_colour(bool dark) {
    return uikit::rgb8(dark ? 0xC97B6B : 0xB05543);
}

bool row_is_striped(const scan::Listing& listing, std::size_t index) {
    const auto& rows = *listing.rows;
    // Headings and notices are not striped. They still count in the numbering below, because it
    // goes by distance.
    if (index >= rows.size() || rows[index].kind != scan::DisplayRow::Kind::entry) return false;
    std::size_t number = index;
    // With groups the count starts anew under each heading. For heading, a, b, heading, c the row
    // b at index 2 has number 1 and is striped, while c at index 4 has number 0 and is not.
    // Without groups the rows 1, 3, 5 are striped.
    if (!rows.empty() && rows.front().kind == scan::DisplayRow::Kind::group_heading) {
        // Walks back to the nearest heading. The first row is known to be one, so the walk finds a
        // heading at 0 at the latest.
        std::size_t heading = index;
        while (heading > 0 && rows[heading].kind != scan::DisplayRow::Kind::group_heading) --heading;
        number = index - heading - 1;
    }
    return number % 2 == 1;
}

std::string item_count_text(const app::window::QuillonWindow& w, std::uint64_t count) {
    // None and one have texts of their own. A count of 10000 is still written out, 10001 gives the
    // text for many.
    if (count == 0) return settings::copy_text(w.catalog, "metadata", "no_items");
    if (count == 1) return settings::copy_text(w.catalog, "metadata", "one_item");
    if (count > 10000) return settings::copy_text(w.catalog, "metadata", "items_many");
    return settings::fill_placeholder(settings::copy_str(w.catalog, "metadata", "items"), "{count}",
                                      std::to_string(count));
}

std::string preview_meta_line(const app::window::QuillonWindow& w, std::string_view name, const FileEntry* entry,
                              std::optional<std::pair<std::uint32_t, std::uint32_t>> picture_size,
                              std::optional<std::uint64_t> item_count) {
    const EntryKind kind = entry ? entry->kind : EntryKind::other;
    std::vector<std::string> parts;
    if (kind == EntryKind::directory) {
        // A folder's line is its kind and, once a thumbnail entry has counted them, the number of
        // its items. This part is there in either case, so the line is not empty.
        parts.emplace_back(kind_label(w, kind));
        if (item_count) parts.push_back(item_count_text(w, *item_count));
    } else {
        const std::string_view extension = extension_of(name);
        // A file is named by its extension in capitals, "PNG" for "a.png", and by its kind label
        // when it has none.
        parts.push_back(extension.empty() ? std::string(kind_label(w, kind)) : unicode::to_upper_full(extension));
        // An unknown size is left out here, while the details cell writes the unknown label. The
        // test is for a size being there, so an empty file still shows its 0.
        if (entry && entry->metadata && entry->metadata->size)
            parts.push_back(settings::format_size(entry->metadata->size, size_labels(w), unknown_label(w)));
        if (picture_size) {
            std::string text = settings::fill_placeholder(settings::copy_str(w.catalog, "metadata", "pixels"),
                                                          "{width}", std::to_string(picture_size->first));
            // The height goes into the text already holding the width, so both placeholders must
            // stand in the one catalog text.
            parts.push_back(settings::fill_placeholder(text, "{height}", std::to_string(picture_size->second)));
        }
    }
    std::string line;
    for (const std::string& part : parts) {
        // The separator goes between parts and not before the first.
        if (!line.empty()) line += " · ";
        line += part;
    }
    return line;
}

uikit::Element render_row_content(app::window::QuillonWindow& w, std::size_t index, const RowContext& context,
                                  uikit::Window& window, WindowCx& cx) {
    const scan::Listing& listing = w.tab.shown_listing;
    // An index past the end gives an empty box, as do the two tests on row.index below, so a row
    // that no longer fits the listing draws nothing.
    if (index >= listing.rows->size()) return uikit::Box();
    const scan::DisplayRow& row = (*listing.rows)[index];
    switch (row.kind) {
        case scan::DisplayRow::Kind::group_heading:
            // A heading row must have its group set; it is read without a test.
            return heading_row(w, *row.group, context);
        case scan::DisplayRow::Kind::notice:
            // row.index counts within the notices here and within the entries for an item, while
            // `index` is the place among the display rows, which the element ids use.
            if (!listing.notices || row.index >= listing.notices->size()) return uikit::Box();
            return notice_row(w, (*listing.notices)[row.index], index, context);
        case scan::DisplayRow::Kind::entry:
            break;
    }
    if (row.index >= listing.entry_count()) return uikit::Box();
    // The name is copied into a string of its own, which item_row passes on to the lookups and the
    // listeners.
    const std::string relative((*listing.entries)[row.index].name);
    return item_row(w, index, relative, context, window, cx);
}

}  // namespace quillon::app::ui::file_list
