/*
 * Links the citation marks of an answer's text to its sources and closes collected text runs into
 * Markdown blocks. Each mark that answer_sources finds is checked against the spans already made,
 * resolved to an index in the list of sources, and recorded as a span and a link over the same
 * range. The two public functions share no state and change the arguments they are given.
 */
#include "app/ui/ai_panel/citations.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/ui/ai_panel/sources.h"
#include "core/unicode.h"

namespace quillon::app::ui::ai_panel {

using namespace app::ai;
namespace {

namespace store = ::quillon::ai;

template <typename Range, typename Value>
bool contains(const Range& range, const Value& value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

// Ends are exclusive: a code span from 0 to 5 leaves a mark at 5 to 8 alone but blocks one at 4 to
// 8.
bool overlaps_kept_span(const InlineText& text, const CitationMarker& marker) {
    return std::ranges::any_of(text.spans, [&](const InlineSpan& span) {
        const bool kept = span.kind == SpanKind::Code || span.kind == SpanKind::Link || span.kind == SpanKind::Citation;
        return kept && span.start < marker.end && span.end > marker.start;
    });
}

std::optional<std::size_t> cited_source(std::span<const store::Source> sources, const CitationMarker& marker) {
    if (const auto* numbers = std::get_if<std::vector<std::uint32_t>>(&marker.cites)) {
        if (numbers->empty()) return std::nullopt;
        const std::uint32_t first = numbers->front();
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (contains(sources[i].cites, first)) return i;
        return std::nullopt;
    }
    const std::string wanted = unicode::to_lower_full(std::get<std::string>(marker.cites));
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (unicode::to_lower_full(source_name(sources[i].path)) == wanted) return i;
    return std::nullopt;
}

bool only_white_space(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

void link_citations(std::span<const store::Source> sources, InlineText& text) {
    if (sources.empty()) return;
    for (const CitationMarker& marker : answer_sources(text.text)) {
        // Citations pushed below count as kept spans here, so a second call on the same text adds
        // no duplicates.
        if (overlaps_kept_span(text, marker)) continue;
        const std::optional<std::size_t> source = cited_source(sources, marker);
        if (!source) continue;
        text.spans.push_back({.start = marker.start, .end = marker.end, .kind = SpanKind::Citation});
        // The link holds the position in sources, not the number in the mark, so it must be read
        // against the same list order.
        text.links.push_back({.start = marker.start, .end = marker.end, .url = "cite:" + std::to_string(*source)});
    }
}

void flush_text_run(InlineText& run, std::vector<MarkdownBlock>& blocks, const RunPlace& place) {
    InlineText text = std::exchange(run, InlineText{});
    if (only_white_space(text.text)) return;
    // The order of the tests settles runs that are several things at once: a heading wins over a
    // list, and a list over a quote.
    if (place.heading) {
        blocks.emplace_back(Heading{.text = std::move(text), .level = place.level});
        return;
    }
    if (std::holds_alternative<list_mark::None>(place.list_number)) {
        if (place.quote)
            blocks.emplace_back(Quote{.text = std::move(text)});
        else
            blocks.emplace_back(Paragraph{.text = std::move(text)});
        return;
    }
    std::optional<std::uint64_t> number;
    if (const auto* numbered = std::get_if<list_mark::Numbered>(&place.list_number)) number = numbered->number;
    // depth is unsigned, so 0 is kept as it is rather than wrapping round; 2 open lists give 1.
    blocks.emplace_back(ListItem{
        .number = number,
        .text = std::move(text),
        .depth = place.depth == 0 ? 0 : place.depth - 1,
    });
}

}  // namespace quillon::app::ui::ai_panel
