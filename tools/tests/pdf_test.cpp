/*
 * Builds PDF files byte by byte, writes them to a temporary folder and hands them to open_pdf,
 * which must parse the sound ones and refuse the rest with an exact message. The same builder
 * makes the accepted and the oversized file of a pair, so size is what separates them. For streams
 * that unpack past the limit, the tests also compare the peak memory of the process before and
 * after, which is why the builders compress their padding in small pieces. The remaining tests
 * call the helpers for error texts, /Decode arrays and raw picture samples directly, reading the
 * resulting PNGs back through libvips.
 */
#include "tools/pdf.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <vips/vips.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "fs/tests/support/fs_test_support.h"

namespace quillon::tools {
namespace {

namespace stdfs = std::filesystem;
using fs::testing::TempDir;

// The limit is 120 characters: 120 pass unchanged, while 121 become the first 119 and an ellipsis,
// 120 again. Trimming also covers the carriage return before a line feed and Unicode spaces such
// as U+00A0 and U+3000.
TEST(ShortErrorText, KeepsTheFirstLineTrimmedAndCutByCharacters) {
    const std::string e120(120, 'e');
    const std::string e121(121, 'e');
    const std::string cut = std::string(119, 'e') + "\u2026";
    // 121 two-byte characters: the cut falls between characters, never inside one.
    std::string umlauts;
    for (int i = 0; i < 121; ++i) umlauts += "\u00e4";
    std::string umlauts_cut;
    for (int i = 0; i < 119; ++i) umlauts_cut += "\u00e4";
    umlauts_cut += "\u2026";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\r\nb", "a"},
        {"  word  ", "word"},
        {"", ""},
        {"\u00a0 spaced\u3000\nrest", "spaced"},
        {"no line feed\r", "no line feed"},
        {e120, e120},
        {e121, cut},
        {e121 + "\nsecond", cut},
        {umlauts, umlauts_cut},
    };
    for (const auto& c : cases) EXPECT_EQ(short_error_text(c.in), c.out) << c.in;
}

// A small PDF with one page tree and, as object 3, a stream of `padding` bytes that
// nothing refers to, so the file can be made any size and still parse.
std::string padded_pdf(std::size_t total) {
    // Notes the byte offset of each object as it is appended, since the cross-reference table
    // holds absolute positions. Length, offsets and startxref are all written ten digits wide, so
    // the frame around the padding has the same size for any padding.
    const auto build = [](std::size_t padding) {
        std::string pdf = "%PDF-1.4\n";
        std::vector<std::size_t> offsets;
        offsets.push_back(pdf.size());
        pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
        offsets.push_back(pdf.size());
        pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
        offsets.push_back(pdf.size());
        pdf += fmt::format("3 0 obj\n<< /Length {:010} >>\nstream\n", padding);
        pdf.append(padding, ' ');
        pdf += "\nendstream\nendobj\n";
        const std::size_t xref = pdf.size();
        pdf += "xref\n0 4\n0000000000 65535 f \n";
        for (const std::size_t offset : offsets) pdf += fmt::format("{:010} 00000 n \n", offset);
        pdf += fmt::format("trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n{:010}\n%%EOF\n", xref);
        return pdf;
    };
    // An empty build measures the frame and the rest becomes padding. total must not be smaller
    // than the frame, or the unsigned difference wraps around.
    const std::size_t frame = build(0).size();
    return build(total - frame);
}

// Deflates `head` followed by `spaces` spaces, a chunk at a time.
std::string deflate_padded(std::string_view head, std::size_t spaces) {
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
    std::string out;
    // Feeding the same 1 MiB of spaces repeatedly keeps this process small. The peak memory
    // compared in the tests never falls, so building the whole text here would raise it beforehand
    // and hide a reader that unpacks everything.
    std::string chunk(1 << 20, ' ');
    char buffer[1 << 16];
    const auto pump = [&](std::string_view in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        stream.avail_in = static_cast<uInt>(in.size());
        // A full buffer may mean that more output is waiting, so deflate is called until it leaves
        // room; by then it has also taken all the input.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            out.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    pump(head, Z_NO_FLUSH);
    while (spaces > 0) {
        const std::size_t n = std::min(spaces, chunk.size());
        pump(std::string_view(chunk).substr(0, n), Z_NO_FLUSH);
        spaces -= n;
    }
    pump({}, Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Run-length encodes `head` followed by `spaces` spaces.
std::string run_length_padded(std::string_view head, std::size_t spaces) {
    std::string out;
    // A length byte n below 128 announces n + 1 literal bytes, so a piece holds at most 128. The
    // 37-byte head passed by object_stream_pdf becomes one piece with length byte 36.
    for (std::size_t at = 0; at < head.size(); at += 128) {
        const std::string_view literal = head.substr(at, 128);
        out += static_cast<char>(literal.size() - 1);
        out += literal;
    }
    // A run of 2 to 128 equal bytes is stored as 257 minus its length. 1000 spaces give seven runs
    // of 128, each with byte 129, and one of 104 with byte 153.
    for (; spaces >= 2; spaces -= std::min<std::size_t>(spaces, 128)) {
        out += static_cast<char>(257 - std::min<std::size_t>(spaces, 128));
        out += ' ';
    }
    // A run can't be one byte long, so a single space left over, as from 129, goes out as a
    // literal with length byte 0. The explicit size keeps that leading NUL.
    if (spaces == 1) out += std::string("\0 ", 2);
    out += static_cast<char>(128);
    return out;
}

// A PDF 1.5 file whose catalog lies in an object stream, packed by `filter`, that unpacks
// to the catalog and `spaces` spaces, with a cross-reference stream.
std::string object_stream_pdf(std::size_t spaces, std::string_view filter = "FlateDecode") {
    const std::string catalog = "<< /Type /Catalog /Pages 2 0 R >>";
    // Object number 1 at offset 0, counted from /First, which is the length of this header: 4.
    const std::string header = "1 0 ";
    const std::string packed = filter == "FlateDecode" ? deflate_padded(header + catalog, spaces)
                                                       : run_length_padded(header + catalog, spaces);
    std::string pdf = "%PDF-1.5\n";
    const std::size_t pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const std::size_t stream = pdf.size();
    pdf += fmt::format("3 0 obj\n<< /Type /ObjStm /N 1 /First {} /Filter /{} /Length {} >>\nstream\n", header.size(),
                       filter, packed.size());
    pdf += packed;
    pdf += "\nendstream\nendobj\n";
    const std::size_t xref = pdf.size();
    std::string rows;
    // Appends one entry in the widths of /W [1 4 2], big-endian, 7 bytes in all. Without an /Index
    // the entries stand for objects 0 and up, so the order of the calls below is the numbering.
    const auto row = [&](int type, std::uint32_t field, std::uint16_t second) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field >> shift) & 0xFF);
        rows += static_cast<char>(second >> 8);
        rows += static_cast<char>(second & 0xFF);
    };
    row(0, 0, 65535);
    // Type 2 places object 1 in object stream 3 at index 0, so the catalog can't be resolved
    // without unpacking that stream. Type 1 gives a plain byte offset.
    row(2, 3, 0);
    row(1, static_cast<std::uint32_t>(pages), 0);
    row(1, static_cast<std::uint32_t>(stream), 0);
    row(1, static_cast<std::uint32_t>(xref), 0);
    pdf += fmt::format("4 0 obj\n<< /Type /XRef /Size 5 /W [1 4 2] /Root 1 0 R /Length {} >>\nstream\n", rows.size());
    pdf += rows;
    pdf += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
    return pdf;
}

// A PDF 1.5 file whose only cross-reference section is a flate-compressed stream that
// unpacks to its rows and `spaces` spaces.
std::string xref_stream_pdf(std::size_t spaces) {
    std::string pdf = "%PDF-1.5\n";
    const std::size_t catalog = pdf.size();
    pdf += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    const std::size_t pages = pdf.size();
    pdf += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
    const std::size_t xref = pdf.size();
    std::string rows;
    const auto row = [&](int type, std::uint32_t field, std::uint16_t second) {
        rows += static_cast<char>(type);
        for (int shift = 24; shift >= 0; shift -= 8) rows += static_cast<char>((field >> shift) & 0xFF);
        rows += static_cast<char>(second >> 8);
        rows += static_cast<char>(second & 0xFF);
    };
    row(0, 0, 65535);
    row(1, static_cast<std::uint32_t>(catalog), 0);
    row(1, static_cast<std::uint32_t>(pages), 0);
    row(1, static_cast<std::uint32_t>(xref), 0);
    // The four rows of 7 bytes, 28 in all, are what /Size 4 asks for; the spaces behind them
    // change nothing but the unpacked length.
    const std::string packed = deflate_padded(rows, spaces);
    pdf += fmt::format(
        "3 0 obj\n<< /Type /XRef /Size 4 /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length {} >>\nstream\n",
        packed.size());
    pdf += packed;
    pdf += fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", xref);
    return pdf;
}

class OpenPdf : public ::testing::Test {
protected:
    stdfs::path write(const std::string& name, std::string_view bytes) {
        const stdfs::path path = dir_ / name;
        fs::testing::write_file(path, bytes);
        return path;
    }
    // Resolves the catalog through the trailer, so the answer shows that the objects can be
    // reached, not just that the file opened.
    static std::string catalog_type(PdfDocument& document) {
        return document.qpdf().getRoot().getKey("/Type").getName();
    }

