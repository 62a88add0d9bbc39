/*
 * Names an archive's format from its file name, checks that guess against the first bytes, and
 * finds names for results. The format lookup and the stem of the result use the same suffix table,
 * searched with an ASCII lower-cased copy of the name. Placing a result is a loop: pick a name
 * that looks free, try a rename that refuses to replace, and pick again if the name was taken in
 * between. No state is kept between calls, so the file system is the only thing they share.
 */
#include "archive/detect.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "archive/staging.h"
#include "core/utf8.h"
#include "fs/rename.h"

namespace quillon::archive {

namespace {

// Another program could keep taking the chosen name; past this many tries the move fails.
constexpr int kPlacingTries = 1000;

// The text must be in lower case, because it is compared with names that have already been
// lowered.
struct Suffix {
    std::string_view text;
    ArchiveFormat format;
};

// Tested in this order; the first that fits wins.
constexpr std::array<Suffix, 17> kSuffixes{{
    {".tar.gz", ArchiveFormat::TarGz},
    {".tgz", ArchiveFormat::TarGz},
    {".tar.zst", ArchiveFormat::TarZst},
    {".tzst", ArchiveFormat::TarZst},
    {".tar.xz", ArchiveFormat::TarXz},
    {".txz", ArchiveFormat::TarXz},
    {".tar.bz2", ArchiveFormat::TarBz2},
    {".tbz2", ArchiveFormat::TarBz2},
    {".tbz", ArchiveFormat::TarBz2},
    {".7z.001", ArchiveFormat::SevenZ},
    {".tar", ArchiveFormat::Tar},
    {".gz", ArchiveFormat::Gz},
    {".zst", ArchiveFormat::Zst},
    {".xz", ArchiveFormat::Xz},
    {".zip", ArchiveFormat::Zip},
    {".7z", ArchiveFormat::SevenZ},
    {".rar", ArchiveFormat::Rar},
}};

// Changes only A to Z and keeps the length in bytes, so an offset found in the lowered copy also
// fits the original name. archive_stem relies on this to cut the name in its original case.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The first suffix that the lower-cased name ends with, leaving something in front.
const Suffix* matching_suffix(std::string_view lower) {
    // A long suffix has to stand before a shorter one that it ends with: "a.tar.gz" also ends with
    // ".gz" and would be taken for Gz if that entry came first.
    for (const auto& suffix : kSuffixes)
        if (lower.size() > suffix.text.size() && lower.ends_with(suffix.text)) return &suffix;
    return nullptr;
}

bool starts_with_bytes(std::span<const std::uint8_t> head, std::initializer_list<std::uint8_t> bytes) {
    // This test must come first: std::equal reads as many bytes from the head as the signature
    // has, without knowing where the head ends.
    if (head.size() < bytes.size()) return false;
    return std::equal(bytes.begin(), bytes.end(), head.begin());
}

// The tar header checksum test for a head without the "ustar" magic.
bool tar_checksum_holds(std::span<const std::uint8_t> head) {
    // The caller must pass at least 512 bytes, since this offset and the sum below are read
    // without a size check.
    std::string_view field(reinterpret_cast<const char*>(head.data()) + 148, 8);
    if (!is_valid_utf8(field)) return false;
    while (!field.empty() && (field.front() == '\0' || field.front() == ' ')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == '\0' || field.back() == ' ')) field.remove_suffix(1);
    if (field.starts_with('+')) field.remove_prefix(1);
    // A field of nothing but padding is refused instead of being read as zero.
    if (field.empty()) return false;
    std::uint64_t stored = 0;
    for (char c : field) {
        if (c < '0' || c > '7') return false;
        // The digits are octal: "541" gives 5, then 44, then 353. Checking the limit after each
        // digit keeps the next multiplication by 8 well inside 64 bits.
        stored = stored * 8 + static_cast<std::uint64_t>(c - '0');
        if (stored > UINT32_MAX) return false;
    }
    std::uint64_t sum = 0;
    // The eight checksum bytes count as spaces, whatever they hold, which adds 8 * 32 = 256. A
    // header whose only other nonzero byte is 97 therefore sums to 353, stored as octal 541.
    for (std::size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? 32 : head[i];
    return sum == stored;
}

}  // namespace

// The views point at string literals, so they stay valid for the whole run; a value outside the
// enum gives an empty one.
std::string_view format_name(ArchiveFormat format) {
    switch (format) {
        case ArchiveFormat::Zip:
            return "Zip";
        case ArchiveFormat::SevenZ:
            return "SevenZ";
        case ArchiveFormat::Tar:
            return "Tar";
        case ArchiveFormat::TarGz:
            return "TarGz";
        case ArchiveFormat::TarXz:
            return "TarXz";
        case ArchiveFormat::TarZst:
            return "TarZst";
        case ArchiveFormat::TarBz2:
            return "TarBz2";
        case ArchiveFormat::Gz:
            return "Gz";
        case ArchiveFormat::Xz:
            return "Xz";
        case ArchiveFormat::Zst:
            return "Zst";
        case ArchiveFormat::Rar:
            return "Rar";
    }
    return "";
}

// Walks the segments from the end and stops at the first that is neither empty nor ".". For
// "a/b/./" it passes over "" and ".", then returns "b".
std::optional<std::string> plain_file_name(const std::filesystem::path& path) {
    std::string_view text = path.native();
    std::string_view last;
    while (!text.empty()) {
        const auto slash = text.rfind('/');
        const std::string_view segment = slash == std::string_view::npos ? text : text.substr(slash + 1);
        text = slash == std::string_view::npos ? std::string_view{} : text.substr(0, slash);
        if (segment.empty() || segment == ".") continue;
        last = segment;
        break;
    }
    // An empty result means that all segments were skipped, as for "/" or ".". A final ".." is
    // refused because it names a folder only by way of the ones before it.
    if (last.empty() || last == "..") return std::nullopt;
    return std::string(last);
}

// Looks at the name alone; the file isn't opened and need not exist. The answer is a guess until
// signature_matches has seen the first bytes.
std::optional<ArchiveFormat> detect_archive_format(const std::filesystem::path& path) {
    const auto name = plain_file_name(path);
    if (!name || !is_valid_utf8(*name)) return std::nullopt;
    const std::string lower = ascii_lower(*name);
    // A name that is nothing but a suffix (".tar.gz") names no archive, even where a
    // shorter suffix would leave something in front.
    for (const auto& whole : kSuffixes)
        if (lower == whole.text) return std::nullopt;
    const auto* suffix = matching_suffix(lower);
    if (suffix == nullptr) return std::nullopt;
    return suffix->format;
}

// For a compressed tar only the outer compression is tested, so TarGz and Gz accept the same
// bytes, and a match doesn't show that a tar lies inside.
bool signature_matches(ArchiveFormat format, std::span<const std::uint8_t> head) {
    switch (format) {
        case ArchiveFormat::Zip:
            return starts_with_bytes(head, {0x50, 0x4B, 0x03, 0x04}) ||
                   starts_with_bytes(head, {0x50, 0x4B, 0x05, 0x06}) ||
                   starts_with_bytes(head, {0x50, 0x4B, 0x07, 0x08});
        case ArchiveFormat::SevenZ:
            return starts_with_bytes(head, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C});
        case ArchiveFormat::Tar: {
            // A tar needs one whole header block, and the fixed offsets used from here on rely on
            // this check.
            if (head.size() < 512) return false;
            if (std::memcmp(head.data() + 257, "ustar", 5) == 0) return true;
            bool all_zero = true;
            for (std::size_t i = 0; i < 512 && all_zero; ++i) all_zero = head[i] == 0;
            // A tar without members starts with zero blocks. It needs its own case because the
            // checksum test refuses a blank field.
            return all_zero || tar_checksum_holds(head);
        }
        case ArchiveFormat::TarGz:
        case ArchiveFormat::Gz:
            return starts_with_bytes(head, {0x1F, 0x8B});
        case ArchiveFormat::TarXz:
        case ArchiveFormat::Xz:
            return starts_with_bytes(head, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00});
        case ArchiveFormat::TarZst:
        case ArchiveFormat::Zst:
            return starts_with_bytes(head, {0x28, 0xB5, 0x2F, 0xFD});
        case ArchiveFormat::TarBz2:
            return starts_with_bytes(head, {0x42, 0x5A, 0x68});
        case ArchiveFormat::Rar:
            return starts_with_bytes(head, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}) ||
                   starts_with_bytes(head, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00});
    }
    return false;
}

