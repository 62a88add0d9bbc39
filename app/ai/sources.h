#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ai/hub.h"

// The citations inside a finished answer, and the text of a picture-text answer written
// into a file beside its picture.
namespace quillon::app::ai {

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

// Writes the text of message `index` of the open chat into "{stem}.txt" beside the
// picture it was read from (then "{stem} 2.txt" … "{stem} 999.txt"), and tells how that
// went in a notice; the chat is saved. A message without a picture does nothing.
void save_answer_text(AiHub& hub, HubCx& cx, std::size_t index);

}  // namespace quillon::app::ai
