/*
 * Finds the bracketed groups in an answer, such as "[2, 5]" or "[notes.md]", and ties them to the
 * answer's sources. answer_sources parses for two callers: link_citations lays spans and links
 * over a text, and source_rows marks and orders the list of sources. Both compare names by
 * source_name in full lower case, so they agree on when a name matches. Numbers differ: a link
 * follows a group's first number, while the rows count them all. flush_text_run stands apart and
 * closes a collected run into a block.
 */
#include "app/ai/citations.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ai/tags/answer_tags.h"
#include "core/ascii.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::ai {
namespace {

namespace store = ::quillon::ai;
namespace stdfs = std::filesystem;

template <typename Range, typename Value>
bool contains(const Range& range, const Value& value) {
    return std::ranges::find(range, value) != std::ranges::end(range);
}

// Spans of other kinds may cover a marker without keeping it from becoming a citation.
bool overlaps_kept_span(const InlineText& text, const CitationMarker& marker) {
    return std::ranges::any_of(text.spans, [&](const InlineSpan& span) {
        const bool kept = span.kind == SpanKind::Code || span.kind == SpanKind::Link || span.kind == SpanKind::Citation;
        // Both ranges are half-open, so touching is not overlapping: a code span from 3 to 8
        // leaves a marker from 8 to 11 free, as 8 > 8 fails.
        return kept && span.start < marker.end && span.end > marker.start;
    });
}

// The result is a position in `sources`, not the number written in the mark.
std::optional<std::size_t> cited_source(std::span<const store::Source> sources, const CitationMarker& marker) {
    if (const auto* numbers = std::get_if<std::vector<std::uint32_t>>(&marker.cites)) {
        if (numbers->empty()) return std::nullopt;
        // Later numbers are no fallback: "[7, 2]" finds nothing when no source cites 7, even if
        // one cites 2.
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

// Knows ASCII white space only; a no-break space counts as text.
bool only_white_space(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

// Compared with the bytes between the brackets before trimming, so padding counts; exactly 120
// still passes.
constexpr std::size_t kLongestCitation = 120;

// A decimal number of 32 bits without sign, an optional "+" before it.
std::optional<std::uint32_t> citation_number(std::string_view piece) {
    // Takes off one sign at most: "++5" then fails the digit check, and a lone "+" is left empty.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    for (const char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    // A value above 4294967295 is reported as out of range, so "4294967296" is no number and its
    // group is kept as a name.
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// All or nothing: one piece that is no number, even the empty one after the comma in "1,", makes
// the whole group a name.
std::optional<std::vector<std::uint32_t>> citation_numbers(std::string_view content) {
    std::vector<std::uint32_t> numbers;
    for (;;) {
        const std::size_t comma = content.find(',');
        // Without a comma, substr(0, npos) takes the rest. "1, 2" gives "1", then " 2", which
        // trimming turns into the last number.
        const auto number = citation_number(trim(content.substr(0, comma)));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos) return numbers;
        content.remove_prefix(comma + 1);
    }
}

// Used both for shortening and for deciding in source_folder_line whether a full path gets its
// leading slash back; the two must agree.
constexpr std::size_t kShownFolderNames = 3;
// Iterating a path also yields its root "/" and an empty component for a trailing slash; neither
// is a name to show.
bool is_normal_name(const stdfs::path& component) {
    return !component.empty() && component != "." && component != ".." && !component.has_root_directory();
}

// For display only: "/a/./b/" becomes "a" and "b", and replaced bytes cannot be turned back into a
// path.
std::vector<std::string> normal_names(const stdfs::path& path) {
    std::vector<std::string> names;
    for (const stdfs::path& component : path)
        if (is_normal_name(component)) names.push_back(lossy_utf8(component.native()));
    return names;
}

std::string joined(std::span<const std::string> names) {
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += '/';
        out += name;
    }
    return out;
}

// All the names, or "…/" and the last three of four or more.
std::string shortened(std::span<const std::string> names) {
    if (names.size() <= kShownFolderNames) return joined(names);
    return "\u2026/" + joined(names.last(kShownFolderNames));
}

}  // namespace

void link_citations(std::span<const store::Source> sources, InlineText& text) {
    if (sources.empty()) return;
    // Only `spans` and `links` grow in this loop. `text.text` stays as it is, so the markers' byte
    // offsets remain valid.
    for (const CitationMarker& marker : answer_sources(text.text)) {
        if (overlaps_kept_span(text, marker)) continue;
        const std::optional<std::size_t> source = cited_source(sources, marker);
        if (!source) continue;
        text.spans.push_back({.start = marker.start, .end = marker.end, .kind = SpanKind::Citation});
        // The link carries the position in `sources`: "[4]" matched by the second source becomes
        // "cite:1".
        text.links.push_back({.start = marker.start, .end = marker.end, .url = "cite:" + std::to_string(*source)});
    }
}

void flush_text_run(InlineText& run, std::vector<MarkdownBlock>& blocks, const RunPlace& place) {
    // Emptied before the first return, so a run of white space is not carried into the next block.
    InlineText text = std::exchange(run, InlineText{});
    if (only_white_space(text.text)) return;
    // The order of the tests sets precedence: a heading wins over a list, and a list wins over a
    // quote, so a list item inside a quote becomes a ListItem.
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
    // Open lists are counted from 1 but item depth from 0: 1 gives 0 and 3 gives 2. The test for 0
    // keeps the unsigned subtraction from wrapping around.
    blocks.emplace_back(ListItem{
        .number = number,
        .text = std::move(text),
        .depth = place.depth == 0 ? 0 : place.depth - 1,
    });
}

std::vector<CitationMarker> answer_sources(std::string_view text) {
    std::vector<CitationMarker> markers;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find('[', from);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find(']', open + 1);
        // With no "]" left, no later "[" can be closed either, so the scan ends.
        if (close == std::string_view::npos) break;
        // Moves past the group even when it is skipped: in "[a [b]" the content is "a [b", and the
        // inner "[b]" is not tried on its own.
        from = close + 1;
        const std::string_view content = text.substr(open + 1, close - open - 1);
        // Only a "(" directly after the "]" makes a link; "[1] (see below)" is still a marker.
        const bool link = close + 1 < text.size() && text[close + 1] == '(';
        if (content.empty() || content.size() > kLongestCitation || link || content.contains('[')) continue;
        CitationMarker marker{.start = open, .end = close + 1, .cites = std::string(trim(content))};
        // Numbers take precedence over the name, so "[2024]" is a number even when a source is
        // called "2024".
        if (auto numbers = citation_numbers(content)) marker.cites = std::move(*numbers);
        markers.push_back(std::move(marker));
    }
    return markers;
}

std::string source_name(const stdfs::path& path) {
    // Empty for "/" and for a path ending in a slash; those go by their whole path.
    const stdfs::path last = path.filename();
    if (is_normal_name(last)) return lossy_utf8(last.native());
    return shown(path);
}

std::string source_folder_line(const stdfs::path& path, const std::optional<stdfs::path>& home) {
    if (!path.has_relative_path()) return {};  // the root, or nothing at all
    const stdfs::path parent = path.parent_path();
    if (home) {
        // With home "/h", the file "/h/a/b/c/d/f.txt" leaves "a/b/c/d" and shows as "~/…/b/c/d". A
        // file directly in home shows "~".
        if (const std::optional<std::string> rest = path_below(parent.native(), home->native())) {
            const std::vector<std::string> names = normal_names(stdfs::path(*rest));
            return names.empty() ? std::string("~") : "~/" + shortened(names);
        }
    }
    const std::vector<std::string> names = normal_names(parent);
    if (names.empty()) return shown(parent);
    // The names come without the root, so the slash is put back: "/a/b/f" gives "/a/b". With four
    // names or more, "…/" stands in its place.
    if (parent.is_absolute() && names.size() <= kShownFolderNames) return "/" + joined(names);
    return shortened(names);
}

std::vector<SourceRow> source_rows(std::string_view text, std::span<const store::Source> sources,
                                   const std::optional<stdfs::path>& home, const std::optional<SiblingShare>& sibling) {
    const std::string_view visible = store::visible_answer_text(text);
    std::vector<std::uint32_t> cited_numbers;
    std::vector<std::string> cited_names;
    for (const CitationMarker& marker : answer_sources(visible)) {
        if (const auto* numbers = std::get_if<std::vector<std::uint32_t>>(&marker.cites)) {
            // Every number of a group counts here, so "[7, 2]" marks the sources of both.
            for (const std::uint32_t number : *numbers)
                if (!contains(cited_numbers, number)) cited_numbers.push_back(number);
        } else {
            cited_names.push_back(unicode::to_lower_full(std::get<std::string>(marker.cites)));
        }
    }
    const std::string lower_text = unicode::to_lower_full(visible);

    std::vector<SourceRow> rows;
    rows.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const store::Source& source = sources[i];
        SourceRow row{
            .path = source.path,
            .name = source_name(source.path),
            .folder = source_folder_line(source.path, home),
            .cites = source.cites,
            .heading = source.heading,
            .index = i,
        };
        const std::string lower_name = unicode::to_lower_full(row.name);
        // The last test finds the name anywhere in the visible text, without brackets.
        row.cited = std::ranges::any_of(row.cites, [&](std::uint32_t n) { return contains(cited_numbers, n); }) ||
                    contains(cited_names, lower_name) || lower_text.find(lower_name) != std::string::npos;
        if (sibling &&
            std::ranges::any_of(sibling->roots, [&](const stdfs::path& root) { return path_within(row.path, root); })) {
            row.folder = row.folder.empty() ? sibling->label : row.folder + std::string(kMiddleDot) + sibling->label;
        }
        rows.push_back(std::move(row));
    }
    // Stable, so both groups keep the message's order: if the second and fourth of four are cited,
    // the indexes read 1, 3, 0, 2. `index` still leads back to the source after the move.
    std::ranges::stable_partition(rows, &SourceRow::cited);
    return rows;
}

std::string source_detail(const SourceRow& row) {
    // An empty heading counts as none, so no separator is left hanging.
    const bool has_heading = row.heading && !row.heading->empty();
    if (!has_heading) return row.folder;
    if (row.folder.empty()) return *row.heading;
    return row.folder + std::string(kMiddleDot) + *row.heading;
}

}  // namespace quillon::app::ai
