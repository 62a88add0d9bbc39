#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

// A small PDF writer for the tests of the assistant's PDF reading: pages of text in a
// standard font, and pictures stored with any filter.
namespace quillon::app::ai::testing {

// One picture of a page: its stream as stored, under the filter entry written as given
// ("" for none, "/DCTDecode", "[/ASCIIHexDecode /FlateDecode]").
struct PdfPicture {
    std::string filter{};
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    int bits_per_component = 8;
    std::string color_space = "/DeviceGray";
    std::string data;
};

struct PdfPage {
    std::vector<std::string> lines{};  // each shown on a line of its own (ASCII)
    std::vector<PdfPicture> pictures{};
};

inline std::string pdf_string(std::string_view text) {
    std::string out = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out + ")";
}

// With `inherited_resources` the pages name no resources of their own: the page tree holds
// the first page's, which every page then inherits.
inline std::string pdf_file(const std::vector<PdfPage>& pages, bool inherited_resources = false) {
    std::vector<std::string> objects;  // object n is objects[n - 1]
    const auto add = [&](std::string body) {
        objects.push_back(std::move(body));
        return objects.size();
    };
    add("<< /Type /Catalog /Pages 2 0 R >>");
    add("");  // the page tree, written once the pages are known
    const std::size_t font = add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::vector<std::size_t> page_objects;
    std::string tree_resources;
    for (const PdfPage& page : pages) {
        std::string content = "BT /F1 12 Tf 14 TL 72 760 Td\n";
        for (const std::string& line : page.lines) content += pdf_string(line) + " Tj T*\n";
        content += "ET\n";
        std::string xobjects;
        for (std::size_t i = 0; i < page.pictures.size(); ++i) {
            const PdfPicture& picture = page.pictures[i];
            std::string dictionary = fmt::format(
                "<< /Type /XObject /Subtype /Image /Width {} /Height {} /BitsPerComponent {} /ColorSpace {} "
                "/Length {}",
                picture.width, picture.height, picture.bits_per_component, picture.color_space, picture.data.size());
            if (!picture.filter.empty()) dictionary += " /Filter " + picture.filter;
            const std::size_t image = add(dictionary + " >>\nstream\n" + picture.data + "\nendstream");
            xobjects += fmt::format("/Im{} {} 0 R ", i, image);
            content += fmt::format("q 100 0 0 100 72 72 cm /Im{} Do Q\n", i);
        }
        const std::size_t stream = add(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
        const std::string resources =
            fmt::format("/Resources << /Font << /F1 {} 0 R >> /XObject << {}>> >>", font, xobjects);
        if (tree_resources.empty()) tree_resources = resources;
        page_objects.push_back(
            add(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents {} 0 R {}>>", stream,
                            inherited_resources ? "" : resources + " ")));
    }
    std::string kids;
    for (const std::size_t page : page_objects) kids += fmt::format("{} 0 R ", page);
    objects[1] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} {}>>", kids, page_objects.size(),
                             inherited_resources ? tree_resources + " " : "");

    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objects[i]);
    }
    const std::size_t xref = pdf.size();
    pdf += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects.size() + 1);
    for (const std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
    pdf += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects.size() + 1, xref);
    return pdf;
}

// `bytes` followed by `zeros` zero bytes, deflated a chunk at a time.
inline std::string deflated(std::string_view bytes, std::uint64_t zeros = 0) {
    z_stream stream{};
    deflateInit(&stream, 9);
    std::string out;
    const std::string chunk(1 << 20, '\0');
    std::vector<char> buffer(1 << 16);
    const auto pump = [&](std::string_view in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.data(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    pump(bytes, Z_NO_FLUSH);
    while (zeros > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(zeros, chunk.size()));
        pump(std::string_view(chunk).substr(0, n), Z_NO_FLUSH);
        zeros -= n;
    }
    pump({}, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

}  // namespace quillon::app::ai::testing
