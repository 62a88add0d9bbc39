/*
 * Reads ZIP archives: opening one finds the end record at the tail of the file, follows it to the
 * central directory, and turns each record there into a ZipMember. Sizes, method and CRC come from
 * that directory; the local header serves just to find where a member's data starts. Opening a
 * member stacks readers, each pulling from the one below: the stored bytes, then decryption, then
 * a buffer and decoder, and a check of size and CRC on top. The readers share the open file but
 * each keeps its own position.
 */
#include "archive/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "archive/deflate64.h"
#include "archive/stream_decoders.h"
#include "archive/zip_crypto.h"
#include "core/utf8.h"

namespace quillon::archive {

namespace {

// Entry n belongs to byte 0x80 + n, so byte 0x82 gives 0x00E9. Lower bytes are ASCII and are not
// looked up here.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Builds the value byte by byte, so it works at any alignment and on any host: the bytes 34 12
// (hex) give 0x1234. The casts matter where char is signed, since a byte of 0xFF would otherwise
// count as -1. Nothing is checked here; the caller must have made sure that the bytes exist.
std::uint16_t le16(const char* p) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[1]) << 8);
}

std::uint32_t le32(const char* p) {
    // Each half is widened before the shift. A 16-bit value would be promoted to int, and shifting
    // 0x8000 or more by 16 would not fit there.
    return static_cast<std::uint32_t>(le16(p)) | static_cast<std::uint32_t>(le16(p + 2)) << 16;
}

std::uint64_t le64(const char* p) {
    return static_cast<std::uint64_t>(le32(p)) | static_cast<std::uint64_t>(le32(p + 4)) << 32;
}

ZipError io_error(int error_number) {
    return ZipError::from_io(SystemError::from_errno(error_number));
}

// Must agree with the switch in open_member, whose default branch decodes XZ: a method added here
// without a case there would be decoded as XZ. The AES marker method is absent on purpose, because
// read_extra_fields has already replaced it with the real one.
bool method_known(std::uint16_t method) {
    switch (method) {
        case zip::kMethodStored:
        case zip::kMethodDeflate:
        case zip::kMethodDeflate64:
        case zip::kMethodBzip2:
        case zip::kMethodLzma:
        case zip::kMethodZstd:
        case zip::kMethodXz:
            return true;
        default:
            return false;
    }
}

// Exactly the member's stored bytes, from where its data starts.
class MemberDataReader final : public ByteReader {
public:
    // The cursor must already stand at the first byte of the data, as data_start computes it.
    MemberDataReader(SharedFileCursor cursor, std::uint64_t size) : cursor_(std::move(cursor)), left_(size) {}

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (left_ == 0 || count == 0) return 0;
        // The minimum is taken in 64 bits and narrowed afterwards, so a member larger than size_t
        // is still read correctly. The limit also keeps the reader from running into the header of
        // the next member.
        auto got = cursor_.read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(count, left_)));
        if (!got) return got;
        // The file gave nothing although bytes are still due, which is an error and not a normal
        // end; otherwise a shortened archive would look like a shorter member.
        if (*got == 0)
            return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "The member's data ends early"));
        left_ -= *got;
        return got;
    }

private:
    SharedFileCursor cursor_;
    std::uint64_t left_;
};

// The member's decoded data, measured against its declared size as it comes and checked
// against its CRC-32 at its end.
class CheckedReader final : public ByteReader {
public:
    CheckedReader(std::unique_ptr<ByteReader> decoder, std::uint64_t declared, std::optional<std::uint32_t> crc)
        : decoder_(std::move(decoder)), declared_(declared), expected_crc_(crc) {}

