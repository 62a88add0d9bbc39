#pragma once

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "tools/info.h"

// The info of songs, in the tags of their files, through the audio tag library.
namespace quillon::tools {

inline constexpr std::string_view kTagsUnreadableText = "the audio tags could not be read";
inline constexpr std::string_view kTagsUnsavedText = "the audio tags could not be saved";
inline constexpr std::string_view kTrackNotNumberText = "The track must be a number";
inline constexpr std::string_view kAudioWriteFailedText = "failed to write to file";

// A track number as written: an optional "+" then decimal digits only, at most
// 4,294,967,295; none for anything else.
std::optional<std::uint32_t> parse_track_number(std::string_view text);

// The audio fields of the file's primary tag (else its first tag); an empty info for a
// file without tags. Failed with the reason when the file cannot be opened or read.
std::expected<FileInfo, ToolError> read_audio_tags(const std::filesystem::path& path);

// Sets the audio fields of `edits` in the primary tag of the file (made when missing): a
// text replaces the field's items, an empty text removes them. Saved in place; the
// reason on failure, with the file left as it was when the edits were refused.
std::expected<void, std::string> write_audio_tags(const std::filesystem::path& path,
                                                  const std::map<InfoField, std::string>& edits);

}  // namespace quillon::tools
