#include "tools/picture_probe.h"

#include <string>

#include <vips/vips.h>

#include "core/log.h"

namespace quillon::tools {
namespace {

constexpr std::string_view kLog = "quillon::picture_probe";

// The library's last error as one line, and the error cleared.
std::string take_codec_error() {
    std::string text = vips_error_buffer();
    vips_error_clear();
    if (const std::size_t end = text.find('\n'); end != std::string::npos) text.resize(end);
    return text;
}

}  // namespace

bool start_picture_codecs() {
    static const bool started = [] {
        if (VIPS_INIT("quillon") != 0) {
            QLOG_ERROR(kLog, "could not start the picture codecs: {}", take_codec_error());
            return false;
        }
        // Loaders the library marks as unfit for untrusted input (PDF, SVG, ImageMagick,
        // FITS, raw and text formats, ...) parse too much for users' files.
        vips_block_untrusted_set(TRUE);
        vips_cache_set_max(0);
        g_log_set_handler(
            "VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
                QLOG_DEBUG(kLog, "picture codec: {}", message != nullptr ? message : "");
            },
            nullptr);
        return true;
    }();
    return started;
}

std::optional<PictureSize> probe_picture(std::string_view bytes) {
    if (!start_picture_codecs()) return std::nullopt;
    if (vips_foreign_find_load_buffer(bytes.data(), bytes.size()) == nullptr) {
        vips_error_clear();
        return std::nullopt;
    }
    // Opening reads the header only; the pixels would be decoded when first asked for.
    VipsImage* lazy =
        vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (lazy == nullptr) {
        vips_error_clear();
        return std::nullopt;
    }
    const PictureSize size{static_cast<std::uint64_t>(vips_image_get_width(lazy)),
                           static_cast<std::uint64_t>(vips_image_get_height(lazy))};
    g_object_unref(lazy);
    return size;
}

}  // namespace quillon::tools