    // Passes decoded bytes through while counting and summing them. The CRC is compared when the
    // decoder reports its end, so a caller has verified data only after reading up to the 0
    // result.
    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        // An empty request also makes a decoder return 0, which would be taken for the end below
        // and fail the checksum too early.
        if (count == 0) return 0;
        auto got = decoder_->read(buffer, count);
        if (!got) return got;
        if (*got == 0) {
            if (expected_crc_ && *expected_crc_ != crc_)
                return std::unexpected(ReadError::make(ReadErrorKind::InvalidData, "Invalid checksum"));
            return 0;
        }
        // seen_ never exceeds declared_, so the subtraction cannot wrap. With 10 bytes declared
        // and 8 seen, a read of 3 fails because 3 > 2. The check comes before the bytes are
        // counted or handed on, which stops a member that unpacks to more than it claims.
        if (*got > declared_ - seen_)
            return std::unexpected(
                ReadError::make(ReadErrorKind::InvalidData, "File is larger than its declared uncompressed size"));
        seen_ += *got;
        for (std::size_t done = 0; done < *got;) {
            // zlib takes the length as a 32-bit uInt, so a larger block is summed in steps of at
            // most 1 GiB; 3 GiB would take three.
            const auto step = static_cast<uInt>(std::min<std::size_t>(*got - done, 1u << 30));
            crc_ = static_cast<std::uint32_t>(::crc32(crc_, reinterpret_cast<const Bytef*>(buffer + done), step));
            done += step;
        }
        return got;
    }

private:
    std::unique_ptr<ByteReader> decoder_;
    std::uint64_t declared_;
    std::uint64_t seen_ = 0;
    std::optional<std::uint32_t> expected_crc_;
    std::uint32_t crc_ = 0;
};

// The ZIP64 extra field's values replace those of the record that are all ones, in order.
std::expected<void, ZipError> apply_zip64_extra(ZipMember& member, const char* data, std::size_t size) {
    std::size_t pos = 0;
    // Takes the next 8 bytes of the field and moves on, or leaves the value alone and returns
    // false when fewer remain.
    const auto take = [&](std::uint64_t& value) -> bool {
        if (pos + 8 > size) return false;
        value = le64(data + pos);
        pos += 8;
        return true;
    };
    // The value is taken only when the 32-bit field holds the marker, thanks to the short-circuit.
    // The order of these three checks is the order in the file: if just the offset is marked, the
    // first 8 bytes are the offset. A swap would put a size in the wrong place.
    if (member.uncompressed_size == 0xFFFFFFFF && !take(member.uncompressed_size))
        return std::unexpected(ZipError::invalid("Invalid ZIP64 extra field"));
    if (member.compressed_size == 0xFFFFFFFF && !take(member.compressed_size))
        return std::unexpected(ZipError::invalid("Invalid ZIP64 extra field"));
    if (member.local_header_offset == 0xFFFFFFFF && !take(member.local_header_offset))
        return std::unexpected(ZipError::invalid("Invalid ZIP64 extra field"));
    return {};
}

// Walks the fields, each a 2-byte id, a 2-byte length and that many bytes of data. The member's
// sizes, offset and method must be set before the call, since the ZIP64 and AES fields replace
// them. Unknown ids are skipped by their length, and fewer than 4 bytes at the end are ignored.
std::expected<void, ZipError> read_extra_fields(ZipMember& member, const char* data, std::size_t size) {
    bool aes_found = false;
    for (std::size_t pos = 0; pos + 4 <= size;) {
        const std::uint16_t id = le16(data + pos);
        const std::uint16_t length = le16(data + pos + 2);
        pos += 4;
        if (pos + length > size) break;  // a cut-off last field: ignored, as other readers do
        if (id == zip::kZip64ExtraId) {
            if (auto applied = apply_zip64_extra(member, data + pos, length); !applied) return applied;
        } else if (id == zip::kAesExtraId && member.method == zip::kMethodAes) {
            // The 7 bytes are the version (2), the letters AE (2), the strength (1) and the real
            // compression method (2).
            if (length < 7 || data[pos + 2] != 'A' || data[pos + 3] != 'E')
                return std::unexpected(ZipError::invalid("Invalid AES extra data field"));
            member.aes_version = le16(data + pos);
            member.aes_strength = static_cast<std::uint8_t>(data[pos + 4]);
            // From here on the member carries its real method, so open_member can pick a decoder
            // without knowing about the marker. A further AES field is then skipped by the
            // condition above, unless this one named the marker again.
            member.method = le16(data + pos + 5);
            aes_found = true;
        }
        pos += length;
    }
    // Without the field neither the key strength nor the real method is known, so the member could
    // not be decoded.
    if (member.method == zip::kMethodAes && !aes_found)
        return std::unexpected(ZipError::invalid("AES extra data field is missing"));
    if (aes_found && (member.aes_strength < 1 || member.aes_strength > 3))
        return std::unexpected(ZipError::invalid("Invalid AES encryption strength"));
    return {};
}

