/*
 * Reads the directory of a 7z archive and turns its folders into streams of decoded bytes. The
 * start header leads to the directory, which may itself be packed, and then it is unwrapped with
 * the same folder decoder that serves member data. Parsing moves one cursor through the header, so
 * fields must be consumed exactly in stored order. Decoding is pulled from the top: each reader
 * asks the one below it for input, down to a range of the archive source. Those readers keep a
 * reference to the source, which therefore has to outlive them.
 */
#include "archive/sevenz_reader.h"

#include <bzlib.h>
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

#include "core/utf8.h"
#include "fs/dir_fd.h"

namespace quillon::archive::sevenz {

namespace {

constexpr std::array<std::uint8_t, 6> kSignature{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Positions stored in the archive count from the end of these bytes, so this is added to each
// before the source is read.
constexpr std::size_t kStartHeaderBytes = 32;
// A directory larger than this is refused rather than read into memory.
constexpr std::uint64_t kMaxHeaderBytes = 1ULL << 30;
// Bounds what a count from the header can make the parser allocate before the records themselves
// are read.
constexpr std::uint64_t kMaxRecords = 1ULL << 24;
// Size of each stage's input buffer. AesStage makes progress only with 16 bytes waiting, so it
// can't go below that.
constexpr std::size_t kStepBytes = 64 * 1024;

// Tags of the header's sections and fields. The enum is unscoped so that a tag compares directly
// with a single byte or with the 64-bit number that read_files gets.
enum Property : std::uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kAnti = 0x10,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
    kDummy = 0x19,
};

// Puts the value together byte by byte, so neither the host's byte order nor the alignment of `p`
// matters. The casts come before the shifts because a top byte of 0x80 or more would not fit a
// signed int.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t le64(const std::uint8_t* p) {
    return le32(p) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// zlib takes a 32-bit length, so larger buffers go through in steps of at most 1 GiB, each
// carrying on from the CRC so far.
std::uint32_t crc_of(const void* data, std::size_t size) {
    std::uint32_t crc = 0;
    const auto* bytes = static_cast<const Bytef*>(data);
    while (size > 0) {
        const auto step = static_cast<uInt>(std::min<std::size_t>(size, 1U << 30));
        crc = static_cast<std::uint32_t>(::crc32(crc, bytes, step));
        bytes += step;
        size -= step;
    }
    return crc;
}

// The Damaged kind matters to read_archive, which reports it as a wrong password once the header
// has turned out to be encrypted.
ArchiveError bad(std::string text) {
    return ArchiveError::damaged(std::move(text));
}

// Reads the fields of a header held in memory; every read is bounds-checked.
class HeaderCursor {
public:
    // Keeps a view and no copy: the header's bytes must stay in place and unchanged while the
    // cursor, or a view it gave out, is in use.
    explicit HeaderCursor(std::string_view bytes) : bytes_(bytes) {}

    std::expected<std::uint8_t, ArchiveError> byte() {
        if (pos_ >= bytes_.size()) return std::unexpected(bad("header ends early"));
        return static_cast<std::uint8_t>(bytes_[pos_++]);
    }

    // The leading one bits of the first byte tell how many bytes follow, low byte first, and its
    // remaining bits become the top of the value. For 0x81 0x02 the top bit is set, so 0x02 is
    // read as the low byte; the next bit is clear, so 0x81 & 0x3F = 1 goes in at bit 8, giving
    // 258. A first byte of 0xFF is followed by a full eight bytes.
    std::expected<std::uint64_t, ArchiveError> number() {
        auto first = byte();
        if (!first) return first;
        std::uint8_t mask = 0x80;
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if ((*first & mask) == 0) {
                const std::uint64_t high = *first & (mask - 1U);
                return value | (high << (8 * i));
            }
            auto next = byte();
            if (!next) return next;
            value |= static_cast<std::uint64_t>(*next) << (8 * i);
            mask >>= 1;
        }
        return value;
    }

    // A count of records, refused when it cannot fit in what is left.
    std::expected<std::uint64_t, ArchiveError> count() {
        auto value = number();
        if (!value) return value;
        // Eight per byte left allows for records of a single bit, and 64 more leaves room for
        // small counts near the end. With 10 bytes left the limit is 144.
        if (*value > kMaxRecords || *value > (bytes_.size() - pos_) * 8 + 64)
            return std::unexpected(bad("implausible count in header"));
        return value;
    }

    std::expected<std::uint32_t, ArchiveError> u32() {
        if (bytes_.size() - pos_ < 4) return std::unexpected(bad("header ends early"));
        const auto value = le32(reinterpret_cast<const std::uint8_t*>(bytes_.data() + pos_));
        pos_ += 4;
        return value;
    }

    std::expected<std::uint64_t, ArchiveError> u64() {
        if (bytes_.size() - pos_ < 8) return std::unexpected(bad("header ends early"));
        const auto value = le64(reinterpret_cast<const std::uint8_t*>(bytes_.data() + pos_));
        pos_ += 8;
        return value;
    }

    std::expected<std::string_view, ArchiveError> take(std::uint64_t count) {
        // Compared with what is left and not as pos_ + count, which could wrap for a huge count.
        if (count > bytes_.size() - pos_) return std::unexpected(bad("header ends early"));
        const auto view = bytes_.substr(pos_, static_cast<std::size_t>(count));
        pos_ += static_cast<std::size_t>(count);
        return view;
    }

    // Flags are packed with the highest bit first: 0xA0 starts true, false, true. Ten flags take
    // two bytes, and the six unused bits of the second are dropped.
    std::expected<std::vector<bool>, ArchiveError> bits(std::uint64_t count) {
        std::vector<bool> out;
        out.reserve(static_cast<std::size_t>(count));
        std::uint8_t current = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            if (i % 8 == 0) {
                auto next = byte();
                if (!next) return std::unexpected(std::move(next.error()));
                current = *next;
            }
            out.push_back((current & (0x80 >> (i % 8))) != 0);
        }
        return out;
    }

    // A bit vector preceded by its "all defined" byte.
    std::expected<std::vector<bool>, ArchiveError> defined_bits(std::uint64_t count) {
        auto all = byte();
        if (!all) return std::unexpected(std::move(all.error()));
        // After a nonzero byte no bit vector is stored, so nothing more is consumed here.
        if (*all != 0) return std::vector<bool>(static_cast<std::size_t>(count), true);
        return bits(count);
    }

private:
    std::string_view bytes_;
    // Never passes bytes_.size(), as each method checks before it moves on; the subtractions above
    // rely on that not to wrap.
    std::size_t pos_ = 0;
};

