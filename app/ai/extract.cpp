/*
 * Small helpers around extraction results: they reach a result's path, word a refusal and cut text
 * by characters.
 */
#include "app/ai/extract.h"

#include "core/unicode.h"

namespace quillon::app::ai {

// Each alternative has its own path member, so one generic visitor serves all three; the reference
// points into this object.
const std::filesystem::path& ExtractedFile::path() const {
    return std::visit([](const auto& file) -> const std::filesystem::path& { return file.path; }, value);
}

std::string_view left_out_phrase(LeftOutReason reason) {
    switch (reason) {
        case LeftOutReason::Never:
        case LeftOutReason::LocalOnly:
        case LeftOutReason::PrivacyMode:
            return "the user's privacy rules keep that file from AI";
        case LeftOutReason::NotText:
            return "that file has no text to read";
        case LeftOutReason::Picture:
            return "that picture's text cannot be read on this computer";
        case LeftOutReason::Unreadable:
        case LeftOutReason::TooLarge:
            return "that file could not be read";
    }
    return "that file could not be read";
}

CutText truncate_chars(std::string_view text, std::size_t count) {
    // Counts characters, not bytes: "aéb" (4 bytes) with count 2 gives "aé" (3 bytes), and 3 < 4
    // sets the flag.
    const std::string_view head = unicode::first_scalars(text, count);
    return CutText{.text = std::string(head), .cut = head.size() < text.size()};
}

}  // namespace quillon::app::ai
