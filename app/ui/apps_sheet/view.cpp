/*
 * Turns the state of the open sheet into a frame of title, buttons and scrolling body.
 * `render_apps_sheet` wraps the window in a host and `apps_sheet_frame` picks the stage by
 * `reviewing`, adds the top lines, then the list. Nothing is changed while drawing: click handlers
 * go through the `SheetLink` to the host, which acts on the sheet open at that moment. The list
 * functions work out each row's height first, and `rows_as_shown` builds the rows later, so
 * heights and drawn rows must agree. The scroll and mouse handlers share the sheet's `hover_gate`
 * with the rows, which read it to decide on their hover fill.
 */
#include "app/ui/apps_sheet/view.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>
#include <variant>

#include "ai/apps/name_key.h"
#include "app/ai/apps_sheet/refresh.h"
#include "app/ai/apps_sheet/tasks.h"
#include "app/ai/hub/ai_text.h"
#include "app/settings/theme.h"
#include "app/ui/apps_sheet/rows_in_view.h"
#include "app/ui/cleanup_sheet/cleanup_sheet_view.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "app/window/dialogs/sheet_host.h"
#include "core/utf8.h"
#include "uikit/element/hover_pause.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::apps_sheet {

using ai::apps_sheet::app_change_lines;
using ai::apps_sheet::app_icon;
using ai::apps_sheet::AppReviewRow;
using ai::apps_sheet::apps_without_system_icon;
using ai::apps_sheet::AppsSheet;
using ai::apps_sheet::check_apps_with_ai;
using ai::apps_sheet::kind_label;
using ai::apps_sheet::listed_apps;
using ai::apps_sheet::ListedApp;
using ai::apps_sheet::refresh_app_icons;
using ai::apps_sheet::select_all_changes;
using ai::apps_sheet::select_no_changes;
using ai::apps_sheet::sheet_listener;
using ai::apps_sheet::SheetHost;
using ai::apps_sheet::SheetLink;
using ai::apps_sheet::start_apps_review;
using ai::apps_sheet::toggle_change_row;
using cleanup_sheet::TickLook;
using sheet_frame::AiSheetFrame;
using ui::cleanup_sheet::tick_box;
namespace {

using ::quillon::ai::App;
using ::quillon::ai::AppKind;
namespace app_change = ::quillon::ai::app_change;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

constexpr float kSheetWidth = 600;
constexpr auto kViewTooltipDelay = std::chrono::milliseconds(300);
constexpr float kNoticeIcon = 12;
constexpr float kButtonIcon = 13;
constexpr float kChipHeight = 24;

// Palette slots the sheet paints with.
constexpr std::size_t kSurface = 1;
constexpr std::size_t kHoverFill = 2;
constexpr std::size_t kPrimary = 4;
constexpr std::size_t kSecondary = 5;
constexpr std::size_t kBorder = 6;
constexpr std::size_t kGreen = 8;
constexpr std::size_t kFaint = 12;

// The kinds in display order, with their tier lines.
struct KindTexts {
    AppKind kind;
    std::string_view id;
    std::string_view tier_key;
};
// Entries are found by their `kind`, not by position, so their order need not follow the
// enumerator values. The `id` goes into element ids and must stay distinct between entries.
constexpr std::array<KindTexts, 4> kKindTexts = {{
    {AppKind::OpenSource, "open-source", "apps_tier_open_source"},
    {AppKind::Free, "free", "apps_tier_free"},
    {AppKind::Freemium, "freemium", "apps_tier_freemium"},
    {AppKind::Paid, "paid", "apps_tier_paid"},
}};

// The result refers to the constant table, so a caller can keep the reference for as long as it
// likes.
const KindTexts& kind_texts(AppKind kind) {
    for (const KindTexts& texts : kKindTexts)
        if (texts.kind == kind) return texts;
    // A kind with no entry of its own borrows the first entry's texts, so callers need not handle
    // a failed lookup.
    return kKindTexts.front();
}

using ai::hub::ai_text;

// Picks the singular or plural text. A count of 1 uses `one_key` as it stands, with no placeholder
// filled; any other count, 0 included, fills `{count}` in `many_key`, so 0 gives the plural text
// with "0".
std::string counted(const settings::CopyCatalog& catalog, std::string_view one_key, std::string_view many_key,
                    std::size_t count) {
    if (count == 1) return ai_text(catalog, one_key);
    return settings::fill_placeholder(ai_text(catalog, many_key), "{count}", fmt::format("{}", count));
}

// One line of text that also serves as its accessible name. An empty `id` leaves the box without
// one. The name must be set before the child is made, because making the child moves `text` away.
// The zero minimum width lets the line shrink inside a flex row instead of pushing its neighbours
// out.
uikit::Box text_line(std::string_view id, std::string text, Rgba colour) {
    uikit::Box box;
    if (!id.empty()) box.id(uikit::ElementId(id));
    box.accessible_name(text).text_color(colour).min_w(px(0)).child(uikit::Text(std::move(text)));
    return box;
}

// Both callers pass the id they also gave to the box, so the tooltip and the box share one name.
// The text is moved into the builder, and the theme is settled here from `dark`.
void add_view_tooltip(uikit::Window& window, uikit::Box& box, std::string_view id, std::string text, bool dark) {
    uikit::tooltip(
        window, box, uikit::ElementId(id), kViewTooltipDelay,
        ui::components::tooltip_builder(std::move(text), dark ? settings::Theme::dark : settings::Theme::light));
}

// What a review row shows: its app, its tag and whether it is a removal.
struct ShownChange {
    // Points into the change that was looked at and owns nothing, so it is valid only while that
    // change stays alive and in place.
    const App* app;
    std::string_view tag_key;
    bool removal;
};

// Maps each kind of change to the app its row shows. An update shows the replacement, not the
// current entry. `std::visit` needs an overload for every alternative, so a new kind of change
// does not compile until it gets one here. Do not pass a temporary: the result would point into
// it.
ShownChange shown_change(const ::quillon::ai::AppChange& change) {
    struct Shown {
        ShownChange operator()(const app_change::Added& a) const { return {&a.app, "apps_tag_new", false}; }
        ShownChange operator()(const app_change::Updated& u) const {
            return {&u.replacement, "apps_tag_updated", false};
        }
        ShownChange operator()(const app_change::Removed& r) const { return {&r.app, "apps_tag_remove", true}; }
    };
    return std::visit(Shown{}, change);
}

// What the drawing functions need besides the sheet. Catalog and palette are held by reference and
// belong to the caller, so a look is for use during one draw or one row build. Closures that run
// later must not capture it; `rows_as_shown` makes a new one instead.
struct SheetLook {
    const settings::CopyCatalog& catalog;
    const settings::ExtendedPalette& palette;
    bool dark;
};

// ---- The top lines.

uikit::Box list_top(const AppsSheet& sheet, const SheetLook& look, uikit::Window& window, const SheetLink& link) {
    const settings::ExtendedPalette& palette = look.palette;
    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.25f)).shrink_0();

    // The button is offered when icons are allowed and at least one app lacks its system icon.
    const bool icons_wanted = sheet.icons_allowed && !apps_without_system_icon(sheet).empty();
    // A running load keeps the button in place even if no app lacks an icon any more, so its
    // spinner stays visible until `icons_loading` is cleared.
    if (icons_wanted || sheet.icons_loading) {
        uikit::Box icons =
            sheet.icons_loading
                ? sheet_text_button("ai-apps-refresh-icons", ai_text(look.catalog, "apps_loading_icons"),
                                    sheet_spinner(window, "ai-apps-icons-spin", palette.slot(kSecondary)), false,
                                    palette)
                : sheet_text_button("ai-apps-refresh-icons", ai_text(look.catalog, "apps_load_icons"), std::nullopt,
                                    true, palette);
        // During a load the button gets no handler, so a second click cannot start another
        // refresh. The tooltip below is added in both states.
        if (!sheet.icons_loading)
            icons.on_click(sheet_listener(link, [](SheetHost& host, const uikit::ClickEvent&, uikit::EventCx&) {
                // The click comes after this draw, when the sheet may already be closed, so the
                // host is asked again instead of trusting the `sheet` drawn from.
                if (host.open_sheet()) refresh_app_icons(host);
            }));
        add_view_tooltip(window, icons, "ai-apps-refresh-icons", ai_text(look.catalog, "apps_load_icons_tip"),
                         look.dark);
        buttons.child(std::move(icons));
    }

    // A check can start only when no question is running and no changes are being applied. While
    // asking, the button shows a spinner and the busy label; while applying, it keeps its usual
    // icon and label but is disabled.
    const bool check_enabled = !sheet.asking && !sheet.applying;
    uikit::Element leading =
        sheet.asking ? sheet_spinner(window, "ai-apps-refresh-spin", palette.slot(kSecondary))
                     : uikit::Element(ui::components::icon(fs::Icon::ArrowClockwise, fs::IconWeight::Regular,
                                                           palette.slot(kSecondary), kButtonIcon));
    uikit::Box check =
        sheet_text_button("ai-apps-refresh", ai_text(look.catalog, sheet.asking ? "apps_refreshing" : "apps_refresh"),
                          std::move(leading), check_enabled, palette);
    if (check_enabled)
        check.on_click(sheet_listener(link, [](SheetHost& host, const uikit::ClickEvent&, uikit::EventCx&) {
            // As with the icons, a click that arrives after the sheet has closed does nothing.
            if (host.open_sheet()) check_apps_with_ai(host);
        }));
    buttons.child(std::move(check));

    uikit::Box line;
    line.flex_row()
        .items_center()
        .justify_between()
        .gap(rem(0.5f))
        .child(text_line("ai-apps-count", counted(look.catalog, "apps_count_one", "apps_count", sheet.apps.size()),
                         palette.slot(kPrimary))
                   .font_weight(500))
        .child(std::move(buttons));
    return line;
}