// The suffix is found in the lowered copy but cut from the original: "Photos.TAR.GZ" has 13 bytes,
// loses 7 and gives "Photos". A name without a known suffix is kept whole.
std::string archive_stem(std::string_view name) {
    const std::string lower = ascii_lower(name);
    const auto* suffix = matching_suffix(lower);
    std::size_t cut = suffix == nullptr ? name.size() : name.size() - suffix->text.size();
    if (lower.ends_with(".rar")) {
        // Volumes of a set (Film.part01.rar) share the set's stem.
        const auto part = std::string_view(lower).substr(0, cut).rfind(".part");
        if (part != std::string_view::npos) {
            // For "film.part01.rar" cut is 11 and part is 4, so two characters from offset 9,
            // "01", are tested and the stem becomes "film". In "film.partial.rar" the rest is
            // "ial", so the stem stays "film.partial".
            const std::string_view digits = std::string_view(lower).substr(part + 5, cut - part - 5);
            const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(),
                                                                   [](char c) { return c >= '0' && c <= '9'; });
            if (all_digits) cut = part;
        }
    }
    // Reached for an empty name, and for one like ".part1.rar", whose volume mark starts at offset
    // 0.
    if (cut == 0) return "Archive";
    return std::string(name.substr(0, cut));
}

std::filesystem::path unique_path_in(const std::filesystem::path& folder, std::string_view stem, std::string_view ext) {
    const auto taken = [](const std::filesystem::path& candidate) {
        struct stat st {};
        // Any lstat failure counts as free, not just a missing entry, so the search also ends when
        // the folder can't be reached.
        return ::lstat(candidate.c_str(), &st) == 0;
    };
    auto candidate = folder / (std::string(stem) + std::string(ext));
    for (std::uint64_t n = 2; taken(candidate); ++n)
        candidate = folder / (std::string(stem) + " " + std::to_string(n) + std::string(ext));
    return candidate;
}

