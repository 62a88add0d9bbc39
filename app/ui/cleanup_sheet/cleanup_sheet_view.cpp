/*
 * Turns a CleanupSheet, which is only read here, into the texts and element tree of the clean-up
 * dialog. render_cleanup_sheet resolves the colours and the group tallies once per draw, stacks
 * the notice, the list of finds and the summary into a body, and hands that to ai_sheet_frame. The
 * list matches finds and ticks by index and puts a header wherever the reason code changes, so
 * both lists have to stay in step and equal reasons have to lie together. Clicks leave through
 * listeners made from the AiLink, and a changed tick becomes visible with the next draw.
 */
#include "app/ui/cleanup_sheet/cleanup_sheet_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <variant>

#include "app/ai/ai_host.h"
#include "app/ai/cleanup/review.h"
#include "app/ai/hub/ai_text.h"
#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/provider_form/provider_form_view.h"
#include "app/ui/sheet_frame/sheet_frame.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::cleanup_sheet {

using ai::cleanup::cleanup_ack_listener;
using ai::cleanup::cleanup_confirm_count;
using ai::cleanup::cleanup_group_listener;
using ai::cleanup::cleanup_reason_code;
using ai::cleanup::cleanup_row_listener;
using ai::cleanup::cleanup_shown_rows;
using ai::cleanup::CleanupGroupTally;
using ai::cleanup::CleanupSheet;
using ai::cleanup::CleanupTallies;
using ai::cleanup::CleanupTicked;
using ai::cleanup::kCleanupAiCode;
using ui::sheet_frame::ai_sheet_frame;
using ui::sheet_frame::AiSheetFrame;

namespace cleanup = ::quillon::ai::cleanup;
using ai::hub::ai_text;
using ::quillon::ai::CleanupFind;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

