/*
 * Draws the file area of the current tab by choosing one view in a fixed order: a scan error, then
 * an active search, then whatever the age of the load calls for, which is a skeleton, a waiting
 * notice, the rows or an empty notice. Rows are built later, when the list asks for them, through
 * a weak window handle and the tab's id. Listeners change state through the browse functions and
 * then notify if a redraw was asked for. The body also registers a text handler while it paints,
 * which turns committed text into quick filter input. Scroll positions and the rail's state live
 * in the tab, so they outlast the elements.
 */
#include "app/ui/file_list/file_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/browse/grid_lines.h"
#include "app/browse/list_glue.h"
#include "app/places/places_record.h"
#include "app/scan/tab_host.h"
#include "app/search/search.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/settings/view_options.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/file_list/grid.h"
#include "app/ui/file_list/headings.h"
#include "app/ui/file_list/row_range.h"
#include "app/ui/results_list/results_list.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/ui/window/listeners.h"
#include "app/ui/workspace_manager/view.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/hosts/tour_anchor.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/grouping.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/element/list.h"
#include "uikit/element/text.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::file_list {

namespace {

using Window = app::window::QuillonWindow;
using WindowCx = uikit::Ctx<Window>;
using uikit::px;

// The three limits are counted from the start of the load and must grow in this order, since
// loading_phase tests them from the longest down. A folder that loads in under 150 ms shows no
// placeholder at all.
constexpr auto kSkeletonAfter = std::chrono::milliseconds(150);
constexpr auto kWaitingAfter = std::chrono::seconds(1);
constexpr auto kSlowAfter = std::chrono::seconds(10);
constexpr std::size_t kSkeletonRows = 18;
// Fractions of the name column's width, used in turn: row 8 starts again with the first, so the
// bars look uneven but are the same at every draw.
constexpr std::array<float, 8> kSkeletonBars = {0.46f, 0.62f, 0.38f, 0.55f, 0.44f, 0.70f, 0.35f, 0.58f};
// Bar widths in px, one for each of the three columns of the details view, in the order of
// FixedColumn's values.
constexpr std::array<float, 3> kSkeletonColumnBars = {44, 70, 36};

// Body, field and small text: size and line height in px.
template <typename B>
B& body_text(B& b) {
    return b.font_family("Inter").text_size(px(13)).line_height(px(18)).font_weight(400);
}

std::string text_of(const Window& w, std::string_view section, std::string_view key) {
    // The words are copied into a string of their own, so callers can move them into elements or
    // fill their placeholders.
    return std::string(settings::copy_str(w.catalog, section, key));
}

// Runs `fn(Window&)` on the window while it lives, redrawing it when `fn` asked.
template <typename F>
auto on_window(uikit::WeakHandle<Window> weak, F fn) {
    // The listener holds the window weakly, so an element that outlives the window does not keep
    // it alive, and an event that comes too late is dropped. `fn` runs before the redraw flag is
    // taken: it is what sets the flag, and without the notify its changes would wait for some
    // other redraw.
    return [weak, fn = std::move(fn)](const auto& event, uikit::EventCx& ecx) mutable {
        auto strong = weak.upgrade();
        if (!strong) return;
        ecx.app().update(*strong, [&](Window& w, WindowCx& cx) {
            fn(w, event);
            if (w.take_redraw()) cx.notify();
        });
    };
}

// A text under an element id that carries it as its accessible name.
uikit::Box named_text(std::string_view id, std::string text) {
    uikit::Box box;
    // The order of the chain matters: the name is passed on before `text` is moved into the child.
    // Swapped, the accessible name would be read from a moved-from string.
    box.id(uikit::ElementId(id)).accessible_name(text).child(uikit::Text(std::move(text)));
    return box;
}

// A notice button: 32 px high, hover fill only, pointing hand.
uikit::Box notice_button(std::string id, std::string label, uikit::Rgba border, uikit::Rgba text,
                         const settings::ThemePalette& palette) {
    uikit::Box button;
    // The label serves as accessible name here and is moved only into the text at the end. The
    // hover closure takes the fill colour by value, so it does not depend on the palette reference
    // when the style is applied.
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .h(px(32))
        .padding_x(px(12))
        .flex_row()
        .items_center()
        .rounded(6)
        .border(1)
        .border_color(border)
        .text_color(text)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.hover_fill()](uikit::StylePatch& p) { p.bg(fill); });
    body_text(button).child(uikit::Text(std::move(label)));
    return button;
}

