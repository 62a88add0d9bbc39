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
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/settings/theme.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The citations inside a finished answer, the list of its sources under it, and the text
// of a picture-text answer written into a file beside its picture.
namespace quillon::app::ui::ai_panel {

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

// Most rows shown before the list is opened in full.
inline constexpr std::size_t kCollapsedSources = 3;

// The sources under answer `m`: the caption "SOURCES · N", then the box of rows, three
// and a "Show N more" toggle from four sources on, the row of a clicked citation on the
// accent. A row's click asks the holder to open its file. Reads `HOME`, the hub and its
// knowledge service; changes nothing itself.
uikit::Element render_sources(ai::ChatView& view, std::size_t m, const ::quillon::ai::ChatMessage& message,
                              const settings::ExtendedPalette& palette, uikit::Window& window, ai::ChatViewCx& cx);

// Writes the text of message `index` of the open chat into "{stem}.txt" beside the
// picture it was read from (then "{stem} 2.txt" … "{stem} 999.txt"), and tells how that
// went in a notice; the chat is saved. A message without a picture does nothing.
void save_answer_text(ai::hub::AiHub& hub, ai::hub::HubCx& cx, std::size_t index);

}  // namespace quillon::app::ui::ai_panel
