/*
 * Cleans a proposed name in a fixed order of passes, each working on the result of the one before:
 * composing to NFC, dropping unseen characters, refusing paths, squeezing white space, stripping
 * the ends, cutting to length and adding the extension. The stem variant runs the same passes and
 * takes the extension off afterwards, so both forms cut a long name at the same place.
 */
#include "ai/plan.h"

#include "core/rename_rules.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::ai {
namespace {

constexpr std::size_t kNameLimit = 255;

// Controls and the invisible formatting characters that could hide or reorder what a
// user reads in a name.
bool is_removed_character(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F) || c == 0x061C || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The byte length of the character ending just before `end`, and the character.
DecodedChar last_char(std::string_view text, std::size_t end) {
    // Steps back over at most three continuation bytes to the lead byte; `end` must be above 0.
    // Where decoding from there does not finish exactly at `end`, one byte is reported as U+FFFD,
    // which ends the stripping loop.
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    DecodedChar decoded = decode_utf8(text, start);
    if (start + decoded.length != end) return {U'\uFFFD', 1};
    return decoded;
}

bool is_space_or_dot(char32_t c) {
    return c == U'.' || unicode::is_white_space(c);
}

}  // namespace

std::expected<std::string, PlanNameError> normalize_plan_name(std::string_view name, std::string_view extension) {
    const std::string composed = unicode::nfc(name);

    std::string visible;
    visible.reserve(composed.size());
    for (std::size_t pos = 0; pos < composed.size();) {
        const DecodedChar decoded = decode_utf8(composed, pos);
        if (!is_removed_character(decoded.code_point)) visible.append(composed, pos, decoded.length);
        pos += decoded.length;
    }

    // Both refusals come after the invisible characters are gone, so a ".." with U+200B between
    // its dots is caught too.
    if (visible.find_first_of("/\\") != std::string::npos) return std::unexpected(PlanNameError::Invalid);
    const std::string_view trimmed = unicode::trim_white_space(visible);
    if (trimmed == "." || trimmed == "..") return std::unexpected(PlanNameError::Invalid);

    std::string spaced;
    for (std::string_view piece : unicode::split_at_white_space(visible)) {
        if (piece.empty()) continue;
        if (!spaced.empty()) spaced += ' ';
        spaced += piece;
    }

    // Strip dots and white space from both ends, character by character.
    std::size_t begin = 0;
    std::size_t end = spaced.size();
    while (begin < end) {
        const DecodedChar decoded = decode_utf8(spaced, begin);
        if (!is_space_or_dot(decoded.code_point)) break;
        begin += decoded.length;
    }
    while (end > begin) {
        const DecodedChar decoded = last_char(spaced, end);
        if (!is_space_or_dot(decoded.code_point)) break;
        end -= decoded.length;
    }
    if (begin == end) return std::unexpected(PlanNameError::Empty);
    std::string_view part(spaced.data() + begin, end - begin);

    const std::string suffix = extension.empty() ? std::string() : "." + std::string(extension);
    // The limit counts bytes: "pdf" makes a suffix of 4 and leaves 251. The comparison keeps the
    // unsigned subtraction from wrapping.
    const std::size_t room = suffix.size() > kNameLimit ? 0 : kNameLimit - suffix.size();
    if (part.size() > room) {
        // The cut can land just behind a space, which would otherwise stand in front of the
        // extension.
        part = unicode::trim_white_space_end(utf8_prefix(part, room));
    }

    std::string result(part);
    result += suffix;
    if (!is_valid_name(result)) return std::unexpected(PlanNameError::Rejected);
    return result;
}

std::expected<std::string, PlanNameError> normalize_plan_stem(std::string_view name, std::string_view extension) {
    auto full = normalize_plan_name(name, extension);
    if (!full || extension.empty()) return full;
    // A success ends in "." and the extension, so "report.pdf" shrinks from 10 bytes to 6.
    full->resize(full->size() - extension.size() - 1);
    return full;
}

}  // namespace quillon::ai
