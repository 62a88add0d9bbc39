/*
 * Finds the capture date in a photo's bytes without decoding the picture. The first twelve bytes
 * choose a container walker, which steps over segments, chunks or boxes until it can say where the
 * embedded TIFF block starts and how long it is; one TIFF reader then takes the dates from that
 * block. Files and memory both come through a Source, which holds the 8 MiB view and refuses reads
 * outside it, so they share the same parsing code. Failures travel back as an empty optional, with
 * no reason attached.
 */
#include "tools/photo_date.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/path.h"

namespace quillon::tools {

namespace {

// Entries must be lower case, because the comparison folds only the file name's side. The array
// size must match the list: a larger number would leave empty entries at the end, and a name such
// as "photo." with its empty extension would then match.
constexpr std::array<std::string_view, 25> kPhotoExtensions = {
    "jpg", "jpeg", "jpe", "heic", "heif", "hif", "avif", "tif", "tiff", "png", "webp", "dng", "cr2",
    "nef", "nrw",  "arw", "srf",  "sr2",  "orf", "rw2",  "pef", "raf",  "srw", "3fr",  "iiq"};

constexpr std::uint16_t kTagDateTime = 0x0132;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagDateTimeDigitized = 0x9004;
constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kTypeLong = 4;
// A four-byte directory offset, stored like a LONG; date_from_tiff accepts either type for the
// EXIF pointer.
constexpr std::uint16_t kTypeIfd = 13;

// Folds only a, so b must already be lower case: "JPG" equals "jpg", but the same two swapped do
// not match. Bytes outside A–Z are compared as they are.
bool ascii_equal_folded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

// The bytes a reader sees: a view of at most kPhotoReadLimit bytes, read at any offset;
// a read that would leave the view fails.
class Source {
public:
    virtual ~Source() = default;
    std::uint64_t size() const { return size_; }
    bool read(std::uint64_t offset, std::span<std::uint8_t> out) {
        // Testing the offset first keeps the subtraction from wrapping, and subtracting avoids an
        // offset plus length that could overflow. With a size of 100, four bytes at 96 pass and
        // four at 97 fail.
        if (offset > size_ || out.size() > size_ - offset) return false;
        // An empty read succeeds, even right at the end, without calling fill; so fill only sees a
        // non-empty range inside the view and needs no checks of its own.
        return out.empty() || fill(offset, out);
    }

protected:
    virtual bool fill(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    std::uint64_t size_ = 0;
};

class MemorySource final : public Source {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {
        size_ = std::min<std::uint64_t>(bytes.size(), kPhotoReadLimit);
    }

private:
    bool fill(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::memcpy(out.data(), bytes_.data() + offset, out.size());
        return true;
    }
    std::span<const std::uint8_t> bytes_;
};

// An open file through one 8 KiB buffer.
class FileSource final : public Source {
public:
    FileSource(int fd, std::uint64_t file_size) : fd_(fd) { size_ = std::min(file_size, kPhotoReadLimit); }

private:
    // Copies what the buffer holds from the wanted position on and refills when that position lies
    // outside it. Twelve bytes at 8190 with the first 8192 buffered take two from the buffer, then
    // ten after a refill at 8192.
    bool fill(std::uint64_t offset, std::span<std::uint8_t> out) override {
        std::size_t done = 0;
        while (done < out.size()) {
            const std::uint64_t at = offset + done;
            if (at < start_ || at >= start_ + length_) {
                if (!refill(at)) return false;
            }
            const std::size_t from = static_cast<std::size_t>(at - start_);
            const std::size_t n = std::min(out.size() - done, length_ - from);
            std::memcpy(out.data() + done, buffer_.data() + from, n);
            done += n;
        }
        return true;
    }

    // Loads the window starting exactly at the wanted byte, not at a multiple of the buffer size,
    // so a step backwards out of the window reads again. The position is below size_ here, so at
    // least one byte is wanted.
    bool refill(std::uint64_t at) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPhotoReadBuffer, size_ - at));
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(fd_, buffer_.data() + got, want - got, static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;  // an error, or the file shrank under us
            got += static_cast<std::size_t>(n);
        }
        start_ = at;
        length_ = got;
        return true;
    }

