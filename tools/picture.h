#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/picture_probe.h"
#include "tools/tool_error.h"

struct _VipsImage;

// Reading users' pictures: the type settled by content with the name as a fallback, every
// decoder held to one memory allowance, HEIC refused by name, and the result upright.
namespace quillon::tools {

// What one decode may allocate for its pixels, read from the header before decoding.
inline constexpr std::uint64_t kDecodeAllowance = 536'870'912;

inline constexpr std::string_view kHeicRefused = "This system can't read HEIC pictures";
inline constexpr std::string_view kAllowanceExceeded = "the picture needs more than 512 MiB to decode";
inline constexpr std::string_view kTypeNotReadable = "this picture type can't be read here";
inline constexpr std::string_view kUnknownPictureType = "the picture's type isn't known";

// The picture types known by extension and signature. Only some have a decoder here.
enum class PictureType : std::uint8_t {
    Png,
    Jpeg,
    Gif,
    Webp,
    Tiff,
    Bmp,
    Ico,
    Qoi,
    Avif,
    OpenExr,
    Hdr,
    Dds,
    Pnm,
    Farbfeld
};

// The type whose signature begins `head` (its first 16 bytes, or fewer).
std::optional<PictureType> picture_type_of_signature(std::string_view head);
// The type a lower-case extension names.
std::optional<PictureType> picture_type_of_extension(std::string_view extension);

// A decoded picture held in memory, upright, owned by its holder.
class Picture {
public:
    explicit Picture(_VipsImage* image) noexcept : image_(image) {}
    Picture(Picture&& other) noexcept : image_(other.image_) { other.image_ = nullptr; }
    Picture& operator=(Picture&& other) noexcept;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    std::uint32_t width() const;
    std::uint32_t height() const;
    // Channels per pixel: grey, grey and alpha, RGB or RGBA.
    int bands() const;
    // Bytes per channel: 1, 2 or 4.
    int bytes_per_band() const;
    // The pixel at (x, y), every channel; for tests and checks, not for bulk work.
    std::vector<double> pixel(std::uint32_t x, std::uint32_t y) const;

    _VipsImage* image() const { return image_; }

private:
    _VipsImage* image_ = nullptr;
};

// Decodes the picture file at `path` and turns it upright by its EXIF orientation. A name
// ending in "heic" or "heif" is refused before anything is opened; a picture whose pixels
// would take more than kDecodeAllowance is refused before decoding.
std::expected<Picture, ToolError> read_picture(const std::filesystem::path& path);

// The width and height a picture's header declares, the type told by content alone; no
// pixel is decoded. Any failure is layout_error().
std::expected<PictureSize, ToolError> picture_size(std::string_view bytes);

// The one check before a picture in `bytes` is decoded: its declared size must read, hold
// at most `max_pixels` pixels (kTooManyPixels) and fit the decode allowance
// (kAllowanceExceeded). Answers the declared size.
std::expected<PictureSize, ToolError> check_picture_limits(std::string_view bytes,
                                                           std::uint64_t max_pixels = kMaxDecodedPixels);

}  // namespace quillon::tools
