/*
 * Draws the sheet in which a proposed sorting of items into folders is looked through, ticked and
 * confirmed. `render_organize_sheet` sums the plan up once in `PlanFigures`, builds the head, the
 * selection line, one card per folder and the list of unchanged entries from the same figures, and
 * hands the body to the shared sheet frame. Drawing never changes the plan: each control wraps an
 * action in `plan_click_listener`. Folders and items are known by their index in element ids,
 * ticks and fold state alike, so those indices must mean the same thing throughout the plan's
 * life.
 */
#include "app/ui/organize_sheet/organize_sheet.h"

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <numbers>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "app/settings/format.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/sheet_frame/sheet_frame.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/icons.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
// Last: its namespace is named like the window's, which the code above reaches unqualified.

namespace quillon::app::ui::organize_sheet {

using ai::organize::chosen_in_folder;
using ai::organize::folder_tick_state;
using ai::organize::is_new_folder;
using ai::organize::OrganizePlan;
using ai::organize::plan_click_listener;
using ai::organize::plan_select_all;
using ai::organize::plan_select_none;
using ai::organize::plan_size_text;
using ai::organize::PlanEntry;
using ai::organize::planned_moves;
using ai::organize::PlannedMove;
using ai::organize::renamed_moves;
using ai::organize::TickState;
using ai::organize::toggle_folder_chosen;
using ai::organize::toggle_folder_collapsed;
using ai::organize::toggle_item_chosen;
using ai::organize::toggle_unchanged_list;
using ai::organize::unchanged_entries;
using ai_panel::knowledge_card;
using ui::sheet_frame::ai_sheet_frame;
using ui::sheet_frame::AiSheetFrame;

using ::quillon::ai::PlanGroup;
using ::quillon::ai::PlanMove;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

namespace {

using namespace std::chrono_literals;

constexpr float kSheetWide = 640;
constexpr float kSheetNarrow = 540;
constexpr float kNarrowWindow = 688;  // windows narrower than this get the narrow sheet
constexpr float kTickSize = 14;
constexpr float kCheckSize = 10;
constexpr float kCaretSize = 10;
constexpr float kFolderIcon = 15;
constexpr float kKindIcon = 14;
constexpr auto kTooltipDelay = 300ms;
// Minus a quarter turn, in radians, applied to the downward caret of a folded section.
constexpr float kFolded = -std::numbers::pi_v<float> / 2;

std::string digits(std::uint64_t n) {
    return fmt::format("{}", n);
}

// Looks only in the "ai" group of the catalog. The cancel label of the sheet comes from "dialogs"
// and is therefore read directly.
std::string ai_copy(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "ai", key);
}

settings::Theme look_of(bool dark) {
    return dark ? settings::Theme::dark : settings::Theme::light;
}

// One line of `text` in `colour`, cut at the end with "…"; the text is its label.
uikit::Box line(std::string id, std::string text, Rgba colour) {
    uikit::Box box;
    // The label takes a copy of `text` before the last call moves it away, so the order of the
    // chain matters. The zero minimum width lets the line shrink inside a flex row; without it a
    // long name would push its neighbours aside instead of being cut.
    box.id(uikit::ElementId(std::move(id)))
        .accessible_name(text)
        .text_color(colour)
        .min_w(px(0))
        .truncate()
        .child(uikit::Text(std::move(text)));
    return box;
}

// Gives `box` the window's tooltip with `text`, shown after the footer's delay.
void with_tooltip(uikit::Window& window, uikit::Box& box, const std::string& id, std::string text, bool dark) {
    uikit::tooltip(window, box, uikit::ElementId(id), kTooltipDelay,
                   ui::components::tooltip_builder(std::move(text), look_of(dark)));
}

uikit::Svg caret(std::string id, bool folded, Rgba colour) {
    uikit::Svg svg = ui::components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, colour, kCaretSize);
    svg.id(uikit::ElementId(std::move(id))).shrink_0();
    // The unfolded caret gets no transform and keeps the icon's own downward direction.
    if (folded) svg.transform(kFolded);
    return svg;
}

uikit::HighlightStyle struck_through() {
    uikit::HighlightStyle look;
    look.strikethrough = true;
    return look;
}