uikit::Element failure_view(Window& w, const settings::ThemePalette& palette, WindowCx& cx) {
    const scan::TabState& tab = w.tab;
    // A refused permission is shown in the quiet border and text colours; other failures give the
    // button the accent. The button retries the folder in both cases.
    const bool neutral = tab.failure_kind == scan::FailureKind::permission;
    uikit::Box button = notice_button("allow-access", text_of(w, "actions", "try_again"),
                                      neutral ? palette.border : palette.accent_alt(),
                                      neutral ? palette.text_muted : palette.accent_alt(), palette);
    button.on_click(
        on_window(cx.weak_handle(), [](Window& win, const uikit::ClickEvent&) { browse::retry_folder(win); }));

    uikit::Box view;
    view.flex_col().p(px(20));
    body_text(view)
        .child(named_text("load-failure", tab.scan_error.value_or(std::string()))
                   .text_color(settings::extended_palette(w.theme).danger))
        .child(uikit::Box().flex_row().mt(px(12)).gap(px(8)).child(std::move(button)));
    return view;
}

// A view that takes the rest of the container's height.
uikit::Box filling() {
    uikit::Box box;
    // Basis 0 shares out the height without regard to the content, and the minimum of 0 lets the
    // box be smaller than what it holds. Without that a long list would push the container taller
    // and not scroll inside it.
    box.grow(1).shrink(1).basis(px(0)).min_h(px(0));
    return box;
}

// The number of rows is fixed whatever the window's height; rows that do not fit are clipped. They
// take the row height worked out for the current view mode, as the real rows of a list do.
uikit::Element skeleton(Window& w, const settings::ThemePalette& palette, float height) {
    uikit::Box view = filling();
    view.id("list-skeleton").accessible_name(text_of(w, "layout", "loading")).flex_col().overflow_hidden().pt(px(4));
    const bool details = w.view_mode == settings::ViewMode::details;
    for (std::size_t i = 0; i < kSkeletonRows; ++i) {
        uikit::Box row;
        row.id(uikit::ElementId("skeleton-row", i))
            .h(px(height))
            .padding_x(px(20))
            .flex_row()
            .items_center()
            .gap(px(12))
            .shrink_0();
        row.child(uikit::Box().w(px(20)).h(px(20)).shrink_0().rounded(6).bg(palette.border));
        row.child(uikit::Box().grow(1).shrink(1).basis(px(0)).min_w(px(0)).child(
            uikit::Box()
                .h(px(10))
                .w(uikit::frac(kSkeletonBars[i % kSkeletonBars.size()]))
                .rounded(6)
                .bg(palette.border)));
        if (details)
            for (std::size_t c = 0; c < 3; ++c) {
                // The index is cast straight to FixedColumn, so its values 0 to 2 must stay the
                // three columns shown here.
                const settings::ColumnWidth width =
                    settings::column_width(static_cast<settings::FixedColumn>(c), w.settings.column_widths);
                uikit::Box cell;
                cell.id(uikit::ElementId("skeleton-column", c)).w(px(width.width)).grow(0);
                // A column of fixed width keeps it, while the others may give way down to their
                // minimum. render_file_list adds up the same two cases for the container's least
                // width.
                if (width.fixed)
                    cell.shrink_0();
                else
                    cell.shrink(1).min_w(px(width.min_width));
                cell.child(uikit::Box().h(px(8)).w(px(kSkeletonColumnBars[c])).rounded(6).bg(palette.border));
                row.child(std::move(cell));
            }
        view.child(std::move(row));
    }
    return view;
}

