/*
 * Draws the shortcut map: a dimmed modal panel that lists key bindings by group and can be
 * narrowed with a filter. render_shortcut_map reads the filter text through the open modal, gets
 * the matching sections for it and derives the number of columns from the window's width and the
 * sections left. columns_area weighs the sections, lets map_columns share them out and builds the
 * groups of each column. One MapLook carries the colours down through a build, and the row ids
 * share a prefix from which the ids of a row's parts are made.
 */
#include "app/ui/overlays/shortcut_map_overlay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/key_caps.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "app/ui/dialogs/dialog_layer.h"
#include "app/ui/dialogs/host.h"
#include "app/window/keys/shortcut_map_state.h"
#include "app/window/modal.h"
#include "core/unicode.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::overlays {

using app::window::QuillonWindow;
using fs::Icon;
using fs::IconWeight;
using uikit::Box;
using uikit::px;
using uikit::Rgba;
using uikit::Text;

// One key string as its caps: modifiers first, the key last, 2 px apart.
components::KeyCaps key_caps(std::string_view key_string, const settings::shortcuts::KeyCapColors& colours, Rgba text) {
    return components::KeyCaps(settings::shortcuts::key_cap_label(key_string), {colours.fill, colours.border, text});
}

namespace {

constexpr std::string_view kRowPrefix = "map-row-";
constexpr float kMapDimAlpha = 64.0f / 255.0f;

// The look of one map: its palette, its dark flag and the fixed colours of its panel.
struct MapLook {
    // A reference, so a MapLook must not outlive the build it was made for; the hover handlers
    // copy the colours they need.
    const settings::ThemePalette& palette;
    bool dark = false;
    Rgba panel;
    Rgba glass;  // the magnifying glass and the clear button's cross
};

Icon group_icon(settings::shortcuts::ShortcutGroup group) {
    switch (group) {
        case settings::shortcuts::ShortcutGroup::navigate:
            return Icon::ArrowRight;
        case settings::shortcuts::ShortcutGroup::files:
            return Icon::Folder;
        case settings::shortcuts::ShortcutGroup::view:
            return Icon::Eye;
        case settings::shortcuts::ShortcutGroup::tabs:
            return Icon::AppWindow;
        case settings::shortcuts::ShortcutGroup::app:
            break;
    }
    // The app group ends up here, as would any value the switch doesn't list.
    return Icon::Gear;
}

std::string_view run_id(settings::shortcuts::ShortcutRun run) {
    return run == settings::shortcuts::ShortcutRun::pins ? "pins" : "tabs";
}

// A run is a single row that stands for several shortcuts, 9 for pins and 8 for the other run.
// map_shown_count adds these numbers so that the count in the header is one of shortcuts, not of
// rows.
std::size_t run_members(settings::shortcuts::ShortcutRun run) {
    return run == settings::shortcuts::ShortcutRun::pins ? 9 : 8;
}

Text small_text(std::string text, Rgba colour) {
    Text out(std::move(text));
    out.text_size(px(12)).line_height(px(16)).font_weight(400).text_color(colour).whitespace_nowrap();
    return out;
}

uikit::Element row_keys(const settings::shortcuts::MapRow& row, const MapLook& look,
                        const settings::CopyCatalog& catalog) {
    // A run shows its first key, an ellipsis and its last key, leaving out those between. With one
    // key the part after the ellipsis is dropped, so the same cap isn't drawn twice; with no keys
    // the ellipsis stands alone.
    if (row.run) {
        Box keys;
        keys.flex_row().flex_wrap().justify_end().items_center().gap(px(4));
        if (!row.keys.empty())
            keys.child(key_caps(row.keys.front(), settings::shortcuts::key_cap_colors(look.dark), look.palette.text));
        keys.child(small_text("\u2026", look.palette.text_muted));
        if (row.keys.size() > 1)
            keys.child(key_caps(row.keys.back(), settings::shortcuts::key_cap_colors(look.dark), look.palette.text));
        return keys;
    }
    // Outside a run the keys are alternatives for one action: two of them are drawn with a slash
    // between, and none gives the catalog's word for it.
    if (row.keys.empty())
        return small_text(std::string(settings::copy_str(catalog, "shortcuts", "none")), look.palette.text_muted);
    Box keys;
    keys.flex_row().flex_wrap().justify_end().items_center().gap_x(px(6)).gap_y(px(2));
    for (std::size_t i = 0; i < row.keys.size(); ++i) {
        if (i > 0) {
            Text slash("/");
            slash.font_family("Inter").text_size(px(12)).line_height(px(16)).text_color(look.palette.text_faint);
            keys.child(std::move(slash));
        }
        keys.child(key_caps(row.keys[i], settings::shortcuts::key_cap_colors(look.dark), look.palette.text));
    }
    return keys;
}

Box shortcut_map_row(Rgba hover, Rgba label_colour, const std::string& id, std::string label, uikit::Element keys) {
    // The label truncates itself to the room it gets: no box around it needs to clip it.
    Text label_text(std::move(label));
    label_text.id(uikit::ElementId(std::string_view(row_part_id(id, "map-label-"))))
        .flex_1()
        .min_w(px(112))
        .font_family("Inter")
        .text_size(px(13))
        .line_height(px(18))
        .font_weight(400)
        .text_color(label_colour)
        .truncate();
    // The automatic left margin keeps the keys at the right edge, also when they don't fit beside
    // the label's minimum width of 112 and wrap onto a line of their own.
    Box keys_box;
    keys_box.id(uikit::ElementId(std::string_view(row_part_id(id, "map-keys-"))))
        .ml(uikit::auto_())
        .max_w(uikit::frac(1))
        .child(std::move(keys));
    // The negative side margins cancel the padding of 8: the label lines up with the group header,
    // while the hover colour reaches 8 px further out on both sides.
    Box row;
    row.id(uikit::ElementId(std::string_view(id)))
        .flex_row()
        .flex_wrap()
        .items_center()
        .gap_x(px(12))
        .gap_y(px(2))
        .min_h(px(28))
        .padding_x(px(8))
        .ml(px(-8))
        .mr(px(-8))
        .rounded(6)
        .hover([hover](uikit::StylePatch& s) { s.bg(hover); })
        .child(std::move(label_text))
        .child(std::move(keys_box));
    return row;
}

Box group_block(const settings::shortcuts::MapSection& section, const MapLook& look,
                const settings::CopyCatalog& catalog) {
    Box header;
    header.flex_row()
        .items_center()
        .gap(px(8))
        .h(px(26))
        .font_family("Inter")
        .text_size(px(11))
        .line_height(px(14))
        .font_weight(500)
        .text_color(look.palette.text_muted)
        .child(Box().w(px(13)).h(px(13)).shrink_0().child(
            components::icon(group_icon(section.group), IconWeight::Fill, look.palette.accent_solid, 13)))
        .child(Text(unicode::to_upper_full(
            settings::copy_str(catalog, "shortcuts", settings::shortcuts::shortcut_group_key(section.group)))));
    Box group;
    group.flex_col().gap(px(2)).w(px(kMapColumnWidth)).pr(px(24)).child(std::move(header));
    for (const settings::shortcuts::MapRow& row : section.rows) {
        // Gives ids such as "map-row-run-pins" for a run and "map-row-" plus the action for a
        // plain row. row_part_id looks for this prefix to name the label and the keys, so the two
        // have to change together.
        const std::string id = row.run ? std::string(kRowPrefix) + "run-" + std::string(run_id(*row.run))
                                       : std::string(kRowPrefix) + row.action;
        group.child(shortcut_map_row(look.palette.surface_raised, look.palette.text, id, row.label,
                                     row_keys(row, look, catalog)));
    }
    return group;
}

Box no_match_block(const MapLook& look, const settings::CopyCatalog& catalog) {
    Box block;
    block.id("map-no-match")
        .flex_col()
        .items_center()
        .gap(px(8))
        .w(px(kMapColumnWidth))
        .pr(px(24))
        .pt(px(16))
        .pb(px(16))
        .text_size(px(13))
        .line_height(px(18))
        .text_color(look.palette.text_muted)
        .child(components::icon(Icon::MagnifyingGlass, IconWeight::Light, look.palette.text_muted, 28))
        .child(Text(std::string(settings::copy_str(catalog, "shortcuts", "map_no_match"))));
    return block;
}

// The count is used twice: it selects the catalog's wording for that number and then replaces the
// "{count}" in it.
Box header_row(std::size_t shown, const MapLook& look, const settings::CopyCatalog& catalog) {
    Box title;
    title.flex_row()
        .items_center()
        .gap(px(12))
        .child(components::kind_tile(0, 30, look.dark, Icon::Keyboard))
        .child(Text(std::string(settings::copy_str(catalog, "shortcuts", "shortcut_map")))
                   .text_size(px(14))
                   .line_height(px(18))
                   .font_weight(600)
                   .text_color(look.palette.text));
    Box pill;
    pill.id("map-count")
        .flex_row()
        .items_center()
        .h(px(24))
        .padding_x(px(10))
        .rounded(9999)
        .border(1)
        .border_color(look.palette.border)
        .bg(look.palette.surface_raised)
        .text_size(px(12))
        .line_height(px(16))
        .font_features(components::tabular_figures())
        .text_color(look.palette.text_muted)
        .child(Text(settings::fill_placeholder(settings::counted_str(catalog, "shortcuts", "map_count", shown),
                                               "{count}", std::to_string(shown)))
                   .whitespace_nowrap());
    Box header;
    header.flex_row()
        .items_center()
        .justify_between()
        .pt(px(16))
        .pr(px(20))
        .pl(px(20))
        .pb(px(12))
        .child(std::move(title))
        .child(std::move(pill));
    return header;
}

Box filter_row(const app::window::ShortcutMap& map, const std::string& filter, const MapLook& look,
               const settings::CopyCatalog& catalog, bool show_caret, MapCx& cx) {
    Text placeholder(std::string(settings::copy_str(catalog, "shortcuts", "map_filter")));
    placeholder.text_color(look.palette.text_faint).truncate();
    Box field;
    field.id("map-filter")
        .flex_row()
        .flex_1()
        .min_w(px(0))
        .items_center()
        .gap(px(8))
        .h(px(44))
        .padding_x(px(12))
        .rounded(8)
        .bg(look.palette.background)
        .border(1)
        .border_color(look.palette.border)
        .font_family("Inter")
        .text_size(px(14))
        .line_height(px(18))
        .font_weight(400)
        .text_color(look.palette.text)
        .child(components::icon(Icon::MagnifyingGlass, IconWeight::Light, look.glass, 16))
        .child(components::text_field(cx.app(), map.filter, show_caret, uikit::Element(std::move(placeholder)),
                                      look.palette));
    // The clear button exists only while there is text to clear, so an empty filter leaves the
    // field its full width.
    if (!filter.empty()) {
        Box clear;
        // The press is stopped at the button so that the elements around it don't handle it as
        // well; the click then clears the filter through the window.
        clear.id("map-clear")
            .flex_row()
            .items_center()
            .justify_center()
            .w(px(24))
            .h(px(24))
            .shrink_0()
            .rounded(9999)
            .cursor(uikit::CursorStyle::PointingHand)
            .accessible_name(std::string(settings::copy_str(catalog, "shortcuts", "map_clear")))
            .hover([fill = look.palette.hover_wash](uikit::StylePatch& s) { s.bg(fill); })
            .on_mouse_down(uikit::MouseButton::Left,
                           [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
            .on_click(dialogs::window_click(cx, [](QuillonWindow& self, uikit::EventCx&,
                                                   MapCx& wcx) { app::window::keys::clear_map_filter(self, wcx); }))
            .child(components::icon(Icon::X, IconWeight::Light, look.glass, 12));
        field.child(std::move(clear));
    }
    Box row;
    row.shrink_0().padding_x(px(20)).pb(px(12)).child(std::move(field));
    return row;
}

// The columns area: the groups in their columns, or the no-match block.
Box columns_area(const std::vector<settings::shortcuts::MapSection>& sections, std::size_t columns, const MapLook& look,
                 const settings::CopyCatalog& catalog) {
    Box area;
    area.flex_row().items_start().pl(px(20)).pt(px(4)).pb(px(20));
    // Returning here also means that the weighing and sharing out below always have at least one
    // section to work on.
    if (sections.empty()) {
        area.child(no_match_block(look, catalog));
        return area;
    }
    std::vector<double> weights;
    for (const settings::shortcuts::MapSection& section : sections)
        weights.push_back(map_group_weight(section.rows.size()));
    // One column index for each section, in section order; chosen[g] belongs to sections[g].
    const std::vector<std::size_t> chosen = map_columns(weights, columns);
    for (std::size_t column = 0; column < columns; ++column) {
        Box stack;
        stack.flex_col().gap(px(20));
        bool any = false;
        // Going through all sections for each column keeps their given order from top to bottom,
        // whatever column they were put in.
        for (std::size_t g = 0; g < sections.size(); ++g) {
            if (chosen[g] != column) continue;
            stack.child(group_block(sections[g], look, catalog));
            any = true;
        }
        // A column that got no section is left out, so no empty box takes part in the row's
        // layout.
        if (any) area.child(std::move(stack));
    }
    return area;
}

}  // namespace

// Counts how many whole columns fit after 80 px are taken off the width, then limits that by the
// number of groups and by 4. Room for six columns gives 3 with three groups and 4 with five. The
// result is never below 1, even for a width of zero or less or for no groups, so the no-match
// block has a column to stand in.
std::size_t map_column_count(float content_width, std::size_t group_count) {
    if (content_width <= 0) return 1;
    const float fits = std::floor((content_width - 48 - 32) / kMapColumnWidth);
    std::size_t n = fits < 1 ? 1 : static_cast<std::size_t>(fits);
    n = std::min(n, std::max<std::size_t>(group_count, 1));
    return std::min<std::size_t>(n, 4);
}

// An estimate of a group's height in the layout above: a row's minimum height of 28 and the gap of
// 2 make 30, and the header's 26 and the 20 between stacked groups make 46. Five rows weigh 196.
// Rows that wrap are taller than this counts, and a change to those sizes should be followed here.
double map_group_weight(std::size_t rows) {
    return static_cast<double>(rows) * 30 + 46;
}

// Picks the assignment of groups to columns with the smallest difference between the heaviest and
// the lightest column, by trying them all. Weights 196, 136 and 106 in two columns give 0, 1, 1:
// 196 against 242, a spread of 46, where the other splits give 166 and 226. The work is columns to
// the power of groups, at most 65536 tries with eight groups and the four columns map_column_count
// allows; from nine groups on balance_columns does it instead.
std::vector<std::size_t> map_columns(std::span<const double> weights, std::size_t columns) {
    const std::size_t groups = weights.size();
    if (groups >= 9 || columns <= 1)
        return settings::shortcuts::balance_columns(weights, std::max<std::size_t>(columns, 1));
    // Read as a number with one digit for each group and the column count as its base; it starts
    // with every group in column 0.
    std::vector<std::size_t> current(groups, 0);
    std::vector<std::size_t> best;
    double best_spread = std::numeric_limits<double>::infinity();
    std::vector<double> totals(columns);
    while (true) {
        std::ranges::fill(totals, 0.0);
        std::vector<bool> used(columns, false);
        for (std::size_t g = 0; g < groups; ++g) {
            totals[current[g]] += weights[g];
            used[current[g]] = true;
        }
        // Assignments that leave a column empty are passed over, even if their spread would be
        // smaller.
        if (std::ranges::all_of(used, [](bool u) { return u; })) {
            const auto [low, high] = std::ranges::minmax(totals);
            // Strictly smaller, so the first of several equal assignments wins. The mirror image
            // of a layout has the same spread and comes later, which keeps the first group in the
            // first column.
            if (high - low < best_spread) {
                best_spread = high - low;
                best = current;
            }
        }
        // The next assignment, the last group counting fastest.
        std::size_t g = groups;
        while (g > 0 && ++current[g - 1] == columns) current[--g] = 0;
        // With two columns 0, 0, 1 becomes 0, 1, 0: the last digit wraps and the one before it
        // goes up. g reaches zero only when every digit has wrapped, which means that all
        // assignments have been tried.
        if (g == 0) break;
    }
    // Fewer groups than columns leave some column empty in every assignment.
    if (best.empty()) return settings::shortcuts::balance_columns(weights, columns);
    return best;
}

// A pins run and two plain rows count as 11. No sections give 0.
std::size_t map_shown_count(std::span<const settings::shortcuts::MapSection> sections) {
    std::size_t count = 0;
    for (const settings::shortcuts::MapSection& section : sections)
        for (const settings::shortcuts::MapRow& row : section.rows) count += row.run ? run_members(*row.run) : 1;
    return count;
}

// Turns "map-row-run-pins" with the prefix "map-label-" into "map-label-run-pins". An id without
// the row prefix comes back unchanged, and its parts would then share its id.
std::string row_part_id(std::string_view row_id, std::string_view prefix) {
    std::string out(row_id);
    if (const std::size_t at = out.find(kRowPrefix); at != std::string::npos)
        out.replace(at, kRowPrefix.size(), prefix);
    return out;
}

uikit::Element render_shortcut_map(const app::window::Modal& modal, const settings::EffectiveBindings& bindings,
                                   const settings::CopyCatalog& catalog, settings::Theme theme, bool show_caret,
                                   const settings::ThemePalette& palette, uikit::Window& window, MapCx& cx) {
    const app::window::ShortcutMap* map = modal.get<app::window::ShortcutMap>();
    // The modal may hold something else or nothing, and the filter input may not exist yet; the
    // empty element tells the caller that there is no map to show.
    if (!map || !map->filter.is_valid()) return {};
    // A copy of the text, so the rest of the build doesn't depend on a reference into the app's
    // state while the context is in use.
    const std::string filter = cx.app().read(map->filter).text;
    const uikit::Decorations decorations = window.decorations();
    const uikit::Edges<float> insets = components::frame_insets(decorations);
    const uikit::Size<float> content = components::content_size(window.viewport_size(), insets);

    const std::vector<settings::shortcuts::MapSection> sections =
        settings::shortcuts::shortcut_map_sections(bindings, catalog, filter, settings::shortcuts::kShortcutGroups);
    // Depends on the sections that are left after filtering, so the panel gets narrower as the
    // filter leaves fewer groups than there is room for.
    const std::size_t columns = map_column_count(content.width, sections.size());
    const bool dark = theme == settings::Theme::dark;
    const MapLook look{palette, dark, dark ? uikit::rgb8(0x34312B) : uikit::rgb8(0xFFFDFA),
                       dark ? uikit::rgb8(0xA29A8C) : uikit::rgb8(0x88806F)};

    Box columns_box = columns_area(sections, columns, look, catalog);
    components::ScrollBox scroll("shortcut-map-columns", map->scroll, std::move(columns_box));
    // Lets the columns shrink and scroll when the panel reaches its maximum height, so that the
    // header and the filter stay in view.
    scroll.shrink(1).min_h(px(0));

    // The 22 added to the columns' width equals the area's left padding of 20 and the two 1 px
    // borders; the space at the right is part of each group. The height is kept from going below
    // zero in a window lower than 96. A press inside the panel stops here and doesn't travel on to
    // the dimmed overlay around it.
    Box panel;
    panel.id("shortcut-map")
        .accessible_name(std::string(settings::copy_str(catalog, "shortcuts", "shortcut_map")))
        .flex_col()
        .w(px(kMapColumnWidth * static_cast<float>(columns) + 22))
        .max_h(px(std::max(0.0f, content.height - 96)))
        .overflow_hidden()
        .rounded(16)
        .border(1)
        .border_color(palette.border)
        .bg(look.panel)
        .shadow({uikit::BoxShadow{Rgba{0, 0, 0, 0.25f}, {0, 25}, 50, -12}})
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); })
        .child(header_row(map_shown_count(sections), look, catalog))
        .child(filter_row(*map, filter, look, catalog, show_caret, cx))
        .child(Box().h(px(1)).shrink_0().bg(palette.border))
        .child(std::move(scroll));

    return dialogs::dimmed_overlay(std::move(panel), "shortcut-map-dim", app::window::ModalKind::ShortcutMap, 64,
                                   kMapDimAlpha, window, cx);
}

}  // namespace quillon::app::ui::overlays
