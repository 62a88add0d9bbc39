/*
 * Checks office core properties at three levels: the XML reader's events, rewriting a core part
 * held as text, and reading or writing that part inside a package. Most package tests build an
 * archive with the support header, call read_core_properties or write_core_xml on it, and then
 * compare fields, member texts or stored bytes. Two rules run through the write tests: a failed
 * write leaves the file as it was, and a successful one changes only the edited elements and the
 * members needed to reach the core part. The last test uses pandoc as an independent reader and
 * needs it installed.
 */
#include "tools/office.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tools/tests/info_test_support.h"
#include "tools/xml_events.h"

namespace quillon::tools {
namespace {

using fs::testing::read_file;
using fs::testing::TempDir;
using fs::testing::write_file;
using testing::core_part;
using testing::member_text;
using testing::members_of;
using testing::office_package;

using Fields = std::map<InfoField, std::string>;

// The document's events, or the reader's error.
std::expected<std::vector<XmlEvent>, std::string> events_of(std::string_view document) {
    XmlReader reader(document);
    std::vector<XmlEvent> events;
    XmlEvent event;
    while (true) {
        // The reader answers in three ways: an error, false at the end of the document, or true
        // with `event` filled in. The one event is reused, so it is copied into the list before
        // the next call.
        auto more = reader.next(event);
        if (!more) return std::unexpected(more.error());
        if (!*more) return events;
        events.push_back(event);
    }
}

TEST(XmlEvents, EveryEventCarriesItsOwnBytes) {
    // The ">" inside the quoted entity value must not end the DOCTYPE. The spaces in `b =
    // "&amp;"`, before the closing ">" and in `</t >` have to come back as well.
    const std::string_view document =
        "<?xml version='1.0'?>\n<!DOCTYPE r [<!ENTITY e \"x>y\">]><!-- c --><?pi data?>"
        "<r a='1' b = \"&amp;\" ><e/><t>x&e;&#65;<![CDATA[<&]]></t ></r>\n";
    const auto events = events_of(document);
    ASSERT_TRUE(events.has_value()) << events.error();
    std::string joined;
    std::string kinds;
    for (const auto& event : *events) {
        joined += event.raw;
        kinds += std::to_string(static_cast<int>(event.kind)) + " ";
    }
    // Raw bytes of all events, put together, give the document again. That lets a rewrite copy
    // whatever it doesn't edit.
    EXPECT_EQ(joined, document);
    // The numbers are the enumerators' values, so reordering the enum breaks this line. They
    // follow the document: 0 the declaration, 8 the newline, 3 the DOCTYPE, 2 the comment, 1 the
    // instruction, 5 the start of r, 6 the empty e, and so on to the last newline.
    EXPECT_EQ(kinds, "0 8 3 2 1 5 6 5 8 9 9 4 7 7 8 ");
    // Index 9 is the reference `&e;`, whose name comes without "&" and ";". Index 12 is `</t >`,
    // whose name comes without the space.
    EXPECT_EQ((*events)[9].name, "e");
    EXPECT_EQ((*events)[12].name, "t");

    const std::pair<const char*, const char*> broken[] = {
        {"<a>&</a>", "XML error at line 1: a \"&\" that starts no reference"},
        {"<a>\n&#;</a>", "XML error at line 2: a \"&\" that starts no reference"},
        {"<a></b>", "XML error at line 1: the end tag </b> does not match <a>"},
        {"<a><b>", "XML error at line 1: the document ends inside <b>"},
        {"", "XML error at line 1: the document has no root element"},
        {"<a/><b/>", "XML error at line 1: a second root element"},
        {"text<a/>", "XML error at line 1: text before the root element"},
        {"<a x=1/>", "XML error at line 1: the tag <a> is malformed"},
        {"<a x='<'/>", "XML error at line 1: a \"<\" in an attribute value of <a>"},
        {"<a><!-- a -- b --></a>", "XML error at line 1: \"--\" inside a comment"},
        {"<a>< b/></a>", "XML error at line 1: a \"<\" that starts no tag"},
    };
    for (const auto& [text, error] : broken) EXPECT_EQ(events_of(text).error(), error) << text;
}

TEST(CoreProperties, ReadsTheFourFieldsWithReferencesResolved) {
    struct Case {
        const char* body;
        Fields expected;
    };
    // References that are unknown or stand for no XML character, such as `&#0;` and the surrogate
    // `&#xD800;`, stay as written. Repeated elements are joined, "Ann" and "Bo" to "AnnBo". CDATA
    // and comments are skipped while the text around them is kept, but a child element ends the
    // value, so "inner" and "after" are lost. Elements without text give no field, descriptions
    // aren't read, and a title without the dc prefix isn't recognised.
    const Case cases[] = {
        {"<dc:title>Q3 &amp; Q4</dc:title>", {{InfoField::title, "Q3 & Q4"}}},
        {"<dc:title>A&unknown;B</dc:title>", {{InfoField::title, "A&unknown;B"}}},
        {"<dc:title>&#65;&#x42;&lt;&gt;&apos;&quot;</dc:title>", {{InfoField::title, "AB<>'\""}}},
        {"<dc:title>&#0;&#xD800;</dc:title>", {{InfoField::title, "&#0;&#xD800;"}}},
        {"<dc:creator>Ann</dc:creator><dc:creator>Bo</dc:creator>", {{InfoField::creator, "AnnBo"}}},
        {"<dc:title/><dc:description>never read</dc:description>", {}},
        {"<cp:keywords>a, b; c</cp:keywords><dc:subject> two\n lines </dc:subject>",
         {{InfoField::keywords, "a, b; c"}, {InfoField::subject, " two\n lines "}}},
        {"<dc:title>x<![CDATA[hidden]]>y<!-- no -->z</dc:title>", {{InfoField::title, "xyz"}}},
        {"<dc:title>before<b>inner</b>after</dc:title>", {{InfoField::title, "before"}}},
        {"<dc:title></dc:title><title>other prefix</title>", {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        write_file(dir / "a.docx", office_package(core_part(c.body)));
        const auto read = read_core_properties(dir / "a.docx");
        ASSERT_TRUE(read.has_value()) << c.body << ": " << read.error().text();
        EXPECT_EQ(*read, c.expected) << c.body;
    }
}

TEST(CoreProperties, BrokenPackagesAndPartsFailWithoutWriting) {
    TempDir dir;
    const auto edits = Fields{{InfoField::title, "New"}};

    // A package without a core part is valid and has no properties; that isn't an error.
    write_file(dir / "none.docx", office_package(std::nullopt));
    const auto empty = read_core_properties(dir / "none.docx");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // The third body never closes its title, so the part's own closing root tag is the one that
    // fails to match.
    for (const char* body : {"<dc:title>a & b</dc:title>", "<dc:title>x</dc:creator>", "<dc:title>open"}) {
        const std::string package = office_package(core_part(body));
        write_file(dir / "bad.docx", package);
        const auto read = read_core_properties(dir / "bad.docx");
        ASSERT_FALSE(read.has_value()) << body;
        EXPECT_EQ(read.error().kind, ToolError::Kind::Failed);
        EXPECT_TRUE(read.error().message.starts_with("XML error at line")) << read.error().message;
        const auto written = write_core_xml(dir / "bad.docx", edits);
        ASSERT_FALSE(written.has_value()) << body;
        // Writing has to parse the old part first and so ends with the same error as reading,
        // before the file is touched.
        EXPECT_EQ(written.error(), read.error());
        EXPECT_EQ(read_file(dir / "bad.docx"), package);
    }

    write_file(dir / "plain.docx", "just some text, no archive");
    const auto not_zip = write_core_xml(dir / "plain.docx", edits);
    ASSERT_FALSE(not_zip.has_value());
    // Content that is no archive is of kind Failed, while a path that doesn't exist is of kind Io;
    // reading and writing agree on both.
    EXPECT_EQ(not_zip.error().kind, ToolError::Kind::Failed);
    EXPECT_EQ(read_core_properties(dir / "plain.docx").error().kind, ToolError::Kind::Failed);
    EXPECT_EQ(read_file(dir / "plain.docx"), "just some text, no archive");

    EXPECT_EQ(read_core_properties(dir / "missing.docx").error().kind, ToolError::Kind::Io);
    EXPECT_EQ(write_core_xml(dir / "missing.docx", edits).error().kind, ToolError::Kind::Io);
}

TEST(CoreProperties, RewriteChangesOnlyTheEditedElements) {
    struct Case {
        const char* body;
        Fields edits;
        const char* expected;
    };
    // An edited element keeps its start and end tags byte for byte, attributes and odd spaces
    // included, and only its content is replaced. An empty-element tag is written anew without its
    // attributes. Missing elements are added before the root's end, creator before keywords
    // whatever order the edits were listed in. Fields that aren't core properties are ignored. An
    // empty text empties every repeat of the element instead of removing it. Without edits the
    // text comes back unchanged.
    const Case cases[] = {
        {"<dc:title xml:lang=\"en\">Old</dc:title><dcterms:modified>2020</dcterms:modified>",
         {{InfoField::title, "a<b"}},
         "<dc:title xml:lang=\"en\">a&lt;b</dc:title><dcterms:modified>2020</dcterms:modified>"},
        {"<dc:subject xml:lang=\"en\" />", {{InfoField::subject, "S"}}, "<dc:subject>S</dc:subject>"},
        {"<dc:title>T</dc:title>",
         {{InfoField::keywords, "k"}, {InfoField::creator, "&'\"<>\n\t"}, {InfoField::artist, "ignored"}},
         "<dc:title>T</dc:title><dc:creator>&amp;&apos;&quot;&lt;&gt;\n\t</dc:creator><cp:keywords>k</cp:keywords>"},
        {"<dc:title>a&amp;b<![CDATA[c]]></dc:title ><dc:title>again</dc:title>",
         {{InfoField::title, ""}},
         "<dc:title></dc:title ><dc:title></dc:title>"},
        {"<!-- kept --><dc:creator>Ann &amp; Bo</dc:creator>",
         {},
         "<!-- kept --><dc:creator>Ann &amp; Bo</dc:creator>"},
    };
    for (const auto& c : cases) {
        const auto rewritten = rewrite_core_xml(core_part(c.body), c.edits);
        ASSERT_TRUE(rewritten.has_value()) << c.body;
        // The expected body is wrapped by the same function as the input, so the declaration and
        // the root tag must be unchanged too.
        EXPECT_EQ(*rewritten, core_part(c.expected)) << c.body;
    }
    // A root under another prefix, or written empty, gets no missing elements.
    EXPECT_EQ(rewrite_core_xml("<x:coreProperties><dc:title>a</dc:title></x:coreProperties>",
                               {{InfoField::title, "b"}, {InfoField::subject, "s"}}),
              "<x:coreProperties><dc:title>b</dc:title></x:coreProperties>");
    EXPECT_EQ(rewrite_core_xml("<?xml version=\"1.0\"?><cp:coreProperties/>", {{InfoField::title, "b"}}),
              "<?xml version=\"1.0\"?><cp:coreProperties/>");
}

TEST(CoreProperties, RewriteKeepsEveryOtherEntryAsStored) {
    TempDir dir;
    const std::string core = core_part("<dc:title>Old</dc:title><cp:lastModifiedBy>Z</cp:lastModifiedBy>");
    write_file(dir / "a.docx", office_package(core));
    // The snapshot holds each member's stored bytes, method, checksum and times, not just its
    // decoded text.
    const auto before = members_of(dir / "a.docx");

    ASSERT_TRUE(write_core_xml(dir / "a.docx", {{InfoField::title, "New"}}).has_value());
    const auto after = members_of(dir / "a.docx");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].name, before[i].name);
        if (after[i].name != "docProps/core.xml") {
            // Compares the stored bytes as well, so a member that was unpacked and packed again
            // differently would fail, as would the uncompressed one if it were deflated.
            EXPECT_EQ(after[i], before[i]) << after[i].name;
        }
    }
    // The core part is fourth in office_package's order and keeps that place when rewritten.
    EXPECT_EQ(after[3].text, core_part("<dc:title>New</dc:title><cp:lastModifiedBy>Z</cp:lastModifiedBy>"));
    EXPECT_EQ(after[3].method, archive::zip::kMethodDeflate);
}

TEST(CoreProperties, AMissingPartIsMadeWithItsRelationshipAndContentType) {
    // Pins the template's size, so an accidental change to its text is noticed.
    EXPECT_EQ(kCorePropertiesTemplate.size(), 364u);
    TempDir dir;
    // 16 is the length of `</Relationships>`, so the extra element lands just before the closing
    // tag. It takes the id rIdQuillon1, which forces the new relationship to use the next number.
    const std::string rels =
        std::string(testing::kRelationships)
            .insert(testing::kRelationships.size() - 16, "<Relationship Id=\"rIdQuillon1\" Type=\"x\" Target=\"y\"/>");
    write_file(dir / "a.xlsx", office_package(std::nullopt, rels));
    const auto before = members_of(dir / "a.xlsx");

    ASSERT_TRUE(write_core_xml(dir / "a.xlsx", {{InfoField::creator, "Ann"}, {InfoField::title, "T"}}).has_value());
    const auto after = members_of(dir / "a.xlsx");
    // One member is added, at the end; the relationships and content types are changed in place.
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back().name, "docProps/core.xml");
    std::string expected_core(kCorePropertiesTemplate);
    // 20 is the length of `</cp:coreProperties>`. The new elements go right before it, title first
    // although the creator was listed first.
    expected_core.insert(expected_core.size() - 20, "<dc:title>T</dc:title><dc:creator>Ann</dc:creator>");
    EXPECT_EQ(after.back().text, expected_core);
    EXPECT_EQ(after[1].text, add_core_relationship(rels));
    EXPECT_NE(after[1].text.find("<Relationship Id=\"rIdQuillon2\" Type=\"" + std::string(kCoreRelationshipType) +
                                 "\" Target=\"docProps/core.xml\"/></Relationships>"),
              std::string::npos);
    EXPECT_NE(
        after[0].text.find("<Override PartName=\"/docProps/core.xml\" "
                           "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/></Types>"),
        std::string::npos);
    // The document and the stored media file, the two members that need no change, stay as they
    // were.
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3]);

    // Texts that already hold the relationship or the override, or have no closing tag.
    const std::string holding =
        "<Relationships><Relationship Type=\"" + std::string(kCoreRelationshipType) + "\"/></Relationships>";
    // Adding twice changes nothing, so the function may be called without checking first.
    EXPECT_EQ(add_core_relationship(holding), holding);
    EXPECT_EQ(add_core_relationship("<Relationships/>"), "<Relationships/>");
    // Here the part name stands as plain text inside the root, and its mere presence is enough to
    // leave the content types alone.
    EXPECT_EQ(add_core_content_type("<Types>/docProps/core.xml</Types>"), "<Types>/docProps/core.xml</Types>");
    EXPECT_EQ(add_core_content_type("<Types/>"), "<Types/>");
}

TEST(CoreProperties, TheDocumentConverterStillReadsARewrittenDocument) {
    TempDir dir;
    write_file(dir / "in.md", "Some text.\n");
    // A document from another writer, so the code also meets a package that the support header
    // didn't build.
    ASSERT_EQ(testing::run("pandoc -o " + testing::quoted(dir / "a.docx") + " " + testing::quoted(dir / "in.md")), 0);
    // Its empty title and author elements hold no text.
    const auto read = read_core_properties(dir / "a.docx");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, Fields{});

    // The ampersand has to be escaped on writing and resolved on reading to come back the same.
    ASSERT_TRUE(write_core_xml(dir / "a.docx", {{InfoField::title, "After & more"}}).has_value());
    EXPECT_EQ(read_core_properties(dir / "a.docx"), Fields({{InfoField::title, "After & more"}}));
    ASSERT_EQ(testing::run("pandoc -f docx -t plain -o " + testing::quoted(dir / "out.txt") + " " +
                           testing::quoted(dir / "a.docx")),
              0);
    // Plain output without a standalone template leaves the title out, so the body text alone is
    // expected.
    EXPECT_EQ(read_file(dir / "out.txt"), "Some text.\n");
}

}  // namespace
}  // namespace quillon::tools