    int fd_;
    std::array<std::uint8_t, kPhotoReadBuffer> buffer_{};
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
};

// Bounds-checked reading of bytes in memory; any read past the end clears `ok`.
struct Cursor {
    std::span<const std::uint8_t> bytes;
    std::size_t pos = 0;
    // Stays false once cleared, so a caller can read several fields in a row and test it once
    // afterwards; the failed reads give 0 or an empty view.
    bool ok = true;

    bool has(std::size_t n) const { return ok && pos <= bytes.size() && n <= bytes.size() - pos; }
    // Reads n bytes, at most 8, as a big-endian number: 01 02 gives 258. With n of 0 it returns 0
    // and does not move, which item_extent relies on for fields of zero width.
    std::uint64_t be(std::size_t n) {
        if (!has(n)) {
            ok = false;
            return 0;
        }
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i) v = (v << 8) | bytes[pos + i];
        pos += n;
        return v;
    }
    std::string_view fourcc() {
        if (!has(4)) {
            ok = false;
            return {};
        }
        std::string_view out(reinterpret_cast<const char*>(bytes.data() + pos), 4);
        pos += 4;
        return out;
    }
};

// ---- TIFF structure.

struct TiffData {
    std::uint64_t base = 0;  // where the TIFF header starts in the source
    std::uint64_t length = 0;
};

// Offsets inside a TIFF block count from its header, so this reader adds the base to each and
// keeps reads within the block's length. header() must come before ifd(), because it sets the byte
// order that u16 and u32 use.
class TiffReader {
public:
    TiffReader(Source& source, TiffData data) : source_(source), data_(data) {}

    bool read(std::uint64_t offset, std::span<std::uint8_t> out) {
        if (offset > data_.length || out.size() > data_.length - offset) return false;
        return source_.read(data_.base + offset, out);
    }
    std::uint32_t u16(const std::uint8_t* p) const { return little_ ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]); }
    std::uint32_t u32(const std::uint8_t* p) const {
        return little_ ? (std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                          std::uint32_t{p[3]} << 24)
                       : (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
                          std::uint32_t{p[3]});
    }

    struct Field {
        std::uint16_t type = 0;
        std::string text;  // ASCII fields: the first text, up to its NUL
        // The entry's last four bytes as a number: the value itself when it is a single LONG, or
        // the offset of the data when that is longer than four bytes.
        std::uint32_t value = 0;
        std::uint32_t count = 0;
    };
    struct Ifd {
        std::vector<std::pair<std::uint16_t, Field>> wanted;
        std::uint32_t next = 0;
    };

    // The header; answers the offset of IFD0.
    std::optional<std::uint32_t> header() {
        std::array<std::uint8_t, 8> h{};
        if (!read(0, h)) return std::nullopt;
        if (h[0] == 'I' && h[1] == 'I')
            little_ = true;
        else if (h[0] == 'M' && h[1] == 'M')
            little_ = false;
        else
            return std::nullopt;
        if (u16(h.data() + 2) != 42) return std::nullopt;
        return u32(h.data() + 4);
    }

    // Walks one IFD, checking every entry's value lies inside the data; keeps the fields
    // of `tags`. None on any structural fault.
    std::optional<Ifd> ifd(std::uint32_t offset, std::span<const std::uint16_t> tags) {
        std::array<std::uint8_t, 2> c{};
        if (!read(offset, c)) return std::nullopt;
        const std::uint32_t count = u16(c.data());
        // A directory is a two-byte count, twelve bytes per entry and a four-byte offset of the
        // next one; three entries make this second read 3 * 12 + 4 = 40 bytes.
        std::vector<std::uint8_t> entries(std::size_t{count} * 12 + 4);
        if (!read(std::uint64_t{offset} + 2, entries)) return std::nullopt;
        Ifd out;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* e = entries.data() + std::size_t{i} * 12;
            const std::uint16_t tag = static_cast<std::uint16_t>(u16(e));
            const std::uint16_t type = static_cast<std::uint16_t>(u16(e + 2));
            const std::uint32_t n = u32(e + 4);
            const std::uint64_t unit = type_size(type);
            const std::uint64_t bytes = unit * n;
            // Up to four bytes are stored in the entry itself; more live at an offset and must fit
            // the block. Twenty bytes at 4096 need a length of at least 4116. This runs before the
            // tag filter, so a bad entry nobody asked for still rejects the directory.
            if (unit != 0 && bytes > 4) {
                const std::uint64_t at = u32(e + 8);
                if (at > data_.length || bytes > data_.length - at) return std::nullopt;
            }
            if (std::find(tags.begin(), tags.end(), tag) == tags.end()) continue;
            Field field{type, {}, u32(e + 8), n};
            if (type == kTypeAscii && n > 0) {
                std::vector<std::uint8_t> raw(n);
                if (n <= 4)
                    std::memcpy(raw.data(), e + 8, n);
                else if (!read(u32(e + 8), raw))
                    return std::nullopt;
                auto end = std::find(raw.begin(), raw.end(), std::uint8_t{0});
                field.text.assign(raw.begin(), end);
            }
            out.wanted.emplace_back(tag, std::move(field));
        }
        out.next = u32(entries.data() + std::size_t{count} * 12);
        return out;
    }