uikit::Element waiting_view(Window& w, const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx,
                            std::chrono::nanoseconds elapsed) {
    const bool dark = w.theme == settings::Theme::dark;
    // Whole seconds, cut and not rounded: 9.9 s reads as 9. The notice appears after one second,
    // so the count starts at 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    std::string text =
        settings::fill_placeholder(text_of(w, "status", "waiting_for"), "{item}", w.folder_display_name());
    text = settings::fill_placeholder(text, "{seconds}", fmt::format("{}", seconds));

    uikit::Svg spinner =
        components::icon(fs::Icon::SpinnerGap, fs::IconWeight::Light, uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 16);
    // Both branches are made into an Element, as a choice needs one common type. With animations
    // off the spinner stands still at full opacity.
    uikit::Element pulse = app::settings::animations_off.load()
                               ? uikit::Element(std::move(spinner))
                               : components::animate(window, std::move(spinner), "waiting-pulse",
                                                     components::anim::waiting_pulse.spec, [](uikit::Svg svg, float t) {
                                                         svg.opacity(t);
                                                         return svg;
                                                     });

    uikit::Box view = filling();
    view.flex_col().items_center().justify_center().gap(px(12)).text_color(palette.text_muted);
    body_text(view).child(uikit::Box()
                              .flex_row()
                              .items_center()
                              .gap(px(8))
                              .child(std::move(pulse))
                              .child(named_text("waiting-text", std::move(text))));

    // The same limit as the slow phase, which shares this view with the waiting phase and differs
    // from it only here. Choosing to keep waiting hides the note and both buttons, while the
    // seconds go on counting.
    if (elapsed >= kSlowAfter && !w.tab.keep_waiting) {
        uikit::Box back = notice_button("slow-go-back", text_of(w, "actions", "go_back"), palette.accent_alt(),
                                        palette.accent_alt(), palette);
        back.on_click(on_window(cx.weak_handle(),
                                [](Window& win, const uikit::ClickEvent&) { browse::slow_drive_go_back(win); }));
        uikit::Box wait = notice_button("slow-keep-waiting", text_of(w, "actions", "keep_waiting"), palette.border,
                                        palette.text_muted, palette);
        wait.on_click(on_window(cx.weak_handle(),
                                [](Window& win, const uikit::ClickEvent&) { browse::slow_drive_keep_waiting(win); }));
        view.child(named_text("slow-drive-note", text_of(w, "status", "slow_drive")))
            .child(uikit::Box().flex_row().gap(px(8)).child(std::move(back)).child(std::move(wait)));
    }
    return view;
}

// The last name of the folder as text; the whole path when it has none ("/").
std::string place_name(const std::filesystem::path& folder) {
    // "/data/Music" gives "Music" at once. "/data/Music/" has an empty last component, so the
    // parent's name gives "Music" again. "/" has no name either way and is returned whole.
    const std::filesystem::path name = folder.filename();
    if (!name.empty()) return lossy_utf8(name.native());
    const std::filesystem::path parent = folder.parent_path().filename();
    if (!parent.empty() && folder.has_relative_path()) return lossy_utf8(parent.native());
    return lossy_utf8(folder.native());
}

uikit::Element empty_view(Window& w, const settings::ThemePalette& palette) {
    const scan::TabState& tab = w.tab;
    uikit::Box view = filling();
    view.flex_row().items_center().justify_center().text_color(palette.text_muted);
    body_text(view);
    // While a load or scan runs the view stays blank, because it is not yet known whether the
    // folder is empty. This is what a tab without rows shows in the first 150 ms of a load.
    if (tab.load_started || tab.scanning) return view;
    std::string text;
    // A typed filter is named as the cause before the hidden-only mode, so with both in force the
    // text speaks of no matches.
    if (!tab.query.empty())
        text = settings::fill_placeholder(text_of(w, "empty", "no_matches"), "{place}", place_name(tab.folder));
    else if (w.hidden == settings::HiddenMode::only)
        text = text_of(w, "empty", "no_hidden");
    else
        text = text_of(w, "empty", "no_items");
    view.child(named_text("empty-text", std::move(text)));
    return view;
}

}  // namespace