// The regular folder or file icon of an item.
uikit::Svg kind_icon(std::string id, bool is_folder, Rgba colour) {
    uikit::Svg svg =
        ui::components::icon(is_folder ? fs::Icon::Folder : fs::Icon::File, fs::IconWeight::Regular, colour, kKindIcon);
    svg.id(uikit::ElementId(std::move(id))).shrink_0();
    return svg;
}

uikit::Box pill(std::string id, std::string text, Rgba colour) {
    // The chip's fill is its text colour at 12 % opacity, so one colour argument settles both.
    // `text` is copied here and moved only into the label below.
    uikit::Box chip = knowledge_card(text, colour, settings::with_alpha(colour, 0.12f));
    chip.id(uikit::ElementId(std::move(id))).accessible_name(std::move(text));
    return chip;
}

// What every frame works out from the plan before it draws.
struct PlanFigures {
    // Items in every group, the one that stays included.
    std::uint64_t total = 0;
    // Ticked items, counted per group; a new folder without items adds nothing here.
    std::uint64_t selected = 0;
    // Length of the list from `planned_moves`, not the number of ticks.
    std::uint64_t moving = 0;
    std::uint64_t renamed = 0;
    // Counted whether or not anything in the folder is ticked.
    std::uint64_t new_folders = 0;
    std::uint64_t made_empty = 0;     // ticked new folders without items, each a change
    std::vector<bool> folder_is_new;  // per proposed folder; false for the group that stays
    std::vector<PlanEntry> unchanged;
};

// Runs once per frame, and the drawing code shares the result, so the pills, the counter and the
// confirm button cannot disagree. For example, a new folder with three items and a new, ticked one
// with none give `new_folders` 2 but `made_empty` 1.
PlanFigures figures_of(const OrganizePlan& plan) {
    PlanFigures f;
    for (std::uint64_t i = 0; i < plan.folders.size(); ++i) {
        f.total += plan.folders[i].moves.size();
        f.selected += chosen_in_folder(plan, i);
        // One look at the disk per folder and frame, for the pill and the figure alike.
        const std::string& name = plan.folders[i].folder;
        // An empty name marks the group that stays. It is tested first, so no lookup is made for
        // that group and it never counts as new.
        const bool is_new = !name.empty() && is_new_folder(plan.folder, name);
        // Pushed for every group, new or not, because the sheet later reads this vector with the
        // folder's index.
        f.folder_is_new.push_back(is_new);
        if (is_new) ++f.new_folders;
        // An empty folder has no item to carry a tick, so its own state is kept by index in
        // `unchosen_empty`; absence from that set means ticked.
        if (is_new && plan.folders[i].moves.empty() && !plan.unchosen_empty.contains(i)) ++f.made_empty;
    }
    // Kept in a local because both the number of moves and the number of renames are taken from
    // it.
    const std::vector<PlannedMove> moves = planned_moves(plan);
    f.moving = moves.size();
    f.renamed = renamed_moves(moves);
    f.unchanged = unchanged_entries(plan);
    return f;
}