namespace {

// The name column has no width of its own here: it takes what the row has left after 80 and 260
// px, the gaps and the padding.
constexpr float kSheetWidth = 760;
constexpr float kSizeColumn = 80;
constexpr float kWhyColumn = 260;
constexpr float kTickSize = 14;
constexpr float kCheckSize = 10;
constexpr float kRowIcon = 14;

// The added accents, light and dark.
constexpr std::uint32_t kSteelBlueLight = 0x36769E;
// cleanup_accents takes one colour of each light and dark pair, so a change to one half of a pair
// leaves the other look as it was.
constexpr std::uint32_t kSteelBlueDark = 0x5EA1C9;
constexpr std::uint32_t kBlueLight = 0x4355B0;
constexpr std::uint32_t kBlueDark = 0x6B7BC9;
constexpr std::uint32_t kTealLight = 0x1C5C7A;
constexpr std::uint32_t kTealDark = 0x448AA8;

// The group labels by reason code.
constexpr std::array<std::string_view, 8> kGroupLabelKeys = {"clean_cache",   "clean_build",     "clean_temp",
                                                             "clean_partial", "clean_installer", "clean_duplicate",
                                                             "clean_empty",   "clean_ai"};
// The table is indexed by reason code, so it needs one label for each alternative of the reason
// variant. A new reason without a label stops the build here; the check covers the number of
// labels and not their order, which has to follow cleanup_reason_code.
static_assert(std::variant_size_v<::quillon::ai::CleanupReason> == kGroupLabelKeys.size());
// The model's group has to hold the last code, 7 with eight labels, because cleanup_group_label
// uses that code as the upper bound of the table.
static_assert(kCleanupAiCode + 1 == kGroupLabelKeys.size());

// Writes the number without thousands separators: 1234 gives "1234" in a group header, whereas the
// summary goes through format_count and shows "1,234".
std::string digits(std::uint64_t n) {
    return fmt::format("{}", n);
}

// A text of one line in `colour`, cut at the end with "…" when it does not fit.
uikit::Box line(std::string id, std::string text, Rgba colour) {
    // The accessible name is set from the text before the last call moves it away, so these two
    // calls have to keep their order. The zero minimum width lets the box become narrower than its
    // text inside a row, which is what gives the truncation something to do.
    uikit::Box box;
    box.id(uikit::ElementId(std::move(id)))
        .accessible_name(text)
        .text_color(colour)
        .min_w(px(0))
        .truncate()
        .child(uikit::Text(std::move(text)));
    return box;
}

// A text that may wrap, in `colour`.
uikit::Box paragraph(std::string id, std::string text, Rgba colour) {
    // Built like line() but without truncation, so a long text grows in height instead of losing
    // its end.
    uikit::Box box;
    box.id(uikit::ElementId(std::move(id)))
        .accessible_name(text)
        .text_color(colour)
        .min_w(px(0))
        .child(uikit::Text(std::move(text)));
    return box;
}

// The three columns every line of the list is laid out in: the item takes what is left.
uikit::Box columns(uikit::Box item, uikit::Box size, uikit::Box why) {
    // The size and why boxes refuse to shrink, so only the item gives way when space is short. The
    // columns line up between the heading, the group headers and the rows as long as the callers
    // give their rows the same horizontal padding, 0.5 rem at present.
    item.flex_1().min_w(px(0));
    size.w(px(kSizeColumn)).shrink_0().min_w(px(0));
    why.w(px(kWhyColumn)).shrink_0().min_w(px(0));
    uikit::Box row;
    row.flex_row().items_center().gap(rem(0.75f)).child(std::move(item)).child(std::move(size)).child(std::move(why));
    return row;
}

// With three rows, 3 ticked gives ticked, 0 gives unticked and 2 gives mixed. A tally without rows
// would count as ticked because 0 equals 0, but finds_list asks for a header only when it has met
// a row of that group.
TickLook group_look(const CleanupGroupTally& tally) {
    if (tally.ticked == tally.rows) return TickLook::ticked;
    if (tally.ticked == 0) return TickLook::unticked;
    return TickLook::mixed;
}

// The notice, its line after a refused confirm, and the note of a failed review.
void add_notice(uikit::Box& body, const CleanupSheet& sheet, const settings::CopyCatalog& catalog,
                const settings::ExtendedPalette& palette, const CleanupAccents& accents, const ai::AiLink& link) {
    // Holds from a refused confirm until the notice is ticked. It decides both the border colour
    // and the extra line, so the two appear and vanish together.
    const bool pointing = sheet.ack_needed && !sheet.acknowledged;
    // Makes a new listener for each control that needs one: the notice and the line below it both
    // acknowledge the sheet.
    auto on_ack = [&] { return cleanup_ack_listener(link); };

    // The tick is a picture without a click handler. The notice around it carries the role, the
    // selected state and the listener, so a click on the texts works as well as one on the tick.
    uikit::Box tick = tick_box(palette.surface, palette.border, palette.accent_solid,
                               sheet.acknowledged ? TickLook::ticked : TickLook::unticked);
    tick.id("ai-cleanup-ack-tick").mt(px(1));
    uikit::Box texts;
    texts.flex_col()
        .flex_1()
        .min_w(px(0))
        .gap(rem(0.125f))
        .child(paragraph("ai-cleanup-notice-title", ai_text(catalog, "cleanup_notice_title"), palette.text)
                   .font_weight(500))
        .child(paragraph("ai-cleanup-notice", ai_text(catalog, "cleanup_notice"), palette.text_faint)
                   .text_size(rem(0.6875f))
                   .line_height(rem(1)));
    uikit::Box notice;
    notice.id("ai-cleanup-ack")
        .role(uikit::Role::CheckBox)
        .selected(sheet.acknowledged)
        .w(uikit::frac(1))
        .flex_row()
        .items_start()
        .gap(rem(0.625f))
        .p(rem(0.75f))
        .rounded(10)
        .border(1)
        .border_color(pointing ? accents.blue : settings::with_alpha(accents.steel_blue, 0.5f))
        .bg(settings::with_alpha(accents.steel_blue, 0.08f))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(tick))
        .child(std::move(texts))
        .on_click(on_ack());
    body.child(std::move(notice));

