#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_reader.h"
#include "archive/error.h"

// The 7z container: the signature header, plain and encoded headers, pack streams,
// folders with their coders, substreams and file records, and the decoding of a folder
// into the data of its members. Encryption is AES-256 with the SHA-256 key derivation.
namespace quillon::archive::sevenz {

// Bytes at given offsets of the archive: one file, a volume set read as one, or memory.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    virtual std::uint64_t size() const = 0;
    // Reads exactly `count` bytes at `offset`; a failure or a short read is the error.
    virtual std::expected<void, ReadError> read_at(std::uint64_t offset, void* buffer, std::size_t count) const = 0;
};

// The files of a volume set, opened for the life of the source.
std::expected<std::unique_ptr<ArchiveSource>, ArchiveError> open_volumes(
    const std::vector<std::filesystem::path>& volumes);
// The archive held in `bytes`.
std::unique_ptr<ArchiveSource> memory_source(std::string bytes);

// Method ids, as stored, read as a big-endian number.
inline constexpr std::uint64_t kMethodCopy = 0x00;
inline constexpr std::uint64_t kMethodDelta = 0x03;
inline constexpr std::uint64_t kMethodLzma = 0x030101;
inline constexpr std::uint64_t kMethodLzma2 = 0x21;
inline constexpr std::uint64_t kMethodAes = 0x06F10701;

struct Coder {
    std::uint64_t method = 0;
    std::uint32_t inputs = 1;
    std::uint32_t outputs = 1;
    std::string properties;
};

struct Folder {
    std::vector<Coder> coders;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bind_pairs;  // (input, output)
    std::vector<std::uint64_t> packed_inputs;                         // coder inputs fed by pack streams
    std::vector<std::uint64_t> unpack_sizes;                          // one per coder output
    std::optional<std::uint32_t> crc;
    std::uint64_t first_pack_stream = 0;
    std::uint64_t substreams = 1;

    // The size of the folder's final output.
    std::uint64_t unpack_size() const;
    bool encrypted() const;
};

struct FileRecord {
    std::string name;  // UTF-8, invalid UTF-16 replaced
    bool has_stream = true;
    bool is_folder = false;
    bool is_anti = false;
    std::optional<std::uint32_t> attributes;
    std::optional<std::uint64_t> mtime;  // FILETIME: 100 ns steps since 1601
    std::uint64_t size = 0;
    std::optional<std::uint32_t> crc;
};

struct Archive {
    std::uint64_t pack_position = 0;  // of the first pack stream, from the start of the file
    std::vector<std::uint64_t> pack_sizes;
    std::vector<std::uint64_t> pack_offsets;
    std::vector<Folder> folders;
    std::vector<FileRecord> files;
    bool header_encrypted = false;

    bool encrypted() const;
};

// The name of a method our decoder lacks, for Unsupported; nothing when every coder of
// `folder` can be decoded.
std::optional<std::string> unsupported_method(const Folder& folder);
// A stored cycles power above this is refused.
inline constexpr unsigned kMaxCyclesPower = 24;

// Reads the archive's directory. NotAnArchive without the signature, Truncated when the
// directory lies beyond the data, NeedsPassword for an encrypted directory without a
// password, WrongPassword when it does not decode with the one given.
std::expected<Archive, ArchiveError> read_archive(const ArchiveSource& source,
                                                  const std::optional<std::string>& password,
                                                  const std::atomic<bool>& cancel);

// The decoded data of folder `index`, front to back, its CRC checked at the end when one
// is stored.
std::expected<std::unique_ptr<ByteReader>, ArchiveError> open_folder(const ArchiveSource& source,
                                                                     const Archive& archive, std::size_t index,
                                                                     const std::optional<std::string>& password,
                                                                     const std::atomic<bool>& cancel);

// The AES-256 key of `password` with `salt` over 2^power SHA-256 rounds; nothing when
// the cancel flag was raised meanwhile.
std::optional<std::array<std::uint8_t, 32>> derive_key(std::string_view password_utf8, std::string_view salt,
                                                       unsigned power, const std::atomic<bool>& cancel);

// Text as 7z stores names and as the key derivation takes passwords: UTF-16LE, each
// ill-formed UTF-8 subpart as U+FFFD.
std::string utf16le(std::string_view utf8);

}  // namespace quillon::archive::sevenz
