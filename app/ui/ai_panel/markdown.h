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

#include "app/ai/markdown_blocks.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/selectable.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"

// The column that draws an answer's Markdown blocks: headings, paragraphs, list items,
// quotes, code with a Copy button, tables and rules, with bold, italic, inline code,
// strikethrough, links and citation marks inside the texts. Every piece of text is
// selectable as one block of the message's selection. Drawing runs on the main thread.
namespace quillon::app::ui::ai_panel {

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
    std::vector<ai::SpanKind> kinds;
    friend bool operator==(const StyleSegment&, const StyleSegment&) = default;
};

// The styled pieces of `text`: spans that do not count are left out, and pieces no span
// covers are skipped.
std::vector<StyleSegment> style_segments(const ai::InlineText& text);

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
TableColumns table_columns(std::span<const ai::InlineText> header, std::span<const std::vector<ai::InlineText>> rows);

// The source index of a citation link ("cite:3", "cite:+3"); none for any other url.
std::optional<std::uint64_t> citation_index(std::string_view url);

// Called with the index of the source a citation mark points at.
using CitationCallback = std::function<void(std::uint64_t source, uikit::App& app)>;

// The part of a column of blocks to build, px from the column's top: a block of known
// height wholly outside it is left as space (with its texts still copyable), every other
// block is built and its height recorded in `drawn`.
struct MarkdownView {
    float top = 0;
    float bottom = 0;
    std::shared_ptr<ai::DrawnBlocks> drawn;
};

// Writes `code` to the clipboard as plain text, exactly as given.
void copy_code_text(uikit::App& app, const std::string& code);

// One selectable block of `text` in `style`, joined to the text before it by `join`;
// links open (http and https) or call `cite` (citations) when clicked.
uikit::Element render_text_block(const ai::InlineText& text, TypeStyle style, const settings::ExtendedPalette& palette,
                                 const CitationCallback& cite, SelectionContext& context, JoinMode join);

// One cell of a table row holding `content`.
uikit::Box table_cell(uikit::Rgba border, const TableColumn& column, bool last, uikit::Element content);

// The blocks of message `message` as one column. `cite` may be empty: citation marks then
// do nothing. With `view`, only the blocks it asks for are built (see `MarkdownView`);
// the column has the same height and the blocks the same numbers either way.
uikit::Box render_markdown(std::span<const ai::MarkdownBlock> blocks, std::size_t message,
                           const settings::ExtendedPalette& palette, const CitationCallback& cite,
                           SelectionContext& context, ai::MarkdownScrolls& scrolls, const MarkdownView* view = nullptr);

}  // namespace quillon::app::ui::ai_panel
