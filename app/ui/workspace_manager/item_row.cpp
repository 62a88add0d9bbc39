/*
 * Builds one item row from the active tab's entries and connects it to the workspace actions.
 * render_workspace_item_row looks the entry up, copies it, and then adds the tile, the name over
 * its folder chip, the size, the date and the remove button from left to right. Pictures and
 * folder counts are only read from the window's thumbnail cache, with an icon or a placeholder
 * text until they are there. Clicks, the context menu and drags are attached at the end and carry
 * copies of what they need, because they fire after the function has returned.
 */
#include "app/ui/workspace_manager/item_row.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/places_record.h"
#include "app/settings/format.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/drag/drag_previews.h"
#include "app/ui/results_list/results_list.h"
#include "app/ui/tag_ribbons/tag_dots.h"
#include "app/ui/workspace_list/workspace_actions.h"
#include "app/window/platform_record.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_manager {

namespace {

namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

// Matches the height of the heading rows, which is defined separately; change both together.
constexpr float kRowHeight = 48;
constexpr float kTileSize = 32;
constexpr float kMissingOpacity = 0.6f;
constexpr float kSizeWidth = 76;
constexpr float kDateWidth = 96;
constexpr float kRemoveSize = 24;
constexpr auto kTooltipDelay = std::chrono::milliseconds(300);

// The hover group of row `index`, which shows its remove button.
std::string row_group(std::size_t index) {
    // The row joins this group and its remove button listens to it, so both must take the name
    // from here. Row 3 gives "ws-row-3"; a name shared between rows would show several buttons at
    // once.
    return "ws-row-" + std::to_string(index);
}

// Small text: Inter 0.75 rem on a 1 rem line, at weight 400.
template <typename E>
E& small_text(E& element) {
    // Changes the element in place and returns the same one, so callers may either ignore the
    // result or move from it.
    element.font_family("Inter").text_size(rem(0.75f)).font_weight(400).line_height(rem(1));
    return element;
}

// The index has to be below both the hits and the entries, which are stored apart and can differ
// in length. With 5 hits and 3 entries, index 4 passes the first check and fails the last, giving
// null. The pointer leads into the stored entries and is good only until they are replaced.
const browse::virtual_views::PathDetails* entry_at(const QuillonWindow& w, std::size_t index) {
    const auto hits = w.tab.search.hits;
    if (!hits || index >= hits->size()) return nullptr;
    const auto fields = w.browse->virtual_view_fields.find(w.tab.id);
    if (fields == w.browse->virtual_view_fields.end() || !fields->second.view_details) return nullptr;
    const std::vector<browse::virtual_views::PathDetails>& entries = *fields->second.view_details;
    return index < entries.size() ? &entries[index] : nullptr;
}

// A missing item gives an empty text. For the others the text depends on the current time, so the
// same entry can read differently on a later frame.
std::string date_text(const QuillonWindow& w, const browse::virtual_views::PathDetails& entry) {
    if (entry.missing) return {};
    return settings::relative_time_text(
        entry.modified, settings::wall_clock_now(), UtcOffset::from_seconds(w.platform->utc_offset.total_seconds()),
        settings::copy_str(w.catalog, "metadata", "unknown"), settings::relative_time_labels(w.catalog));
}

// Shows the short parent name, while the accessible name and the tooltip carry the parent label,
// so the place can still be learned when the chip is cut short.
uikit::Element folder_chip(const QuillonWindow& w, std::size_t index, const browse::virtual_views::PathDetails& entry,
                           const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx) {
    uikit::Text label(entry.parent_name);
    // A zero minimum width lets the label become narrower than its text; without it a long folder
    // name would push against the columns beside it instead of being truncated.
    label.min_w(px(0)).whitespace_nowrap().truncate();
    uikit::Box chip;
    chip.id(uikit::ElementId("ws-chip", index))
        .role(uikit::Role::Button)
        .accessible_name(entry.parent_label)
        .h(px(18))
        .max_w(uikit::frac(1))
        .min_w(px(0))
        .padding_x(rem(0.375f))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .rounded(6)
        .text_color(palette.text_muted)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& p) { p.bg(fill); })
        .on_click(workspace_list::reveal_workspace_item(cx, entry.path))
        .child(components::icon(fs::Icon::Folder, fs::IconWeight::Regular, palette.text_muted, 11))
        .child(std::move(label));
    small_text(chip);
    // The tooltip takes the same id as the chip, index included, so that each row's tooltip is
    // kept apart from the others.
    uikit::tooltip(window, chip, uikit::ElementId("ws-chip", index), kTooltipDelay,
                   components::tooltip_builder(entry.parent_label, w.theme));
    return chip;
}

