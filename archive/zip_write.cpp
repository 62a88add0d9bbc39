/*
 * Writes ZIP archives, with ZIP64 and AES fields where a member needs them, in two ways that share
 * the header functions. write_zip streams entries from disk to a FileWriter: a local header, then
 * the data, then for files the header again with the final CRC and sizes. ZipBuilder collects an
 * archive in memory, where the sizes are known before the header is made. Both keep a
 * PendingMember for each member, because the central directory repeats its record, with its
 * offset, after all the data. end_records then closes the archive.
 */
#include "archive/zip_write.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "archive/zip.h"
#include "archive/zip_crypto.h"
#include "core/datetime.h"
#include "core/utf8.h"
#include "fs/system_calls.h"

namespace quillon::archive {

namespace {

// The most that one read takes in. Cancellation is looked at once per step, and a step's size fits
// the uInt in which zlib counts.
constexpr std::size_t kCopyStepBytes = 1024 * 1024;
// In a 32-bit header field this value means that the real one is in the ZIP64 field. A size of
// exactly 0xFFFFFFFF therefore has to move there too, which is why the comparisons use >=.
constexpr std::uint32_t kAll32 = 0xFFFFFFFF;
constexpr std::uint16_t kAll16 = 0xFFFF;
// Made on Unix by a writer of version 6.3.
constexpr std::uint16_t kVersionMadeBy = (zip::kHostUnix << 8) | 63;
// Versions a reader needs, as ten times the major number plus the minor: 45 is 4.5. A member gets
// the highest that its features ask for.
constexpr std::uint16_t kVersionStored = 10;
constexpr std::uint16_t kVersionDeflate = 20;
constexpr std::uint16_t kVersionZip64 = 45;
constexpr std::uint16_t kVersionAes = 51;
constexpr std::uint32_t kDosFolderAttribute = 0x10;
// Files shorter than this are encrypted as AE-2, which leaves their CRC out: a CRC of so
// few bytes would tell too much about them.
constexpr std::uint64_t kAe2Below = 20;
constexpr std::size_t kAesExtraSize = 11;
constexpr std::size_t kZip64LocalExtraSize = 20;

// Little-endian byte by byte, whatever the machine's own order: 0x1234 goes out as 34 12. Higher
// bits are dropped, so larger values must be capped or moved to a ZIP64 field first.
void put16(std::string& out, std::uint64_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, value & 0xFFFFFFFF);
    put32(out, value >> 32);
}

// Whether a member of `size` bytes may store 4 GiB or more: deflate can add a little to
// data that does not compress, and encryption adds its header and code. Such members get
// ZIP64 sizes in their local header up front, which cannot grow once written.
bool may_need_zip64(std::uint64_t size, bool encrypted) {
    const std::uint64_t worst =
        size + (size >> 12) + (size >> 14) + (size >> 25) + 64 +
        (encrypted ? ZipAesWriter::kSaltSize + zip::kAesVerifierSize + zip::kAesAuthCodeSize : 0);
    // The estimate errs on the large side, since an unneeded ZIP64 field costs 20 bytes while a
    // missing one fails the run. A file 1 MiB short of 4 GiB (4293918720 bytes) gets 1048320 +
    // 262080 + 127 + 64 added, which passes the limit.
    return size >= kAll32 || worst >= kAll32;
}

// The failure of the writer itself, as the user reads it.
ArchiveError archive_error_from_zip(std::string text) {
    return ArchiveError::damaged(std::move(text));
}

// One member as it goes into the archive: its central record, and what its local header
// needs beyond it.
struct PendingMember {
    ZipMember record;
    std::uint16_t version_needed = kVersionStored;
    // Must be settled before the local header is first written, because it makes that header 20
    // bytes longer.
    bool zip64_local = false;  // the local header carries ZIP64 sizes
};

// The AES extra field: version, vendor "AE", strength, the method inside.
void put_aes_extra(std::string& out, const PendingMember& member) {
    put16(out, zip::kAesExtraId);
    // The bytes that follow: two each for version and vendor, one for strength, two for the
    // method.
    put16(out, 7);
    put16(out, member.record.aes_version);
    out += "AE";
    out.push_back(static_cast<char>(member.record.aes_strength));
    put16(out, member.record.method);
}

// The header of an AES member names AES as its method; the one its data was compressed with stands
// in the AES extra field.
std::uint16_t stored_method(const ZipMember& record) {
    return record.encryption == ZipEncryption::Aes ? zip::kMethodAes : record.method;
}

// The record itself keeps the real CRC; only what goes into the archive is 0 for AE-2, in the
// local header, the central header and a descriptor alike.
std::uint32_t stored_crc(const ZipMember& record) {
    return record.encryption == ZipEncryption::Aes && record.aes_version == 2 ? 0 : record.crc32;
}

// Called twice for a file of write_zip, first with CRC and sizes still 0, then with the final
// ones. Both results must be equally long, or the second would run into the data. They are,
// because the length depends on the name, zip64_local and the encryption alone, and these are set
// before the first call.
std::string local_header(const PendingMember& member) {
    const ZipMember& r = member.record;
    std::string extra;
    if (member.zip64_local) {
        put16(extra, zip::kZip64ExtraId);
        put16(extra, 16);
        // The uncompressed size comes first here, while the fixed fields below start with the
        // compressed one.
        put64(extra, r.uncompressed_size);
        put64(extra, r.compressed_size);
    }
    if (r.encryption == ZipEncryption::Aes) put_aes_extra(extra, member);
    std::string out;
    put32(out, zip::kLocalHeaderSignature);
    put16(out, member.version_needed);
    put16(out, r.flags);
    put16(out, stored_method(r));
    put16(out, r.dos_time);
    put16(out, r.dos_date);
    put32(out, stored_crc(r));
    put32(out, member.zip64_local ? kAll32 : r.compressed_size);
    put32(out, member.zip64_local ? kAll32 : r.uncompressed_size);
    put16(out, r.name.size());
    put16(out, extra.size());
    out += r.name;
    out += extra;
    return out;
}

std::string central_header(const PendingMember& member) {
    const ZipMember& r = member.record;
    // Values that do not fit 32 bits (and the sizes of a member whose local header has
    // ZIP64 sizes) move to the ZIP64 field, in the format's order.
    const bool big_sizes = member.zip64_local || r.uncompressed_size >= kAll32 || r.compressed_size >= kAll32;
    const bool big_offset = r.local_header_offset >= kAll32;
    std::string extra;
    if (big_sizes || big_offset) {
        put16(extra, zip::kZip64ExtraId);
        // A small member that starts past 4 GiB has just the offset here (8 bytes), a huge one
        // near the start has both sizes (16), and a huge one further on has all three values (24).
        put16(extra, (big_sizes ? 16 : 0) + (big_offset ? 8 : 0));
        if (big_sizes) {
            put64(extra, r.uncompressed_size);
            put64(extra, r.compressed_size);
        }
        if (big_offset) put64(extra, r.local_header_offset);
    }
    if (r.encryption == ZipEncryption::Aes) put_aes_extra(extra, member);
    std::string out;
    put32(out, zip::kCentralHeaderSignature);
    put16(out, r.version_made_by);
    // This can be higher than in the local header: a small deflated member at offset 5 GiB says 20
    // there and 45 here, because only the central record holds the offset.
    put16(out, std::max(member.version_needed, (big_sizes || big_offset) ? kVersionZip64 : std::uint16_t{0}));
    put16(out, r.flags);
    put16(out, stored_method(r));
    put16(out, r.dos_time);
    put16(out, r.dos_date);
    put32(out, stored_crc(r));
    put32(out, big_sizes ? kAll32 : r.compressed_size);
    put32(out, big_sizes ? kAll32 : r.uncompressed_size);
    put16(out, r.name.size());
    put16(out, extra.size());
    put16(out, 0);  // comment
    put16(out, 0);  // disk
    put16(out, 0);  // internal attributes
    put32(out, r.external_attributes);
    put32(out, big_offset ? kAll32 : r.local_header_offset);
    out += r.name;
    out += extra;
    return out;
}

// The result has to be written directly behind the central directory, since the position of the
// ZIP64 record is worked out as the directory's offset plus its size.
std::string end_records(std::uint64_t count, std::uint64_t directory_offset, std::uint64_t directory_size) {
    std::string out;
    const bool zip64 = count >= kAll16 || directory_offset >= kAll32 || directory_size >= kAll32;
    if (zip64) {
        const std::uint64_t record_offset = directory_offset + directory_size;
        put32(out, zip::kZip64EndSignature);
        // The record's length as the format counts it, without the 12 bytes of the signature and
        // of this field.
        put64(out, zip::kZip64EndSize - 12);
        put16(out, kVersionMadeBy);
        put16(out, kVersionZip64);
        // The number of this disk and of the one where the directory starts; the archive is a
        // single file, so both are 0.
        put32(out, 0);
        put32(out, 0);
        put64(out, count);
        put64(out, count);
        put64(out, directory_size);
        put64(out, directory_offset);
        put32(out, zip::kZip64LocatorSignature);
        put32(out, 0);
        put64(out, record_offset);
        put32(out, 1);
    }
    put32(out, zip::kEndSignature);
    put16(out, 0);
    put16(out, 0);
    // Capped values send the reader to the ZIP64 record: 70000 members show as 65535 here and as
    // 70000 there. The count appears twice, for this disk and for the whole archive.
    put16(out, std::min<std::uint64_t>(count, kAll16));
    put16(out, std::min<std::uint64_t>(count, kAll16));
    put32(out, std::min<std::uint64_t>(directory_size, kAll32));
    put32(out, std::min<std::uint64_t>(directory_offset, kAll32));
    put16(out, 0);
    return out;
}

// Raw deflate at one level, kept for all members of an archive and reset between them.
class Deflater {
public:
    ~Deflater() {
        // Only a stream that deflateInit2 has set up may be ended.
        if (started_) ::deflateEnd(&stream_);
    }