// The first entry of the item's name, byte for byte.
const PlanEntry* entry_of(const OrganizePlan& plan, std::string_view name) {
    // A linear search, run for each item row drawn. The pointer leads into `plan.entries` and
    // holds only while that list is unchanged. On nullptr the row falls back to the file icon and
    // shows no size.
    for (const PlanEntry& entry : plan.entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

uikit::Box head_block(const OrganizePlan& plan, const PlanFigures& f, const settings::CopyCatalog& catalog,
                      const settings::ExtendedPalette& palette, bool dark, uikit::Window& window) {
    uikit::Box head;
    head.flex_col().gap(rem(0.5f)).w(uikit::frac(1));

    // The same text serves as the visible line, its label and its tooltip, so a path that is cut
    // short can still be read in full.
    const std::string path = shown(plan.folder);
    uikit::Box path_line = line("ai-plan-path", path, palette.text_muted);
    path_line.text_size(rem(0.6875f)).line_height(rem(1));
    with_tooltip(window, path_line, "ai-plan-path", path, dark);
    head.child(std::move(path_line));

    // The notice is drawn only for a plan flagged as heuristic, and unlike the path line it is not
    // truncated.
    if (plan.heuristic) {
        const std::string notice = ai_copy(catalog, "organize_heuristic");
        uikit::Box text;
        text.id("ai-plan-heuristic")
            .accessible_name(notice)
            .text_color(palette.accent_solid)
            .min_w(px(0))
            .child(uikit::Text(notice));
        head.child(std::move(text));
    }

    uikit::Box figures;
    figures.id("ai-plan-figures").flex_row().flex_wrap().gap(rem(0.5f));
    // The item pill is shown even at 0, while the folder and rename pills below disappear when
    // their figure is 0.
    figures.child(pill("ai-plan-stat-items",
                       settings::fill_placeholder(ai_copy(catalog, "organize_stat_items"), "{count}", digits(f.moving)),
                       palette.accent_solid));
    if (f.new_folders != 0)
        figures.child(pill("ai-plan-stat-folders",
                           count_copy_text(catalog, "organize_stat_folders", "organize_stat_folder_one", f.new_folders),
                           palette.text_muted));
    if (f.renamed != 0)
        figures.child(
            pill("ai-plan-stat-renamed",
                 settings::fill_placeholder(ai_copy(catalog, "organize_stat_renamed"), "{count}", digits(f.renamed)),
                 palette.text_muted));
    head.child(std::move(figures));
    return head;
}

uikit::Box selection_line(const OrganizePlan& plan, const PlanFigures& f, const settings::CopyCatalog& catalog,
                          const settings::ExtendedPalette& palette, const ai::AiLink& link) {
    // The two placeholders are filled one after the other. The first value consists of digits
    // only, so it cannot bring in a "{total}" that the second step would replace.
    std::string counter =
        settings::fill_placeholder(ai_copy(catalog, "organize_selected"), "{selected}", digits(f.selected));
    counter = settings::fill_placeholder(counter, "{total}", digits(f.total));

    // The flag only sets the button's look; the click listener is attached either way. Both
    // buttons go by item counts, so new folders without items do not affect whether they look
    // enabled.
    uikit::Box all =
        small_text_button("ai-plan-select-all", ai_copy(catalog, "organize_select_all"), f.selected < f.total, palette);
    all.on_click(plan_click_listener(plan, plan_select_all, link));
    uikit::Box none =
        small_text_button("ai-plan-select-none", ai_copy(catalog, "organize_select_none"), f.selected > 0, palette);
    none.on_click(plan_click_listener(plan, plan_select_none, link));
    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.25f)).shrink_0().child(std::move(all)).child(std::move(none));

    uikit::Box row;
    row.id("ai-plan-selection")
        .flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .child(line("ai-plan-selected", std::move(counter), palette.text_muted))
        .child(std::move(buttons));
    return row;
}

