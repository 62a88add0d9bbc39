#include "app/ui/results_list/results_list.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/places/places_record.h"
#include "app/places/tags.h"
#include "app/scan/tab_host.h"
#include "app/search/search.h"
#include "app/search/tree_search.h"
#include "app/settings/copy.h"
#include "app/settings/icons/kind_colours.h"
#include "app/settings/settings_ops.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/scrollbar/scrollbar.h"
#include "app/ui/tag_ribbons/tag_dots.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "fs/icons.h"
#include "search/walk_index.h"
#include "uikit/app.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/image.h"
#include "uikit/element/list.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::results_list {

namespace {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;
using SearchHit = ::quillon::search::SearchHit;

constexpr float kDimmedOpacity = 0.45f;
constexpr float kIconSlot = 28;
constexpr float kIconSize = 20;
constexpr float kNameMaxWidth = 420;

// Runs `fn(Window&, const Event&)` on the window while it lives, redrawing it when asked.
template <typename F>
auto on_window(uikit::WeakHandle<QuillonWindow> weak, F fn) {
    return [weak, fn = std::move(fn)](const auto& event, uikit::EventCx& ecx) mutable {
        auto strong = weak.upgrade();
        if (!strong) return;
        ecx.app().update(*strong, [&](QuillonWindow& w, WindowCx& cx) {
            fn(w, event, ecx, cx);
            if (w.take_redraw()) cx.notify();
        });
    };
}

// A box that takes the rest of the list body's height.
uikit::Box filling() {
    uikit::Box box;
    box.grow(1).shrink(1).basis(px(0)).min_h(px(0));
    return box;
}

const browse::VirtualView* shown_view(const QuillonWindow& w) {
    const auto it = w.browse->virtual_views.find(w.tab.id);
    return it == w.browse->virtual_views.end() ? nullptr : &it->second;
}

std::string view_empty_text(const QuillonWindow& w, browse::VirtualView::Kind kind) {
    using Kind = browse::VirtualView::Kind;
    switch (kind) {
        case Kind::recents:
            return settings::copy_text(w.catalog, "empty", "recents");
        case Kind::shared:
            return settings::copy_text(w.catalog, "empty", "shared");
        case Kind::network:
        case Kind::server:
            // The connect key is named as shipped, whatever the user bound it to.
            return settings::fill_placeholder(settings::copy_text(w.catalog, "empty", "network"), "{key}", "Ctrl+K");
        case Kind::tag:
            return settings::copy_text(w.catalog, "empty", "tagged");
        case Kind::trash:
            return settings::copy_text(w.catalog, "empty", "trash");
        case Kind::workspace:
            break;
    }
    return settings::copy_text(w.catalog, "empty", "workspace");
}

AreaMessage view_message(const QuillonWindow& w, const browse::VirtualView& view, uikit::TimePoint now) {
    const auto it = w.browse->virtual_view_fields.find(w.tab.id);
    if (it == w.browse->virtual_view_fields.end() || !it->second.virtual_view_loading)
        return {view_empty_text(w, view.kind)};
    const browse::virtual_views::VirtualViewFields& fields = it->second;

    const std::string place = browse::virtual_view_label(view, browse::PlaceTexts::from(w.catalog));
    std::int64_t seconds = 0;
    if (fields.virtual_view_started && now > *fields.virtual_view_started)
        seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *fields.virtual_view_started).count();
    if (fields.virtual_view_started && seconds >= 1) {
        std::string text =
            settings::fill_placeholder(settings::copy_text(w.catalog, "empty", "gathering_for"), "{place}", place);
        return {settings::fill_placeholder(text, "{seconds}", fmt::format("{}", seconds))};
    }
    return {settings::fill_placeholder(settings::copy_text(w.catalog, "empty", "gathering"), "{place}", place)};
}

AreaMessage search_message(const QuillonWindow& w) {
    const scan::TabState& tab = w.tab;
    const std::string place = search::search_place_label(app::window::hosts::search_place(w), w.catalog);
    // While an index is built, or the hits answer an older text, the search is still
    // looking: never "no matches" yet.
    if (search::tree_search_looking(tab))
        return {settings::fill_placeholder(settings::copy_text(w.catalog, "search", "indexing"), "{place}", place)};
    const bool offer = !app::window::hosts::in_connected_storage(w) &&
                       (tab.query_typed_in_list || w.settings.search_scope != settings::SearchScope::home);
    return {settings::fill_placeholder(settings::copy_text(w.catalog, "empty", "no_matches"), "{place}", place), offer};
}