// Gives the words for the group that the row at the top of the view belongs to. `top` must be an
// index into the shown rows, as the search upwards reads from it without checking. The nearest
// heading at or above that row decides; in a list without headings the group is worked out from
// the entry itself. The result is none when there is no top row, no listing or no usable entry.
std::optional<std::string> position_text(Window& w, std::optional<std::size_t> top) {
    const scan::TabState& tab = w.tab;
    const scan::Listing& shown = tab.shown_listing;
    if (!top || !shown.rows || !shown.entries) return std::nullopt;
    const auto& rows = *shown.rows;
    std::optional<GroupKey> group;
    // Counting down from one past `top` takes in the top row itself and ends after row 0 without
    // wrapping the unsigned index: for 3 it visits 3, 2, 1 and 0.
    for (std::size_t i = *top + 1; i-- > 0;)
        if (rows[i].kind == scan::DisplayRow::Kind::group_heading) {
            group = rows[i].group;
            break;
        }
    // No heading stands above the row, so the sort key decides what the label speaks of: the
    // initial under a sort by name, a size group under a sort by size.
    if (!group) {
        GroupMode mode = GroupMode::initial;
        switch (w.view_options.sort_key) {
            case SortKey::name:
                mode = GroupMode::initial;
                break;
            case SortKey::modified:
            case SortKey::created:
                mode = GroupMode::modified;
                break;
            case SortKey::size:
                mode = GroupMode::size;
                break;
            case SortKey::kind:
                mode = GroupMode::category;
                break;
        }
        // Rows shown from a held listing are looked up in the model kept with that listing, not in
        // the tab's current one.
        const FolderModel& model = tab.held_listing ? tab.held_listing->model : tab.model;
        // From the top row downwards, rows that are not entries and rows whose index is past the
        // shown entries are passed over. The first entry left decides.
        for (std::size_t i = *top; i < rows.size() && !group; ++i) {
            if (rows[i].kind != scan::DisplayRow::Kind::entry || rows[i].index >= shown.entries->size()) continue;
            const FileEntry& listed = (*shown.entries)[rows[i].index];
            // The model's entry is preferred; when it has none of that name, the entry as listed
            // is used.
            const FileEntry* entry = model.find_entry(listed.name);
            group = group_key(entry ? *entry : listed, mode,
                              GroupClock{settings::wall_clock_now(), w.utc_offset_seconds()});
            break;
        }
    }
    if (!group) return std::nullopt;
    const GroupLabel label = group_label(*group);
    // A group without a catalogue section brings its own text, the letter, which needs no
    // translation. Others are looked up by section and key.
    if (label.section.empty()) return label.letter;
    return text_of(w, label.section, label.key);
}