    bool start(int level) {
        // Negative window bits ask for raw deflate, without zlib's own header and checksum, which
        // is the form a ZIP member holds.
        started_ = ::deflateInit2(&stream_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        return started_;
    }
    // Keeps the level and the memory but forgets the data seen so far, so each member can be
    // decompressed without the ones before it.
    void reset() { ::deflateReset(&stream_); }

    // Compresses `data` (the member's last when `finish`), handing each piece made to
    // `emit`, which may change it in place.
    template <typename Emit>
    std::expected<void, SystemError> run(char* data, std::size_t size, bool finish, Emit&& emit) {
        // `data` must stay in place until the call returns, and `size` must fit uInt;
        // write_file_data passes 1 MiB at most.
        stream_.next_in = reinterpret_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
        while (true) {
            stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
            stream_.avail_out = static_cast<uInt>(out_.size());
            const int result = ::deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) return std::unexpected(SystemError::make(ErrorKind::Other, "deflate failed"));
            const std::size_t made = out_.size() - stream_.avail_out;
            if (made > 0)
                if (auto emitted = emit(out_.data(), made); !emitted) return emitted;
            // The last call goes on until zlib reports the end of the stream. Others stop when the
            // input is used up and output room is left; a full output buffer may mean that more is
            // waiting, so the loop goes round again. If nothing was waiting, that round makes 0
            // bytes and ends here.
            if (finish ? result == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) return {};
        }
    }

private:
    z_stream stream_{};
    bool started_ = false;
    std::vector<char> out_ = std::vector<char>(256 * 1024);  // on the heap: jobs run on worker threads
};

// Borrows everything from write_zip and owns nothing. One buffer and one compressor serve all
// members in turn, so only one member can be in progress at a time. `deflater` is empty when the
// level is Store.
struct MemberWriter {
    FileWriter& out;
    CompressProgress& progress;
    const std::atomic<bool>& cancel;
    std::optional<Deflater>& deflater;
    char* buffer;  // 1 MiB
};

// Writes the data of one file member from the open `fd`; fills in the record's CRC and
// sizes. Its stored bytes go through `aes` when given.
std::expected<void, ArchiveError> write_file_data(MemberWriter& w, int fd, const ArchiveEntry& entry, ZipMember& record,
                                                  ZipAesWriter* aes) {
    const auto io = [](SystemError error) { return std::unexpected(ArchiveError::from_io(std::move(error))); };
    std::uint64_t stored = 0;
    // The way out for all member data, compressed or not. Encryption comes last and changes the
    // bytes in place without changing their number, so `size` holds for both the count and the
    // write.
    const auto emit = [&](char* data, std::size_t size) -> std::expected<void, SystemError> {
        if (aes != nullptr && !aes->encrypt(data, size))
            return std::unexpected(SystemError::make(ErrorKind::Other, "AES encryption failed"));
        stored += size;
        return w.out.write(std::string_view(data, size));
    };
    if (aes != nullptr) {
        // The header of the AES data (salt and password verifier) lies between the local header
        // and the data, and counts as part of the compressed size, as the authentication code at
        // the end does.
        if (auto written = w.out.write(aes->header()); !written) return io(std::move(written.error()));
        stored += aes->header().size();
    }
    const bool deflate = record.method == zip::kMethodDeflate;
    if (deflate) w.deflater->reset();
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    while (true) {
        if (w.cancel.load()) return io(cancelled_error());
        const ssize_t got = ::read(fd, w.buffer, kCopyStepBytes);
        if (got < 0) {
            // A signal interrupted the read before it brought any data, so it is simply tried
            // again.
            if (errno == EINTR) continue;
            return io(SystemError::last_os_error());
        }
        const auto count = static_cast<std::size_t>(got);
        w.progress.bytes_done.fetch_add(count);
        if (count > 0) {
            // Taken before the data goes on, because the CRC is that of the plain bytes, and emit
            // encrypts a stored member inside this same buffer.
            crc = static_cast<std::uint32_t>(::crc32(crc, reinterpret_cast<const Bytef*>(w.buffer), count));
            size += count;
            notify_after_read(entry.source, size);
        }
        // A read of 0 bytes is the end of the file. The deflater needs one more call then, to give
        // out what it still holds and its closing block, so even an empty file has some compressed
        // data. A stored member has nothing left to write.
        std::expected<void, SystemError> step;
        if (deflate)
            step = w.deflater->run(w.buffer, count, count == 0, emit);
        else if (count > 0)
            step = emit(w.buffer, count);
        if (!step) return io(std::move(step.error()));
        if (count == 0) break;
    }
    if (aes != nullptr) {
        // The code covers all the encrypted data, so it can be made only after the last emit.
        auto code = aes->finish();
        if (!code) return std::unexpected(archive_error_from_zip("AES authentication code failed"));
        if (auto written = w.out.write(*code); !written) return io(std::move(written.error()));
        stored += code->size();
    }
    record.crc32 = crc;
    // The sizes come from what was really read and written, not from entry.size, so they are right
    // for a file that changed after it was listed.
    record.uncompressed_size = size;
    record.compressed_size = stored;
    return {};
}

}  // namespace