uikit::Element message_view(QuillonWindow& w, const settings::ThemePalette& palette, AreaMessage message,
                            WindowCx& cx) {
    uikit::Box column = filling();
    column.id("results-empty")
        .accessible_name(message.text)
        .flex_col()
        .items_center()
        .justify_center()
        .gap(rem(0.75f))
        .text_color(palette.text_muted)
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .child(uikit::Text(std::move(message.text)));
    if (message.offer_home) {
        std::string label = settings::copy_text(w.catalog, "empty", "search_home_instead");
        uikit::Box button;
        button.id("search-home-instead")
            .role(uikit::Role::Button)
            .accessible_name(label)
            .h(rem(2))
            .padding_x(rem(0.75f))
            .flex_row()
            .items_center()
            .rounded(6)
            .border(1)
            .border_color(palette.border)
            .text_color(palette.text)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([fill = palette.hover_fill()](uikit::StylePatch& p) { p.bg(fill); })
            .on_click(on_window(cx.weak_handle(),
                                [](QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx&, WindowCx&) {
                                    app::window::hosts::WindowSearchHost host(win);
                                    search::set_search_scope(host, settings::SearchScope::home);
                                }))
            .child(uikit::Text(std::move(label)));
        column.child(std::move(button));
    }
    return column;
}

// What every row of one frame shares.
struct RowLook {
    settings::ThemePalette palette;
    float height = 30;
    bool hover_enabled = true;
};

uikit::Element hit_icon(const QuillonWindow& w, const SearchHit& hit, std::string_view name, bool selected) {
    const fs::Icon icon = fs::icon_for_path(name, hit.is_dir ? EntryKind::directory : EntryKind::file);
    uikit::Box slot;
    slot.w(px(kIconSlot)).shrink_0().flex_row().items_center();
    // The brand and document icons keep their own drawing; the prepared pictures are of
    // the plain line icons only.
    std::shared_ptr<const uikit::Image> prepared;
    if (!settings::icons::icon_kind_slot(icon))
        prepared = components::themed_icon(w.chrome->icons, w.theme, icon, selected);
    if (prepared) {
        uikit::Img image(std::move(prepared));
        image.size(px(kIconSize)).object_fit(uikit::ObjectFit::Contain);
        slot.child(std::move(image));
    } else {
        slot.child(components::kind_icon(w.theme, icon, selected, kIconSize));
    }
    return slot;
}

