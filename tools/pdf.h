#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "tools/pdf_parser.h"
#include "tools/tool_error.h"

class QPDF;
class QPDFObjectHandle;

// Reading PDF files for text extraction, and the one-line form of every document
// failure. The PDF parser's headers stay out of this one: callers that walk a document's
// objects include them themselves.
namespace quillon::tools {

// Failure texts of document operations are at most this many characters, on one line.
inline constexpr std::size_t kShortErrorChars = 120;

// The first line of `text` (a carriage return before its line feed dropped), without
// white space at its ends, cut to 119 characters and "…" when it is longer than 120.
std::string short_error_text(std::string_view text);

// A PDF file is read whole into memory, so no larger one is opened; no object stream may
// unpack to more either.
inline constexpr std::uint64_t kMaxPdfBytes = 67'108'864;
inline constexpr std::string_view kPdfTooLargeText = "This PDF is larger than 64 MB";
inline constexpr std::string_view kPdfPictureFormatText = "This PDF's picture format can't be read";

// A parsed PDF document, parsed from the bytes it keeps in memory. Move-only.
class PdfDocument {
public:
    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    QPDF& qpdf() { return *qpdf_; }
    // The file's bytes as read, which other PDF readers may parse too.
    std::string_view bytes() const { return *bytes_; }

private:
    friend std::expected<PdfDocument, ToolError> open_pdf(const std::filesystem::path& path);
    PdfDocument(std::unique_ptr<std::string> bytes, pdf_parser::Owned qpdf);
    // The parser reads from these bytes and does not copy them: they go after it.
    std::unique_ptr<std::string> bytes_;
    pdf_parser::Owned qpdf_;
};

// Opens the PDF at `path` (links followed) once; its size and kind are those of what was
// opened. A path that cannot be opened (missing, say) is Io; a file over kMaxPdfBytes is
// refused unread (kPdfTooLargeText); anything but a regular file, a file that may not or
// cannot be read or parsed, or names an object stream that unpacks to more than
// kMaxPdfBytes, is Failed "This PDF can't be read: {the reason}", cut by short_error_text.
std::expected<PdfDocument, ToolError> open_pdf(const std::filesystem::path& path);

// Failed with the short text of an error the PDF parser threw, without a prefix.
ToolError pdf_error_text(const std::exception& error);

// Whether a picture's Decode array inverts its samples: its first element is a number of
// at least 0.5. A reference is not followed. Takes the picture's dictionary, or its stream.
bool pdf_decode_inverted(const QPDFObjectHandle& picture_dictionary);

// The largest page picture turned into a PNG.
inline constexpr std::uint64_t kMaxPdfPicturePixels = 120'000'000;

// A produced picture: its file bytes and the extension that names their format.
struct EncodedPicture {
    std::string bytes;
    std::string_view extension;
};

// The decompressed samples of a page picture as a PNG: 1-bit pictures as gray (a bit
// unlike `inverted` is white), 8-bit ones as RGB when `samples` holds three bytes a pixel,
// else as gray (complemented when `inverted`). Other depths, an empty or too large
// picture and too few samples are Unsupported kPdfPictureFormatText.
std::expected<EncodedPicture, ToolError> pdf_samples_to_png(std::string_view samples, std::uint64_t width,
                                                            std::uint64_t height, unsigned bits_per_component,
                                                            bool inverted);

// The picture of the first page, for reading a scanned document: of the images the
// page's resources name, the largest (width × height; the later on a tie), as its JPEG
// bytes when its one filter is DCTDecode, else its samples as a PNG (no filter, or a last
// filter of FlateDecode). A picture over kMaxPdfPicturePixels is refused before any
// decoding, and decoding stops past the bytes the picture needs. No page, no image,
// another filter or a failure to decode or encode: Unsupported or Failed.
std::expected<EncodedPicture, ToolError> pdf_first_page_picture(PdfDocument& document);

}  // namespace quillon::tools