// Needs `sheet.error` to be set, since it is read without a test; both callers check first. The
// list stage and the review stage share it.
uikit::Box error_notice(const AppsSheet& sheet, const SheetLook& look) {
    // The line goes on with ". Nothing was changed": a reason that ends a sentence of its
    // own ("There is no place on this computer to keep the list.") gives up its stop.
    std::string_view reason = *sheet.error;
    // Takes off one stop at most: "No room." becomes "No room", while "Still waiting..." ends in
    // two stops or more and stays whole. `reason` is a view, so the sheet's own text is not
    // altered.
    if (reason.ends_with('.') && !reason.ends_with("..")) reason.remove_suffix(1);
    return apps_notice_line(static_cast<std::uint8_t>(fs::Icon::X), look.palette.danger,
                            settings::fill_placeholder(ai_text(look.catalog, "apps_failed"), "{error}", reason),
                            look.palette.danger, "ai-apps-error");
}

// The one notice of the list stage, by precedence.
std::optional<uikit::Box> list_notice(const AppsSheet& sheet, const SheetLook& look, const SheetLink& link) {
    const settings::ExtendedPalette& palette = look.palette;
    // The first match returns, so the order of these tests is the precedence: a failure hides a
    // saved count, that hides waiting suggestions, and those hide a plain note.
    if (sheet.error) return error_notice(sheet, look);
    // Tests whether a count is present, not whether it is above zero: a saved count of 0 still
    // gives a notice, in the plural form.
    if (sheet.saved_count)
        return apps_notice_line(static_cast<std::uint8_t>(fs::Icon::Check), palette.slot(kGreen),
                                counted(look.catalog, "apps_saved_one", "apps_saved_note", *sheet.saved_count),
                                palette.slot(kSecondary), "ai-apps-saved");
    // This function is called only outside the review, so rows found here are suggestions the user
    // has yet to look at. The button leads to them.
    if (!sheet.review_rows.empty()) {
        uikit::Box review =
            sheet_text_button("ai-apps-review", ai_text(look.catalog, "apps_review"), std::nullopt, true, palette);
        review.on_click(sheet_listener(
            link, [](SheetHost& host, const uikit::ClickEvent&, uikit::EventCx&) { start_apps_review(host); }));
        uikit::Box line;
        line.id("ai-apps-waiting")
            .flex_row()
            .items_center()
            .gap(rem(0.5f))
            .child(text_line("ai-apps-waiting-text",
                             counted(look.catalog, "apps_waiting_one", "apps_waiting", sheet.review_rows.size()),
                             palette.slot(kSecondary)))
            .child(std::move(review));
        return line;
    }
    // The empty icon colour is never painted, because `kNoTagIcon` makes the line skip its icon.
    if (sheet.note) return apps_notice_line(kNoTagIcon, {}, *sheet.note, palette.slot(kSecondary), "ai-apps-note");
    return std::nullopt;
}