    TempDir dir_;
};

TEST_F(OpenPdf, ParsesAFileOfExactlyTheLimitAndRefusesOneByteMore) {
    auto at_limit = open_pdf(write("limit.pdf", padded_pdf(kMaxPdfBytes)));
    ASSERT_TRUE(at_limit.has_value()) << at_limit.error().text();
    EXPECT_EQ(catalog_type(*at_limit), "/Catalog");
    EXPECT_EQ(stdfs::file_size(dir_.path() / "limit.pdf"), kMaxPdfBytes);

    // The same sound file one byte larger: only its size can refuse it.
    EXPECT_EQ(open_pdf(write("over.pdf", padded_pdf(kMaxPdfBytes + 1))).error(),
              ToolError::failed("This PDF is larger than 64 MB"));
}

TEST_F(OpenPdf, OnlyARegularFileIsReadAndWhatWasOpenedIsWhatIsMeasured) {
    // A device says size 0 and never ends: read as a file it would give 64 MiB of zeros.
    stdfs::create_symlink("/dev/zero", dir_ / "device.pdf");
    const auto device = open_pdf(dir_ / "device.pdf");
    ASSERT_FALSE(device.has_value());
    ASSERT_EQ(device.error(), ToolError::failed("This PDF can't be read: device.pdf: not a regular file"));

    // A pipe under the name neither blocks the open nor is read.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.pdf").c_str(), 0600), 0);
    // Nobody opens the writing end, so an ordinary blocking open would hang the test here.
    EXPECT_EQ(open_pdf(dir_ / "pipe.pdf").error(),
              ToolError::failed("This PDF can't be read: pipe.pdf: not a regular file"));
    stdfs::create_directory(dir_ / "folder.pdf");
    EXPECT_EQ(open_pdf(dir_ / "folder.pdf").error(),
              ToolError::failed("This PDF can't be read: folder.pdf: not a regular file"));

    // A link to a sound PDF is followed.
    const stdfs::path sound = write("sound.pdf", xref_stream_pdf(0));
    stdfs::create_symlink(sound, dir_ / "link.pdf");
    auto linked = open_pdf(dir_ / "link.pdf");
    ASSERT_TRUE(linked.has_value()) << linked.error().text();
    EXPECT_EQ(catalog_type(*linked), "/Catalog");
}

TEST_F(OpenPdf, ReportsMissingAndUnreadableFiles) {
    const auto missing = open_pdf(dir_.path() / "missing.pdf");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, ToolError::Kind::Io);
    EXPECT_EQ(missing.error().io.kind, ErrorKind::NotFound);

