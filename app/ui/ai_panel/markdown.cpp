/*
 * Turns parsed Markdown blocks into one column of UI boxes, building the blocks near the visible
 * part and standing in plain space for measured ones outside it. For a built block,
 * `render_markdown` picks a `draw` overload through `std::visit`, and its texts go through
 * `render_text_block`, or `selectable_plain_text` for code. The selection context is shared by the
 * whole message and numbers texts in drawing order, so `block_texts` must list the same texts, in
 * the same order, as the `draw` functions. Measured heights come back through bounds callbacks and
 * serve the next pass.
 */
#include "app/ui/ai_panel/markdown.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <utility>

#include "app/settings/copy.h"
#include "app/ui/components/scroll_box.h"
#include "core/log.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/element/text.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::ai_panel {

using ai::CodeBlock;
using ai::DrawnBlocks;
using ai::Heading;
using ai::InlineLink;
using ai::InlineSpan;
using ai::InlineText;
using ai::ListItem;
using ai::MarkdownBlock;
using ai::MarkdownScrolls;
using ai::Paragraph;
using ai::Quote;
using ai::Rule;
using ai::SpanKind;
using ai::Table;

namespace {

using uikit::frac;
using uikit::px;
using uikit::rem;

// Table columns.
constexpr std::size_t kFixedColumnChars = 16;
constexpr float kPxPerChar = 7.2f;
constexpr float kColumnPadding = 28;
constexpr float kNarrowestColumn = 52;
constexpr float kWidestColumn = 150;
constexpr float kFlexibleColumnCounts = 120;
// Kept as strings rather than single chars because some of these signs take several bytes in
// UTF-8.
constexpr std::array<std::string_view, 7> kNumberStarts = {"$", "€", "£", "+", "-", "−", "~"};

// Marks and labels.
constexpr std::string_view kBullet = "•";
constexpr std::string_view kCitePrefix = "cite:";

// Counts code points, not bytes, so "€5" is 2 although it holds 4 bytes. The minimum step of 1
// keeps the loop moving even where decoding reports a length of 0.
std::size_t char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++count) i += std::max<std::size_t>(decode_utf8(text, i).length, 1);
    return count;
}

// Rejects empty, reversed and overlong spans. Since start < end <= length, the start needs no
// check of its own.
bool counts(const InlineSpan& span, std::size_t length) {
    return span.start < span.end && span.end <= length;
}

// Looks at the start of the cell alone, so "3 apples" passes as well as "-4.5". `front()` needs a
// cell that isn't empty; `table_columns` skips blank cells before it calls this.
bool looks_numeric(std::string_view cell) {
    if (char_count(cell) > kFixedColumnChars) return false;
    if (cell.front() >= '0' && cell.front() <= '9') return true;
    return std::ranges::any_of(kNumberStarts, [&](std::string_view start) { return cell.starts_with(start); });
}

// Loaded on the first call and then kept, so drawing a code block doesn't load the catalog again.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// The dash between the numbers keeps ids apart: message 1, block 23 ends in "1-23", while message
// 12, block 3 ends in "12-3".
std::string numbered_id(std::string_view prefix, std::size_t message, std::size_t block) {
    std::string id(prefix);
    id += std::to_string(message);
    id += '-';
    id += std::to_string(block);
    return id;
}

// Folds the kinds covering one piece into a single style. Different kinds add up, but where two
// set the same field the later one in the list wins: Strong then Citation gives weight 600, the
// reverse order 700.
uikit::HighlightStyle highlight_for(const std::vector<SpanKind>& kinds, const settings::ExtendedPalette& palette) {
    const uikit::Rgba accent = palette.slot(8);
    uikit::HighlightStyle look;
    for (const SpanKind kind : kinds) {
        switch (kind) {
            case SpanKind::Strong:
                look.weight = 700;
                break;
            case SpanKind::Emphasis:
                look.italic = true;
                break;
            case SpanKind::Code:
                look.background = palette.slot(13);
                break;
            case SpanKind::Strikethrough:
                look.strikethrough = true;
                break;
            case SpanKind::Link:
                look.color = accent;
                look.underline = uikit::HighlightStyle::Underline{.thickness = 1};
                break;
            case SpanKind::Citation:
                look.color = accent;
                look.weight = 600;
                look.background = settings::with_alpha(accent, accent.a * 0.12f);
                break;
        }
    }
    return look;
}