// Counted from the rows at each draw instead of being stored, so the selection line and the
// confirm button cannot disagree within a frame.
std::size_t selected_rows(const AppsSheet& sheet) {
    return static_cast<std::size_t>(std::ranges::count(sheet.review_rows, true, &AppReviewRow::selected));
}

void add_review_top(uikit::Box& body, const AppsSheet& sheet, const SheetLook& look, uikit::Window& window,
                    const SheetLink& link) {
    const settings::ExtendedPalette& palette = look.palette;
    const std::size_t on = selected_rows(sheet);
    const std::size_t total = sheet.review_rows.size();
    body.child(text_line("ai-apps-review-intro",
                         settings::fill_placeholder(ai_text(look.catalog, "apps_review_intro"), "{ext}", sheet.ext),
                         palette.slot(kSecondary)));

    // The placeholders are filled one after the other, each call working on the last result. With
    // 2 of 5 rows ticked, `{on}` becomes "2" and then `{total}` becomes "5".
    std::string selected = ai_text(look.catalog, "apps_selected");
    selected = settings::fill_placeholder(selected, "{on}", fmt::format("{}", on));
    selected = settings::fill_placeholder(selected, "{total}", fmt::format("{}", total));
    uikit::Box line;
    line.flex_row().items_center().gap(rem(0.5f)).child(
        text_line("ai-apps-selected", std::move(selected), palette.slot(kPrimary)).flex_1());
    if (sheet.icons_loading)
        line.child(sheet_spinner(window, "ai-apps-review-icons-spin", palette.slot(kSecondary)))
            .child(text_line("ai-apps-review-loading", ai_text(look.catalog, "apps_loading_icons"),
                             palette.slot(kSecondary)));
    // Each button works only when it would change something. Of 5 rows, 0 ticked enables this one
    // alone, 2 ticked enables both, and 5 ticked enables only the other. An empty review enables
    // neither, and so does applying.
    const bool all_enabled = on < total && !sheet.applying;
    uikit::Box all = sheet_text_button("ai-apps-select-all", ai_text(look.catalog, "apps_select_all"), std::nullopt,
                                       all_enabled, palette);
    if (all_enabled)
        all.on_click(sheet_listener(
            link, [](SheetHost& host, const uikit::ClickEvent&, uikit::EventCx&) { select_all_changes(host); }));
    const bool none_enabled = on != 0 && !sheet.applying;
    uikit::Box none = sheet_text_button("ai-apps-select-none", ai_text(look.catalog, "apps_select_none"), std::nullopt,
                                        none_enabled, palette);
    if (none_enabled)
        none.on_click(sheet_listener(
            link, [](SheetHost& host, const uikit::ClickEvent&, uikit::EventCx&) { select_no_changes(host); }));
    line.child(std::move(all)).child(std::move(none));
    body.child(std::move(line));
    // Of the list stage's notices, the review shows the error alone.
    if (sheet.error) body.child(error_notice(sheet, look));
}

