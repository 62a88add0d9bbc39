#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/rename_rules.h"

// The capture date of a photo, as the camera wrote it into the file's EXIF data, read by
// a strict reader of our own: the container is told by its first bytes, only the first
// 8 MiB of a file are ever read, and any structural fault means no date.
namespace quillon::tools {

// The most of a file that is read; EXIF data further in is not seen.
inline constexpr std::uint64_t kPhotoReadLimit = 8 * 1024 * 1024;
// The read buffer over that view.
inline constexpr std::size_t kPhotoReadBuffer = 8 * 1024;

// The system calls of a read, replaceable so that tests can count the files opened.
struct PhotoFileCalls {
    std::function<int(const char* path, int flags)> open;

    static const PhotoFileCalls& system();
};

// Whether a file name's extension marks a possible photo (jpg, heic, png, a camera raw,
// …, compared without regard to ASCII case). Names such as ".jpg", "photo." or "..", and
// a path without a final name, have none.
bool has_photo_extension(const std::filesystem::path& path);

// The first usable of DateTimeOriginal, DateTimeDigitized and DateTime of the primary
// image, down to the minute; none for a name outside the photo extensions (the file is
// then not opened), a file that cannot be read or any fault in its EXIF data. A link is
// followed. Safe to call from several threads at once.
std::optional<LocalStamp> read_photo_date(const std::filesystem::path& path,
                                          const PhotoFileCalls& calls = PhotoFileCalls::system());

// The same reading over bytes already in memory (the first 8 MiB of them), whatever the
// name: the fuzz target's entry.
std::optional<LocalStamp> photo_date_of_bytes(std::span<const std::uint8_t> bytes);

// An EXIF date and time text ("2023:02:30 25:61:00", bytes after the 19th ignored) as a
// date; none when blank, short, malformed, of year 0, month outside 1–12 or day outside
// 1–31. Hour and minute are taken as written.
std::optional<LocalStamp> parse_exif_date(std::string_view text);

}  // namespace quillon::tools
