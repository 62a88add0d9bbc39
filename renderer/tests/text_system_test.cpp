/*
 * Checks the text system from the font files up to the finished glyph pixels. FontDatabase is
 * tested directly on collections and on the embedded faces, while the TextSystemTest cases load
 * fonts into the shared `text` object, resolve a family to a FontId, and use that id for metrics,
 * layout and drawing. Drawing goes in two steps, glyph_raster_bounds and then rasterize_glyph with
 * the bounds it gave, and counters() shows how often fonts were loaded or glyphs rasterised.
 * Several tests build a second TextSystem or FontDatabase that takes the plain way and compare the
 * results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <tuple>

#include <sys/mman.h>
#include <unistd.h>

#include "core/log.h"
#include "renderer/tests/text_test_support.h"
#include "renderer/text/font_database.h"

namespace quillon::renderer::testing {
namespace {

// Looked for as a part of the error message, so the words around it may change but these may not.
constexpr std::string_view kNotFound = "requested font family contains no font matching the other parameters";

// Weight and style keep their defaults; a test that needs others sets them on the result.
uikit::Font descriptor(std::string family, std::vector<uikit::FontFeature> features = {}) {
    uikit::Font d;
    d.family = std::move(family);
    d.features = std::move(features);
    return d;
}

// A font collection holding `fonts` in their order: the collection's header, then each
// font whole with its table offsets counted from the collection's start.
std::vector<std::uint8_t> font_collection(const std::vector<std::vector<std::uint8_t>>& fonts) {
    // Font files store numbers with the high byte first: 0x00010000 is written as 00 01 00 00.
    auto put32 = [](std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    auto get32 = [](const std::vector<std::uint8_t>& in, std::size_t at) {
        return std::uint32_t{in[at]} << 24 | std::uint32_t{in[at + 1]} << 16 | std::uint32_t{in[at + 2]} << 8 |
               std::uint32_t{in[at + 3]};
    };
    // Tag, version and font count take 12 bytes, and each font adds a 4-byte offset, so two fonts
    // need a header of 20 bytes.
    std::vector<std::uint8_t> out(12 + 4 * fonts.size());
    std::memcpy(out.data(), "ttcf", 4);
    put32(out, 4, 0x00010000);
    put32(out, 8, static_cast<std::uint32_t>(fonts.size()));
    for (std::size_t f = 0; f < fonts.size(); ++f) {
        // Each font starts at a multiple of four: a length of 21 is padded with zeros to 24, and
        // 24 stays as it is. The base must be taken after this, or the offsets would point into
        // the padding.
        out.resize((out.size() + 3) & ~std::size_t{3});
        const std::size_t base = out.size();
        put32(out, 12 + 4 * f, static_cast<std::uint32_t>(base));
        out.insert(out.end(), fonts[f].begin(), fonts[f].end());
        // The number of tables stands in bytes 4 and 5 of the font's own header, so a font passed
        // in must hold at least its header and table records.
        const std::size_t tables = std::size_t{fonts[f][4]} << 8 | fonts[f][5];
        for (std::size_t t = 0; t < tables; ++t) {
            // The records follow the font's 12-byte header, 16 bytes each, with the table's offset
            // in bytes 8 to 11.
            const std::size_t record = base + 12 + 16 * t;
            // The offset counted from the font's own start; a table at 300 in a font placed at
            // 1000 must now read 1300. Without this step the second font would be read with bytes
            // of the first.
            put32(out, record + 8, static_cast<std::uint32_t>(get32(out, record + 8) + base));
        }
    }
    return out;
}

// The glyph HarfBuzz shapes `c` to with the face's font.
std::uint32_t shaped_glyph(FontHandle& face, char32_t c) {
    hb_buffer_t* buffer = hb_buffer_create();
    const std::uint32_t text[] = {static_cast<std::uint32_t>(c)};
    hb_buffer_add_utf32(buffer, text, 1, 0, 1);
    // Sets direction and script from the text, since HarfBuzz needs a direction before it can
    // shape.
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(face.hb(), buffer, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    // After shaping, the codepoint field holds the glyph's number and no longer the character. Any
    // count but one gives ~0u, which matches no glyph a face's lookup returns here.
    const std::uint32_t glyph = count == 1 ? info[0].codepoint : ~0u;
    // The infos point into the buffer, so it may go only once the glyph number has been copied
    // out.
    hb_buffer_destroy(buffer);
    return glyph;
}

// --- Font store ---

TEST(FontDatabaseTest, EachFaceOfACollectionShapesWithItsOwnTables) {
    // Quill Sans has no Greek letters, Quill Greek has them: a face shaped with the other
    // face's tables would give the wrong glyph for alpha.
    FontDatabase db;
    ASSERT_TRUE(db.ready());
    db.add_memory_font(font_collection(
        {read_bytes(kFixtureDir / "QuillSans-Regular.ttf"), read_bytes(kFixtureDir / "QuillGreek-Regular.ttf")}));
    ASSERT_EQ(db.faces().size(), 2u);
    const std::vector<std::string> families = {"Quill Sans", "Quill Greek"};
    for (std::uint32_t index = 0; index < 2; ++index) {
        const FaceInfo& info = db.faces()[index];
        EXPECT_EQ(info.index, index);
        ASSERT_FALSE(info.families.empty());
        EXPECT_EQ(info.families.front(), families[index]);
        const std::shared_ptr<FontHandle> face = db.handle(info.id);
        ASSERT_TRUE(face);
        const std::uint32_t alpha = face->glyph_of(U'\u03b1');
        // Glyph 0 stands for a missing character, so alpha must be 0 in the first face and
        // something else in the second.
        EXPECT_EQ(alpha != 0, index == 1) << families[index];
        EXPECT_EQ(shaped_glyph(*face, U'\u03b1'), alpha) << families[index];
        EXPECT_EQ(shaped_glyph(*face, U'A'), face->glyph_of(U'A')) << families[index];
        // Both faces have an A, so the agreement checked just above cannot come from two lookups
        // that both found nothing.
        EXPECT_NE(face->glyph_of(U'A'), 0u) << families[index];
    }
}

TEST_F(TextSystemTest, ResolvesTheFaceThatCssMatchingChooses) {
    load_fixtures();
    EXPECT_EQ(signature(font("Quill Sans")), 1);
    EXPECT_EQ(signature(font("Quill Sans", 300)), 2);
    // 450 and 420 both lie between 400 and 500 but choose different faces, 1 and 3, so the side of
    // the range a weight falls on matters, and a change to the matching has to keep the two apart.
    EXPECT_EQ(signature(font("Quill Sans", 450)), 1);
    EXPECT_EQ(signature(font("Quill Sans", 420)), 3);
    EXPECT_EQ(signature(font("Quill Sans", 600)), 4);
    EXPECT_EQ(signature(font("Quill Sans", 400, FontStyle::Italic)), 5);
    EXPECT_EQ(signature(font("Quill Sans", 400, FontStyle::Oblique)), 6);
    EXPECT_EQ(signature(font("Quill Width")), 7) << "condensed beats expanded";
    EXPECT_EQ(signature(font("Quill Twin")), 9) << "equal faces: the earlier";
    EXPECT_EQ(signature(font("Quill Grotesk")), 1) << "family names in every language";
    EXPECT_EQ(text->counters().system_font_loads, 0u) << "families in memory need no installed fonts";
}

// The three failing lookups share a single load of the installed fonts: a miss starts the load,
// and later misses do not repeat it.
TEST_F(TextSystemTest, UnknownFamilyFailsAndLoadsSystemFontsOnce) {
    for (int i = 0; i < 3; ++i) {
        auto result = text->resolve_font(descriptor("IBM Plex Sans"));
        ASSERT_FALSE(result.has_value());
        EXPECT_NE(result.error().message.find(kNotFound), std::string::npos) << result.error().message;
    }
    EXPECT_EQ(text->counters().system_font_loads, 1u);

    FontId dejavu = font("DejaVu Sans");  // installed, found by the one load
    load_embedded_fonts();
    // The same name failed three times above. It resolves once its face is added, so a failed
    // lookup must not be remembered past the adding of fonts.
    auto plex = text->resolve_font(descriptor("IBM Plex Sans"));
    ASSERT_TRUE(plex.has_value()) << plex.error().message;
    EXPECT_NE(*plex, dejavu);
    EXPECT_EQ(font("DejaVu Sans"), dejavu) << "earlier ids keep their values";
    EXPECT_EQ(text->counters().system_font_loads, 1u);
}

TEST_F(TextSystemTest, FeatureNamesMustHaveFourBytes) {
    load_fixtures();
    // One name is a byte short and the other a byte long, so both sides of the length check are
    // covered.
    for (const char* bad : {"tnu", "tnums"}) {
        auto result = text->resolve_font(descriptor("Quill Sans", {{bad, 1}}));
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().message, "Incorrect feature flag format");
    }
    // Only the form of the name is judged: four bytes are accepted even when they name a feature
    // the font does not have.
    EXPECT_TRUE(text->resolve_font(descriptor("Quill Sans", {{"zzzz", 1}})).has_value());
}

TEST_F(TextSystemTest, FacesWithoutLetterMAreNeverReturned) {
    load_fixtures();
    auto no_m = text->resolve_font(descriptor("Quill NoM"));
    ASSERT_FALSE(no_m.has_value());
    // The face was loaded, yet the caller gets the same error as for a family that does not exist.
    EXPECT_NE(no_m.error().message.find(kNotFound), std::string::npos);
    // A symbol map puts its characters at 0xF000 and up, so the letter m, 0x6D, is found at
    // 0xF06D.
    EXPECT_TRUE(text->resolve_font(descriptor("Quill Symbol")).has_value()) << "U+F06D counts in a symbol map";
}

// Metrics that tell the embedded families apart.
std::tuple<float, float, float, float> face_print(TextSystem& text, FontId id) {
    uikit::FontMetrics m = text.font_metrics(id);
    // Four values together are compared as one tuple, which lets an alias and its family be
    // matched without relying on their ids being equal.
    return {m.ascent, m.descent, m.bounding_box.size.width, m.x_height};
}

TEST_F(TextSystemTest, AliasesResolveToPlexAndNamesAreCaseSensitive) {
    // The program carries its faces as plain font files, read where they lie.
    for (const auto& file : fonts::embedded().files()) {
        ASSERT_GE(file.bytes.size(), 4u) << file.name;
        const std::string tag(file.bytes.begin(), file.bytes.begin() + 4);
        // The length is spelled out because the first tag begins with a zero byte, where a plain C
        // string would end. The tags are those of TrueType outlines and of CFF outlines; a packed
        // font would begin otherwise and fail here.
        EXPECT_TRUE(tag == std::string("\0\1\0\0", 4) || tag == "OTTO") << file.name;
    }
    load_embedded_fonts();
    auto sans = face_print(*text, font("IBM Plex Sans"));
    auto mono = face_print(*text, font("IBM Plex Mono"));
    EXPECT_NE(sans, mono);
    EXPECT_NE(sans, face_print(*text, font("Inter")));
    for (auto alias : {kSystemUiFontAlias, kSansAliasShort, kSansAliasLong})
        EXPECT_EQ(face_print(*text, font(std::string(alias))), sans) << alias;
    for (auto alias : {kMonoAliasShort, kMonoAliasLong}) EXPECT_EQ(face_print(*text, font(std::string(alias))), mono);
    // The same letters in lower case must miss, although the family was found a few lines above.
    EXPECT_FALSE(text->resolve_font(descriptor("ibm plex sans")).has_value());
    for (const char* family : {"Inter", "Vazirmatn"}) EXPECT_TRUE(text->resolve_font(descriptor(family)).has_value());
}

TEST_F(TextSystemTest, ListsFamiliesSortedUniqueWithInstalledFonts) {
    load_embedded_fonts();
    auto families = text->all_font_names();
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    // Finds equal neighbours only, which proves there are no duplicates because the list was just
    // shown to be sorted.
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    for (const char* name : {"DejaVu Sans", "Quill Sans", "IBM Plex Sans", "Inter"})
        EXPECT_NE(std::find(families.begin(), families.end(), name), families.end()) << name;
    EXPECT_EQ(text->counters().system_font_loads, 1u);
    // A second listing must make do with the fonts already loaded, so the counter stays at 1.
    text->all_font_names();
    EXPECT_EQ(text->counters().system_font_loads, 1u);
}

// The program's own faces are registered from facts made as it was built: they must be
// what reading each file describes, and every file must have them (else it is read).
TEST(FontDatabaseTest, EmbeddedFacesAreRegisteredAsReadingThemDescribesThem) {
    for (const auto& file : fonts::embedded().files()) {
        FontDatabase read;
        // This database gets a copy of the bytes and works out the faces itself; its answers are
        // the measure for the facts built in.
        read.add_memory_font(std::vector<std::uint8_t>(file.bytes.begin(), file.bytes.end()));
        std::vector<FaceFacts> facts;
        for (const BuiltFaceFacts& built : built_face_facts())
            if (built.file == file.name) {
                // Facts made from an older file of another length show up here, before their
                // contents are compared.
                EXPECT_EQ(built.size, file.bytes.size()) << file.name;
                facts.push_back(built.facts);
            }
        // Also catches a file without any built facts, where the list is empty but reading finds a
        // face.
        ASSERT_EQ(facts.size(), read.faces().size()) << file.name;
        FontDatabase described;
        described.add_described_font(FontBytes::borrow(file.bytes), facts);
        ASSERT_EQ(described.faces().size(), read.faces().size());
        // The faces are compared by position, so the built facts have to list a file's faces in
        // the order reading finds them.
        for (std::size_t i = 0; i < facts.size(); ++i) {
            const FaceInfo& a = read.faces()[i];
            const FaceInfo& b = described.faces()[i];
            EXPECT_EQ(a.families, b.families) << file.name;
            EXPECT_EQ(a.post_script_name, b.post_script_name) << file.name;
            EXPECT_EQ(std::tie(a.weight, a.width_class, a.style, a.monospaced),
                      std::tie(b.weight, b.width_class, b.style, b.monospaced))
                << file.name;
            // The answer has to be there before the face is opened, because faces without an m are
            // refused when a family is resolved; it is then checked against a real glyph lookup.
            ASSERT_TRUE(b.has_letter_m.has_value());
            EXPECT_EQ(*b.has_letter_m, read.handle(a.id)->glyph_of(U'm') != 0) << file.name;
            EXPECT_EQ(b.index, a.index);
        }
    }
}

// What drawing `line` in `font` gives: each glyph with its place and its pixels.
struct DrawnGlyph {
    GlyphId id = 0;
    uikit::Point<float> position;
    uikit::RasterBounds bounds;
    // Stays empty for a glyph without ink, such as a space, and for one whose bounds or image
    // could not be made.
    std::vector<std::uint8_t> pixels;
    // Compares every member, positions exactly and pixels byte for byte, so two drawings are equal
    // only when nothing differs.
    bool operator==(const DrawnGlyph&) const = default;
};

std::vector<DrawnGlyph> draw_line(TextSystem& text, FontId font, std::string_view line) {
    // A run's length counts bytes, not characters; this one run covers the whole line.
    const uikit::FontRun run{line.size(), font};
    const uikit::LineLayout layout = text.layout_line(line, 15, {&run, 1});
    std::vector<uikit::RenderGlyphParams> requests;
    std::vector<DrawnGlyph> drawn;
    for (const auto& shaped : layout.runs)
        for (const auto& glyph : shaped.glyphs) {
            uikit::RenderGlyphParams r;
            // The id comes from the shaped run, not from the `font` asked for, because shaping can
            // fall back to another face and glyph numbers mean something only in their own face.
            r.font_id = shaped.font_id;
            r.glyph_id = glyph.id;
            r.font_size = 15;
            r.subpixel_rendering = true;
            requests.push_back(r);
            // Added in step with the request, so index i means the same glyph in both lists when
            // the results are filled in below.
            drawn.push_back({glyph.id, glyph.position, {}, {}});
        }
    // As a frame asks for them: all at once first, shared out among the helpers.
    text.prepare_glyphs(requests);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        auto bounds = text.glyph_raster_bounds(requests[i]);
        if (!bounds) continue;
        drawn[i].bounds = *bounds;
        // Asking for an image with empty bounds is an error, so a space keeps its bounds and gets
        // no pixels.
        if (bounds->is_empty()) continue;
        if (auto image = text.rasterize_glyph(requests[i], *bounds)) drawn[i].pixels = std::move(image->bytes);
    }
    return drawn;
}

// Holds every letter of the English alphabet with digits and brackets, and its spaces bring in
// glyphs without ink.
constexpr std::string_view kPangram = "Sphinx of black quartz, judge my vow: 0123456789 {}[]<>!?";

// The spans point at the embedded bytes themselves. The page protection in the next test depends
// on that: with copies, a read would not touch the protected pages.
std::vector<std::span<const std::uint8_t>> embedded_spans() {
    std::vector<std::span<const std::uint8_t>> spans;
    for (const auto& file : fonts::embedded().files()) spans.push_back(file.bytes);
    return spans;
}

// Registering the program's faces reads none of their pages, resolving their families
// neither, and drawing with one face reads no other face's: every other file's pages are
// made unreadable, so a read of them stops the process.
TEST_F(TextSystemTest, RegisteringTheProgramsFacesReadsNoneAndDrawingReadsOnlyTheFaceDrawn) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In this style the child process starts the test program anew and runs this test again,
    // instead of going on from a fork that would have only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the text system has threads
    // Everything in the block happens in the child, so the parent's font pages stay readable. The
    // exit code tells what went wrong: 2 for a family not resolved, 3 for the italic face, 4 for a
    // drawing without ink. A read of a protected page ends the child by a signal, which is not an
    // exit with 0 either.
    EXPECT_EXIT(
        {
            const long page = sysconf(_SC_PAGESIZE);
            for (const auto& file : fonts::embedded().files()) {
                if (file.name.find("IBMPlexMono-Italic") != std::string_view::npos) continue;
                // Protection works on whole pages, so the start is rounded up and the end down,
                // leaving other data on the edge pages readable. With pages of 4096 bytes, a file
                // from 5000 to 20000 is protected from 8192 to 16384.
                const auto begin = (reinterpret_cast<std::uintptr_t>(file.bytes.data()) + page - 1) / page * page;
                const auto end =
                    (reinterpret_cast<std::uintptr_t>(file.bytes.data()) + file.bytes.size()) / page * page;
                // A file that covers no whole page gives an end at or before the beginning: 5000
                // to 6000 gives 8192 and 4096. The unsigned difference would then wrap to a huge
                // length.
                if (end > begin) mprotect(reinterpret_cast<void*>(begin), end - begin, PROT_NONE);
            }
            text->add_fonts_in_background(embedded_spans());
            for (const char* family : {"IBM Plex Sans", "IBM Plex Mono", "Inter", "Vazirmatn"})
                if (!text->resolve_font(descriptor(family))) std::_Exit(2);
            uikit::Font italic = descriptor("IBM Plex Mono");
            italic.style = FontStyle::Italic;
            auto mono_italic = text->resolve_font(italic);
            if (!mono_italic) std::_Exit(3);
            text->font_metrics(*mono_italic);
            const auto drawn = draw_line(*text, *mono_italic, kPangram);
            const bool inked = std::any_of(drawn.begin(), drawn.end(), [](const auto& g) { return !g.pixels.empty(); });
            std::_Exit(inked ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    // The flag holds for the whole process, so the old style is put back for the tests that
    // follow.
    GTEST_FLAG_SET(death_test_style, style);
}

// A face first drawn with long after the start, once the others are in use, draws as the
// same face read whole when it was added.
TEST_F(TextSystemTest, AFaceFirstDrawnLateDrawsAsOneReadWhenAdded) {
    text->add_fonts_in_background(embedded_spans());
    auto read = TextSystem::create();
    ASSERT_TRUE(read.has_value());
    (*read)->add_fonts(embedded_spans());
    // Uses EXPECT because a fatal ASSERT returns without a value, which a lambda that returns an
    // id cannot do. After a failure the id 0 lets the test run on.
    auto resolve = [](TextSystem& system, const char* family, FontStyle style) {
        uikit::Font d = descriptor(family);
        d.style = style;
        auto id = system.resolve_font(d);
        EXPECT_TRUE(id.has_value()) << family;
        return id.value_or(0);
    };
    // The start's faces first, then a face nothing drew with yet.
    EXPECT_FALSE(draw_line(*text, resolve(*text, "Inter", FontStyle::Normal), kPangram).empty());
    EXPECT_FALSE(draw_line(*text, resolve(*text, "IBM Plex Sans", FontStyle::Normal), kPangram).empty());
    // An id belongs to the system that gave it out, so the same face is resolved once in each.
    const FontId late = resolve(*text, "IBM Plex Mono", FontStyle::Italic);
    const FontId early = resolve(**read, "IBM Plex Mono", FontStyle::Italic);
    const auto drawn = draw_line(*text, late, kPangram);
    EXPECT_EQ(drawn, draw_line(**read, early, kPangram));
    // Two drawings with no ink at all would also be equal, so the comparison above proves
    // something only together with this check.
    EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const auto& g) { return !g.pixels.empty(); }));
    const uikit::FontMetrics a = text->font_metrics(late);
    const uikit::FontMetrics b = (*read)->font_metrics(early);
    // The metrics and the advance are checked as well as the pixels, since a face opened late has
    // to supply these too.
    EXPECT_EQ(std::tie(a.units_per_em, a.ascent, a.descent, a.x_height, a.cap_height),
              std::tie(b.units_per_em, b.ascent, b.descent, b.x_height, b.cap_height));
    EXPECT_EQ(text->glyph_for_char(late, U'q'), (*read)->glyph_for_char(early, U'q'));
    EXPECT_EQ(text->advance(late, *text->glyph_for_char(late, U'q'))->width,
              (*read)->advance(early, *(*read)->glyph_for_char(early, U'q'))->width);
}

TEST_F(TextSystemTest, MetricsFollowTheTypographicFlagAndThePostTable) {
    load_fixtures();
    uikit::FontMetrics typo = text->font_metrics(font("Quill Sans"));
    // All values in this test are in the font's own units, not pixels: an ascent of 900 at 1000
    // units per em is 0.9 of the font size.
    EXPECT_EQ(typo.units_per_em, 1000u);
    EXPECT_EQ(typo.ascent, 900);
    EXPECT_EQ(typo.descent, -300);
    EXPECT_EQ(typo.line_gap, 100);
    EXPECT_EQ(typo.underline_position, -120);
    EXPECT_EQ(typo.underline_thickness, 60);
    EXPECT_EQ(typo.cap_height, 700);
    EXPECT_EQ(typo.x_height, 500);
    EXPECT_EQ(typo.bounding_box.origin.x, 0);
    EXPECT_EQ(typo.bounding_box.size.width, 600);
    EXPECT_EQ(typo.bounding_box.size.height, 1200);

    uikit::FontMetrics hhea = text->font_metrics(font("Quill Width", 400));  // condensed: no flag, no post table
    EXPECT_EQ(hhea.ascent, 800);
    EXPECT_EQ(hhea.descent, -200);
    EXPECT_EQ(hhea.line_gap, 0);
    EXPECT_EQ(hhea.underline_thickness, 44) << "the strikeout size stands in";
    EXPECT_EQ(hhea.bounding_box.size.height, 1000);
}

TEST_F(TextSystemTest, IdsThatWereNeverGivenOutStopTheProgram) {
    load_fixtures();
    // A wrong id is a mistake in the calling code, so the lookup ends the process with a message
    // instead of returning an empty result.
    EXPECT_DEATH(text->glyph_for_char(999, U'a'), "font index 999 out of bounds");
    EXPECT_DEATH(text->font_metrics(999), "out of bounds");
}

TEST_F(TextSystemTest, RenderingModeAndDilationAreFixed) {
    load_fixtures();
    EXPECT_EQ(text->rendering_mode(font("Quill Sans"), 13), uikit::TextRenderingMode::Subpixel);
    // Neither a size of 0 nor, below, a fully transparent colour changes the answer.
    EXPECT_EQ(text->rendering_mode(font("Quill Sans"), 0), uikit::TextRenderingMode::Subpixel);
    EXPECT_EQ(text->glyph_dilation({1, 1, 1, 1}), 0);
    EXPECT_EQ(text->glyph_dilation({0, 0, 0, 0}), 0);
}

// --- Glyphs ---

uikit::RenderGlyphParams request(FontId id, GlyphId glyph, float size = 20, float scale = 1) {
    // Subpixel variant, dilation, emoji and per-channel masks keep their defaults; a test changes
    // only the field it is about.
    uikit::RenderGlyphParams r;
    r.font_id = id;
    r.glyph_id = glyph;
    r.font_size = size;
    r.scale_factor = scale;
    return r;
}

TEST_F(TextSystemTest, LooksUpGlyphsAndAdvances) {
    load_fixtures();
    FontId sans = font("Quill Sans");
    FontId symbol = font("Quill Symbol");
    // The face has no Cyrillic, and a missing character gives no value here, not glyph 0. Callers
    // that want the missing-glyph box must choose 0 themselves.
    EXPECT_FALSE(text->glyph_for_char(sans, U'ж').has_value());
    auto a = text->glyph_for_char(symbol, U'A');
    ASSERT_TRUE(a.has_value());
    // The plain letter and its place in the symbol map, 0xF000 + 0x41, must lead to the same
    // glyph.
    EXPECT_EQ(a, text->glyph_for_char(symbol, 0xF041));

    GlyphId glyph = *text->glyph_for_char(sans, U'A');
    uikit::Size<float> advance = *text->advance(sans, glyph);
    uikit::Bounds<float> extent = *text->typographic_bounds(sans, glyph);
    // Advances come in font units, like the metrics: 600 of 1000 per em.
    EXPECT_EQ(advance.width, 600);
    EXPECT_GT(advance.height, 0);
    EXPECT_EQ(extent.origin.x, 0);
    EXPECT_EQ(extent.origin.y, 0);
    EXPECT_EQ(extent.size, advance);
}

TEST_F(TextSystemTest, SpaceHasEmptyBoundsAndCachesNothing) {
    load_fixtures();
    FontId sans = font("Quill Sans");
    auto r = request(sans, *text->glyph_for_char(sans, U' '));
    auto bounds = text->glyph_raster_bounds(r);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_EQ(bounds->size.width, 0);
    EXPECT_EQ(bounds->size.height, 0);
    auto image = text->rasterize_glyph(r, *bounds);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error().message, "glyph bounds are empty");
    std::size_t before = text->counters().rasterizations;
    // The bounds are made up here, since the real ones are empty. Had the earlier bounds request
    // stored an image, this call would take it and the counter would not move.
    EXPECT_TRUE(text->rasterize_glyph(r, {{0, 0}, {1, 1}}).has_value());
    EXPECT_EQ(text->counters().rasterizations, before + 1) << "nothing was cached for the space";
}

TEST_F(TextSystemTest, BoundsRequestHandsItsImageToTheFirstImageRequest) {
    load_fixtures();
    FontId sans = font("Quill Sans");
    auto r = request(sans, *text->glyph_for_char(sans, U'A'));
    auto bounds = text->glyph_raster_bounds(r);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_GT(bounds->size.width, 0);
    EXPECT_LT(bounds->origin.y, 0) << "y grows downward from the baseline";
    // Working out the bounds already draws the glyph, and the image is kept for whoever asks next.
    EXPECT_EQ(text->counters().rasterizations, 1u);
    auto first = text->rasterize_glyph(r, *bounds);
    EXPECT_EQ(text->counters().rasterizations, 1u);
    auto second = text->rasterize_glyph(r, *bounds);
    // The kept image was handed over to the first request and is gone, so the second one has to
    // draw again.
    EXPECT_EQ(text->counters().rasterizations, 2u);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->bytes, second->bytes);
    // A plain mask has one byte per pixel.
    EXPECT_EQ(first->bytes.size(), std::size_t(bounds->size.width * bounds->size.height));

    // Requests that differ only in dilation are separate entries with equal pixels.
    auto dilated = r;
    dilated.dilation = 1;
    text->glyph_raster_bounds(r);
    text->glyph_raster_bounds(dilated);
    // Two draws from before and one for each of the two bounds requests make 4. Both images are
    // then handed out without another draw, so the number holds below.
    EXPECT_EQ(text->counters().rasterizations, 4u);
    auto plain = text->rasterize_glyph(r, *bounds);
    auto wide = text->rasterize_glyph(dilated, *bounds);
    EXPECT_EQ(text->counters().rasterizations, 4u);
    ASSERT_TRUE(plain && wide);
    EXPECT_EQ(plain->bytes, wide->bytes);
}

// The horizontal centre of the ink, in device pixels from the glyph origin.
double column_centroid(const uikit::RasterBounds& bounds, const uikit::GlyphImage& pixels) {
    double weighted = 0, total = 0;
    for (int y = 0; y < pixels.size.height; ++y)
        for (int x = 0; x < pixels.size.width; ++x) {
            double v = pixels.bytes[static_cast<std::size_t>(y * pixels.size.width + x)];
            // Weights each column by its coverage, with 0.5 added to reach the pixel's centre. The
            // origin is included because two variants may have bounds that begin at different
            // pixels. The glyph must have some ink, or the division is 0 / 0.
            weighted += v * (bounds.origin.x + x + 0.5);
            total += v;
        }
    return weighted / total;
}

TEST_F(TextSystemTest, SubpixelVariantShiftsTheGlyph) {
    load_fixtures();
    FontId sans = font("Quill Sans");
    GlyphId l = *text->glyph_for_char(sans, U'l');
    // Both cases draw at 20 device pixels (20 × 1 and 10 × 2), yet variant 2 moves the ink by 0.5
    // in the first and 0.25 in the second, so the step shrinks as the scale grows.
    for (auto [size, scale, shift] : {std::tuple{20.0f, 1.0f, 0.5}, std::tuple{10.0f, 2.0f, 0.25}}) {
        auto centroid = [&](std::uint8_t variant) {
            auto r = request(sans, l, size, scale);
            r.subpixel_x = variant;
            auto bounds = text->glyph_raster_bounds(r);
            auto pixels = text->rasterize_glyph(r, *bounds);
            return column_centroid(*bounds, *pixels);
        };
        // The small tolerance allows for coverage being rounded to whole bytes.
        EXPECT_NEAR(centroid(2) - centroid(0), shift, 0.03) << "scale " << scale;
    }
}

TEST_F(TextSystemTest, SubpixelMasksHaveOneCoverageValuePerChannel) {
    load_fixtures();
    FontId sans = font("Quill Sans");
    auto r = request(sans, *text->glyph_for_char(sans, U'l'));
    r.subpixel_rendering = true;
    auto bounds = text->glyph_raster_bounds(r);
    auto pixels = text->rasterize_glyph(r, *bounds);
    ASSERT_TRUE(pixels.has_value());
    ASSERT_EQ(pixels->bytes.size(), std::size_t(bounds->size.width * bounds->size.height * 4));
    // The three samples sit at different offsets, so some edge pixel differs between channels.
    bool differs = false;
    // Compares the first and third byte of each pixel; a mask that merely repeated one value would
    // never differ.
    for (std::size_t i = 0; i < pixels->bytes.size(); i += 4) differs |= pixels->bytes[i] != pixels->bytes[i + 2];
    EXPECT_TRUE(differs);
}

// A batch of glyphs told of ahead is rasterised on the helper threads, each glyph once,
// and comes out as this thread makes it: a packed (WOFF2) font and a plain one, plain and
// per-channel masks, every subpixel variant, a bitmap strike, a space, and a request
// given twice.
TEST_F(TextSystemTest, GlyphsPreparedTogetherComeOutAsOneThreadMakesThemAndOnce) {
    const std::vector<std::uint8_t> packed = read_bytes(kPackedFont);
    // Makes sure the file really is packed, as otherwise the unpacking would go untested without
    // notice.
    ASSERT_EQ(std::string(packed.begin(), packed.begin() + 4), "wOF2");
    load({packed});
    load_fixtures();
    auto created = TextSystem::create();
    ASSERT_TRUE(created.has_value());
    std::unique_ptr<TextSystem> alone = std::move(*created);
    // The load helpers fill `text`, so the second system takes its place while the same fonts are
    // loaded in the same order, and is then swapped back.
    std::swap(text, alone);
    load({packed});
    load_fixtures();
    std::swap(text, alone);

    std::vector<uikit::RenderGlyphParams> glyphs;
    for (const char* family : {"Inter", "Quill Sans", "Quill Bitmap"}) {
        const FontId id = font(family);
        // A request carries a font id, so it can be given to both systems only if they numbered
        // the fonts alike.
        ASSERT_EQ(id, alone->resolve_font(descriptor(family)).value_or(~0u)) << family;
        for (char32_t c : std::u32string(U"Agx .,;")) {
            for (std::uint8_t variant = 0; variant < 4; ++variant) {
                // A character the face lacks is requested as glyph 0. Several such characters can
                // give equal requests, and the list is reduced to distinct ones below.
                auto r = request(id, text->glyph_for_char(id, c).value_or(0), c == U'g' ? 13.0f : 16.0f);
                r.subpixel_x = variant;
                // Odd variants ask for per-channel masks and even ones for plain masks, so both
                // kinds are in one batch.
                r.subpixel_rendering = variant % 2 == 1;
                glyphs.push_back(r);
            }
        }
    }
    glyphs.push_back(glyphs.front());
    text->prepare_glyphs(glyphs);
    std::ranges::sort(glyphs);
    // Removing duplicates needs the sorted order. What remains is the number of glyphs that should
    // be drawn: at most 84, from 3 families, 7 characters and 4 variants.
    glyphs.erase(std::ranges::unique(glyphs).begin(), glyphs.end());
    auto first = text->glyph_raster_bounds(glyphs[0]);
    // With one hardware thread, or when the number is unknown and reported as 0, the count is not
    // checked at this point; the check at the end applies either way.
    if (std::thread::hardware_concurrency() > 1) {
        EXPECT_EQ(text->counters().rasterizations, glyphs.size()) << "the batch made them all";
    }

    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const auto& r = glyphs[i];
        auto bounds = i == 0 ? first : text->glyph_raster_bounds(r);
        auto expected = alone->glyph_raster_bounds(r);
        ASSERT_TRUE(bounds && expected) << i;
        EXPECT_EQ(*bounds, *expected) << i;
        // Spaces have no image to compare, but they are in the list and in the counter all the
        // same.
        if (bounds->is_empty()) continue;
        auto pixels = text->rasterize_glyph(r, *bounds);
        auto expected_pixels = alone->rasterize_glyph(r, *expected);
        ASSERT_TRUE(pixels && expected_pixels) << i;
        EXPECT_EQ(pixels->bytes, expected_pixels->bytes) << i;
    }
    EXPECT_EQ(text->counters().rasterizations, glyphs.size())
        << "a prepared glyph is not rasterised again when it is drawn";
}

TEST_F(TextSystemTest, GlyphIdsBeyondSixteenBitsFail) {
    load_fixtures();
    // 70000 is above 65535, the largest number 16 bits can hold.
    auto r = request(font("Quill Sans"), 70000);
    auto bounds = text->glyph_raster_bounds(r);
    ASSERT_FALSE(bounds.has_value());
    EXPECT_NE(bounds.error().message.find("conversion"), std::string::npos);
    // The bounds request gave nothing to pass on, so these are made up; the image request must
    // refuse the glyph number by itself.
    auto image = text->rasterize_glyph(r, {{0, 0}, {4, 4}});
    ASSERT_FALSE(image.has_value());
    EXPECT_NE(image.error().message.find("conversion"), std::string::npos);
}

TEST_F(TextSystemTest, EmojiComeBackInColourWithRedAndBlueExchanged) {
    if (!fs::exists(kEmojiFont)) GTEST_SKIP() << "fonts-noto-color-emoji is not installed";
    load_fixtures();
    // The emoji face has no "m", so only shaping brings it in (through the shaper's fallback).
    uikit::FontRun run{4, font("Quill Sans")};
    uikit::LineLayout line = text->layout_line("\U0001F34E", 32, {&run, 1});  // red apple
    ASSERT_EQ(line.runs.size(), 1u);
    ASSERT_EQ(line.runs[0].glyphs.size(), 1u);
    EXPECT_TRUE(line.runs[0].glyphs[0].is_emoji);
    // The face is reached through the laid-out run, because resolving its family by name would
    // refuse it.
    FontId emoji = line.runs[0].font_id;
    auto apple = text->glyph_for_char(emoji, U'\U0001F34E');
    ASSERT_EQ(apple, line.runs[0].glyphs[0].id);
    // Colour glyphs have four bytes per pixel whether or not per-channel masks were asked for.
    for (bool subpixel : {false, true}) {
        auto r = request(emoji, *apple, 32);
        r.is_emoji = true;
        r.subpixel_rendering = subpixel;
        auto bounds = text->glyph_raster_bounds(r);
        ASSERT_TRUE(bounds.has_value()) << bounds.error().message;
        // 136 × 32 / 109 is about 39.9.
        EXPECT_NEAR(bounds->size.width, 40, 3) << "the 136 px bitmaps of the 109 ppem strike, scaled to 32 px";
        auto pixels = text->rasterize_glyph(r, *bounds);
        ASSERT_TRUE(pixels.has_value());
        ASSERT_EQ(pixels->bytes.size(), std::size_t(bounds->size.width * bounds->size.height * 4));
        // Blue, green, red, alpha: the apple's red sits in the third byte.
        std::uint64_t first = 0, third = 0;
        for (std::size_t i = 0; i < pixels->bytes.size(); i += 4) {
            first += pixels->bytes[i];
            third += pixels->bytes[i + 2];
        }
        EXPECT_GT(third, first * 2) << "subpixel " << subpixel;
    }
}

TEST_F(TextSystemTest, GreyStrikeGlyphsWidenToFourEqualBytes) {
    load_fixtures();
    FontId bitmap = font("Quill Bitmap");
    auto r = request(bitmap, *text->glyph_for_char(bitmap, U'A'), 16);
    auto mask_bounds = text->glyph_raster_bounds(r);
    ASSERT_TRUE(mask_bounds.has_value());
    EXPECT_EQ(mask_bounds->size.width, 8) << "the strike's 8 px square, not the outline";
    auto mask = text->rasterize_glyph(r, *mask_bounds);
    // 8 × 8 pixels at one byte each.
    ASSERT_EQ(mask->bytes.size(), 64u);
    EXPECT_EQ(mask->bytes[0], 64);
    EXPECT_EQ(mask->bytes[1], 112);

    r.subpixel_rendering = true;
    auto bounds = text->glyph_raster_bounds(r);
    auto pixels = text->rasterize_glyph(r, *bounds);
    ASSERT_EQ(pixels->bytes.size(), 64u * 4);
    // Each byte of the plain mask must appear four times over: bytes 4 to 7 here all equal mask
    // byte 1.
    for (std::size_t i = 0; i < pixels->bytes.size(); i += 4) {
        EXPECT_EQ(pixels->bytes[i], mask->bytes[i / 4]);
        EXPECT_EQ(pixels->bytes[i + 1], pixels->bytes[i]);
        EXPECT_EQ(pixels->bytes[i + 2], pixels->bytes[i]);
        EXPECT_EQ(pixels->bytes[i + 3], pixels->bytes[i]);
    }
}

TEST_F(TextSystemTest, ReadersRunBesideShapingAndRendering) {
    load_fixtures();
    FontId sans = font("Quill Sans");
    FontId greek = font("Quill Greek");
    GlyphId a = *text->glyph_for_char(sans, U'A');
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                EXPECT_EQ(text->glyph_for_char(sans, U'A'), a);
                // Uses the glyph number found in Quill Sans with another face, which works because
                // that face also has a glyph of this number, 600 units wide.
                EXPECT_EQ(text->advance(greek, a)->width, 600);
                EXPECT_EQ(text->font_metrics(sans).ascent, 900);
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        uikit::FontRun run{6, sans};
        // Six bytes, as alpha takes two. Quill Sans has no alpha, so shaping has to look in other
        // faces while the readers run.
        EXPECT_EQ(text->layout_line("ab \u03b1c", 12 + i % 5, {&run, 1}).len, 6u);
        // The changing sizes, 12 to 16 for layout and 10 to 16 for glyphs, vary the work from one
        // round to the next.
        auto r = request(sans, a, 10 + static_cast<float>(i % 7));
        auto bounds = text->glyph_raster_bounds(r);
        EXPECT_TRUE(bounds && text->rasterize_glyph(r, *bounds));
    }
    // Must come before the joins, since the readers loop until they see it. They use this test's
    // local variables by reference, so they have to be finished before it returns.
    stop = true;
    for (auto& t : readers) t.join();
}

}  // namespace
}  // namespace quillon::renderer::testing