namespace {

uikit::Element list_area(Window& w, const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx,
                         float height) {
    scan::TabState& tab = w.tab;
    // The closures below keep the tab's id and not a reference to the tab, since they run later,
    // when the tab may have been closed or another one may be current.
    const std::uint64_t tab_id = tab.id;
    const auto weak = cx.weak_handle();
    const bool grid = w.view_mode == settings::ViewMode::grid;
    const std::size_t count = tab.shown_listing.rows ? tab.shown_listing.rows->size() : 0;

    uikit::ScrollTarget target = grid ? uikit::ScrollTarget(tab.grid_scroll) : uikit::ScrollTarget(tab.list_scroll);
    uikit::App* app = &cx.app();
    uikit::Element list;
    // Kept outside the grid branch because the position label further down needs the lines again,
    // to get from a line to its first row.
    std::shared_ptr<const std::vector<GridLine>> lines;
    if (grid) {
        const std::uint16_t icon_size = w.settings.icon_size.grid;
        lines = browse::grid_lines(w.tab, w.settings);
        list = render_grid(w, lines, palette, window, cx, height, icon_size);
    } else {
        const std::uint16_t icon_size = w.settings.icon_size.of(w.view_mode);
        // Prepared once and moved into the callback, so the rows of one list are all built from
        // the same values, whichever range is asked for.
        RowListClosure closure = row_list_closure(w, height, icon_size);
        // The list asks for its rows while its own window lays out, so the window outlives
        // the call.
        uikit::Window* list_window = &window;
        uikit::FixedRowList rows(
            "files", count,
            [weak, app, tab_id, closure = std::move(closure), list_window](std::size_t first, std::size_t end) {
                // The result stays empty when the window is gone, or when update_tab does not run
                // the function it was given for this tab.
                std::vector<uikit::Element> built;
                if (auto strong = weak.upgrade())
                    app->update(*strong, [&](Window& win, WindowCx& wcx) {
                        (void)scan::update_tab(win, tab_id, [&](scan::TabHost&) {
                            built = render_row_range(closure, first, end, win, *list_window, wcx);
                        });
                    });
                return built;
            });
        // Scrolling is tracked in the tab's own state, which keeps the position when the list
        // element is built anew.
        rows.track_scroll(tab.list_scroll).grow(1).shrink(1).basis(px(0)).min_h(px(0));
        list = std::move(rows);
    }

    // The order of the children below is their stacking order: the list, the wheel cover, the
    // rail, the position label and, last, the blocker over them all.
    uikit::Box area;
    area.id("list-area")
        .relative()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_h(px(0))
        .flex_col()
        .on_mouse_move(
            cx.listener([tab_id](Window& win, const uikit::MouseMoveEvent& e, uikit::EventCx&, WindowCx& wcx) {
                window::reset_wheel_point(win, tab_id, e.position, wcx);
            }))
        .on_bounds([weak, tab_id](uikit::Bounds<float> bounds, uikit::App& a) {
            auto strong = weak.upgrade();
            if (!strong) return;
            a.update(*strong, [&](Window& win, WindowCx& wcx) {
                // The view mode and settings are read from the window when the bounds arrive, not
                // captured while building. The notify depends on the redraw flag, as an
                // unconditional one would ask for another draw even when the new size changed
                // nothing.
                browse::viewport_resized(win, win.view_mode, win.settings, tab_id, bounds.size);
                if (win.take_redraw()) wcx.notify();
            });
        });
    area.child(std::move(list));
    // The list takes the wheel for itself; this cover above it sees the wheel first and
    // lets it through.
    area.child(uikit::Box()
                   .id("list-wheel")
                   .absolute()
                   .inset(px(0))
                   .on_scroll_wheel(on_window(weak, [tab_id](Window& win, const uikit::ScrollWheelEvent& e) {
                       browse::list_scroll_wheel(win, win.browse->info_card, win.view_mode, tab_id, e);
                   })));
    area.child(app::window::hosts::tour_anchor("tour-list", cx.handle()));

    // The rail and the position label are given the same id, target and rail state, so that the
    // label belongs to this tab's rail.
    const std::string rail_id = scrollbar::files_rail_id(tab_id);
    area.child(scrollbar::rail(window, rail_id, target, tab.files_rail, palette));
    std::optional<std::string> text;
    // The text is worked out only while the label is wanted, since position_text may walk back
    // over many rows to find a heading.
    if (scrollbar::position_label_wanted(tab.files_rail.state(), cx.app().now())) {
        const uikit::ScrollbarMetrics metrics = uikit::scrollbar_metrics(target);
        std::optional<std::size_t> top;
        // In a list the top row follows from the scroll offset and the row height. A grid scrolls
        // by lines, so the line at the top is turned into the first row it holds; a line past the
        // end, as may happen when the lines have just become fewer, leaves no top row and so no
        // text.
        if (!grid)
            top = scrollbar::top_row(metrics.offset, height, count);
        else if (const std::size_t line = tab.grid_scroll.logical_top().item; line < lines->size())
            top = (*lines)[line].first;
        text = position_text(w, top);
    }
    // Called even when no text was worked out. An empty element tests false and is not added.
    if (uikit::Element label = scrollbar::position_label(window, rail_id, target, tab.files_rail, tab.files_label,
                                                         std::move(text), w.theme == settings::Theme::dark))
        area.child(std::move(label));

    // While an earlier listing is held on screen this cover keeps the pointer from its rows. Added
    // last, it covers the rail too.
    if (tab.held_listing) area.child(uikit::Box().id("list-blocker").absolute().inset(px(0)).occlude());

    // The fade runs on a wrapper: the animation names its element after itself.
    uikit::Box swap = filling();
    swap.flex_col().child(std::move(area));
    if (app::settings::animations_off.load()) return swap;
    // The swap count is part of the key, so a new count starts a new fade, while redraws under the
    // same count go on with the running one.
    return components::animate(window, std::move(swap), uikit::ElementId("list-swap", tab.swap_count),
                               components::anim::list_swap.spec, [](uikit::Box box, float t) {
                                   // Starts at 0.4 and not at 0, so the list does not blink out: t
                                   // = 0.5 gives 0.7, and t = 1 is fully opaque.
                                   box.opacity(0.4f + 0.6f * t);
                                   return box;
                               });
}

// Draws the typed filter as a bar floating over the view. It is no text field: the query is read
// from the tab, the caret is a plain box 1.5 px wide, and the typing itself arrives through the
// list.
void add_quick_filter(Window& w, const settings::ThemePalette& palette, uikit::Box& container) {
    const bool dark = w.theme == settings::Theme::dark;
    uikit::Box bar;
    bar.id("quick-filter")
        .accessible_name(text_of(w, "search", "filter_label"))
        .h(px(32))
        .padding_x(px(12))
        .flex_row()
        .items_center()
        .gap(px(8))
        .rounded(8)
        .bg(uikit::rgb8(dark ? 0x34312B : 0xFFFDFA))
        .border(1)
        .border_color(palette.border)
        .shadow({uikit::BoxShadow{uikit::Rgba{0, 0, 0, 0.14f}, {0, 6}, 18, -4}})
        .font_family("Inter")
        .text_size(px(14))
        .line_height(px(18))
        .child(components::icon(fs::Icon::MagnifyingGlass, fs::IconWeight::Light,
                                uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 14))
        .child(uikit::Text(w.tab.query).text_color(palette.text))
        .child(uikit::Box().w(px(1.5f)).h(px(16)).bg(palette.accent_alt()))
        .child(uikit::Text(text_of(w, "search", "filter_hint"))
                   .text_size(px(12))
                   .line_height(px(16))
                   .text_color(palette.text_muted));
    // The container becomes the reference for the absolute strip, which spans its width to centre
    // the bar 16 px above the bottom. Being absolute, it takes no height from the list.
    container.relative().child(
        uikit::Box().absolute().bottom(px(16)).left(px(0)).right(px(0)).flex_row().justify_center().child(
            std::move(bar)));
}

}  // namespace