    for (const std::string_view bytes : {std::string_view("just some text\nand more\n"), std::string_view("")}) {
        const auto not_pdf = open_pdf(write("notes.pdf", bytes));
        ASSERT_FALSE(not_pdf.has_value());
        EXPECT_EQ(not_pdf.error().kind, ToolError::Kind::Failed);
        EXPECT_TRUE(not_pdf.error().message.starts_with("This PDF can't be read: ")) << not_pdf.error().message;
        EXPECT_EQ(not_pdf.error().message.find('\n'), std::string::npos);
        // size() counts bytes while the text is cut by characters; the ellipsis, like any
        // character up to U+FFFF, takes at most three bytes in UTF-8.
        EXPECT_LE(not_pdf.error().message.size(), 120u * 3);
    }
}

TEST_F(OpenPdf, RefusesAnObjectStreamThatUnpacksPastTheLimitWithoutHoldingIt) {
    for (const std::string_view filter : {"FlateDecode", "RunLengthDecode"}) {
        // Small enough, the object stream is unpacked when the catalog is resolved.
        auto small = open_pdf(write("small.pdf", object_stream_pdf(1000, filter)));
        ASSERT_TRUE(small.has_value()) << filter << ": " << small.error().text();
        EXPECT_EQ(catalog_type(*small), "/Catalog") << filter;

        // The spaces alone reach the limit, and the 37 bytes of header and catalog take the stream
        // past it.
        const stdfs::path bomb = write("bomb.pdf", object_stream_pdf(kMaxPdfBytes, filter));
        // Far below the limit on disk, so the file's own size can't cause the refusal. Run-length
        // coding spends two bytes on 128 spaces, which turns 64 MiB into about 1 MiB.
        ASSERT_LT(stdfs::file_size(bomb), 2u << 20);
        // ru_maxrss is a high-water mark, in kilobytes on Linux, so the difference shows only a
        // new peak. The 32 * 1024 allowed is 32 MiB, half of what the unpacked stream would take.
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        const auto refused = open_pdf(bomb);
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        ASSERT_FALSE(refused.has_value()) << filter;
        EXPECT_EQ(refused.error().message,
                  "This PDF can't be read: object stream 3 unpacks to more than 67108864 bytes");
        // The peak of this test's process (it runs alone) did not grow by the unpacked size.
        EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << filter << ", kilobytes";
    }
}

