#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/picture_probe.h"

// The picture codecs the assistant's picture work needs, behind one small interface so
// that the codec library stays inside one source file: header probes, decoding with a
// pixel limit, grey and RGB conversion, resampling, PNG and JPEG encoding.
namespace quillon::ai {

using tools::PictureSize;

enum class Resample : std::uint8_t { Lanczos3, Linear };

// The sides scaled by `factor`, each rounded half away from zero and at least 1.
PictureSize scaled_size(PictureSize size, double factor);

// The size a file's header declares (as `tools::probe_picture` reads bytes), falling back
// to the codec its extension names when the leading bytes are not recognised.
std::optional<PictureSize> probe_picture_file(const std::filesystem::path& path);

// The type of picture `bytes` hold as the codecs recognise it from the content alone:
// "image/png", "image/jpeg", "image/gif" or "image/webp"; none for anything else, another
// picture format included.
std::optional<std::string_view> picture_content_type(std::string_view bytes);

// Eight-bit grey pixels, row by row.
struct GreyPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// A decoded picture. Decoding reads the header first and refuses more than
// kMaxDecodedPixels pixels before touching any pixel data.
class DecodedPicture {
public:
    // From bytes, the format recognised from their content.
    static std::expected<DecodedPicture, std::string> from_bytes(std::string_view bytes);
    // From a file, with the codec its extension names (png, jpg, jpeg, gif, webp, tif,
    // tiff); the content is not sniffed.
    static std::expected<DecodedPicture, std::string> from_file_by_extension(const std::filesystem::path& path);

    DecodedPicture(DecodedPicture&&) noexcept;
    DecodedPicture& operator=(DecodedPicture&&) noexcept;
    ~DecodedPicture();

    PictureSize size() const;

    // The picture resampled to exactly `to`.
    std::expected<DecodedPicture, std::string> resized(PictureSize to, Resample filter) const;
    // Whether it has an alpha channel with some pixel's alpha, taken to 8 bits, below 255.
    std::expected<bool, std::string> has_translucent_pixel() const;
    // PNG keeping the alpha channel (fast deflate, adaptive row filters).
    std::expected<std::string, std::string> png() const;
    // Eight-bit RGB (alpha dropped) as JPEG at `quality`.
    std::expected<std::string, std::string> rgb_jpeg(int quality) const;
    // The picture as one band of eight-bit grey (alpha dropped).
    std::expected<DecodedPicture, std::string> to_grey() const;
    // The pixels in eight-bit grey (alpha dropped).
    std::expected<GreyPixels, std::string> grey() const;

private:
    struct Impl;
    explicit DecodedPicture(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Grey pixels as a PNG file (fast deflate, adaptive row filters).
std::expected<std::string, std::string> grey_png(const GreyPixels& grey);

}  // namespace quillon::ai
