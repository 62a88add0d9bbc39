#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Pictures from users' files are untrusted. Every user of the picture codec library
// starts it here, so that it runs the same way in the whole program, and learns a
// picture's size from its header before deciding to decode it.
namespace quillon::tools {

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// No picture larger than this is ever decoded: a small file can declare gigapixel sides,
// and decoding it would exhaust memory.
inline constexpr std::uint64_t kMaxDecodedPixels = 100'000'000;
inline constexpr std::string_view kTooManyPixels = "the picture has too many pixels";

// Whether a picture of `size` holds more than kMaxDecodedPixels pixels (no overflow for
// any declared sides).
constexpr bool has_too_many_pixels(PictureSize size) {
    return size.width != 0 && size.height > kMaxDecodedPixels / size.width;
}

// Starts the codec library once for the process and answers whether it runs. Loaders
// that are not safe on untrusted input are blocked, no operation is cached (a cache would
// keep users' pictures alive and point at buffers that are gone), and the library's
// warnings go to the log instead of standard error. Call before any other use of it.
bool start_picture_codecs();

// The size a header declares, the format recognised from the leading bytes; no pixel is
// decoded. None when no permitted format is recognised or the header does not read.
std::optional<PictureSize> probe_picture(std::string_view bytes);

}  // namespace quillon::tools
