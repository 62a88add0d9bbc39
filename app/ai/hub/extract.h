#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/tasks/pictures.h"
#include "core/channel.h"
#include "fs/dir_fd.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

// Everything the assistant reads from disk: one result per requested path (its text, a
// picture ready for a model, or why it was left out), the privacy rules applied before
// any byte is read, texts cut to the caller's limit and the whole call kept in a budget.
// Every operation blocks its caller and runs off the main thread.
namespace quillon::app::ai::hub {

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

// The three results of reading one path, named ExtractedFile::Text, ::Picture and
// ::LeftOut; `path` is always the requested path, unchanged.
namespace extracted_file {
struct Text {
    std::filesystem::path path;
    std::string text;
    bool cut = false;  // the text was cut to the caller's limit or the reader's cap (a listing to its names)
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
}  // namespace extracted_file

// The result of reading one path.
struct ExtractedFile {
    using Text = extracted_file::Text;
    using Picture = extracted_file::Picture;
    using LeftOut = extracted_file::LeftOut;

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

// The text of a picture in which the text reader found nothing, whatever the limit.
inline constexpr std::string_view kNoPictureText = "(this picture has no readable text)";
// The label before the text read from the first page of a scanned PDF.
inline constexpr std::string_view kScannedPdfLabel = "(text read from page 1 of this scanned PDF by OCR)";
// The phrase of a file that could not be read, and of anything unforeseen.
inline constexpr std::string_view kFileNotReadable = "that file could not be read";

// The phrase the agent tools show for a reason.
std::string_view left_out_phrase(LeftOutReason reason);

// The first `count` characters (Unicode scalar values) of `text`, and whether anything
// was cut; a text of at most `count` characters comes back unchanged with the flag clear.
struct CutText {
    std::string text;
    bool cut = false;
};
CutText truncate_chars(std::string_view text, std::size_t count);

// The privacy reason that keeps `path` from the provider, checked before any byte is
// read: a "never" verdict always, a local-only one and privacy mode when `remote`.
std::optional<LeftOutReason> privacy_reason(const lumenforge::providers::PrivacyPolicy& policy,
                                            const std::filesystem::path& path, bool remote);

// The names of a folder, a folder's with "/" after it, ordered by their lower-cased
// form, at most kListingNameLimit of them, one a line; `cut` when there were more. An
// entry the policy gives to no provider (a secret name, a withheld folder, a never rule)
// is neither listed nor counted. A folder that cannot be opened gives an empty listing.
struct FolderListing {
    std::string text;
    bool cut = false;
};
FolderListing list_folder(const std::filesystem::path& folder, const lumenforge::providers::PrivacyPolicy& policy);

// The next name of the open folder `dir_fd` (the folder `folder`) that `reader` reads, as
// text (invalid UTF-8 as U+FFFD), with "/" after a folder's (a link is not followed); none
// at the end or when the folder cannot be read further. Entries whose type cannot be read
// are skipped, and so are those the policy gives to no provider.
std::optional<std::string> next_listing_name(int dir_fd, quillon::fs::DirReader& reader,
                                             const std::filesystem::path& folder,
                                             const lumenforge::providers::PrivacyPolicy& policy);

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

// The agent tools' read of one path (pictures read by OCR): its text, marked cut when it
// ends before the file does, or the phrase of why it was left out as the error.
std::expected<ExtractedFile::Text, std::string> read_for_tools(const std::filesystem::path& path,
                                                               const lumenforge::providers::PrivacyPolicy& policy,
                                                               bool remote, std::size_t char_limit);
// read_for_tools without the mark.
std::expected<std::string, std::string> why_file_not_readable(const std::filesystem::path& path,
                                                              const lumenforge::providers::PrivacyPolicy& policy,
                                                              bool remote, std::size_t char_limit);

// The PDF step of text_extraction_worker: the text of the first 40 pages when the file
// has a real text layer, else the picture of its first page (for the model in mode
// attach, else read on this computer); LeftOut Unreadable when neither works.
ExtractedFile read_pdf_for_ai(const std::filesystem::path& path, std::size_t char_limit, PictureMode mode);

// The joined text of PDF pages cleaned line by line: control characters dropped, blanks
// made single spaces, empty lines dropped and each run of them marked by one empty line.
std::string clean_pdf_text(std::string_view text);

// Whether a cleaned PDF text is real text rather than the garbage of a broken font
// mapping: a short one needs a letter or digit, a longer one 85% of good characters.
bool passes_text_test(std::string_view text);

// What the picture pool found for one picture.
struct PictureTextOutcome {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct NoText {
        bool operator==(const NoText&) const = default;
    };
    struct Unavailable {  // no text reader on this computer, or it failed
        bool operator==(const Unavailable&) const = default;
    };
    struct Refused {  // the privacy rules keep the picture from the provider
        bool operator==(const Refused&) const = default;
    };
    using Value = std::variant<Text, NoText, Unavailable, Refused>;
    Value value;
    bool operator==(const PictureTextOutcome&) const = default;
};

// One outcome of the pool and the index of its path.
struct PictureTextResult {
    std::size_t index = 0;
    PictureTextOutcome outcome;
};

// Reads the text of several pictures at once: min(workers, paths) threads take the
// paths by one shared index and send each outcome as it is found, in the order they
// finish. Stops taking paths once `stop` is raised. `sender` is dropped after the last
// thread has ended, so the receiver sees the channel close. Blocks until then.
void picture_text_pool(std::vector<std::filesystem::path> paths, lumenforge::providers::PrivacyPolicy policy,
                       bool remote, std::shared_ptr<lumenforge::providers::StopSignal> stop,
                       Sender<PictureTextResult> sender, std::size_t workers);

}  // namespace quillon::app::ai::hub