// Filled from the plain end record or, when there is one, from the ZIP64 record, so the code after
// it need not know which was used.
struct EndRecord {
    std::uint64_t entries = 0;
    std::uint64_t directory_size = 0;
    std::uint64_t directory_offset = 0;
    std::uint64_t directory_end = 0;  // where the central directory must end
};

std::expected<EndRecord, ZipError> read_end_record(SharedFileCursor& cursor) {
    const std::uint64_t file_size = cursor.file_size();
    // Also guarantees that tail_size is at least kEndSize, which the start of the search below
    // relies on.
    if (file_size < zip::kEndSize) return std::unexpected(ZipError::invalid("Could not find EOCD"));
    // The end record is followed by a comment of limited length, so this much of the tail is
    // enough to contain it.
    const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, zip::kEndSize + zip::kMaxCommentSize);
    std::vector<char> tail(tail_size);
    cursor.seek(file_size - tail_size);
    if (auto read = cursor.read_exact(tail.data(), tail.size(), "Could not find EOCD"); !read)
        return std::unexpected(std::move(read.error()));

    // The last end record whose comment reaches exactly or within the file's end.
    std::optional<std::size_t> found;
    // Starts at the last position where a whole record fits and goes down to 0; testing before the
    // decrement lets an unsigned index include 0. With a tail of 100 bytes and a record of 22 the
    // first position tried is 78.
    for (std::size_t pos = tail_size - zip::kEndSize + 1; pos-- > 0;) {
        if (le32(tail.data() + pos) != zip::kEndSignature) continue;
        // A signature may turn up by chance inside the comment. One whose comment would run past
        // the end of the file is passed over and the search goes on.
        if (pos + zip::kEndSize + le16(tail.data() + pos + 20) > tail_size) continue;
        found = pos;
        break;
    }
    if (!found) return std::unexpected(ZipError::invalid("Could not find EOCD"));
    const char* end = tail.data() + *found;
    const std::uint64_t end_offset = file_size - tail_size + *found;

    EndRecord record;
    const std::uint16_t disk = le16(end + 4);
    const std::uint16_t directory_disk = le16(end + 6);
    record.entries = le16(end + 10);
    record.directory_size = le32(end + 12);
    record.directory_offset = le32(end + 16);
    record.directory_end = end_offset;

    // A ZIP64 locator right before the end record points at the ZIP64 end record.
    if (end_offset >= zip::kZip64LocatorSize) {
        std::array<char, zip::kZip64LocatorSize> locator{};
        cursor.seek(end_offset - zip::kZip64LocatorSize);
        if (auto read = cursor.read_exact(locator.data(), locator.size(), "Could not find EOCD"); !read)
            return std::unexpected(std::move(read.error()));
        if (le32(locator.data()) == zip::kZip64LocatorSignature) {
            // The ZIP64 record must be on disk 0. A total of 0 disks is accepted as well as 1.
            if (le32(locator.data() + 4) != 0 || le32(locator.data() + 16) > 1)
                return std::unexpected(ZipError::unsupported("Multi-disk ZIP files are not supported"));
            const std::uint64_t zip64_offset = le64(locator.data() + 8);
            // The first test keeps the subtraction in the second from wrapping. Together they
            // demand that the whole record fits between its offset and the locator.
            if (zip64_offset > end_offset - zip::kZip64LocatorSize ||
                end_offset - zip::kZip64LocatorSize - zip64_offset < zip::kZip64EndSize)
                return std::unexpected(ZipError::invalid("Invalid ZIP64 EOCD locator"));
            std::array<char, zip::kZip64EndSize> zip64{};
            cursor.seek(zip64_offset);
            if (auto read = cursor.read_exact(zip64.data(), zip64.size(), "Invalid ZIP64 EOCD record"); !read)
                return std::unexpected(std::move(read.error()));
            if (le32(zip64.data()) != zip::kZip64EndSignature)
                return std::unexpected(ZipError::invalid("Invalid ZIP64 EOCD record"));
            if (le32(zip64.data() + 16) != 0 || le32(zip64.data() + 20) != 0)
                return std::unexpected(ZipError::unsupported("Multi-disk ZIP files are not supported"));
            // All values come from here, even those the plain record could hold. The directory
            // must now end where this record starts, not at the plain end record.
            record.entries = le64(zip64.data() + 32);
            record.directory_size = le64(zip64.data() + 40);
            record.directory_offset = le64(zip64.data() + 48);
            record.directory_end = zip64_offset;
            return record;
        }
    }
    // Tested only after the ZIP64 branch, which returns on its own: with a ZIP64 record the 16-bit
    // disk numbers may be filled with ones and would be mistaken for a split archive.
    if (disk != 0 || directory_disk != 0)
        return std::unexpected(ZipError::unsupported("Multi-disk ZIP files are not supported"));
    return record;
}

}  // namespace

