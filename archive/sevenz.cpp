#include "archive/sevenz.h"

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
#include "fs/dir_fd.h"

namespace quillon::archive {

namespace {

constexpr std::array<std::uint8_t, 6> kSignature{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t kSignatureHeaderBytes = 32;

std::uint64_t le64(const std::uint8_t* p) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Checks the signature header of the first volume against the set's total size: a
// directory that lies beyond the data found is an unfinished download.
std::expected<void, ArchiveError> check_signature_header(const std::vector<std::filesystem::path>& volumes) {
    UniqueFd fd(::open(volumes.front().c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(errno)));
    std::array<std::uint8_t, kSignatureHeaderBytes> head{};
    std::size_t filled = 0;
    while (filled < head.size()) {
        const ssize_t got = ::read(fd.get(), head.data() + filled, head.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(errno)));
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    if (filled < head.size() || std::memcmp(head.data(), kSignature.data(), kSignature.size()) != 0)
        return std::unexpected(ArchiveError::not_an_archive());
    if (::crc32(0, head.data() + 12, 20) != le32(head.data() + 8))
        return std::unexpected(ArchiveError::damaged("start header CRC mismatch"));
    std::uint64_t total = 0;
    for (const auto& volume : volumes) {
        struct stat st {};
        if (::stat(volume.c_str(), &st) != 0)
            return std::unexpected(ArchiveError::from_io(SystemError::from_errno(errno)));
        total += static_cast<std::uint64_t>(st.st_size);
    }
    const std::uint64_t offset = le64(head.data() + 12);
    const std::uint64_t size = le64(head.data() + 20);
    if (offset > total || size > total - offset || kSignatureHeaderBytes > total - offset - size)
        return std::unexpected(ArchiveError::truncated());
    return {};
}

bool path_exists(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::vector<std::filesystem::path> seven_z_volume_set(const std::filesystem::path& archive_path) {
    std::vector<std::filesystem::path> volumes{archive_path};
    const std::string name = archive_path.filename().native();
    if (!name.ends_with(".001")) return volumes;
    const std::string stem = name.substr(0, name.size() - 3);
    for (unsigned number = 2;; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03u", number);
        const std::filesystem::path next = archive_path.parent_path() / (stem + digits);
        if (!path_exists(next)) break;
        volumes.push_back(next);
    }
    return volumes;
}

std::expected<ExtractRun, ArchiveError> extract_7z(const ExtractContext& context) {
    ListedArchive archive{ListedFormat::SevenZ, seven_z_volume_set(context.archive_path)};
    if (auto checked = check_signature_header(archive.volumes); !checked)
        return std::unexpected(std::move(checked.error()));
    return extract_listed_archive(context, archive);
}

}  // namespace quillon::archive