    if (pointing)
        body.child(paragraph("ai-cleanup-ack-needed", ai_text(catalog, "cleanup_ack_first"), accents.blue)
                       .font_weight(500)
                       .cursor(uikit::CursorStyle::PointingHand)
                       .on_click(on_ack()));
    // The note depends on nothing but its own presence, so it stays below the notice whether or
    // not that is ticked.
    if (sheet.note)
        body.child(paragraph("ai-cleanup-ai-note", *sheet.note, palette.text_faint).text_size(rem(0.6875f)));
}

// Draws the line above a run of rows with one reason. The tally's size covers ticked and unticked
// rows alike, so it stays the same while the user ticks. The label does not shrink, which leaves
// the count to be cut first in a narrow row.
uikit::Box group_header(std::size_t code, const CleanupGroupTally& tally, const CleanupSheet& sheet,
                        const settings::CopyCatalog& catalog, const settings::ExtendedPalette& palette,
                        const CleanupAccents& accents, const ai::AiLink& link) {
    const std::string id = fmt::format("ai-clean-group-{}", code);
    uikit::Box tick = tick_box(palette.surface, palette.border, palette.accent_solid, group_look(tally));
    tick.id(uikit::ElementId(id + "-tick"));
    // One row takes a catalogue text of its own, with no number to fill in; other counts fill
    // "{count}", so 12 rows read "12 items".
    const std::string count = tally.rows == 1 ? ai_text(catalog, "clean_group_count_one")
                                              : settings::fill_placeholder(ai_text(catalog, "clean_group_count"),
                                                                           "{count}", digits(tally.rows));
    uikit::Box item;
    item.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .child(std::move(tick))
        .child(line(id + "-label", cleanup_group_label(code, catalog),
                    code == kCleanupAiCode ? accents.teal : palette.text)
                   .font_weight(600)
                   .shrink_0())
        .child(line(id + "-count", count, palette.text_faint));
    uikit::Box size = line(id + "-size", cleanup_size_text(catalog, sheet.size_units, tally.size), palette.text_faint);
    // The empty third box keeps the why column's width, so that the size stands in the same column
    // as in the rows below.
    uikit::Box row = columns(std::move(item), std::move(size), uikit::Box());
    // The colour is copied out and captured by value because the palette is a local of
    // render_cleanup_sheet, and the hover callback may run after that has returned.
    const Rgba hover = palette.hover();
    // The selected state knows just two values, so a partly ticked group reports itself as not
    // selected; the mixed look of the tick is what tells it from an empty group.
    row.id(uikit::ElementId(id))
        .role(uikit::Role::CheckBox)
        .selected(tally.ticked == tally.rows)
        .accessible_name(cleanup_group_label(code, catalog))
        .h(px(28))
        .padding_x(rem(0.5f))
        .mt(rem(0.25f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::StylePatch& p) { p.bg(hover); })
        .on_click(cleanup_group_listener(code, link));
    return row;
}