// Expands to several statements and declares both `name` and `name_result` in the current scope,
// so it can't be the unbraced body of an if or a loop. The function or lambda around it must
// return an expected whose error is an ArchiveError.
#define TRY_ASSIGN(name, expr)                                                    \
    auto name##_result = (expr);                                                  \
    if (!name##_result) return std::unexpected(std::move(name##_result.error())); \
    auto name = std::move(*name##_result)

// For calls whose value isn't needed. The do-while makes it one statement and keeps its variable
// out of the scope around it.
#define TRY(expr)                                                                 \
    do {                                                                          \
        auto try_result_ = (expr);                                                \
        if (!try_result_) return std::unexpected(std::move(try_result_.error())); \
    } while (0)

std::expected<void, ArchiveError> expect(HeaderCursor& cursor, std::uint8_t wanted) {
    TRY_ASSIGN(got, cursor.byte());
    if (got != wanted) return std::unexpected(bad("unexpected property in header"));
    return {};
}

// The flags come first, then a CRC for each flag that is set. With flags 1, 0, 1 two CRCs are
// stored and the result is a value, nothing, a value.
std::expected<std::vector<std::optional<std::uint32_t>>, ArchiveError> read_digests(HeaderCursor& cursor,
                                                                                    std::uint64_t count) {
    TRY_ASSIGN(defined, cursor.defined_bits(count));
    std::vector<std::optional<std::uint32_t>> out(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (!defined[i]) continue;
        TRY_ASSIGN(value, cursor.u32());
        out[i] = value;
    }
    return out;
}

// A folder is stored as its coders, then the bind pairs that join an input to the output feeding
// it, then the inputs fed by pack streams. Streams are numbered across all coders in order, which
// is why inputs and outputs are summed up along the way.
std::expected<Folder, ArchiveError> read_folder(HeaderCursor& cursor) {
    Folder folder;
    TRY_ASSIGN(coders, cursor.count());
    if (coders == 0 || coders > 64) return std::unexpected(bad("implausible coder count"));
    std::uint64_t inputs = 0;
    std::uint64_t outputs = 0;
    for (std::uint64_t i = 0; i < coders; ++i) {
        // The low four bits give the length of the method id, 0x10 says that stream counts follow
        // and 0x20 that properties follow. A flag byte of 0x23 thus means a three-byte id with
        // properties and the stream counts Coder starts with.
        TRY_ASSIGN(flags, cursor.byte());
        if ((flags & 0x80) != 0) return std::unexpected(ArchiveError::unsupported("alternative coder methods"));
        TRY_ASSIGN(id, cursor.take(flags & 0x0F));
        if (id.size() > 8) return std::unexpected(bad("method id too long"));
        Coder coder;
        // The first byte of the id ends up highest: 03 01 01 becomes 0x030101. The limit of 8
        // bytes above keeps the shift from pushing any out.
        for (const char c : id) coder.method = (coder.method << 8) | static_cast<std::uint8_t>(c);
        if ((flags & 0x10) != 0) {
            TRY_ASSIGN(in, cursor.number());
            TRY_ASSIGN(out, cursor.number());
            if (in == 0 || in > 32 || out == 0 || out > 32) return std::unexpected(bad("implausible coder streams"));
            coder.inputs = static_cast<std::uint32_t>(in);
            coder.outputs = static_cast<std::uint32_t>(out);
        }
        if ((flags & 0x20) != 0) {
            TRY_ASSIGN(size, cursor.number());
            TRY_ASSIGN(props, cursor.take(size));
            coder.properties = std::string(props);
        }
        inputs += coder.inputs;
        outputs += coder.outputs;
        folder.coders.push_back(std::move(coder));
    }
    // Each output but one, the folder's result, feeds an input, so there is one pair fewer than
    // outputs. Writing i + 1 < outputs avoids a subtraction that would wrap at zero.
    for (std::uint64_t i = 0; i + 1 < outputs; ++i) {
        TRY_ASSIGN(in, cursor.number());
        TRY_ASSIGN(out, cursor.number());
        if (in >= inputs || out >= outputs) return std::unexpected(bad("bind pair out of range"));
        folder.bind_pairs.emplace_back(in, out);
    }
    // Every input that no pair feeds needs a pack stream. This is tested before the subtraction
    // below, which would otherwise wrap.
    if (inputs < folder.bind_pairs.size() + 1) return std::unexpected(bad("folder without packed input"));
    const std::uint64_t packed = inputs - folder.bind_pairs.size();
    // A single packed input isn't stored but found as the one no pair feeds. With two inputs and
    // the pair (1, 0), input 1 is taken, so input 0 is the packed one.
    if (packed == 1) {
        for (std::uint64_t in = 0; in < inputs; ++in) {
            if (std::none_of(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                             [&](const auto& pair) { return pair.first == in; })) {
                folder.packed_inputs.push_back(in);
                break;
            }
        }
        if (folder.packed_inputs.empty()) return std::unexpected(bad("folder without packed input"));
    } else {
        for (std::uint64_t i = 0; i < packed; ++i) {
            TRY_ASSIGN(in, cursor.number());
            if (in >= inputs) return std::unexpected(bad("packed stream out of range"));
            folder.packed_inputs.push_back(in);
        }
    }
    return folder;
}

// One streams section of a header. The two substream vectors run parallel and hold an entry for
// each substream, folder after folder; pack_position counts from the end of the start header.
struct StreamsInfo {
    std::uint64_t pack_position = 0;
    std::vector<std::uint64_t> pack_sizes;
    std::vector<Folder> folders;
    std::vector<std::uint64_t> substream_sizes;
    std::vector<std::optional<std::uint32_t>> substream_crcs;
};

// Splits the folders' output into members. The folders must have been read before this, with their
// sizes and CRCs, since missing sizes and digests are filled in from them.
std::expected<void, ArchiveError> read_substreams(HeaderCursor& cursor, StreamsInfo& info) {
    TRY_ASSIGN(property, cursor.byte());
    if (property == kNumUnpackStream) {
        for (auto& folder : info.folders) {
            TRY_ASSIGN(count, cursor.count());
            folder.substreams = count;
        }
        TRY_ASSIGN(next, cursor.byte());
        property = next;
    }
    // `property` holds a tag that is read but not yet handled. When it isn't kSize it must stay as
    // it is for the loop over the remaining properties.
    const bool sizes_given = property == kSize;
    for (const auto& folder : info.folders) {
        if (folder.substreams == 0) continue;
        std::uint64_t sum = 0;
        for (std::uint64_t i = 1; i < folder.substreams; ++i) {
            std::uint64_t size = 0;
            if (sizes_given) {
                TRY_ASSIGN(value, cursor.number());
                size = value;
            }
            // Comparing with what the folder has left keeps `sum` from ever exceeding its size, so
            // neither subtraction here can wrap.
            if (size > folder.unpack_size() - sum) return std::unexpected(bad("substreams larger than folder"));
            sum += size;
            info.substream_sizes.push_back(size);
        }
        // The last size isn't stored but follows from the rest: a folder of 100 bytes with stored
        // sizes 30 and 50 has a third substream of 20.
        info.substream_sizes.push_back(folder.unpack_size() - sum);
    }
    if (sizes_given) {
        TRY_ASSIGN(next, cursor.byte());
        property = next;
    }
    // Digests: the folders with one substream and a folder CRC have theirs already.
    std::uint64_t unknown = 0;
    // Digests are stored just for the others: a folder of one substream with a CRC, one of three
    // and one of one without a CRC need four.
    for (const auto& folder : info.folders)
        if (folder.substreams != 1 || !folder.crc) unknown += folder.substreams;
    std::vector<std::optional<std::uint32_t>> digests;
    while (property != kEnd) {
        if (property == kCrc) {
            TRY_ASSIGN(read, read_digests(cursor, unknown));
            digests = std::move(read);
        } else {
            // Properties other than digests carry their size and are passed over by it.
            TRY_ASSIGN(size, cursor.number());
            TRY(cursor.take(size));
        }
        TRY_ASSIGN(next, cursor.byte());
        property = next;
    }
    // Walks the folders by the same rule that counted `unknown`; if the two differed, CRCs would
    // land on the wrong members. Without a digest property `digests` is empty and these substreams
    // get no CRC.
    std::size_t next_digest = 0;
    for (const auto& folder : info.folders) {
        if (folder.substreams == 1 && folder.crc) {
            info.substream_crcs.push_back(folder.crc);
            continue;
        }
        for (std::uint64_t i = 0; i < folder.substreams; ++i) {
            info.substream_crcs.push_back(next_digest < digests.size() ? digests[next_digest] : std::nullopt);
            ++next_digest;
        }
    }
    return {};
}

// Reads pack streams, folders and substreams until kEnd. The same layout serves the main streams
// and an encoded header, so read_archive calls this for both.
std::expected<StreamsInfo, ArchiveError> read_streams_info(HeaderCursor& cursor) {
    StreamsInfo info;
    bool substreams_read = false;
    while (true) {
        TRY_ASSIGN(property, cursor.byte());
        if (property == kEnd) break;
        if (property == kPackInfo) {
            TRY_ASSIGN(position, cursor.number());
            TRY_ASSIGN(count, cursor.count());
            info.pack_position = position;
            while (true) {
                TRY_ASSIGN(inner, cursor.byte());
                if (inner == kEnd) break;
                if (inner == kSize) {
                    for (std::uint64_t i = 0; i < count; ++i) {
                        TRY_ASSIGN(size, cursor.number());
                        info.pack_sizes.push_back(size);
                    }
                } else if (inner == kCrc) {
                    // The CRCs of the packed data are read to move the cursor past them and then
                    // dropped.
                    TRY(read_digests(cursor, count));
                } else {
                    return std::unexpected(bad("unexpected property in pack info"));
                }
            }
            if (info.pack_sizes.size() != count) return std::unexpected(bad("pack sizes missing"));
        } else if (property == kUnpackInfo) {
            TRY(expect(cursor, kFolder));
            TRY_ASSIGN(count, cursor.count());
            TRY_ASSIGN(external, cursor.byte());
            if (external != 0) return std::unexpected(ArchiveError::unsupported("external folder records"));
            std::uint64_t pack_stream = 0;
            for (std::uint64_t i = 0; i < count; ++i) {
                TRY_ASSIGN(folder, read_folder(cursor));
                // Folders take consecutive runs of pack streams: with 1, 4 and 1 packed inputs
                // they start at streams 0, 1 and 5.
                folder.first_pack_stream = pack_stream;
                pack_stream += folder.packed_inputs.size();
                info.folders.push_back(std::move(folder));
            }
            // The sizes come after the last folder record, one for each output in coder order.
            // open_folder relies on this when it looks up a size by the coder's index.
            TRY(expect(cursor, kCodersUnpackSize));
            for (auto& folder : info.folders) {
                std::uint64_t outputs = 0;
                for (const auto& coder : folder.coders) outputs += coder.outputs;
                for (std::uint64_t i = 0; i < outputs; ++i) {
                    TRY_ASSIGN(size, cursor.number());
                    folder.unpack_sizes.push_back(size);
                }
            }
            while (true) {
                TRY_ASSIGN(inner, cursor.byte());
                if (inner == kEnd) break;
                if (inner != kCrc) return std::unexpected(bad("unexpected property in unpack info"));
                TRY_ASSIGN(digests, read_digests(cursor, info.folders.size()));
                for (std::size_t i = 0; i < digests.size(); ++i) info.folders[i].crc = digests[i];
            }
        } else if (property == kSubStreamsInfo) {
            TRY(read_substreams(cursor, info));
            substreams_read = true;
        } else {
            return std::unexpected(bad("unexpected property in streams info"));
        }
    }
    // Without a substreams section each folder holds one member, with the folder's own size and
    // CRC.
    if (!substreams_read) {
        for (const auto& folder : info.folders) {
            info.substream_sizes.push_back(folder.unpack_size());
            info.substream_crcs.push_back(folder.crc);
        }
    }
    // Done after the loop, when both the sizes and the folders are known. open_folder indexes the
    // pack vectors without a check of its own and depends on this one.
    for (const auto& folder : info.folders)
        if (folder.first_pack_stream + folder.packed_inputs.size() > info.pack_sizes.size())
            return std::unexpected(bad("folder without pack stream"));
    return info;
}

// UTF-16LE names, each ending with a 0; unpaired surrogates become U+FFFD.
std::expected<std::vector<std::string>, ArchiveError> read_names(std::string_view bytes, std::uint64_t count) {
    std::vector<std::string> names;
    std::string current;
    const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    // Stops at `count` names and ignores what follows. A name at the end without its closing 0
    // isn't added, so the total falls short and the header is refused.
    for (std::size_t i = 0; i < units && names.size() < count; ++i) {
        const char32_t unit = p[2 * i] | (p[2 * i + 1] << 8);
        if (unit == 0) {
            names.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before the next name
            // starts.
            current.clear();
        } else if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            const char32_t low = p[2 * i + 2] | (p[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                // Joins both halves: 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600. The extra ++i steps over the low half.
                append_utf8(current, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
            } else {
                // Only the lone high half is replaced; the unit after it is read again by itself,
                // so an ordinary character or a closing 0 there isn't lost.
                append_utf8(current, kReplacementChar);
            }
        } else {
            append_utf8(current, (unit >= 0xD800 && unit < 0xE000) ? kReplacementChar : unit);
        }
    }
    if (names.size() != count) return std::unexpected(bad("names missing"));
    return names;
}

// Properties come as a type, a size and a body until kEnd, each filling one aspect of the records
// for all files. The result has a record for every file, in stored order.
std::expected<std::vector<FileRecord>, ArchiveError> read_files(HeaderCursor& cursor) {
    TRY_ASSIGN(count, cursor.count());
    std::vector<FileRecord> files(static_cast<std::size_t>(count));
    std::vector<bool> empty_stream(files.size(), false);
    std::vector<bool> empty_file;
    std::vector<bool> anti;
    std::uint64_t empty_count = 0;
    while (true) {
        TRY_ASSIGN(type, cursor.number());
        if (type == kEnd) break;
        TRY_ASSIGN(size, cursor.number());
        TRY_ASSIGN(body, cursor.take(size));
        // Each body gets its own cursor. A field can't read on into the next property, and
        // whatever it leaves unread is skipped with the body.
        HeaderCursor field(body);
        switch (type) {
            case kEmptyStream: {
                TRY_ASSIGN(bits, field.bits(count));
                // The two flag vectors below have a bit just for the files counted here, so this
                // property has to come before them.
                empty_stream = std::move(bits);
                empty_count = static_cast<std::uint64_t>(std::count(empty_stream.begin(), empty_stream.end(), true));
                break;
            }
            case kEmptyFile: {
                TRY_ASSIGN(bits, field.bits(empty_count));
                empty_file = std::move(bits);
                break;
            }
            case kAnti: {
                TRY_ASSIGN(bits, field.bits(empty_count));
                anti = std::move(bits);
                break;
            }
            case kName: {
                TRY_ASSIGN(external, field.byte());
                if (external != 0) return std::unexpected(ArchiveError::unsupported("external name records"));
                // The first byte was the external flag. It has been read by now, so the body holds
                // at least one byte and substr(1) can't throw.
                TRY_ASSIGN(names, read_names(body.substr(1), count));
                for (std::size_t i = 0; i < files.size(); ++i) files[i].name = std::move(names[i]);
                break;
            }
            case kMTime:
            case kWinAttributes: {
                // Times and attributes share one layout: which files have a value, the external
                // flag, then the values of those files with no gaps between them.
                TRY_ASSIGN(defined, field.defined_bits(count));
                TRY_ASSIGN(external, field.byte());
                if (external != 0) return std::unexpected(ArchiveError::unsupported("external file records"));
                for (std::size_t i = 0; i < files.size(); ++i) {
                    if (!defined[i]) continue;
                    if (type == kMTime) {
                        TRY_ASSIGN(value, field.u64());
                        files[i].mtime = value;
                    } else {
                        TRY_ASSIGN(value, field.u32());
                        files[i].attributes = value;
                    }
                }
                break;
            }
            default:
                break;
        }
    }
    // Position among the files without a stream, which is how the flags are indexed. For
    // empty_stream 0, 1, 0, 1 and empty_file 0, 1, file 1 is a folder and file 3 an empty file.
    // Where a flag vector is missing or too short, the entry counts as a folder and not as an
    // anti-item.
    std::size_t empty_index = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!empty_stream[i]) continue;
        files[i].has_stream = false;
        const bool is_file = empty_index < empty_file.size() && empty_file[empty_index];
        files[i].is_anti = empty_index < anti.size() && anti[empty_index];
        files[i].is_folder = !is_file;
        ++empty_index;
    }
    return files;
}

}  // namespace