// A backslash counts too, as some writers use it as separator. The test for an empty name must
// come first, because back() on an empty string is undefined.
bool ZipMember::is_folder() const {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// Gives the type and permission bits, or nothing when the archive stored none, which callers must
// tell apart from a mode of 0. The high byte of version_made_by selects how the attributes are
// read.
std::optional<std::uint32_t> ZipMember::unix_mode() const {
    if (external_attributes == 0) return std::nullopt;
    const std::uint32_t upper = external_attributes >> 16;
    switch (version_made_by >> 8) {
        case zip::kHostMsDos: {
            // DOS has no permissions, so a mode is made up from its folder bit 0x10 and read-only
            // bit 0x01. Read-only removes the write bits and keeps the type: 0100664 becomes
            // 0100444, and 040775 becomes 040555.
            std::uint32_t mode = (external_attributes & 0x10) != 0 ? 040775 : 0100664;
            if ((external_attributes & 0x01) != 0) mode &= 0140555;
            return mode;
        }
        default:
            // Unix and other systems keep Unix bits in the upper half; a writer that left
            // it empty stored no mode, not the mode 0.
            if (upper == 0) return std::nullopt;
            // Keeps the file type and the rwx bits and drops setuid, setgid and sticky: 0104755
            // becomes 0100755.
            return upper & 0xF1FF;
    }
}

// Goes by the bytes and not by the member's flags: valid UTF-8 is taken as it is, anything else is
// read as code page 437. Plain ASCII gives the same text either way.
std::string ZipMember::name_text() const {
    if (is_valid_utf8(name)) return name;
    return decode_cp437(name);
}

std::string decode_cp437(std::string_view bytes) {
    std::string text;
    // A lower bound, since each byte from 0x80 up becomes two or three bytes of UTF-8.
    text.reserve(bytes.size());
    for (const char c : bytes) {
        // Without the cast a signed char above 0x7F would be negative, pass the comparison below
        // and be copied unconverted.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80)
            text.push_back(c);
        else
            append_utf8(text, kCp437High[byte - 0x80]);
    }
    return text;
}

std::string ZipError::text() const {
    switch (kind) {
        case ZipErrorKind::Io:
            return io.text;
        case ZipErrorKind::InvalidArchive:
        case ZipErrorKind::UnsupportedArchive:
            return message;
        case ZipErrorKind::FileNotFound:
            return "specified file not found in archive";
        case ZipErrorKind::InvalidPassword:
            return "invalid password";
        case ZipErrorKind::UnsupportedMethod:
            return "Compression method not supported: " + std::to_string(method);
    }
    return message;
}

// Uses pread, which leaves the descriptor's own offset alone, so cursors on the same file do not
// disturb each other. It may return fewer bytes than asked, and returns 0 at the end of the file.
std::expected<std::size_t, ReadError> SharedFileCursor::read(char* buffer, std::size_t count) {
    if (!file_) return std::unexpected(ReadError::system(EBADF));
    while (true) {
        const ssize_t got = ::pread(file_->fd.get(), buffer, count, static_cast<off_t>(position_));
        if (got >= 0) {
            position_ += static_cast<std::uint64_t>(got);
            return static_cast<std::size_t>(got);
        }
        // A call interrupted by a signal has read nothing and is repeated; other errors go to the
        // caller, with the position unchanged.
        if (errno != EINTR) return std::unexpected(ReadError::system(errno));
    }
}

// Fills the whole buffer or fails, looping because a single read may fall short. A file that ends
// early counts as a damaged archive and is reported with short_text; a failed read stays an I/O
// error. After a failure the position may have moved, so callers seek before each use.
std::expected<void, ZipError> SharedFileCursor::read_exact(char* buffer, std::size_t count,
                                                           std::string_view short_text) {
    std::size_t done = 0;
    while (done < count) {
        auto got = read(buffer + done, count - done);
        if (!got) return std::unexpected(io_error(got.error().os_error));
        if (*got == 0) return std::unexpected(ZipError::invalid(std::string(short_text)));
        done += *got;
    }
    return {};
}

std::expected<ZipArchive, ZipError> ZipArchive::open(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) return std::unexpected(io_error(errno));
    return open(std::move(fd));
}