// ---- The lists.

// The row's hover fill, or while hover pauses a hover that changes nothing: the row keeps
// its place among what the pointer is over, so that the fill shows in the first frame
// after the pause ends.
void add_hover_style(uikit::Box& row, bool hover_on, const settings::ExtendedPalette& palette) {
    // The colour is copied into the closure, so the closure does not depend on the palette, a
    // local of whichever function is drawing.
    if (hover_on)
        row.hover([fill = palette.slot(kHoverFill)](uikit::StylePatch& p) { p.bg(fill); });
    else
        row.hover([](uikit::StylePatch&) {});
}

// These four measures are used twice, by `group_heading` to draw and by `group_heading_height` to
// add up. Change the layout of one and the other must follow, or rows sit at the wrong places. The
// two values for the room above are pixels and do not grow with the rem.
constexpr float kFirstHeadingAbove = 4;
constexpr float kHeadingAbove = 16;
constexpr float kHeadingBelow = 0.25f;  // rem
constexpr float kHeadingLine = 1.0f;    // rem: the body's line

// `count` is the number of apps under the heading, not a position, and `first` selects the smaller
// gap above. The element ids come from the table's `id`, such as "ai-apps-group-free-name", so
// they do not change with the language of the label.
uikit::Box group_heading(AppKind kind, std::size_t count, bool first, const SheetLook& look) {
    const KindTexts& texts = kind_texts(kind);
    const std::string id = fmt::format("ai-apps-group-{}", texts.id);
    uikit::Box names;
    names.flex_row()
        .items_end()
        .gap(rem(0.5f))
        .min_w(px(0))
        .child(text_line(id + "-name", kind_label(kind, look.catalog), look.palette.slot(kPrimary)).font_weight(600))
        .child(text_line(id + "-tier", ai_text(look.catalog, texts.tier_key), look.palette.slot(kFaint))
                   .text_size(rem(0.6875f))
                   .truncate());
    uikit::Box heading;
    heading.id(uikit::ElementId(id))
        .flex_row()
        .items_end()
        .justify_between()
        .gap(rem(0.5f))
        .padding_x(rem(0.5f))
        .pb(rem(kHeadingBelow))
        .mt(px(first ? kFirstHeadingAbove : kHeadingAbove))
        .child(std::move(names))
        .child(text_line(id + "-count", fmt::format("{}", count), look.palette.slot(kFaint))
                   .text_size(rem(0.6875f))
                   .shrink_0());
    return heading;
}

// A heading's height with the room above it: its lines are the body's.
float group_heading_height(bool first, float rem_px) {
    // With a 16 px rem, the first heading takes 4 + 1.25 * 16 = 24 px and a later one 16 + 20 = 36
    // px.
    return (first ? kFirstHeadingAbove : kHeadingAbove) + (kHeadingLine + kHeadingBelow) * rem_px;
}

