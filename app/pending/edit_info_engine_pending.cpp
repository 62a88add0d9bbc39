// The file tools' edit-info engine until it is built: the kinds and their fields are the
// real tables; reading answers an empty info and the worker changes no file. [TL5]
#include <algorithm>
#include <array>
#include <string_view>

#include "app/pending/window_pending.h"
#include "core/log.h"
#include "core/path.h"
#include "tools/info.h"
#include "tools/meta.h"

namespace quillon::tools {
namespace {

using app::pending::kLog;

// These field tables have static storage, which lets fields_of_kind return spans into them that
// stay valid after the call.
constexpr std::array kPictureFields = {InfoField::date_taken, InfoField::artist, InfoField::copyright,
                                       InfoField::description};
constexpr std::array kAudioFields = {InfoField::title, InfoField::artist, InfoField::album, InfoField::album_artist,
                                     InfoField::year,  InfoField::genre,  InfoField::track};
constexpr std::array kOfficeFields = {InfoField::title, InfoField::creator, InfoField::subject, InfoField::keywords};

// Extensions are listed in lower case and without the dot, the form info_kind_of looks them up in;
// an entry written otherwise would never match.
constexpr std::array<std::string_view, 8> kPictureExtensions = {"jpg",  "jpeg", "png",  "tif",
                                                                "tiff", "webp", "heic", "heif"};
constexpr std::array<std::string_view, 15> kAudioExtensions = {
    "mp3", "m4a", "m4b", "aac", "ogg", "oga", "opus", "flac", "wav", "aif", "aiff", "wma", "ape", "mpc", "wv"};
constexpr std::array<std::string_view, 3> kOfficeExtensions = {"docx", "xlsx", "pptx"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& table, std::string_view extension) {
    return std::ranges::find(table, extension) != table.end();
}

}  // namespace

std::optional<InfoKind> info_kind_of(const std::filesystem::path& path) {
    const std::string& text = path.native();
    // The empty test has to come first, as back() on an empty string is undefined. A trailing
    // slash leaves no file name to judge.
    if (text.empty() || text.back() == '/') return std::nullopt;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is the name.
    const std::string_view name = std::string_view(text).substr(text.rfind('/') + 1);
    if (name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // No kind for a name without a dot, for one whose only dot leads, such as .jpg, or for one
    // ending in a dot. The last dot decides: a.tar.JPG yields JPG, then jpg, a picture.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    std::string extension(name.substr(dot + 1));
    // Folds ASCII letters only, independent of the locale; other bytes stay as they are.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (listed(kPictureExtensions, extension)) return InfoKind::Picture;
    if (listed(kAudioExtensions, extension)) return InfoKind::Audio;
    if (listed(kOfficeExtensions, extension)) return InfoKind::Office;
    return std::nullopt;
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
    // Reached only by a value outside the enumerators.
    return {};
}

std::expected<FileInfo, ToolError> read_file_info(const std::filesystem::path& path) {
    QLOG_DEBUG(kLog, "read_file_info {}", shown(path));
    // An empty info is a success, not an error, even for a path that does not exist.
    return FileInfo{};
}

EditInfoReport edit_info_files(const std::vector<std::filesystem::path>& paths, const FileInfo& edits,
                               const std::atomic<bool>&, std::atomic<std::uint64_t>&,
                               std::atomic<std::uint64_t>& total) {
    QLOG_DEBUG(kLog, "edit_info_files {} files, {} fields, remove location {}", paths.size(), edits.fields.size(),
               edits.remove_location);
    // The total is set to the number of paths, while the cancel flag and the other counter are
    // neither read nor changed.
    total.store(paths.size());
    return {};
}

}  // namespace quillon::tools