// The index must lie within both finds and ticks, which finds_list sees to. It counts through the
// whole list and not within a group, and both the element ids and the click listener use it to
// name the row.
uikit::Box find_row(std::size_t index, const CleanupSheet& sheet, const settings::CopyCatalog& catalog,
                    const settings::ExtendedPalette& palette, const ai::AiLink& link) {
    const CleanupFind& find = sheet.finds[index];
    const bool ticked = sheet.ticks[index];
    const std::string id = fmt::format("ai-clean-{}", index);
    uikit::Box tick =
        tick_box(palette.surface, palette.border, palette.accent_solid, ticked ? TickLook::ticked : TickLook::unticked);
    tick.id(uikit::ElementId(id + "-tick"));
    // This name is for display and accessibility alone. The listener goes by index, so a shortened
    // or partly replaced name cannot lead a click to another row.
    const std::string name = cleanup_row_name(find.path, sheet.folder);
    uikit::Box names;
    names.flex_col().flex_1().min_w(px(0)).child(line(id + "-name", name, palette.text));
    // Asks whether a count is present and not whether it is above zero, so a folder known to hold
    // 0 entries still gets its second line, while a find without a count has just its name.
    if (find.entries)
        names.child(
            line(id + "-note",
                 settings::fill_placeholder(settings::counted_str(catalog, "ai", "clean_folder_items", *find.entries),
                                            "{count}", digits(*find.entries)),
                 palette.text_faint)
                .text_size(rem(0.625f))
                .line_height(rem(0.875f)));
    uikit::Box item;
    item.flex_row()
        .items_center()
        .gap(rem(0.5f))
        .child(std::move(tick))
        .child(ui::components::icon(find.is_dir ? fs::Icon::Folder : fs::Icon::File, fs::IconWeight::Regular,
                                    find.is_dir ? palette.accent_solid : palette.text_faint, kRowIcon))
        .child(std::move(names));
    uikit::Box size = line(id + "-size", cleanup_size_text(catalog, sheet.size_units, find.size), palette.text);
    // The why text may wrap, which is the reason the row below gets a minimum height of 32 px and
    // not a fixed one.
    uikit::Box why = paragraph(id + "-why", cleanup_why_text(find, catalog), palette.text);
    why.text_size(rem(0.6875f));
    uikit::Box row = columns(std::move(item), std::move(size), std::move(why));
    const Rgba hover = palette.hover();
    row.id(uikit::ElementId(id))
        .role(uikit::Role::CheckBox)
        .selected(ticked)
        .accessible_name(name)
        .min_h(px(32))
        .padding_y(rem(0.25f))
        .padding_x(rem(0.5f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::StylePatch& p) { p.bg(hover); })
        .on_click(cleanup_row_listener(index, link));
    return row;
}

uikit::Box finds_list(const CleanupSheet& sheet, const CleanupTallies& tallies, const settings::CopyCatalog& catalog,
                      const settings::ExtendedPalette& palette, const CleanupAccents& accents, const ai::AiLink& link) {
    uikit::Box list;
    list.id("ai-clean-list").flex_col().w(uikit::frac(1));
    uikit::Box head = columns(line("ai-clean-col-name", ai_text(catalog, "clean_col_name"), palette.text_faint),
                              line("ai-clean-col-size", ai_text(catalog, "clean_col_size"), palette.text_faint),
                              line("ai-clean-col-why", ai_text(catalog, "clean_col_why"), palette.text_faint));
    head.id("ai-clean-columns")
        .padding_x(rem(0.5f))
        .pb(rem(0.25f))
        .font_weight(500)
        .border_b(1)
        .border_color(palette.border);
    list.child(std::move(head));
    // The shorter of finds and ticks sets the number of rows, so find_row can index both. Two
    // finds with one tick draw one row.
    const std::size_t shown = cleanup_shown_rows(sheet);
    // Starts empty, which differs from every code including 0, so the first row gets its header
    // too.
    std::optional<std::size_t> previous;
    for (std::size_t i = 0; i < shown; ++i) {
        const std::size_t code = cleanup_reason_code(sheet.finds[i].reason);
        // A header is drawn at each change of code: rows with codes 0, 0, 4, 7, 7 get headers
        // before the first, third and fourth. Equal codes have to be adjacent, since a reason that
        // came back later would draw a second header under the same id and with the same totals.
        if (previous != code) list.child(group_header(code, tallies.at(code), sheet, catalog, palette, accents, link));
        previous = code;
        list.child(find_row(i, sheet, catalog, palette, link));
    }
    return list;
}

}  // namespace

std::string cleanup_size_text(const settings::CopyCatalog& catalog, const std::array<std::string, 5>& units,
                              std::optional<std::uint64_t> size) {
    // The labels are matched by position, so the units have to come in ascending order from bytes
    // to TiB, as settings::SizeLabels lists them.
    const settings::SizeLabels labels{units[0], units[1], units[2], units[3], units[4]};
    return settings::format_size(size, labels, ai_text(catalog, "clean_size_unknown"));
}