// `n` is the app's place in the display order and serves only to make the id unique. The label is
// read for the accessible name before it is moved into the text.
uikit::Box installed_chip(std::size_t n, const std::filesystem::path& entry, const SheetLook& look,
                          uikit::Window& window) {
    const std::string id = fmt::format("ai-app-installed-{}", n);
    std::string label = ai_text(look.catalog, "apps_installed");
    uikit::Box chip;
    chip.id(uikit::ElementId(id))
        .accessible_name(label)
        .h(px(kChipHeight))
        .shrink_0()
        .flex_row()
        .items_center()
        .gap(px(5))
        .text_size(rem(0.75f))
        .font_weight(500)
        .text_color(look.palette.slot(kPrimary))
        .child(ui::components::icon(fs::Icon::Check, fs::IconWeight::Regular, look.palette.slot(kGreen), kButtonIcon))
        .child(uikit::Text(std::move(label)));
    // A native path need not be valid UTF-8, so it goes through `lossy_utf8` before it is put into
    // the text.
    add_view_tooltip(
        window, chip, id,
        settings::fill_placeholder(ai_text(look.catalog, "apps_installed_tip"), "{path}", lossy_utf8(entry.native())),
        look.dark);
    return chip;
}

// The body's text style, which a row built on its own does not inherit.
uikit::Box& body_text_style(uikit::Box& box, const settings::ExtendedPalette& palette) {
    // Applied both to the sheet's body and to the holder of each row, so the two look alike. The
    // line height of 1 rem is the figure `kHeadingLine` repeats; change them together. The same
    // box is returned for chaining.
    return box.font_family("Inter").text_size(rem(0.75f)).line_height(rem(1.0f)).text_color(palette.slot(kPrimary));
}

// The rows of a list, built only as they come into view (while the window lays out, after
// this frame's render): each is made in an update of the window that finds the sheet in
// the slot again, so that its handlers are the window's own.
template <typename Build>
uikit::Element rows_as_shown(std::string_view id, std::vector<float> heights, float margin, bool dark,
                             uikit::Window& window, const SheetLink& link, Build build) {
    // The closure outlives this draw, so it takes the link, the `dark` flag and `build` by value
    // and leaves out the sheet, look and palette. The window is held as a plain pointer and must
    // outlive the rows.
    return rows_in_view(
        uikit::ElementId(id), std::move(heights),
        [link, window = &window, dark, build = std::move(build)](std::size_t i) mutable -> uikit::Element {
            // Stays an empty element when the sheet is closed or `build` has nothing for this
            // index; the row then shows nothing.
            uikit::Element row;
            // The inner closure captures by reference and `row` is returned straight after, so
            // this relies on `run_in` making its call before it returns.
            link.run_in(*window, [&](SheetHost& host) {
                const AppsSheet* open = host.open_sheet();
                if (!open) return;
                // Made again for each row, and kept in a local because `look` only refers to it.
                const settings::ExtendedPalette palette = settings::extended_palette(dark);
                const SheetLook look{host.catalog(), palette, dark};
                std::optional<uikit::Box> built = build(i, *open, look, *window, link);
                if (!built) return;
                // A full-width column that supplies the text style the row would otherwise have
                // inherited from the body.
                uikit::Box holder;
                body_text_style(holder.flex_col().w(uikit::frac(1)), palette).child(std::move(*built));
                row = uikit::Element(std::move(holder));
            });
            return row;
        },
        margin);
}

// One row of the app list: a kind's heading or the app at place `n` of the display order.
struct AppListRow {
    // Set for a heading, whose `n` has no meaning. Empty for an app, whose `first` and `count`
    // have none.
    std::optional<AppKind> heading;
    bool first = false;     // the list's first heading
    std::size_t count = 0;  // the heading's apps
    std::size_t n = 0;      // the app's place
};

// Two indices meet here: `n` is the place in the display order and names the elements, while
// `item.position` is the place in `sheet.apps`. The position is used without a test, so the caller
// must have checked it against the sheet.
uikit::Box app_list_row(std::size_t n, const ListedApp& item, const AppsSheet& sheet, const SheetLook& look,
                        uikit::Window& window, const SheetLink& link) {
    const App& app = sheet.apps[item.position];
    AppRowView view;
    view.app = &app;
    view.row_icon = item.icon;
    uikit::Box row = app_row_frame(look.palette.slot(kBorder));
    row.id(uikit::ElementId(fmt::format("ai-app-{}", n))).accessible_name(app.name);
    add_hover_style(row, sheet.hover_gate.hover_enabled(), look.palette);
    row.child(app_row_body(view, fmt::format("ai-app-{}", n), look.catalog, look.palette));
    if (item.installed) row.child(installed_chip(n, *item.installed, look, window));
    row.child(
        website_button(fmt::format("ai-app-open-{}", n), app.url, look.catalog, look.palette, look.dark, window, link));
    return row;
}

