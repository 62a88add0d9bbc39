#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/tasks/pictures.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"

// Everything the assistant reads from disk: one result per requested path (its text, a
// picture ready for a model, or why it was left out), the privacy rules applied before
// any byte is read, texts cut to the caller's limit and the whole call kept in a budget.
// Every operation blocks its caller and runs off the main thread.
namespace quillon::app::ai {

// What happens to a picture file.
enum class PictureMode : std::uint8_t {
    Attach = 0,  // prepared for the model and returned as a Picture
    Ocr = 1,     // its text is read on this computer and returned as a Text
    None = 2,    // left out with reason Picture
};

// Why a path was left out.
enum class LeftOutReason : std::uint8_t {
    Never = 0,        // a folder rule "never" or a secret path
    LocalOnly = 1,    // a local-only folder rule, and the provider is remote
    PrivacyMode = 2,  // privacy mode is on, and the provider is remote
    NotText = 3,      // a plain file with a zero byte among its first 8,192 bytes
    Picture = 4,      // a picture in mode none, or no text reader on this computer
    Unreadable = 5,   // could not be opened, read, converted or decoded
    TooLarge = 6,     // a picture over 15 MiB that failed, or a result over the budget
};

// The result of reading one path; `path` is always the requested path, unchanged.
struct ExtractedFile {
    struct Text {
        std::filesystem::path path;
        std::string text;
        bool cut = false;  // the text was cut to the caller's limit (or a listing to its names)
        bool operator==(const Text&) const = default;
    };
    struct Picture {
        std::filesystem::path path;
        quillon::ai::AiPicture picture;  // as prepared for a model request
        bool operator==(const Picture&) const = default;
    };
    struct LeftOut {
        std::filesystem::path path;
        LeftOutReason reason = LeftOutReason::Unreadable;
        bool operator==(const LeftOut&) const = default;
    };

    using Value = std::variant<Text, Picture, LeftOut>;
    Value value;

    const std::filesystem::path& path() const;

    bool operator==(const ExtractedFile&) const = default;
};

// Paths read at the same time by one call.
inline constexpr std::size_t kExtractionThreads = 8;
// Text bytes of one call, counted in result order; the text that first passes it still goes.
inline constexpr std::uint64_t kExtractionTextBudget = 500'000;
// Pictures of one call.
inline constexpr std::size_t kExtractionPictureLimit = 8;
// Names of a folder listing.
inline constexpr std::size_t kListingNameLimit = 300;
// Bytes read of a plain file.
inline constexpr std::uint64_t kPlainFileReadLimit = 240'000;
// Bytes of a plain file searched for a zero byte.
inline constexpr std::size_t kZeroByteProbe = 8'192;
// Characters per file text of a question.
inline constexpr std::size_t kQuestionTextLimit = 60'000;

// The phrase the agent tools show for a reason.
std::string_view left_out_phrase(LeftOutReason reason);

// The first `count` characters (Unicode scalar values) of `text`, and whether anything
// was cut; a text of at most `count` characters comes back unchanged with the flag clear.
struct CutText {
    std::string text;
    bool cut = false;
};
CutText truncate_chars(std::string_view text, std::size_t count);

// Reads every path, at most kExtractionThreads at a time, each on a thread of its own
// (joined in path order), and applies the call's budget; one result per path, in order.
// `remote` is set when the provider that will see the content is not on this computer.
std::vector<ExtractedFile> start_text_extraction(std::span<const std::filesystem::path> paths,
                                                 const lumenforge::providers::PrivacyPolicy& policy, bool remote,
                                                 std::size_t char_limit, PictureMode mode);

// Reads one path, privacy first; what start_text_extraction runs for each path.
ExtractedFile text_extraction_worker(const std::filesystem::path& path,
                                     const lumenforge::providers::PrivacyPolicy& policy, bool remote,
                                     std::size_t char_limit, PictureMode mode);

// The agent tools' read of one path (pictures read by OCR): its text, or the phrase of
// why it was left out as the error.
std::expected<std::string, std::string> why_file_not_readable(const std::filesystem::path& path,
                                                              const lumenforge::providers::PrivacyPolicy& policy,
                                                              bool remote, std::size_t char_limit);

}  // namespace quillon::app::ai
