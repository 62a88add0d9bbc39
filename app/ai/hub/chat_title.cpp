#include "app/ai/hub/chat_title.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::ai::hub {
namespace {

// The quote and markdown marks a title loses at its ends.
constexpr std::array<char32_t, 11> kQuoteMarks = {
    U'"', U'#', U'\'', U'*', U'`', U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u00AB', U'\u00BB',
};
// What trails a title besides quotes and white space.
constexpr std::array<char32_t, 7> kTrailing = {U'!', U',', U'.', U':', U';', U'?', U'\u2026'};

bool is_quote_mark(char32_t c) {
    return std::ranges::find(kQuoteMarks, c) != kQuoteMarks.end();
}

bool is_title_edge(char32_t c) {
    return unicode::is_white_space(c) || is_quote_mark(c) || std::ranges::find(kTrailing, c) != kTrailing.end();
}

// `text` without the characters at either end for which `strip` holds.
template <typename Pred>
std::string_view trim_chars(std::string_view text, Pred strip) {
    std::vector<std::pair<std::size_t, std::size_t>> spans;  // byte offset and length of each character
    for (std::size_t at = 0; at < text.size();) {
        const DecodedChar c = decode_utf8(text, at);
        spans.emplace_back(at, c.length);
        at += c.length;
    }
    auto kept = [&](const std::pair<std::size_t, std::size_t>& span) {
        return !strip(decode_utf8(text, span.first).code_point);
    };
    const auto first = std::ranges::find_if(spans, kept);
    if (first == spans.end()) return {};
    const auto last = std::ranges::find_if(spans.rbegin(), spans.rend(), kept);
    return text.substr(first->first, last->first + last->second - first->first);
}

// White space, then quote marks, then white space again.
std::string_view clean_ends(std::string_view text) {
    text = unicode::trim_white_space(text);
    text = trim_chars(text, is_quote_mark);
    return unicode::trim_white_space(text);
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += decode_utf8(text, at).length) ++count;
    return count;
}

// The first line that is not blank; lines end at a line feed, a carriage return before
// it belonging to the break.
std::optional<std::string_view> first_filled_line(std::string_view reply) {
    for (;;) {
        const std::size_t end = reply.find('\n');
        std::string_view line = reply.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!unicode::trim_white_space(line).empty()) return line;
        if (end == std::string_view::npos) return std::nullopt;
        reply.remove_prefix(end + 1);
    }
}

}  // namespace

std::optional<std::string> clean_chat_title(std::string_view reply) {
    const std::optional<std::string_view> line = first_filled_line(reply);
    if (!line) return std::nullopt;
    std::string_view text = clean_ends(*line);
    for (std::string_view label : {"Title:", "title:", "Title -", "TITLE:"}) {
        if (text.starts_with(label)) text = clean_ends(text.substr(label.size()));
    }
    text = trim_chars(text, is_title_edge);
    if (text.empty()) return std::nullopt;
    if (scalar_count(text) <= kChatTitleLimit) return std::string(text);

    std::string title;
    for (std::string_view word : unicode::split_at_white_space(text)) {
        std::string longer = title.empty() ? std::string(word) : title + " " + std::string(word);
        if (scalar_count(longer) > kChatTitleLimit) break;
        title = std::move(longer);
    }
    if (title.empty()) return std::nullopt;
    return title;
}

uikit::Task<void> chat_title_task(std::string chat_id, std::optional<std::filesystem::path> chats_dir,
                                  RequestTask reply, uikit::WeakHandle<AiHub> hub, uikit::AsyncCtx acx) {
    const RequestResult answer = co_await std::move(reply);
    if (!answer) co_return;
    std::optional<std::string> title = clean_chat_title(*answer);
    if (!title) co_return;
    if (std::optional<HubHandle> strong = hub.upgrade())
        apply_generated_title(acx.app(), *strong, std::move(chat_id), std::move(*title), std::move(chats_dir));
}

}  // namespace quillon::app::ai::hub
