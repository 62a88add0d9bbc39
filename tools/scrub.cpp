/*
 * Removes metadata from JPEG, PNG and WebP files without encoding the pixels again: each container
 * is walked piece by piece, and the pieces that carry the picture are copied. The orientation
 * found on the way returns in a small new Exif block, since without it the picture could show
 * turned. clean_picture picks the walker from the leading bytes and compares the picture's size
 * before and after. strip_picture settles what one path gets: a conversion to JPEG, a copy with
 * the new bytes, a rewrite in place or nothing. strip_metadata_files does this for a list, sorts
 * the outcomes into a report and heeds the stop flag.
 */
#include "tools/scrub.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <utility>

#include "core/sys/read_file.h"
#include "core/utf8.h"
#include "tools/clean_pieces.h"
#include "tools/in_place.h"
#include "tools/output.h"
#include "tools/picture.h"
#include "tools/picture_convert.h"

namespace quillon::tools {
namespace {

namespace stdfs = std::filesystem;

// The build fails if one of these two limits is changed without the other.
static_assert(kMaxCleanedPictureBytes == kDecodeAllowance);

// The length is given because the text ends in two zero bytes; measured as a C string it would
// stop after "Exif".
constexpr std::string_view kExifHeader{"Exif\0\0", 6};
constexpr std::string_view kPngSignature{"\x89PNG\r\n\x1a\n", 8};

// `char` may be signed, and 0xFF would then compare as -1 and spoil the shifts below. The index
// isn't checked, so callers compare it with the size first.
std::uint8_t byte_at(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint8_t>(bytes[at]);
}

// Big-endian, as PNG stores its numbers: 00 00 00 1A is 26. Four bytes must be present from `at`.
std::uint32_t be32(std::string_view bytes, std::size_t at) {
    return std::uint32_t{byte_at(bytes, at)} << 24 | std::uint32_t{byte_at(bytes, at + 1)} << 16 |
           std::uint32_t{byte_at(bytes, at + 2)} << 8 | byte_at(bytes, at + 3);
}

// Little-endian, as RIFF stores its numbers: 1A 00 00 00 is 26.
std::uint32_t le32(std::string_view bytes, std::size_t at) {
    return std::uint32_t{byte_at(bytes, at + 3)} << 24 | std::uint32_t{byte_at(bytes, at + 2)} << 16 |
           std::uint32_t{byte_at(bytes, at + 1)} << 8 | byte_at(bytes, at);
}

std::string be32_bytes(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

std::string le32_bytes(std::uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
            static_cast<char>(value >> 24)};
}

// The entropy-coded data of a scan ends at the first 0xFF that is neither a stuffed
// zero, fill, nor a restart marker; npos when the data runs to the end of the file.
std::size_t scan_data_end(std::string_view bytes, std::size_t from) {
    // In FF 00 12 FF D3 FF C4 the first 0xFF is stuffed, the second starts a restart marker, and
    // the third, at offset 5, is the answer. With fill, as in FF FF D9, the answer is the last
    // 0xFF before the marker code.
    for (std::size_t at = bytes.find('\xff', from); at != std::string_view::npos; at = bytes.find('\xff', at + 1)) {
        if (at + 1 >= bytes.size()) return std::string_view::npos;
        const std::uint8_t next = byte_at(bytes, at + 1);
        if (next != 0x00 && next != 0xff && (next < 0xd0 || next > 0xd7)) return at;
    }
    return std::string_view::npos;
}

// The PNG chunk types that carry the picture, its colour or its animation.
bool is_kept_png_chunk(std::string_view type) {
    // A list of what stays, so text, time and unknown chunks go without being named. eXIf is
    // absent because clean_png reads it before asking here.
    static constexpr std::array<std::string_view, 20> kKept = {
        "IHDR", "PLTE", "IDAT", "IEND", "tRNS", "cHRM", "gAMA", "iCCP", "sBIT", "sRGB",
        "cICP", "mDCV", "cLLI", "bKGD", "hIST", "pHYs", "sPLT", "acTL", "fcTL", "fdAT",
    };
    for (const std::string_view kept : kKept)
        if (type == kept) return true;
    return false;
}

bool is_kept_webp_chunk(std::string_view fourcc) {
    // EXIF and XMP chunks are left out, as is any type not listed. clean_webp reads the
    // orientation from a chunk that fails this test.
    static constexpr std::array<std::string_view, 7> kKept = {"VP8 ", "VP8L", "VP8X", "ALPH", "ANIM", "ANMF", "ICCP"};
    for (const std::string_view kept : kKept)
        if (fourcc == kept) return true;
    return false;
}

std::unexpected<ToolError> layout() {
    return std::unexpected(layout_error());
}

// The file's stem: its name without the last extension; a name without a dot, or whose
// only dot leads, is its own stem.
std::string stem_of(const stdfs::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return lossy_utf8(name);
    return lossy_utf8(std::string_view(name).substr(0, dot));
}

// The text after the name's last dot, as written.
std::string written_extension(const stdfs::path& path) {
    // A leading dot counts here, unlike in stem_of: ".jpg" gives "jpg", while its stem is ".jpg".
    // Letter case is kept, so "A.JPG" gives "JPG".
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string replace_name(std::string_view pattern, std::string_view stem) {
    std::string out(pattern);
    constexpr std::string_view kName = "{name}";
    // The search resumes behind the inserted stem. A stem that itself contains "{name}" is
    // therefore not expanded again, which would never end.
    for (std::size_t at = out.find(kName); at != std::string::npos; at = out.find(kName, at + stem.size()))
        out.replace(at, kName.size(), stem);
    return out;
}

std::expected<void, ToolError> write_copy(const stdfs::path& target, std::string_view bytes) {
    if (auto written = write_output_file(target, bytes); !written)
        return std::unexpected(ToolError::from_io(std::move(written.error())));
    return {};
}

StripOutcome outcome_of(std::expected<stdfs::path, ToolError> written) {
    if (!written) return StripFailed{std::string(written.error().text())};
    return StripCopied{std::move(*written)};
}

}  // namespace

// Copies the kept segments in order up to the end marker or the end of the last scan. The
// orientation may turn up after the place where its segment belongs, so that place is remembered
// in `insert_at` and filled after the walk.
std::expected<CleanedPicture, ToolError> clean_jpeg(std::string_view bytes) {
    if (bytes.size() < 2 || byte_at(bytes, 0) != 0xff || byte_at(bytes, 1) != 0xd8) return layout();
    CleanedPicture out;
    out.bytes.reserve(bytes.size());
    out.bytes.append("\xff\xd8");
    // Directly behind the start marker, unless a JFIF segment is kept: that one has to come first,
    // so the place moves behind it.
    std::size_t insert_at = 2;
    bool app0_written = false;
    std::size_t at = 2;
    bool finished = false;
    while (!finished) {
        // Each pass must begin on a marker. Another byte here means that a length led to the wrong
        // place, and the file is refused.
        if (at >= bytes.size() || byte_at(bytes, at) != 0xff) return layout();
        while (at < bytes.size() && byte_at(bytes, at) == 0xff) ++at;
        if (at >= bytes.size()) return layout();
        const std::uint8_t marker = byte_at(bytes, at);
        const std::size_t after_marker = at + 1;

        // These markers stand alone, without a length. Reading the next two bytes as one would
        // throw the walk off.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {
            out.bytes.push_back('\xff');
            out.bytes.push_back(static_cast<char>(marker));
            at = after_marker;
            if (at >= bytes.size()) return layout();
            continue;
        }
        // The walk ends here, so bytes appended behind the picture don't reach the output.
        if (marker == 0xd9) {
            out.bytes.append("\xff\xd9");
            break;
        }

        if (bytes.size() - after_marker < 2) return layout();
        // The length counts its own two bytes but not the marker: 00 10 is 16, which makes a
        // payload of 14 bytes and a segment of 18.
        const std::size_t length = std::size_t{byte_at(bytes, after_marker)} << 8 | byte_at(bytes, after_marker + 1);
        if (length < 2 || bytes.size() - after_marker < length) return layout();
        const std::string_view segment = bytes.substr(at - 1, length + 2);  // from its last 0xFF
        const std::string_view payload = bytes.substr(after_marker + 2, length - 2);
        const std::size_t end = after_marker + length;
        // Set before the switch, so a case that drops its segment needs only to break; a scan
        // moves `at` further.
        at = end;

        switch (marker) {
            case 0xe0:
                if (payload.size() >= 14 && payload.starts_with(std::string_view("JFIF\0", 5))) {
                    // The density fields stay; the thumbnail goes.
                    std::string jfif(payload.substr(0, 12));
                    // Two zeros for the thumbnail's width and height, replacing the sides of the
                    // thumbnail that was cut off.
                    jfif.append(2, '\0');
                    push_jpeg_segment(out.bytes, 0xe0, jfif);
                    if (!app0_written) insert_at = out.bytes.size();
                    app0_written = true;
                }
                break;
            case 0xe1:
                // XMP uses the same marker and fails the header test. Later Exif segments are
                // tried only while no orientation has been found.
                if (!out.orientation && payload.size() >= 6 && payload.starts_with(kExifHeader))
                    out.orientation = exif_orientation(payload);
                break;
            case 0xe2:
                // A large colour profile is split over several of these segments; each is copied,
                // in file order.
                if (payload.size() >= 12 && payload.starts_with(std::string_view("ICC_PROFILE\0", 12)))
                    out.bytes.append(segment);
                break;
            case 0xee:
                // This segment tells decoders how the colours were transformed. Without it, CMYK
                // and RGB files could show wrong colours.
                if (payload.size() >= 5 && payload.starts_with("Adobe")) out.bytes.append(segment);
                break;
            case 0xfe:
                break;
            case 0xda: {
                out.bytes.append(segment);
                // Scan data has no length field, so its end has to be searched for. Progressive
                // files hold several scans with tables between them, and the walk resumes at the
                // marker found.
                const std::size_t data_end = scan_data_end(bytes, end);
                if (data_end == std::string_view::npos) {
                    // A scan that runs to the end of the file ends the picture as it is.
                    out.bytes.append(bytes.substr(end));
                    finished = true;
                } else {
                    out.bytes.append(bytes.substr(end, data_end - end));
                    at = data_end;
                }
                break;
            }
            default:
                // Whatever is neither an application segment nor a comment stays: tables, frame
                // headers, restart intervals.
                if (marker >= 0xe3 && marker <= 0xef) break;  // the other application segments
                out.bytes.append(segment);
                break;
        }
    }
    if (out.orientation) {
        std::string app1;
        push_jpeg_segment(app1, 0xe1, std::string(kExifHeader) + orientation_only_exif(*out.orientation));
        out.bytes.insert(insert_at, app1);
    }
    return out;
}

// Copies kept chunks whole, so their checksums stay valid; only the new eXIf chunk needs one
// computed.
std::expected<CleanedPicture, ToolError> clean_png(std::string_view bytes) {
    if (bytes.size() < 12 || !bytes.starts_with(kPngSignature)) return layout();
    CleanedPicture out;
    out.bytes.reserve(bytes.size());
    out.bytes.append(kPngSignature);
    // The offset in the output where the first IDAT goes. An eXIf chunk may follow the image data
    // in the source, so the new one is inserted after the walk.
    std::optional<std::size_t> insert_at;
    bool ended = false;
    std::size_t at = kPngSignature.size();
    while (bytes.size() - at >= 8) {
        // Length, type and checksum add 12 bytes to the data: an IHDR of 13 spans 25. In 32 bits,
        // a declared length near the maximum would wrap to a small span.
        const std::uint64_t span = std::uint64_t{be32(bytes, at)} + 12;
        if (span > bytes.size() - at) break;  // a chunk cut off ends the walk
        const std::string_view type = bytes.substr(at + 4, 4);
        const std::string_view chunk = bytes.substr(at, span);
        at += span;
        if (type == "eXIf") {
            // Skips the 8 bytes of length and type, and leaves off the 4 of the checksum.
            if (!out.orientation) out.orientation = exif_orientation(chunk.substr(8, chunk.size() - 12));
            continue;
        }
        if (type == "IDAT" && !insert_at) insert_at = out.bytes.size();
        if (!is_kept_png_chunk(type)) continue;
        out.bytes.append(chunk);
        if (type == "IEND") {
            ended = true;
            break;
        }
    }
    // Without IEND the file is refused, whether it was cut inside a chunk or between two.
    if (!ended) return layout();
    if (out.orientation && insert_at) {
        const std::string type_and_data = "eXIf" + orientation_only_exif(*out.orientation);
        // A PNG checksum covers the type and the data but not the length. The 26 written below
        // must match the size of what orientation_only_exif returns.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(type_and_data.data()), static_cast<uInt>(type_and_data.size())));
        out.bytes.insert(*insert_at, be32_bytes(26) + type_and_data + be32_bytes(crc));
    }
    return out;
}

std::expected<CleanedPicture, ToolError> clean_webp(std::string_view bytes) {
    if (bytes.size() < 12 || !bytes.starts_with("RIFF") || bytes.substr(8, 4) != "WEBP") return layout();
    const std::uint64_t riff_size = le32(bytes, 4);
    // The RIFF size leaves out the first 8 bytes but includes "WEBP", hence at least 4. A file of
    // 100 bytes states 92; anything behind that area is not copied.
    if (riff_size < 4 || bytes.size() < riff_size + 8) return layout();
    const std::size_t area_end = static_cast<std::size_t>(riff_size + 8);

    CleanedPicture out;
    out.bytes.reserve(bytes.size());
    out.bytes.append("RIFF");
    // Room for the size, which is known only once all chunks are in place.
    out.bytes.append(4, '\0');
    out.bytes.append("WEBP");
    std::vector<std::size_t> flag_bytes;  // the flags of every kept VP8X chunk
    std::size_t at = 12;
    while (at < area_end) {
        if (area_end - at < 8) return layout();
        const std::string_view fourcc = bytes.substr(at, 4);
        const std::uint64_t size = le32(bytes, at + 4);
        const std::size_t data = at + 8;
        if (size > area_end - data) return layout();
        // A chunk of odd size is followed by a padding byte that its size doesn't count: 5 bytes
        // of data take up 6. The minimum below allows for a last chunk that lacks its padding.
        const std::uint64_t padded = size + (size & 1);
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(data + padded, area_end));
        if (is_kept_webp_chunk(fourcc)) {
            // Taken before the chunk is appended: its flags will lie behind 4 bytes of type and 4
            // of size.
            if (fourcc == "VP8X" && size >= 1) flag_bytes.push_back(out.bytes.size() + 8);
            out.bytes.append(bytes.substr(at, end - at));
        } else if (fourcc == "EXIF" && !out.orientation) {
            out.orientation = exif_orientation(bytes.substr(data, static_cast<std::size_t>(size)));
        }
        at = end;
    }