private:
    static std::uint64_t type_size(std::uint16_t type) {
        switch (type) {
            case 1:
            case 2:
            case 6:
            case 7:
                return 1;
            case 3:
            case 8:
                return 2;
            case 4:
            case 9:
            case 11:
            case 13:
                return 4;
            case 5:
            case 10:
            case 12:
                return 8;
            default:
                return 0;  // a type we do not know: its value is left unchecked
        }
    }

    Source& source_;
    TiffData data_;
    bool little_ = true;
};

// The first entry wins when a tag is repeated. The pointer leads into the given directory and is
// valid only while that lives.
const TiffReader::Field* find_field(const TiffReader::Ifd& ifd, std::uint16_t tag) {
    for (const auto& [t, field] : ifd.wanted)
        if (t == tag) return &field;
    return nullptr;
}

// Accepts null, so a missing tag, a wrong type and an unusable text all come out as no date and
// the caller can go on to the next tag.
std::optional<LocalStamp> date_of_field(const TiffReader::Field* field) {
    if (field == nullptr || field->type != kTypeAscii || field->count == 0) return std::nullopt;
    return parse_exif_date(field->text);
}

// Tells two kinds of failure apart: a structural fault ends the search at once, while a missing or
// blank date only moves it on. With a blank DateTimeOriginal and no DateTimeDigitized, the
// DateTime of the first directory is used; with an EXIF directory that cannot be read, nothing is.
std::optional<LocalStamp> date_from_tiff(Source& source, TiffData data) {
    TiffReader tiff(source, data);
    const auto ifd0_offset = tiff.header();
    if (!ifd0_offset) return std::nullopt;
    static constexpr std::array<std::uint16_t, 2> kIfd0Tags = {kTagDateTime, kTagExifIfd};
    const auto ifd0 = tiff.ifd(*ifd0_offset, kIfd0Tags);
    if (!ifd0) return std::nullopt;
    // The thumbnail's IFD is never consulted, but a broken one is still a broken file.
    if (ifd0->next != 0 && !tiff.ifd(ifd0->next, {})) return std::nullopt;

    std::optional<TiffReader::Ifd> exif;
    if (const TiffReader::Field* pointer = find_field(*ifd0, kTagExifIfd)) {
        if ((pointer->type != kTypeLong && pointer->type != kTypeIfd) || pointer->count != 1) return std::nullopt;
        static constexpr std::array<std::uint16_t, 2> kExifTags = {kTagDateTimeOriginal, kTagDateTimeDigitized};
        exif = tiff.ifd(pointer->value, kExifTags);
        if (!exif) return std::nullopt;
    }
    if (exif) {
        if (auto date = date_of_field(find_field(*exif, kTagDateTimeOriginal))) return date;
        if (auto date = date_of_field(find_field(*exif, kTagDateTimeDigitized))) return date;
    }
    return date_of_field(find_field(*ifd0, kTagDateTime));
}

