/*
 * Turns a picture file or buffer into base64 text with a MIME type. A path is screened by its name
 * and read under the size limit, then takes the same way as a buffer, through picture_from_bytes,
 * where the content alone decides the type. Pictures within both pass-through limits go out byte
 * for byte; others are decoded, shrunk when a side is too long, and encoded again as PNG or JPEG.
 * Failures come back as short error texts, and no state is kept between calls.
 */
#include "ai/tasks/pictures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ai/tasks/picture_codec.h"
#include "core/ascii.h"
#include "core/utf8.h"
#include "fs/regular_file.h"
#include "linux/system_error.h"

namespace quillon::ai {
namespace {

// Counted before base64, which adds a third: 4,194,304 bytes become 5,592,408 characters.
constexpr std::uint64_t kPassThroughBytes = 4 * 1'048'576;
// In pixels, for the longer side; both the pass-through limit and the target when shrinking.
constexpr std::uint64_t kLongestSide = 2'048;
constexpr int kJpegQuality = 85;
constexpr std::string_view kTooLarge = "the picture is larger than 15 MB";
constexpr std::string_view kNotAPicture = "the file is not a PNG, JPEG, GIF or WebP picture";

std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounding up to whole groups gives the exact final length: 4 bytes need 6 / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Going through unsigned char keeps bytes from 0x80 up from being sign-extended over the
        // rest of the group.
        const std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                                    static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                                    static_cast<unsigned char>(bytes[i + 2]);
        // The shift binds tighter than the mask, so each index is six bits. Bytes 4D 61 6E give
        // 19, 22, 5 and 46, written "TWFu".
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += kAlphabet[group >> 6 & 63];
        out += kAlphabet[group & 63];
    }
    // One or two bytes may remain; the missing low bits count as zero and '=' fills the group, so
    // "M" becomes "TQ==" and "Ma" becomes "TWE=".
    const std::size_t left = bytes.size() - i;
    if (left > 0) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left == 2) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kAlphabet[group >> 18 & 63];
        out += kAlphabet[group >> 12 & 63];
        out += left == 2 ? kAlphabet[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string os_error(int number) {
    return quillon::SystemError::from_errno(number).text;
}

}  // namespace

std::optional<std::string_view> picture_mime_type(const std::filesystem::path& path) {
    const std::string& whole = path.native();
    const std::size_t slash = whole.rfind('/');
    const std::string_view name = std::string_view(whole).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    // A dot that only starts the name marks no extension: ".png" gives none, ".a.png" gives
    // image/png.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || !is_valid_utf8(extension)) return std::nullopt;
    const std::string lower = ascii_lower(extension);
    if (lower == "png") return "image/png";
    if (lower == "jpg" || lower == "jpeg") return "image/jpeg";
    if (lower == "gif") return "image/gif";
    if (lower == "webp") return "image/webp";
    return std::nullopt;
}

// The name only decides whether the file is opened; its type is then dropped, so a JPEG named
// x.png goes out as image/jpeg.
std::expected<AiPicture, std::string> load_picture_for_ai(const std::filesystem::path& path) {
    if (!picture_mime_type(path)) return std::unexpected(std::string("this kind of picture cannot be read"));

    // Only a regular file is read, so a pipe named like a picture cannot hang the reader,
    // and never more than one byte past the limit, so a growing file is refused.
    auto bytes = fs::read_regular_file(path, kAiPictureSizeLimit, fs::OverLimit::refuse);
    if (!bytes) {
        if (bytes.error() == EFBIG) return std::unexpected(std::string(kTooLarge));
        return std::unexpected(os_error(bytes.error()));
    }
    return picture_from_bytes(*bytes);
}

std::expected<AiPicture, std::string> picture_from_bytes(std::string_view bytes) {
    if (bytes.size() > kAiPictureSizeLimit) return std::unexpected(std::string(kTooLarge));

    // Whatever the name says, only bytes the codecs take for one of the types a model
    // reads, with a header they can read, go out, labelled as what they are: anything
    // else could be any file at all under a picture's name.
    const std::optional<std::string_view> content_type = picture_content_type(bytes);
    // The probe runs only when a type was found, so a set size also guarantees content_type, which
    // the lambda below dereferences.
    const auto size = content_type ? tools::probe_picture(bytes) : std::nullopt;
    if (!size) return std::unexpected(std::string(kNotAPicture));
    const auto unchanged = [&] { return AiPicture{std::string(*content_type), base64(bytes)}; };
    const std::uint64_t longest = std::max(size->width, size->height);
    if (bytes.size() <= kPassThroughBytes && longest <= kLongestSide) return unchanged();
    // Checked on the header's size, before the cost of decoding; pictures passed through unchanged
    // are not held to it.
    if (tools::has_too_many_pixels(*size)) return std::unexpected(std::string(tools::kTooManyPixels));

    auto picture = DecodedPicture::from_bytes(bytes);
    if (!picture) return std::unexpected(std::move(picture.error()));
    const PictureSize decoded = picture->size();
    if (std::max(decoded.width, decoded.height) > kLongestSide) {
        // The smaller ratio makes both sides fit: 4096x3000 gives min(0.5, 0.683), hence
        // 2048x1500.
        const double factor = std::min(static_cast<double>(kLongestSide) / static_cast<double>(decoded.width),
                                       static_cast<double>(kLongestSide) / static_cast<double>(decoded.height));
        auto smaller = picture->resized(scaled_size(decoded, factor), Resample::Lanczos3);
        if (!smaller) return std::unexpected(std::move(smaller.error()));
        picture = std::move(smaller);
    }

    // JPEG has no alpha, so real transparency needs PNG; an alpha channel that is opaque
    // throughout still goes out as JPEG.
    const auto translucent = picture->has_translucent_pixel();
    if (!translucent) return std::unexpected(translucent.error());
    if (*translucent) {
        auto png = picture->png();
        if (!png) return std::unexpected(std::move(png.error()));
        return AiPicture{"image/png", base64(*png)};
    }
    auto jpeg = picture->rgb_jpeg(kJpegQuality);
    if (!jpeg) return std::unexpected(std::move(jpeg.error()));
    return AiPicture{"image/jpeg", base64(*jpeg)};
}

}  // namespace quillon::ai