// What a click on a link does: a citation calls `cite`, the web opens in the browser, and
// nothing else is followed.
void follow_link(const std::string& url, const CitationCallback& cite, uikit::App& app) {
    // A "cite:" url with a bad index, or with no callback set, falls through to the scheme check
    // below and is dropped there.
    if (url.starts_with(kCitePrefix)) {
        if (const std::optional<std::uint64_t> source = citation_index(url); source && cite) {
            cite(*source, app);
            return;
        }
    }
    if (!url.starts_with("https://") && !url.starts_with("http://")) return;
    if (const auto opened = app.open_url(url); !opened)
        QLOG_WARN("ai", "could not open the link {}: {}", url, opened.error());
}

// Levels 0 and 1 share the largest style, and level 3 and deeper share the smallest.
TypeStyle heading_style(std::uint8_t level) {
    if (level <= 1) return type_style::heading_1;
    if (level == 2) return type_style::heading_2;
    return type_style::heading_3;
}

// The space above a block, after the block before it (none for the first).
float block_gap(const MarkdownBlock* previous, const MarkdownBlock& block) {
    // The order of these tests decides the gap: a table right after a heading gets 6, not 10,
    // because the heading before it is tested first. A nested item after another item gets 3, a
    // top-level one 5.
    if (!previous) return 0;
    if (std::holds_alternative<Heading>(*previous)) return 6;
    if (std::holds_alternative<Table>(block)) return 10;
    if (const auto* item = std::get_if<ListItem>(&block)) {
        if (std::holds_alternative<Paragraph>(*previous)) return 6;
        if (std::holds_alternative<ListItem>(*previous)) return item->depth == 0 ? 5 : 3;
        return 12;
    }
    if (const auto* heading = std::get_if<Heading>(&block)) return heading->level <= 1 ? 24 : 20;
    return 12;
}

// Bundles what the `draw` overloads need for one block. It holds references, so it must not
// outlive the `render_markdown` call that fills it, and nothing kept for a later click may capture
// it.
struct Drawing {
    std::size_t message;
    std::size_t block;
    const settings::ExtendedPalette& palette;
    const CitationCallback& cite;
    SelectionContext& context;
    MarkdownScrolls& scrolls;
};

// Each block is drawn as one box, which `render_markdown` then spaces from the one before.

uikit::Box draw(const Paragraph& p, Drawing& d) {
    uikit::Box box;
    box.flex_col().child(
        render_text_block(p.text, type_style::body, d.palette, d.cite, d.context, JoinMode::NewParagraph));
    return box;
}

uikit::Box draw(const Heading& h, Drawing& d) {
    uikit::Box box;
    box.flex_col().text_color(d.palette.slot(h.level <= 2 ? 4 : 5));
    if (h.level <= 1) box.pb(rem(0.25f)).border_b(1).border_color(d.palette.slot(6));
    box.child(render_text_block(h.text, heading_style(h.level), d.palette, d.cite, d.context, JoinMode::NewParagraph));
    return box;
}

// Lays the marker and the text side by side, indented 16 px per level, so depth 2 starts at 32 px.
// The marker is plain text outside the selection's numbering, which is why `block_texts` lists the
// item's text without it.
uikit::Box draw(const ListItem& item, Drawing& d) {
    uikit::Text marker(item.number ? std::to_string(*item.number) + "." : std::string(kBullet));
    marker.font_family("Inter")
        .text_size(rem(0.8125f))
        .line_height(rem(1.375f))
        .font_weight(item.number ? 600 : 400)
        .text_color(d.palette.slot(8))
        .min_w(px(14))
        .grow(0)
        .shrink_0();
    uikit::Box row;
    // The marker keeps its width, while the text column starts from a basis of 0 with no minimum,
    // so long text wraps beside the marker instead of pushing the row wider.
    row.flex_row()
        .items_start()
        .gap(rem(0.5f))
        .pl(px(static_cast<float>(item.depth) * 16))
        .child(std::move(marker))
        .child(uikit::Box().flex_col().flex_1().basis(px(0)).min_w(px(0)).child(
            render_text_block(item.text, type_style::body, d.palette, d.cite, d.context, JoinMode::NewLine)));
    return row;
}

uikit::Box draw(const Quote& q, Drawing& d) {
    uikit::Box quote;
    quote.flex_col()
        .pt(rem(0.25f))
        .pb(rem(0.25f))
        .pl(rem(0.75f))
        .border_l(2)
        .border_color(d.palette.slot(8))
        .rounded_corners({0, 6, 6, 0})
        .bg(d.palette.slot(14))
        .text_color(d.palette.slot(5))
        .child(render_text_block(q.text, type_style::body, d.palette, d.cite, d.context, JoinMode::NewParagraph));
    return quote;
}

