/*
 * Takes documents through loading, export and text extraction, and checks both what comes out and
 * how failures are worded. Inputs are written to a temporary directory as plain text, pandoc
 * output or hand-built ZIP packages, loaded into a document that carries pandoc's JSON, and
 * exported to a target format. Exports are often read back with pandoc, so that the comparison is
 * made on Markdown. The nesting and metadata limits are tested both through markup_problem, which
 * gives the bare reason, and through read_markup, which wraps it in a ToolError. The last two
 * tests put a fake pandoc in place to see how the converter is called and ended.
 */
#include "tools/document.h"

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/tests/zip_test_support.h"
#include "archive/zip.h"
#include "core/sys/read_file.h"
#include "fs/tests/support/fs_test_support.h"
#include "linux/gio.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "support/fake_system.h"
#include "tools/document_readers.h"
#include "tools/pdf.h"

namespace quillon::tools {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using archive::testing::build_zip;
using archive::testing::zip_file;
using fs::testing::TempDir;
using fs::testing::write_file;

TEST(TextOfExtension, IsTheLastExtensionInLowerCase) {
    // Only ASCII letters are lowered: the last case keeps the two bytes of its accented capital
    // and turns just the T into t. A leading dot begins a name and not an extension, so ".profile"
    // has none, and a trailing dot has nothing behind it.
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"A.MD", "md"},
        {"/docs/a.tar.gz", "gz"},
        {".profile", ""},
        {"name.", ""},
        {"..", ""},
        {"/docs/..", ""},
        {"plain", ""},
        {"/", ""},
        {"dir/R.Html", "html"},
        {"caf\xC3\x89.\xC3\x89T", "\xC3\x89t"},
    };
    for (const auto& c : cases) EXPECT_EQ(text_of_extension(c.path), c.extension) << c.path;
}

TEST(DocumentTargets, FollowTheExtension) {
    using enum DocumentTarget;
    using Targets = std::vector<DocumentTarget>;
    // Lists are compared in order, so the order in which targets are offered is fixed here too.
    // XHTML gets the two targets of the package formats and not the four of HTML.
    const struct {
        const char* path;
        Targets targets;
    } cases[] = {
        {"notes.md", {Docx, Epub, Html}},
        {"notes.Markdown", {Docx, Epub, Html}},
        {"page.html", {Markdown, Json, Docx, Epub}},
        {"page.htm", {Markdown, Json, Docx, Epub}},
        {"page.xhtml", {Markdown, Json}},
        {"letter.docx", {Markdown, Json}},
        {"sheet.ods", {Markdown, Json}},
        {"book.epub", {Markdown, Json}},
        {"paper.pdf", {}},
        {"README", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(document_targets_for(c.path), c.targets) << c.path;

    // A selection is offered what every one of its files is offered.
    Targets both;
    const Targets docx = document_targets_for("b.docx");
    // Walks the first list and keeps what the second has too, so the order is that of a.html: its
    // four targets and the two of b.docx leave Markdown and Json.
    for (const DocumentTarget t : document_targets_for("a.html")) {
        if (std::find(docx.begin(), docx.end(), t) != docx.end()) both.push_back(t);
    }
    EXPECT_EQ(both, (Targets{Markdown, Json}));

    const std::vector<PictureFormat> pictures = picture_targets();
    EXPECT_EQ(pictures.size(), 6u);
    // Avif is a PictureFormat but must not be offered as a target.
    EXPECT_EQ(std::find(pictures.begin(), pictures.end(), PictureFormat::Avif), pictures.end());
    EXPECT_EQ(document_target_extension(Markdown), "md");
    EXPECT_EQ(document_target_label_key(Docx), "docx");
}

// Runs pandoc the plain way, for the tests' own fixtures and for reading outputs back.
std::string pandoc(std::vector<std::string> args, std::string input = {}) {
    // The arguments and the input are moved into the request, and the run is limited to a minute
    // so that a hanging pandoc fails the test instead of blocking it.
    auto out = quillon_linux::run_with_timeout_exact(
        {.program = "pandoc", .args = std::move(args), .limit = 60s, .input = std::move(input)});
    // A failed run is reported here and gives an empty string, so the caller's search for words
    // fails as well instead of throwing.
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().text);
    return out.value_or("");
}

// The text of document bytes in `format`, as Markdown.
std::string markdown_of(std::string_view bytes, const std::string& format, const TempDir& dir) {
    // The file is overwritten by the next call for the same format. pandoc is told the format by
    // name, so the extension does not decide how the bytes are read.
    const stdfs::path file = dir / ("readback." + format);
    write_file(file, bytes);
    return pandoc({"-f", format, "-t", "gfm", file.native()});
}

// Office packages written here, each holding the words "Quarterly" and "Apples".
std::string xlsx_package() {
    // Text is reached through three steps: the workbook names the sheet by rId1, the relationships
    // lead from there to the sheet's part, and cells of type "s" hold an index into the shared
    // strings. A2 holds 1, the second string, whose runs "App" and "les" give "Apples" only when
    // joined. Column B is left empty on purpose by going from A to C.
    return build_zip({
        zip_file(
            "[Content_Types].xml",
            R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)"),
        zip_file("xl/workbook.xml", R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
                                    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                                    R"(<sheets><sheet name="Quarterly" sheetId="1" r:id="rId1"/></sheets></workbook>)"),
        zip_file("xl/_rels/workbook.xml.rels",
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                 R"(<Relationship Id="rId1" Type="worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"),
        zip_file("xl/sharedStrings.xml", R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
                                         R"(<si><t>Fruit</t></si><si><r><t>App</t></r><r><t>les</t></r></si></sst>)"),
        zip_file("xl/worksheets/sheet1.xml",
                 R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)"
                 R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>Count</t></is></c></row>)"
                 R"(<row r="2"><c r="A2" t="s"><v>1</v></c><c r="C2"><v>12</v></c></row></sheetData></worksheet>)"),
    });
}

