#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ui/ai_panel/markdown.h"

// The steps between an answer's Markdown and its blocks: closing a collected text run
// into a block, and turning the citation marks of a text into links to the answer's
// sources.
namespace quillon::app::ui::ai_panel {

// Turns every citation mark of `text` that names one of `sources` into a citation: a
// `Citation` span and a "cite:{index}" link over the mark. A mark of numbers goes by its
// first number to the first source citing it; a mark of a name goes to the first source
// whose name (`source_name`) is the same without regard to case. Marks inside inline code,
// a link or a citation already made stay as they are, and so do marks naming nothing.
void link_citations(std::span<const ::quillon::ai::Source> sources, ai::InlineText& text);

// Where a text run of the Markdown pass stands when it is closed.
namespace list_mark {
struct None {};  // not in a list
struct Bullet {};
struct Numbered {
    std::uint64_t number = 0;
};
}  // namespace list_mark
using ListMark = std::variant<list_mark::None, list_mark::Bullet, list_mark::Numbered>;

struct RunPlace {
    bool heading = false;
    std::uint8_t level = 1;  // of the heading
    ListMark list_number = list_mark::None{};
    std::size_t depth = 0;  // lists open around the run
    bool quote = false;
};

// Closes `run` into `blocks`: a run of nothing but white space adds nothing; else a
// heading, a list item (one level less than `depth`, never below 0), a quote or a
// paragraph takes its text. `run` is empty afterwards either way.
void flush_text_run(ai::InlineText& run, std::vector<ai::MarkdownBlock>& blocks, const RunPlace& place);

}  // namespace quillon::app::ui::ai_panel