    // The orientation goes back only where an extended header can announce it.
    const bool keeps_orientation =
        out.orientation && out.bytes.size() >= 16 && std::string_view(out.bytes).substr(12, 4) == "VP8X";
    for (const std::size_t flags : flag_bytes) {
        auto value = static_cast<std::uint8_t>(out.bytes[flags]);
        // Clears the bits for chunks that are gone. Flags of 0x2C, a colour profile with EXIF and
        // XMP, become 0x20, and 0x28 when the orientation returns.
        value &= static_cast<std::uint8_t>(~0x0c);  // EXIF and XMP
        if (keeps_orientation) value |= 0x08;
        out.bytes[flags] = static_cast<char>(value);
    }
    if (keeps_orientation) out.bytes += "EXIF" + le32_bytes(26) + orientation_only_exif(*out.orientation);
    // Computed after the EXIF chunk is added, since the size has to include it.
    const std::string size = le32_bytes(static_cast<std::uint32_t>(out.bytes.size() - 8));
    out.bytes.replace(4, 4, size);
    return out;
}

// Goes by content, not by the file's extension. The checks on the length come first because
// byte_at doesn't make them.
std::expected<CleanedPicture, ToolError> clean_picture(std::string_view bytes) {
    std::expected<CleanedPicture, ToolError> cleaned;
    if (bytes.size() >= 2 && byte_at(bytes, 0) == 0xff && byte_at(bytes, 1) == 0xd8)
        cleaned = clean_jpeg(bytes);
    else if (bytes.size() >= 8 && bytes.starts_with(kPngSignature))
        cleaned = clean_png(bytes);
    else if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        cleaned = clean_webp(bytes);
    else
        return std::unexpected(ToolError::failed(std::string(kNotCleanableText)));
    if (!cleaned) return cleaned;

    // Nothing of the picture itself may have been lost on the way.
    const auto before = picture_size(bytes);
    const auto after = picture_size(cleaned->bytes);
    // A size that can't be read, before or after, is refused like a changed one.
    if (!before || !after || *before != *after) return layout();
    return cleaned;
}

