#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "uikit/element/list.h"

// An answer's Markdown as blocks: headings, paragraphs, list items, quotes, code, tables
// and rules, with the styled ranges and links of their texts; and what the chat view keeps
// of an answer's drawing from frame to frame.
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

}  // namespace quillon::app::ai