void add_app_list(uikit::Box& list, const AppsSheet& sheet, const SheetLook& look, uikit::Window& window,
                  const SheetLink& link) {
    // An empty list gets one line of text, and no row builder is set up.
    if (sheet.apps.empty()) {
        list.child(text_line("ai-apps-none", ai_text(look.catalog, "apps_none"), look.palette.slot(kSecondary)));
        return;
    }
    // Counted ahead of the walk below, because a heading states its total before any of its apps
    // has been visited. The remainder keeps the index within the four counters.
    std::array<std::size_t, 4> per_kind{};
    for (const App& app : sheet.apps) ++per_kind[static_cast<std::size_t>(app.kind) % per_kind.size()];
    // Headings are placed wherever the kind changes, so a kind gets a single heading only when its
    // apps stand next to each other in this order.
    std::vector<ListedApp> listed = listed_apps(sheet);
    const float rem_px = window.rem_size();
    // `rows` and `heights` run in parallel: entry i of one describes entry i of the other, so
    // every push to one needs a push to the other. Apps of kinds Free, Free and Paid give five
    // entries: heading (count 2, first), app 0, app 1, heading (count 1), app 2.
    std::vector<AppListRow> rows;
    std::vector<float> heights;
    rows.reserve(listed.size() + per_kind.size());
    heights.reserve(listed.size() + per_kind.size());
    std::optional<AppKind> previous;
    for (std::size_t n = 0; n < listed.size(); ++n) {
        const App& app = sheet.apps[listed[n].position];
        // An empty `previous` differs from every kind, so the first app always opens with a
        // heading, and that heading alone is marked as first.
        if (previous != app.kind) {
            rows.push_back(
                {app.kind, !previous.has_value(), per_kind[static_cast<std::size_t>(app.kind) % per_kind.size()], 0});
            heights.push_back(group_heading_height(!previous.has_value(), rem_px));
        }
        previous = app.kind;
        rows.push_back({std::nullopt, false, 0, n});
        // The height is worked out from the app alone, without the icon, chip or website button
        // that the drawn row adds.
        AppRowView view;
        view.app = &app;
        heights.push_back(app_row_height(view, rem_px));
    }
    // The row plan is moved into the builder and describes the sheet as it was at this draw, while
    // `open` is the sheet at the moment a row is built.
    list.child(rows_as_shown("ai-apps-rows", std::move(heights), 0, look.dark, window, link,
                             [rows = std::move(rows), listed = std::move(listed)](
                                 std::size_t i, const AppsSheet& open, const SheetLook& shown, uikit::Window& win,
                                 const SheetLink& shown_link) -> std::optional<uikit::Box> {
                                 if (i >= rows.size()) return std::nullopt;
                                 const AppListRow& row = rows[i];
                                 if (row.heading) return group_heading(*row.heading, row.count, row.first, shown);
                                 // The sheet may hold fewer apps by now than when the plan was
                                 // made, so a position past its end yields no row instead of a
                                 // read out of range.
                                 if (row.n >= listed.size() || listed[row.n].position >= open.apps.size())
                                     return std::nullopt;
                                 return app_list_row(row.n, listed[row.n], open, shown, win, shown_link);
                             }));
}

// How many lines `app_change_lines` writes for the update.
std::size_t changed_fields(const App& current, const App& replacement) {
    // Each comparison adds 0 or 1: a new address and a new license with the same kind give 1 + 0 +
    // 1 = 2. If `app_change_lines` comes to report another field, count it here too, or the rows
    // of updates are given too little height.
    return static_cast<std::size_t>(current.url != replacement.url) +
           static_cast<std::size_t>(current.kind != replacement.kind) +
           static_cast<std::size_t>(current.license != replacement.license);
}

// What a review row shows, without its icon.
AppRowView review_row_view(const AppReviewRow& review, const settings::CopyCatalog& catalog) {
    // The view keeps a pointer into `review`, so the row must outlive it. Change lines are filled
    // for updates only; additions and removals leave them empty.
    const ShownChange shown = shown_change(review.change);
    AppRowView view;
    view.app = shown.app;
    view.tag = ai_text(catalog, shown.tag_key);
    view.removal = shown.removal;
    if (const auto* update = std::get_if<app_change::Updated>(&review.change))
        view.change_lines = app_change_lines(update->current, update->replacement, catalog);
    return view;
}