StripOutcome strip_picture(const stdfs::path& path, const StripOptions& options, const std::atomic<bool>& stop) {
    const std::string base = replace_name(options.copy_name, stem_of(path));
    const stdfs::path folder = path.parent_path();
    if (folder.empty()) return StripFailed{std::string(kNoFolderText)};

    if (!picture_format_of(path)) {
        // This path ignores `replace_originals`: the JPEG goes under a free name and the original
        // stays.
        const PictureOptions jpeg{options.picture_quality, PictureFormat::Jpeg};
        return outcome_of(write_at_free_name(
            folder, base, "jpg", [&](const stdfs::path& target) { return load_picture(path, target, jpeg, stop); }));
    }

    auto bytes = read_file(path, kMaxCleanedPictureBytes);
    if (!bytes) return StripFailed{bytes.error().text};
    auto cleaned = clean_picture(*bytes);
    if (!cleaned) return StripFailed{std::string(cleaned.error().text())};
    // When the walk reproduced the file byte for byte nothing is written, not even a copy where
    // copies were asked for.
    if (cleaned->bytes == *bytes) return StripUnchanged{};

    if (!options.replace_originals) {
        return outcome_of(write_at_free_name(folder, base, written_extension(path), [&](const stdfs::path& target) {
            return write_copy(target, cleaned->bytes);
        }));
    }
    auto rewritten =
        rewrite_in_place(path, [&](const stdfs::path& copy) { return replace_contents(copy, cleaned->bytes); });
    if (!rewritten) return StripFailed{std::move(rewritten.error())};
    return StripCleaned{};
}

