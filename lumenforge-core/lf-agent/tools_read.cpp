#include <limits>

#include <fmt/core.h>

#include "core/utf8.h"
#include "lumenforge-core/lf-agent/tool_internal.h"
#include "lumenforge-core/lf-agent/untrusted_text.h"

namespace lumenforge::agent {
namespace {

constexpr std::uint64_t kMaxWindowChars = 8000;
// The reader never loads more than this for one call, however far on the window starts:
// a huge `start` would otherwise have a multi-gigabyte file read whole.
constexpr std::uint64_t kMaxReadBudget = std::uint64_t{32} << 20;

constexpr std::string_view kMoreNote = "\n(more text follows; read again with a later start)";
constexpr std::string_view kStoppedNote =
    "\n(the file is longer than can be read: its text stops after {} characters, and no later start reads further)";

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
    return a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a ? std::numeric_limits<std::uint64_t>::max()
                                                                       : a * b;
}

// The byte offset after `count` characters from `pos`, or the end of the text.
std::size_t skip_chars(std::string_view text, std::size_t pos, std::uint64_t count) {
    while (count > 0 && pos < text.size()) {
        pos += quillon::decode_utf8(text, pos).length;
        --count;
    }
    return pos;
}

std::uint64_t count_chars(std::string_view text) {
    std::uint64_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += quillon::decode_utf8(text, pos).length) ++count;
    return count;
}

}  // namespace

ToolCallResult read_file_tool(ToolSet& tools, const ToolArguments& arguments) {
    const auto path = check_tool_path(tools, arguments.text("path").value_or(""));
    if (!path) return std::unexpected(path.error());
    const std::uint64_t start = arguments.count("start").value_or(0);
    const std::uint64_t count = std::min(arguments.count("max_chars").value_or(kMaxWindowChars), kMaxWindowChars);
    const std::uint64_t end = saturating_add(start, count);

    // Four bytes per character before and inside the window, and for one character more:
    // without it a reader that keeps to its budget would hide that text follows (and with
    // `start` and n both 0 be asked for nothing at all).
    const std::uint64_t budget = std::min(saturating_mul(4, saturating_add(end, 1)), kMaxReadBudget);
    const auto read = ToolSetAccess::read_text(tools)(*path, budget);
    if (!read) return std::unexpected(read.error());
    const std::string* const text = &read->text;

    const std::size_t from = skip_chars(*text, 0, start);
    const std::size_t to = skip_chars(*text, from, count);
    const std::string_view window = std::string_view(*text).substr(from, to - from);

    std::string answer = "<file path=\"";
    answer += escape_attribute(quillon::lossy_utf8(*path));
    answer += "\" untrusted=\"true\">\n";
    answer += defuse_closing_tag(window, "file");
    answer += "\n</file>";
    // Text left after the window means more than `start` + n characters; a window that
    // starts beyond the end leaves none. A text the reader stopped short ends before the
    // file does: its end is not the file's, and no later start reads past it.
    if (to < text->size())
        answer += kMoreNote;
    else if (read->cut)
        answer += fmt::format(kStoppedNote, count_chars(*text));
    return ToolOutput{std::move(answer), {ToolSource{*path, std::nullopt}}};
}

}  // namespace lumenforge::agent