// With sizes {112, 500} and the pair (1, 0), output 0 feeds input 1, so output 1 is the result and
// the size is 500. A folder without sizes gives 0.
std::uint64_t Folder::unpack_size() const {
    // The output no bind pair consumes.
    for (std::uint64_t out = unpack_sizes.size(); out-- > 0;) {
        if (std::none_of(bind_pairs.begin(), bind_pairs.end(), [&](const auto& pair) { return pair.second == out; }))
            return unpack_sizes[static_cast<std::size_t>(out)];
    }
    return 0;
}

bool Folder::encrypted() const {
    return std::any_of(coders.begin(), coders.end(), [](const Coder& coder) { return coder.method == kMethodAes; });
}

// The folders alone don't tell of an encrypted directory, since the folder it was packed in isn't
// among them; read_archive records that in header_encrypted.
bool Archive::encrypted() const {
    return header_encrypted ||
           std::any_of(folders.begin(), folders.end(), [](const Folder& folder) { return folder.encrypted(); });
}

namespace {

// Shows the volumes as one continuous range of bytes. `parts_` is in order and without gaps: each
// start is the sum of the sizes before it. pread leaves the file position alone, so several
// readers can use one source at different offsets.
class VolumeSource final : public ArchiveSource {
public:
    struct Part {
        UniqueFd fd;
        std::uint64_t start = 0;
        std::uint64_t size = 0;
    };