std::string ods_package() {
    // The repeat counts stand for a million empty cells and over two million empty rows, which
    // would swamp the output if they were written out. "Apples" comes after the first million
    // rows, so a reader cannot simply stop at a large repeat. OpenDocument wants the mimetype
    // member first and uncompressed, so that the type can be read from the file's opening bytes.
    return build_zip({
        zip_file("mimetype", "application/vnd.oasis.opendocument.spreadsheet", archive::zip::kMethodStored),
        zip_file("content.xml",
                 R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                 R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
                 R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:spreadsheet>)"
                 R"(<table:table table:name="Quarterly"><table:table-row>)"
                 R"(<table:table-cell><text:p>Fruit</text:p></table:table-cell>)"
                 R"(<table:table-cell table:number-columns-repeated="1000000"/></table:table-row>)"
                 R"(<table:table-row table:number-rows-repeated="1000000"><table:table-cell/></table:table-row>)"
                 R"(<table:table-row><table:table-cell><text:p>Apples</text:p></table:table-cell>)"
                 R"(<table:table-cell><text:p>12</text:p></table:table-cell></table:table-row>)"
                 R"(<table:table-row table:number-rows-repeated="1048000"><table:table-cell/></table:table-row>)"
                 R"(</table:table></office:spreadsheet></office:body></office:document-content>)"),
    });
}

std::string pptx_package() {
    // The slide is found through the presentation's relationship rId7, as a workbook's sheet is.
    // "Apples " and "grew" are two runs of one paragraph, and "Pears" sits in a table inside a
    // graphic frame, where a reader that looks at shapes alone would miss it.
    return build_zip({
        zip_file(
            "[Content_Types].xml",
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
            R"(<Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/></Types>)"),
        zip_file("ppt/presentation.xml",
                 R"(<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
                 R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
                 R"(<p:sldIdLst><p:sldId id="256" r:id="rId7"/></p:sldIdLst></p:presentation>)"),
        zip_file("ppt/_rels/presentation.xml.rels",
                 R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                 R"(<Relationship Id="rId7" Type="slide" Target="slides/slide1.xml"/></Relationships>)"),
        zip_file(
            "ppt/slides/slide1.xml",
            R"(<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" )"
            R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:cSld><p:spTree>)"
            R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr>)"
            R"(<p:txBody><a:p><a:r><a:t>Quarterly</a:t></a:r></a:p></p:txBody></p:sp>)"
            R"(<p:sp><p:txBody><a:p><a:r><a:t>Apples </a:t></a:r><a:r><a:t>grew</a:t></a:r></a:p></p:txBody></p:sp>)"
            R"(<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody><a:p><a:r><a:t>Pears</a:t>)"
            R"(</a:r></a:p></a:txBody></a:tc></a:tr></a:tbl></a:graphicData></a:graphic></p:graphicFrame>)"
            R"(</p:spTree></p:cSld></p:sld>)"),
    });
}