std::string cleanup_summary_text(const CleanupSheet& sheet, const settings::CopyCatalog& catalog) {
    const CleanupTicked ticked = cleanup_ticked(sheet);
    // The values are unsigned, so they are compared before the subtraction; 10 less 15 would
    // otherwise wrap to a huge count. A ticked folder counts as itself plus its entries: one with
    // 41 entries takes 100 items down to 58.
    const std::uint64_t after_items = sheet.folder_items > ticked.items ? sheet.folder_items - ticked.items : 0;
    std::optional<std::uint64_t> after_size;
    // An unknown folder size leaves the size afterwards unknown too, instead of treating it as
    // zero.
    if (sheet.folder_size) after_size = *sheet.folder_size > ticked.size ? *sheet.folder_size - ticked.size : 0;
    // "{now_items}" and "{after_items}" stand for the counted items, "1 item" or "2 items".
    const auto items = [&](std::uint64_t n) {
        return settings::fill_placeholder(settings::counted_str(catalog, "ai", "clean_group_count", n), "{count}",
                                          settings::format_count(n));
    };
    // Each part has a named place in the catalogue text, so a translation is free to put the parts
    // in another order.
    std::string text = ai_text(catalog, "clean_summary");
    text = settings::fill_placeholder(text, "{now_items}", items(sheet.folder_items));
    text =
        settings::fill_placeholder(text, "{now_size}", cleanup_size_text(catalog, sheet.size_units, sheet.folder_size));
    text = settings::fill_placeholder(text, "{after_items}", items(after_items));
    text = settings::fill_placeholder(text, "{after_size}", cleanup_size_text(catalog, sheet.size_units, after_size));
    // The freed size is the sum of the ticked sizes and not the difference of the two folder
    // sizes. With 50,000 bytes ticked in a folder counted at 20,000, the summary shows 0 left and
    // still 50,000 freed.
    return settings::fill_placeholder(text, "{freed}", cleanup_size_text(catalog, sheet.size_units, ticked.size));
}

std::string cleanup_row_name(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const std::optional<std::string> below = path_below(path.native(), folder.native());
    // The folder itself has no name below it: it shows whole, as a path elsewhere does.
    if (!below || below->empty()) return shown(path);
    // File names need not be valid UTF-8, so bytes that cannot be decoded are shown as the
    // replacement character U+FFFD.
    return lossy_utf8(*below);
}

std::string cleanup_why_text(const CleanupFind& find, const settings::CopyCatalog& catalog) {
    // The visitor has one overload for each alternative of the reason, and std::visit does not
    // compile without a match, so a new reason needs its text here first. The catalogue is held by
    // reference, which is enough for the length of the visit.
    struct Why {
        const settings::CopyCatalog& catalog;
        std::string operator()(const cleanup::Cache&) const { return ai_text(catalog, "clean_cache_why"); }
        std::string operator()(const cleanup::Build& b) const {
            return settings::fill_placeholder(ai_text(catalog, "clean_build_why"), "{project}", b.project);
        }
        std::string operator()(const cleanup::Temp&) const { return ai_text(catalog, "clean_temp_why"); }
        std::string operator()(const cleanup::Partial&) const { return ai_text(catalog, "clean_partial_why"); }
        std::string operator()(const cleanup::Installer& i) const {
            return ai_text(catalog, i.app_installed ? "clean_installer_installed" : "clean_installer_old");
        }
        std::string operator()(const cleanup::Duplicate& d) const {
            return settings::fill_placeholder(ai_text(catalog, "clean_duplicate_why"), "{kept}", d.kept);
        }
        std::string operator()(const cleanup::Empty&) const { return ai_text(catalog, "clean_empty_why"); }
        // The model's own words are shown as they came with the find; they do not pass through the
        // catalogue and so do not follow its language.
        std::string operator()(const cleanup::Ai& a) const { return a.reason; }
    };
    return std::visit(Why{catalog}, find.reason);
}