    explicit VolumeSource(std::vector<Part> parts) : parts_(std::move(parts)) {
        for (const auto& part : parts_) size_ += part.size;
    }

    std::uint64_t size() const override { return size_; }

    std::expected<void, ReadError> read_at(std::uint64_t offset, void* buffer, std::size_t count) const override {
        auto* out = static_cast<char*>(buffer);
        // Once this has passed, the whole range lies within the parts, so the loop ends with count
        // at 0. The second test subtracts rather than adds so that a large offset can't wrap.
        if (offset > size_ || count > size_ - offset)
            return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "data beyond the end of the archive"));
        for (const auto& part : parts_) {
            if (count == 0) break;
            // Steps over the volumes before the range. With volumes of 100 and 50 bytes, a read of
            // 20 at offset 90 takes 10 bytes at 90 of the first, then 10 at 0 of the second.
            if (offset >= part.start + part.size) continue;
            const std::uint64_t within = offset - part.start;
            const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, part.size - within));
            std::size_t done = 0;
            while (done < step) {
                // pread may return fewer bytes than asked for or be interrupted by a signal, so it
                // is repeated until the step is complete.
                const ssize_t got = ::pread(part.fd.get(), out + done, step - done, static_cast<off_t>(within + done));
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) return std::unexpected(ReadError::system(errno));
                // The size was taken when the volume was opened, so an end here means the file has
                // become shorter since.
                if (got == 0)
                    return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "volume ends early"));
                done += static_cast<std::size_t>(got);
            }
            out += step;
            offset += step;
            count -= step;
        }
        return {};
    }

private:
    std::vector<Part> parts_;
    std::uint64_t size_ = 0;
};

// An archive held wholly in memory, under the same rule for ranges: a read is either complete or
// an error, never short.
class MemorySource final : public ArchiveSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t size() const override { return bytes_.size(); }
    std::expected<void, ReadError> read_at(std::uint64_t offset, void* buffer, std::size_t count) const override {
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "data beyond the end of the archive"));
        std::memcpy(buffer, bytes_.data() + offset, count);
        return {};
    }

private:
    std::string bytes_;
};

// A pack stream: `size` bytes of the source from `offset`.
class PackReader final : public ByteReader {
public:
    PackReader(const ArchiveSource& source, std::uint64_t offset, std::uint64_t size)
        : source_(source), offset_(offset), left_(size) {}

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
        // Zero without an error is how a ByteReader tells its end; the stage above takes it as the
        // last of its input.
        if (step == 0) return 0;
        if (auto got = source_.read_at(offset_, buffer, step); !got) return std::unexpected(std::move(got.error()));
        offset_ += step;
        left_ -= step;
        return step;
    }

private:
    const ArchiveSource& source_;
    std::uint64_t offset_;
    std::uint64_t left_;
};

// The ReadError counterpart of bad(), for failures found while decoding.
ReadError data_error(std::string text) {
    return ReadError::make(ReadErrorKind::InvalidData, std::move(text));
}

// A decoder over the stage below: what each method does with one buffer of input.
class StageReader : public ByteReader {
public:
    // Owns the stage below, so dropping the topmost reader of a chain releases the whole chain.
    explicit StageReader(std::unique_ptr<ByteReader> inner) : inner_(std::move(inner)), input_(kStepBytes) {}

    // Calls step() until it gives output or ends. A decoder may use up input without output, as
    // bzip2 does while it gathers a block, so zero bytes from step() alone is no end and mustn't
    // reach the caller.
    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        if (count == 0) return 0;
        bool stalled = false;
        while (true) {
            // Refills when nothing is left, or when the last step took nothing of what it had.
            // AesStage does that with fewer than 16 bytes waiting, and it can only go on once more
            // are added behind them.
            if ((begin_ == end_ || stalled) && !input_done_) {
                // Keep what the decoder has not taken yet and add to it.
                std::memmove(input_.data(), input_.data() + begin_, end_ - begin_);
                end_ -= begin_;
                begin_ = 0;
                auto got = inner_->read(input_.data() + end_, input_.size() - end_);
                if (!got) return std::unexpected(std::move(got.error()));
                end_ += *got;
                // The end of the input is seen as an empty read, after which step() still runs
                // with input_done set, so that a decoder can give out what it holds back.
                input_done_ = *got == 0;
            }
            std::size_t used = 0;
            auto produced = step(input_.data() + begin_, end_ - begin_, used, buffer, count, input_done_);
            if (!produced) return produced;
            begin_ += used;
            if (*produced > 0 || finished_) return *produced;
            // No input left, none used and nothing produced: another pass couldn't change that, so
            // the loop would not end.
            if (input_done_ && used == 0)
                return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "compressed data ends early"));
            stalled = used == 0;
        }
    }

protected:
    // Decodes from `in` into `out`; sets `used`; gives the bytes produced. Sets finished_
    // at the end of its stream.
    virtual std::expected<std::size_t, ReadError> step(const char* in, std::size_t in_size, std::size_t& used,
                                                       char* out, std::size_t out_size, bool input_done) = 0;
    // Lets read() give 0 as a proper end; without it the same situation counts as data that ends
    // early.
    bool finished_ = false;

private:
    std::unique_ptr<ByteReader> inner_;
    std::vector<char> input_;
    // Bytes from begin_ up to end_ are read from below but not yet used by the decoder.
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool input_done_ = false;
};

class LzmaStage final : public StageReader {
public:
    // The stream arrives already set up and is copied by value. From then on this object alone
    // ends it, so the caller must neither use nor end its own copy.
    LzmaStage(std::unique_ptr<ByteReader> inner, lzma_stream stream) : StageReader(std::move(inner)), stream_(stream) {}
    ~LzmaStage() override { ::lzma_end(&stream_); }

protected:
    std::expected<std::size_t, ReadError> step(const char* in, std::size_t in_size, std::size_t& used, char* out,
                                               std::size_t out_size, bool input_done) override {
        stream_.next_in = reinterpret_cast<const std::uint8_t*>(in);
        stream_.avail_in = in_size;
        stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
        stream_.avail_out = out_size;
        // LZMA_FINISH tells liblzma that no more input will come, which makes filters such as BCJ
        // release the bytes they hold back.
        const lzma_ret ret = ::lzma_code(&stream_, input_done ? LZMA_FINISH : LZMA_RUN);
        used = in_size - stream_.avail_in;
        const std::size_t produced = out_size - stream_.avail_out;
        // The last output can come in the same call as the end, so `produced` is still returned
        // below.
        if (ret == LZMA_STREAM_END) {
            finished_ = true;
        } else if (ret != LZMA_OK) {
            if (ret == LZMA_BUF_ERROR && produced > 0) return produced;
            return std::unexpected(data_error(ret == LZMA_MEM_ERROR ? "not enough memory" : "corrupt LZMA data"));
        }
        return produced;
    }

private:
    lzma_stream stream_;
};