std::string odp_package() {
    // The speaker notes are nested inside the page and hold ordinary paragraphs, so collecting all
    // text below a page would take them in. The text:s element stands for two spaces between the
    // words.
    return build_zip({
        zip_file("mimetype", "application/vnd.oasis.opendocument.presentation", archive::zip::kMethodStored),
        zip_file(
            "content.xml",
            R"(<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
            R"(xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" )"
            R"(xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" )"
            R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"><office:body><office:presentation>)"
            R"(<draw:page draw:name="page1"><draw:frame presentation:class="title"><draw:text-box>)"
            R"(<text:p>Quarterly</text:p></draw:text-box></draw:frame>)"
            R"(<draw:frame><draw:text-box><text:p>Apples<text:s text:c="2"/>grew</text:p></draw:text-box></draw:frame>)"
            R"(<presentation:notes><draw:frame><draw:text-box><text:p>Speaker secret</text:p></draw:text-box></draw:frame></presentation:notes>)"
            R"(</draw:page></office:presentation></office:body></office:document-content>)"),
    });
}

// The HTML of a package is text only: markup in cells and slides stays text, and a
// sheet's cells keep their columns.
TEST(PackageHtml, EscapesTextAndKeepsColumns) {
    // The sheet's target starts with a slash and contains "..", so it has to be resolved to
    // xl/worksheets/one.xml before the lookup can hit. The transparent comparator lets find take
    // the string_view without building a string.
    const std::map<std::string, std::string, std::less<>> members = {
        {"xl/workbook.xml",
         R"(<workbook xmlns:r="urn:r"><sheets><sheet name="A&amp;B" r:id="rId1"/></sheets></workbook>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="rId1" Target="/xl/worksheets/../worksheets/one.xml"/></Relationships>)"},
        {"xl/worksheets/one.xml",
         R"(<worksheet><sheetData><row><c r="A1" t="inlineStr"><is><t>&lt;b&gt;"x"</t></is></c>)"
         R"(<c r="C1" t="b"><v>1</v></c></row></sheetData></worksheet>)"},
    };
    // The callback has three answers: the member's text, an empty optional for a member that is
    // not there, and an error text. This package has no shared strings, and the conversion
    // succeeds all the same.
    const auto html = package_html(
        InputKind::Xlsx, [&](std::string_view name) -> std::expected<std::optional<std::string>, std::string> {
            const auto found = members.find(name);
            if (found == members.end()) return std::nullopt;
            return found->second;
        });
    ASSERT_TRUE(html.has_value()) << html.error();
    // The first row becomes header cells. A1's text is decoded from XML and escaped again for
    // HTML, the missing B1 gives an empty cell that keeps C1 in the third column, and the boolean
    // 1 is written as TRUE.
    EXPECT_EQ(*html,
              "<html><body>\n<h1>A&amp;B</h1>\n<table>\n"
              "<tr><th>&lt;b&gt;&quot;x&quot;</th><th></th><th>TRUE</th></tr>\n</table>\n</body></html>\n");
}

class DocumentTest : public ::testing::Test {
protected:
    // The bold word lets the tests that look for "**Apples**" see that inline formatting survived,
    // and not just the words.
    static constexpr std::string_view kReport = "# Report\n\nQuarterly numbers for **Apples** grew.\n";

    stdfs::path write(const std::string& name, std::string_view bytes) {
        write_file(dir_ / name, bytes);
        return dir_ / name;
    }
    // The loaded document's Markdown.
    std::string load_markdown(const stdfs::path& path) {
        // Failures come back as text instead of an assertion: the words a test looks for are then
        // not found, and the message it prints shows the reason.
        auto document = load_document(path);
        if (!document) return "failed: " + std::string(document.error().text());
        auto markdown = export_document(*document, DocumentTarget::Markdown);
        if (!markdown) return "export failed: " + std::string(markdown.error().text());
        return *markdown;
    }

    // GoogleTest builds a new fixture for each test, so files of the same name in two tests do not
    // meet.
    TempDir dir_;
};