uikit::Element result_row(QuillonWindow& w, std::size_t index, const SearchHit& hit, const RowLook& look,
                          WindowCx& cx) {
    const scan::TabState& tab = w.tab;
    const bool selected = tab.search.selected_hit == index;
    RowTexts texts = row_texts(hit);

    uikit::Box row;
    row.id(uikit::ElementId("hit", index))
        .role(uikit::Role::ListItem)
        .accessible_name(texts.label)
        .w(uikit::frac(1))
        .h(px(look.height))
        .shrink_0()
        .padding_x(rem(1.25f))
        .gap(rem(0.75f))
        .rounded(6)
        .flex_row()
        .items_center()
        .font_family("Inter")
        .text_size(rem(0.875f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .cursor(uikit::CursorStyle::PointingHand);
    if (const auto it = w.browse->virtual_view_fields.find(tab.id);
        it != w.browse->virtual_view_fields.end() && it->second.is_missing(hit.path))
        row.opacity(kDimmedOpacity);
    if (selected) row.bg(look.palette.accent_tint());
    if (look.hover_enabled) row.hover([fill = look.palette.hover_fill()](uikit::StylePatch& p) { p.bg(fill); });

    row.child(hit_icon(w, hit, texts.name, selected));

    const std::string family = name_font_family(texts.name);
    uikit::Text name = uikit::StyledText(texts.name, name_highlights(hit, look.palette.accent_alt()));
    name.max_w(px(kNameMaxWidth)).shrink_0().truncate().text_color(look.palette.text);
    if (!family.empty()) name.font_family(family);
    row.child(std::move(name));

    if (auto ribbons =
            tag_ribbons::tag_dots(w.settings, w.catalog, w.places->tag_cache, hit.path, std::to_string(index)))
        row.child(std::move(*ribbons));

    uikit::Text folder(std::move(texts.folder));
    folder.grow(1)
        .shrink(1)
        .min_w(px(0))
        .truncate()
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .text_color(look.palette.text_muted);
    row.child(std::move(folder));

    const std::uint64_t tab_id = tab.id;
    row.on_click(on_window(cx.weak_handle(), [tab_id, index](QuillonWindow& win, const uikit::ClickEvent& click,
                                                             uikit::EventCx& ecx, WindowCx& wcx) {
        result_row_clicked(win, tab_id, index, click, ecx.window(), wcx);
    }));
    row.on_mouse_down(
        uikit::MouseButton::Right,
        on_window(cx.weak_handle(), [tab_id, index](QuillonWindow& win, const uikit::MouseDownEvent& press,
                                                    uikit::EventCx& ecx, WindowCx& wcx) {
            ecx.stop_propagation();
            result_row_menu(win, tab_id, index, press.position, wcx);
        }));
    return row;
}

}  // namespace

std::vector<uikit::Element> update_results_list(QuillonWindow& w, std::size_t first, std::size_t end,
                                                uikit::Window& window, WindowCx& cx) {
    RowLook look{settings::theme_palette(w.theme), results_row_height(w.view_mode), true};
    scan::SearchState& search = w.tab.search;
    // Rows sliding under a still pointer do not take the hover look: a scroll of more than
    // half a pixel pauses hover where the pointer stands until it moves away.
    if (uikit::note_scroll_offset(search.results_hover.last_scroll_offset, search.results_scroll.offset())) {
        uikit::pause_hover(search.results_hover, window.mouse_position());
        look.hover_enabled = false;
    } else {
        look.hover_enabled = search.results_hover.hover_enabled();
    }

    const auto hits = search.hits;
    std::vector<uikit::Element> rows;
    if (!hits) return rows;
    end = std::min(end, hits->size());
    if (first >= end) return rows;
    std::vector<std::filesystem::path> paths;
    paths.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) paths.push_back((*hits)[i].path);
    places::load_tags(app::window::hosts::places_host(w).ref(), std::move(paths));

    rows.reserve(end - first);
    for (std::size_t i = first; i < end; ++i) rows.push_back(result_row(w, i, (*hits)[i], look, cx));
    return rows;
}

namespace {

uikit::Element hit_list(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx) {
    scan::TabState& tab = w.tab;
    const std::uint64_t tab_id = tab.id;
    const auto weak = cx.weak_handle();
    uikit::App* app = &cx.app();
    // The list asks for its rows while its own window lays out, so the window outlives
    // the call.
    uikit::Window* list_window = &window;

    uikit::FixedRowList rows("results", tab.search.hits->size(),
                             [weak, app, tab_id, list_window](std::size_t first, std::size_t end) {
                                 std::vector<uikit::Element> built;
                                 if (auto strong = weak.upgrade())
                                     app->update(*strong, [&](QuillonWindow& win, WindowCx& wcx) {
                                         (void)scan::update_tab(win, tab_id, [&](scan::TabHost&) {
                                             built = update_results_list(win, first, end, *list_window, wcx);
                                         });
                                     });
                                 return built;
                             });
    rows.track_scroll(tab.search.results_scroll).grow(1).shrink(1).basis(px(0)).min_h(px(0));

    uikit::Box area = filling();
    area.id("results-area")
        .relative()
        .flex_col()
        .pt(rem(0.25f))
        .on_mouse_move(on_window(weak, [tab_id](QuillonWindow& win, const uikit::MouseMoveEvent& move, uikit::EventCx&,
                                                WindowCx&) { end_hover_suppression(win, tab_id, move.position); }))
        .child(std::move(rows))
        .child(line_wheel_cover(tab_id, cx))
        .child(scrollbar::rail(window, scrollbar::results_rail_id(tab_id),
                               uikit::ScrollTarget(tab.search.results_scroll), tab.search.results_rail, palette));
    return area;
}

}  // namespace

float results_row_height(settings::ViewMode mode) {
    switch (mode) {
        case settings::ViewMode::compact:
            return 30;
        case settings::ViewMode::details:
            return 38;
        case settings::ViewMode::preview:
        case settings::ViewMode::grid:
            break;
    }
    return 64;
}