float row_height(settings::ViewMode mode, std::uint16_t icon_size) {
    return browse::list_row_height(mode, icon_size);
}

LoadingPhase loading_phase(std::optional<uikit::TimePoint> shown_at, uikit::TimePoint now) {
    // Without a start, or with a clock reading from before it, no placeholder is due.
    if (!shown_at || now < *shown_at) return LoadingPhase::none;
    const auto elapsed = now - *shown_at;
    // Each limit belongs to the later phase, and the longest is tested first because a long wait
    // passes the shorter tests as well: 150 ms gives skeleton, 999 ms still skeleton, 1 s waiting
    // and 10 s slow.
    if (elapsed >= kSlowAfter) return LoadingPhase::slow;
    if (elapsed >= kWaitingAfter) return LoadingPhase::waiting;
    if (elapsed >= kSkeletonAfter) return LoadingPhase::skeleton;
    return LoadingPhase::none;
}

namespace {

// What the view registers with the window while the list holds the keyboard, so that the
// platform turns keys into text for the list as it does for a field: the typed text
// arrives with each key (type-to-filter reads it there), and text an input method commits
// on its own is typed into the list a character at a time. Text typed while Ctrl, Alt or
// Super is held is no typing.
class ListTextHandler final : public uikit::InputHandler {
public:
    ListTextHandler(uikit::App& app, uikit::WindowId window, uikit::WeakHandle<Window> list)
        : app_(&app), window_(window), list_(std::move(list)) {}