// Takes over the descriptor; on the early error paths it is closed as its owner goes out of scope.
// The size is measured once here, and later bounds checks rely on that value.
std::expected<ZipArchive, ZipError> ZipArchive::open(UniqueFd file) {
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::unexpected(io_error(errno));
    auto shared = std::make_shared<SharedFile>();
    shared->fd = std::move(file);
    shared->size = static_cast<std::uint64_t>(st.st_size);
    SharedFileCursor cursor(shared);

    auto end = read_end_record(cursor);
    if (!end) return std::unexpected(std::move(end.error()));
    // The offset is compared first so that the subtraction cannot wrap. The directory must lie
    // wholly before the end record, which also limits the buffer allocated below to the size of
    // the file.
    if (end->directory_offset > end->directory_end || end->directory_size > end->directory_end - end->directory_offset)
        return std::unexpected(ZipError::invalid("Invalid central directory size or offset"));
    // Each entry needs at least its fixed header, so a larger count cannot be true. Rejecting it
    // here keeps reserve from asking for memory that a forged count of billions would demand.
    if (end->entries > end->directory_size / zip::kCentralHeaderSize)
        return std::unexpected(ZipError::invalid("Invalid number of central directory entries"));

    std::vector<char> directory(static_cast<std::size_t>(end->directory_size));
    cursor.seek(end->directory_offset);
    if (auto read = cursor.read_exact(directory.data(), directory.size(), "Invalid central directory"); !read)
        return std::unexpected(std::move(read.error()));

    auto parsed = std::make_shared<Directory>();
    parsed->members.reserve(static_cast<std::size_t>(end->entries));
    std::size_t pos = 0;
    for (std::uint64_t n = 0; n < end->entries; ++n) {
        // Both tests run before any field is read: the fixed header must fit into what is left,
        // and the signature shows that the previous record's lengths led to the right place.
        if (pos + zip::kCentralHeaderSize > directory.size() ||
            le32(directory.data() + pos) != zip::kCentralHeaderSignature)
            return std::unexpected(ZipError::invalid("Invalid central directory header"));
        const char* header = directory.data() + pos;
        ZipMember member;
        member.version_made_by = le16(header + 4);
        member.flags = le16(header + 8);
        member.method = le16(header + 10);
        member.dos_time = le16(header + 12);
        member.dos_date = le16(header + 14);
        member.crc32 = le32(header + 16);
        member.compressed_size = le32(header + 20);
        member.uncompressed_size = le32(header + 24);
        const std::size_t name_size = le16(header + 28);
        const std::size_t extra_size = le16(header + 30);
        const std::size_t comment_size = le16(header + 32);
        member.external_attributes = le32(header + 38);
        member.local_header_offset = le32(header + 42);
        const std::size_t record_size = zip::kCentralHeaderSize + name_size + extra_size + comment_size;
        // The three lengths are 16-bit values, so the sum cannot overflow. The check must precede
        // the reading of name and extra fields, which lie behind the fixed header.
        if (pos + record_size > directory.size())
            return std::unexpected(ZipError::invalid("Invalid central directory header"));
        member.name.assign(header + zip::kCentralHeaderSize, name_size);
        if (auto extra = read_extra_fields(member, header + zip::kCentralHeaderSize + name_size, extra_size); !extra)
            return std::unexpected(std::move(extra.error()));
        // Runs after the extra fields because they set aes_version. AES wins when it is present;
        // the encryption flag alone means the older ZipCrypto.
        if ((member.flags & zip::kFlagEncrypted) != 0 || member.aes_version != 0)
            member.encryption = member.aes_version != 0 ? ZipEncryption::Aes : ZipEncryption::ZipCrypto;
        parsed->members.push_back(std::move(member));
        pos += record_size;
    }
    return ZipArchive(std::move(parsed), std::move(cursor));
}