uikit::Box item_row(const OrganizePlan& plan, std::uint64_t i, std::uint64_t j,
                    const settings::ExtendedPalette& palette, bool dark, uikit::Window& window,
                    const ai::AiLink& link) {
    const PlanMove& item = plan.folders[i].moves[j];
    // Ticks are stored as exceptions: an item is chosen unless its folder and item index pair is
    // in `unchosen`. An empty set therefore means that everything is ticked.
    const bool chosen = !plan.unchosen.contains({i, j});
    const PlanEntry* entry = entry_of(plan, item.name);
    const bool is_folder = entry && entry->is_folder;
    // Item 5 of folder 2 gets "ai-plan-2-5", and its parts add endings such as "-tick" or "-name".
    // The indices keep ids distinct even when two folders hold items of the same name.
    const std::string id = fmt::format("ai-plan-{}-{}", i, j);
    // For display only. The lookup above used the raw name, since the converted text may differ
    // from the bytes on disk.
    const std::string current = lossy_utf8(item.name);

    uikit::Box tick = plan_tick_box(chosen ? TickState::ticked : TickState::empty, palette);
    tick.id(uikit::ElementId(id + "-tick"));

    uikit::Box names;
    names.flex_col().flex_1().min_w(px(0));
    std::string tip;
    // A new name is shown only while the item is ticked. Renaming "a.txt" to "b.txt" shows "b.txt"
    // with "a.txt" struck through below, and the tooltip gives both with an arrow; once unticked,
    // the row shows just "a.txt" in the faint colour.
    if (item.new_name && chosen) {
        const std::string renamed = lossy_utf8(*item.new_name);
        tip = fmt::format("{} \u2192 {}", current, renamed);
        names.child(line(id + "-name", renamed, palette.text));
        uikit::Box was;
        // The strike-through runs over the length of `current`, the text actually drawn. The
        // length of `item.name` would not do, as the conversion can change the number of bytes.
        was.id(uikit::ElementId(id + "-was"))
            .accessible_name(current)
            .text_color(palette.text_muted)
            .text_size(rem(0.6875f))
            .line_height(rem(1))
            .font_weight(500)
            .min_w(px(0))
            .truncate()
            .child(uikit::StyledText(current, {{{0, current.size()}, struck_through()}}));
        names.child(std::move(was));
    } else {
        tip = current;
        names.child(line(id + "-name", current, chosen ? palette.text : palette.text_faint));
    }

    uikit::Box row;
    // The whole row acts as the check box and takes the click; the tick inside it is only a
    // picture without a listener of its own.
    row.id(uikit::ElementId(id))
        .role(uikit::Role::CheckBox)
        .selected(chosen)
        .accessible_name(tip)
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .min_h(px(28))
        .padding_y(rem(0.25f))
        .padding_x(rem(0.5f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = palette.hover()](uikit::StylePatch& p) { p.bg(hover); })
        .child(std::move(tick))
        .child(kind_icon(id + "-kind", is_folder, palette.text_muted))
        .child(std::move(names));
    // Folders and items without an entry get no size, so the test needs the entry itself and not
    // just `is_folder`, which is false for a missing one.
    if (entry && !entry->is_folder)
        row.child(line(id + "-size", plan_size_text(plan.size_units, entry->size), palette.text_muted)
                      .shrink_0()
                      .text_size(rem(0.75f)));
    // `tip` is moved here, so this must stay after the row has taken it as its accessible name.
    with_tooltip(window, row, id, std::move(tip), dark);
    // The indices are bound by value, so the action does not depend on this frame's locals when
    // the click comes.
    row.on_click(plan_click_listener(plan, std::bind_front(toggle_item_chosen, i, j), link));
    return row;
}

uikit::Box folder_section(const OrganizePlan& plan, std::uint64_t i, bool is_new, const settings::CopyCatalog& catalog,
                          const settings::ExtendedPalette& palette, bool dark, uikit::Window& window,
                          const ai::AiLink& link) {
    const PlanGroup& group = plan.folders[i];
    // The group with an empty folder name holds what stays in place. It gets a caption from the
    // catalog instead of a name, and a muted icon.
    const bool stays = group.folder.empty();
    const bool folded = plan.collapsed.contains(i);
    const std::uint64_t count = group.moves.size();
    const std::uint64_t chosen = chosen_in_folder(plan, i);
    const std::string id = fmt::format("ai-plan-group-{}", i);
    const std::string name = stays ? ai_copy(catalog, "organize_stays") : lossy_utf8(group.folder);

    uikit::Box header;
    // Only this part of the top line folds the card. It takes all the width the tick leaves, so
    // nearly the whole line can be clicked.
    header.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(name)
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .flex_1()
        .min_w(px(0))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(caret(id + "-caret", folded, palette.text_muted))
        .child(ui::components::icon(fs::Icon::Folder, fs::IconWeight::Fill,
                                    stays ? palette.text_muted : palette.accent_solid, kFolderIcon))
        .child(line(id + "-name", name, palette.text).font_weight(600));
    if (is_new) header.child(pill(id + "-new", ai_copy(catalog, "organize_new"), palette.accent_solid));
    // With 3 of 5 items ticked this reads "3/5", with all ticked just "5". A folder without items
    // reads "0", since 0 is not less than 0.
    header.child(
        line(id + "-count", chosen < count ? fmt::format("{}/{}", chosen, count) : digits(count), palette.text_faint)
            .shrink_0()
            .text_size(rem(0.75f)));
    with_tooltip(window, header, id, name, dark);
    header.on_click(plan_click_listener(plan, std::bind_front(toggle_folder_collapsed, i), link));

    // The tick is a sibling of the header, not a child, so that ticking a folder and folding it
    // remain separate clicks.
    uikit::Box tick = plan_tick_box(folder_tick_state(plan, i), palette);
    tick.id(uikit::ElementId(fmt::format("ai-plan-group-tick-{}", i)))
        .role(uikit::Role::CheckBox)
        .selected(folder_tick_state(plan, i) == TickState::ticked)
        .accessible_name(ai_copy(catalog, "organize_select_all"))
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(plan_click_listener(plan, std::bind_front(toggle_folder_chosen, i), link));

    uikit::Box header_line;
    header_line.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .min_h(px(28))
        .padding_x(rem(0.5f))
        .child(std::move(header))
        .child(std::move(tick));

    uikit::Box card;
    card.id(uikit::ElementId(fmt::format("ai-plan-folder-{}", i)))
        .flex_col()
        .w(uikit::frac(1))
        .p(rem(0.25f))
        .rounded(10)
        .border(1)
        .border_color(palette.border)
        .bg(palette.surface)
        .child(std::move(header_line));
    // A folded card builds no item rows at all. Its items still count in the header and in the
    // sheet's figures, which come from the plan and not from the rows.
    if (!folded)
        for (std::uint64_t j = 0; j < count; ++j) card.child(item_row(plan, i, j, palette, dark, window, link));
    return card;
}