    // The list has no text of its own, so it reports an empty selection, nothing marked and no
    // text to read back.
    std::optional<uikit::Utf16Range> selected_range() override { return uikit::Utf16Range{}; }
    std::optional<uikit::Utf16Range> marked_range() override { return std::nullopt; }
    std::optional<std::string> text_for_range(uikit::Utf16Range) override { return std::nullopt; }
    // The range is ignored, as there is nothing in the list to replace. The window and the list
    // are looked up at the time of the call, and the text is dropped if either is gone.
    void replace_text_in_range(std::optional<uikit::Utf16Range>, std::string_view text) override {
        const uikit::Window* window = app_->window(window_);
        const auto strong = list_.upgrade();
        if (!window || !strong) return;
        const uikit::Modifiers held = window->modifiers();
        if (held.ctrl || held.alt || held.platform) return;
        app_->update(*strong, [&](Window& w, WindowCx& cx) {
            // A dialog, a menu or an inline editor takes the keys, not the list behind it.
            if (!w.modal->empty() || w.tab.rename_field || w.places->sidebar.workspace_rename) return;
            bool typed = false;
            app::window::hosts::WindowSearchHost search_host(w);
            for (std::size_t i = 0; i < text.size();) {
                const DecodedChar c = decode_utf8(text, i);
                // At least one byte is passed each time round, so a decoded length of 0 cannot
                // hold the loop in place. "aé" is cut into pieces of one and two bytes.
                const std::size_t length = std::max<std::size_t>(c.length, 1);
                // The key has no name and no modifiers, just the text of one character, which is
                // the part the quick filter takes from it.
                const uikit::KeyDownEvent key{"", {}, std::string(text.substr(i, length))};
                // The call stands before the `||` on purpose: the other way round, the first
                // accepted character would short-circuit the rest and only one letter of a
                // committed word would be typed.
                typed = search::quick_filter_key(search_host, key, true) || typed;
                i += length;
            }
            if (!typed) return;
            w.redraw();
            cx.notify();
        });
    }
    // Text still being composed is ignored and leaves no trace in the filter; it counts once it is
    // committed through replace_text_in_range.
    void replace_and_mark_text_in_range(std::optional<uikit::Utf16Range>, std::string_view,
                                        std::optional<uikit::Utf16Range>) override {}
    void unmark_text() override {}
    std::optional<uikit::Bounds<float>> bounds_for_range(uikit::Utf16Range, uikit::Bounds<float> bounds) override {
        // There is no caret position to give, so the bounds of the whole element are returned for
        // whatever range is asked.
        return bounds;
    }
    std::optional<std::size_t> character_index_for_point(uikit::Point<float>) override { return std::nullopt; }

private:
    // A plain pointer, so the App must outlive the handler. The list is held weakly, and
    // registering the handler does not keep it alive.
    uikit::App* app_;
    uikit::WindowId window_;
    uikit::WeakHandle<Window> list_;
};

// The body of the view below its headings. A right press on any of it that no row, card or
// button takes (below the rows, an empty folder's notice, a virtual view or the results of
// a search) opens the folder's own menu.
uikit::Box view_body(Window& w, WindowCx& cx) {
    // Returns the body with the typing canvas already in it; callers add their view after that.
    // Every path through render_file_list starts from this box, so the folder menu and typed text
    // are set up in the same way for failures, searches and listings.
    uikit::Box body = filling();
    body.id("file-view-body")
        .relative()
        .flex_col()
        .on_mouse_down(uikit::MouseButton::Right,
                       cx.listener([](Window& win, const uikit::MouseDownEvent& e, uikit::EventCx&, WindowCx& wcx) {
                           browse::folder_background_menu(app::window::hosts::browse_host(win).ref(), e.position);
                           if (win.take_redraw()) wcx.notify();
                       }));
    // The canvas draws nothing and exists for its paint step, where the handler is registered
    // together with the window's focus and the bounds. A new handler is made at each paint.
    uikit::Canvas typing(
        [](uikit::Bounds<float>, uikit::PrepaintCx&) {},
        [focus = w.focus, app = &cx.app(), list = cx.weak_handle()](uikit::Bounds<float> bounds, uikit::PaintCx& pcx) {
            pcx.register_input_handler(focus, bounds, std::make_shared<ListTextHandler>(*app, pcx.window().id(), list));
        });
    // Taken out of the flow, the canvas uses no height in the column and still covers the whole
    // body.
    typing.absolute().inset(px(0));
    body.child(std::move(typing));
    return body;
}

}  // namespace