RowTexts row_texts(const SearchHit& hit) {
    const std::size_t start = std::min(hit.name_start, hit.label.size());
    RowTexts texts;
    texts.name = hit.label.substr(start);
    texts.folder = hit.label.substr(0, start);
    while (!texts.folder.empty() && texts.folder.back() == '/') texts.folder.pop_back();
    texts.label = texts.folder.empty() ? texts.name : texts.name + ", in " + texts.folder;
    return texts;
}

std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> name_highlights(const SearchHit& hit,
                                                                                uikit::Rgba accent) {
    const std::size_t length = hit.label.size() - std::min(hit.name_start, hit.label.size());
    std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> out;
    for (const auto& [start, end] : hit.ranges) {
        const std::size_t cut = std::min(end, length);
        if (start >= cut) continue;
        uikit::HighlightStyle style;
        style.color = accent;
        style.weight = 600;
        out.emplace_back(uikit::ByteRange{start, cut}, style);
    }
    return out;
}

std::string name_font_family(std::string_view name) {
    return unicode::has_arabic_script(name) ? "Vazirmatn" : std::string();
}

std::optional<AreaMessage> area_message(const QuillonWindow& w, uikit::TimePoint now) {
    if (w.tab.search.hits && !w.tab.search.hits->empty()) return std::nullopt;
    const browse::VirtualView* view = shown_view(w);
    return view ? view_message(w, *view, now) : search_message(w);
}

bool shows_workspace(const QuillonWindow& w) {
    const browse::VirtualView* view = shown_view(w);
    return view && view->kind == browse::VirtualView::Kind::workspace;
}

uikit::Element render_results_area(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Box container,
                                   uikit::Window& window, WindowCx& cx) {
    std::optional<AreaMessage> message = area_message(w, cx.app().now());
    if (!message) return container.child(hit_list(w, palette, window, cx));
    return container.child(message_view(w, palette, std::move(*message), cx));
}

// ---- Listener bodies.

void result_row_clicked(QuillonWindow& w, std::uint64_t tab_id, std::size_t index, const uikit::ClickEvent& click,
                        uikit::Window& window, WindowCx& cx) {
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) {
        window.focus(w.focus);
        w.tab.search.selected_hit = index;
        if (!click.keyboard && click.click_count >= 2) app::window::hosts::open_search_hit(w, index, cx);
        w.redraw();
    });
}

void result_row_menu(QuillonWindow& w, std::uint64_t tab_id, std::size_t index, uikit::Point<float> position,
                     WindowCx& cx) {
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) {
        const auto hits = w.tab.search.hits;
        if (!hits || index >= hits->size()) return;
        w.tab.search.selected_hit = index;
        std::vector<app::window::commands::OverlayMenuItem> items =
            app::window::panes::network_item_menu(w, (*hits)[index]);
        w.chrome->menu.anchor = position;
        w.chrome->menu.parent.reset();
        app::window::commands::open_overlay_menu(w, app::window::commands::overlay_menu_of(std::move(items), position),
                                                 cx);
        w.redraw();
    });
}

void end_hover_suppression(QuillonWindow& w, std::uint64_t tab_id, uikit::Point<float> pointer) {
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) {
        if (uikit::end_hover_pause(w.tab.search.results_hover, pointer)) w.redraw();
    });
}

void note_line_scrolling(QuillonWindow& w, std::uint64_t tab_id, const uikit::ScrollWheelEvent& event) {
    if (event.delta.unit != uikit::ScrollDelta::Unit::Lines) return;
    (void)scan::update_tab(w, tab_id, [&](scan::TabHost&) { w.tab.wheel_in_lines = true; });
}

uikit::Box line_wheel_cover(std::uint64_t tab_id, WindowCx& cx) {
    // The list takes the wheel for itself; this cover above it sees the wheel first.
    uikit::Box cover;
    cover.id("results-wheel")
        .absolute()
        .inset(px(0))
        .on_scroll_wheel(on_window(cx.weak_handle(),
                                   [tab_id](QuillonWindow& win, const uikit::ScrollWheelEvent& wheel, uikit::EventCx&,
                                            WindowCx&) { note_line_scrolling(win, tab_id, wheel); }));
    return cover;
}

}  // namespace quillon::app::ui::results_list
