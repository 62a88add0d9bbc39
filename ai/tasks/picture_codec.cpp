#include "ai/tasks/picture_codec.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <vips/vips.h>

namespace quillon::ai {
namespace {

constexpr std::string_view kCodecsUnavailable = "the picture codecs are unavailable";

// The codec's last error as one line.
std::string codec_error(std::string_view fallback = "the picture could not be decoded") {
    std::string text = vips_error_buffer();
    vips_error_clear();
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    if (text.empty()) text = fallback;
    return text;
}

// An owned reference to a codec image.
class Ref {
public:
    Ref() = default;
    explicit Ref(VipsImage* image) : image_(image) {}
    Ref(Ref&& other) noexcept : image_(std::exchange(other.image_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        std::swap(image_, other.image_);
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() {
        if (image_ != nullptr) g_object_unref(image_);
    }
    VipsImage* get() const { return image_; }
    VipsImage** out() { return &image_; }
    explicit operator bool() const { return image_ != nullptr; }

private:
    VipsImage* image_ = nullptr;
};

PictureSize size_of(VipsImage* image) {
    return PictureSize{static_cast<std::uint64_t>(vips_image_get_width(image)),
                       static_cast<std::uint64_t>(vips_image_get_height(image))};
}

// The loader a file extension names, run lazily (only the header is read).
int load_by_extension(const std::filesystem::path& path, VipsImage** out) {
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    const char* name = path.c_str();
    if (extension == "png")
        return vips_pngload(name, out, "fail_on", VIPS_FAIL_ON_ERROR, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (extension == "jpg" || extension == "jpeg")
        return vips_jpegload(name, out, "fail_on", VIPS_FAIL_ON_ERROR, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (extension == "gif")
        return vips_gifload(name, out, "fail_on", VIPS_FAIL_ON_ERROR, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (extension == "webp")
        return vips_webpload(name, out, "fail_on", VIPS_FAIL_ON_ERROR, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    if (extension == "tif" || extension == "tiff")
        return vips_tiffload(name, out, "fail_on", VIPS_FAIL_ON_ERROR, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
    vips_error("quillon", "%s", "this kind of picture cannot be read");
    return -1;
}

// Checks the declared size, then decodes every pixel into memory. Loaders are opened for
// sequential access so that the pixels stream straight into that memory and the codec
// never spills a large picture to a temporary file of its own.
std::expected<Ref, std::string> decode_lazy(Ref lazy) {
    if (tools::has_too_many_pixels(size_of(lazy.get()))) return std::unexpected(std::string(tools::kTooManyPixels));
    Ref decoded(vips_image_copy_memory(lazy.get()));
    if (!decoded) return std::unexpected(codec_error());
    return decoded;
}

std::expected<std::string, std::string> take_buffer(void* buffer, std::size_t length) {
    std::string bytes(static_cast<const char*>(buffer), length);
    g_free(buffer);
    return bytes;
}

// The image in 8 or 16 bits per band, as PNG takes it.
std::expected<Ref, std::string> png_ready(VipsImage* image) {
    const VipsBandFormat format = vips_image_get_format(image);
    Ref out;
    if (format == VIPS_FORMAT_UCHAR || format == VIPS_FORMAT_USHORT) {
        g_object_ref(image);
        return Ref(image);
    }
    if (vips_cast(image, out.out(), VIPS_FORMAT_UCHAR, nullptr) != 0) return std::unexpected(codec_error());
    return out;
}

}  // namespace

PictureSize scaled_size(PictureSize size, double factor) {
    const auto side = [factor](std::uint64_t length) {
        const double scaled = std::round(static_cast<double>(length) * factor);
        return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(scaled));
    };
    return PictureSize{side(size.width), side(size.height)};
}

std::optional<PictureSize> probe_picture_file(const std::filesystem::path& path) {
    if (!tools::start_picture_codecs()) return std::nullopt;
    Ref lazy;
    if (vips_foreign_find_load(path.c_str()) != nullptr)
        lazy = Ref(vips_image_new_from_file(path.c_str(), "access", VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!lazy) {
        vips_error_clear();
        if (load_by_extension(path, lazy.out()) != 0) lazy = Ref();
    }
    if (!lazy) {
        vips_error_clear();
        return std::nullopt;
    }
    return size_of(lazy.get());
}

std::optional<std::string_view> picture_content_type(std::string_view bytes) {
    if (!tools::start_picture_codecs()) return std::nullopt;
    const char* loader = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    if (loader == nullptr) {
        vips_error_clear();
        return std::nullopt;
    }
    static constexpr std::pair<std::string_view, std::string_view> kLoaders[] = {
        {"VipsForeignLoadPngBuffer", "image/png"},   {"VipsForeignLoadJpegBuffer", "image/jpeg"},
        {"VipsForeignLoadGifBuffer", "image/gif"},   {"VipsForeignLoadNsgifBuffer", "image/gif"},
        {"VipsForeignLoadWebpBuffer", "image/webp"},
    };
    for (const auto& [name, type] : kLoaders)
        if (name == loader) return type;
    return std::nullopt;
}

struct DecodedPicture::Impl {
    Ref image;
};

DecodedPicture::DecodedPicture(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
DecodedPicture::DecodedPicture(DecodedPicture&&) noexcept = default;
DecodedPicture& DecodedPicture::operator=(DecodedPicture&&) noexcept = default;
DecodedPicture::~DecodedPicture() = default;

std::expected<DecodedPicture, std::string> DecodedPicture::from_bytes(std::string_view bytes) {
    if (!tools::start_picture_codecs()) return std::unexpected(std::string(kCodecsUnavailable));
    Ref lazy(vips_image_new_from_buffer(bytes.data(), bytes.size(), "", "fail_on", VIPS_FAIL_ON_ERROR, "access",
                                        VIPS_ACCESS_SEQUENTIAL, nullptr));
    if (!lazy) return std::unexpected(codec_error());
    auto decoded = decode_lazy(std::move(lazy));
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return DecodedPicture(std::make_unique<Impl>(Impl{std::move(*decoded)}));
}

std::expected<DecodedPicture, std::string> DecodedPicture::from_file_by_extension(const std::filesystem::path& path) {
    if (!tools::start_picture_codecs()) return std::unexpected(std::string(kCodecsUnavailable));
    Ref lazy;
    if (load_by_extension(path, lazy.out()) != 0) return std::unexpected(codec_error());
    auto decoded = decode_lazy(std::move(lazy));
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return DecodedPicture(std::make_unique<Impl>(Impl{std::move(*decoded)}));
}

PictureSize DecodedPicture::size() const {
    return size_of(impl_->image.get());
}

std::expected<DecodedPicture, std::string> DecodedPicture::resized(PictureSize to, Resample filter) const {
    VipsImage* in = impl_->image.get();
    const PictureSize from = size();
    if (from == to) {
        g_object_ref(in);
        return DecodedPicture(std::make_unique<Impl>(Impl{Ref(in)}));
    }
    const VipsKernel kernel = filter == Resample::Lanczos3 ? VIPS_KERNEL_LANCZOS3 : VIPS_KERNEL_LINEAR;
    const double hscale = static_cast<double>(to.width) / static_cast<double>(from.width);
    const double vscale = static_cast<double>(to.height) / static_cast<double>(from.height);

    // Translucent edges are resampled premultiplied, so that hidden colours do not bleed.
    const bool alpha = vips_image_hasalpha(in) != 0;
    const VipsBandFormat format = vips_image_get_format(in);
    Ref source;
    if (alpha) {
        if (vips_premultiply(in, source.out(), nullptr) != 0) return std::unexpected(codec_error());
    } else {
        g_object_ref(in);
        source = Ref(in);
    }
    Ref scaled;
    if (vips_resize(source.get(), scaled.out(), hscale, "vscale", vscale, "kernel", kernel, nullptr) != 0)
        return std::unexpected(codec_error());
    // The resampler may round a side differently by one pixel; the caller's size rules.
    if (size_of(scaled.get()) != to) {
        Ref exact;
        if (vips_embed(scaled.get(), exact.out(), 0, 0, static_cast<int>(to.width), static_cast<int>(to.height),
                       "extend", VIPS_EXTEND_COPY, nullptr) != 0)
            return std::unexpected(codec_error());
        scaled = std::move(exact);
    }
    if (alpha) {
        Ref straight;
        if (vips_unpremultiply(scaled.get(), straight.out(), nullptr) != 0) return std::unexpected(codec_error());
        Ref cast;
        if (vips_cast(straight.get(), cast.out(), format, nullptr) != 0) return std::unexpected(codec_error());
        scaled = std::move(cast);
    }
    Ref memory(vips_image_copy_memory(scaled.get()));
    if (!memory) return std::unexpected(codec_error());
    return DecodedPicture(std::make_unique<Impl>(Impl{std::move(memory)}));
}

std::expected<bool, std::string> DecodedPicture::has_translucent_pixel() const {
    VipsImage* in = impl_->image.get();
    if (vips_image_hasalpha(in) == 0) return false;
    Ref alpha;
    if (vips_extract_band(in, alpha.out(), vips_image_get_bands(in) - 1, nullptr) != 0)
        return std::unexpected(codec_error());
    double lowest = 0;
    if (vips_min(alpha.get(), &lowest, nullptr) != 0) return std::unexpected(codec_error());
    switch (vips_image_get_format(in)) {
        case VIPS_FORMAT_UCHAR:
            return lowest < 255;
        case VIPS_FORMAT_USHORT:
            return lowest < 65280;  // below 255 once shifted to 8 bits
        default: {
            const VipsInterpretation kind = vips_image_get_interpretation(in);
            const bool sixteen = kind == VIPS_INTERPRETATION_RGB16 || kind == VIPS_INTERPRETATION_GREY16;
            return lowest < (sixteen ? 65280.0 : 255.0);
        }
    }
}

std::expected<std::string, std::string> DecodedPicture::png() const {
    auto ready = png_ready(impl_->image.get());
    if (!ready) return std::unexpected(std::move(ready.error()));
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(ready->get(), &buffer, &length, "compression", 1, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                            nullptr) != 0)
        return std::unexpected(codec_error("the picture could not be encoded"));
    return take_buffer(buffer, length);
}

std::expected<std::string, std::string> DecodedPicture::rgb_jpeg(int quality) const {
    VipsImage* in = impl_->image.get();
    Ref rgb;
    if (vips_colourspace(in, rgb.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0)
        return std::unexpected(codec_error("the picture could not be encoded"));
    Ref three;
    if (vips_extract_band(rgb.get(), three.out(), 0, "n", 3, nullptr) != 0)
        return std::unexpected(codec_error("the picture could not be encoded"));
    Ref eight;
    if (vips_cast(three.get(), eight.out(), VIPS_FORMAT_UCHAR, nullptr) != 0)
        return std::unexpected(codec_error("the picture could not be encoded"));
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_jpegsave_buffer(eight.get(), &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0)
        return std::unexpected(codec_error("the picture could not be encoded"));
    return take_buffer(buffer, length);
}

namespace {

std::expected<Ref, std::string> grey_image(VipsImage* in) {
    Ref grey;
    if (vips_colourspace(in, grey.out(), VIPS_INTERPRETATION_B_W, nullptr) != 0) return std::unexpected(codec_error());
    Ref one;
    if (vips_extract_band(grey.get(), one.out(), 0, nullptr) != 0) return std::unexpected(codec_error());
    Ref eight;
    if (vips_image_get_format(one.get()) == VIPS_FORMAT_USHORT) {
        if (vips_cast(one.get(), eight.out(), VIPS_FORMAT_UCHAR, "shift", TRUE, nullptr) != 0)
            return std::unexpected(codec_error());
    } else if (vips_cast(one.get(), eight.out(), VIPS_FORMAT_UCHAR, nullptr) != 0) {
        return std::unexpected(codec_error());
    }
    Ref memory(vips_image_copy_memory(eight.get()));
    if (!memory) return std::unexpected(codec_error());
    return memory;
}

}  // namespace

std::expected<DecodedPicture, std::string> DecodedPicture::to_grey() const {
    auto grey = grey_image(impl_->image.get());
    if (!grey) return std::unexpected(std::move(grey.error()));
    return DecodedPicture(std::make_unique<Impl>(Impl{std::move(*grey)}));
}

std::expected<GreyPixels, std::string> DecodedPicture::grey() const {
    auto eight = grey_image(impl_->image.get());
    if (!eight) return std::unexpected(std::move(eight.error()));
    std::size_t length = 0;
    void* memory = vips_image_write_to_memory(eight->get(), &length);
    if (memory == nullptr) return std::unexpected(codec_error());
    GreyPixels out;
    out.width = static_cast<std::uint32_t>(vips_image_get_width(eight->get()));
    out.height = static_cast<std::uint32_t>(vips_image_get_height(eight->get()));
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    out.pixels.assign(bytes, bytes + length);
    g_free(memory);
    return out;
}

std::expected<std::string, std::string> grey_png(const GreyPixels& grey) {
    if (!tools::start_picture_codecs()) return std::unexpected(std::string(kCodecsUnavailable));
    Ref image(vips_image_new_from_memory(grey.pixels.data(), grey.pixels.size(), static_cast<int>(grey.width),
                                         static_cast<int>(grey.height), 1, VIPS_FORMAT_UCHAR));
    if (!image) return std::unexpected(codec_error("the picture could not be encoded"));
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image.get(), &buffer, &length, "compression", 1, "filter", VIPS_FOREIGN_PNG_FILTER_ALL,
                            nullptr) != 0)
        return std::unexpected(codec_error("the picture could not be encoded"));
    return take_buffer(buffer, length);
}

}  // namespace quillon::ai