void add_unchanged(uikit::Box& list, const OrganizePlan& plan, const PlanFigures& f,
                   const settings::CopyCatalog& catalog, const settings::ExtendedPalette& palette,
                   const ai::AiLink& link) {
    // Without unchanged entries there is no toggle line either.
    if (f.unchanged.empty()) return;
    const std::string text =
        count_copy_text(catalog, "organize_unchanged", "organize_unchanged_one", f.unchanged.size());
    uikit::Box stay;
    stay.id("ai-plan-stay")
        .role(uikit::Role::Button)
        .accessible_name(text)
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .min_h(px(28))
        .padding_x(rem(0.5f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover = palette.hover()](uikit::StylePatch& p) { p.bg(hover); })
        .child(caret("ai-plan-stay-caret", !plan.show_unchanged, palette.text_muted))
        .child(line("ai-plan-stay-text", text, palette.text_muted))
        .on_click(plan_click_listener(plan, toggle_unchanged_list, link));
    list.child(std::move(stay));
    if (!plan.show_unchanged) return;
    // These rows are for reading only: they have no tick and no listener. Their ids use the
    // position in `f.unchanged`, not in `plan.entries`.
    for (std::size_t k = 0; k < f.unchanged.size(); ++k) {
        const PlanEntry& entry = f.unchanged[k];
        const std::string id = fmt::format("ai-plan-unchanged-{}", k);
        uikit::Box row;
        row.id(uikit::ElementId(id))
            .flex_row()
            .items_center()
            .gap(rem(0.5f))
            .min_h(px(24))
            .padding_x(rem(1.25f))
            .child(kind_icon(id + "-kind", entry.is_folder, palette.text_faint))
            .child(line(id + "-name", lossy_utf8(entry.name), palette.text_muted));
        list.child(std::move(row));
    }
}

}  // namespace

// Only a count of exactly 1 takes the singular key; 0 takes the plural, like 2. The placeholder is
// filled in both cases.
std::string count_copy_text(const settings::CopyCatalog& catalog, std::string_view plural_key,
                            std::string_view singular_key, std::uint64_t count) {
    return settings::fill_placeholder(ai_copy(catalog, count == 1 ? singular_key : plural_key), "{count}",
                                      digits(count));
}

// Returns the bare picture of a tick. It has no id, role or listener, so the caller adds those
// where the box itself is to be clicked, as the folder header line does and the item row does not.
uikit::Box plan_tick_box(TickState state, const settings::ExtendedPalette& palette) {
    uikit::Box box;
    box.size(px(kTickSize)).shrink_0().rounded(4).border(1).flex_row().items_center().justify_center();
    switch (state) {
        case TickState::empty:
            box.bg(palette.surface).border_color(palette.border);
            break;
        case TickState::partly:
            // A partly ticked folder shows a bar of 7 by 2 px on the accent fill in place of the
            // check icon.
            box.bg(palette.accent_solid)
                .border_color(palette.accent_solid)
                .child(uikit::Box().w(px(7)).h(px(2)).rounded(1).bg(palette.surface));
            break;
        case TickState::ticked:
            box.bg(palette.accent_solid)
                .border_color(palette.accent_solid)
                .child(ui::components::icon(fs::Icon::Check, fs::IconWeight::Regular, palette.surface, kCheckSize));
            break;
    }
    return box;
}

