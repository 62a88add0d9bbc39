#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ai/selectable.h"
#include "app/settings/theme.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"

// An answer's Markdown as blocks, and the column that draws them: headings, paragraphs,
// list items, quotes, code with a Copy button, tables and rules, with bold, italic, inline
// code, strikethrough, links and citation marks inside the texts. Every piece of text is
// selectable as one block of the message's selection. Drawing runs on the main thread.
namespace quillon::app::ai {

enum class SpanKind : std::uint8_t {
    Strong = 0,
    Emphasis = 1,
    Code = 2,  // inline code
    Strikethrough = 3,
    Link = 4,
    Citation = 5,  // a mark such as "[3]" that points at one of the answer's sources
};

// A styled byte range of a text; it counts only when start < end ≤ the text's length.
struct InlineSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    SpanKind kind = SpanKind::Strong;
    friend bool operator==(const InlineSpan&, const InlineSpan&) = default;
};

// The byte range of a link's text and where it points ("cite:3" for a citation).
struct InlineLink {
    std::size_t start = 0;
    std::size_t end = 0;
    std::string url;
    friend bool operator==(const InlineLink&, const InlineLink&) = default;
};

// The text of one block or table cell, without markup; spans may overlap and nest.
struct InlineText {
    std::string text;
    std::vector<InlineSpan> spans;
    std::vector<InlineLink> links;
    friend bool operator==(const InlineText&, const InlineText&) = default;
};

struct Paragraph {
    InlineText text;
    friend bool operator==(const Paragraph&, const Paragraph&) = default;
};
struct Heading {
    InlineText text;
    std::uint8_t level = 1;  // 1 is the top level
    friend bool operator==(const Heading&, const Heading&) = default;
};
struct ListItem {
    std::optional<std::uint64_t> number;  // none: a bullet
    InlineText text;
    std::size_t depth = 0;  // 0 in a top-level list, one more per level of nesting
    friend bool operator==(const ListItem&, const ListItem&) = default;
};
struct Quote {
    InlineText text;
    friend bool operator==(const Quote&, const Quote&) = default;
};
struct CodeBlock {
    std::string language;  // the fence's info string, maybe empty
    std::string code;      // exactly as written
    friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
};
struct Table {
    std::vector<InlineText> header;
    std::vector<std::vector<InlineText>> rows;
    friend bool operator==(const Table&, const Table&) = default;
};
struct Rule {
    friend bool operator==(const Rule&, const Rule&) = default;
};

using MarkdownBlock = std::variant<Paragraph, Heading, ListItem, Quote, CodeBlock, Table, Rule>;

// A text style: size in rem, line height as a factor of the size, weight.
struct TypeStyle {
    float size = 0;
    float line_factor = 0;
    std::uint16_t weight = 400;
};

namespace type_style {
inline constexpr TypeStyle body{0.8125f, 1.692308f, 400};
inline constexpr TypeStyle heading_1{1.05f, 1.428571f, 700};
inline constexpr TypeStyle heading_2{1.0f, 1.375f, 700};
inline constexpr TypeStyle heading_3{0.91875f, 1.360544f, 700};
inline constexpr TypeStyle table_cell{0.8125f, 1.384615f, 400};
inline constexpr TypeStyle table_header{0.6875f, 1.272727f, 600};
}  // namespace type_style

// A piece of text between two neighbouring span boundaries and the kinds of the spans
// that cover it, in the order of the span list.
struct StyleSegment {
    std::size_t start = 0;
    std::size_t end = 0;
    std::vector<SpanKind> kinds;
    friend bool operator==(const StyleSegment&, const StyleSegment&) = default;
};

// The styled pieces of `text`: spans that do not count are left out, and pieces no span
// covers are skipped.
std::vector<StyleSegment> style_segments(const InlineText& text);

// How one table column is laid out.
struct TableColumn {
    bool flexible = false;  // shares the width left over; else `width` px
    float width = 0;
    bool numeric = false;  // its text is aligned right
    friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

struct TableColumns {
    std::vector<TableColumn> columns;  // at least one, one per header cell
    float min_width = 0;               // flexible columns counted as 120 px each
};

// The columns of a table with this header and these rows.
TableColumns table_columns(std::span<const InlineText> header, std::span<const std::vector<InlineText>> rows);

// The source index of a citation link ("cite:3", "cite:+3"); none for any other url.
std::optional<std::uint64_t> citation_index(std::string_view url);

// Called with the index of the source a citation mark points at.
using CitationCallback = std::function<void(std::uint64_t source, uikit::App& app)>;

// The sideways scroll offsets of an answer's code bodies and tables, by element id, kept
// by the message list from frame to frame; each is made the first time it is asked for.
class MarkdownScrolls {
public:
    const uikit::ScrollHandle& handle(const std::string& id);
    void clear() { handles_.clear(); }
    std::size_t size() const { return handles_.size(); }

private:
    std::map<std::string, uikit::ScrollHandle, std::less<>> handles_;
};

// Where an answer's blocks were drawn, kept from frame to frame, so that a long answer
// builds only its blocks near the view and leaves the others as space of their height.
struct DrawnBlocks {
    std::vector<float> heights;  // by block, as last laid out at `width`; negative: not known
    float width = -1;            // the width of the list the heights were laid out in
    // Window y of the message's list item and of the column of blocks, as last drawn.
    std::optional<float> item_top;
    std::optional<float> column_top;
};

// The part of a column of blocks to build, px from the column's top: a block of known
// height wholly outside it is left as space (with its texts still copyable), every other
// block is built and its height recorded in `drawn`.
struct MarkdownView {
    float top = 0;
    float bottom = 0;
    std::shared_ptr<DrawnBlocks> drawn;
};

// Writes `code` to the clipboard as plain text, exactly as given.
void copy_code_text(uikit::App& app, const std::string& code);

// One selectable block of `text` in `style`, joined to the text before it by `join`;
// links open (http and https) or call `cite` (citations) when clicked.
uikit::Element render_text_block(const InlineText& text, TypeStyle style, const settings::ExtendedPalette& palette,
                                 const CitationCallback& cite, SelectionContext& context, JoinMode join);

// One cell of a table row holding `content`.
uikit::Box table_cell(uikit::Rgba border, const TableColumn& column, bool last, uikit::Element content);

// The blocks of message `message` as one column. `cite` may be empty: citation marks then
// do nothing. With `view`, only the blocks it asks for are built (see `MarkdownView`);
// the column has the same height and the blocks the same numbers either way.
uikit::Box render_markdown(std::span<const MarkdownBlock> blocks, std::size_t message,
                           const settings::ExtendedPalette& palette, const CitationCallback& cite,
                           SelectionContext& context, MarkdownScrolls& scrolls, const MarkdownView* view = nullptr);

}  // namespace quillon::app::ai