// Finds the first data byte through the member's local header and checks that the compressed data
// fits into the file. It moves the archive's own cursor, so callers seek again afterwards.
std::expected<std::uint64_t, ZipError> ZipArchive::data_start(std::size_t index) {
    if (index >= size()) return std::unexpected(ZipError{ZipErrorKind::FileNotFound, {}, {}, 0});
    const ZipMember& entry = member(index);
    std::array<char, zip::kLocalHeaderSize> header{};
    cursor_.seek(entry.local_header_offset);
    if (auto read = cursor_.read_exact(header.data(), header.size(), "Invalid local file header"); !read)
        return std::unexpected(std::move(read.error()));
    if (le32(header.data()) != zip::kLocalHeaderSignature)
        return std::unexpected(ZipError::invalid("Invalid local file header"));
    // The local name and extra lengths are used because the extra field may differ from the one in
    // the directory. A header at 1000 with a name of 8 and an extra field of 20 bytes gives 1000 +
    // 30 + 8 + 20 = 1058. The header was just read at that offset, so the offset lies inside the
    // file and the sum cannot wrap.
    const std::uint64_t start =
        entry.local_header_offset + zip::kLocalHeaderSize + le16(header.data() + 26) + le16(header.data() + 28);
    if (start > file_size() || entry.compressed_size > file_size() - start)
        return std::unexpected(ZipError::invalid("The member's data lies beyond the end of the archive"));
    return start;
}

// Returns the bytes as they lie in the file, with no decryption, decoding or CRC check, so they
// are the content only for a stored, unencrypted member. All of it is held in memory; data_start
// has limited the size to that of the file.
std::expected<std::string, ZipError> ZipArchive::read_stored(std::size_t index) {
    auto start = data_start(index);
    if (!start) return std::unexpected(std::move(start.error()));
    std::string data(static_cast<std::size_t>(member(index).compressed_size), '\0');
    cursor_.seek(*start);
    if (auto read =
            cursor_.read_exact(data.data(), data.size(), "The member's data lies beyond the end of the archive");
        !read)
        return std::unexpected(std::move(read.error()));
    return data;
}