class InflateStage final : public StageReader {
public:
    explicit InflateStage(std::unique_ptr<ByteReader> inner) : StageReader(std::move(inner)) {
        // The negative window size selects raw deflate, without a zlib header or checksum. zlib
        // keeps a pointer back to stream_, so the stage must not change its address; it lives on
        // the heap and just its unique_ptr moves.
        ok_ = ::inflateInit2(&stream_, -15) == Z_OK;
    }
    ~InflateStage() override {
        if (ok_) ::inflateEnd(&stream_);
    }
    bool ok() const { return ok_; }

protected:
    std::expected<std::size_t, ReadError> step(const char* in, std::size_t in_size, std::size_t& used, char* out,
                                               std::size_t out_size, bool) override {
        stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        // zlib counts in 32 bits. Larger buffers are clipped, and `used` and `produced` are worked
        // out from the clipped values so that they stay right.
        stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(in_size, UINT32_MAX));
        stream_.next_out = reinterpret_cast<Bytef*>(out);
        stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out_size, UINT32_MAX));
        const uInt before_in = stream_.avail_in;
        const uInt before_out = stream_.avail_out;
        const int ret = ::inflate(&stream_, Z_NO_FLUSH);
        used = before_in - stream_.avail_in;
        const std::size_t produced = before_out - stream_.avail_out;
        // Z_BUF_ERROR just means that no progress was possible. It is passed on as nothing used
        // and nothing produced, and read() then fetches more input or reports the early end.
        if (ret == Z_STREAM_END)
            finished_ = true;
        else if (ret != Z_OK && !(ret == Z_BUF_ERROR && produced == 0 && used == 0 && in_size == 0))
            if (ret != Z_BUF_ERROR) return std::unexpected(data_error("corrupt deflate stream"));
        return produced;
    }

private:
    z_stream stream_{};
    bool ok_ = false;
};

class Bzip2Stage final : public StageReader {
public:
    explicit Bzip2Stage(std::unique_ptr<ByteReader> inner) : StageReader(std::move(inner)) {
        ok_ = ::BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
    }
    ~Bzip2Stage() override {
        if (ok_) ::BZ2_bzDecompressEnd(&stream_);
    }
    bool ok() const { return ok_; }

protected:
    std::expected<std::size_t, ReadError> step(const char* in, std::size_t in_size, std::size_t& used, char* out,
                                               std::size_t out_size, bool input_done) override {
        used = 0;
        // The end of one stream is remembered and acted on in the next call, because only then is
        // it known whether more input follows.
        if (at_stream_end_) {
            // 7z's BZip2 coder may hold several streams back to back; the next one
            // begins where input remains.
            if (in_size == 0) {
                // With no input at hand but more possibly to come, nothing is decided yet: read()
                // refills and calls again.
                if (input_done) finished_ = true;
                return 0;
            }
            ::BZ2_bzDecompressEnd(&stream_);
            // The old state has been released, and clearing the struct also resets the allocator
            // fields that the new init reads.
            stream_ = {};
            // Recorded in ok_ so that the destructor doesn't end a stream that failed to start.
            ok_ = ::BZ2_bzDecompressInit(&stream_, 0, 0) == BZ_OK;
            if (!ok_) return std::unexpected(data_error("not enough memory"));
            at_stream_end_ = false;
        }
        stream_.next_in = const_cast<char*>(in);
        stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(in_size, UINT32_MAX));
        stream_.next_out = out;
        stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(out_size, UINT32_MAX));
        const unsigned before_in = stream_.avail_in;
        const unsigned before_out = stream_.avail_out;
        const int ret = ::BZ2_bzDecompress(&stream_);
        used = before_in - stream_.avail_in;
        const std::size_t produced = before_out - stream_.avail_out;
        if (ret == BZ_STREAM_END)
            at_stream_end_ = true;
        else if (ret != BZ_OK)
            return std::unexpected(data_error("corrupt bzip2 data"));
        return produced;
    }

private:
    bz_stream stream_{};
    bool ok_ = false;
    bool at_stream_end_ = false;
};

// AES-256-CBC without padding, over whole blocks; the stream's length is a multiple of
// 16 and the caller cuts the output to the coder's declared size.
class AesStage final : public StageReader {
public:
    AesStage(std::unique_ptr<ByteReader> inner, const std::array<std::uint8_t, 32>& key,
             const std::array<std::uint8_t, 16>& iv)
        : StageReader(std::move(inner)), context_(::EVP_CIPHER_CTX_new()) {
        // Padding must be off: otherwise OpenSSL holds back the last block of an update, and
        // decrypt() would fail its test that as many bytes come out as went in.
        ok_ = context_ != nullptr &&
              ::EVP_DecryptInit_ex(context_, ::EVP_aes_256_cbc(), nullptr, key.data(), iv.data()) == 1 &&
              ::EVP_CIPHER_CTX_set_padding(context_, 0) == 1;
    }
    // OpenSSL accepts a null context here, so this needs no test of ok_.
    ~AesStage() override { ::EVP_CIPHER_CTX_free(context_); }
    bool ok() const { return ok_; }

protected:
    std::expected<std::size_t, ReadError> step(const char* in, std::size_t in_size, std::size_t& used, char* out,
                                               std::size_t out_size, bool input_done) override {
        used = 0;
        // Kept bytes go out before anything new is decrypted, or the output would be out of order.
        if (pending_at_ < pending_.size()) return serve_pending(out, out_size);
        // Rounded down to whole blocks that fit both sides: 100 bytes in and room for 50 give 48.
        std::size_t take = std::min(in_size, out_size) / 16 * 16;
        if (take == 0 && in_size >= 16) {
            // Less than a block asked for: decrypt one and keep what is not taken.
            pending_.resize(16);
            pending_at_ = 0;
            if (!decrypt(in, 16, pending_.data())) return std::unexpected(data_error("decryption failed"));
            used = 16;
            return serve_pending(out, out_size);
        }
        if (take == 0) {
            // Fewer than 16 bytes are waiting here. None at the end of the input is a clean end
            // and a partial block there is an error; otherwise nothing is used, which makes read()
            // fetch more.
            if (input_done && in_size == 0)
                finished_ = true;
            else if (input_done)
                return std::unexpected(data_error("encrypted data is not whole blocks"));
            return 0;
        }
        if (!decrypt(in, take, out)) return std::unexpected(data_error("decryption failed"));
        used = take;
        return take;
    }

private:
    // The context carries the CBC state from one call to the next, so each block must pass through
    // once and in order. `size` is at most the stage's input buffer, so it fits an int.
    bool decrypt(const char* in, std::size_t size, char* out) {
        int produced = 0;
        return ::EVP_DecryptUpdate(context_, reinterpret_cast<unsigned char*>(out), &produced,
                                   reinterpret_cast<const unsigned char*>(in), static_cast<int>(size)) == 1 &&
               static_cast<std::size_t>(produced) == size;
    }

    std::size_t serve_pending(char* out, std::size_t out_size) {
        const std::size_t count = std::min(out_size, pending_.size() - pending_at_);
        std::memcpy(out, pending_.data() + pending_at_, count);
        pending_at_ += count;
        return count;
    }

    EVP_CIPHER_CTX* context_;
    bool ok_ = false;
    std::vector<char> pending_;
    // Equal to pending_.size() when nothing is kept, which also holds at the start.
    std::size_t pending_at_ = 0;
};

// The first `size` bytes of a stage's output; more data than that is ignored (block
// ciphers pad), less is an error.
class SizedReader final : public ByteReader {
public:
    SizedReader(std::unique_ptr<ByteReader> inner, std::uint64_t size, std::optional<std::uint32_t> crc)
        : inner_(std::move(inner)), left_(size), crc_(crc) {}

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        // The CRC is compared on a read after the last byte, so a caller that stops at the
        // declared size has to check the data itself, as read_archive does for the header.
        if (left_ == 0) {
            if (crc_ && *crc_ != running_) return std::unexpected(data_error("CRC mismatch"));
            crc_.reset();
            return 0;
        }
        // Never asks for more than the declared size: when 112 decrypted bytes carry 100 bytes of
        // data, the last 12 are not requested.
        const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
        while (true) {
            auto got = inner_->read(buffer, step);
            if (!got) return got;
            if (*got == 0) return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "data ends early"));
            left_ -= *got;
            running_ = static_cast<std::uint32_t>(
                ::crc32(running_, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(*got)));
            return *got;
        }
    }

private:
    std::unique_ptr<ByteReader> inner_;
    std::uint64_t left_;
    std::optional<std::uint32_t> crc_;
    std::uint32_t running_ = 0;
};

// Tells open_folder whether the next coder joins the liblzma chain being gathered. Every method
// listed here needs an entry in lzma_filter_of too: without one the chain would be put off for a
// coder that never completes it.
bool is_bcj(std::uint64_t method) {
    switch (method) {
        case 0x03030103:  // x86
        case 0x03030205:  // PowerPC
        case 0x03030401:  // IA-64
        case 0x03030501:  // ARM
        case 0x03030701:  // ARM-Thumb
        case 0x03030805:  // SPARC
        case 0x0A:        // ARM64
            return true;
        default:
            return false;
    }
}

