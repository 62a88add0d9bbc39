#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lumenforge-core/lf-providers/text_request.h"

// Tool calls that a model wrote into its answer text as markup instead of using its
// provider's structured mechanism: a JSON object inside "tool_call", or "invoke" elements
// with "parameter" children inside "tool_calls" or "function_calls". Tag names may carry
// a prefix ending in ":"; only the local name counts.
namespace lumenforge::providers {

// What the start of a text is, for streaming.
struct ScanStep {
    enum class Kind { Text, Block, Wait };
    Kind kind = Kind::Wait;
    std::size_t length = 0;  // bytes of plain text or of one whole block; 0 for Wait

    bool operator==(const ScanStep&) const = default;
};

// Plain text up to the next "<" that might open a block, one complete block, or Wait
// when the text is empty or begins with what may still become a block.
ScanStep scan_stream_text(std::string_view text);

// The answer text without its blocks, and the calls found in them, numbered "text-0",
// "text-1", ... in order.
struct TextWithToolCalls {
    std::string text;
    std::vector<ToolCall> calls;

    bool operator==(const TextWithToolCalls&) const = default;
};

// Appends `piece` to `pending` and returns what may be shown now; whatever could still
// start a block stays in `pending`, and complete blocks are dropped unseen.
std::string append_stream_text(std::string& pending, std::string_view piece);

// The whole answer of a turn: blocks removed, their calls read. An unclosed block and a
// trailing "<" stay text; a block that cannot be read is removed and yields nothing.
TextWithToolCalls parse_text_tool_calls(std::string_view text);

// Where an element's closing tag is, in the text after its opening tag.
struct ClosingTag {
    std::size_t content_length = 0;  // up to the "</"
    std::size_t consumed = 0;        // up to just after the ">"
};

// The first closing tag with `local_name`; equal names nested inside are not counted.
std::optional<ClosingTag> find_closing_tag(std::string_view text, std::string_view local_name);

// An opening tag found in a text.
struct OpenTag {
    std::size_t position = 0;  // of its "<"
    std::string_view tag;      // from "<" to ">" inclusive
};

// The next opening tag with `local_name` in `text`.
std::optional<OpenTag> find_open_tag(std::string_view text, std::string_view local_name);

// The value of the "name" attribute of an opening tag, quoted with ' or ".
std::optional<std::string_view> tag_name_attribute(std::string_view tag);

}  // namespace lumenforge::providers