uikit::Box small_text_button(std::string id, std::string text, bool enabled, const settings::ExtendedPalette& palette) {
    uikit::Box button;
    button.id(uikit::ElementId(std::move(id)))
        .role(uikit::Role::Button)
        .accessible_name(text)
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .padding_x(rem(0.5f))
        .padding_y(px(2))
        .rounded(6)
        .shrink_0()
        .whitespace_nowrap();
    // Disabled means faint text, no hand cursor and no hover fill. Clicks are not blocked here;
    // that is left to whoever attaches a listener.
    if (enabled)
        button.text_color(palette.accent_solid)
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([hover = palette.hover()](uikit::StylePatch& p) { p.bg(hover); });
    else
        button.text_color(palette.text_faint);
    // Last use of `text`; the accessible name above needed its own copy first.
    button.child(uikit::Text(std::move(text)));
    return button;
}

// A window 687 wide gets 540 and one of 688 gets 640. There is no lower step, so a window narrower
// than 540 still yields 540 here.
float organize_sheet_width(float window_width) {
    return window_width < kNarrowWindow ? kSheetNarrow : kSheetWide;
}

// `width` and `height` are the space the frame is laid out in; the sheet's own width is derived
// from `width` further down. The helpers take the plan and the figures by reference, but only for
// the length of this call.
uikit::Element render_organize_sheet(uikit::Window& window, const OrganizePlan& plan,
                                     const settings::CopyCatalog& catalog, bool dark, OrganizeSheetCx& cx,
                                     const ai::AiLink& link, float width, float height) {
    const settings::ExtendedPalette palette = settings::extended_palette(dark);
    const PlanFigures f = figures_of(plan);

    uikit::Box list;
    list.id("ai-plan-list").flex_col().gap(rem(0.5f)).w(uikit::frac(1));
    // Safe to index because `figures_of` pushed one flag per folder from this same plan.
    for (std::uint64_t i = 0; i < plan.folders.size(); ++i)
        list.child(folder_section(plan, i, f.folder_is_new[i], catalog, palette, dark, window, link));
    // Added to the same list after the cards, so the unchanged entries always come last.
    add_unchanged(list, plan, f, catalog, palette, link);

    uikit::Box body;
    body.id("ai-organize-body")
        .flex_col()
        .w(uikit::frac(1))
        .gap(rem(0.75f))
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .line_height(rem(1.25f))
        .text_color(palette.text)
        .child(head_block(plan, f, catalog, palette, dark, window))
        .child(selection_line(plan, f, catalog, palette, link))
        .child(std::move(list));

    AiSheetFrame frame;
    // The flags are tested in order, so a plan with both set is titled as a reorganization.
    frame.title = ai_copy(catalog, plan.reorganize ? "reorganize_title" : plan.tidy ? "tidy_title" : "organize_title");
    // Four moves and one ticked new folder without items make 5 changes. With only that folder
    // ticked the count is 1, so the plan can still be confirmed although nothing moves; at 0 the
    // confirm button is off.
    const std::uint64_t changes = f.moving + f.made_empty;
    frame.confirm_label = count_copy_text(catalog, "organize_apply", "organize_apply_one", changes);
    frame.back_label = settings::copy_text(catalog, "dialogs", "cancel");
    frame.id = "ai-organize-sheet";
    frame.body = uikit::Element(std::move(body));
    frame.width = organize_sheet_width(width);
    frame.destructive = false;
    frame.confirm_enabled = changes != 0;
    // The scroll state comes from the plan, as this function keeps nothing between frames.
    frame.body_scroll = plan.body_scroll;
    return ai_sheet_frame({width, height}, std::move(frame), dark, window, cx);
}

}  // namespace quillon::app::ui::organize_sheet
