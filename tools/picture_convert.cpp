/*
 * Encodes a decoded picture into another format and, for the two functions that take paths, writes
 * the result to a new file. Every format starts from the same step: eight_bit turns the picture
 * into sRGB bytes in memory, without alpha for JPEG and with it for the rest. Those bytes then go
 * to the codec library's savers, straight to libwebp, or to the BMP and ICO writers. A step that
 * fails ends the conversion with a ToolError, so a target is written only from complete bytes.
 */
#include "tools/picture_convert.h"

#include <algorithm>
#include <cmath>

#include <webp/encode.h>

#include "tools/output.h"
#include "tools/picture_codecs.h"
#include "tools/picture_library.h"

namespace quillon::tools {
namespace {

// An icon's directory keeps each side in one byte, where 0 stands for 256, so a larger side can't
// be recorded.
constexpr std::uint32_t kIconSide = 256;

// Reading the library's error also clears it, so call this once for each failure: a second call
// would find only the general fallback text.
ToolError codec_failure() {
    return ToolError::failed(codec_error());
}

// Takes ownership of the image an operation wrote into `out` (read only after the
// operation ran), or reports its failure.
std::expected<ImageRef, ToolError> owned(int status, VipsImage*& out) {
    // `out` is a reference because C++ doesn't fix the order in which arguments are evaluated: a
    // pointer passed by value could be copied before the operation in the other argument had
    // filled it.
    if (status != 0 || out == nullptr) return std::unexpected(codec_failure());
    return ImageRef(out);
}

// The picture as 8-bit sRGB, three bands, or four with its alpha (opaque when it had
// none), decoded into memory. The colour values stay as stored under any transparency.
std::expected<ImageRef, ToolError> eight_bit(VipsImage* in, bool with_alpha) {
    VipsImage* out = nullptr;
    auto srgb = owned(vips_colourspace(in, &out, VIPS_INTERPRETATION_sRGB, nullptr), out);
    if (!srgb) return srgb;
    // In sRGB the colour takes bands 0 to 2, so a fourth band is the alpha. Further bands are
    // dropped, since only 0 to 3 are read below.
    const bool has_alpha = vips_image_get_bands(srgb->get()) >= 4;
    // An ImageRef already owns what `out` points to. Nulling it before each reuse keeps the same
    // picture from being given to a second owner.
    out = nullptr;
    auto colour = owned(vips_extract_band(srgb->get(), &out, 0, "n", 3, nullptr), out);
    if (!colour) return colour;
    ImageRef joined;
    if (with_alpha) {
        out = nullptr;
        if (has_alpha) {
            VipsImage* alpha = nullptr;
            auto alpha_band = owned(vips_extract_band(srgb->get(), &alpha, 3, nullptr), alpha);
            if (!alpha_band) return alpha_band;
            auto both = owned(vips_bandjoin2(colour->get(), alpha_band->get(), &out, nullptr), out);
            if (!both) return both;
            joined = std::move(*both);
        } else {
            auto both = owned(vips_bandjoin_const1(colour->get(), &out, 255.0, nullptr), out);
            if (!both) return both;
            joined = std::move(*both);
        }
    } else {
        joined = std::move(*colour);
    }
    out = nullptr;
    // Joined bands share one number format, which may be wider than a byte. The cast returns to
    // one byte per band, the layout the readers of pixels_of count on.
    auto cast = owned(vips_cast_uchar(joined.get(), &out, nullptr), out);
    if (!cast) return cast;
    // The library works lazily: the steps above mostly describe work, and the pixels are computed
    // here. A damaged source can thus fail at this point although each earlier step succeeded.
    VipsImage* memory = vips_image_copy_memory(cast->get());
    if (memory == nullptr) return std::unexpected(codec_failure());
    memory->Type = VIPS_INTERPRETATION_sRGB;
    return ImageRef(memory);
}

// Needs a picture held in memory, as eight_bit and icon_sized return, and the pointer is good only
// while that picture lives. Rows follow each other without gaps, so a row of RGBA takes width * 4
// bytes.
const std::uint8_t* pixels_of(VipsImage* memory) {
    return static_cast<const std::uint8_t*>(VIPS_IMAGE_ADDR(memory, 0, 0));
}

// The bytes a saver wrote into a buffer of its own, or its failure.
std::expected<std::string, ToolError> saved(int status, void* buffer, std::size_t length) {
    // g_free accepts null, so a saver that failed before allocating needs no case of its own.
    if (status != 0) {
        g_free(buffer);
        return std::unexpected(codec_failure());
    }
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

// Serves PNG output and also the picture inside an icon.
std::expected<std::string, ToolError> save_png(VipsImage* rgba) {
    void* buffer = nullptr;
    std::size_t length = 0;
    const int status =
        vips_pngsave_buffer(rgba, &buffer, &length, "interlace", FALSE, "strip", TRUE, "bitdepth", 8, nullptr);
    return saved(status, buffer, length);
}

std::string_view webp_error_text(WebPEncodingError error) {
    switch (error) {
        case VP8_ENC_ERROR_OUT_OF_MEMORY:
        case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
            return "the WebP encoder ran out of memory";
        // WebP stores a side in 14 bits, hence the limit of 16383.
        case VP8_ENC_ERROR_BAD_DIMENSION:
            return "the picture is too large for WebP (at most 16383 pixels a side)";
        case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
        case VP8_ENC_ERROR_PARTITION_OVERFLOW:
            return "the picture holds too much detail for lossy WebP";
        case VP8_ENC_ERROR_FILE_TOO_BIG:
            return "the WebP file would be larger than 4 GiB";
        case VP8_ENC_ERROR_BAD_WRITE:
            return "the WebP encoder couldn't write its output";
        default:
            return "the WebP encoder failed";
    }
}

std::expected<std::string, ToolError> encode_webp(VipsImage* rgba, float quality, bool lossless) {
    WebPConfig config;
    if (WebPConfigPreset(&config, WEBP_PRESET_DEFAULT, 75.0f) == 0)
        return std::unexpected(ToolError::failed("the WebP encoder couldn't start"));
    config.lossless = lossless ? 1 : 0;
    // In lossless mode libwebp takes `quality` as the effort spent on compression, so the preset's
    // 75 stays in place there.
    if (!lossless) config.quality = quality;
    config.alpha_compression = 1;
    if (WebPValidateConfig(&config) == 0)
        return std::unexpected(ToolError::failed("the WebP encoder refused its settings"));

    WebPPicture picture;
    if (WebPPictureInit(&picture) == 0) return std::unexpected(ToolError::failed("the WebP encoder couldn't start"));
    // Must be set before the import, which otherwise converts the pixels to YUV; lossless encoding
    // needs them as ARGB.
    picture.use_argb = 1;
    picture.width = vips_image_get_width(rgba);
    picture.height = vips_image_get_height(rgba);
    WebPMemoryWriter writer;
    // Initialised before anything can fail, so that the clear at the end is valid even when the
    // import fails and nothing was written.
    WebPMemoryWriterInit(&writer);
    std::expected<std::string, ToolError> result;
    if (WebPPictureImportRGBA(&picture, pixels_of(rgba), picture.width * 4) == 0) {
        result = std::unexpected(ToolError::failed(std::string(webp_error_text(picture.error_code))));
    } else {
        picture.writer = WebPMemoryWrite;
        picture.custom_ptr = &writer;
        if (WebPEncode(&config, &picture) == 0)
            result = std::unexpected(ToolError::failed(std::string(webp_error_text(picture.error_code))));
        else
            result = std::string(reinterpret_cast<const char*>(writer.mem), writer.size);
    }
    // Success and failure both come through here. `result` holds its own copy of the bytes by now,
    // and freeing the picture doesn't free the writer's buffer.
    WebPPictureFree(&picture);
    WebPMemoryWriterClear(&writer);
    return result;
}

// Scaled down to fit 256 × 256 when larger, each side rounded and at least 1; alpha is
// premultiplied around the resampling so that transparent colours do not bleed.
std::expected<ImageRef, ToolError> icon_sized(ImageRef rgba) {
    const std::uint32_t width = static_cast<std::uint32_t>(vips_image_get_width(rgba.get()));
    const std::uint32_t height = static_cast<std::uint32_t>(vips_image_get_height(rgba.get()));
    if (width <= kIconSide && height <= kIconSide) return rgba;
    // The tighter side decides: 1000 × 500 gives min(0.256, 0.512) and becomes 256 × 128. At 3000
    // × 4 the height comes to 0.34 and rounds to 0, which the lower bound lifts to 1.
    const double factor = std::min(double(kIconSide) / width, double(kIconSide) / height);
    const int new_width = std::max(1L, std::lround(width * factor));
    const int new_height = std::max(1L, std::lround(height * factor));

    VipsImage* out = nullptr;
    auto premultiplied = owned(vips_premultiply(rgba.get(), &out, nullptr), out);
    if (!premultiplied) return premultiplied;
    out = nullptr;
    // Each axis is scaled from its rounded side, not by `factor`: 1000 × 333 becomes 256 × 85, so
    // the vertical scale is 85 / 333.
    auto resized = owned(vips_resize(premultiplied->get(), &out, double(new_width) / width, "vscale",
                                     double(new_height) / height, "kernel", VIPS_KERNEL_LANCZOS3, nullptr),
                         out);
    if (!resized) return resized;
    // Embedding at 0, 0 crops a surplus row or column and fills a missing one by repeating the
    // edge.
    out = nullptr;
    // The library may round a side one pixel off; the size rule is exact.
    auto exact =
        owned(vips_embed(resized->get(), &out, 0, 0, new_width, new_height, "extend", VIPS_EXTEND_COPY, nullptr), out);
    if (!exact) return exact;
    out = nullptr;
    auto straight = owned(vips_unpremultiply(exact->get(), &out, nullptr), out);
    if (!straight) return straight;
    out = nullptr;
    // Lanczos can overshoot the range of a byte; the cast clips such values to 0 or 255.
    auto cast = owned(vips_cast_uchar(straight->get(), &out, nullptr), out);
    if (!cast) return cast;
    VipsImage* memory = vips_image_copy_memory(cast->get());
    if (memory == nullptr) return std::unexpected(codec_failure());
    memory->Type = VIPS_INTERPRETATION_sRGB;
    return ImageRef(memory);
}

}  // namespace

std::expected<std::string, ToolError> convert_picture(const Picture& picture, const PictureOptions& options) {
    if (options.format == PictureFormat::Avif)
        return std::unexpected(ToolError::unsupported(std::string(kAvifNotBuiltIn)));
    if (!start_picture_codecs()) return std::unexpected(ToolError::failed("the picture codecs couldn't start"));

    if (options.format == PictureFormat::Jpeg) {
        const int quality = std::clamp<int>(options.quality.value_or(85), 1, 100);
        // The alpha band is dropped, not blended, so a fully transparent pixel appears in its
        // stored colour.
        auto rgb = eight_bit(picture.image(), false);
        if (!rgb) return std::unexpected(rgb.error());
        void* buffer = nullptr;
        std::size_t length = 0;
        const int status = vips_jpegsave_buffer(rgb->get(), &buffer, &length, "Q", quality, "strip", TRUE, nullptr);
        return saved(status, buffer, length);
    }

    auto rgba = eight_bit(picture.image(), true);
    if (!rgba) return std::unexpected(rgba.error());
    switch (options.format) {
        case PictureFormat::Png:
            return save_png(rgba->get());
        case PictureFormat::Webp: {
            const int quality = options.quality.value_or(80);
            return encode_webp(rgba->get(), static_cast<float>(quality), quality >= 100);
        }
        case PictureFormat::Tiff: {
            void* buffer = nullptr;
            std::size_t length = 0;
            const int status = vips_tiffsave_buffer(rgba->get(), &buffer, &length, "compression",
                                                    VIPS_FOREIGN_TIFF_COMPRESSION_NONE, "strip", TRUE, nullptr);
            return saved(status, buffer, length);
        }
        case PictureFormat::Bmp:
            return codecs::bmp_encode(pixels_of(rgba->get()),
                                      static_cast<std::uint32_t>(vips_image_get_width(rgba->get())),
                                      static_cast<std::uint32_t>(vips_image_get_height(rgba->get())));
        case PictureFormat::Ico: {
            // `rgba` is given away here. The icon's directory must state the size of the scaled
            // picture, so the sides below are read from `icon`.
            auto icon = icon_sized(std::move(*rgba));
            if (!icon) return std::unexpected(icon.error());
            auto png = save_png(icon->get());
            if (!png) return png;
            return codecs::ico_encode_png(*png, static_cast<std::uint32_t>(vips_image_get_width(icon->get())),
                                          static_cast<std::uint32_t>(vips_image_get_height(icon->get())));
        }
        // Avif and Jpeg have both returned before the switch.
        default:
            return std::unexpected(ToolError::unsupported(std::string(kAvifNotBuiltIn)));
    }
}

std::expected<void, ToolError> load_picture(const std::filesystem::path& source, const std::filesystem::path& target,
                                            const PictureOptions& options, const std::atomic<bool>& cancel) {
    return write_converted_picture(source, target, options, &cancel);
}

std::expected<void, ToolError> write_converted_picture(const std::filesystem::path& source,
                                                       const std::filesystem::path& target,
                                                       const PictureOptions& options, const std::atomic<bool>* cancel) {
    const auto stopped = [cancel] { return cancel != nullptr && cancel->load(); };
    const auto picture = read_picture(source);
    if (!picture) return std::unexpected(picture.error());
    if (stopped()) return std::unexpected(ToolError::stopped());
    const auto bytes = convert_picture(*picture, options);
    if (!bytes) return std::unexpected(bytes.error());
    // The last look at the flag: write_output_file isn't given it, so a stop raised later doesn't
    // hold back the write.
    if (stopped()) return std::unexpected(ToolError::stopped());
    if (auto written = write_output_file(target, *bytes); !written)
        return std::unexpected(ToolError::from_io(written.error()));
    return {};
}

}  // namespace quillon::tools