// The parser unpacks cross-reference streams while it opens a file: those are counted first.
TEST_F(OpenPdf, RefusesACrossReferenceStreamThatUnpacksPastTheLimitWithoutHoldingIt) {
    auto small = open_pdf(write("small.pdf", xref_stream_pdf(0)));
    ASSERT_TRUE(small.has_value()) << small.error().text();
    EXPECT_EQ(catalog_type(*small), "/Catalog");

    const std::string bomb_bytes = xref_stream_pdf(kMaxPdfBytes);
    const stdfs::path bomb = write("bomb.pdf", bomb_bytes);
    ASSERT_LT(bomb_bytes.size(), 1u << 20);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const auto refused = open_pdf(bomb);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    ASSERT_FALSE(refused.has_value());
    // The offset is that of object 3. The header takes 9 bytes, object 1 takes 49 and object 2
    // takes 52, so it is 110 whatever the padding.
    EXPECT_EQ(refused.error().message,
              fmt::format("This PDF can't be read: cross-reference stream at offset {} unpacks to more than 67108864 "
                          "bytes",
                          bomb_bytes.find("3 0 obj")));
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 32 * 1024) << "kilobytes";
}

TEST(PdfErrorText, IsTheReadersTextCutShort) {
    EXPECT_EQ(pdf_error_text(std::runtime_error("file.pdf: bad stream\nmore")),
              ToolError::failed("file.pdf: bad stream"));
}

// One half and above counts as inverted: 0.5 does, 0.49 does not. A missing, empty or non-array
// value, or a name in first place, counts as not inverted.
TEST(PdfDecodeInverted, ReadsTheFirstNumberOfTheDecodeArray) {
    const struct {
        const char* dictionary;
        bool inverted;
    } cases[] = {
        {"<< /Decode [1 0] >>", true},     {"<< /Decode [0 1] >>", false}, {"<< /Decode [0.5 1] >>", true},
        {"<< /Decode [0.49 1] >>", false}, {"<< /Decode [] >>", false},    {"<< /Decode 1 >>", false},
        {"<< /Decode [/One 0] >>", false}, {"<< /Width 3 >>", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdf_decode_inverted(QPDFObjectHandle::parse(c.dictionary)), c.inverted) << c.dictionary;
    }
    // A reference is not followed, even to an array that would invert.
    QPDF pdf;
    pdf.emptyPDF();
    QPDFObjectHandle dictionary = QPDFObjectHandle::parse("<< >>");
    dictionary.replaceKey("/Decode", pdf.makeIndirectObject(QPDFObjectHandle::parse("[1 0]")));
    EXPECT_FALSE(pdf_decode_inverted(dictionary));
    // The picture's stream answers for its dictionary.
    QPDFObjectHandle picture = QPDFObjectHandle::newStream(&pdf, "\xFF");
    picture.getDict().replaceKey("/Decode", QPDFObjectHandle::parse("[1 0]"));
    EXPECT_TRUE(pdf_decode_inverted(picture));
}

// The pixels of a PNG: width, height, bands and the bytes.
struct Decoded {
    int width = 0;
    int height = 0;
    int bands = 0;
    std::string pixels;
};

