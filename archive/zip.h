#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/byte_reader.h"
#include "core/sys/system_error.h"
#include "core/sys/unique_fd.h"
#include "fs/dir_fd.h"

// The ZIP container: the records and numbers of its format, shared by the reader here and
// the writer, and the reader. The reader parses the end record (with the ZIP64 locator and
// record) and the central directory once; copies of an opened archive share that parse and
// the open file, and read members through positional reads at their own position, so that
// several threads take members out of one archive at once.
namespace quillon::archive {

namespace zip {

inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
inline constexpr std::uint32_t kEndSignature = 0x06054B50;
inline constexpr std::uint32_t kZip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50;
inline constexpr std::uint32_t kDataDescriptorSignature = 0x08074B50;

inline constexpr std::size_t kLocalHeaderSize = 30;
inline constexpr std::size_t kCentralHeaderSize = 46;
inline constexpr std::size_t kEndSize = 22;
inline constexpr std::size_t kZip64EndSize = 56;
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kMaxCommentSize = 0xFFFF;

// Extra fields.
inline constexpr std::uint16_t kZip64ExtraId = 0x0001;
inline constexpr std::uint16_t kAesExtraId = 0x9901;

// General-purpose flags.
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kFlagLzmaEndMarker = 0x0002;
inline constexpr std::uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr std::uint16_t kFlagUtf8Name = 0x0800;

// Compression methods.
inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflate = 8;
inline constexpr std::uint16_t kMethodDeflate64 = 9;
inline constexpr std::uint16_t kMethodBzip2 = 12;
inline constexpr std::uint16_t kMethodLzma = 14;
inline constexpr std::uint16_t kMethodZstd = 93;
inline constexpr std::uint16_t kMethodXz = 95;
// WinZip AES: the real method is in the AES extra field.
inline constexpr std::uint16_t kMethodAes = 99;

// Systems that made a member (the high byte of "version made by").
inline constexpr std::uint8_t kHostMsDos = 0;
inline constexpr std::uint8_t kHostUnix = 3;

// Bytes a ZipCrypto member's data starts with.
inline constexpr std::size_t kZipCryptoHeaderSize = 12;
// The password check value and authentication code around a WinZip AES member's data.
inline constexpr std::size_t kAesVerifierSize = 2;
inline constexpr std::size_t kAesAuthCodeSize = 10;
inline constexpr unsigned kAesKeyRounds = 1000;

}  // namespace zip

enum class ZipEncryption : std::uint8_t { None, ZipCrypto, Aes };

// One member as its central-directory record describes it.
struct ZipMember {
    std::string name;  // the stored bytes
    std::uint16_t version_made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;  // the compression method (for AES, the one inside)
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t uncompressed_size = 0;
    std::uint64_t local_header_offset = 0;
    std::uint32_t external_attributes = 0;
    ZipEncryption encryption = ZipEncryption::None;
    std::uint8_t aes_strength = 0;  // 1, 2, 3: AES-128, -192, -256
    std::uint16_t aes_version = 0;  // 1 (AE-1, the CRC is kept) or 2 (AE-2)

    bool encrypted() const { return encryption != ZipEncryption::None; }
    // The stored name ends with "/" or "\".
    bool is_folder() const;
    // The Unix type and permission bits the attributes give for the system that made
    // the member, set-id and sticky bits cleared; nothing when they give none.
    std::optional<std::uint32_t> unix_mode() const;
    // The stored name as text: the bytes when they are valid UTF-8, else read as CP437.
    std::string name_text() const;
};

// The stored bytes of a name read as code page 437, the ZIP format's own.
std::string decode_cp437(std::string_view bytes);

// How the reader failed.
enum class ZipErrorKind : std::uint8_t {
    Io,
    InvalidArchive,      // the file is not a sound ZIP archive; `message` says why
    UnsupportedArchive,  // a sound archive the reader cannot read; `message` says why
    FileNotFound,        // no member of that index
    InvalidPassword,
    UnsupportedMethod,  // `method`
};

struct ZipError {
    ZipErrorKind kind = ZipErrorKind::InvalidArchive;
    std::string message;
    SystemError io;
    std::uint16_t method = 0;

    static ZipError invalid(std::string message) { return {ZipErrorKind::InvalidArchive, std::move(message), {}, 0}; }
    static ZipError unsupported(std::string message) {
        return {ZipErrorKind::UnsupportedArchive, std::move(message), {}, 0};
    }
    static ZipError from_io(SystemError error) { return {ZipErrorKind::Io, {}, std::move(error), 0}; }

    // The reader's own words for the failure.
    std::string text() const;
};

// The message of an archive that needs a password it was not given.
inline constexpr std::string_view kPasswordRequiredText = "Password required to decrypt file";

// An open file read by several readers at once, and its size when it was opened.
struct SharedFile {
    UniqueFd fd;
    std::uint64_t size = 0;
};

// A reader of a shared open file with a read position of its own: every read is a
// positional read there, which then moves on.
class SharedFileCursor final : public ByteReader {
public:
    SharedFileCursor() = default;
    explicit SharedFileCursor(std::shared_ptr<const SharedFile> file, std::uint64_t position = 0)
        : file_(std::move(file)), position_(position) {}

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override;
    // Reads exactly `count` bytes; the file ending before them is InvalidArchive
    // `short_text`.
    std::expected<void, ZipError> read_exact(char* buffer, std::size_t count, std::string_view short_text);

    void seek(std::uint64_t position) { position_ = position; }
    std::uint64_t position() const { return position_; }
    std::uint64_t file_size() const { return file_ ? file_->size : 0; }
    const std::shared_ptr<const SharedFile>& shared() const { return file_; }

private:
    std::shared_ptr<const SharedFile> file_;
    std::uint64_t position_ = 0;
};

// An opened ZIP archive. Copies are cheap: they share the parsed directory and the open
// file, and each reads through a cursor of its own.
class ZipArchive {
public:
    // Opens the file and reads its end record and central directory.
    static std::expected<ZipArchive, ZipError> open(const std::filesystem::path& path);
    static std::expected<ZipArchive, ZipError> open(UniqueFd file);

    std::size_t size() const { return directory_->members.size(); }
    const ZipMember& member(std::size_t index) const { return directory_->members[index]; }
    std::uint64_t file_size() const { return cursor_.file_size(); }

    // The decoded data of member `index`, checked at its end against its CRC-32 (and,
    // for AES, its authentication code); more data than its declared size fails at once.
    // The password is used only when the member is encrypted; an encrypted member opened
    // without one fails with kPasswordRequiredText, a refused password InvalidPassword.
    std::expected<std::unique_ptr<ByteReader>, ZipError> open_member(std::size_t index,
                                                                     std::optional<std::string_view> password);

    // The data of member `index` as it lies in the archive (still compressed, and
    // encrypted when it is), for copying it into another archive unchanged.
    std::expected<std::string, ZipError> read_stored(std::size_t index);

private:
    struct Directory {
        std::vector<ZipMember> members;
    };

    // Where member `index`'s data starts, after its local header.
    std::expected<std::uint64_t, ZipError> data_start(std::size_t index);

    ZipArchive(std::shared_ptr<const Directory> directory, SharedFileCursor cursor)
        : directory_(std::move(directory)), cursor_(std::move(cursor)) {}

    std::shared_ptr<const Directory> directory_;
    SharedFileCursor cursor_;
};

}  // namespace quillon::archive