// Returns the date in the upper 16 bits and the time in the lower. 2024-03-15 12:30:45 UTC gives
// 44 << 9 | 3 << 5 | 15 = 0x586F and 12 << 11 | 30 << 5 | 22 = 0x63D6, together 0x586F63D6.
// Seconds are halved to fit five bits, so an odd second is lost.
std::uint32_t dos_date_time(std::int64_t seconds, std::int64_t now) {
    // The year has seven bits counted from 1980, so 2107 is the last that fits. A time outside
    // falls back to `now`, and if that is outside too, to the first day of 1980.
    const auto in_range = [](const std::optional<DateTime>& t) { return t && t->year >= 1980 && t->year <= 2107; };
    auto when = utc_datetime_of(seconds);
    if (!in_range(when)) when = utc_datetime_of(now);
    if (!in_range(when)) when = DateTime{1980, 1, 1, 0, 0, 0};
    const std::uint32_t date = static_cast<std::uint32_t>(((when->year - 1980) << 9) | (when->month << 5) | when->day);
    const std::uint32_t time =
        static_cast<std::uint32_t>((when->hour << 11) | (when->minute << 5) | (when->second / 2));
    return date << 16 | time;
}

std::expected<void, ArchiveError> write_zip(const std::vector<ArchiveEntry>& entries, CompressProgress& progress,
                                            const std::atomic<bool>& cancel, const std::optional<std::string>& password,
                                            CompressLevel level, FileWriter& out) {
    const auto io = [](SystemError error) { return std::unexpected(ArchiveError::from_io(std::move(error))); };
    // An empty password counts as none. With a password, only file members are encrypted; folders
    // and symlinks are written as they are.
    const bool encrypted = password && !password->empty();
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Indexed by the numeric value of CompressLevel, so a level added there needs its entry here
    // in the same place.
    static constexpr int kDeflateLevels[] = {0, 1, 6, 9, 9};
    std::optional<Deflater> deflater;
    if (level != CompressLevel::Store) {
        deflater.emplace();
        if (!deflater->start(kDeflateLevels[static_cast<int>(level)]))
            return std::unexpected(archive_error_from_zip("can't set up the deflate compressor"));
    }
    const std::unique_ptr<char[]> buffer(new char[kCopyStepBytes]);
    MemberWriter w{out, progress, cancel, deflater, buffer.get()};

    std::vector<PendingMember> members;
    members.reserve(entries.size());
    for (const auto& entry : entries) {
        if (cancel.load()) return std::unexpected(ArchiveError::cancelled());
        PendingMember member;
        ZipMember& r = member.record;
        r.version_made_by = kVersionMadeBy;
        const std::uint32_t when = dos_date_time(entry.modified ? entry.modified->seconds : now, now);
        r.dos_date = static_cast<std::uint16_t>(when >> 16);
        r.dos_time = static_cast<std::uint16_t>(when & 0xFFFF);
        // The slash at the end is what marks a member as a folder in a ZIP archive.
        r.name = entry.kind == ArchiveEntryKind::Folder ? entry.name + "/" : entry.name;
        // Names that are not UTF-8 keep their bytes, without the flag that would call them UTF-8.
        if (is_valid_utf8(r.name)) r.flags |= zip::kFlagUtf8Name;
        // Must be read before the header is written: the overwrite below and the central directory
        // both rely on it.
        r.local_header_offset = out.position();
        r.method = zip::kMethodStored;

        UniqueFd file;
        std::optional<ZipAesWriter> aes;
        switch (entry.kind) {
            case ArchiveEntryKind::Folder:
                // The upper 16 bits hold the Unix mode with its file type, the low byte the MS-DOS
                // attributes. A folder with permissions 0755 gives 0x41ED0010.
                r.external_attributes = ((040000u | entry.permissions) << 16) | kDosFolderAttribute;
                break;
            case ArchiveEntryKind::Symlink:
                r.external_attributes = (0120000u | entry.permissions) << 16;
                // The data of a symlink is its target path. Its CRC and size are known here, so
                // its header is final at once and is not overwritten later.
                r.crc32 = static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(entry.target.data()),
                                                             static_cast<uInt>(entry.target.size())));
                r.compressed_size = r.uncompressed_size = entry.target.size();
                break;
            case ArchiveEntryKind::File: {
                r.external_attributes = (0100000u | entry.permissions) << 16;
                member.version_needed = kVersionStored;
                if (level != CompressLevel::Store) {
                    r.method = zip::kMethodDeflate;
                    member.version_needed = kVersionDeflate;
                }
                if (encrypted) {
                    std::array<unsigned char, ZipAesWriter::kSaltSize> salt{};
                    // Each file gets a fresh salt, so the same password leads to different keys
                    // for different files.
                    if (auto filled = fs::fill_random(salt.data(), salt.size()); !filled)
                        return io(std::move(filled.error()));
                    auto started = ZipAesWriter::start(*password, salt);
                    if (!started) return std::unexpected(archive_error_from_zip(started.error().text()));
                    aes.emplace(std::move(*started));
                    r.flags |= zip::kFlagEncrypted;
                    r.encryption = ZipEncryption::Aes;
                    r.aes_strength = ZipAesWriter::kStrength;
                    r.aes_version = entry.size < kAe2Below ? 2 : 1;
                    member.version_needed = kVersionAes;
                }
                if (may_need_zip64(entry.size, encrypted)) {
                    member.zip64_local = true;
                    member.version_needed = std::max(member.version_needed, kVersionZip64);
                }
                // Opened before the header goes out, so a file that can't be opened leaves nothing
                // of itself in the output. O_NOFOLLOW makes the open fail if the path has become a
                // symlink since it was listed.
                file.reset(::open(entry.source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
                if (!file) return io(SystemError::last_os_error());
                break;
            }
        }

        // The local header goes first with what is known, and is completed once the
        // data is written; its length does not change.
        if (auto written = out.write(local_header(member)); !written) return io(std::move(written.error()));
        if (entry.kind == ArchiveEntryKind::Symlink) {
            if (auto written = out.write(entry.target); !written) return io(std::move(written.error()));
        } else if (file) {
            if (auto data = write_file_data(w, file.get(), entry, r, aes ? &*aes : nullptr); !data) return data;
            file.reset();
            // The header on disk has no room for ZIP64 sizes and can't be lengthened with data
            // behind it, so growth past the estimate ends the run.
            if (!member.zip64_local && (r.uncompressed_size >= kAll32 || r.compressed_size >= kAll32))
                return std::unexpected(archive_error_from_zip("a file grew past 4 GiB while it was being archived"));
            if (auto patched = out.overwrite(r.local_header_offset, local_header(member)); !patched)
                return io(std::move(patched.error()));
        }
        members.push_back(std::move(member));
        progress.items_done.fetch_add(1);
    }

    // The directory starts right behind the last member. With no entries it is empty, and the end
    // records alone make up the archive.
    const std::uint64_t directory_offset = out.position();
    for (const auto& member : members)
        if (auto written = out.write(central_header(member)); !written) return io(std::move(written.error()));
    const std::uint64_t directory_size = out.position() - directory_offset;
    if (auto written = out.write(end_records(members.size(), directory_offset, directory_size)); !written)
        return io(std::move(written.error()));
    if (auto flushed = out.flush(); !flushed) return io(std::move(flushed.error()));
    return {};
}

