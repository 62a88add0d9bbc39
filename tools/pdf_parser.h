#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class QPDF;

// The only code that includes the PDF parser's headers. They do not build as C++20 with
// clang and libstdc++ 12 (a vector of an incomplete type), so this part is built as C++17
// and speaks to the rest through this header, which must stay C++17 too.
namespace quillon::tools::pdf_parser {

struct Delete {
    void operator()(QPDF* pdf) const;
};
using Owned = std::unique_ptr<QPDF, Delete>;

// A document parsed from `size` bytes at `data`, which must outlive it, or the parser's
// text for the failure. Every cross-reference stream the file's sections name, and every
// object stream the cross-reference table names, is unpacked once through a counter first,
// and one past `object_stream_limit` bytes fails.
struct Parsed {
    Owned pdf;
    std::string error;
};
Parsed parse(const std::string& description, const char* data, std::size_t size, std::uint64_t object_stream_limit);

// The chosen picture of a document's first page (see pdf_first_page_picture): its stored
// JPEG bytes, or its decoded samples and what they need to become a PNG; `error` says
// why there is none.
struct PagePicture {
    enum class Kind { None, Jpeg, Samples };
    Kind kind = Kind::None;
    std::string bytes;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    unsigned bits_per_component = 8;
    bool inverted = false;
    std::string error;
};
// Samples are decoded only for a picture of at most `max_pixels` pixels whose sides fit
// in 32 bits, and never past three bytes a pixel.
PagePicture first_page_picture(QPDF& pdf, std::uint64_t max_pixels);

}  // namespace quillon::tools::pdf_parser