// LZMA_VLI_UNKNOWN stands for a method that liblzma isn't used for; open_folder then looks for a
// stage of its own.
lzma_vli lzma_filter_of(std::uint64_t method) {
    switch (method) {
        case 0x03030103:
            return LZMA_FILTER_X86;
        case 0x03030205:
            return LZMA_FILTER_POWERPC;
        case 0x03030401:
            return LZMA_FILTER_IA64;
        case 0x03030501:
            return LZMA_FILTER_ARM;
        case 0x03030701:
            return LZMA_FILTER_ARMTHUMB;
        case 0x03030805:
            return LZMA_FILTER_SPARC;
        case 0x0A:
            return LZMA_FILTER_ARM64;
        case kMethodDelta:
            return LZMA_FILTER_DELTA;
        case kMethodLzma:
            return LZMA_FILTER_LZMA1;
        case kMethodLzma2:
            return LZMA_FILTER_LZMA2;
        default:
            return LZMA_VLI_UNKNOWN;
    }
}

// Names for error texts only. A method without a name is shown in hexadecimal, so 0x21 would read
// "7z method 21".
std::string method_name(std::uint64_t method) {
    switch (method) {
        case 0x030401:
            return "PPMd";
        case 0x0303011B:
            return "BCJ2";
        case 0x040108:
            return "Deflate";
        case 0x040109:
            return "Deflate64";
        case 0x040202:
            return "BZip2";
        default:
            break;
    }
    char text[32];
    std::snprintf(text, sizeof text, "7z method %llX", static_cast<unsigned long long>(method));
    return text;
}

// Has to agree with the branches in open_folder: a method accepted here without a branch there
// would pass its data on undecoded, as Copy does.
bool decodable(std::uint64_t method) {
    return method == kMethodCopy || method == 0x040108 || method == 0x040202 || method == kMethodAes ||
           lzma_filter_of(method) != LZMA_VLI_UNKNOWN;
}

// The coders of a folder from the one that reads the packed stream to the one that
// gives the folder's output; nothing when the folder is not a simple chain.
std::optional<std::vector<std::size_t>> chain_of(const Folder& folder) {
    // Starts at the coder whose output nothing consumes, follows the bind pairs back to the packed
    // input and then turns the list round.
    if (folder.packed_inputs.size() != 1) return std::nullopt;
    for (const auto& coder : folder.coders)
        if (coder.inputs != 1 || coder.outputs != 1) return std::nullopt;
    // With one input and one output each, coder i has input i and output i.
    std::size_t current = folder.coders.size();
    for (std::size_t out = 0; out < folder.coders.size(); ++out) {
        if (std::none_of(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                         [&](const auto& pair) { return pair.second == out; }))
            current = out;
    }
    // The start value of `current` is one past the last coder, so it is unchanged when every
    // output is consumed and there is no result to start from.
    if (current == folder.coders.size()) return std::nullopt;
    std::vector<std::size_t> outer_to_inner;
    // For coders 0 and 1 with the pair (1, 0), output 1 is free, so the walk visits 1, then 0,
    // finds no pair for input 0 and returns {0, 1}. The bound on the length ends a walk through
    // pairs that form a circle.
    while (outer_to_inner.size() <= folder.coders.size()) {
        outer_to_inner.push_back(current);
        const auto pair = std::find_if(folder.bind_pairs.begin(), folder.bind_pairs.end(),
                                       [&](const auto& p) { return p.first == current; });
        if (pair == folder.bind_pairs.end()) {
            if (folder.packed_inputs.front() != current) return std::nullopt;
            std::reverse(outer_to_inner.begin(), outer_to_inner.end());
            return outer_to_inner;
        }
        current = static_cast<std::size_t>(pair->second);
    }
    return std::nullopt;
}

std::expected<std::array<std::uint8_t, 32>, ArchiveError> aes_key(const Coder& coder,
                                                                  const std::optional<std::string>& password,
                                                                  const std::atomic<bool>& cancel,
                                                                  std::array<std::uint8_t, 16>& iv) {
    const std::string& props = coder.properties;
    if (props.empty()) return std::unexpected(bad("AES properties missing"));
    // The low six bits are the power of two of the rounds. The top two bits and both halves of the
    // next byte give the sizes of salt and IV, whose bytes follow in that order. For 0x53 0x07 the
    // power is 19, the salt is empty and the IV has 1 + 7 = 8 bytes, so ten bytes are needed in
    // all.
    const auto b0 = static_cast<std::uint8_t>(props[0]);
    const unsigned power = b0 & 0x3F;
    std::size_t salt_size = 0;
    std::size_t iv_size = 0;
    std::size_t at = 1;
    if ((b0 & 0xC0) != 0) {
        if (props.size() < 2) return std::unexpected(bad("AES properties missing"));
        const auto b1 = static_cast<std::uint8_t>(props[1]);
        // Each size is at most 1 + 15 = 16, so the IV can't overrun its array below.
        salt_size = ((b0 >> 7) & 1U) + (b1 >> 4);
        iv_size = ((b0 >> 6) & 1U) + (b1 & 0x0FU);
        at = 2;
    }
    if (props.size() < at + salt_size + iv_size) return std::unexpected(bad("AES properties missing"));
    // 0x3F isn't a number of rounds but derive_key's mode without hashing, so the limit doesn't
    // apply to it.
    if (power > kMaxCyclesPower && power != 0x3F)
        return std::unexpected(ArchiveError::unsupported("a key derivation of more than 2^24 rounds"));
    // Asked for after the properties have been checked, so a damaged or unsupported folder is
    // reported as such even without a password.
    if (!password) return std::unexpected(ArchiveError::needs_password());
    // A stored IV shorter than a block is filled up with zeros.
    iv.fill(0);
    std::memcpy(iv.data(), props.data() + at + salt_size, iv_size);
    auto key = derive_key(*password, std::string_view(props).substr(at, salt_size), power, cancel);
    if (!key) return std::unexpected(ArchiveError::cancelled());
    return *key;
}

}  // namespace

// The volumes must be given in archive order, since their sizes are added up to place each one.
// One that can't be opened fails the whole set, and the descriptors opened so far are closed with
// `parts`.
std::expected<std::unique_ptr<ArchiveSource>, ArchiveError> open_volumes(
    const std::vector<std::filesystem::path>& volumes) {
    std::vector<VolumeSource::Part> parts;
    std::uint64_t start = 0;
    for (const auto& volume : volumes) {
        UniqueFd fd(::open(volume.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!fd) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(errno)));
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(errno)));
        const auto size = static_cast<std::uint64_t>(st.st_size);
        parts.push_back({std::move(fd), start, size});
        start += size;
    }
    return std::make_unique<VolumeSource>(std::move(parts));
}

// Lets read_archive and open_folder work on bytes in memory just as on files.
std::unique_ptr<ArchiveSource> memory_source(std::string bytes) {
    return std::make_unique<MemorySource>(std::move(bytes));
}