// Two hover rules work together: hovering anywhere on the row makes the button visible, and
// hovering the button itself adds its fill. The click handler gets the path and the workspace id,
// not the row index, so it does not depend on the order of the rows.
uikit::Element remove_button(const QuillonWindow& w, std::size_t index, const browse::virtual_views::PathDetails& entry,
                             std::uint64_t workspace, const settings::ThemePalette& palette, uikit::Window& window,
                             WindowCx& cx) {
    std::string label = settings::copy_text(w.catalog, "workspaces", "contents_remove");
    uikit::Box button;
    button.id(uikit::ElementId("ws-remove", index))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .size(px(kRemoveSize))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        // Hidden, not left out: the row keeps its width whether or not it is hovered.
        .opacity(0)
        .group_hover(row_group(index), [](uikit::StylePatch& p) { p.opacity(1); })
        .hover([fill = palette.border](uikit::StylePatch& p) { p.bg(fill); })
        .on_click(workspace_list::take_item_out_of_workspace(cx, entry.path, workspace))
        .child(components::icon(fs::Icon::X, fs::IconWeight::Regular, palette.text_muted, 12));
    // The label is moved away here, so this has to stay after the accessible name has copied it.
    uikit::tooltip(window, button, uikit::ElementId("ws-remove", index), kTooltipDelay,
                   components::tooltip_builder(std::move(label), w.theme));
    return button;
}

}  // namespace

// Only 1 takes the singular, so an empty folder falls through to the last line and reads "0
// items". The limit is tested before the number is formatted, so a count at the limit is never
// shown as an exact figure.
std::string folder_count_text(const settings::CopyCatalog& catalog, std::uint64_t count) {
    if (count == 1) return settings::copy_text(catalog, "metadata", "one_item");
    // The count stops at the limit, which stands for that many or more.
    if (count >= browse::thumbnails::kItemCountLimit) return settings::copy_text(catalog, "metadata", "items_many");
    return settings::fill_placeholder(settings::copy_text(catalog, "metadata", "items"), "{count}",
                                      settings::format_count(count));
}

// The order of the tests matters: a missing item is reported first whatever its kind, then files
// use their own size, and only folders go on to the cache.
std::string item_size_text(const QuillonWindow& w, const browse::virtual_views::PathDetails& entry) {
    const std::string_view unknown = settings::copy_str(w.catalog, "metadata", "unknown");
    if (entry.missing) return settings::copy_text(w.catalog, "workspaces", "contents_missing");
    if (!entry.is_dir) return settings::format_size(entry.size, settings::size_labels(w.catalog), unknown);
    // The test asks whether a count is present, not whether it is above zero, so a folder known to
    // be empty shows its zero count and not the unknown text. A cached entry without a count falls
    // through to the unknown text.
    if (const browse::thumbnails::ThumbnailEntry* cached =
            browse::thumbnails::cached_thumbnail(w.browse->thumbnail_cache, entry.path);
        cached && cached->child_count)
        return folder_count_text(w.catalog, *cached->child_count);
    return std::string(unknown);
}