std::string cleanup_group_label(std::size_t code, const settings::CopyCatalog& catalog) {
    // The code is clamped before it indexes the table, so one past the end, such as 9, takes the
    // label of code 7.
    return ai_text(catalog, kGroupLabelKeys[std::min(code, kCleanupAiCode)]);
}

CleanupAccents cleanup_accents(bool dark) {
    // The values fill CleanupAccents by position: steel blue, blue, teal. All three have the same
    // type, so the compiler would accept a swapped pair.
    return {uikit::rgb8(dark ? kSteelBlueDark : kSteelBlueLight), uikit::rgb8(dark ? kBlueDark : kBlueLight),
            uikit::rgb8(dark ? kTealDark : kTealLight)};
}

uikit::Box tick_box(Rgba surface, Rgba border, Rgba accent, TickLook look) {
    uikit::Box box;
    box.size(px(kTickSize)).shrink_0().rounded(4).border(1).flex_row().items_center().justify_center();
    switch (look) {
        case TickLook::unticked:
            box.bg(surface).border_color(border);
            break;
        case TickLook::ticked:
            box.bg(accent).border_color(accent).child(
                ui::components::icon(fs::Icon::Check, fs::IconWeight::Regular, surface, kCheckSize));
            break;
        case TickLook::mixed:
            // The bar is the sole mark that sets this look apart from an unticked box with an
            // accent edge, and the view's tests find it by its size of 6 × 2 px.
            box.bg(surface).border_color(accent).child(uikit::Box().w(px(6)).h(px(2)).bg(accent));
            break;
    }
    return box;
}

uikit::Element render_cleanup_sheet(uikit::Window& window, const CleanupSheet& sheet,
                                    const settings::CopyCatalog& catalog, bool dark, const ai::AiLink& link,
                                    CleanupSheetCx& cx, float width, float height) {
    const settings::ExtendedPalette palette = settings::extended_palette(dark);
    const CleanupAccents accents = cleanup_accents(dark);
    // The tallies are counted anew for each draw, so the headers follow the ticks without any
    // state of their own to keep up to date.
    const CleanupTallies tallies = cleanup_tallies(sheet);

    uikit::Box body;
    body.id("ai-cleanup-body")
        .flex_col()
        .w(uikit::frac(1))
        .gap(rem(0.75f))
        .text_size(rem(0.75f))
        .line_height(rem(1.125f))
        .text_color(palette.text);
    add_notice(body, sheet, catalog, palette, accents, link);
    body.child(finds_list(sheet, tallies, catalog, palette, accents, link));
    body.child(paragraph("ai-clean-summary", cleanup_summary_text(sheet, catalog), palette.text).font_weight(500));

    AiSheetFrame frame;
    frame.title = ai_text(catalog, "cleanup_title");
    // This counts ticks, not drawn rows. If the sheet had three ticks for two finds, the button
    // would say 3 while the list showed two rows.
    const std::uint64_t confirmed = cleanup_confirm_count(sheet);
    frame.confirm_label = settings::fill_placeholder(settings::counted_str(catalog, "ai", "cleanup_confirm", confirmed),
                                                     "{count}", digits(confirmed));
    frame.back_label = settings::copy_text(catalog, "dialogs", "cancel");
    frame.id = "ai-cleanup-sheet";
    frame.body = uikit::Element(std::move(body));
    frame.width = kSheetWidth;
    frame.destructive = true;
    // Depends on the notice alone, so a sheet with nothing ticked can still have an enabled button
    // that counts 0. While this is false the button is dimmed but still takes the click; the
    // refusal then sets ack_needed, which add_notice turns into the pointing line.
    frame.confirm_enabled = sheet.acknowledged;
    // The scroll state comes from the sheet because the frame and body built here last for one
    // draw.
    frame.body_scroll = sheet.body_scroll;
    // The size passed first is that of the window around the sheet; the sheet's own width is
    // already in the frame.
    return ai_sheet_frame({width, height}, std::move(frame), dark, window, cx);
}

}  // namespace quillon::app::ui::cleanup_sheet
