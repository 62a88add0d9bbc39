/*
 * Turns picture files into decoded images held in memory, and judges picture bytes by their
 * headers. Reading goes through fixed stages: the type comes from the first bytes or else the
 * extension, the header gives the size that decoding would need, and the pixels are decoded only
 * if that size is within the allowance. Types are split between libvips and the project's own
 * codecs, and an icon can cross over, because the image in it may be a PNG. The checks on bytes in
 * memory use the same signature table but have no extension to fall back on.
 */
#include "tools/picture.h"

#include <memory>
#include <string>

#include "core/sys/read_file.h"
#include "tools/clean_pieces.h"
#include "tools/document.h"
#include "tools/picture_codecs.h"
#include "tools/picture_library.h"

namespace quillon::tools {
namespace {

struct Signature {
    std::size_t at;
    // Entries that contain a NUL give their length, because a view made from a bare literal stops
    // at the first one: "II*\0" would shrink to three bytes, and the icon's "\0\0\1\0" to none,
    // which matches anything.
    std::string_view bytes;
    PictureType type;
};

// The signatures of the known types, within the first 16 bytes of a file.
constexpr Signature kSignatures[] = {
    {0, {"\x89PNG\r\n\x1a\n", 8}, PictureType::Png},
    {0, "\xff\xd8\xff", PictureType::Jpeg},
    {0, "GIF87a", PictureType::Gif},
    {0, "GIF89a", PictureType::Gif},
    {8, "WEBP", PictureType::Webp},  // after "RIFF" and four bytes of any value
    {0, {"II*\0", 4}, PictureType::Tiff},
    {0, {"MM\0*", 4}, PictureType::Tiff},
    {0, "BM", PictureType::Bmp},
    {0, {"\0\0\1\0", 4}, PictureType::Ico},
    {0, "qoif", PictureType::Qoi},
    {4, "ftypavif", PictureType::Avif},
    {0, "\x76\x2f\x31\x01", PictureType::OpenExr},
    {0, "#?RADIANCE", PictureType::Hdr},
    {0, "DDS ", PictureType::Dds},
    {0, "P1", PictureType::Pnm},
    {0, "P2", PictureType::Pnm},
    {0, "P3", PictureType::Pnm},
    {0, "P4", PictureType::Pnm},
    {0, "P5", PictureType::Pnm},
    {0, "P6", PictureType::Pnm},
    {0, "P7", PictureType::Pnm},
    {0, "farbfeld", PictureType::Farbfeld},
};

// Spelled in lower case without a dot; picture_type_of_extension compares exactly.
struct ExtensionHint {
    std::string_view extension;
    PictureType type;
};

constexpr ExtensionHint kExtensions[] = {
    {"png", PictureType::Png},   {"jpg", PictureType::Jpeg}, {"jpeg", PictureType::Jpeg}, {"gif", PictureType::Gif},
    {"webp", PictureType::Webp}, {"tif", PictureType::Tiff}, {"tiff", PictureType::Tiff}, {"bmp", PictureType::Bmp},
    {"ico", PictureType::Ico},   {"qoi", PictureType::Qoi},  {"avif", PictureType::Avif}, {"exr", PictureType::OpenExr},
    {"hdr", PictureType::Hdr},   {"dds", PictureType::Dds},  {"pbm", PictureType::Pnm},   {"pgm", PictureType::Pnm},
    {"ppm", PictureType::Pnm},   {"pnm", PictureType::Pnm},  {"pam", PictureType::Pnm},   {"ff", PictureType::Farbfeld},
};

// Types that are true here need a case in open_with_library, and the rest go to the project's own
// codecs. Those cover BMP, QOI and ICO; the other types in the table, such as DDS, are recognised
// but end in kTypeNotReadable.
bool decoded_by_library(PictureType type) {
    switch (type) {
        case PictureType::Png:
        case PictureType::Jpeg:
        case PictureType::Gif:
        case PictureType::Webp:
        case PictureType::Tiff:
        case PictureType::Avif:
            return true;
        default:
            return false;
    }
}

// Opens the picture with the library's loader for its type, reading the header only; the
// pixels are decoded when first asked for. `bytes` must outlive the image. Damaged data
// fails the decode instead of leaving grey areas.
std::expected<ImageRef, std::string> open_with_library(PictureType type, std::string_view bytes) {
    if (!start_picture_codecs()) return std::unexpected(std::string("the picture codecs couldn't start"));
    void* data = const_cast<char*>(bytes.data());
    VipsImage* image = nullptr;
    int status = -1;
    switch (type) {
        case PictureType::Png:
            status = vips_pngload_buffer(data, bytes.size(), &image, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        case PictureType::Jpeg:
            status = vips_jpegload_buffer(data, bytes.size(), &image, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        case PictureType::Gif:
            status = vips_gifload_buffer(data, bytes.size(), &image, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        case PictureType::Webp:
            status = vips_webpload_buffer(data, bytes.size(), &image, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        case PictureType::Tiff:
            status = vips_tiffload_buffer(data, bytes.size(), &image, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        case PictureType::Avif:
            status = vips_heifload_buffer(data, bytes.size(), &image, "fail_on", VIPS_FAIL_ON_ERROR, nullptr);
            break;
        default:
            return std::unexpected(std::string(kTypeNotReadable));
    }
    if (status != 0 || image == nullptr) return std::unexpected(codec_error());
    return ImageRef(image);
}

// What decoding will allocate, as its header declares it.
struct Declared {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // The defaults describe the four 8-bit channels of pictures from our own codecs: 100 by 50
    // pixels need 20,000 bytes. The library's pictures replace them with the header's figures.
    std::uint64_t bands = 4;
    std::uint64_t band_bytes = 1;
};

// Declared early because the two functions call each other for an icon that holds a PNG; PNG goes
// to the library, so the recursion ends there.
std::expected<Declared, std::string> declared(PictureType type, std::string_view bytes);

std::expected<Declared, std::string> declared_by_our_codecs(PictureType type, std::string_view bytes) {
    // Starts as the error, so a type that none of the lines below handles is refused.
    std::expected<codecs::Header, std::string> header = std::unexpected(std::string(kTypeNotReadable));
    if (type == PictureType::Bmp) header = codecs::bmp_header(bytes);
    if (type == PictureType::Qoi) header = codecs::qoi_header(bytes);
    if (type == PictureType::Ico) {
        const auto image = codecs::ico_largest(bytes);
        if (!image) return std::unexpected(image.error());
        // An icon's PNG may hold 16-bit channels: its own header counts them.
        if (image->png) return declared(PictureType::Png, image->data);
        header = codecs::ico_image_header(*image);
    }
    if (!header) return std::unexpected(header.error());
    return Declared{header->width, header->height};
}

std::expected<Declared, std::string> declared(PictureType type, std::string_view bytes) {
    if (!decoded_by_library(type)) return declared_by_our_codecs(type, bytes);
    const auto image = open_with_library(type, bytes);
    if (!image) return std::unexpected(image.error());
    VipsImage* header = image->get();
    return Declared{static_cast<std::uint64_t>(vips_image_get_width(header)),
                    static_cast<std::uint64_t>(vips_image_get_height(header)),
                    static_cast<std::uint64_t>(vips_image_get_bands(header)),
                    static_cast<std::uint64_t>(vips_format_sizeof(vips_image_get_format(header)))};
}

bool within_allowance(const Declared& size) {
    // Multiplied in 128 bits, since in 64 a picture of 2^32 by 2^32 pixels would wrap round to 0
    // and pass.
    const unsigned __int128 bytes =
        static_cast<unsigned __int128>(size.width) * size.height * size.bands * size.band_bytes;
    return bytes <= kDecodeAllowance;
}

// Copies the pixels, so the decoded buffer may go once this returns.
std::expected<ImageRef, std::string> image_of(const codecs::Rgba& rgba) {
    VipsImage* image =
        vips_image_new_from_memory_copy(rgba.pixels.data(), rgba.pixels.size(), static_cast<int>(rgba.width),
                                        static_cast<int>(rgba.height), 4, VIPS_FORMAT_UCHAR);
    if (image == nullptr) return std::unexpected(codec_error());
    image->Type = VIPS_INTERPRETATION_sRGB;
    return ImageRef(image);
}

// The whole picture decoded into memory, with the orientation its EXIF gives.
struct Decoded {
    ImageRef image;
    int orientation = 1;
};

std::expected<Decoded, std::string> decode(PictureType type, std::string_view bytes) {
    if (decoded_by_library(type)) {
        auto lazy = open_with_library(type, bytes);
        if (!lazy) return std::unexpected(lazy.error());
        const int orientation = vips_image_get_orientation(lazy->get());
        // Runs the whole decode now, so damaged data is reported here and not at a later pixel
        // access, and the result no longer needs the file's bytes.
        VipsImage* memory = vips_image_copy_memory(lazy->get());
        if (memory == nullptr) return std::unexpected(codec_error());
        return Decoded{ImageRef(memory), orientation};
    }
    std::expected<codecs::Rgba, std::string> rgba = std::unexpected(std::string(kTypeNotReadable));
    if (type == PictureType::Bmp) rgba = codecs::bmp_decode(bytes);
    if (type == PictureType::Qoi) rgba = codecs::qoi_decode(bytes);
    if (type == PictureType::Ico) {
        const auto icon = codecs::ico_largest(bytes);
        if (!icon) return std::unexpected(icon.error());
        if (icon->png) {
            auto decoded = decode(PictureType::Png, icon->data);
            // An orientation inside an icon's PNG is dropped, so read_picture does not turn it.
            if (decoded) decoded->orientation = 1;
            return decoded;
        }
        rgba = codecs::ico_bitmap_decode(icon->data);
    }
    if (!rgba) return std::unexpected(rgba.error());
    auto image = image_of(*rgba);
    if (!image) return std::unexpected(image.error());
    return Decoded{std::move(*image), 1};
}

}  // namespace

std::optional<PictureType> picture_type_of_signature(std::string_view head) {
    head = head.substr(0, 16);
    for (const Signature& signature : kSignatures) {
        // The length is tested first because substr throws when its start lies past the end: five
        // bytes cannot be asked for offset 8.
        if (head.size() < signature.at || !head.substr(signature.at).starts_with(signature.bytes)) continue;
        // The word at offset 8 is not enough; the file must also open with RIFF.
        if (signature.type == PictureType::Webp && !head.starts_with("RIFF")) continue;
        return signature.type;
    }
    return std::nullopt;
}

std::optional<PictureType> picture_type_of_extension(std::string_view extension) {
    for (const ExtensionHint& hint : kExtensions)
        if (hint.extension == extension) return hint.type;
    return std::nullopt;
}

Picture& Picture::operator=(Picture&& other) noexcept {
    if (this != &other) {
        // The old image is released first and the other picture is emptied, so each reference is
        // dropped once. Without the self test, assigning a picture to itself would release its
        // image and leave it null.
        if (image_ != nullptr) g_object_unref(image_);
        image_ = other.image_;
        other.image_ = nullptr;
    }
    return *this;
}

Picture::~Picture() {
    if (image_ != nullptr) g_object_unref(image_);
}

// This and the other accessors need an image; a picture that was moved from has none.
std::uint32_t Picture::width() const {
    return static_cast<std::uint32_t>(vips_image_get_width(image_));
}
std::uint32_t Picture::height() const {
    return static_cast<std::uint32_t>(vips_image_get_height(image_));
}
int Picture::bands() const {
    return vips_image_get_bands(image_);
}
int Picture::bytes_per_band() const {
    return static_cast<int>(vips_format_sizeof(vips_image_get_format(image_)));
}

// Gives one value per band, or an empty vector when the library refuses the point, as for
// coordinates outside the picture. The library's message is then cleared, so that it doesn't
// linger in its error buffer.
std::vector<double> Picture::pixel(std::uint32_t x, std::uint32_t y) const {
    double* values = nullptr;
    int count = 0;
    std::vector<double> result;
    if (vips_getpoint(image_, &values, &count, static_cast<int>(x), static_cast<int>(y), nullptr) == 0)
        result.assign(values, values + count);
    else
        vips_error_clear();
    g_free(values);
    return result;
}

std::expected<Picture, ToolError> read_picture(const std::filesystem::path& path) {
    const std::string extension = text_of_extension(path);
    // HEIC is refused by its name alone, before the file is read.
    if (extension == "heic" || extension == "heif")
        return std::unexpected(ToolError::unsupported(std::string(kHeicRefused)));

    // A file larger than the allowance could not be decoded within it.
    const auto bytes = read_file(path, kDecodeAllowance);
    if (!bytes) return std::unexpected(ToolError::from_io(bytes.error()));

    // Content decides; the name is the fallback for bytes without a known signature.
    std::optional<PictureType> type = picture_type_of_signature(*bytes);
    if (!type) type = picture_type_of_extension(extension);
    if (!type) return std::unexpected(ToolError::failed(std::string(kUnknownPictureType)));

    // Works from the header; a small file can declare a huge picture, so the size is judged before
    // decode allocates the pixels.
    const auto size = declared(*type, *bytes);
    if (!size) return std::unexpected(ToolError::failed(size.error()));
    if (!within_allowance(*size)) return std::unexpected(ToolError::failed(std::string(kAllowanceExceeded)));

    auto decoded = decode(*type, *bytes);
    if (!decoded) return std::unexpected(ToolError::failed(decoded.error()));
    if (decoded->orientation == 1) return Picture(decoded->image.release());

    // The turn is lazy too, so the result is copied into memory while its source is still alive.
    // An orientation of 6 makes 4000 by 3000 into 3000 by 4000.
    VipsImage* turned = nullptr;
    if (vips_autorot(decoded->image.get(), &turned, nullptr) != 0)
        return std::unexpected(ToolError::failed(codec_error()));
    ImageRef lazy(turned);
    VipsImage* upright = vips_image_copy_memory(lazy.get());
    if (upright == nullptr) return std::unexpected(ToolError::failed(codec_error()));
    return Picture(upright);
}

std::expected<PictureSize, ToolError> picture_size(std::string_view bytes) {
    const auto type = picture_type_of_signature(bytes);
    if (!type) return std::unexpected(layout_error());
    if (decoded_by_library(*type)) {
        const auto size = probe_picture(bytes);
        if (!size) return std::unexpected(layout_error());
        return *size;
    }
    // For an icon this is the size of its largest image, from the PNG's own header if it holds
    // one.
    const auto size = declared_by_our_codecs(*type, bytes);
    if (!size) return std::unexpected(layout_error());
    return PictureSize{size->width, size->height};
}

std::expected<PictureSize, ToolError> check_picture_limits(std::string_view bytes, std::uint64_t max_pixels) {
    const auto size = picture_size(bytes);
    if (!size) return std::unexpected(size.error());
    // Divides instead of multiplying, so large sides cannot overflow; the test for 0 guards the
    // division. With a limit of 20,000,000 and a width of 5000, a height of 4000 passes and 4001
    // fails.
    if (size->width != 0 && size->height > max_pixels / size->width)
        return std::unexpected(ToolError::failed(std::string(kTooManyPixels)));
    // The pixel count is not enough: four 16-bit channels take 8 bytes a pixel, four 8-bit ones 4.
    // The type is present, as picture_size has already found it in the same bytes.
    const auto type = picture_type_of_signature(bytes);
    const auto needs = declared(*type, bytes);
    if (!needs) return std::unexpected(layout_error());
    if (!within_allowance(*needs)) return std::unexpected(ToolError::failed(std::string(kAllowanceExceeded)));
    return *size;
}

}  // namespace quillon::tools