uikit::Box review_row(std::size_t n, const AppsSheet& sheet, const SheetLook& look, uikit::Window& window,
                      const SheetLink& link) {
    const settings::ExtendedPalette& palette = look.palette;
    // Read without a range test; the row builder in `add_review_list` checks `n` beforehand.
    const AppReviewRow& review = sheet.review_rows[n];
    AppRowView view = review_row_view(review, look.catalog);
    // Looked up by the name of the app shown, so it has to follow `review_row_view`, which sets
    // `view.app`.
    view.row_icon = app_icon(sheet, view.app->name);

    const std::string id = fmt::format("ai-app-change-{}", n);
    // Shows the state only. The row as a whole has the check box role and takes the click, so a
    // press anywhere on it can toggle the change.
    uikit::Box tick = tick_box(palette.slot(kSurface), palette.slot(kBorder), palette.slot(kGreen),
                               review.selected ? TickLook::ticked : TickLook::unticked);
    tick.id(uikit::ElementId(id + "-check"));
    uikit::Box row = app_row_frame(palette.slot(kBorder));
    row.id(uikit::ElementId(id))
        .role(uikit::Role::CheckBox)
        .selected(review.selected)
        .accessible_name(view.app->name)
        .child(std::move(tick))
        .child(app_row_body(view, id, look.catalog, palette))
        .child(website_button(fmt::format("ai-app-change-open-{}", n), view.app->url, look.catalog, palette, look.dark,
                              window, link));
    // While changes are being applied, the row has no hover fill, pointing hand or click handler,
    // so the selection cannot be altered from here under the running work.
    if (!sheet.applying) {
        add_hover_style(row, sheet.hover_gate.hover_enabled(), palette);
        // The handler keeps the index, not the row's data, and hands it to the host to toggle.
        row.cursor(uikit::CursorStyle::PointingHand)
            .on_click(sheet_listener(
                link, [n](SheetHost& host, const uikit::ClickEvent&, uikit::EventCx&) { toggle_change_row(host, n); }));
    }
    return row;
}

// The review keeps a screen of rows built beyond either edge of the view: one check's
// suggestions usually fit in that and are built whole, while a review of hundreds builds
// only the rows near the view.
constexpr float kReviewMargin = 1;

void add_review_list(uikit::Box& list, const AppsSheet& sheet, const SheetLook& look, uikit::Window& window,
                     const SheetLink& link) {
    const float rem_px = window.rem_size();
    std::vector<float> heights;
    heights.reserve(sheet.review_rows.size());
    for (const AppReviewRow& review : sheet.review_rows) {
        // Only the number of change lines sets the height: their texts are left unmade.
        AppRowView view;
        view.app = shown_change(review.change).app;
        // An update gets as many empty lines as it has changed fields, so its height matches the
        // row drawn later with the real texts.
        if (const auto* update = std::get_if<app_change::Updated>(&review.change))
            view.change_lines.resize(changed_fields(update->current, update->replacement));
        heights.push_back(app_row_height(view, rem_px));
    }
    list.child(rows_as_shown("ai-apps-change-rows", std::move(heights), kReviewMargin, look.dark, window, link,
                             [count = sheet.review_rows.size()](
                                 std::size_t i, const AppsSheet& open, const SheetLook& shown, uikit::Window& win,
                                 const SheetLink& shown_link) -> std::optional<uikit::Box> {
                                 // The index must fit both the number of rows at this draw and the
                                 // number now in the sheet, which may have shrunk since.
                                 if (i >= count || i >= open.review_rows.size()) return std::nullopt;
                                 return review_row(i, open, shown, win, shown_link);
                             }));
}

uikit::Box sheet_list(const AppsSheet& sheet, const SheetLook& look, uikit::Window& window, const SheetLink& link) {
    uikit::Box list;
    list.id("ai-apps-list")
        .flex_col()
        .w(uikit::frac(1))
        .on_scroll_wheel(sheet_listener(link,
                                        [](SheetHost& host, const uikit::ScrollWheelEvent& wheel, uikit::EventCx&) {
                                            AppsSheet* open = host.open_sheet();
                                            if (!open) return;
                                            // Read before the pause begins, since the pause
                                            // switches hover off. A redraw is asked for only on
                                            // the change from on to off, so a long run of wheel
                                            // events does not redraw the sheet for each one.
                                            const bool was_on = open->hover_gate.hover_enabled();
                                            uikit::pause_hover(open->hover_gate, wheel.position);
                                            if (was_on) host.redraw();
                                        }))
        .on_mouse_move(sheet_listener(link, [](SheetHost& host, const uikit::MouseMoveEvent& move, uikit::EventCx&) {
            AppsSheet* open = host.open_sheet();
            // The redraw brings the fill back once `end_hover_pause` reports that this move ended
            // the pause. Other moves cost no redraw.
            if (open && uikit::end_hover_pause(open->hover_gate, move.position)) host.redraw();
        }));
    if (sheet.reviewing)
        add_review_list(list, sheet, look, window, link);
    else
        add_app_list(list, sheet, look, window, link);
    return list;
}

}  // namespace