// `total` is set at once, while `done` and `steps` rise by one after each recorded outcome. A run
// that was stopped leaves them below `total`, and its report covers the pictures handled until
// then.
StripReport strip_metadata_files(const std::vector<stdfs::path>& paths, const StripOptions& options,
                                 const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                                 std::atomic<std::uint64_t>& total, std::atomic<std::uint64_t>& steps) {
    total = paths.size();
    StripReport report;
    for (const stdfs::path& path : paths) {
        if (stop.load()) {
            report.stopped = true;
            break;
        }
        // A picture that succeeds is recorded even if the stop came while it was being handled;
        // the next pass then ends the loop.
        StripOutcome outcome = strip_picture(path, options, stop);
        if (auto* failed = std::get_if<StripFailed>(&outcome)) {
            // A failure the stop brought about is no fault of the picture.
            if (stop.load()) {
                report.stopped = true;
                break;
            }
            report.failures.emplace_back(path, std::move(failed->text));
        } else if (auto* copied = std::get_if<StripCopied>(&outcome)) {
            report.copies.push_back(std::move(copied->path));
        } else if (std::holds_alternative<StripCleaned>(outcome)) {
            ++report.cleaned;
        } else {
            ++report.unchanged;
        }
        done.fetch_add(1);
        steps.fetch_add(1);
    }
    return report;
}

}  // namespace quillon::tools
