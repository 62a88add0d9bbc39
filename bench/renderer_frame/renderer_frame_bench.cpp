// A list screen at 1280x800 (2,000 quads, 6,000 glyph sprites, 50 paths) and ten times
// that, drawn headless on llvmpipe. Reports the CPU time of encoding (the draw_frame call)
// and the whole frame including glFinish. Goal: the list screen within 16.7 ms a frame.
#include <benchmark/benchmark.h>

#include <GLES3/gl31.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "renderer/gpu/atlas.h"
#include "renderer/gpu/egl.h"
#include "renderer/gpu/renderer.h"
#include "uikit/scene/scene.h"

namespace {

using namespace quillon::renderer;
namespace uikit = quillon::uikit;
using namespace quillon::uikit::scene;

constexpr float screen_w = 1280, screen_h = 800;

// Members are destroyed in reverse order, so the renderer goes before the atlas and the context it
// was built with.
struct Fixture {
    std::shared_ptr<GpuContext> context;
    std::shared_ptr<GlyphAtlas> atlas;
    std::unique_ptr<GpuRenderer> renderer;
    std::vector<AtlasTile> glyphs;
};

// Built on the first call and shared by both benchmark sizes, so its cost stays out of the timed
// frames. A failed setup step aborts, as there is nothing to measure without a renderer.
Fixture& fixture() {
    static Fixture f = [] {
        Fixture f;
        auto instance = EglInstance::surfaceless();
        if (!instance) std::abort();
        FboSurface probe;
        auto made = new_gpu_context(*instance, probe, {}, false);
        if (!made) std::abort();
        f.context = std::make_shared<GpuContext>(std::move(*made));
        f.atlas = std::make_shared<GlyphAtlas>(TextureFormat::Rgba8Unorm, 8192);
        // Repeats screen_w and screen_h as integers; change them together.
        RendererConfig config{std::nullopt, 1280, 800, false};
        auto r = new_renderer(std::make_shared<GpuContextSlot>(GpuContextSlot{f.context}), f.context,
                              std::make_unique<FboSurface>(), config, std::nullopt, f.atlas);
        if (!r) std::abort();
        f.renderer = std::move(*r);
        for (std::uint32_t g = 0; g < 96; ++g) {
            uikit::RenderGlyphParams key;
            key.glyph_id = g;
            auto tile = f.atlas->get_or_insert_with(key, [g] {
                std::vector<std::uint8_t> bytes(8 * 12);
                // One byte for each pixel of the 8 by 12 image. Adding g gives each glyph a
                // different bitmap, and the sum wraps at 256: byte 7 of glyph 5 is 264 % 256 = 8.
                for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>((i * 37 + g) % 256);
                return std::expected<std::optional<uikit::GlyphImage>, std::string>(uikit::GlyphImage{{8, 12}, bytes});
            });
            f.glyphs.push_back(**tile);
        }
        return f;
    }();
    return f;
}

// Layers repeat the same positions, so a scale of 10 stacks ten copies on one screen and raises
// overdraw along with the number of primitives.
Scene list_screen(const Fixture& f, int scale) {
    Scene scene;
    scene.clear({screen_w, screen_h});
    const Bounds all{{0, 0}, {screen_w, screen_h}};
    const Hsla text{0, 0, 0.1f, 1};
    for (int layer = 0; layer < scale; ++layer) {
        for (int row = 0; row < 2000; ++row) {
            Quad q;
            float y = static_cast<float>(row % 50) * 16;
            // The integer division picks the column before the cast: 40 columns of 32 by 50 rows
            // of 16 fill 1280x800. Row 1999 lands at (1248, 784), and the 30x15 size leaves gaps
            // between quads.
            q.bounds = {{static_cast<float>(row / 50) * 32, y}, {30, 15}};
            q.content_mask = all;
            q.background = Background::solid_color({0.6f, 0.2f, 0.95f, 1});
            scene.insert(q);
        }
        for (int i = 0; i < 6000; ++i) {
            MonochromeSprite s;
            s.tile = f.glyphs[static_cast<std::size_t>(i) % f.glyphs.size()];
            // 150 sprites a line, 40 lines. The last one ends at x 1274.5 and y 792, inside the
            // screen; the 8.5 step puts odd columns on half pixels.
            s.bounds = {{static_cast<float>(i % 150) * 8.5f, static_cast<float>(i / 150) * 20}, {8, 12}};
            s.content_mask = all;
            s.color = text;
            scene.insert(s);
        }
        for (int p = 0; p < 50; ++p) {
            Path path;
            float x = static_cast<float>(p % 10) * 120, y = static_cast<float>(p / 10) * 150;
            path.bounds = {{x, y}, {16, 16}};
            path.content_mask = all;
            path.color = Background::solid_color({0.1f, 0.8f, 0.5f, 1});
            auto v = [&](float vx, float vy) {
                PathVertex pv;
                pv.xy_position = {vx, vy};
                // With one value at all three corners, st stays constant across the triangle.
                pv.st_position = {0, 1};
                pv.content_mask = all;
                return pv;
            };
            std::vector<PathVertex> vs = {v(x, y), v(x + 16, y), v(x, y + 16)};
            scene.insert(path, vs);
        }
    }
    scene.finish();
    return scene;
}

void BM_Frame(benchmark::State& state) {
    Fixture& f = fixture();
    Scene scene = list_screen(f, static_cast<int>(state.range(0)));
    double encode_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        bool drawn = f.renderer->draw_frame(scene);
        // Read before glFinish, so the encoding time covers the draw_frame call alone. glFinish
        // then waits for the GL work to complete; without it, done could be read before the
        // drawing ended.
        auto encoded = std::chrono::steady_clock::now();
        glFinish();
        auto done = std::chrono::steady_clock::now();
        if (!drawn) state.SkipWithError("frame not drawn");
        encode_total += std::chrono::duration<double, std::milli>(encoded - start).count();
        // In seconds, as the library expects, unlike the milliseconds summed above. UseManualTime
        // reports this value, so each iteration has to set it.
        state.SetIterationTime(std::chrono::duration<double>(done - start).count());
    }
    state.counters["encode_ms"] = encode_total / static_cast<double>(state.iterations());
    state.counters["batches"] = static_cast<double>(scene.batches().size());
    state.counters["primitives"] = static_cast<double>(scene.primitive_count());
}
BENCHMARK(BM_Frame)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
