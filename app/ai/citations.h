#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/chats/chat.h"
#include "app/ai/markdown_blocks.h"

// The steps between an answer's Markdown and its blocks: closing a collected text run
// into a block, and turning the citation marks of a text into links to the answer's
// sources; and the rows of those sources, the ones the answer cites first.
namespace quillon::app::ai {

// Turns every citation mark of `text` that names one of `sources` into a citation: a
// `Citation` span and a "cite:{index}" link over the mark. A mark of numbers goes by its
// first number to the first source citing it; a mark of a name goes to the first source
// whose name (`source_name`) is the same without regard to case. Marks inside inline code,
// a link or a citation already made stay as they are, and so do marks naming nothing.
void link_citations(std::span<const ::quillon::ai::Source> sources, InlineText& text);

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
void flush_text_run(InlineText& run, std::vector<MarkdownBlock>& blocks, const RunPlace& place);

// One bracketed group of an answer that cites its sources: source numbers or a name.
struct CitationMarker {
    std::size_t start = 0;  // the byte of its "["
    std::size_t end = 0;    // just after its "]"
    std::variant<std::vector<std::uint32_t>, std::string> cites;
    bool operator==(const CitationMarker&) const = default;
};

// The citation markers of `text`, in its order. A group is skipped when it is empty,
// longer than 120 bytes, holds another "[" or is a Markdown link ("](").
std::vector<CitationMarker> answer_sources(std::string_view text);

// The name a source goes by in citations and in its row: the path's last component when
// it is a normal name (ill-formed UTF-8 replaced), else the whole path as shown ("/").
std::string source_name(const std::filesystem::path& path);

// The folder line of a source under `home` (none: no home folder): the parent folder with
// "~" for the home folder and only its last three names after "…/" when it has four or
// more ("~/…/x/y/z", "/a/b", "…/b/c/d"); empty for a path without a parent.
std::string source_folder_line(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home);

// The sibling application's shared folders while it shares its knowledge, and the word
// that marks the sources found under them.
struct SiblingShare {
    std::vector<std::filesystem::path> roots;
    std::string label;
};

// One row of an answer's sources list, made fresh every frame.
struct SourceRow {
    std::filesystem::path path;
    std::string name;
    std::string folder;
    std::vector<std::uint32_t> cites;
    std::optional<std::string> heading;
    std::size_t index = 0;  // the source's place in the message's list
    bool cited = false;     // the answer refers to it by number, by name or in its text
    bool operator==(const SourceRow&) const = default;
};

// The rows of an answer's sources, the ones its visible text refers to first and each
// group in the message's order. `text` is the message's whole text.
std::vector<SourceRow> source_rows(std::string_view text, std::span<const ::quillon::ai::Source> sources,
                                   const std::optional<std::filesystem::path>& home,
                                   const std::optional<SiblingShare>& sibling);

// The second line of a row: its folder line, its heading, or both joined by " · ".
std::string source_detail(const SourceRow& row);

// What joins a source's folder line and its heading or the sibling's word.
inline constexpr std::string_view kMiddleDot = " \u00b7 ";

}  // namespace quillon::app::ai
