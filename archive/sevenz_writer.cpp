/*
 * Builds the archive front to back: 32 zero bytes, one folder for each link and each non-empty
 * file, the compressed header, and a small plain header that describes it. The real start header
 * then goes over the zeros, because it holds an offset and checksums known only at the end. Data
 * runs from FolderEncoder, which compresses, through FolderSink, which encrypts when there is a
 * password, into the FileWriter, and each stage counts its bytes on the way. write_folder collects
 * those counts in a WrittenFolder. The header ties files to folders by order alone, so both lists
 * must grow in the order of the entries.
 */
#include "archive/sevenz_writer.h"

#include <fcntl.h>
#include <lzma.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "archive/sevenz_reader.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "fs/system_calls.h"

namespace quillon::archive {

namespace {

// 8 bytes of signature and version, a 4-byte CRC, then 20 bytes of offset, size and CRC. write_7z
// reserves this many bytes and later overwrites exactly as many.
constexpr std::size_t kStartHeaderBytes = 32;
// Room for one round of encoder output. FolderEncoder::run empties it into the sink and goes round
// again whenever it fills.
constexpr std::size_t kOutStep = 64 * 1024;

// The encoder values a level sets on top of a liblzma preset. A depth of 0 lets liblzma choose the
// search depth itself.
struct LevelSettings {
    std::uint32_t preset;
    std::uint32_t dictionary;
    lzma_mode mode;
    lzma_match_finder finder;
    std::uint32_t nice;
    std::uint32_t depth;
};

// Every level leads to LZMA2. Store too goes through the encoder, with the cheapest match finder
// here and a 256 KiB dictionary.
LevelSettings settings_of(CompressLevel level) {
    constexpr std::uint32_t kKiB = 1024;
    constexpr std::uint32_t kMiB = 1024 * 1024;
    switch (level) {
        case CompressLevel::Store:
            return {0, 256 * kKiB, LZMA_MODE_FAST, LZMA_MF_HC3, 128, 4};
        case CompressLevel::Fast:
            return {1, 1 * kMiB, LZMA_MODE_FAST, LZMA_MF_HC4, 128, 8};
        case CompressLevel::Normal:
            return {5, 8 * kMiB, LZMA_MODE_NORMAL, LZMA_MF_BT4, 32, 0};
        case CompressLevel::Best:
            return {7, 16 * kMiB, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0};
        case CompressLevel::Ultra:
            return {9, 64 * kMiB, LZMA_MODE_NORMAL, LZMA_MF_BT4, 64, 0};
    }
    // Reached for a value outside the enumerators; it gets the same settings as Normal.
    return {5, 8 * kMiB, LZMA_MODE_NORMAL, LZMA_MF_BT4, 32, 0};
}

// The preset fills the whole structure, so it has to come before the single fields, which would
// otherwise be overwritten.
lzma_options_lzma lzma2_options(CompressLevel level) {
    const LevelSettings settings = settings_of(level);
    lzma_options_lzma options{};
    ::lzma_lzma_preset(&options, settings.preset);
    options.dict_size = settings.dictionary;
    options.mode = settings.mode;
    options.mf = settings.finder;
    options.nice_len = settings.nice;
    options.depth = settings.depth;
    // LZMA2 accepts lc and lp only up to a sum of 4; here the sum is 3.
    options.lc = 3;
    options.lp = 0;
    options.pb = 2;
    return options;
}

ArchiveError io(SystemError error) {
    return ArchiveError::from_io(std::move(error));
}

// 300 needs one extra byte, as it is at least 2^7 but below 2^14. The first byte is the marker
// 0x80 with the high part 300 >> 8 = 1, so 0x81, and 0x2C follows. Values below 128 are a single
// byte.
void put_number(std::string& out, std::uint64_t value) {
    // The 7z variable-length number: leading one bits of the first byte count the bytes
    // that follow.
    int extra = 0;
    while (extra < 8 && value >= (1ULL << (7 * (extra + 1)))) ++extra;
    // From 2^56 on the first byte has no room for value bits and all eight bytes follow. This case
    // must leave early, since the shift by 8 * extra below would be 64 bits, which is undefined.
    if (extra == 8) {
        out.push_back(static_cast<char>(0xFF));
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return;
    }
    // The value is below 2^(7 * (extra + 1)), so what is left after the shift fits in the 7 -
    // extra bits under the marker and its zero bit.
    const auto high = static_cast<std::uint8_t>(value >> (8 * extra));
    const auto marker = static_cast<std::uint8_t>(0xFF00 >> extra);
    out.push_back(static_cast<char>(marker | high));
    for (int i = 0; i < extra; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Fixed-width little-endian number. Bits above `bytes` bytes are dropped, so the caller picks a
// width that holds the value.
void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Packs the bits with the first one at the top of the byte: 1, 0, 1 becomes 0xA0. A last byte that
// is not full is padded with zero bits, and an empty vector adds nothing.
void put_bits(std::string& out, const std::vector<bool>& bits) {
    std::uint8_t current = 0;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) current |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        if (i % 8 == 7) {
            out.push_back(static_cast<char>(current));
            current = 0;
        }
    }
    if (bits.size() % 8 != 0) out.push_back(static_cast<char>(current));
}

// Continues a running CRC-32: start with 0 and pass each result to the next call. The length
// reaches zlib as a 32-bit count, so one call takes less than 4 GiB.
std::uint32_t crc_update(std::uint32_t crc, std::string_view data) {
    return static_cast<std::uint32_t>(
        ::crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The encryption of one archive: its key, salt and IV.
struct Encryption {
    std::array<std::uint8_t, 32> key{};
    std::string salt;
    std::string iv;

    // The properties of the AES coder, from which a reader derives the key again. The first byte
    // is 0xC0, for salt and IV present, with the power 19, so 0xD3. The second holds both sizes
    // less one, 0xFF for 16 and 16. Each size must therefore lie between 1 and 16.
    std::string properties() const {
        std::string props;
        props.push_back(static_cast<char>(0xC0 | kSevenZCyclesPower));
        props.push_back(static_cast<char>(((salt.size() - 1) << 4) | (iv.size() - 1)));
        return props + salt + iv;
    }
};

// The bottom of a folder's chain: AES-256-CBC from the archive's IV, the last block
// filled with zeros, into the output file.
class FolderSink {
public:
    // Both the writer and the encryption are borrowed and must outlive the sink. A null encryption
    // makes it a counting pass-through.
    FolderSink(FileWriter& out, const Encryption* encryption) : out_(out), encryption_(encryption) {
        if (encryption_ != nullptr) {
            context_ = ::EVP_CIPHER_CTX_new();
            // The cipher's own padding is off because finish() fills the last block with zeros. A
            // failed step leaves ok_ false, so ok() has to be asked before the first write.
            ok_ = context_ != nullptr &&
                  ::EVP_EncryptInit_ex(context_, ::EVP_aes_256_cbc(), nullptr, encryption_->key.data(),
                                       reinterpret_cast<const unsigned char*>(encryption_->iv.data())) == 1 &&
                  ::EVP_CIPHER_CTX_set_padding(context_, 0) == 1;
        }
    }
    // The context is null without encryption, which the free function accepts.
    ~FolderSink() { ::EVP_CIPHER_CTX_free(context_); }
    FolderSink(const FolderSink&) = delete;
    FolderSink& operator=(const FolderSink&) = delete;

    bool ok() const { return encryption_ == nullptr || ok_; }

    // Takes compressed bytes in pieces of any size. CBC works on 16-byte blocks, so the remainder
    // waits in pending_: of 20 bytes, 16 are encrypted now and 4 stay for the next write or for
    // finish().
    std::expected<void, SystemError> write(std::string_view data) {
        plain_size_ += data.size();
        if (encryption_ == nullptr) {
            packed_size_ += data.size();
            return out_.write(data);
        }
        pending_.append(data);
        const std::size_t whole = pending_.size() / 16 * 16;
        if (whole == 0) return {};
        // The view points into pending_, so the bytes may be erased only after encrypt() has used
        // them.
        auto done = encrypt(std::string_view(pending_).substr(0, whole));
        pending_.erase(0, whole);
        return done;
    }

    // Call once, after the last write; without it up to 15 bytes would stay in pending_ and be
    // missing from the file. The zeros are not added to plain_size_, so the header can tell a
    // reader where the real data ends.
    std::expected<void, SystemError> finish() {
        if (encryption_ == nullptr || pending_.empty()) return {};
        // Rounds up to a whole block: 4 waiting bytes become (4 + 15) / 16 * 16 = 16.
        pending_.resize((pending_.size() + 15) / 16 * 16, '\0');
        auto done = encrypt(pending_);
        pending_.clear();
        return done;
    }

    std::uint64_t plain_size() const { return plain_size_; }
    std::uint64_t packed_size() const { return packed_size_; }

private:
    // `data` must be a whole number of 16-byte blocks. The chaining value lives in context_, so
    // successive calls continue one CBC stream.
    std::expected<void, SystemError> encrypt(std::string_view data) {
        std::string cipher(data.size(), '\0');
        int produced = 0;
        if (::EVP_EncryptUpdate(context_, reinterpret_cast<unsigned char*>(cipher.data()), &produced,
                                reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<int>(data.size())) != 1)
            return std::unexpected(SystemError::make(ErrorKind::Other, "encryption failed"));
        // Counted after encryption, so with a password this is plain_size_ rounded up to a
        // multiple of 16.
        packed_size_ += static_cast<std::uint64_t>(produced);
        return out_.write(std::string_view(cipher).substr(0, static_cast<std::size_t>(produced)));
    }

    FileWriter& out_;
    const Encryption* encryption_;
    EVP_CIPHER_CTX* context_ = nullptr;
    bool ok_ = false;
    std::string pending_;
    std::uint64_t plain_size_ = 0;   // compressed bytes, before encryption
    std::uint64_t packed_size_ = 0;  // bytes in the file
};

// An LZMA or LZMA2 encoder over a folder sink; counts and checksums what it is given.
class FolderEncoder final : public ByteWriter {
public:
    // A raw encoder writes no container of its own, so the archive header has to record the
    // coder's properties. The filter list refers to the member options_, not to the parameter, and
    // ends with LZMA_VLI_UNKNOWN.
    FolderEncoder(FolderSink& sink, lzma_vli filter, lzma_options_lzma options)
        : sink_(sink), options_(options), output_(kOutStep) {
        const lzma_filter filters[] = {{filter, &options_}, {LZMA_VLI_UNKNOWN, nullptr}};
        ok_ = ::lzma_raw_encoder(&stream_, filters) == LZMA_OK;
    }
    // lzma_end also accepts a stream that was initialised but whose encoder was not set up.
    ~FolderEncoder() override { ::lzma_end(&stream_); }

    bool ok() const { return ok_; }

    // Size and CRC are taken before compression, since the header records them for the decoded
    // data. The encoder may hold the bytes back, so nothing need reach the sink yet.
    std::expected<void, SystemError> write(std::string_view data) override {
        size_ += data.size();
        crc_ = crc_update(crc_, data);
        return run(data, LZMA_RUN);
    }

    // Drains what the encoder still holds and writes the LZMA2 end marker. It must follow the last
    // write() and come before the sink's finish(). Even without any data the marker gives the
    // folder one byte.
    std::expected<void, SystemError> finish() { return run({}, LZMA_FINISH); }

    std::uint64_t size() const { return size_; }
    std::uint32_t crc() const { return crc_; }

private:
    // Feeds `data` to the encoder and passes on each round of output until the action is complete.
    std::expected<void, SystemError> run(std::string_view data, lzma_action action) {
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(data.data());
        stream_.avail_in = data.size();
        while (true) {
            // The sink has taken the previous round, so the buffer is reused from its start.
            stream_.next_out = reinterpret_cast<std::uint8_t*>(output_.data());
            stream_.avail_out = output_.size();
            const lzma_ret ret = ::lzma_code(&stream_, action);
            if (ret != LZMA_OK && ret != LZMA_STREAM_END)
                return std::unexpected(SystemError::make(ErrorKind::Other, "LZMA2 encoder failed"));
            const std::size_t produced = output_.size() - stream_.avail_out;
            if (produced > 0) {
                if (auto written = sink_.write(std::string_view(output_.data(), produced)); !written) return written;
            }
            // Comes only with LZMA_FINISH, once everything has been given out.
            if (ret == LZMA_STREAM_END) return {};
            // Input used up is not enough to stop: a completely filled buffer can mean more output
            // is waiting, so only a round that leaves room ends the call.
            if (action == LZMA_RUN && stream_.avail_in == 0 && stream_.avail_out != 0) return {};
        }
    }

    FolderSink& sink_;
    lzma_options_lzma options_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    std::vector<char> output_;
    bool ok_ = false;
    std::uint64_t size_ = 0;
    std::uint32_t crc_ = 0;
};

// What the header records of one folder.
struct WrittenFolder {
    std::uint64_t packed = 0;      // in the file
    std::uint64_t compressed = 0;  // LZMA2 output, before encryption
    std::uint64_t size = 0;        // the member's data
    std::uint32_t crc = 0;
    // One byte for LZMA2, from lzma2_properties().
    std::string lzma_properties;
};

// What the header stores for one entry. The entries with has_stream set take the folders in order:
// the third such entry owns the third folder.
struct FileInfo {
    std::string name;
    bool has_stream = false;
    bool is_folder = false;
    std::optional<std::uint64_t> mtime;
    std::uint32_t attributes = 0;
};

// LZMA2 stores just its dictionary size, coded in a single byte, which is why one byte of room is
// enough; 8 MiB gives 0x16. The options are copied because the filter takes a non-const pointer.
std::string lzma2_properties(const lzma_options_lzma& options) {
    lzma_options_lzma copy = options;
    const lzma_filter filter{LZMA_FILTER_LZMA2, &copy};
    std::uint8_t byte = 0;
    (void)::lzma_properties_encode(&filter, &byte);
    return std::string(1, static_cast<char>(byte));
}

// Describes one folder's decoding chain. LZMA2 is coder 0 and AES, if used, is coder 1;
// put_streams_info lists the unpack sizes in this same order.
void put_coders(std::string& out, const std::string& lzma_props, const Encryption* encryption) {
    put_number(out, encryption != nullptr ? 2 : 1);
    out.push_back(static_cast<char>(0x20 | 1));  // id of one byte, with properties
    out.push_back(static_cast<char>(0x21));      // LZMA2
    put_number(out, lzma_props.size());
    out += lzma_props;
    if (encryption != nullptr) {
        // An id of four bytes, with properties.
        out.push_back(static_cast<char>(0x20 | 4));
        out += std::string("\x06\xF1\x07\x01", 4);
        const std::string props = encryption->properties();
        put_number(out, props.size());
        out += props;
        // LZMA2 reads what AES gives.
        put_number(out, 0);
        // The pair just written says that input 0, of LZMA2, is fed by output 1, of AES. The input
        // of AES stays unbound and so takes the pack stream.
        put_number(out, 1);
    }
}

// Writes where the packed data lies and how each folder is decoded. `pack_position` counts from
// the end of the 32-byte start header, and the folders must lie there back to back in list order,
// since only their sizes are stored. `folder_crcs` puts the checksums with the folders, as for the
// packed header, instead of in a substreams part, as for the members.
void put_streams_info(std::string& out, std::uint64_t pack_position, const std::vector<WrittenFolder>& folders,
                      const Encryption* encryption, bool folder_crcs) {
    out.push_back(0x06);  // pack info
    put_number(out, pack_position);
    put_number(out, folders.size());
    out.push_back(0x09);
    for (const auto& folder : folders) put_number(out, folder.packed);
    out.push_back(0x00);
    out.push_back(0x07);  // unpack info
    out.push_back(0x0B);
    put_number(out, folders.size());
    out.push_back(0x00);
    for (const auto& folder : folders) put_coders(out, folder.lzma_properties, encryption);
    out.push_back(0x0C);
    for (const auto& folder : folders) {
        put_number(out, folder.size);
        // The output size of AES, without the zeros that fill the last block, so that a reader can
        // cut them off before LZMA2 sees them.
        if (encryption != nullptr) put_number(out, folder.compressed);
    }
    if (folder_crcs) {
        out.push_back(0x0A);
        // All checksums are present, so no bit vector follows.
        out.push_back(0x01);
        for (const auto& folder : folders) put_le(out, folder.crc, 4);
    }
    out.push_back(0x00);
    if (!folder_crcs) {
        out.push_back(0x08);  // substreams: one per folder, with its CRC
        out.push_back(0x0A);
        out.push_back(0x01);
        for (const auto& folder : folders) put_le(out, folder.crc, 4);
        out.push_back(0x00);
    }
    out.push_back(0x00);
}

// The directory before it is packed. Without entries both parts are left out and only the opening
// 0x01 and closing 0x00 remain.
std::string build_header(const std::vector<WrittenFolder>& folders, const std::vector<FileInfo>& files,
                         const Encryption* encryption) {
    std::string out;
    out.push_back(0x01);
    if (!folders.empty()) {
        out.push_back(0x04);
        put_streams_info(out, 0, folders, encryption, false);
    }
    if (!files.empty()) {
        out.push_back(0x05);
        put_number(out, files.size());
        // Each property carries its size in front, so the body is built first and then measured.
        const auto property = [&](std::uint8_t type, const std::string& body) {
            out.push_back(static_cast<char>(type));
            put_number(out, body.size());
            out += body;
        };
        // empty_stream has a bit for every file, empty_file only for those without a stream. For a
        // folder, an empty file and a file with data the first is 1, 1, 0, stored as 0xC0, and the
        // second 0, 1, stored as 0x40.
        std::vector<bool> empty_stream;
        std::vector<bool> empty_file;
        for (const auto& file : files) {
            empty_stream.push_back(!file.has_stream);
            if (!file.has_stream) empty_file.push_back(!file.is_folder);
        }
        if (!empty_file.empty()) {
            std::string bits;
            put_bits(bits, empty_stream);
            property(0x0E, bits);
            // A file without a stream counts as a folder unless this property says otherwise, so
            // it is left out when all of them are folders.
            if (std::find(empty_file.begin(), empty_file.end(), true) != empty_file.end()) {
                bits.clear();
                put_bits(bits, empty_file);
                property(0x0F, bits);
            }
        }
        // The leading zero byte says the names follow in place. Each is UTF-16LE and ends with a
        // 16-bit zero.
        std::string names(1, '\0');
        for (const auto& file : files) names += sevenz::utf16le(file.name) + std::string(2, '\0');
        property(0x11, names);

        std::vector<bool> timed;
        for (const auto& file : files) timed.push_back(file.mtime.has_value());
        if (std::find(timed.begin(), timed.end(), true) != timed.end()) {
            std::string times;
            // When each file has a time a single 0x01 stands for all of them; otherwise a bit
            // vector tells which files the times belong to.
            if (std::find(timed.begin(), timed.end(), false) == timed.end()) {
                times.push_back(0x01);
            } else {
                times.push_back(0x00);
                put_bits(times, timed);
            }
            times.push_back(0x00);
            for (const auto& file : files)
                if (file.mtime) put_le(times, *file.mtime, 8);
            property(0x14, times);
        }
        // The length is given because the literal contains a zero byte, at which the string would
        // otherwise end.
        std::string attributes("\x01\x00", 2);
        for (const auto& file : files) put_le(attributes, file.attributes, 4);
        property(0x15, attributes);
        out.push_back(0x00);
    }
    out.push_back(0x00);
    return out;
}

// Turns Unix time into 100 ns steps since 1601: second 0 of 1970 becomes 116444736000000000. A
// time before 1601 or too large for 64 bits gives nothing, and the file is stored without one.
std::optional<std::uint64_t> file_time(const std::optional<EntryTime>& time) {
    if (!time) return std::nullopt;
    constexpr std::int64_t kEpochGap = 11'644'473'600;
    constexpr std::uint64_t kTicks = 10'000'000;
    if (time->seconds < -kEpochGap) return std::nullopt;
    const auto since_1601 = static_cast<std::uint64_t>(time->seconds + kEpochGap);
    // Compares by dividing, since the product itself could wrap round.
    if (since_1601 > (UINT64_MAX - time->nanoseconds / 100) / kTicks) return std::nullopt;
    return since_1601 * kTicks + time->nanoseconds / 100;
}

// The low half holds Windows attributes and the high half the Unix mode, with 0x8000 saying that
// the mode is there. A regular file with mode 0644 gives 0x81A48020, a folder with 0755 gives
// 0x41ED8010. Bits above 0777, such as set-user-ID, are dropped.
std::uint32_t attributes_of(const ArchiveEntry& entry) {
    std::uint32_t type = 0100000;
    if (entry.kind == ArchiveEntryKind::Folder) type = 0040000;
    if (entry.kind == ArchiveEntryKind::Symlink) type = 0120000;
    return ((type | (entry.permissions & 0777)) << 16) | 0x8000 |
           (entry.kind == ArchiveEntryKind::Folder ? 0x10 : 0x20);
}

std::expected<std::string, ArchiveError> random_bytes(std::size_t count, std::string_view failure) {
    std::string bytes(count, '\0');
    if (!fs::fill_random(bytes.data(), count))
        return std::unexpected(io(SystemError::make(ErrorKind::Other, std::string(failure))));
    return bytes;
}

ArchiveError entry_failure(const ArchiveEntry& entry, const SystemError& error) {
    return ArchiveError::damaged("Encode entry: " + lossy_utf8(entry.name) + ": " + error.text);
}

// Compresses `data` (or the open file `fd`) into a folder of its own.
std::expected<WrittenFolder, ArchiveError> write_folder(const ArchiveEntry& entry, int fd, std::string_view data,
                                                        CompressProgress& progress, const std::atomic<bool>& cancel,
                                                        const lzma_options_lzma& options, const Encryption* encryption,
                                                        FileWriter& out) {
    // The encoder holds a reference to the sink, so the sink is declared first and destroyed last.
    FolderSink sink(out, encryption);
    FolderEncoder encoder(sink, LZMA_FILTER_LZMA2, options);
    if (!sink.ok() || !encoder.ok()) return std::unexpected(io(SystemError::from_errno(ENOMEM)));
    // A descriptor of -1 selects `data`, as for link targets and the header.
    if (fd >= 0) {
        auto copied = copy_with_cancel(fd, encoder, progress, cancel, entry.source);
        if (!copied) return std::unexpected(entry_failure(entry, copied.error()));
    } else if (auto written = encoder.write(data); !written) {
        return std::unexpected(entry_failure(entry, written.error()));
    }
    // The order matters: the encoder hands its last bytes to the sink, and only then may the sink
    // fill up its final block. The counts below are complete after both.
    if (auto finished = encoder.finish(); !finished) return std::unexpected(entry_failure(entry, finished.error()));
    if (auto finished = sink.finish(); !finished) return std::unexpected(entry_failure(entry, finished.error()));
    return WrittenFolder{sink.packed_size(), sink.plain_size(), encoder.size(), encoder.crc(),
                         lzma2_properties(options)};
}

}  // namespace

// Stops at the first error and leaves what was written for the caller to deal with. The signature
// goes in last, so an unfinished archive still begins with zeros.
std::expected<void, ArchiveError> write_7z(const std::vector<ArchiveEntry>& entries, CompressProgress& progress,
                                           const std::atomic<bool>& cancel, const std::optional<std::string>& password,
                                           CompressLevel level, FileWriter& out) {
    if (auto placed = out.write(std::string(kStartHeaderBytes, '\0')); !placed)
        return std::unexpected(io(std::move(placed.error())));
    const lzma_options_lzma options = lzma2_options(level);

    std::optional<Encryption> encryption;
    // An empty password counts as none.
    if (password && !password->empty()) {
        Encryption made;
        auto iv = random_bytes(16, "Can't generate IV");
        if (!iv) return std::unexpected(std::move(iv.error()));
        auto salt = random_bytes(16, "Can't generate salt");
        if (!salt) return std::unexpected(std::move(salt.error()));
        made.iv = std::move(*iv);
        made.salt = std::move(*salt);
        // The key is derived once for the whole archive, as each derivation costs 2^19 rounds. No
        // key means that the user cancelled.
        auto key = sevenz::derive_key(*password, made.salt, kSevenZCyclesPower, cancel);
        if (!key) return std::unexpected(ArchiveError::cancelled());
        made.key = *key;
        encryption = std::move(made);
    }
    // Points into the optional above, which must not change while folders are being written.
    const Encryption* crypt = encryption ? &*encryption : nullptr;

    std::vector<WrittenFolder> folders;
    std::vector<FileInfo> files;
    for (const auto& entry : entries) {
        if (cancel.load()) return std::unexpected(ArchiveError::cancelled());
        FileInfo info;
        // UTF-16 cannot carry bytes that are not UTF-8: they become U+FFFD.
        info.name = lossy_utf8(entry.name);
        info.is_folder = entry.kind == ArchiveEntryKind::Folder;
        info.mtime = file_time(entry.modified);
        info.attributes = attributes_of(entry);
        if (entry.kind == ArchiveEntryKind::Symlink) {
            // The data of a link is its target text.
            auto folder = write_folder(entry, -1, entry.target, progress, cancel, options, crypt, out);
            if (!folder) return std::unexpected(std::move(folder.error()));
            folders.push_back(std::move(*folder));
            info.has_stream = true;
        } else if (entry.kind == ArchiveEntryKind::File) {
            UniqueFd fd(::open(entry.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
            if (!fd) return std::unexpected(io(SystemError::from_errno(errno)));
            struct stat st {};
            if (::fstat(fd.get(), &st) != 0) return std::unexpected(io(SystemError::from_errno(errno)));
            // Judged on the open descriptor, not on the earlier walk. An empty file gets no folder
            // and is recorded through the empty-stream bits.
            if (st.st_size > 0) {
                auto folder = write_folder(entry, fd.get(), {}, progress, cancel, options, crypt, out);
                if (!folder) return std::unexpected(std::move(folder.error()));
                // A file that shrank to nothing meanwhile still has its (empty) stream.
                folders.push_back(std::move(*folder));
                info.has_stream = true;
            }
        }
        // Added after its folder, whose failure would have ended the function, so files and
        // folders stay in step.
        files.push_back(std::move(info));
        progress.items_done.fetch_add(1);
    }

    // The header, compressed with LZMA2 and, with a password, encrypted, described by a
    // small plain header that follows it.
    const std::string header = build_header(folders, files, crypt);
    // The packed header starts right after the members. Folders of 100 and 60 bytes put it at 160;
    // if it takes 50 bytes itself, the plain header lies at 210, which is next_offset.
    std::uint64_t pack_position = 0;
    for (const auto& folder : folders) pack_position += folder.packed;
    lzma_options_lzma header_options{};
    ::lzma_lzma_preset(&header_options, 5);
    header_options.dict_size = 1024 * 1024;
    // Serves just to name the header in an error message.
    ArchiveEntry header_entry;
    header_entry.name = "header";
    auto packed_header = write_folder(header_entry, -1, header, progress, cancel, header_options, crypt, out);
    if (!packed_header) return std::unexpected(std::move(packed_header.error()));
    // Marks a header that is itself packed. The 0x00 that ends the streams info also ends this
    // header.
    std::string encoded(1, 0x17);
    put_streams_info(encoded, pack_position, {*packed_header}, crypt, true);
    const std::uint64_t next_offset = pack_position + packed_header->packed;
    if (auto written = out.write(encoded); !written) return std::unexpected(io(std::move(written.error())));

    // Six signature bytes and the format version 0.4; the length is given because of the zero
    // byte.
    std::string start("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    std::string tail;
    // These 20 bytes are covered by the CRC put in front of them, so they are complete before it
    // is computed.
    put_le(tail, next_offset, 8);
    put_le(tail, encoded.size(), 8);
    put_le(tail, crc_update(0, encoded), 4);
    put_le(start, crc_update(0, tail), 4);
    start += tail;
    if (auto written = out.overwrite(0, start); !written) return std::unexpected(io(std::move(written.error())));
    if (auto flushed = out.flush(); !flushed) return std::unexpected(io(std::move(flushed.error())));
    return {};
}

}  // namespace quillon::archive