uikit::Box draw(const CodeBlock& code, Drawing& d) {
    const uikit::Rgba edge = d.palette.slot(6);
    const uikit::Rgba shine = d.palette.slot(1);
    std::string label = settings::copy_text(catalog(), "ai", "copy");
    uikit::Box copy;
    // `label` is read for the accessible name before the later call in the chain moves it into the
    // text. Swapping those two calls would leave the button with a moved-from name.
    copy.id(uikit::ElementId(numbered_id("ai-code-copy-", d.message, d.block)))
        .cursor(uikit::CursorStyle::PointingHand)
        .text_color(d.palette.slot(8))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .child(uikit::Text(std::move(label)))
        .on_click(
            [text = code.code](const uikit::ClickEvent&, uikit::EventCx& ecx) { copy_code_text(ecx.app(), text); });
    uikit::Box header;
    header.flex_row()
        .justify_between()
        .pt(rem(0.25f))
        .padding_x(rem(0.75f))
        .font_family("Inter")
        .text_size(rem(0.625f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(d.palette.slot(5))
        .child(uikit::Text(unicode::to_upper_full(code.language)))
        .child(std::move(copy));

    uikit::Text text(code.code);
    // The layout handle has to be taken before `text` is moved into the selectable element, which
    // needs both.
    const uikit::TextLayoutHandle layout = text.layout_handle();
    uikit::Box body;
    body.flex_col()
        .padding_x(rem(0.75f))
        .pb(rem(0.5f))
        .font_family("DejaVu Sans Mono")
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .child(selectable_plain_text(d.context, std::move(text), layout, code.code));
    // One id names the scroll box and looks up its scroll handle, so the two stay paired for this
    // message and block.
    const std::string id = numbered_id("ai-code-", d.message, d.block);
    ui::components::ScrollBox scroll = ui::components::ScrollBox::sideways(
        uikit::ElementId(id), d.scrolls.handle(id), std::move(body), ui::components::VerticalWheel::PassesOn);
    scroll.min_w(px(0));

    uikit::Box block;
    block.flex_col()
        .border(1)
        .border_color(settings::with_alpha(edge, edge.a * 0.6f))
        .rounded(10)
        .bg(d.palette.slot(13))
        .child(uikit::Box().h(px(1)).ml(px(10)).mr(px(10)).bg(settings::with_alpha(shine, shine.a * 0.7f)))
        .child(std::move(header))
        .child(std::move(scroll));
    return block;
}

// Draws exactly one cell per column of the layout: a short row is filled with empty text and
// surplus cells are dropped. With 3 columns, a row of 2 cells still makes 3 selectable texts, the
// count `block_texts` relies on.
uikit::Box table_row(std::span<const InlineText> cells, const TableColumns& layout, bool header, Drawing& d) {
    const uikit::Rgba edge = d.palette.slot(6);
    static const InlineText kEmpty;
    uikit::Box row;
    row.flex_row().w(frac(1));
    const std::size_t count = layout.columns.size();
    for (std::size_t c = 0; c < count; ++c) {
        const InlineText& text = c < cells.size() ? cells[c] : kEmpty;
        // When copied, the cells of a row stay on one line, a body row starts a new line and the
        // header row starts a new paragraph. `block_texts` repeats this choice and must change
        // together with it.
        const JoinMode join = c > 0 ? JoinMode::SameLine : header ? JoinMode::NewParagraph : JoinMode::NewLine;
        row.child(table_cell(edge, layout.columns[c], c + 1 == count,
                             render_text_block(text, header ? type_style::table_header : type_style::table_cell,
                                               d.palette, d.cite, d.context, join)));
    }
    return row;
}

uikit::Box draw(const Table& table, Drawing& d) {
    const TableColumns layout = table_columns(table.header, table.rows);
    const uikit::Rgba edge = d.palette.slot(6);
    uikit::Box grid;
    // The minimum width keeps the columns readable: in a narrower panel the grid stays this wide
    // and the scroll box around it moves sideways.
    grid.flex_col().min_w(px(layout.min_width)).border(1).border_color(edge).rounded(8).overflow_hidden();
    uikit::Box header = table_row(table.header, layout, true, d);
    // The radius of 7 is the grid's 8 less its 1 px border, so the header's fill follows the
    // inside of the frame.
    header.bg(d.palette.slot(14)).rounded_corners({7, 7, 0, 0}).text_color(d.palette.slot(5));
    grid.child(std::move(header));
    for (const std::vector<InlineText>& cells : table.rows)
        grid.child(
            table_row(cells, layout, false, d).border_t(1).border_color(settings::with_alpha(edge, edge.a * 0.7f)));
    const std::string id = numbered_id("ai-table-", d.message, d.block);
    ui::components::ScrollBox scroll = ui::components::ScrollBox::sideways(
        uikit::ElementId(id), d.scrolls.handle(id), std::move(grid), ui::components::VerticalWheel::PassesOn);
    scroll.w(frac(1)).min_w(px(0));
    uikit::Box box;
    box.flex_col().child(std::move(scroll));
    return box;
}

uikit::Box draw(const Rule&, Drawing& d) {
    uikit::Box rule;
    rule.h(px(1)).bg(d.palette.slot(6));
    return rule;
}

// The texts block `block` draws, numbered from `first` in the order it draws them.
std::vector<LeftOutBlock> block_texts(const MarkdownBlock& block, std::size_t first) {
    // Must mirror the `draw` overloads and `table_row` in count, order and join mode; otherwise
    // the numbers of later texts would shift as blocks are left out or built. A rule matches no
    // branch and gives an empty list.
    std::vector<LeftOutBlock> texts;
    const auto add = [&](const std::string& text, JoinMode join) {
        // The number is worked out before the push: with `first` 5, a table of 2 columns and one
        // body row yields 5 and 6 for the header, then 7 and 8.
        texts.push_back({first + texts.size(), text, join});
    };
    if (const auto* p = std::get_if<Paragraph>(&block)) {
        add(p->text.text, JoinMode::NewParagraph);
    } else if (const auto* h = std::get_if<Heading>(&block)) {
        add(h->text.text, JoinMode::NewParagraph);
    } else if (const auto* item = std::get_if<ListItem>(&block)) {
        add(item->text.text, JoinMode::NewLine);
    } else if (const auto* q = std::get_if<Quote>(&block)) {
        add(q->text.text, JoinMode::NewParagraph);
    } else if (const auto* code = std::get_if<CodeBlock>(&block)) {
        add(code->code, JoinMode::NewParagraph);
    } else if (const auto* table = std::get_if<Table>(&block)) {
        // As `table_row` draws them: one cell per column, the header's count of them.
        static const std::string kNone;
        // The same minimum of one column as in `table_columns`, so a table with an empty header
        // still counts one text per row here and when drawn.
        const std::size_t columns = std::max<std::size_t>(table->header.size(), 1);
        for (std::size_t c = 0; c < columns; ++c)
            add(c < table->header.size() ? table->header[c].text : kNone,
                c > 0 ? JoinMode::SameLine : JoinMode::NewParagraph);
        for (const std::vector<InlineText>& row : table->rows)
            for (std::size_t c = 0; c < columns; ++c)
                add(c < row.size() ? row[c].text : kNone, c > 0 ? JoinMode::SameLine : JoinMode::NewLine);
    }
    return texts;
}

}  // namespace

// Splits overlapping spans into pieces that don't overlap. Strong over 0-10 with Code over 4-6
// gives the bounds 0, 4, 6, 10, and so Strong for 0-4, Strong and Code for 4-6, and Strong for
// 6-10.
std::vector<StyleSegment> style_segments(const InlineText& text) {
    const std::size_t length = text.text.size();
    std::vector<std::size_t> bounds;
    for (const InlineSpan& span : text.spans) {
        if (!counts(span, length)) continue;
        bounds.push_back(span.start);
        bounds.push_back(span.end);
    }
    std::ranges::sort(bounds);
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    std::vector<StyleSegment> segments;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        StyleSegment segment{bounds[i], bounds[i + 1], {}};
        // Every counted span has both its ends among the bounds, so it covers a piece wholly or
        // not at all; a partial overlap can't occur.
        for (const InlineSpan& span : text.spans)
            if (counts(span, length) && span.start <= segment.start && segment.end <= span.end)
                segment.kinds.push_back(span.kind);
        if (!segment.kinds.empty()) segments.push_back(std::move(segment));
    }
    return segments;
}