// ---- Containers.

constexpr std::array<std::uint8_t, 6> kExifPrefix = {'E', 'x', 'i', 'f', 0, 0};

bool starts_with_exif_prefix(Source& source, std::uint64_t at, std::uint64_t length) {
    if (length < kExifPrefix.size()) return false;
    std::array<std::uint8_t, 6> head{};
    return source.read(at, head) && head == kExifPrefix;
}

// Walks the segments from just after the two-byte start marker. A segment's length counts its own
// two bytes, so 00 10 means 14 bytes of payload and the next marker 16 bytes on from the length
// field.
std::optional<TiffData> jpeg_exif(Source& source) {
    std::uint64_t pos = 2;
    std::array<std::uint8_t, 1> byte{};
    while (true) {
        if (!source.read(pos, byte) || byte[0] != 0xFF) return std::nullopt;
        std::uint8_t marker = 0xFF;
        while (marker == 0xFF) {
            ++pos;
            if (!source.read(pos, byte)) return std::nullopt;
            marker = byte[0];
        }
        ++pos;
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // the image data: no EXIF before it
        // Restart markers and TEM stand alone with no length field, so the next marker follows
        // directly.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) continue;
        std::array<std::uint8_t, 2> len{};
        if (!source.read(pos, len)) return std::nullopt;
        const std::uint64_t length = std::uint64_t{len[0]} << 8 | len[1];
        if (length < 2) return std::nullopt;
        const std::uint64_t payload = pos + 2;
        const std::uint64_t payload_length = length - 2;
        // Other data, such as XMP, also uses this marker; without the prefix the segment is
        // skipped like the rest.
        if (marker == 0xE1 && starts_with_exif_prefix(source, payload, payload_length)) {
            if (payload + payload_length > source.size()) return std::nullopt;
            // TIFF offsets count from the byte after the six-byte prefix, so the base moves past
            // it.
            return TiffData{payload + 6, payload_length - 6};
        }
        pos = payload + payload_length;
    }
}