namespace {

// A valid MS-DOS date and time: month 1-12, day 1-31, hour below 24, minute below 60,
// seconds (counted in twos) below 60.
bool valid_dos_time(std::uint16_t date, std::uint16_t time) {
    // The month's four bits can hold 0 and 13 to 15, and the day's five bits can hold 0, so a date
    // field of 0 is turned down. Seconds values of 30 and 31 would mean 60 and 62.
    const unsigned month = (date >> 5) & 0x0F;
    const unsigned day = date & 0x1F;
    return month >= 1 && month <= 12 && day >= 1 && (time >> 11) < 24 && ((time >> 5) & 0x3F) < 60 &&
           (time & 0x1F) < 30;
}

std::uint16_t version_needed_for(const ZipMember& record) {
    std::uint16_t needed = kVersionStored;
    switch (record.method) {
        case zip::kMethodStored:
            break;
        case zip::kMethodDeflate:
            needed = kVersionDeflate;
            break;
        case zip::kMethodDeflate64:
            needed = 21;
            break;
        case zip::kMethodBzip2:
            needed = 46;
            break;
        default:
            needed = 63;
            break;
    }
    // Raises the version where AES asks for more, but keeps a higher one: deflate with AES gives
    // 51, a method that needs 63 stays at 63.
    if (record.encryption == ZipEncryption::Aes) needed = std::max(needed, kVersionAes);
    return needed;
}

}  // namespace

