#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tools/tool_error.h"

// Taking the hidden info out of pictures. JPEG, PNG and WebP containers are rewritten
// without decoding them: metadata segments and chunks are left out, the structural and
// colour ones copied byte for byte, and a turned or mirrored orientation written back as
// a minimal EXIF block. Every other picture gets a clean JPEG copy.
namespace quillon::tools {

inline constexpr std::string_view kNotCleanableText = "Only JPEG, PNG and WebP pictures can be cleaned in place";
inline constexpr std::string_view kNoFolderText = "no folder";

// The largest picture that is cleaned: it is held in memory twice, as read and as
// cleaned, and none larger could be decoded here either (kDecodeAllowance).
inline constexpr std::size_t kMaxCleanedPictureBytes = 536'870'912;

// A container without its metadata, and the orientation (2 to 8) carried across.
struct CleanedPicture {
    std::string bytes;
    std::optional<std::uint16_t> orientation;
};

// The cleaners, pure functions of the file's bytes; a structure they cannot follow is
// layout_error().
std::expected<CleanedPicture, ToolError> clean_jpeg(std::string_view bytes);
std::expected<CleanedPicture, ToolError> clean_png(std::string_view bytes);
std::expected<CleanedPicture, ToolError> clean_webp(std::string_view bytes);

// The cleaner the content calls for (the name only decides whether one is tried), its
// result checked to declare the original's width and height.
std::expected<CleanedPicture, ToolError> clean_picture(std::string_view bytes);

// What became of one picture: a copy written at `path`, the original rewritten, nothing
// to remove (and nothing written), or why it could not be handled.
struct StripCopied {
    std::filesystem::path path;
    bool operator==(const StripCopied&) const = default;
};
struct StripCleaned {
    bool operator==(const StripCleaned&) const = default;
};
struct StripUnchanged {
    bool operator==(const StripUnchanged&) const = default;
};
struct StripFailed {
    std::string text;
    bool operator==(const StripFailed&) const = default;
};
using StripOutcome = std::variant<StripCopied, StripCleaned, StripUnchanged, StripFailed>;

struct StripOptions {
    // The copies' name with "{name}" for the original's stem ("{name} (no metadata)").
    std::string copy_name;
    // For the JPEG copies of other pictures; none is the encoder's own.
    std::optional<std::uint8_t> picture_quality;
    // Rewrite JPEG, PNG and WebP originals instead of writing cleaned copies beside them.
    bool replace_originals = false;
};

// Cleans one picture as `options` say. A copy is written under a free name beside the
// original through the tools' output writer; a rewrite goes through rewrite_in_place, so
// a hard-linked file is refused and a failure leaves the original as it was. `stop` cuts
// a JPEG copy short ("Stopped").
StripOutcome strip_picture(const std::filesystem::path& path, const StripOptions& options,
                           const std::atomic<bool>& stop);

// What the strip job hands its completion.
struct StripReport {
    std::vector<std::filesystem::path> copies;                            // in item order
    std::vector<std::pair<std::filesystem::path, std::string>> failures;  // in item order
    std::uint64_t cleaned = 0;                                            // rewritten in place
    std::uint64_t unchanged = 0;                                          // had nothing to remove
    bool stopped = false;
};

// The strip job's body: sets `total` to the path count, cleans the pictures one after
// the other and adds 1 to `done` and `steps` after each. A raised `stop` ends the loop
// before the next picture, and a picture that failed once it was raised is left out of
// the report.
StripReport strip_metadata_files(const std::vector<std::filesystem::path>& paths, const StripOptions& options,
                                 const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                                 std::atomic<std::uint64_t>& total, std::atomic<std::uint64_t>& steps);

}  // namespace quillon::tools