Decoded decode_png(const EncodedPicture& picture) {
    EXPECT_EQ(picture.extension, "png");
    EXPECT_TRUE(picture.bytes.starts_with("\x89PNG"));
    // The image reads from picture.bytes without copying them, so they must stay alive until the
    // unref below.
    VipsImage* image = vips_image_new_from_buffer(picture.bytes.data(), picture.bytes.size(), "", nullptr);
    EXPECT_NE(image, nullptr);
    // ASSERT macros can't be used in a function that returns a value, so an empty result is
    // returned instead, and its zero sizes fail the callers' checks.
    if (image == nullptr) return {};
    size_t size = 0;
    // The block belongs to the caller, with unpadded rows and interleaved bands, and is copied
    // into the string before g_free.
    void* memory = vips_image_write_to_memory(image, &size);
    Decoded decoded{vips_image_get_width(image), vips_image_get_height(image), vips_image_get_bands(image),
                    std::string(static_cast<const char*>(memory), size)};
    g_free(memory);
    g_object_unref(image);
    return decoded;
}

TEST(PdfSamplesToPng, ReadsOneBitRowsPaddedToWholeBytes) {
    // Nine pixels a row take two bytes: the ninth pixel is the top bit of the second.
    const std::string samples("\x80\x80\x40\x00", 4);
    for (const bool inverted : {false, true}) {
        auto png = pdf_samples_to_png(samples, 9, 2, 1, inverted);
        ASSERT_TRUE(png.has_value()) << png.error().text();
        const Decoded d = decode_png(*png);
        ASSERT_EQ(d.width, 9);
        ASSERT_EQ(d.height, 2);
        ASSERT_EQ(d.bands, 1);
        const auto at = [&](int x, int y) { return static_cast<unsigned char>(d.pixels[y * 9 + x]); };
        const unsigned char set = inverted ? 0 : 255;
        const unsigned char clear = inverted ? 255 : 0;
        EXPECT_EQ(at(0, 0), set);
        EXPECT_EQ(at(8, 0), set);
        EXPECT_EQ(at(1, 0), clear);
        EXPECT_EQ(at(1, 1), set);
        EXPECT_EQ(at(0, 1), clear);
    }
    EXPECT_EQ(pdf_samples_to_png(samples.substr(0, 3), 9, 2, 1, false).error(),
              ToolError::unsupported("This PDF's picture format can't be read"));
}

TEST(PdfSamplesToPng, ReadsEightBitSamplesAsColourOrGray) {
    // Six bytes for 2 × 1 pixels are the three a pixel that colour needs. The inverted flag is
    // set, yet the colours must come back unchanged.
    auto rgb = pdf_samples_to_png("\x01\x02\x03\x04\x05\x06", 2, 1, 8, true);
    ASSERT_TRUE(rgb.has_value());
    const Decoded colour = decode_png(*rgb);
    EXPECT_EQ(colour.bands, 3);
    EXPECT_EQ(colour.pixels, "\x01\x02\x03\x04\x05\x06");

    // Two bytes a pixel is too few for colour: gray from the first width × height bytes.
    const std::string two_per_pixel("\x00\x10\x20\xFF\x99\x99\x99\x99", 8);
    const Decoded gray = decode_png(*pdf_samples_to_png(two_per_pixel, 2, 2, 8, false));
    EXPECT_EQ(gray.bands, 1);
    EXPECT_EQ(gray.pixels, two_per_pixel.substr(0, 4));
    // Gray samples are inverted as 255 - v: 0x10 becomes 0xEF and 0x20 becomes 0xDF.
    const Decoded inverted = decode_png(*pdf_samples_to_png(two_per_pixel, 2, 2, 8, true));
    EXPECT_EQ(inverted.pixels, std::string("\xFF\xEF\xDF\x00", 4));
}

TEST(PdfSamplesToPng, RefusesPicturesItCannotRead) {
    const std::string samples(64, '\0');
    // 64 bytes would be enough for 4 × 4 gray pixels at 16 bits (32) or at 2 bits (4), so there
    // the depth causes the refusal. 4294967296 is 2^32, which a cut to 32 bits would turn into 0.
    // The last case is one byte short of 16.
    const struct {
        std::uint64_t width;
        std::uint64_t height;
        unsigned bits;
        std::string_view samples;
    } cases[] = {
        {0, 4, 8, samples},
        {4, 0, 8, samples},
        {4, 4, 16, samples},
        {4, 4, 2, samples},
        {120'000'001, 1, 1, samples},
        {4'294'967'296, 1, 8, samples},
        {4, 4, 8, std::string_view(samples).substr(0, 15)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pdf_samples_to_png(c.samples, c.width, c.height, c.bits, false).error(),
                  ToolError::unsupported("This PDF's picture format can't be read"))
            << c.width << "x" << c.height << " at " << c.bits;
    }
}

}  // namespace
}  // namespace quillon::tools