TEST_F(DocumentTest, LoadsEveryKindItReadsAndExportsItsText) {
    const stdfs::path source = write("report.md", kReport);
    std::vector<stdfs::path> files = {source,
                                      write("report.csv", "Fruit,Count\nApples,Quarterly\n"),
                                      write("report.html", "<h1>Quarterly</h1><p>Apples</p>"),
                                      write("sheet.xlsx", xlsx_package()),
                                      write("sheet.ods", ods_package()),
                                      write("slides.pptx", pptx_package()),
                                      write("slides.odp", odp_package())};
    for (const char* format : {"docx", "odt", "epub", "rtf"}) {
        const stdfs::path made = dir_ / (std::string("report.") + format);
        // -s asks for a complete file; without it pandoc writes RTF as a fragment that lacks the
        // opening header.
        pandoc({"-s", "-f", "markdown", "-t", format, "-o", made.native(), source.native()});
        files.push_back(made);
    }
    for (const stdfs::path& file : files) {
        const std::string markdown = load_markdown(file);
        EXPECT_NE(markdown.find("Quarterly"), std::string::npos) << file << ":\n" << markdown;
        EXPECT_NE(markdown.find("Apples"), std::string::npos) << file << ":\n" << markdown;
    }
    // A table on a slide is slide text; speaker notes are not.
    EXPECT_NE(load_markdown(dir_ / "slides.pptx").find("Pears"), std::string::npos);
    EXPECT_EQ(load_markdown(dir_ / "slides.odp").find("Speaker"), std::string::npos);
    // Empty cells repeated to the sheet's edge are not written out.
    EXPECT_LT(load_markdown(dir_ / "sheet.ods").size(), 1000u);

    // The JSON target is the document model as it is.
    auto document = load_document(source);
    ASSERT_TRUE(document.has_value());
    // Comparing the result with a plain string also covers failure, as an expected that holds an
    // error equals no value.
    EXPECT_EQ(export_document(*document, DocumentTarget::Json), document->json);
    EXPECT_TRUE(document->json.starts_with("{\"pandoc-api-version\""));
}

TEST_F(DocumentTest, TellsTheKindOfAFileWithoutAKnownExtensionByItsContent) {
    const stdfs::path source = write("report.md", kReport);
    const stdfs::path docx = dir_ / "made.docx";
    pandoc({"-f", "markdown", "-t", "docx", "-o", docx.native(), source.native()});
    // None of these names gives the kind away. The packages share the ZIP signature and have to be
    // told apart by what is inside, the RTF file is known by its opening characters despite the
    // .txt name, and the doctype is found behind leading blanks. What is left over but still is
    // text gets loaded as well.
    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"letter.bin", fs::testing::read_file(docx)},
        {"SHEET", xlsx_package()},
        {"table.data", ods_package()},
        {"deck", pptx_package()},
        {"talk.x", odp_package()},
        {"note.txt", "{\\rtf1\\ansi Quarterly Apples\\par}"},
        {"page.view", "  <!DOCTYPE html><p>Quarterly Apples</p>"},
        {"notes", "Quarterly *Apples*\n"},
    };
    for (const auto& c : cases) {
        const std::string markdown = load_markdown(write(c.name, c.bytes));
        EXPECT_NE(markdown.find("Quarterly"), std::string::npos) << c.name << ":\n" << markdown;
        EXPECT_NE(markdown.find("Apples"), std::string::npos) << c.name << ":\n" << markdown;
    }
}

