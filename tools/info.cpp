/*
 * Decides from a file's name whether it is a picture, a song or an office document, and reads the
 * fields that kind offers. read_file_info asks info_kind_of first and then hands the path to the
 * EXIF, audio tag or core properties reader. The extension only chooses the reader: for pictures
 * the container is told again from the leading bytes, so a renamed file is judged by its content.
 * No state is kept between calls, and the tables here are constant.
 */
#include "tools/info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/sys/unique_fd.h"
#include "tools/audio_tags.h"
#include "tools/exif.h"
#include "tools/office.h"

namespace quillon::tools {

namespace {

struct KindOfExtension {
    std::string_view extension;
    InfoKind kind;
};

// Extensions stand in lower case and without the dot, because info_kind_of compares them exactly
// after lowering the name's own extension. A new entry also needs the array's count raised.
constexpr std::array<KindOfExtension, 26> kKinds{{
    {"jpg", InfoKind::Picture},  {"jpeg", InfoKind::Picture}, {"png", InfoKind::Picture},  {"tif", InfoKind::Picture},
    {"tiff", InfoKind::Picture}, {"webp", InfoKind::Picture}, {"heic", InfoKind::Picture}, {"heif", InfoKind::Picture},
    {"mp3", InfoKind::Audio},    {"m4a", InfoKind::Audio},    {"m4b", InfoKind::Audio},    {"aac", InfoKind::Audio},
    {"ogg", InfoKind::Audio},    {"oga", InfoKind::Audio},    {"opus", InfoKind::Audio},   {"flac", InfoKind::Audio},
    {"wav", InfoKind::Audio},    {"aif", InfoKind::Audio},    {"aiff", InfoKind::Audio},   {"wma", InfoKind::Audio},
    {"ape", InfoKind::Audio},    {"mpc", InfoKind::Audio},    {"wv", InfoKind::Audio},     {"docx", InfoKind::Office},
    {"xlsx", InfoKind::Office},  {"pptx", InfoKind::Office},
}};

constexpr std::array<InfoField, 4> kPictureFields{InfoField::date_taken, InfoField::artist, InfoField::copyright,
                                                  InfoField::description};
constexpr std::array<InfoField, 7> kAudioFields{InfoField::title,        InfoField::artist, InfoField::album,
                                                InfoField::album_artist, InfoField::year,   InfoField::genre,
                                                InfoField::track};
constexpr std::array<InfoField, 4> kOfficeFields{InfoField::title, InfoField::creator, InfoField::subject,
                                                 InfoField::keywords};

// Reads until read returns 0 rather than trusting the size from fstat, so a file that grows or
// shrinks meanwhile, or reports size 0, is still taken to its end. An interrupted read is
// repeated; any other error drops what was gathered.
std::expected<std::vector<std::uint8_t>, SystemError> read_whole(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(SystemError::last_os_error());
    std::vector<std::uint8_t> bytes;
    struct stat st {};
    // The size only saves reallocations; a failed fstat is no error here.
    if (::fstat(fd.get(), &st) == 0 && st.st_size > 0) bytes.reserve(static_cast<std::size_t>(st.st_size));
    std::array<std::uint8_t, 64 * 1024> buffer{};
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
}

}  // namespace

// Only the part after the last dot counts, with ASCII letters lowered: "trip.old.JPG" gives "jpg"
// and so Picture. A name that merely starts with its only dot (".jpg") or ends in one ("photo.")
// has no extension and gives none. The file itself is not touched, so it need not exist.
std::optional<InfoKind> info_kind_of(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& entry : kKinds)
        if (entry.extension == extension) return entry.kind;
    return std::nullopt;
}

// The field's numeric value is the index, so the keys must stay in the order of InfoField:
// date_taken is 0 and keywords is 12. A field inserted in the enum without its key at the same
// place would shift the names after it.
std::string_view info_field_key(InfoField field) {
    static constexpr std::array<std::string_view, 13> kKeys = {
        "date_taken", "artist", "copyright", "description", "title",   "album",    "album_artist",
        "year",       "genre",  "track",     "creator",     "subject", "keywords",
    };
    return kKeys[static_cast<std::size_t>(field)];
}

std::span<const InfoField> fields_of_kind(InfoKind kind) {
    switch (kind) {
        case InfoKind::Picture:
            return kPictureFields;
        case InfoKind::Audio:
            return kAudioFields;
        case InfoKind::Office:
            return kOfficeFields;
    }
    // Reached only by a value outside the three enumerators; the empty span then offers no fields.
    return {};
}

std::optional<ExifContainer> exif_container_of(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    // The zero-filled copy lets each check below compare up to byte 12 without looking at the
    // input's length. Five bytes starting with "RIFF" are compared at offset 8 against zeros and
    // so do not pass for WebP.
    std::array<std::uint8_t, 12> head{};
    std::memcpy(head.data(), bytes.data(), std::min(bytes.size(), head.size()));
    const auto at = [&](std::size_t offset, std::string_view text) {
        return std::memcmp(head.data() + offset, text.data(), text.size()) == 0;
    };
    if (at(0, "\x89PNG")) return ExifContainer::Png;
    if (at(0, "\xFF\xD8")) return ExifContainer::Jpeg;
    // The length is given because the signature starts with zero bytes, at which a plain literal
    // would end as a string_view.
    if (at(0, std::string_view("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12))) return ExifContainer::Jxl;
    if (at(0, "\xFF\x0A")) return ExifContainer::JxlCodestream;
    if (at(0, std::string_view("II*\0", 4)) || at(0, std::string_view("MM\0*", 4))) return ExifContainer::Tiff;
    if (at(0, "RIFF") && at(8, "WEBP")) return ExifContainer::Webp;
    // These files open with a box whose first 4 bytes are its size, so the type "ftyp" stands at
    // offset 4 and the major brand at offset 8. Only the three brands named here are accepted.
    if (at(4, "ftyp") && (at(8, "avif") || at(8, "heic") || at(8, "heif"))) return ExifContainer::Heif;
    return std::nullopt;
}

// The bytes are moved into the result along with their container, so the EXIF code works on the
// same content that was classified and need not open the file again.
std::expected<ExifBytes, ToolError> can_hold_exif(const std::filesystem::path& path) {
    auto bytes = read_whole(path);
    if (!bytes) return std::unexpected(ToolError::from_io(std::move(bytes.error())));
    const auto container = exif_container_of(*bytes);
    if (!container) return std::unexpected(ToolError::unsupported(std::string(kNoExifText)));
    return ExifBytes{std::move(*bytes), *container};
}

std::expected<FileInfo, ToolError> read_file_info(const std::filesystem::path& path) {
    const auto kind = info_kind_of(path);
    if (!kind) return std::unexpected(ToolError::unsupported(std::string(kNoInfoText)));
    switch (*kind) {
        case InfoKind::Picture: {
            auto picture = can_hold_exif(path);
            // A picture that cannot be read or whose container is unknown gives empty info, not an
            // error; the office branch below passes its error on.
            if (!picture) return FileInfo{};
            return read_exif_fields(*picture);
        }
        case InfoKind::Audio:
            return read_audio_tags(path);
        case InfoKind::Office: {
            auto fields = read_core_properties(path);
            if (!fields) return std::unexpected(std::move(fields.error()));
            return FileInfo{std::move(*fields), false};
        }
    }
    return FileInfo{};
}

}  // namespace quillon::tools