std::optional<uikit::Element> render_workspace_item_row(QuillonWindow& w, std::size_t index,
                                                        const settings::ThemePalette& palette, std::uint64_t workspace,
                                                        bool hover, uikit::Window& window, WindowCx& cx) {
    // Points into the stored entries, so it is used only to make the copy below; everything after
    // that reads the copy.
    const browse::virtual_views::PathDetails* found = entry_at(w, index);
    if (!found) return std::nullopt;
    // The entries may be replaced by a listener of this frame; the row keeps its own copy.
    const browse::virtual_views::PathDetails entry = *found;
    const bool dark = w.theme == settings::Theme::dark;
    // The selection is optional, and with nothing selected the comparison is false for every
    // index.
    const bool selected = w.tab.search.selected_hit == index;
    // Taken as a plain number because the handlers below fire later, when another tab may be the
    // active one.
    const std::uint64_t tab_id = w.tab.id;

    uikit::Box row;
    row.id(uikit::ElementId("hit", index))
        .group(row_group(index))
        .role(uikit::Role::ListItem)
        .accessible_name(entry.parent_label.empty() ? entry.name : entry.name + ", in " + entry.parent_label)
        .w(uikit::frac(1))
        .h(px(kRowHeight))
        .shrink_0()
        .padding_x(rem(1.25f))
        .flex_row()
        .items_center()
        .gap(rem(0.75f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand);
    // Dims the whole row, its children included, and not just the name.
    if (entry.missing) row.opacity(kMissingOpacity);
    // Selection wins over hover: a selected row keeps its colour under the pointer. An unselected
    // row gets a hover fill only when the caller allows it.
    if (selected)
        row.bg(palette.selection);
    else if (hover)
        row.hover([fill = palette.surface_hover()](uikit::StylePatch& p) { p.bg(fill); });

    // The tile: the item's picture once the window has one, else the icon of its kind.
    const EntryKind kind = entry.is_dir ? EntryKind::directory : EntryKind::file;
    const std::uint8_t slot = components::kind_tint_index(entry.name, entry.is_dir);
    // Starts with the icon so that the tile has something to show, and is replaced when the cache
    // holds a picture. The final value is used again for the drag preview.
    components::TileContent content = fs::icon_for_path(entry.name, kind);
    if (const browse::thumbnails::ThumbnailEntry* cached =
            browse::thumbnails::cached_thumbnail(w.browse->thumbnail_cache, entry.path);
        cached && cached->picture)
        content = cached->picture;
    row.child(components::kind_tile(slot, kTileSize, dark, content));

    // The visible text may be truncated; the full name is still in the row's accessible name.
    uikit::Text name(entry.name);
    name.min_w(px(0)).whitespace_nowrap().truncate();
    uikit::Box name_line;
    // The font lookup is used only as a yes or no here: an empty answer means Inter, and any other
    // answer means Vazirmatn.
    name_line.flex_row()
        .items_center()
        .min_w(px(0))
        .gap(rem(0.5f))
        .font_family(results_list::name_font_family(entry.name).empty() ? "Inter" : "Vazirmatn")
        .text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .text_color(palette.text)
        .child(std::move(name));
    // Gives nothing when there are no ribbons to draw, and then the name line has the name as its
    // only child.
    if (auto ribbons =
            tag_ribbons::tag_dots(w.settings, w.catalog, w.places->tag_cache, entry.path, std::to_string(index)))
        name_line.child(std::move(*ribbons));

    uikit::Box column;
    // Takes the width the other parts leave. In a row 600 px wide, at 16 px to the rem, the
    // padding takes 40, the four gaps 48, and the tile, size, date and button 32 + 76 + 96 + 24 =
    // 228, which leaves 284 px. The zero basis and minimum width let it shrink below its content,
    // so long names are cut and the columns stay in place.
    column.flex_1()
        .basis(px(0))
        .min_w(px(0))
        .flex_col()
        .justify_center()
        .gap(px(2))
        .child(std::move(name_line))
        .child(uikit::Box().flex_row().min_w(px(0)).child(folder_chip(w, index, entry, palette, window, cx)));
    row.child(std::move(column));

    std::string size_text = item_size_text(w, entry);
    uikit::Box size;
    // The text is copied for the accessible name before it is moved into the child. The fixed
    // width, right alignment and equal-width digits make sizes line up from row to row.
    size.id(uikit::ElementId("ws-size", index))
        .role(uikit::Role::Text)
        .accessible_name(size_text)
        .w(px(kSizeWidth))
        .shrink_0()
        .flex_row()
        .justify_end()
        .font_features(components::tabular_figures())
        .text_color(palette.text_muted)
        .child(uikit::Text(std::move(size_text)).whitespace_nowrap());
    // small_text returns the box it was given, so the move takes that box itself, which must not
    // be used afterwards.
    row.child(std::move(small_text(size)));

    // Empty for a missing item, but the box is still added at its fixed width, so the remove
    // button stays in the same column as in other rows.
    std::string when = date_text(w, entry);
    uikit::Box date;
    date.id(uikit::ElementId("ws-date", index))
        .role(uikit::Role::Text)
        .accessible_name(when)
        .w(px(kDateWidth))
        .shrink_0()
        .flex_row()
        .justify_end()
        .text_color(palette.text_muted)
        .child(uikit::Text(std::move(when)).whitespace_nowrap());
    row.child(std::move(small_text(date)));

    // Added for missing items too, so an entry whose file is gone can still be taken out of the
    // workspace.
    row.child(remove_button(w, index, entry, workspace, palette, window, cx));

    // Passes on the missing state as this frame drew it; the handler does not look at the entry
    // again.
    row.on_click(workspace_list::click_workspace_item(cx, tab_id, index, entry.missing));
    row.on_mouse_down(uikit::MouseButton::Right,
                      cx.listener([tab_id, index](QuillonWindow& win, const uikit::MouseDownEvent& press,
                                                  uikit::EventCx& ecx, WindowCx& wcx) {
                          // Keeps the press from also reaching elements around the row before the
                          // menu is opened at the pointer.
                          ecx.stop_propagation();
                          results_list::result_row_menu(win, tab_id, index, press.position, wcx);
                          if (win.take_redraw()) wcx.notify();
                      }));

    // A drag takes this one item, shown as the row shows it.
    row.on_drag<scan::DraggedItems>(
        [drag = scan::DraggedItems{std::make_shared<const std::vector<stdfs::path>>(1, entry.path), w.labels.drag,
                                   w.theme}](const uikit::DragStartEvent&, uikit::EventCx&) { return drag; },
        [content, slot](const scan::DraggedItems& drag, const uikit::DragStartEvent& event, uikit::EventCx& ecx) {
            // The tile's content and tint are captured by value, since the preview is built when a
            // drag starts and this function's locals are gone by then. The dragged list is
            // likewise made in advance, with exactly one path, whatever else is selected.
            return drag::items_drag_preview(ecx.app(), drag, event.grab_offset, content, slot);
        });
    return uikit::Element(std::move(row));
}

}  // namespace quillon::app::ui::workspace_manager