// Sizes columns by their longest text in characters, header included. "Price" over "$12.50" and
// "$3" has at most 6 characters, so it becomes a fixed, right-aligned column of 71.2 px.
TableColumns table_columns(std::span<const InlineText> header, std::span<const std::vector<InlineText>> rows) {
    const std::size_t count = std::max<std::size_t>(header.size(), 1);
    TableColumns out;
    out.columns.resize(count);
    for (std::size_t c = 0; c < count; ++c) {
        std::size_t chars = c < header.size() ? char_count(header[c].text) : 0;
        bool any_number = false, all_numbers = true;
        for (const std::vector<InlineText>& row : rows) {
            if (c >= row.size()) continue;
            chars = std::max(chars, char_count(row[c].text));
            const std::string_view cell = unicode::trim_white_space(row[c].text);
            if (cell.empty()) continue;
            // Set by a cell that isn't blank, whether or not it is a number. It keeps a column of
            // blank cells from passing as numeric, since `all_numbers` starts out true.
            any_number = true;
            all_numbers = all_numbers && looks_numeric(cell);
        }
        TableColumn& column = out.columns[c];
        // One cell over 16 characters makes the whole column flexible. It then keeps width 0 and
        // is not marked numeric, as the rest of the loop body is skipped.
        if (chars > kFixedColumnChars) {
            column.flexible = true;
            continue;
        }
        column.width =
            std::clamp(static_cast<float>(chars) * kPxPerChar + kColumnPadding, kNarrowestColumn, kWidestColumn);
        column.numeric = any_number && all_numbers;
    }
    // At least one column has to take up the spare width, or the table would not fill its row. The
    // first one then keeps its `width` and `numeric` values, but the width is no longer used for
    // layout.
    if (std::ranges::none_of(out.columns, &TableColumn::flexible)) out.columns.front().flexible = true;
    for (const TableColumn& column : out.columns)
        out.min_width += column.flexible ? kFlexibleColumnCounts : column.width;
    return out;
}

