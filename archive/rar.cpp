/*
 * Reads just enough of a RAR archive's headers to decide whether it can be extracted, gathers the
 * files of its volume set and leaves the unpacking to extract_listed_archive. extract_rar is the
 * entry: volume_facts picks a walker by the signature, and rar4_facts or rar5_facts steps from
 * header to header, skipping member data, and fills a VolumeFacts. Encryption the walk meets and
 * an absent next volume are thus reported before anything is unpacked. A walker that meets a
 * header it can't read stops and returns what it has learned so far, so here only the first header
 * decides whether the archive counts as damaged.
 */
#include "archive/rar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "archive/listed_archive.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"

namespace quillon::archive {

namespace {

constexpr std::array<std::uint8_t, 7> kRar4Signature{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
// The first six bytes equal those of kRar4Signature and the seventh differs, so a file can match
// only one of the two.
constexpr std::array<std::uint8_t, 8> kRar5Signature{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
// Headers are walked only this far into a volume; past it libarchive reports what it finds.
constexpr int kHeaderWalkLimit = 100'000;

// What the headers of one volume say about the set and its encryption.
struct VolumeFacts {
    // Stays false when the walk ends before the first header is verified; extract_rar reports that
    // as damage for the first volume.
    bool main_header_ok = false;  // the first header is a main header with a good CRC
    bool volume_set = false;      // the main header marks a volume of a set
    bool encrypted = false;       // the headers, or a member's data, are encrypted
    // extract_rar judges only the last volume found by this, since in earlier ones it is expected.
    bool more_follow = false;     // a member or the end record continues in a next volume
};

// Reads the file with pread; a short read is the end.
class VolumeFile {
public:
    explicit VolumeFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}

    bool ok() const { return static_cast<bool>(fd_); }

    // Fills the whole buffer or returns false. pread may deliver fewer bytes than asked, so the
    // loop goes on where the last call stopped. False covers an I/O error as well as the end of
    // the file, and the buffer may then be partly written.
    bool read_at(std::uint64_t offset, void* buffer, std::size_t count) const {
        auto* out = static_cast<char*>(buffer);
        while (count > 0) {
            const ssize_t got = ::pread(fd_.get(), out, count, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            out += got;
            offset += static_cast<std::uint64_t>(got);
            count -= static_cast<std::size_t>(got);
        }
        return true;
    }

    // Allocates `count` bytes before reading, so callers have to bound a count taken from the
    // file: a RAR 4 header size has 16 bits, and rar5_facts caps its size at 2 MiB.
    std::optional<std::string> bytes_at(std::uint64_t offset, std::size_t count) const {
        std::string bytes(count, '\0');
        if (!read_at(offset, bytes.data(), count)) return std::nullopt;
        return bytes;
    }

private:
    UniqueFd fd_;
};

std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint32_t crc_of(std::string_view bytes) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// A RAR 4 header starts with a 2-byte CRC, a type byte, 2 bytes of flags and a 2-byte size that
// counts from the CRC on.
VolumeFacts rar4_facts(const VolumeFile& file) {
    VolumeFacts facts;
    std::uint64_t offset = kRar4Signature.size();
    for (int count = 0; count < kHeaderWalkLimit; ++count) {
        // Seven fixed bytes, plus four for the length of the data behind the header, read only
        // when the flags announce it.
        std::array<std::uint8_t, 11> head{};
        if (!file.read_at(offset, head.data(), 7)) break;
        const std::uint8_t type = head[2];
        const std::uint16_t flags = le16(&head[3]);
        const std::uint16_t size = le16(&head[5]);
        // A size of 0 would keep the walk at the same offset, and one below 2 would wrap size - 2U
        // further down.
        if (size < 7) break;
        std::uint64_t add = 0;
        if ((flags & 0x8000) != 0) {
            if (!file.read_at(offset + 7, &head[7], 4)) break;
            add = le32(&head[7]);
        }
        if (count == 0) {
            // The stored CRC is the low 16 bits of a CRC-32 that starts at the type byte, hence
            // the two bytes skipped.
            const auto header = file.bytes_at(offset + 2, size - 2U);
            if (type != 0x73 || !header || (crc_of(*header) & 0xFFFF) != le16(&head[0])) return facts;
            facts.main_header_ok = true;
            facts.volume_set = (flags & 0x0001) != 0;
            // Encrypted headers.
            if ((flags & 0x0080) != 0) {
                facts.encrypted = true;
                return facts;
            }
        } else if (type == 0x74) {
            if ((flags & 0x0004) != 0) facts.encrypted = true;
            if ((flags & 0x0002) != 0) facts.more_follow = true;
        } else if (type == 0x7B) {
            if ((flags & 0x0001) != 0) facts.more_follow = true;
            break;
        }
        // A 13-byte header at 7 without data leads to 20; a 40-byte header there with 1000 bytes
        // of data leads to 1060.
        offset += size + add;
    }
    return facts;
}

// A variable-length integer of RAR 5 at `offset`; advances it.
std::optional<std::uint64_t> read_vint(const VolumeFile& file, std::uint64_t& offset) {
    // Each byte gives seven bits, lowest first, and a set top bit means another byte follows: 0x85
    // 0x01 is 5 + (1 << 7) = 133.
    std::uint64_t value = 0;
    // The shifts 0 to 63 allow ten bytes; if the tenth still announces another, the integer is
    // refused.
    for (int shift = 0; shift < 64; shift += 7) {
        std::uint8_t byte = 0;
        if (!file.read_at(offset++, &byte, 1)) return std::nullopt;
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

// Whether the extra area [at, end) of a file header holds an encryption record.
bool has_encryption_record(const VolumeFile& file, std::uint64_t at, std::uint64_t end) {
    while (at < end) {
        const auto size = read_vint(file, at);
        // The size counts from the type field on, so it is held against what is left after the
        // size itself.
        if (!size || *size == 0 || *size > end - at) return false;
        // Worked out before the type is read, because read_vint moves `at`.
        const std::uint64_t next = at + *size;
        const auto type = read_vint(file, at);
        if (!type) return false;
        if (*type == 1) return true;
        at = next;
    }
    return false;
}

// A RAR 5 header is a 4-byte CRC followed by variable-length integers: size, type, flags, then the
// fields the flags announce. They have to be read in this order, since each read_vint leaves `at`
// on the next one.
VolumeFacts rar5_facts(const VolumeFile& file) {
    VolumeFacts facts;
    std::uint64_t offset = kRar5Signature.size();
    for (int count = 0; count < kHeaderWalkLimit; ++count) {
        std::uint8_t crc_bytes[4];
        if (!file.read_at(offset, crc_bytes, 4)) break;
        std::uint64_t at = offset + 4;
        const auto size = read_vint(file, at);
        if (!size || *size == 0 || *size > (2U << 20)) break;
        // The size counts from here: for a header at 8 with a one-byte size field holding 10, body
        // is 13 and end is 23.
        const std::uint64_t body = at;
        const std::uint64_t end = body + *size;
        const auto type = read_vint(file, at);
        const auto flags = read_vint(file, at);
        if (!type || !flags) break;
        std::uint64_t extra = 0;
        if ((*flags & 0x1) != 0) {
            const auto value = read_vint(file, at);
            // The extra area is part of the header, so this keeps end - extra from falling before
            // body.
            if (!value || *value > *size) break;
            extra = *value;
        }
        std::uint64_t data = 0;
        if ((*flags & 0x2) != 0) {
            const auto value = read_vint(file, at);
            if (!value) break;
            data = *value;
        }
        if (count == 0) {
            // The CRC covers the size field too, so the checked bytes begin right behind the CRC.
            const auto header = file.bytes_at(offset + 4, static_cast<std::size_t>(end - offset - 4));
            if (*type != 1 || !header || crc_of(*header) != le32(crc_bytes)) return facts;
            facts.main_header_ok = true;
            const auto archive_flags = read_vint(file, at);
            if (!archive_flags) break;
            facts.volume_set = (*archive_flags & 0x1) != 0;
        } else if (*type == 4) {
            // Encrypted headers.
            facts.encrypted = true;
            return facts;
        } else if (*type == 2) {
            if ((*flags & 0x10) != 0) facts.more_follow = true;
            // The extra area is the tail of the header: with end 100 and extra 20 it is [80, 100).
            if (extra > 0 && has_encryption_record(file, end - extra, end)) facts.encrypted = true;
        } else if (*type == 5) {
            const auto end_flags = read_vint(file, at);
            if (end_flags && (*end_flags & 0x1) != 0) facts.more_follow = true;
            break;
        }
        // `data` can be any 64-bit value, and a wrapped sum would send the walk backwards.
        if (data > UINT64_MAX - end) break;
        offset = end + data;
    }
    return facts;
}

// Nothing means that the file can't be opened, has fewer than eight bytes or carries neither
// signature; extract_rar uses path_exists to tell an absent file from the rest.
std::optional<VolumeFacts> volume_facts(const std::filesystem::path& path) {
    VolumeFile file(path);
    if (!file.ok()) return std::nullopt;
    std::array<std::uint8_t, 8> signature{};
    if (!file.read_at(0, signature.data(), signature.size())) return std::nullopt;
    if (std::memcmp(signature.data(), kRar5Signature.data(), kRar5Signature.size()) == 0) return rar5_facts(file);
    if (std::memcmp(signature.data(), kRar4Signature.data(), kRar4Signature.size()) == 0) return rar4_facts(file);
    return std::nullopt;
}

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `text` is folded, so `tail` has to be given in lower case.
bool ends_with_nocase(std::string_view text, std::string_view tail) {
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (lower(text[text.size() - tail.size() + i]) != tail[i]) return false;
    return true;
}

}  // namespace

// Looks only forward from `first` and stops at the first gap: starting at name.part3.rar leaves
// out parts 1 and 2. `old_style` has no effect on a name of the partN form.
std::vector<std::filesystem::path> rar_volume_set(const std::filesystem::path& first, bool old_style) {
    std::vector<std::filesystem::path> volumes{first};
    const std::string name = first.filename().native();
    const std::filesystem::path folder = first.parent_path();
    if (!ends_with_nocase(name, ".rar")) return volumes;
    const std::string stem = name.substr(0, name.size() - 4);
    // name.partN.rar
    std::size_t digits = 0;
    while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' && stem[stem.size() - 1 - digits] <= '9')
        ++digits;
    const std::string before = stem.substr(0, stem.size() - digits);
    // At most nine digits, so stoul can't overflow even a 32-bit unsigned long.
    if (digits > 0 && digits < 10 && ends_with_nocase(before, ".part")) {
        unsigned long number = std::stoul(stem.substr(stem.size() - digits));
        while (true) {
            // The width is a minimum: part09 is followed by part10, and so is part9.
            std::string text = std::to_string(++number);
            if (text.size() < digits) text.insert(0, digits - text.size(), '0');
            // Reuses the extension as written, so x.part1.RAR leads to x.part2.RAR.
            const std::filesystem::path next = folder / (before + text + name.substr(name.size() - 4));
            if (!path_exists(next)) break;
            volumes.push_back(next);
        }
        return volumes;
    }
    if (!old_style) return volumes;
    // Ends after .r99, which makes at most 101 files with the first.
    for (int number = 0; number < 100; ++number) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".r%02d", number);
        const std::filesystem::path next = folder / (stem + suffix);
        if (!path_exists(next)) break;
        volumes.push_back(next);
    }
    return volumes;
}

std::expected<ExtractRun, ArchiveError> extract_rar(const ExtractContext& context) {
    const auto facts = volume_facts(context.archive_path);
    if (!facts) {
        if (!path_exists(context.archive_path))
            return std::unexpected(ArchiveError::from_io(SystemError::from_errno(ENOENT)));
        return std::unexpected(ArchiveError::not_an_archive());
    }
    if (!facts->main_header_ok) return std::unexpected(ArchiveError::damaged("Archive header damaged"));
    if (facts->encrypted) return std::unexpected(ArchiveError::unsupported("encrypted RAR archives"));

    ListedArchive archive{ListedFormat::Rar, {context.archive_path}};
    if (facts->volume_set) {
        archive.volumes = rar_volume_set(context.archive_path, true);
        // Members of later volumes may be encrypted too.
        std::optional<VolumeFacts> last = facts;
        for (std::size_t index = 1; index < archive.volumes.size(); ++index) {
            last = volume_facts(archive.volumes[index]);
            if (last && last->encrypted) return std::unexpected(ArchiveError::unsupported("encrypted RAR archives"));
        }
        // `last` now describes the final volume found. If three volumes exist and the third says
        // that more follow, the fourth is absent; a final file that can't be read as RAR gives the
        // same error.
        if (!last || last->more_follow)
            return std::unexpected(
                ArchiveError::from_io(SystemError::make(ErrorKind::NotFound, "Could not open next volume")));
    }
    return extract_listed_archive(context, archive);
}

}  // namespace quillon::archive