struct ZipBuilder::Members {
    std::vector<PendingMember> list;
};

ZipBuilder::ZipBuilder() : members_(std::make_unique<Members>()) {}
// Defined here, where Members is complete, because the unique_ptr needs the whole type to delete
// it.
ZipBuilder::~ZipBuilder() = default;

std::expected<void, ArchiveError> ZipBuilder::add_deflated(std::string_view name, std::string_view data,
                                                           std::int64_t modified) {
    PendingMember member;
    ZipMember& r = member.record;
    r.name = std::string(name);
    r.version_made_by = kVersionMadeBy;
    if (is_valid_utf8(r.name)) r.flags |= zip::kFlagUtf8Name;
    r.method = zip::kMethodDeflate;
    member.version_needed = kVersionDeflate;
    r.external_attributes = (0100644u) << 16;
    // With the same time as its own fallback, an unusable one becomes 1980. The clock is not read,
    // so the same calls give the same archive.
    const std::uint32_t when = dos_date_time(modified, modified);
    r.dos_date = static_cast<std::uint16_t>(when >> 16);
    r.dos_time = static_cast<std::uint16_t>(when & 0xFFFF);
    r.crc32 = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    r.uncompressed_size = data.size();

    z_stream stream{};
    if (::deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::unexpected(archive_error_from_zip("can't set up the deflate compressor"));
    // deflateBound gives the largest size the result can have, so one call with Z_FINISH is enough
    // and anything but Z_STREAM_END is a failure.
    std::string packed(::deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const int result = ::deflate(&stream, Z_FINISH);
    // Cut to the real length. The stream is then ended before the result is looked at, so that
    // both ways out free it.
    packed.resize(stream.total_out);
    ::deflateEnd(&stream);
    if (result != Z_STREAM_END) return std::unexpected(archive_error_from_zip("deflate failed"));
    r.compressed_size = packed.size();
    if (r.compressed_size >= kAll32 || r.uncompressed_size >= kAll32) {
        member.zip64_local = true;
        member.version_needed = kVersionZip64;
    }

    // Nothing was added to the archive until here, so a failure above leaves the builder as it
    // was.
    r.local_header_offset = out_.size();
    out_ += local_header(member);
    out_ += packed;
    members_->list.push_back(std::move(member));
    return {};
}

// Takes over a member's stored bytes without compressing them again. Method, flags, CRC, sizes and
// encryption come from the source's record; the offset, the needed version and a time that is not
// valid are made anew. Reading comes first, so a failed read adds nothing.
std::expected<void, ZipError> ZipBuilder::copy_stored(ZipArchive& source, std::size_t index, std::int64_t now) {
    auto data = source.read_stored(index);
    if (!data) return std::unexpected(std::move(data.error()));
    PendingMember member;
    member.record = source.member(index);
    ZipMember& r = member.record;
    if (!valid_dos_time(r.dos_date, r.dos_time)) {
        const std::uint32_t when = dos_date_time(now, now);
        r.dos_date = static_cast<std::uint16_t>(when >> 16);
        r.dos_time = static_cast<std::uint16_t>(when & 0xFFFF);
    }
    member.version_needed = version_needed_for(r);
    if (r.compressed_size >= kAll32 || r.uncompressed_size >= kAll32) {
        member.zip64_local = true;
        member.version_needed = std::max(member.version_needed, kVersionZip64);
    }
    r.local_header_offset = out_.size();
    out_ += local_header(member);
    out_ += *data;
    // The local header holds the sizes and CRC; a descriptor still follows when the
    // flags announce one, as the member's readers (and its encryption check) expect.
    if ((r.flags & zip::kFlagDataDescriptor) != 0) {
        // With signature and CRC the descriptor is 16 bytes long, or 24 with ZIP64, where each
        // size takes 8 bytes instead of 4. Its form must match the local header, so both go by
        // zip64_local.
        put32(out_, zip::kDataDescriptorSignature);
        put32(out_, stored_crc(r));
        if (member.zip64_local) {
            put64(out_, r.compressed_size);
            put64(out_, r.uncompressed_size);
        } else {
            put32(out_, r.compressed_size);
            put32(out_, r.uncompressed_size);
        }
    }
    members_->list.push_back(std::move(member));
    return {};
}

// Appends the directory and the end records and hands the archive over. The list and the buffer
// are left empty, so members added later start a new archive at offset 0.
std::string ZipBuilder::finish() {
    const std::uint64_t directory_offset = out_.size();
    for (const auto& member : members_->list) out_ += central_header(member);
    const std::uint64_t directory_size = out_.size() - directory_offset;
    out_ += end_records(members_->list.size(), directory_offset, directory_size);
    members_->list.clear();
    return std::exchange(out_, std::string());
}

}  // namespace quillon::archive