std::string utf16le(std::string_view utf8) {
    std::string out;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const DecodedChar decoded = decode_utf8(utf8, pos);
        // Stops where nothing more can be decoded; without this the loop would stay at the same
        // position.
        if (decoded.length == 0) break;
        pos += decoded.length;
        char32_t c = decoded.code_point;
        const auto put = [&](char32_t unit) {
            out.push_back(static_cast<char>(unit & 0xFF));
            out.push_back(static_cast<char>((unit >> 8) & 0xFF));
        };
        // Code points above 0xFFFF take two units: 0x1F600 becomes 0xD83D and 0xDE00, written as
        // the bytes 3D D8 00 DE.
        if (c >= 0x10000) {
            c -= 0x10000;
            put(0xD800 + (c >> 10));
            put(0xDC00 + (c & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// One SHA-256 runs over 2^power repetitions of salt, password in UTF-16LE and an 8-byte counter.
// Power 19 means 524,288 rounds, which is why it can be cancelled. The result is empty when no key
// was made.
std::optional<std::array<std::uint8_t, 32>> derive_key(std::string_view password_utf8, std::string_view salt,
                                                       unsigned power, const std::atomic<bool>& cancel) {
    const std::string password = utf16le(password_utf8);
    std::array<std::uint8_t, 32> key{};
    // No hashing in this mode: salt and password are joined, cut to 32 bytes or filled up with
    // zeros.
    if (power == 0x3F) {
        std::string raw = std::string(salt) + password;
        std::memcpy(key.data(), raw.data(), std::min<std::size_t>(raw.size(), key.size()));
        return key;
    }
    EVP_MD_CTX* context = ::EVP_MD_CTX_new();
    if (context == nullptr) return std::nullopt;
    ::EVP_DigestInit_ex(context, ::EVP_sha256(), nullptr);
    // `power` must be below 64 for the shift to be defined; aes_key lets through nothing near that
    // except 0x3F, handled above.
    const std::uint64_t rounds = 1ULL << power;
    std::string block = std::string(salt) + password + std::string(8, '\0');
    const std::size_t counter_at = block.size() - 8;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        // Looks at the flag once every 65,536 rounds, starting with the first, so that the check
        // costs little next to the hashing.
        if ((round & 0xFFFF) == 0 && cancel.load()) {
            ::EVP_MD_CTX_free(context);
            return std::nullopt;
        }
        // Just the counter at the end of the block changes, low byte first: round 258 is stored as
        // 02 01 and six zeros.
        for (int i = 0; i < 8; ++i) block[counter_at + i] = static_cast<char>((round >> (8 * i)) & 0xFF);
        ::EVP_DigestUpdate(context, block.data(), block.size());
    }
    unsigned int length = 0;
    ::EVP_DigestFinal_ex(context, key.data(), &length);
    ::EVP_MD_CTX_free(context);
    return key;
}

// An empty result means that each method has a decoder and that chain_of succeeds. open_folder
// depends on the second when it takes the chain without a test; extract_7z uses a filled result to
// choose libarchive.
std::optional<std::string> unsupported_method(const Folder& folder) {
    for (const auto& coder : folder.coders)
        if (!decodable(coder.method)) return method_name(coder.method);
    if (!chain_of(folder)) return std::string("7z coders that are not a simple chain");
    return std::nullopt;
}

// Builds the readers from the packed data upwards and returns the topmost. Nothing is decoded yet,
// so apart from a missing password or bad settings, errors in the data show up in later reads.
std::expected<std::unique_ptr<ByteReader>, ArchiveError> open_folder(const ArchiveSource& source,
                                                                     const Archive& archive, std::size_t index,
                                                                     const std::optional<std::string>& password,
                                                                     const std::atomic<bool>& cancel) {
    // at() throws for an index out of range, so callers must pass one below folders.size().
    const Folder& folder = archive.folders.at(index);
    if (auto missing = unsupported_method(folder)) return std::unexpected(ArchiveError::unsupported(*missing));
    const auto chain = *chain_of(folder);
    const std::size_t pack = static_cast<std::size_t>(folder.first_pack_stream);
    // A simple chain has one packed input, so a single pack stream is all it reads. pack_offsets
    // must be filled in step with pack_sizes, as read_archive does for both kinds of header.
    std::unique_ptr<ByteReader> reader =
        std::make_unique<PackReader>(source, archive.pack_offsets[pack], archive.pack_sizes[pack]);

    std::vector<lzma_filter> filters;  // liblzma filters gathered from the inside out
    // Owns the option structs that liblzma allocates with malloc, as no allocator is passed, so
    // they are freed on the early returns too. The filters only point to them.
    std::vector<std::unique_ptr<void, void (*)(void*)>> options;
    for (std::size_t step = 0; step < chain.size(); ++step) {
        const Coder& coder = folder.coders[chain[step]];
        // Looking the size up by coder index works because each coder in a chain has exactly one
        // output.
        const std::uint64_t out_size = folder.unpack_sizes[chain[step]];
        const lzma_vli filter = lzma_filter_of(coder.method);
        if (filter != LZMA_VLI_UNKNOWN) {
            // LZMA or LZMA2 starts a liblzma chain; BCJ and Delta filters join the chain
            // directly below them.
            if (filter != LZMA_FILTER_LZMA1 && filter != LZMA_FILTER_LZMA2 && filters.empty())
                return std::unexpected(ArchiveError::unsupported(method_name(coder.method) + " over this method"));
            lzma_filter entry{filter, nullptr};
            if (::lzma_properties_decode(&entry, nullptr,
                                         reinterpret_cast<const std::uint8_t*>(coder.properties.data()),
                                         coder.properties.size()) != LZMA_OK)
                return std::unexpected(bad("bad coder properties"));
            options.emplace_back(entry.options, [](void* p) { std::free(p); });
            if (filter == LZMA_FILTER_LZMA1 || filter == LZMA_FILTER_LZMA2) {
                // The decoder allocates its whole dictionary at once; more than the
                // output it will make is never used.
                auto* lzma = static_cast<lzma_options_lzma*>(entry.options);
                const std::uint64_t needed = std::max<std::uint64_t>(out_size, LZMA_DICT_SIZE_MIN);
                // A declared dictionary of 64 MiB for 1 MiB of output is cut to 1 MiB. The cast
                // loses nothing, since `needed` is below a 32-bit value here.
                if (lzma->dict_size > needed) lzma->dict_size = static_cast<std::uint32_t>(needed);
            }
            if (filter == LZMA_FILTER_LZMA1) {
                // 7z's LZMA streams rarely carry an end marker: the decoder is told the
                // size, so that it ends there and the filters above it let go of their
                // last bytes.
                auto* lzma = static_cast<lzma_options_lzma*>(entry.options);
                entry.id = LZMA_FILTER_LZMA1EXT;
                // An end marker is still accepted when the stream has one.
                lzma->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
                // The size goes in as two halves: 5 GiB, 0x140000000, gives 0x40000000 low and 1
                // high.
                lzma->ext_size_low = static_cast<std::uint32_t>(out_size);
                lzma->ext_size_high = static_cast<std::uint32_t>(out_size >> 32);
            }
            // liblzma lists filters in the order of encoding, with LZMA last, while the coders are
            // walked in the order of decoding. So each new one goes to the front, and LZMA
            // followed by x86 gives x86, LZMA.
            filters.insert(filters.begin(), entry);
            const bool next_joins = step + 1 < chain.size() && is_bcj(folder.coders[chain[step + 1]].method);
            const bool next_delta = step + 1 < chain.size() && folder.coders[chain[step + 1]].method == kMethodDelta;
            // The decoder is built once the chain is complete. The continue also skips the
            // SizedReader below, so inside a liblzma chain only the last size is enforced.
            if (next_joins || next_delta) continue;
            std::vector<lzma_filter> list = filters;
            // liblzma reads the list up to this entry, so it must stay last.
            list.push_back({LZMA_VLI_UNKNOWN, nullptr});
            lzma_stream stream = LZMA_STREAM_INIT;
            if (::lzma_raw_decoder(&stream, list.data()) != LZMA_OK)
                return std::unexpected(ArchiveError::unsupported("these LZMA settings"));
            reader = std::make_unique<LzmaStage>(std::move(reader), stream);
            filters.clear();
            // Freed only now, because lzma_raw_decoder reads the options through `list`.
            options.clear();
        } else if (coder.method == 0x040108) {
            auto stage = std::make_unique<InflateStage>(std::move(reader));
            if (!stage->ok()) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(ENOMEM)));
            reader = std::move(stage);
        } else if (coder.method == 0x040202) {
            auto stage = std::make_unique<Bzip2Stage>(std::move(reader));
            if (!stage->ok()) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(ENOMEM)));
            reader = std::move(stage);
        } else if (coder.method == kMethodAes) {
            std::array<std::uint8_t, 16> iv{};
            // Deriving the key can take long, so `cancel` is passed on; it is done anew for each
            // encrypted folder that is opened.
            auto key = aes_key(coder, password, cancel, iv);
            if (!key) return std::unexpected(std::move(key.error()));
            auto stage = std::make_unique<AesStage>(std::move(reader), *key, iv);
            if (!stage->ok()) return std::unexpected(ArchiveError::from_io(SystemError::from_errno(ENOMEM)));
            reader = std::move(stage);
        }
        // Copy passes the data on; every stage is cut to its declared size.
        reader = std::make_unique<SizedReader>(std::move(reader), out_size, std::nullopt);
    }
    // No CRC is given to these readers: read_archive compares the header's itself, and
    // MemberReader compares those of the members.
    return reader;
}