// Walks the chunks after the eight-byte signature: length, type, data, then a four-byte checksum
// that is stepped over. A 13-byte chunk at 8 puts the next one at 8 + 8 + 13 + 4 = 33.
std::optional<TiffData> png_exif(Source& source) {
    std::uint64_t pos = 8;
    while (true) {
        std::array<std::uint8_t, 8> head{};
        if (!source.read(pos, head)) return std::nullopt;
        Cursor c{head};
        const std::uint64_t length = c.be(4);
        const std::string_view type = c.fourcc();
        if (length > 0x7FFFFFFF) return std::nullopt;
        const std::uint64_t data = pos + 8;
        if (data + length + 4 > source.size()) return std::nullopt;
        if (type == "eXIf") return TiffData{data, length};
        if (type == "IEND") return std::nullopt;
        pos = data + length + 4;
    }
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

std::optional<TiffData> webp_exif(Source& source) {
    std::array<std::uint8_t, 12> riff{};
    if (!source.read(0, riff)) return std::nullopt;
    // The RIFF size leaves out the first eight bytes. It is only the file's claim, so the chunk
    // taken is checked against the view as well.
    const std::uint64_t end = 8 + std::uint64_t{le32(riff.data() + 4)};
    std::uint64_t pos = 12;
    while (pos + 8 <= end) {
        std::array<std::uint8_t, 8> head{};
        if (!source.read(pos, head)) return std::nullopt;
        const std::uint64_t size = le32(head.data() + 4);
        const std::uint64_t data = pos + 8;
        if (data + size > end) return std::nullopt;
        if (std::memcmp(head.data(), "EXIF", 4) == 0) {
            if (data + size > source.size()) return std::nullopt;
            // The JPEG-style prefix may stand in front of the TIFF header here too; both forms are
            // accepted.
            if (starts_with_exif_prefix(source, data, size)) return TiffData{data + 6, size - 6};
            return TiffData{data, size};
        }
        // Chunks are padded to an even length that their size leaves out: 5 bytes take 6.
        pos = data + size + (size & 1);
    }
    return std::nullopt;
}

// One ISO box header at `pos` within a parent ending at `end`.
struct Box {
    std::string type;
    std::uint64_t body = 0;  // where its content starts
    std::uint64_t end = 0;
};

std::optional<Box> box_at(Source& source, std::uint64_t pos, std::uint64_t end) {
    std::array<std::uint8_t, 8> head{};
    if (!source.read(pos, head)) return std::nullopt;
    Cursor c{head};
    std::uint64_t size = c.be(4);
    Box box{std::string(c.fourcc()), pos + 8, 0};
    // Size 1 means that a 64-bit size follows the type, and 0 that the box reaches the end of its
    // parent.
    if (size == 1) {
        std::array<std::uint8_t, 8> large{};
        if (!source.read(pos + 8, large)) return std::nullopt;
        Cursor l{large};
        size = l.be(8);
        box.body = pos + 16;
    } else if (size == 0) {
        size = end - pos;
    }
    // A box is at least as long as its own header, so a walk along box ends moves forward on each
    // step; and with the size limited to what the parent has left, the sum below cannot wrap.
    if (size < box.body - pos || size > end - pos) return std::nullopt;
    box.end = pos + size;
    return box;
}

std::optional<std::vector<std::uint8_t>> box_bytes(Source& source, const Box& box) {
    // Tested before allocating, so a box's claimed size cannot ask for more memory than the view
    // holds.
    if (box.end > source.size()) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(box.end - box.body));
    if (!source.read(box.body, out)) return std::nullopt;
    return out;
}

// The item id of the first item of type Exif in an iinf box's content.
std::optional<std::uint32_t> exif_item_id(std::span<const std::uint8_t> iinf) {
    Cursor c{iinf};
    const std::uint64_t version = c.be(1);
    c.be(3);
    c.be(version == 0 ? 2 : 4);  // the entry count; the boxes themselves are walked
    while (c.ok && c.pos < iinf.size()) {
        const std::size_t start = c.pos;
        std::uint64_t size = c.be(4);
        const std::string_view type = c.fourcc();
        if (!c.ok || size < 8 || size > iinf.size() - start) return std::nullopt;
        if (type == "infe") {
            Cursor e{iinf.subspan(start + 8, static_cast<std::size_t>(size - 8))};
            const std::uint64_t v = e.be(1);
            e.be(3);
            // Version 2 has a 16-bit item id and later ones a 32-bit id. Entries below version 2
            // carry no four-letter item type and are passed over.
            if (v >= 2) {
                const std::uint64_t id = e.be(v == 2 ? 2 : 4);
                e.be(2);
                const std::string_view item_type = e.fourcc();
                if (!e.ok) return std::nullopt;
                if (item_type == "Exif") return static_cast<std::uint32_t>(id);
            }
        }
        c.pos = start + static_cast<std::size_t>(size);
    }
    return std::nullopt;
}