TEST_F(DocumentTest, FailsWithOneShortLine) {
    const auto missing = load_document(dir_ / "gone.docx");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), ToolError::failed("No such file or directory (os error 2)"));
    // The .docx path is handed to the converter while Markdown is read here first; a missing file
    // has to give the same text on both ways.
    EXPECT_EQ(load_document(dir_ / "gone.md").error(), ToolError::failed("No such file or directory (os error 2)"));

    // The length is passed because the first byte is NUL, where a C string would already end.
    const std::string binary("\x00\xFF\xFE\x01binary", 10);
    EXPECT_EQ(load_document(write("data.xyz", binary)).error(),
              ToolError::failed("unrecognized extension '.xyz' and the content is neither a known signature nor text"));
    // A large file that is no text is told so from its start.
    EXPECT_EQ(load_document(write("image.raw", binary + std::string(1 << 20, 'x'))).error(),
              ToolError::failed("unrecognized extension '.raw' and the content is neither a known signature nor text"));
    // Text whose invalid byte lies past the start is no text either.
    EXPECT_EQ(load_document(write("log.out", std::string(100'000, 'a') + "\xFF")).error(),
              ToolError::failed("unrecognized extension '.out' and the content is neither a known signature nor text"));
    // Without an extension the message names the whole path, which can be long in a temporary
    // directory, so the expected text goes through the same shortening.
    const stdfs::path bare = write("blob", binary);
    EXPECT_EQ(load_document(bare).error(),
              ToolError::failed(short_error_text("no extension on " + bare.native() +
                                                 " and the content is neither a known signature nor text")));

    // A damaged package: the reason, on one line.
    const auto damaged = load_document(write("broken.docx", "PK\x03\x04 not really"));
    ASSERT_FALSE(damaged.has_value());
    EXPECT_EQ(damaged.error().kind, ToolError::Kind::Failed);
    EXPECT_EQ(damaged.error().message.find('\n'), std::string::npos);
    EXPECT_FALSE(damaged.error().message.empty());
    // Here the ZIP itself is sound and the XML inside breaks off within a tag; the message names
    // the member at fault.
    const auto bad_sheet = load_document(write("broken.xlsx", build_zip({zip_file("xl/workbook.xml", "<workbook")})));
    EXPECT_EQ(bad_sheet.error(), ToolError::failed("xl/workbook.xml is not well-formed XML"));
}

// Markup and RTF are read whole before they are converted: one past the cap is refused
// without being read into memory.
TEST_F(DocumentTest, RefusesMarkupAndRtfPastTheReadCap) {
    for (const char* name : {"huge.md", "huge.html", "huge.txt"}) {
        SCOPED_TRACE(name);
        // The .txt name does not lead to the RTF reader, so that file needs the RTF opening to be
        // refused as RTF.
        const stdfs::path path = write(name, std::string_view(name).ends_with(".txt") ? "{\\rtf1\\ansi " : "# a\n");
        // Growing the file by resizing fills it with zeros without writing them out, and one byte
        // past the limit is enough to be refused.
        stdfs::resize_file(path, kReadFileLimit + 1);
        EXPECT_EQ(load_document(path).error(), ToolError::failed("File too large (os error 27)"));
    }
}

TEST_F(DocumentTest, DocumentTextLoadsThenStopsWhenCancelled) {
    const stdfs::path source = write("report.md", kReport);
    std::atomic<bool> cancel{false};
    auto text = document_text(source, cancel);
    ASSERT_TRUE(text.has_value()) << text.error().text();
    EXPECT_NE(text->find("Quarterly numbers for **Apples** grew."), std::string::npos) << *text;

    // The flag is raised before the call, yet the source is loaded first; Stopped therefore comes
    // after a load that worked.
    cancel = true;
    EXPECT_EQ(document_text(source, cancel).error(), ToolError::stopped());
    // The load comes first, and its failure is what is answered.
    EXPECT_EQ(document_text(dir_ / "gone.md", cancel).error().kind, ToolError::Kind::Failed);
}

TEST_F(DocumentTest, ConvertsMarkdownToDocxEpubAndHtmlThatReadBack) {
    auto document = read_markup(kReport, MarkupKind::Markdown);
    ASSERT_TRUE(document.has_value()) << document.error().text();
    // The second name of a pair serves twice in markdown_of, as the file's extension and as the
    // format pandoc reads.
    for (const auto& [target, format] :
         {std::pair{DocumentTarget::Docx, "docx"}, std::pair{DocumentTarget::Epub, "epub"},
          std::pair{DocumentTarget::Html, "html"}}) {
        auto bytes = export_document(*document, target);
        ASSERT_TRUE(bytes.has_value()) << format << ": " << bytes.error().text();
        const std::string back = markdown_of(*bytes, format, dir_);
        EXPECT_NE(back.find("Quarterly numbers for **Apples** grew."), std::string::npos) << format << ":\n" << back;
    }
    // The HTML export is a complete page with a doctype and not a fragment.
    EXPECT_TRUE(export_document(*document, DocumentTarget::Html)->starts_with("<!DOCTYPE html>"));

    auto from_html = read_markup("<h2>Quarterly</h2><ul><li>Apples</li></ul>", MarkupKind::Html);
    ASSERT_TRUE(from_html.has_value());
    const std::string back = markdown_of(*export_document(*from_html, DocumentTarget::Docx), "docx", dir_);
    EXPECT_NE(back.find("Apples"), std::string::npos) << back;

    EXPECT_EQ(markup_kind_of("a.MARKDOWN"), MarkupKind::Markdown);
    EXPECT_EQ(markup_kind_of("a.htm"), MarkupKind::Html);
    // XHTML is no markup kind here, in line with the targets above, where it gets neither Docx nor
    // Epub.
    EXPECT_EQ(markup_kind_of("a.xhtml"), std::nullopt);
}

TEST_F(DocumentTest, NeitherFetchesNorReadsWhatADocumentPointsAt) {
    // Counts the requests it receives, so a single fetch of the remote picture would show at the
    // end of the test.
    lumenforge::test_support::FakeHttpServer server;
    const stdfs::path secret = write("secret.png", "\x89PNG\r\n\x1a\nsecret bytes");
    // Three ways to point at a picture: a remote address, a local path, and raw HTML with a file:
    // URL. Both local ones lead to a file that exists, so its absence from the output is not due
    // to a missing file.
    const std::string markdown = "# Pictures\n\n![remote](" + server.base_url() + "/picture.png)\n\n![local](" +
                                 secret.native() + ")\n\n<img src=\"file://" + secret.native() + "\">\n";
    auto document = read_markup(markdown, MarkupKind::Markdown);
    ASSERT_TRUE(document.has_value()) << document.error().text();
    for (const DocumentTarget target : {DocumentTarget::Docx, DocumentTarget::Epub, DocumentTarget::Html}) {
        auto bytes = export_document(*document, target);
        ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
        EXPECT_EQ(bytes->find("secret bytes"), std::string::npos);
        // HTML is no package, and searching its bytes was enough. In Docx and EPUB a member may be
        // compressed, which hides the secret's bytes from a plain search, so their members are
        // checked by name: pandoc puts embedded pictures in a media folder.
        if (target == DocumentTarget::Html) continue;
        const stdfs::path file = write("out.zip", *bytes);
        auto zip = archive::ZipArchive::open(file);
        ASSERT_TRUE(zip.has_value());
        for (std::size_t i = 0; i < zip->size(); ++i) {
            EXPECT_EQ(zip->member(i).name.find("media"), std::string::npos) << zip->member(i).name;
        }
    }
    // Checked after the reading and all three exports, so a fetch in any of these steps would be
    // counted.
    EXPECT_EQ(server.request_count(), 0u);
}

TEST_F(DocumentTest, RefusesDeepNestingAndMetadataOutsideTheSubset) {
    std::string html_ok;
    std::string html_deep;
    for (int i = 0; i < 200; ++i) html_ok += "<div>";
    html_deep = html_ok + "<div>";
    // The html and body elements do not count toward the limit: 200 divs inside them pass, while
    // 201 divs without them are refused below.
    EXPECT_EQ(markup_problem("<html><body>" + html_ok + "x", MarkupKind::Html), std::nullopt);
    EXPECT_EQ(read_markup(html_deep + "x", MarkupKind::Html).error(),
              ToolError::failed("html nests deeper than 200 levels"));

    std::string quotes_ok;
    // Markdown's limit lies one lower than HTML's: 199 quote marks pass, and the one put in front
    // below makes 200, which is refused.
    for (int i = 0; i < 199; ++i) quotes_ok += "> ";
    EXPECT_EQ(markup_problem(quotes_ok + "text\n", MarkupKind::Markdown), std::nullopt);
    EXPECT_EQ(read_markup("> " + quotes_ok + "text\n", MarkupKind::Markdown).error(),
              ToolError::failed("document nests containers 200 or more levels deep"));
    // Far deeper input is refused the same way, without exhausting the stack.
    std::string html_abyss;
    std::string quote_abyss;
    for (int i = 0; i < 100'000; ++i) {
        html_abyss += "<span>";
        quote_abyss += ">";
    }
    // Inline elements count like blocks: the spans are left open, so each one adds a level.
    EXPECT_EQ(markup_problem(html_abyss, MarkupKind::Html), "html nests deeper than 200 levels");
    EXPECT_EQ(markup_problem(quote_abyss + " x\n", MarkupKind::Markdown),
              "document nests containers 200 or more levels deep");
    std::string items;
    // Item i is indented by 2 * i spaces, the width of "- ", which places it inside the item
    // before it. The 200 lines, the last indented by 398 spaces, are 200 items deep.
    for (int i = 0; i < 200; ++i) items += std::string(static_cast<std::size_t>(i) * 2, ' ') + "- item\n";
    EXPECT_EQ(markup_problem(items, MarkupKind::Markdown), "document nests containers 200 or more levels deep");

    // A bracketed list is good YAML but is refused here, and the message quotes the line. The
    // expected text is shortened in the same way as the real one.
    EXPECT_EQ(read_markup("---\ntitle: Report\na: [1, 2]\n---\n\nBody\n", MarkupKind::Markdown).error(),
              ToolError::failed(short_error_text(
                  "metadata block: a: [1, 2] is outside the YAML subset this reads (`key: value`, `key:` with `- item` "
                  "lines, `#` comments)")));
    // A block may end in "..." as well as "---". A value with a colon and a space inside passes
    // when it is quoted and is refused when it is bare. A blank line right after the opening rule
    // makes it an ordinary rule, so what follows is not read as metadata. Items without a key,
    // nested keys, block texts and anchors are outside the subset.
    const struct {
        const char* block;
        bool accepted;
    } blocks[] = {
        {"---\ntitle: Report\nauthor: \"Ann: Lee\"\n# a comment\ntags:\n  - one\n  - 'two'\n...\n", true},
        {"---\ntitle: Report\n---\n", true},
        {"---\n\nnot: a block, the line after the rule is blank\n---\n", true},
        {"---\ntitle: Chapter 1: Intro\n---\n", false},
        {"---\n- loose item\n---\n", false},
        {"---\nnested:\n  inner: value\n---\n", false},
        {"---\nabstract: |\n  text\n---\n", false},
        {"---\nanchor: &a value\n---\n", false},
    };
    for (const auto& b : blocks) {
        EXPECT_EQ(!markup_problem(b.block, MarkupKind::Markdown).has_value(), b.accepted) << b.block;
    }
}

using ConverterLimit = quillon_linux::testing::FakeSystemTest;

TEST_F(ConverterLimit, AConverterThatNeverEndsIsKilledAtTheLimit) {
    const stdfs::path program = install_fake("pandoc");
    // A true answer ends the test at this point; what follows is left to the child, which runs
    // with FAKE_SLEEP in its environment.
    if (handed_to_child({.env = {{"FAKE_SLEEP", "1000"}}})) return;
    // The limit leaves the fake time to start and note its run even on a loaded machine.
    const Converter converter{.program = program.native(), .limit = 2s};
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(read_markup("# Title\n", MarkupKind::Markdown, converter).error(),
              ToolError::failed("the document converter gave no answer in time"));
    // Ten times the converter's limit leaves room for a slow machine, while a call that waited
    // without a limit would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    const auto runs = fake_runs();
    // An assertion and not an expectation, because the lines below read the first run.
    ASSERT_EQ(runs.size(), 1u);
    // The converter must be gone by the time read_markup has answered, not left running behind it.
    EXPECT_FALSE(quillon_linux::testing::process_exists(runs[0].pid));
    // No file is named, and pandoc then reads its standard input, so the markup does not pass
    // through a file. With --sandbox pandoc's readers and writers may not open other files, which
    // the test on pictures depends on.
    EXPECT_EQ(runs[0].args, (std::vector<std::string>{"--sandbox", "--quiet", "-f", "markdown", "-t", "json"}));
}

TEST_F(ConverterLimit, DocumentTextLoadsOnceBeforeItStops) {
    install_fake("pandoc");
    // The fake's output stands in for a document; without it the load could fail, and the answer
    // would be that failure and not Stopped.
    if (handed_to_child({.env = {{"FAKE_STDOUT", "{\"blocks\":[]}"}}})) return;
    // Two bytes are no real package: the .docx name is enough to send the file to the converter.
    fs::testing::write_file(tmp / "doc.docx", "PK");
    std::atomic<bool> cancel{true};
    EXPECT_EQ(document_text(tmp / "doc.docx", cancel).error(), ToolError::stopped());
    const auto runs = fake_runs();
    // The one run is the load; the export to Markdown would have been a second, and the raised
    // flag prevents it.
    ASSERT_EQ(runs.size(), 1u);
    // Paths reach the converter absolute, after its options.
    EXPECT_EQ(runs[0].args.back(), (tmp / "doc.docx").native());
}

}  // namespace
}  // namespace quillon::tools