// Goes from the start header to the directory, unwraps it while it is encoded, then parses it. No
// member data is decoded here.
std::expected<Archive, ArchiveError> read_archive(const ArchiveSource& source,
                                                  const std::optional<std::string>& password,
                                                  const std::atomic<bool>& cancel) {
    std::array<std::uint8_t, kStartHeaderBytes> start{};
    if (source.size() < kStartHeaderBytes) return std::unexpected(ArchiveError::not_an_archive());
    if (auto got = source.read_at(0, start.data(), start.size()); !got)
        return std::unexpected(
            ArchiveError::from_io(SystemError::from_errno(got.error().os_error ? got.error().os_error : EIO)));
    if (std::memcmp(start.data(), kSignature.data(), kSignature.size()) != 0)
        return std::unexpected(ArchiveError::not_an_archive());
    // The CRC at byte 8 covers bytes 12 to 31: the position, size and CRC of the header. None of
    // them is used before this has passed.
    if (crc_of(start.data() + 12, 20) != le32(start.data() + 8))
        return std::unexpected(bad("start header CRC mismatch"));
    const std::uint64_t offset = le64(start.data() + 12);
    const std::uint64_t size = le64(start.data() + 20);
    const std::uint64_t total = source.size();
    // The tests run in this order so that no subtraction wraps. With 1000 bytes in all, offset 900
    // and size 68 just fit, as 32 + 900 + 68 = 1000.
    if (offset > total || size > total - offset || kStartHeaderBytes > total - offset - size)
        return std::unexpected(ArchiveError::truncated());
    if (size > kMaxHeaderBytes) return std::unexpected(ArchiveError::unsupported("a directory larger than 1 GiB"));
    Archive archive;
    // No header at all is a valid archive without members.
    if (size == 0) return archive;

    std::string header(static_cast<std::size_t>(size), '\0');
    if (auto got = source.read_at(kStartHeaderBytes + offset, header.data(), header.size()); !got)
        return std::unexpected(archive_error_from_io(got.error()));
    if (crc_of(header.data(), header.size()) != le32(start.data() + 28))
        return std::unexpected(bad("header CRC mismatch"));

    // Encoded headers: the header is the data of a folder described before it.
    for (int depth = 0; depth < 4; ++depth) {
        HeaderCursor cursor(header);
        TRY_ASSIGN(kind, cursor.byte());
        // Only the type is looked at here; parse() starts again at the first byte with a cursor of
        // its own.
        if (kind == kHeader) break;
        if (kind != kEncodedHeader) return std::unexpected(bad("unknown header type"));
        TRY_ASSIGN(info, read_streams_info(cursor));
        if (info.folders.empty()) return std::unexpected(bad("encoded header without folder"));
        // Holds just enough of an archive, the pack streams and folders, for open_folder to decode
        // the header like any other folder.
        Archive packed;
        packed.pack_sizes = info.pack_sizes;
        std::uint64_t at = kStartHeaderBytes + info.pack_position;
        for (const auto pack_size : info.pack_sizes) {
            if (at > total || pack_size > total - at) return std::unexpected(ArchiveError::truncated());
            packed.pack_offsets.push_back(at);
            at += pack_size;
        }
        packed.folders = info.folders;
        const Folder& folder = packed.folders.front();
        if (folder.encrypted()) {
            // Stays set for the whole archive. From here on, undecodable or senseless header data
            // is put down to the password.
            archive.header_encrypted = true;
            if (!password) return std::unexpected(ArchiveError::needs_password());
        }
        // Checked before the string below is allocated at this size.
        if (folder.unpack_size() > kMaxHeaderBytes)
            return std::unexpected(ArchiveError::unsupported("a directory larger than 1 GiB"));
        auto reader = open_folder(source, packed, 0, password, cancel);
        if (!reader) return std::unexpected(std::move(reader.error()));
        std::string decoded(static_cast<std::size_t>(folder.unpack_size()), '\0');
        std::size_t filled = 0;
        while (filled < decoded.size()) {
            auto got = (*reader)->read(decoded.data() + filled, decoded.size() - filled);
            // A wrong key still decrypts, but to noise, which usually shows up as a failure in the
            // decoder above it.
            if (!got || *got == 0) {
                if (archive.header_encrypted) return std::unexpected(ArchiveError::wrong_password());
                return std::unexpected(bad(got ? "header data ends early" : got.error().text));
            }
            filled += *got;
        }
        // The loop stops at the last byte, and open_folder's readers have no CRC, so the
        // comparison has to be made here.
        if (folder.crc && crc_of(decoded.data(), decoded.size()) != *folder.crc) {
            if (archive.header_encrypted) return std::unexpected(ArchiveError::wrong_password());
            return std::unexpected(bad("header CRC mismatch"));
        }
        // `cursor` looks into the old header and is not used after this; the next pass makes a new
        // one.
        header = std::move(decoded);
    }

    // A lambda, so that the early returns of the TRY macros end up in one place, where the error
    // can still be changed.
    const auto parse = [&]() -> std::expected<void, ArchiveError> {
        HeaderCursor cursor(header);
        TRY(expect(cursor, kHeader));
        StreamsInfo info;
        std::vector<FileRecord> files;
        while (true) {
            TRY_ASSIGN(property, cursor.byte());
            if (property == kEnd) break;
            if (property == kArchiveProperties) {
                // Archive properties aren't used; each is a type, a length and that many bytes,
                // and is stepped over.
                while (true) {
                    TRY_ASSIGN(type, cursor.byte());
                    if (type == kEnd) break;
                    TRY_ASSIGN(length, cursor.number());
                    TRY(cursor.take(length));
                }
            } else if (property == kAdditionalStreamsInfo) {
                return std::unexpected(ArchiveError::unsupported("additional 7z streams"));
            } else if (property == kMainStreamsInfo) {
                TRY_ASSIGN(read, read_streams_info(cursor));
                info = std::move(read);
            } else if (property == kFilesInfo) {
                TRY_ASSIGN(read, read_files(cursor));
                files = std::move(read);
            } else {
                return std::unexpected(bad("unexpected property in header"));
            }
        }
        archive.pack_position = kStartHeaderBytes + info.pack_position;
        archive.pack_sizes = info.pack_sizes;
        // Pack streams lie one after another: at position 32 with sizes 100 and 50 they begin at
        // 32 and 132.
        std::uint64_t at = archive.pack_position;
        for (const auto pack_size : info.pack_sizes) {
            if (at > total || pack_size > total - at) return std::unexpected(ArchiveError::truncated());
            archive.pack_offsets.push_back(at);
            at += pack_size;
        }
        archive.folders = std::move(info.folders);
        // The n-th file with data gets the n-th substream. With a file, a folder and a file, the
        // two files take entries 0 and 1 and the folder takes none.
        std::size_t stream = 0;
        for (auto& file : files) {
            if (!file.has_stream) continue;
            if (stream >= info.substream_sizes.size()) return std::unexpected(bad("more files than streams"));
            file.size = info.substream_sizes[stream];
            file.crc = info.substream_crcs[stream];
            ++stream;
        }
        // Both counts must match exactly, because extract_7z walks folders and files side by side
        // and pairs them by order alone.
        if (stream != info.substream_sizes.size()) return std::unexpected(bad("more streams than files"));
        archive.files = std::move(files);
        return {};
    };
    if (auto parsed = parse(); !parsed) {
        // Only damage is read as a wrong password; an unsupported feature in a header that did
        // decode is reported as what it is.
        if (archive.header_encrypted && parsed.error().kind == ArchiveErrorKind::Damaged)
            return std::unexpected(ArchiveError::wrong_password());
        return std::unexpected(std::move(parsed.error()));
    }
    return archive;
}

}  // namespace quillon::archive::sevenz
