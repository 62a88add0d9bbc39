#include "tools/pdf.h"

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include <fmt/format.h>
#include <vips/vips.h>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFXRefEntry.hh>

#include "core/sys/read_file.h"
#include "core/unicode.h"
#include "tools/picture_probe.h"

namespace quillon::tools {
namespace {

// Counts the bytes an object stream unpacks to and stops the unpacking past the limit.
class CountingPipeline final : public Pipeline {
public:
    explicit CountingPipeline(std::uint64_t limit) : Pipeline("object stream count", nullptr), limit_(limit) {}

    void write(unsigned char const*, size_t len) override {
        count_ += len;
        if (count_ > limit_) {
            exceeded_ = true;
            throw std::length_error("object stream unpacks past its limit");
        }
    }
    void finish() override {}

    bool exceeded() const { return exceeded_; }

private:
    std::uint64_t limit_;
    std::uint64_t count_ = 0;
    bool exceeded_ = false;
};

// The parser itself has no limit on unpacked object streams and unpacks one whole when it
// first resolves an object in it. So before anything is resolved, every object stream the
// cross-reference table names is unpacked once through a counter, which holds no data.
void check_object_streams(QPDF& pdf, std::uint64_t limit) {
    std::vector<int> streams;
    for (const auto& [object, entry] : pdf.getXRefTable()) {
        if (entry.getType() == 2) streams.push_back(entry.getObjStreamNumber());
    }
    std::sort(streams.begin(), streams.end());
    streams.erase(std::unique(streams.begin(), streams.end()), streams.end());
    for (const int number : streams) {
        QPDFObjectHandle stream = pdf.getObjectByID(number, 0);
        if (!stream.isStream()) continue;  // the parser reports it when an object in it is read
        CountingPipeline counter(limit);
        try {
            (void)stream.pipeStreamData(&counter, 0, qpdf_dl_generalized, true);
        } catch (const std::length_error&) {
        }
        if (counter.exceeded()) {
            throw std::runtime_error(fmt::format("object stream {} unpacks to more than {} bytes", number, limit));
        }
    }
}

}  // namespace

std::string short_error_text(std::string_view text) {
    if (const std::size_t end = text.find('\n'); end != std::string_view::npos) {
        text = text.substr(0, end);
        if (text.ends_with('\r')) text.remove_suffix(1);
    }
    text = unicode::trim_white_space(text);
    const std::string_view head = unicode::first_scalars(text, kShortErrorChars);
    if (head.size() == text.size()) return std::string(text);
    std::string cut(unicode::first_scalars(text, kShortErrorChars - 1));
    cut += "\u2026";
    return cut;
}

PdfDocument::PdfDocument(std::unique_ptr<std::string> bytes, std::unique_ptr<QPDF> qpdf)
    : bytes_(std::move(bytes)), qpdf_(std::move(qpdf)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, ToolError> open_pdf(const std::filesystem::path& path) {
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0) return std::unexpected(ToolError::from_io(SystemError::last_os_error()));
    if (static_cast<std::uint64_t>(facts.st_size) > kMaxPdfBytes) {
        return std::unexpected(ToolError::failed(std::string(kPdfTooLargeText)));
    }
    const std::string name = path.filename().string();
    const auto unreadable = [](std::string_view reason) {
        return std::unexpected(ToolError::failed(short_error_text(fmt::format("This PDF can't be read: {}", reason))));
    };

    auto read = read_file(path, kMaxPdfBytes);
    if (!read) return unreadable(fmt::format("{}: {}", name, read.error().text));
    auto bytes = std::make_unique<std::string>(std::move(*read));
    try {
        auto pdf = std::make_unique<QPDF>();
        pdf->setSuppressWarnings(true);
        pdf->processMemoryFile(name.c_str(), bytes->data(), bytes->size());
        check_object_streams(*pdf, kMaxPdfBytes);
        return PdfDocument(std::move(bytes), std::move(pdf));
    } catch (const std::exception& error) {
        return unreadable(error.what());
    }
}

ToolError pdf_error_text(const std::exception& error) {
    return ToolError::failed(short_error_text(error.what()));
}

bool pdf_decode_inverted(const QPDFObjectHandle& picture_dictionary) {
    QPDFObjectHandle dictionary = picture_dictionary;
    if (dictionary.isIndirect() || !dictionary.isDictionary()) return false;
    QPDFObjectHandle decode = dictionary.getKey("/Decode");
    if (decode.isIndirect() || !decode.isArray() || decode.getArrayNItems() == 0) return false;
    QPDFObjectHandle first = decode.getArrayItem(0);
    if (first.isIndirect() || !(first.isInteger() || first.isReal())) return false;
    return static_cast<float>(first.getNumericValue()) >= 0.5F;
}

std::expected<EncodedPicture, ToolError> pdf_samples_to_png(std::string_view samples, std::uint64_t width,
                                                            std::uint64_t height, unsigned bits_per_component,
                                                            bool inverted) {
    const auto refused = [] { return std::unexpected(ToolError::unsupported(std::string(kPdfPictureFormatText))); };
    if (width > 4'294'967'295U || height > 4'294'967'295U || width == 0 || height == 0) return refused();
    if (height > kMaxPdfPicturePixels / width) return refused();
    const std::uint64_t count = width * height;

    std::string pixels;
    int bands = 1;
    if (bits_per_component == 1) {
        const std::uint64_t row = width / 8 + (width % 8 != 0 ? 1 : 0);
        if (samples.size() / row < height) return refused();
        pixels.resize(count);
        for (std::uint64_t y = 0; y < height; ++y) {
            const auto* source = reinterpret_cast<const unsigned char*>(samples.data()) + y * row;
            char* target = pixels.data() + y * width;
            for (std::uint64_t x = 0; x < width; ++x) {
                const bool set = ((source[x / 8] >> (7 - x % 8)) & 1U) != 0;
                target[x] = set != inverted ? static_cast<char>(255) : 0;
            }
        }
    } else if (bits_per_component == 8) {
        if (samples.size() / 3 >= count) {
            pixels.assign(samples.substr(0, 3 * count));
            bands = 3;
        } else if (samples.size() >= count) {
            pixels.assign(samples.substr(0, count));
            if (inverted) {
                for (char& c : pixels) c = static_cast<char>(255 - static_cast<unsigned char>(c));
            }
        } else {
            return refused();
        }
    } else {
        return refused();
    }

    const auto encoder_failed = [] {
        std::string text = vips_error_buffer();
        vips_error_clear();
        return std::unexpected(ToolError::failed(short_error_text(text)));
    };
    if (!start_picture_codecs()) return encoder_failed();
    VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), static_cast<int>(width),
                                                  static_cast<int>(height), bands, VIPS_FORMAT_UCHAR);
    if (image == nullptr) return encoder_failed();
    void* buffer = nullptr;
    size_t length = 0;
    const int saved = vips_pngsave_buffer(image, &buffer, &length, nullptr);
    g_object_unref(image);
    if (saved != 0) return encoder_failed();
    EncodedPicture picture{std::string(static_cast<const char*>(buffer), length), "png"};
    g_free(buffer);
    return picture;
}

}  // namespace quillon::tools
