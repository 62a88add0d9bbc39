/*
 * Turns a picture file into a small BGRA thumbnail, or reads just the size its header declares.
 * Both public functions take the type from the file's name and then split: BMP and ICO go to the
 * functions in codecs, the other five types to libvips. A thumbnail passes its checks on limits
 * and content first, then gets its target size from thumbnail_size, is scaled to exactly that size
 * and ends in bgra_pixels, which brings it to four 8-bit channels. Failures of any stage come back
 * as a ToolError, with libvips's own text taken from codec_error.
 */
#include "tools/thumbnail.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/sys/read_file.h"
#include "core/sys/unique_fd.h"
#include "tools/document.h"
#include "tools/picture.h"
#include "tools/picture_codecs.h"
#include "tools/picture_library.h"

namespace quillon::tools {
namespace {

constexpr std::string_view kWrongContent = "the file's content isn't the picture type its name gives";
// A bitmap's headers lie in its first bytes; an icon's pictures anywhere in the file.
constexpr std::size_t kBitmapHeaderBytes = 64 * 1024;
constexpr std::size_t kIconFileLimit = 40 * 1024 * 1024;

// The type the name's extension gives, among the seven read here.
std::optional<PictureType> named_type(const std::filesystem::path& path) {
    const std::optional<PictureType> type = picture_type_of_extension(text_of_extension(path));
    if (!type) return std::nullopt;
    // The extension lookup may know types that aren't read here, so its answer is narrowed to this
    // list. A type added here also needs a case in open_header or a place in read_by_our_codecs.
    switch (*type) {
        case PictureType::Png:
        case PictureType::Jpeg:
        case PictureType::Gif:
        case PictureType::Bmp:
        case PictureType::Tiff:
        case PictureType::Ico:
        case PictureType::Webp:
            return type;
        default:
            return std::nullopt;
    }
}

// Both public functions branch on this, and open_header has no loader for the two types it names.
bool read_by_our_codecs(PictureType type) {
    return type == PictureType::Bmp || type == PictureType::Ico;
}

ToolError unsupported() {
    return ToolError::unsupported(std::string(kTypeNotReadable));
}

// Up to `limit` bytes from the start of an open file.
std::expected<std::string, SystemError> read_prefix(int fd, std::size_t limit) {
    std::string bytes(limit, '\0');
    std::size_t done = 0;
    // pread may give fewer bytes than asked for, so the loop goes on until the limit or the end of
    // the file. Reading at explicit offsets leaves the descriptor's own position alone.
    while (done < limit) {
        const ssize_t got = ::pread(fd, bytes.data() + done, limit - done, static_cast<off_t>(done));
        // A signal cut the call off before it read anything; the same range is asked for again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::unexpected(SystemError::last_os_error());
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    // A file shorter than the limit is no error: the string shrinks to what was there, down to
    // empty.
    bytes.resize(done);
    return bytes;
}

// The header of a file of a type the codec library reads, opened by that type's own
// loader: the pixels would only be decoded when first asked for.
std::expected<ImageRef, ToolError> open_header(PictureType type, const std::filesystem::path& path) {
    const char* name = path.c_str();
    VipsImage* image = nullptr;
    int status = -1;
    switch (type) {
        case PictureType::Png:
            // Sequential access suits a single pass from top to bottom. The closing nullptr ends
            // libvips's variable list of options and can't be left out.
            status = vips_pngload(name, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            break;
        case PictureType::Jpeg:
            status = vips_jpegload(name, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            break;
        case PictureType::Gif:
            status = vips_gifload(name, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            break;
        case PictureType::Tiff:
            status = vips_tiffload(name, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            break;
        case PictureType::Webp:
            status = vips_webpload(name, &image, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
            break;
        default:
            // Bitmaps and icons end here too, so callers must have sent them to
            // header_size_by_our_codecs before.
            return std::unexpected(unsupported());
    }
    if (status != 0 || image == nullptr) return std::unexpected(ToolError::failed(codec_error()));
    return ImageRef(image);
}

// A bitmap is read through the descriptor already open, and only its first bytes. An icon is read
// whole by its path, because the picture whose header counts may lie anywhere in it; the size is
// that of the picture ico_largest picks.
std::expected<PictureSize, ToolError> header_size_by_our_codecs(PictureType type, int fd,
                                                                const std::filesystem::path& path) {
    std::expected<codecs::Header, std::string> header = std::unexpected(std::string(kTypeNotReadable));
    if (type == PictureType::Bmp) {
        const auto bytes = read_prefix(fd, kBitmapHeaderBytes);
        if (!bytes) return std::unexpected(ToolError::from_io(bytes.error()));
        header = codecs::bmp_header(*bytes);
    } else {
        const auto bytes = read_file(path, kIconFileLimit);
        if (!bytes) return std::unexpected(ToolError::from_io(bytes.error()));
        const auto icon = codecs::ico_largest(*bytes);
        if (!icon) return std::unexpected(ToolError::failed(icon.error()));
        header = codecs::ico_image_header(*icon);
    }
    if (!header) return std::unexpected(ToolError::failed(header.error()));
    return PictureSize{header->width, header->height};
}

// One step of the codec library on `in`; its error as a ToolError.
template <typename Op>
std::expected<ImageRef, ToolError> step(VipsImage* in, Op op) {
    VipsImage* out = nullptr;
    if (op(in, &out) != 0 || out == nullptr) return std::unexpected(ToolError::failed(codec_error()));
    return ImageRef(out);
}

// The scaled picture as 8-bit BGRA rows.
std::expected<std::vector<std::uint8_t>, ToolError> bgra_pixels(ImageRef image) {
    // The colour space comes first because the steps below go by the number of bands: grey becomes
    // three equal bands here, and an alpha band is carried along behind them.
    auto srgb = step(image.get(), [](VipsImage* in, VipsImage** out) {
        return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
    if (!srgb) return std::unexpected(srgb.error());
    image = std::move(*srgb);
    // More than four bands means more than one extra behind the colours; the first four are kept,
    // the fourth serving as alpha.
    if (vips_image_get_bands(image.get()) > 4) {
        auto four = step(image.get(),
                         [](VipsImage* in, VipsImage** out) { return vips_extract_band(in, out, 0, "n", 4, nullptr); });
        if (!four) return std::unexpected(four.error());
        image = std::move(*four);
    }
    // The alpha of 255 added below and the byte swap at the end both count on one byte per
    // channel.
    if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
        auto bytes = step(
            image.get(), [](VipsImage* in, VipsImage** out) { return vips_cast(in, out, VIPS_FORMAT_UCHAR, nullptr); });
        if (!bytes) return std::unexpected(bytes.error());
        image = std::move(*bytes);
    }
    // No alpha band, so a constant one makes each pixel opaque.
    if (vips_image_get_bands(image.get()) == 3) {
        auto opaque = step(image.get(),
                           [](VipsImage* in, VipsImage** out) { return vips_bandjoin_const1(in, out, 255, nullptr); });
        if (!opaque) return std::unexpected(opaque.error());
        image = std::move(*opaque);
    }
    // Any other count would shift the four-byte steps of the swap and of whoever draws the rows.
    if (vips_image_get_bands(image.get()) != 4)
        return std::unexpected(ToolError::failed("the picture's channels can't be shown"));
    std::size_t length = 0;
    // This is where the pixels are worked out, as libvips runs its steps only when asked for them.
    // The buffer it returns belongs to the caller and is freed with g_free once copied.
    void* memory = vips_image_write_to_memory(image.get(), &length);
    if (memory == nullptr) return std::unexpected(ToolError::failed(codec_error()));
    std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(memory), static_cast<std::uint8_t*>(memory) + length);
    g_free(memory);
    // Red and blue change places and green and alpha stay: 255, 0, 0, 255 becomes 0, 0, 255, 255.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

}  // namespace

// The smaller of the two ratios wins, so neither side leaves the box. 640 × 480 in a box of 128
// has the ratios 0.2 and 0.267, and 0.2 gives 128 × 96.
PictureSize thumbnail_size(PictureSize picture, std::uint32_t box) {
    // Returning early also keeps the divisions below from dividing by zero.
    if (picture.width == 0 || picture.height == 0) return {};
    const double ratio = std::min(static_cast<double>(box) / static_cast<double>(picture.width),
                                  static_cast<double>(box) / static_cast<double>(picture.height));
    const auto side = [&](std::uint64_t length) {
        return std::max<std::uint64_t>(1,
                                       static_cast<std::uint64_t>(std::llround(static_cast<double>(length) * ratio)));
    };
    return {side(picture.width), side(picture.height)};
}

// The open comes before the look at the name, so a missing file is Io whatever its extension. Only
// the bitmap path reads from this descriptor; the others open the path again.
std::expected<PictureSize, ToolError> read_image_size(const std::filesystem::path& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::unexpected(ToolError::from_io(SystemError::last_os_error()));
    const std::optional<PictureType> type = named_type(path);
    if (!type) return std::unexpected(unsupported());
    if (read_by_our_codecs(*type)) return header_size_by_our_codecs(*type, fd.get(), path);
    // Started only for the types libvips loads; sizes of bitmaps and icons don't need it.
    if (!start_picture_codecs()) return std::unexpected(ToolError::failed("the picture codecs couldn't start"));
    const auto header = open_header(*type, path);
    if (!header) return std::unexpected(header.error());
    // These are the sides as stored: an EXIF orientation doesn't swap them here.
    return PictureSize{static_cast<std::uint64_t>(vips_image_get_width(header->get())),
                       static_cast<std::uint64_t>(vips_image_get_height(header->get()))};
}

// The name is judged before the file is touched, so here a missing file with an unread extension
// is Unsupported, where read_image_size says Io.
std::expected<Thumbnail, ToolError> make_thumbnail(const std::filesystem::path& path, std::uint32_t box,
                                                   std::uint64_t max_file_bytes) {
    const std::optional<PictureType> type = named_type(path);
    if (!type) return std::unexpected(unsupported());
    // Needed for bitmaps and icons as well, since libvips scales them after they are decoded.
    if (!start_picture_codecs()) return std::unexpected(ToolError::failed("the picture codecs couldn't start"));
    // These bytes must outlive the scaled image: libvips keeps a pointer to them, not a copy, and
    // still reads from it while bgra_pixels runs.
    const auto bytes = read_file(path, static_cast<std::size_t>(max_file_bytes));
    if (!bytes) return std::unexpected(ToolError::from_io(bytes.error()));

    // The header decides before anything is decoded.
    const auto declared = check_picture_limits(*bytes);
    if (!declared) return std::unexpected(declared.error());
    if (picture_type_of_signature(*bytes) != *type)
        return std::unexpected(ToolError::failed(std::string(kWrongContent)));

    std::optional<ImageRef> scaled;
    PictureSize target;
    if (read_by_our_codecs(*type)) {
        // The picture is read anew from its path; the bytes above served only the checks.
        auto picture = read_picture(path);
        if (!picture) return std::unexpected(picture.error());
        target = thumbnail_size({picture->width(), picture->height()}, box);
        auto made = step(picture->image(), [&](VipsImage* in, VipsImage** out) {
            // VIPS_SIZE_FORCE makes both sides exactly the ones asked for. Without it libvips
            // keeps the proportions by its own rounding, and the size check below could fail.
            return vips_thumbnail_image(in, out, static_cast<int>(target.width), "height",
                                        static_cast<int>(target.height), "size", VIPS_SIZE_FORCE, nullptr);
        });
        if (!made) return std::unexpected(made.error());
        scaled = std::move(*made);
    } else {
        // The thumbnail is made upright: a picture stored on its side fits the box turned.
        PictureSize upright = *declared;
        {
            // Opened only for its orientation tag, and let go at the end of this block before the
            // real load begins.
            ImageRef header(vips_image_new_from_buffer(bytes->data(), bytes->size(), "", "access",
                                                       VIPS_ACCESS_SEQUENTIAL, nullptr));
            if (!header) return std::unexpected(ToolError::failed(codec_error()));
            // True for the orientations with a quarter turn. The target must be worked out from
            // the turned sides, because the thumbnail call below turns the picture itself and then
            // forces it to the target.
            if (vips_image_get_orientation_swap(header.get())) std::swap(upright.width, upright.height);
        }
        target = thumbnail_size(upright, box);
        VipsImage* out = nullptr;
        // The cast only meets libvips's signature, which takes a non-const pointer to bytes it
        // reads. With fail_on=error a damaged file gives an error instead of a partly filled
        // picture.
        if (vips_thumbnail_buffer(const_cast<char*>(bytes->data()), bytes->size(), &out, static_cast<int>(target.width),
                                  "height", static_cast<int>(target.height), "size", VIPS_SIZE_FORCE, "option_string",
                                  "fail_on=error", nullptr) != 0 ||
            out == nullptr)
            return std::unexpected(ToolError::failed(codec_error()));
        scaled = ImageRef(out);
    }
    // The Thumbnail takes its width and height from the target but its pixels from the image, so a
    // difference would make every row start at the wrong place.
    if (static_cast<std::uint64_t>(vips_image_get_width(scaled->get())) != target.width ||
        static_cast<std::uint64_t>(vips_image_get_height(scaled->get())) != target.height)
        return std::unexpected(ToolError::failed("the picture didn't scale to its thumbnail size"));

    auto pixels = bgra_pixels(std::move(*scaled));
    if (!pixels) return std::unexpected(pixels.error());
    return Thumbnail{static_cast<std::uint32_t>(target.width), static_cast<std::uint32_t>(target.height),
                     std::move(*pixels), *declared};
}

}  // namespace quillon::tools
