#include "tools/picture_probe.h"

#include <cstdlib>
#include <string>

#include <vips/vips.h>

#include "core/log.h"

namespace quillon::tools {
namespace {

constexpr std::string_view kLog = "quillon::picture_probe";

// The library's start looks for where it is installed in VIPSHOME and, when the variable
// is missing, works it out and adds it to the environment. Adding a variable moves the
// environment's table and frees the old one, and the start runs on whichever thread
// first needs a picture, while other threads read the environment (desktop entries, the
// SVG library's language, programs being started): a read of the freed table can end the
// process. Set before main, while the process runs one thread, to the prefix the library
// was built for (the one its start settles on when its modules are where it was built to
// find them), the variable is there and the start writes nothing. A value already set
// stays.
[[maybe_unused]] const bool codec_home_set = ::setenv("VIPSHOME", QUILLON_VIPS_PREFIX, 0) == 0;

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