// Where item `id` lies in the file, from an iloc box's content.
std::optional<TiffData> item_extent(std::span<const std::uint8_t> iloc, std::uint32_t id, std::uint64_t view) {
    Cursor c{iloc};
    const std::uint64_t version = c.be(1);
    c.be(3);
    if (version > 2) return std::nullopt;
    const std::uint64_t sizes = c.be(1);
    const std::uint64_t sizes2 = c.be(1);
    // Each width is a nibble: 44 40 in hex means four-byte offsets, lengths and base offsets and
    // no index. A width of 0 leaves the field out, and it then counts as 0.
    const std::uint64_t offset_size = sizes >> 4, length_size = sizes & 15, base_size = sizes2 >> 4;
    const std::uint64_t index_size = version >= 1 ? (sizes2 & 15) : 0;
    for (std::uint64_t s : {offset_size, length_size, base_size, index_size})
        if (s != 0 && s != 4 && s != 8) return std::nullopt;
    const std::uint64_t items = c.be(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < items && c.ok; ++i) {
        // Entries vary in length, so those of other items have to be read through to find where
        // the next begins.
        const std::uint64_t item = c.be(version < 2 ? 2 : 4);
        const std::uint64_t method = version >= 1 ? (c.be(2) & 15) : 0;
        const std::uint64_t reference = c.be(2);
        const std::uint64_t base = c.be(base_size);
        const std::uint64_t extents = c.be(2);
        std::uint64_t offset = 0, length = 0;
        for (std::uint64_t x = 0; x < extents && c.ok; ++x) {
            c.be(index_size);
            offset = c.be(offset_size);
            length = c.be(length_size);
        }
        if (!c.ok) return std::nullopt;
        if (item != id) continue;
        // Only an item stored whole in this file is read.
        if (method != 0 || reference != 0 || extents != 1) return std::nullopt;
        if (base > std::numeric_limits<std::uint64_t>::max() - offset) return std::nullopt;
        const std::uint64_t at = base + offset;
        // Length 0 stands for everything up to the end; within this reader that is the end of the
        // view, so an item at 1000 in a view of 5000 gets 4000.
        if (length == 0) length = at <= view ? view - at : 0;
        return TiffData{at, length};
    }
    return std::nullopt;
}

std::optional<TiffData> heif_exif(Source& source) {
    // No real parent bounds the top level. A box may therefore claim to end beyond the view, as
    // large image data does; the next read then fails and the walk ends without a date.
    constexpr std::uint64_t kOpen = std::numeric_limits<std::uint64_t>::max() / 2;
    const auto ftyp = box_at(source, 0, kOpen);
    if (!ftyp || ftyp->type != "ftyp") return std::nullopt;
    const auto brands = box_bytes(source, *ftyp);
    if (!brands || brands->size() < 8) return std::nullopt;
    bool heif = false;
    for (std::size_t at = 0; at + 4 <= brands->size(); at += 4) {
        if (at == 4) continue;  // the minor version
        const std::string_view brand(reinterpret_cast<const char*>(brands->data() + at), 4);
        heif = heif || brand == "mif1" || brand == "msf1";
    }
    if (!heif) return std::nullopt;

    std::uint64_t pos = ftyp->end;
    while (true) {
        const auto box = box_at(source, pos, kOpen);
        if (!box) return std::nullopt;
        if (box->type != "meta") {
            pos = box->end;
            continue;
        }
        const auto meta = box_bytes(source, *box);
        if (!meta || meta->size() < 4) return std::nullopt;
        std::optional<std::uint32_t> id;
        std::span<const std::uint8_t> iloc;
        bool have_iloc = false;
        std::size_t at = 4;
        while (at < meta->size()) {
            Cursor c{*meta, at};
            const std::uint64_t size = c.be(4);
            const std::string_view type = c.fourcc();
            if (!c.ok || size < 8 || size > meta->size() - at) return std::nullopt;
            const std::span<const std::uint8_t> body(meta->data() + at + 8, static_cast<std::size_t>(size - 8));
            // The two boxes may come in either order, so both are gathered before the item is
            // looked up.
            if (type == "iinf") id = exif_item_id(body);
            if (type == "iloc") {
                iloc = body;
                have_iloc = true;
            }
            at += static_cast<std::size_t>(size);
        }
        if (!id || !have_iloc) return std::nullopt;
        const auto item = item_extent(iloc, *id, source.size());
        if (!item || item->length < 4) return std::nullopt;
        std::array<std::uint8_t, 4> skip{};
        if (!source.read(item->base, skip)) return std::nullopt;
        // The item opens with a four-byte distance to the TIFF header, counted from behind that
        // field. With a six-byte "Exif" prefix in between it is 6, so the header lies 10 bytes
        // into the item.
        const std::uint64_t header =
            4 + (std::uint64_t{skip[0]} << 24 | std::uint64_t{skip[1]} << 16 | std::uint64_t{skip[2]} << 8 | skip[3]);
        if (header > item->length) return std::nullopt;
        return TiffData{item->base + header, item->length - header};
    }
}

