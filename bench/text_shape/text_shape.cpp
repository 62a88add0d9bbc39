// Shapes 10,000 file-name lines (plain ASCII, Arabic, and names with emoji) in the
// interface font with its Arabic fallback, and rasterises 2,000 glyphs through the
// bounds-then-image sequence the glyph atlas uses. Goal: at most 20 µs per typical
// ASCII line. Run: build/bench/bench/text_shape/text_shape_bench; the Time column is
// µs per line (per glyph for the last one).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "embed/quillon_fonts.h"
#include "renderer/text/text_system.h"

namespace {

using namespace quillon::renderer;
namespace uikit = quillon::uikit;

// Both the number of stored lines and the iteration count registered below, so one run shapes each
// stored line exactly once. Changing only one of the two uses would break that.
constexpr int kLines = 10000;
constexpr int kGlyphs = 2000;

struct Fixture {
    std::unique_ptr<TextSystem> text;
    FontId ui = 0;

    Fixture() {
        text = std::move(TextSystem::create().value());
        std::vector<std::span<const std::uint8_t>> fonts;
        for (const auto& file : fonts::embedded().files()) fonts.push_back(file.bytes);
        text->add_fonts(fonts);
        uikit::Font d;
        d.family = "Inter";
        d.fallbacks = {"Vazirmatn"};
        ui = text->resolve_font(d).value();
        // Installed fonts load once, on the first missing glyph; keep that out of the timings.
        std::string warm = "\U0001F600";
        // The run length counts UTF-8 bytes, not characters: this single emoji gives a run of 4.
        uikit::FontRun run{warm.size(), ui};
        text->layout_line(warm, 13, {&run, 1});
    }
};

Fixture& fixture() {
    // Built on the first call and then shared by the benchmarks. Callers fetch it before their
    // timing loop, so font loading is not measured.
    static Fixture f;
    return f;
}

std::vector<std::string> make_lines(const std::vector<std::string>& stems, const std::vector<std::string>& tails) {
    // The fixed seed makes repeated runs of one build shape the same text. The number is not
    // padded: "invoice", 7 and ".gz" give "invoice-7.gz".
    std::mt19937 rng(42);
    std::vector<std::string> lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i)
        lines.push_back(stems[rng() % stems.size()] + "-" + std::to_string(rng() % 10000) +
                        tails[rng() % tails.size()]);
    return lines;
}

const std::vector<std::string>& ascii_lines() {
    static auto lines = make_lines({"quarterly_report", "IMG_20240317", "node_modules", "Screenshot from 2024-03-17",
                                    "invoice", "README", "backup.tar", "holiday photos"},
                                   {".pdf", ".jpg", "", ".md", ".gz", ".txt"});
    return lines;
}

const std::vector<std::string>& arabic_lines() {
    // The digits and hyphen stay ASCII, so each line mixes right-to-left and left-to-right text.
    static auto lines =
        make_lines({"\u062a\u0642\u0631\u064a\u0631 \u0633\u0646\u0648\u064a",
                    "\u0635\u0648\u0631 \u0627\u0644\u0639\u0637\u0644\u0629", "\u0641\u0627\u062a\u0648\u0631\u0629"},
                   {".pdf", ".jpg", ""});
    return lines;
}

const std::vector<std::string>& emoji_lines() {
    static auto lines = make_lines({"party \U0001F389 photos", "\U0001F4C1 projects", "notes \u2728"}, {".txt", ""});
    return lines;
}

void shape_lines(benchmark::State& state, const std::vector<std::string>& lines) {
    Fixture& f = fixture();
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& line = lines[i++ % lines.size()];
        uikit::FontRun run{line.size(), f.ui};
        benchmark::DoNotOptimize(f.text->layout_line(line, 13, {&run, 1}));
    }
}

void BM_ShapeAsciiLine(benchmark::State& state) {
    shape_lines(state, ascii_lines());
}
void BM_ShapeArabicLine(benchmark::State& state) {
    shape_lines(state, arabic_lines());
}
void BM_ShapeEmojiLine(benchmark::State& state) {
    shape_lines(state, emoji_lines());
}

void BM_RasterizeGlyph(benchmark::State& state) {
    Fixture& f = fixture();
    // Requests are prepared before the loop, so character lookup stays out of the measured time.
    std::vector<uikit::RenderGlyphParams> requests;
    for (int i = 0; i < kGlyphs; ++i) {
        uikit::RenderGlyphParams r;
        r.font_id = f.ui;
        // Covers '!' to '~', the printable ASCII characters without the space: i = 93 gives '~'
        // and i = 94 starts again at '!'. The font must have a glyph for each, as the result is
        // dereferenced unchecked.
        r.glyph_id = *f.text->glyph_for_char(f.ui, static_cast<char32_t>(U'!' + i % 94));
        // The size grows by one after each pass over the 94 characters, from 11 to 18.
        r.font_size = 11.0f + static_cast<float>(i / 94 % 8);
        r.scale_factor = i % 2 ? 2.0f : 1.0f;
        // 752 is 94 characters times 8 sizes, so the offset moves on only when those pairs are
        // used up, and no request repeats. With 2,000 requests it takes the values 0 to 2.
        r.subpixel_x = static_cast<std::uint8_t>(i / 752 % 4);
        r.subpixel_rendering = i % 3 == 0;
        requests.push_back(r);
    }
    std::size_t i = 0;
    for (auto _ : state) {
        const uikit::RenderGlyphParams& r = requests[i++ % requests.size()];
        auto bounds = f.text->glyph_raster_bounds(r);
        // A glyph without bounds or with empty ones still counts as an iteration, but costs only
        // the bounds call.
        if (bounds && !bounds->is_empty()) benchmark::DoNotOptimize(f.text->rasterize_glyph(r, *bounds));
    }
}

BENCHMARK(BM_ShapeAsciiLine)->Iterations(kLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShapeArabicLine)->Iterations(kLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShapeEmojiLine)->Iterations(kLines)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RasterizeGlyph)->Iterations(kGlyphs)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it must stay outside the unnamed namespace.
BENCHMARK_MAIN();