uikit::Element render_file_list(Window& w, const settings::ThemePalette& palette, uikit::Box container,
                                uikit::Window& window, WindowCx& cx) {
    scan::TabState& tab = w.tab;
    // Tested before the search, so a folder that failed to load shows its failure even while a
    // search is active.
    if (tab.scan_error) return container.child(view_body(w, cx).child(failure_view(w, palette, cx)));
    if (app::window::hosts::search_active(w)) {
        // In a search the body is handed over to be filled by the results, and the heading row,
        // the loading phases and the quick filter below are not reached.
        uikit::Box body = view_body(w, cx);
        if (results_list::shows_workspace(w))
            return container.child(workspace_manager::render_workspace_view(w, palette, std::move(body), window, cx));
        return container.child(results_list::render_results_area(w, palette, std::move(body), window, cx));
    }

    const std::uint16_t icon_size = w.settings.icon_size.of(w.view_mode);
    const float height = row_height(w.view_mode, icon_size);
    if (w.view_mode == settings::ViewMode::details) {
        float min_width = 228;
        for (std::size_t c = 0; c < 3; ++c) {
            const settings::ColumnWidth width =
                settings::column_width(static_cast<settings::FixedColumn>(c), w.settings.column_widths);
            // Starting from 228 px, each column adds its full width if fixed and its minimum
            // otherwise, which is the narrowest the details view is allowed to get.
            min_width += width.fixed ? width.width : width.min_width;
        }
        container.min_w(px(min_width));
        container.child(heading_row(w, palette, cx));
    }

    // One reading serves both the phase and the elapsed time, so the seconds shown cannot disagree
    // with the phase chosen.
    const uikit::TimePoint now = cx.app().now();
    uikit::Box body = view_body(w, cx);
    switch (loading_phase(tab.load_started, now)) {
        case LoadingPhase::skeleton:
            body.child(skeleton(w, palette, height));
            break;
        case LoadingPhase::waiting:
        case LoadingPhase::slow:
            // load_started surely has a value here, since loading_phase answers none without one.
            body.child(waiting_view(w, palette, window, cx, now - *tab.load_started));
            break;
        case LoadingPhase::none:
            // This phase also covers the first 150 ms of a load, when rows already shown stay in
            // place and no placeholder flashes up.
            if (tab.shown_listing.rows && !tab.shown_listing.rows->empty())
                body.child(list_area(w, palette, window, cx, height));
            else
                body.child(empty_view(w, palette));
            break;
    }
    container.child(std::move(body));
    // Added after the body so that it lies above the list. It also shows while a folder is still
    // loading, as long as the query was typed in the list.
    if (tab.query_typed_in_list) add_quick_filter(w, palette, container);
    return container;
}

}  // namespace quillon::app::ui::file_list
