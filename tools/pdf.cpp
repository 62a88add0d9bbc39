/*
 * Turns a PDF on disk into a parsed document and its first page's picture into file bytes an image
 * reader can take. Opening checks one descriptor, reads it into a heap buffer and parses that
 * buffer in place, so document and buffer travel together. For the picture, the parser either
 * hands over JPEG bytes, passed on unchanged, or raw samples, which are expanded to one byte per
 * channel and encoded as PNG by libvips. Parser and encoder messages pass through the same
 * shortening step before they reach a caller.
 */
#include "tools/pdf.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>
#include <vips/vips.h>

#include "core/sys/read_file.h"
#include "core/sys/unique_fd.h"
#include "core/unicode.h"
#include "tools/pdf_parser.h"
#include "tools/picture_probe.h"

namespace quillon::tools {

std::string short_error_text(std::string_view text) {
    if (const std::size_t end = text.find('\n'); end != std::string_view::npos) {
        text = text.substr(0, end);
        if (text.ends_with('\r')) text.remove_suffix(1);
    }
    text = unicode::trim_white_space(text);
    // Equal byte sizes mean nothing was cut, so a text of exactly 120 characters comes back whole,
    // while one of 121 becomes 119 plus the ellipsis.
    const std::string_view head = unicode::first_scalars(text, kShortErrorChars);
    if (head.size() == text.size()) return std::string(text);
    std::string cut(unicode::first_scalars(text, kShortErrorChars - 1));
    cut += "\u2026";
    return cut;
}

PdfDocument::PdfDocument(std::unique_ptr<std::string> bytes, pdf_parser::Owned qpdf)
    : bytes_(std::move(bytes)), qpdf_(std::move(qpdf)) {}
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

std::expected<PdfDocument, ToolError> open_pdf(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    // The prefix and the file name count towards the 120 characters, so a long name can push the
    // reason itself out of the message.
    const auto unreadable = [](std::string_view reason) {
        return std::unexpected(ToolError::failed(short_error_text(fmt::format("This PDF can't be read: {}", reason))));
    };

    // Opened once, and everything after asks the descriptor: the file measured is the file
    // read, whatever takes its name meanwhile. Not blocking on the open, so that a pipe
    // under the name cannot hold the thread.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) {
        // Taken straight after the failed open, before another call can change errno.
        const SystemError error = SystemError::last_os_error();
        // A file that is there but may not be read.
        if (error.is_os_error(EACCES) || error.is_os_error(EPERM))
            return unreadable(fmt::format("{}: {}", name, error.text));
        return std::unexpected(ToolError::from_io(error));
    }
    struct stat facts {};
    if (::fstat(file.get(), &facts) != 0) return std::unexpected(ToolError::from_io(SystemError::last_os_error()));
    if (!S_ISREG(facts.st_mode)) return unreadable(fmt::format("{}: not a regular file", name));
    if (static_cast<std::uint64_t>(facts.st_size) > kMaxPdfBytes) {
        return std::unexpected(ToolError::failed(std::string(kPdfTooLargeText)));
    }

    // The limit is given again because the file may have grown since fstat measured it.
    auto read = read_file(file.get(), kMaxPdfBytes);
    if (!read) return unreadable(fmt::format("{}: {}", name, read.error().text));
    // The parser holds a raw pointer to these characters. Moving the unique_ptr leaves them at the
    // same address, whereas moving a short std::string held by value would relocate them.
    auto bytes = std::make_unique<std::string>(std::move(*read));
    auto parsed = pdf_parser::parse(name, bytes->data(), bytes->size(), kMaxPdfBytes);
    if (!parsed.pdf) return unreadable(parsed.error);
    return PdfDocument(std::move(bytes), std::move(parsed.pdf));
}

ToolError pdf_error_text(const std::exception& error) {
    return ToolError::failed(short_error_text(error.what()));
}

std::expected<EncodedPicture, ToolError> pdf_samples_to_png(std::string_view samples, std::uint64_t width,
                                                            std::uint64_t height, unsigned bits_per_component,
                                                            bool inverted) {
    const auto refused = [] { return std::unexpected(ToolError::unsupported(std::string(kPdfPictureFormatText))); };
    // Zero has to be refused here, since the next check divides by width.
    if (width > 4'294'967'295U || height > 4'294'967'295U || width == 0 || height == 0) return refused();
    // Dividing avoids an overflowing product: at width 10,000 the tallest picture accepted is
    // 12,000. With both sides at least 1, neither can exceed 120,000,000, which keeps the casts to
    // int below in range.
    if (height > kMaxPdfPicturePixels / width) return refused();
    const std::uint64_t count = width * height;

    std::string pixels;
    int bands = 1;
    if (bits_per_component == 1) {
        // Each row starts on a byte boundary, so a width of 10 takes 2 bytes and the last 6 bits
        // are padding.
        const std::uint64_t row = width / 8 + (width % 8 != 0 ? 1 : 0);
        if (samples.size() / row < height) return refused();
        pixels.resize(count);
        for (std::uint64_t y = 0; y < height; ++y) {
            const auto* source = reinterpret_cast<const unsigned char*>(samples.data()) + y * row;
            char* target = pixels.data() + y * width;
            for (std::uint64_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
                const bool set = ((source[x / 8] >> (7 - x % 8)) & 1U) != 0;
                target[x] = set != inverted ? static_cast<char>(255) : 0;
            }
        }
    } else if (bits_per_component == 8) {
        // Tested before gray because enough bytes for RGB would also satisfy the gray test.
        // Surplus bytes are dropped.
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
        // Copied before clearing; libvips appends to this buffer, so uncleared text would reappear
        // in the next failure.
        std::string text = vips_error_buffer();
        vips_error_clear();
        return std::unexpected(ToolError::failed(short_error_text(text)));
    };
    if (!start_picture_codecs()) return encoder_failed();
    // The image borrows `pixels` without copying, so the string must stay alive and unchanged
    // until the unref.
    VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), static_cast<int>(width),
                                                  static_cast<int>(height), bands, VIPS_FORMAT_UCHAR);
    if (image == nullptr) return encoder_failed();
    void* buffer = nullptr;
    size_t length = 0;
    const int saved = vips_pngsave_buffer(image, &buffer, &length, nullptr);
    // Released before the result is checked, so the failure path frees it too.
    g_object_unref(image);
    if (saved != 0) return encoder_failed();
    // The encoder allocated `buffer` with GLib, hence the copy into a string and g_free.
    EncodedPicture picture{std::string(static_cast<const char*>(buffer), length), "png"};
    g_free(buffer);
    return picture;
}

std::expected<EncodedPicture, ToolError> pdf_first_page_picture(PdfDocument& document) {
    pdf_parser::PagePicture picture = pdf_parser::first_page_picture(document.qpdf(), kMaxPdfPicturePixels);
    switch (picture.kind) {
        case pdf_parser::PagePicture::Kind::Jpeg:
            return EncodedPicture{std::move(picture.bytes), "jpg"};
        case pdf_parser::PagePicture::Kind::Samples:
            return pdf_samples_to_png(picture.bytes, picture.width, picture.height, picture.bits_per_component,
                                      picture.inverted);
        // Nothing was extracted; `picture.error` says why, including any exception the parser
        // threw.
        case pdf_parser::PagePicture::Kind::None:
            break;
    }
    return std::unexpected(ToolError::failed(short_error_text(picture.error)));
}

}  // namespace quillon::tools