// The accessible name is taken from `text` first, because the last child moves it away.
uikit::Box apps_notice_line(std::uint8_t icon, Rgba icon_colour, std::string text, Rgba colour, std::string_view id) {
    uikit::Box line;
    line.id(uikit::ElementId(id))
        .accessible_name(text)
        .flex_row()
        .items_start()
        .gap(rem(0.5f))
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1.0f))
        .text_color(colour);
    if (icon != kNoTagIcon) {
        uikit::Box mark;
        // The top padding centres the icon on the first line of text: with a 16 px rem, a 12 px
        // icon leaves 4 px, half of it above. The icon keeps its size when the text is long.
        mark.pt(px(2)).shrink_0().child(
            ui::components::icon(static_cast<fs::Icon>(icon), fs::IconWeight::Regular, icon_colour, kNoticeIcon));
        line.child(std::move(mark));
    }
    // The zero minimum width lets a long text narrow to the room beside the icon instead of
    // widening the line.
    line.child(uikit::Box().min_w(px(0)).child(uikit::Text(std::move(text))));
    return line;
}

AiSheetFrame apps_sheet_frame(SheetHost& host, const AppsSheet& sheet, uikit::Window& window, bool dark) {
    const settings::CopyCatalog& catalog = host.catalog();
    const SheetLink link = host.link();
    // A local that `look` refers to. Whatever runs after this function returns must bring its own
    // palette, as `rows_as_shown` does.
    const settings::ExtendedPalette palette = settings::extended_palette(dark);
    const SheetLook look{catalog, palette, dark};

    uikit::Box body;
    body.id("ai-apps-body").flex_col().w(uikit::frac(1)).gap(rem(0.5f));
    body_text_style(body, palette);
    if (sheet.reviewing) {
        add_review_top(body, sheet, look, window, link);
    } else {
        body.child(list_top(sheet, look, window, link));
        if (std::optional<uikit::Box> notice = list_notice(sheet, look, link)) body.child(std::move(*notice));
    }
    body.child(sheet_list(sheet, look, window, link));

    AiSheetFrame frame;
    const std::size_t on = selected_rows(sheet);
    // The labels follow the state. The list stage offers "done"; the review offers "applying"
    // while work runs, "back" with nothing ticked, and otherwise the apply text with its count, so
    // 1 ticked row uses `apps_apply_one` and 3 use `apps_apply`.
    if (!sheet.reviewing) {
        frame.title = settings::fill_placeholder(ai_text(catalog, "apps_title"), "{ext}", sheet.ext);
        frame.confirm_label = ai_text(catalog, "apps_done");
    } else {
        frame.title = ai_text(catalog, "apps_review_title");
        if (sheet.applying) {
            frame.confirm_label = ai_text(catalog, "apps_applying");
        } else if (on == 0) {
            // The confirm button itself reads as the way back here, so `back_label` stays unset
            // and the frame does not get two buttons with the same text.
            frame.confirm_label = ai_text(catalog, "apps_back");
        } else {
            frame.confirm_label = counted(catalog, "apps_apply_one", "apps_apply", on);
            frame.back_label = ai_text(catalog, "apps_back");
        }
    }
    frame.id = "ai-apps-sheet";
    frame.body = uikit::Element(std::move(body));
    frame.width = kSheetWidth;
    // Disabled during applying in either stage, so the sheet cannot be confirmed while the changes
    // are under way.
    frame.confirm_enabled = !sheet.applying;
    // Taken from the sheet because the frame is made anew at each draw and could not carry the
    // scroll position over.
    frame.body_scroll = sheet.body_scroll;
    return frame;
}
uikit::Element render_apps_sheet(app::window::QuillonWindow& w, const AppsSheet& sheet, uikit::Window& window,
                                 uikit::Ctx<app::window::QuillonWindow>& cx, bool dark,
                                 uikit::Size<float> window_size) {
    // Lives for this call only. Handlers made during the draw hold the host's link, not this
    // object, so it may go out of scope once the element is built.
    app::window::dialogs::WindowSheetHost host(w, window, cx);
    return sheet_frame::ai_sheet_frame(window_size, apps_sheet_frame(host, sheet, window, dark), dark, window, cx);
}

}  // namespace quillon::app::ui::apps_sheet