// Refuses what cannot be decoded before it asks for a password, so nobody is asked for one in
// vain. The reader it returns reports later errors, such as a wrong checksum, from its read calls.
std::expected<std::unique_ptr<ByteReader>, ZipError> ZipArchive::open_member(std::size_t index,
                                                                             std::optional<std::string_view> password) {
    auto start = data_start(index);
    if (!start) return std::unexpected(std::move(start.error()));
    const ZipMember& entry = member(index);
    const std::uint64_t data_offset = *start;

    if ((entry.flags & zip::kFlagStrongEncryption) != 0)
        return std::unexpected(ZipError::unsupported("Strong encryption is not supported"));
    if (!method_known(entry.method))
        return std::unexpected(ZipError{ZipErrorKind::UnsupportedMethod, {}, {}, entry.method});
    // The decryption branches below dereference the password and depend on this test. An empty
    // password counts as given.
    if (entry.encrypted() && !password)
        return std::unexpected(ZipError::unsupported(std::string(kPasswordRequiredText)));

    // Gets a cursor of its own, so several members can be read in turn while the archive's cursor
    // moves elsewhere.
    std::unique_ptr<ByteReader> reader =
        std::make_unique<MemberDataReader>(SharedFileCursor(cursor_.shared(), data_offset), entry.compressed_size);
    std::uint64_t encoded_size = entry.compressed_size;
    if (entry.encryption == ZipEncryption::ZipCrypto) {
        // The byte that a right password must reproduce. With a data descriptor the CRC was not
        // yet known when the encryption header was written, so the high byte of the time takes its
        // place: a dos_time of 0x6A3C gives 0x6A.
        const auto check = static_cast<std::uint8_t>((entry.flags & zip::kFlagDataDescriptor) != 0 ? entry.dos_time >> 8
                                                                                                   : entry.crc32 >> 24);
        auto decrypted = open_zipcrypto(std::move(reader), *password, check);
        if (!decrypted) return std::unexpected(std::move(decrypted.error()));
        reader = std::move(*decrypted);
        // The encryption header is not part of the encoded data. The minimum avoids wrapping for a
        // member shorter than that header; the result only sizes the buffer below.
        encoded_size -= std::min<std::uint64_t>(encoded_size, zip::kZipCryptoHeaderSize);
    } else if (entry.encryption == ZipEncryption::Aes) {
        auto decrypted = open_winzip_aes(std::move(reader), entry.compressed_size, *password, entry.aes_strength);
        if (!decrypted) return std::unexpected(std::move(decrypted.error()));
        reader = std::move(*decrypted);
    }

    if (entry.method != zip::kMethodStored) {
        // A small member needs no large read buffer.
        const auto capacity =
            static_cast<std::size_t>(std::clamp<std::uint64_t>(encoded_size, 4096, BufferedReader::kCapacity));
        auto buffered = std::make_unique<BufferedReader>(std::move(reader), capacity);
        switch (entry.method) {
            case zip::kMethodDeflate:
                reader = make_deflate_decoder(std::move(buffered));
                break;
            case zip::kMethodDeflate64:
                reader = make_deflate64_decoder(std::move(buffered));
                break;
            case zip::kMethodBzip2:
                reader = make_bzip2_decoder(std::move(buffered));
                break;
            case zip::kMethodLzma:
                // This decoder is also told the size and whether the stream carries an end marker,
                // since a raw LZMA stream without one does not show where it ends.
                reader = make_zip_lzma_decoder(std::move(buffered), entry.uncompressed_size,
                                               (entry.flags & zip::kFlagLzmaEndMarker) != 0);
                break;
            case zip::kMethodZstd:
                reader = make_zstd_decoder(std::move(buffered));
                break;
            // Only XZ can arrive here, because method_known has turned away everything that has no
            // case above.
            default:
                reader = make_xz_decoder(std::move(buffered));
                break;
        }
    }
    // AE-2 leaves the CRC out; its authentication code stands for it.
    const bool crc_kept = !(entry.encryption == ZipEncryption::Aes && entry.aes_version == 2);
    // Wraps stored members too, so size and CRC are checked the same way for each method.
    return std::make_unique<CheckedReader>(std::move(reader), entry.uncompressed_size,
                                           crc_kept ? std::optional<std::uint32_t>(entry.crc32) : std::nullopt);
}

}  // namespace quillon::archive