std::optional<std::uint64_t> citation_index(std::string_view url) {
    if (!url.starts_with(kCitePrefix)) return std::nullopt;
    std::string_view digits = url.substr(kCitePrefix.size());
    // One plus is dropped here because `from_chars` doesn't accept it. "cite:++3" still fails, as
    // the second plus is not a digit.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The characters are known to be digits by now, so what this catches is a number too large for
    // 64 bits, which yields none instead of a wrapped value.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

void copy_code_text(uikit::App& app, const std::string& code) {
    uikit::clipboard(app).write_text(code);
}

// Builds the styled text, puts link handling around it where there are links, and hands the result
// to the selection. Text offsets are bytes of `text.text`, the same string that is passed on for
// copying.
uikit::Element render_text_block(const InlineText& text, TypeStyle style, const settings::ExtendedPalette& palette,
                                 const CitationCallback& cite, SelectionContext& context, JoinMode join) {
    std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> highlights;
    for (const StyleSegment& segment : style_segments(text))
        highlights.emplace_back(uikit::ByteRange{segment.start, segment.end}, highlight_for(segment.kinds, palette));
    uikit::Text run = uikit::StyledText(text.text, std::move(highlights));
    // The style goes on the text itself: a box around every text of a long answer would
    // only add to the frame's layout.
    run.font_family("Inter")
        .text_size(rem(style.size))
        .line_height(rem(style.size * style.line_factor))
        .font_weight(style.weight);
    // Taken while `run` is still here: it is moved into an element below, and the selection needs
    // the handle to the same layout.
    const uikit::TextLayoutHandle layout = run.layout_handle();

    std::vector<uikit::ByteRange> ranges;
    std::vector<std::string> urls;
    for (const InlineLink& link : text.links) {
        // Links with an empty, reversed or overlong range are skipped in both lists at once, so
        // `ranges[i]` and `urls[i]` belong to the same link. The click handler finds the url by
        // that index.
        if (link.start >= link.end || link.end > text.text.size()) continue;
        ranges.push_back({link.start, link.end});
        urls.push_back(link.url);
    }
    uikit::Element element;
    if (ranges.empty()) {
        element = uikit::Element(std::move(run));
    } else {
        uikit::InteractiveText links(uikit::ElementId("ai-link"), std::move(run));
        // The urls and the callback are held by value, since clicks arrive after the caller's
        // references may be gone.
        links.on_click(std::move(ranges), [urls = std::move(urls), cite](std::size_t range, uikit::App& app) {
            if (range < urls.size()) follow_link(urls[range], cite, app);
        });
        element = uikit::Element(std::move(links));
    }

    return selectable_text(std::move(element), text.text, layout, context, join);
}

uikit::Box table_cell(uikit::Rgba border, const TableColumn& column, bool last, uikit::Element content) {
    uikit::Box cell;
    cell.flex_col().pt(px(6)).pb(px(6)).padding_x(rem(0.75f));
    if (!last) cell.border_r(1).border_color(border);
    // These two cases must agree with how `table_columns` adds up the minimum width: a flexible
    // cell shares what is left, a fixed one neither grows nor shrinks, so cells line up from row
    // to row.
    if (column.flexible)
        cell.flex_1().basis(px(0)).min_w(px(0));
    else
        cell.w(px(column.width)).grow(0).shrink_0();
    if (column.numeric) cell.text_align(uikit::TextAlign::Right);
    cell.child(std::move(content));
    return cell;
}

// Walks the blocks once, adding up their tops in `y`. A block of known height outside the view
// becomes space; the others are drawn and report their height for the next call. Without `view`,
// everything is built and nothing recorded.
uikit::Box render_markdown(std::span<const MarkdownBlock> blocks, std::size_t message,
                           const settings::ExtendedPalette& palette, const CitationCallback& cite,
                           SelectionContext& context, MarkdownScrolls& scrolls, const MarkdownView* view) {
    uikit::Box column;
    column.flex_col().min_w(px(0));
    DrawnBlocks* drawn = view ? view->drawn.get() : nullptr;
    // A height of -1 means not measured yet. Resizing keeps the earlier values, so blocks added at
    // the end of a growing answer start unmeasured while the ones before them keep their heights.
    if (drawn) drawn->heights.resize(blocks.size(), -1.0f);
    // The blocks left out since the last one built, as one space of their height.
    float space = 0;
    std::vector<LeftOutBlock> left_out;
    // Must run before a built block is added and once after the loop, so that the space lands in
    // its place in the column. Neighbouring left-out blocks share a single element.
    const auto close_space = [&] {
        if (space <= 0 && left_out.empty()) return;
        column.child(left_out_blocks(context.selection, std::move(left_out), space));
        left_out.clear();
        space = 0;
    };
    // The top of the next block in the column, known while every height before it is.
    float y = 0;
    // Turns false at the first block of unknown height and stays so: without that height the later
    // tops can't be known, so the blocks after it are all built.
    bool placed = true;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const float gap = block_gap(b > 0 ? &blocks[b - 1] : nullptr, blocks[b]);
        const std::size_t first_text = context.next_block;
        if (drawn && placed && drawn->heights[b] >= 0) {
            const float height = drawn->heights[b];
            // With a view from 1000 to 1800, a block after y = 900 with gap 12 and height 80 ends
            // at 992 and is outside. One that just touches an edge counts as inside.
            const bool outside = y + gap + height < view->top || y + gap > view->bottom;
            // Block 0 carries the listeners of the whole message's selection.
            std::vector<LeftOutBlock> texts =
                outside ? block_texts(blocks[b], first_text) : std::vector<LeftOutBlock>();
            y += gap + height;
            // The text numbered 0 must be built even when it is out of view. A block without
            // texts, such as a leading rule, may still be left out, as it leaves the number at 0
            // for the next block.
            if (outside && (first_text > 0 || texts.empty())) {
                // Skips the numbers these texts would have taken if drawn, so the blocks that
                // follow keep theirs and a selection across them holds.
                context.next_block += texts.size();
                for (LeftOutBlock& text : texts) left_out.push_back(std::move(text));
                // The gap is added too because a left-out block has no margin of its own; leaving
                // it out would make the column shorter than when fully built.
                space += gap + height;
                continue;
            }
        } else {
            placed = false;
        }
        close_space();
        Drawing d{message, b, palette, cite, context, scrolls};
        // Overload resolution picks the `draw` for the block's type. A new block type needs an
        // overload here and, if it draws text, a branch in `block_texts`.
        uikit::Box block = std::visit([&](const auto& kind) { return draw(kind, d); }, blocks[b]);
        block.id(uikit::ElementId(numbered_id("ai-block-", message, b))).min_w(px(0)).mt(px(gap));
        if (drawn)
            block.on_bounds([heights = view->drawn, b](uikit::Bounds<float> bounds, uikit::App&) {
                if (b < heights->heights.size()) heights->heights[b] = bounds.size.height;
            });
        column.child(std::move(block));
    }
    close_space();
    return column;
}

}  // namespace quillon::app::ui::ai_panel
