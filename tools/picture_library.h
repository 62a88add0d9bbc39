#pragma once

// For the picture modules' own sources only: this brings in the codec library's headers.

#include <memory>
#include <string>

#include <vips/vips.h>

namespace quillon::tools {

struct ImageRelease {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
// One reference to a codec-library picture.
using ImageRef = std::unique_ptr<VipsImage, ImageRelease>;

// The codec library's last error as one line, and the error cleared.
inline std::string codec_error() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
    if (text.empty()) text = "the picture codecs failed";
    return text;
}

}  // namespace quillon::tools