std::optional<LocalStamp> date_of_source(Source& source) {
    std::array<std::uint8_t, 12> head{};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), source.size()));
    if (!source.read(0, std::span(head).first(n))) return std::nullopt;
    std::optional<TiffData> data;
    if (n >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                   (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42))) {
        // The whole view is the TIFF block, as in TIFF-based camera raws. A file with a photo's
        // extension whose first bytes match no branch gets no date.
        data = TiffData{0, source.size()};
    } else if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) {
        data = jpeg_exif(source);
    } else if (n >= 8 && std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
        data = png_exif(source);
    } else if (n >= 12 && std::memcmp(head.data(), "RIFF", 4) == 0 && std::memcmp(head.data() + 8, "WEBP", 4) == 0) {
        data = webp_exif(source);
    } else if (n >= 8 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
        data = heif_exif(source);
    }
    if (!data) return std::nullopt;
    return date_from_tiff(source, *data);
}

}  // namespace

// Built on first use, which C++ makes thread-safe, and kept until the program ends, so the
// returned reference can serve as a default argument.
const PhotoFileCalls& PhotoFileCalls::system() {
    static const PhotoFileCalls calls{[](const char* path, int flags) { return ::open(path, flags); }};
    return calls;
}

bool has_photo_extension(const std::filesystem::path& path) {
    const std::string_view name = last_path_name(path.native());
    if (name.empty() || name == "..") return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    return std::any_of(kPhotoExtensions.begin(), kPhotoExtensions.end(),
                       [&](std::string_view known) { return ascii_equal_folded(extension, known); });
}

std::optional<LocalStamp> parse_exif_date(std::string_view text) {
    if (text.size() < 19) return std::nullopt;
    text = text.substr(0, 19);
    bool blank = true;
    for (std::size_t i = 0; i < 19; ++i) {
        const bool colon_place = i == 4 || i == 7 || i == 13 || i == 16;
        if (text[i] != ' ' && !(colon_place && text[i] == ':')) blank = false;
    }
    if (blank) return std::nullopt;
    for (std::size_t i = 0; i < 19; ++i) {
        if (i == 4 || i == 7 || i == 13 || i == 16) {
            if (text[i] != ':') return std::nullopt;
        } else if (i == 10) {
            if (text[i] != ' ') return std::nullopt;
        } else if (text[i] < '0' || text[i] > '9') {
            return std::nullopt;
        }
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        int v = 0;
        for (std::size_t i = 0; i < digits; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    if (year == 0 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    // The seconds had to be digits but are dropped. "2024:07:09 18:05:33" becomes 2024, 7, 9, 18
    // and 5; two digits reach at most 99 and fit a byte.
    return LocalStamp{year, static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day),
                      static_cast<std::uint8_t>(number(11, 2)), static_cast<std::uint8_t>(number(14, 2))};
}

std::optional<LocalStamp> photo_date_of_bytes(std::span<const std::uint8_t> bytes) {
    MemorySource source(bytes);
    return date_of_source(source);
}

std::optional<LocalStamp> read_photo_date(const std::filesystem::path& path, const PhotoFileCalls& calls) {
    if (!has_photo_extension(path)) return std::nullopt;
    // Not blocking: a pipe that carries a photo's name must not hold the reader forever.
    const int fd = calls.open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    std::optional<LocalStamp> date;
    struct stat st {};
    // Asked of the open descriptor, so the answer is about the same file that is read next even if
    // the path changes meanwhile. Directories, pipes and devices give no date.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        FileSource source(fd, static_cast<std::uint64_t>(st.st_size));
        date = date_of_source(source);
    }
    ::close(fd);
    return date;
}

}  // namespace quillon::tools