std::expected<std::filesystem::path, ArchiveError> place_at_free_name(
    const std::filesystem::path& source, const std::filesystem::path& folder, std::string_view stem,
    std::string_view ext, const std::function<void(const std::filesystem::path&)>& before_placing) {
    for (int attempt = 0;; ++attempt) {
        const auto target = unique_path_in(folder, stem, ext);
        // Runs between the choice of the name and the rename, so a test can occupy the target at
        // just that moment.
        if (before_placing) before_placing(target);
        auto moved = fs::rename_no_replace(source, target);
        if (moved) return target;
        // Only a name taken in the meantime leads to another round; other failures return at once.
        // attempt starts at 0, so attempt + 1 is the number of renames tried so far.
        if (moved.error().kind != ErrorKind::AlreadyExists || attempt + 1 >= kPlacingTries)
            return std::unexpected(ArchiveError::from_io(std::move(moved.error())));
    }
}

std::expected<std::filesystem::path, ArchiveError> staging_folder_parent(const std::filesystem::path& path) {
    const auto refuse = [&] { return std::unexpected(ArchiveError::outside_destination(path.native())); };
    const auto name = plain_file_name(path);
    // The name is judged before the disk is touched, and a failed check gives the same refusal
    // whichever it was.
    if (!name || !is_valid_utf8(*name) || !name->starts_with('.') || name->find(kPartialMarker) == std::string::npos)
        return refuse();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return refuse();
    // The name is a plain last component, so dropping it leaves its folder.
    std::string_view text = path.native();
    while (text.ends_with('/') || text.ends_with("/.")) text.remove_suffix(text.ends_with('/') ? 1 : 2);
    // Trailing separators are gone by now: "/data/.x/./" was cut to "/data/.x/." and then to
    // "/data/.x", so this slash is the one in front of the name.
    const auto slash = text.rfind('/');
    // A bare name has no slash and lies in the current folder. For "/.x" the slash is at offset 0
    // and the parent text is empty, which has to become "/" and not an empty path.
    if (slash == std::string_view::npos) return std::filesystem::path(".");
    const std::string_view parent = text.substr(0, slash);
    return std::filesystem::path(parent.empty() ? std::string("/") : std::string(parent));
}

}  // namespace quillon::archive
