/*
 * Writes generated PDFs into a temporary folder, reads them back with read_pdf_for_ai and checks
 * which of three results comes out: text, a picture or a left-out reason. The text layer is tried
 * first; when it fails the text test, the picture on the first page is taken instead and is either
 * recognized by the OCR stub or attached, depending on the picture mode. The character test and
 * the clean-up of extracted text are also checked directly on strings. The last tests cover size
 * limits and measure the memory of the process, so what ran before them matters to their baseline.
 */
#include <sys/resource.h>

#include <fstream>

#include <gtest/gtest.h>

#include "ai/tests/ocr_stub.h"
#include "ai/tests/picture_support.h"
#include "app/ai/hub/extract.h"
#include "app/ai/tests/pdf_writer.h"
#include "tools/pdf.h"

namespace quillon::app::ai::hub {
namespace {

namespace stdfs = std::filesystem;
using quillon::ai::testing::OcrTest;
using testing::pdf_file;
using testing::PdfPage;
using testing::PdfPicture;

// Null when the file came back as a picture or was left out, so tests assert the pointer before
// using it. It points into the argument, which has to stay alive as long as the pointer is used.
const hub::ExtractedFile::Text* pdf_text(const hub::ExtractedFile& file) {
    return std::get_if<hub::ExtractedFile::Text>(&file.value);
}

// False for text, for a picture and also for a file left out with a different reason.
bool pdf_unreadable(const hub::ExtractedFile& file) {
    const auto* out = std::get_if<hub::ExtractedFile::LeftOut>(&file.value);
    return out != nullptr && out->reason == hub::LeftOutReason::Unreadable;
}

std::string jpeg_picture(int width, int height) {
    VipsImage* image = quillon::ai::testing::flat_image(width, height, 3, 180);
    std::string bytes = quillon::ai::testing::jpeg_bytes(image, 80);
    // The image is a reference-counted GObject owned by this function. It may go here because the
    // encoded bytes are already in a string of their own.
    g_object_unref(image);
    return bytes;
}

// The samples take one byte per pixel before compression, so 100 × 100 needs 10,000 bytes, and the
// data always matches the declared size.
PdfPicture flate_gray(std::uint64_t width, std::uint64_t height) {
    return {.filter = "/FlateDecode",
            .width = width,
            .height = height,
            .data = testing::deflated(std::string(width * height, '\x80'))};
}

// The peak resident size of this process so far, in bytes.
std::uint64_t peak_resident_bytes() {
    // Zeroed first, so a failing call would give 0 and not stray memory.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence the factor 1024. The value is a high-water mark and
    // never falls while the process lives.
    return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;
}

// The resident size of this process now, in bytes.
std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0;
    std::uint64_t resident = 0;
    // The second field is the resident size, counted in pages; the first is read only to step over
    // it. If the file cannot be opened, both stay 0.
    statm >> size >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

class PdfReadTest : public OcrTest {
protected:
    // Returns the path for the reader to open. A name can be used again within a test, as the loop
    // over filters does with other.pdf.
    stdfs::path pdf(const std::string& name, const std::vector<PdfPage>& pages) {
        const stdfs::path path = dir_ / name;
        quillon::ai::testing::write_file(path, pdf_file(pages));
        return path;
    }
};

TEST_F(PdfReadTest, TheTextLayerOfTheFirstFortyPages) {
    std::vector<PdfPage> pages;
    // The "end" after the number makes each marker unique: "Page1end" does not occur inside
    // "Page11end", while a bare "Page1" would.
    for (int i = 1; i <= 100; ++i) pages.push_back({.lines = {"Page" + std::to_string(i) + "end"}});
    const hub::ExtractedFile read = hub::read_pdf_for_ai(pdf("long.pdf", pages), 60'000, hub::PictureMode::None);
    ASSERT_TRUE(pdf_text(read));
    EXPECT_NE(pdf_text(read)->text.find("Page1end"), std::string::npos) << pdf_text(read)->text;
    EXPECT_NE(pdf_text(read)->text.find("Page40end"), std::string::npos);
    EXPECT_EQ(pdf_text(read)->text.find("Page41end"), std::string::npos);
    // The flag speaks of the character limit only. Sixty pages are missing here and it is still
    // clear.
    EXPECT_FALSE(pdf_text(read)->cut);

    const hub::ExtractedFile cut = hub::read_pdf_for_ai(dir_ / "long.pdf", 5, hub::PictureMode::None);
    ASSERT_TRUE(pdf_text(cut));
    // A limit of 5 keeps the first five characters of "Page1end" and raises the flag.
    EXPECT_EQ(pdf_text(cut)->text, "Page1");
    EXPECT_TRUE(pdf_text(cut)->cut);

    // Through the reader of every path, by its extension.
    std::vector<hub::ExtractedFile> listed = hub::start_text_extraction(std::vector<stdfs::path>{dir_ / "long.pdf"}, {},
                                                                        false, 60'000, hub::PictureMode::Attach);
    ASSERT_TRUE(pdf_text(listed.front()));
}

TEST_F(PdfReadTest, AShortTextNeedsALetterOrDigit) {
    const hub::ExtractedFile abc =
        hub::read_pdf_for_ai(pdf("abc.pdf", {{.lines = {"abc"}}}), 100, hub::PictureMode::None);
    ASSERT_TRUE(pdf_text(abc));
    EXPECT_EQ(pdf_text(abc)->text, "abc");
    // "###" fails the test; with no picture on the page the picture route finds nothing.
    EXPECT_TRUE(
        pdf_unreadable(hub::read_pdf_for_ai(pdf("hash.pdf", {{.lines = {"###"}}}), 100, hub::PictureMode::None)));
    // The same "###" text, now with a picture on the page. The label at the start of the result
    // proves that the text came from OCR and not from the text layer.
    const hub::ExtractedFile scanned =
        hub::read_pdf_for_ai(pdf("hash_scan.pdf", {{.lines = {"###"},
                                                    .pictures = {{.filter = "/DCTDecode",
                                                                  .width = 80,
                                                                  .height = 60,
                                                                  .color_space = "/DeviceRGB",
                                                                  .data = jpeg_picture(80, 60)}}}}),
                             100, hub::PictureMode::Ocr);
    ASSERT_TRUE(pdf_text(scanned));
    EXPECT_TRUE(pdf_text(scanned)->text.starts_with(hub::kScannedPdfLabel));
}

TEST(PdfText, TheGoodCharacterShare) {
    const std::string bad = "\xC2\xA7";  // "§": neither a letter, a digit nor a good sign
    // Builds a text by characters, not bytes. With 85 good and 15 bad ones the share is 85 of 100,
    // though the text is 115 bytes long because each bad character takes two; counted in bytes it
    // would be about 74% and fail.
    const auto text_of = [&](int good, int other) {
        std::string text(static_cast<std::size_t>(good), 'a');
        for (int i = 0; i < other; ++i) text += bad;
        return text;
    };
    EXPECT_TRUE(hub::passes_text_test(text_of(85, 15)));
    EXPECT_FALSE(hub::passes_text_test(text_of(84, 16)));
    // Quotes, euro sign, bullet and ellipsis count as good: were these five bad, at most 11 of the
    // 16 characters would be good, about 69%. The literals are split because a hex escape swallows
    // any hex digit after it, such as the 5.
    EXPECT_TRUE(
        hub::passes_text_test("\xE2\x80\x9C"
                              "quoted\xE2\x80\x9D \xE2\x82\xAC"
                              "5 \xE2\x80\xA2 x\xE2\x80\xA6"));
    EXPECT_TRUE(hub::passes_text_test("\xCE\xB1"));  // a Greek letter
    EXPECT_TRUE(hub::passes_text_test("\xC2\xB2"));  // superscript two is numeric
    EXPECT_FALSE(hub::passes_text_test("###"));
    EXPECT_FALSE(hub::passes_text_test(""));
    EXPECT_FALSE(hub::passes_text_test(bad + bad + bad + bad + bad + bad + bad + bad));
}

TEST(PdfText, CleaningLineByLine) {
    // Tabs, no-break and ideographic spaces act as spaces, and a run of them shrinks to one.
    // Several blank lines become one, also when they hold only blanks, but a single line break
    // stays. Control characters vanish without leaving a space, so x\x01y gives xy, and blank
    // lines at either end are dropped.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"a\tb   c", "a b c"},
        {"one\n\n\n\ntwo", "one\n\ntwo"},
        {"one\ntwo", "one\ntwo"},
        {"one\r\ntwo\r\n", "one\ntwo"},
        {"  lead and trail \t", "lead and trail"},
        {"\n\nfirst", "first"},
        {"x\x01y\x7F"
         "z\xC2\x85w",
         "xyzw"},
        {"a\xC2\xA0\xE3\x80\x80"
         "b",
         "a b"},
        {"one\n \t \ntwo", "one\n\ntwo"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(hub::clean_pdf_text(c.in), c.out) << c.in;
}

TEST_F(PdfReadTest, AScannedPageIsReadOrAttached) {
    const PdfPicture page_picture{
        .filter = "/DCTDecode", .width = 80, .height = 60, .color_space = "/DeviceRGB", .data = jpeg_picture(80, 60)};
    // No lines are given, so the page has no text layer and the picture is all there is to read.
    const stdfs::path path = pdf("scan.pdf", {{.pictures = {page_picture}}});

    const hub::ExtractedFile ocr = hub::read_pdf_for_ai(path, 100, hub::PictureMode::Ocr);
    ASSERT_TRUE(pdf_text(ocr));
    EXPECT_EQ(pdf_text(ocr)->text, "(text read from page 1 of this scanned PDF by OCR)\nHello");
    const hub::ExtractedFile cut = hub::read_pdf_for_ai(path, 2, hub::PictureMode::Ocr);
    // The limit of 2 applies to the recognized "Hello" and not to the label, which comes on top in
    // full.
    EXPECT_EQ(pdf_text(cut)->text, "(text read from page 1 of this scanned PDF by OCR)\nHe");
    EXPECT_TRUE(pdf_text(cut)->cut);

    const hub::ExtractedFile attach = hub::read_pdf_for_ai(path, 100, hub::PictureMode::Attach);
    const auto* shown = std::get_if<hub::ExtractedFile::Picture>(&attach.value);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->picture.mime_type, "image/jpeg");

    const hub::ExtractedFile none = hub::read_pdf_for_ai(path, 100, hub::PictureMode::None);
    ASSERT_TRUE(pdf_text(none));
    // Mode None does not stop OCR for a scanned PDF; the label shows that the page was still read.
    EXPECT_TRUE(pdf_text(none)->text.starts_with(hub::kScannedPdfLabel));

    // A page whose picture is named in the resources it inherits from the page tree.
    const stdfs::path inherited = dir_ / "inherited.pdf";
    quillon::ai::testing::write_file(inherited, pdf_file({{.pictures = {page_picture}}}, true));
    const hub::ExtractedFile from_tree = hub::read_pdf_for_ai(inherited, 100, hub::PictureMode::Attach);
    const auto* found = std::get_if<hub::ExtractedFile::Picture>(&from_tree.value);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->picture.mime_type, "image/jpeg");

    // From here the stub finds no text, and a scan without text has nothing else to offer, so it
    // is unreadable.
    mode("none");
    EXPECT_TRUE(pdf_unreadable(hub::read_pdf_for_ai(path, 100, hub::PictureMode::Ocr)));
}

TEST_F(PdfReadTest, OnlyJpegAndFlatePicturesAreRead) {
    // The last entry chains two filters that are accepted one at a time; as an array they are
    // refused.
    for (const char* filter : {"/JPXDecode", "/CCITTFaxDecode", "[/FlateDecode /DCTDecode]"}) {
        const stdfs::path path =
            pdf("other.pdf",
                {{.pictures = {{.filter = filter, .width = 80, .height = 60, .data = std::string(500, 'x')}}}});
        EXPECT_TRUE(pdf_unreadable(hub::read_pdf_for_ai(path, 100, hub::PictureMode::Ocr))) << filter;
    }
    // Samples without a filter become a PNG.
    const stdfs::path raw =
        pdf("raw.pdf", {{.pictures = {{.width = 20, .height = 10, .data = std::string(200, '\x40')}}}});
    // 20 × 10 pixels at one byte each need exactly the 200 bytes given.
    const hub::ExtractedFile read = hub::read_pdf_for_ai(raw, 100, hub::PictureMode::Attach);
    const auto* shown = std::get_if<hub::ExtractedFile::Picture>(&read.value);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->picture.mime_type, "image/png");
}

TEST_F(PdfReadTest, TheLargestPictureOfTheFirstPageTheLaterOnATie) {
    // Both pictures have 10,000 pixels, so size cannot decide between them, and the different
    // widths show which one was taken.
    const stdfs::path path = pdf("two.pdf", {{.pictures = {flate_gray(100, 100), flate_gray(200, 50)}}});
    const hub::ExtractedFile read = hub::read_pdf_for_ai(path, 100, hub::PictureMode::Attach);
    const auto* shown = std::get_if<hub::ExtractedFile::Picture>(&read.value);
    ASSERT_TRUE(shown);
    const auto probed = quillon::ai::testing::probe(quillon::ai::testing::base64_decode(shown->picture.data));
    ASSERT_TRUE(probed);
    EXPECT_EQ(probed->width, 200);
    EXPECT_EQ(probed->height, 50);
}

TEST_F(PdfReadTest, OverSixtyFourMebibytesIsUnreadable) {
    // The document starts out valid and has good text, so once it is padded only the size is left
    // as a reason to refuse it.
    std::string bytes = pdf_file({{.lines = {"some real text here"}}});
    // 64 MiB is 67,108,864 bytes; this is one byte more.
    bytes.resize(67'108'865, ' ');
    const stdfs::path path = dir_ / "big.pdf";
    quillon::ai::testing::write_file(path, bytes);
    EXPECT_TRUE(pdf_unreadable(hub::read_pdf_for_ai(path, 100, hub::PictureMode::Attach)));
    EXPECT_TRUE(pdf_unreadable(hub::read_pdf_for_ai(dir_ / "missing.pdf", 100, hub::PictureMode::Attach)));
    quillon::ai::testing::write_file(dir_ / "fake.pdf", "not a PDF at all");
    EXPECT_TRUE(pdf_unreadable(hub::read_pdf_for_ai(dir_ / "fake.pdf", 100, hub::PictureMode::Attach)));
}

TEST_F(PdfReadTest, AFlateBombPageIsRefusedWithoutInflatingIt) {
    // 1000 × 1000 pixels need at most 3,000,000 bytes; the stream inflates to 512 MiB.
    PdfPicture bomb{.filter = "/FlateDecode",
                    .width = 1000,
                    .height = 1000,
                    .data = testing::deflated("", std::uint64_t{512} << 20)};
    const stdfs::path path = pdf("bomb.pdf", {{.pictures = {bomb}}});
    bomb.data.clear();
    // Too many pixels is refused before any decoding.
    const stdfs::path wide = pdf("wide.pdf", {{.pictures = {flate_gray(1, 1)}}});
    // Taken after the compressed stream has been built, so the memory used for building it does
    // not count against the reader.
    const std::uint64_t before = std::max(peak_resident_bytes(), resident_bytes());
    EXPECT_TRUE(pdf_unreadable(hub::read_pdf_for_ai(path, 100, hub::PictureMode::Attach)));
    // The allowance of 200 MiB lies well below the 512 MiB a full inflate would need, so holding
    // the whole stream would show up here.
    EXPECT_LT(peak_resident_bytes(), before + (std::uint64_t{200} << 20));
    auto document = tools::open_pdf(path);
    ASSERT_TRUE(document);
    // The reader reports only Unreadable, so the picture function is called directly to see that
    // the refusal came from the decoded size.
    EXPECT_EQ(tools::pdf_first_page_picture(*document).error().message, "the page's picture decodes past its size");

    // 20,000 × 6,001 is 120,020,000 pixels, but the stream holds very little. The declared size
    // alone has to bring the refusal.
    std::string huge = pdf_file(
        {{.pictures = {
              {.filter = "/FlateDecode", .width = 20'000, .height = 6'001, .data = testing::deflated("", 1000)}}}});
    // Replaces the 1 × 1 picture first written under this path.
    quillon::ai::testing::write_file(wide, huge);
    EXPECT_TRUE(pdf_unreadable(hub::read_pdf_for_ai(wide, 100, hub::PictureMode::Attach)));
    auto wide_document = tools::open_pdf(wide);
    ASSERT_TRUE(wide_document);
    EXPECT_EQ(tools::pdf_first_page_picture(*wide_document).error().message, "the page's picture is too large");
}

}  // namespace
}  // namespace quillon::app::ai::hub
