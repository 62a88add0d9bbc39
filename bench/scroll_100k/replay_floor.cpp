// The same-work floor of scroll_100k: the frames a run of the program drew (written by the
// renderer to the file QUILLON_RECORD_FRAMES names), drawn again in a window of the recorded size
// through the program's own window renderer, with the same scenes, atlas tiles and present
// path (frame thread, present thread or shared images, as the program gets them), and no
// program around it: no views, no layout, no text shaping. Its window shows an empty page
// whose scene is put aside for the recorded one. Frames are timed as the program's
// measuring harness times them: the interval between one frame's start on the loop's
// thread and the next's. Run it as the program is run:
//   LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a -s "-screen 0 1280x800x24" scroll_replay_floor FILE [LAST]
// Every frame of the file is drawn; the intervals of the last LAST (default all) make the
// percentiles. It prints them, and how faithfully the recording was rebuilt.
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/support/timing.h"
#include "renderer/gpu/atlas.h"
#include "renderer/window/frame_recording.h"
#include "renderer/window/window_gpu.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/platform/sdl/sdl_platform.h"

namespace {

using namespace quillon;
namespace scene = uikit::scene;
using renderer::RecordedArray;
using renderer::RecordedEvent;

struct RecordedTile {
    std::uint32_t key = 0;
    std::uint32_t kind = 0;
    scene::AtlasTile tile;
    uikit::GlyphImage image;
};

struct RecordedFrame {
    uikit::Size<float> viewport;
    std::vector<scene::Shadow> shadows;
    std::vector<scene::Quad> quads;
    std::vector<scene::Path> paths;
    std::vector<scene::PathVertex> path_vertices;
    std::vector<scene::Underline> underlines;
    std::vector<scene::MonochromeSprite> monochrome;
    std::vector<scene::SubpixelSprite> subpixel;
    std::vector<scene::PolychromeSprite> polychrome;
    std::vector<scene::Batch> batches;
    std::vector<scene::Fingerprint> fingerprints;
};

// What comes before a frame, in its order, and the frame.
struct Step {
    RecordedEvent event = RecordedEvent::Frame;
    std::size_t index = 0;  // into the tiles or the frames
    std::uint32_t key = 0;  // Remove
    bool transparent = false;
};

struct Recording {
    std::vector<Step> steps;
    std::vector<RecordedTile> tiles;
    std::vector<RecordedFrame> frames;
    uikit::Size<float> size;  // the surface's last size
};

// Reads the file's fields; past its end every field reads as zero and the reader is no
// longer whole.
class Reader {
public:
    explicit Reader(std::vector<char> bytes) : bytes_(std::move(bytes)) {}
    bool done() const { return at_ >= bytes_.size(); }
    bool whole() const { return whole_; }
    template <typename T>
    T value() {
        T v{};
        take(&v, sizeof v);
        return v;
    }
    // A count of records of `record_size` bytes each, and the records.
    template <typename T>
    void array(std::vector<T>& into, std::uint32_t record_size) {
        if (record_size != sizeof(T)) fail("its records are of another size than this build's");
        const auto count = value<std::uint64_t>();
        if (count > (bytes_.size() - at_) / sizeof(T)) {
            whole_ = false;
            at_ = bytes_.size();
            return;
        }
        into.resize(count);
        take(into.data(), into.size() * sizeof(T));
    }
    void bytes(std::vector<std::uint8_t>& into) {
        const auto count = value<std::uint64_t>();
        if (count > bytes_.size() - at_) {
            whole_ = false;
            at_ = bytes_.size();
            return;
        }
        into.resize(count);
        take(into.data(), into.size());
    }
    void take(void* into, std::size_t size) {
        if (size > bytes_.size() - at_) {
            whole_ = false;
            at_ = bytes_.size();
            return;
        }
        if (size > 0) std::memcpy(into, bytes_.data() + at_, size);
        at_ += size;
    }
    [[noreturn]] static void fail(const char* why) {
        std::fprintf(stderr, "scroll_replay_floor: the recording cannot be read: %s\n", why);
        std::exit(1);
    }

private:
    std::vector<char> bytes_;
    std::size_t at_ = 0;
    bool whole_ = true;
};

Recording read_recording(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Reader::fail(std::strerror(errno));
    Reader reader(std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    char magic[sizeof renderer::frame_recording_magic] = {};
    reader.take(magic, sizeof magic);
    if (std::memcmp(magic, renderer::frame_recording_magic, sizeof magic) != 0) Reader::fail("not a frame recording");
    std::uint32_t sizes[renderer::recorded_array_count] = {};
    reader.take(sizes, sizeof sizes);
    if (!reader.whole()) Reader::fail("it ends in its header");
    auto size_of = [&](RecordedArray array) { return sizes[static_cast<int>(array)]; };
    Recording recording;
    while (!reader.done()) {
        Step step;
        step.event = static_cast<RecordedEvent>(reader.value<std::uint8_t>());
        switch (step.event) {
            case RecordedEvent::Tile: {
                RecordedTile tile;
                tile.key = reader.value<std::uint32_t>();
                tile.kind = reader.value<std::uint32_t>();
                tile.tile = reader.value<scene::AtlasTile>();
                tile.image.size.width = reader.value<std::int32_t>();
                tile.image.size.height = reader.value<std::int32_t>();
                reader.bytes(tile.image.bytes);
                step.index = recording.tiles.size();
                recording.tiles.push_back(std::move(tile));
                break;
            }
            case RecordedEvent::Remove:
                step.key = reader.value<std::uint32_t>();
                break;
            case RecordedEvent::Size:
                recording.size.width = reader.value<float>();
                recording.size.height = reader.value<float>();
                continue;
            case RecordedEvent::Transparent:
                step.transparent = reader.value<std::uint8_t>() != 0;
                break;
            case RecordedEvent::Frame: {
                RecordedFrame frame;
                frame.viewport.width = reader.value<float>();
                frame.viewport.height = reader.value<float>();
                reader.array(frame.shadows, size_of(RecordedArray::Shadows));
                reader.array(frame.quads, size_of(RecordedArray::Quads));
                reader.array(frame.paths, size_of(RecordedArray::Paths));
                reader.array(frame.path_vertices, size_of(RecordedArray::PathVertices));
                reader.array(frame.underlines, size_of(RecordedArray::Underlines));
                reader.array(frame.monochrome, size_of(RecordedArray::MonochromeSprites));
                reader.array(frame.subpixel, size_of(RecordedArray::SubpixelSprites));
                reader.array(frame.polychrome, size_of(RecordedArray::PolychromeSprites));
                reader.array(frame.batches, size_of(RecordedArray::Batches));
                reader.array(frame.fingerprints, size_of(RecordedArray::Fingerprints));
                step.index = recording.frames.size();
                recording.frames.push_back(std::move(frame));
                break;
            }
            default:
                Reader::fail("an event of unknown kind");
        }
        if (!reader.whole()) {
            // A program that ended without closing the file leaves its last event cut: the
            // events before it are whole.
            std::fprintf(stderr,
                         "scroll_replay_floor: the recording is cut inside its last event, which is left out\n");
            if (step.event == RecordedEvent::Tile) recording.tiles.pop_back();
            if (step.event == RecordedEvent::Frame) recording.frames.pop_back();
            break;
        }
        recording.steps.push_back(step);
    }
    return recording;
}

// The scene's fingerprint hash of a record, as the scene computes it when the record is
// inserted: the records are put back in the order they were painted by matching them to
// the recorded fingerprints, so that the scene rebuilt is the one drawn, down to the areas
// the renderer redraws from one frame to the next. A scene that does not come out
// byte for byte the same is counted as such.
std::uint64_t hash_bytes(std::uint64_t hash, const void* data, std::size_t size) {
    constexpr std::uint64_t k = 0x9e3779b97f4a7c15ULL;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * k;
        hash ^= hash >> 32;
    }
    if (i < size) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, size - i);
        hash = (hash ^ word) * k;
        hash ^= hash >> 32;
    }
    return hash;
}

template <typename T>
std::uint64_t record_hash(scene::PrimitiveKind kind, T record) {
    record.order = 0;
    return hash_bytes(0xcbf29ce484222325ULL + static_cast<std::uint64_t>(kind), &record, sizeof record);
}

template <typename T>
bool same_bytes(std::span<const T> a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size_bytes()) == 0);
}

bool same_scene(const scene::Scene& s, const RecordedFrame& f) {
    return same_bytes(s.shadows(), f.shadows) && same_bytes(s.quads(), f.quads) && same_bytes(s.paths(), f.paths) &&
           same_bytes(s.all_path_vertices(), f.path_vertices) && same_bytes(s.underlines(), f.underlines) &&
           same_bytes(s.monochrome_sprites(), f.monochrome) && same_bytes(s.subpixel_sprites(), f.subpixel) &&
           same_bytes(s.polychrome_sprites(), f.polychrome) && same_bytes(s.batches(), f.batches) &&
           same_bytes(s.fingerprints(), f.fingerprints);
}

// Inserts every record of `f` into `out` (cleared for its viewport), in paint order when
// `paint_order` and the fingerprints name every record, else by draw order (which gives
// each the same order again, but other fingerprints).
void insert_records(const RecordedFrame& f, scene::Scene& out, bool paint_order) {
    using scene::PrimitiveKind;
    out.clear(f.viewport);
    struct Ref {
        PrimitiveKind kind;
        std::uint32_t index;
    };
    auto insert = [&](Ref ref) {
        switch (ref.kind) {
            case PrimitiveKind::Shadows:
                out.insert(f.shadows[ref.index]);
                break;
            case PrimitiveKind::Quads:
                out.insert(f.quads[ref.index]);
                break;
            case PrimitiveKind::Underlines:
                out.insert(f.underlines[ref.index]);
                break;
            case PrimitiveKind::MonochromeSprites:
                out.insert(f.monochrome[ref.index]);
                break;
            case PrimitiveKind::SubpixelSprites:
                out.insert(f.subpixel[ref.index]);
                break;
            case PrimitiveKind::PolychromeSprites:
                out.insert(f.polychrome[ref.index]);
                break;
            case PrimitiveKind::Paths: {
                const scene::Path& path = f.paths[ref.index];
                out.insert(path, std::span(f.path_vertices).subspan(path.first_vertex, path.vertex_count));
                break;
            }
            case PrimitiveKind::Surfaces:
                break;
        }
    };
    std::vector<std::pair<std::uint32_t, Ref>> all;  // by draw order
    std::unordered_map<std::uint64_t, std::vector<Ref>> by_hash;
    auto add = [&](PrimitiveKind kind, const auto& records) {
        for (std::uint32_t i = 0; i < records.size(); ++i) {
            all.push_back({records[i].order, {kind, i}});
            if (!paint_order) continue;
            using Record = std::decay_t<decltype(records[i])>;
            if constexpr (std::is_same_v<Record, scene::Path>) {
                scene::Path path = records[i];
                path.first_vertex = 0;
                const auto vertices = std::span(f.path_vertices).subspan(records[i].first_vertex, path.vertex_count);
                by_hash[hash_bytes(record_hash(kind, path), vertices.data(), vertices.size_bytes())].push_back(
                    {kind, i});
            } else {
                by_hash[record_hash(kind, records[i])].push_back({kind, i});
            }
        }
    };
    add(PrimitiveKind::Shadows, f.shadows);
    add(PrimitiveKind::Quads, f.quads);
    add(PrimitiveKind::Paths, f.paths);
    add(PrimitiveKind::Underlines, f.underlines);
    add(PrimitiveKind::MonochromeSprites, f.monochrome);
    add(PrimitiveKind::SubpixelSprites, f.subpixel);
    add(PrimitiveKind::PolychromeSprites, f.polychrome);
    if (paint_order && f.fingerprints.size() == all.size()) {
        std::vector<Ref> order;
        order.reserve(all.size());
        for (const scene::Fingerprint& print : f.fingerprints) {
            auto found = by_hash.find(print.hash);
            if (found == by_hash.end() || found->second.empty()) break;
            // Records of one hash are the same bytes but for their order: any of them will do.
            order.push_back(found->second.back());
            found->second.pop_back();
        }
        if (order.size() == all.size()) {
            for (Ref ref : order) insert(ref);
            out.finish();
            return;
        }
    }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [order, ref] : all) insert(ref);
    out.finish();
}

// The scene of a recorded frame, and whether it is the recorded one byte for byte.
std::pair<scene::Scene, bool> rebuild(const RecordedFrame& f) {
    scene::Scene out;
    insert_records(f, out, true);
    if (same_scene(out, f)) return {std::move(out), true};
    insert_records(f, out, false);
    return {std::move(out), false};
}

struct Blank {
    uikit::Element render(uikit::Window&, uikit::Ctx<Blank>&) { return uikit::Box().size_full(); }
};

// Draws the recording, frame by frame, through the window's renderer.
struct Replay {
    const Recording* recording = nullptr;
    std::vector<scene::Scene> scenes;
    std::size_t next_step = 0;
    std::size_t drawn = 0;
    std::size_t tiles_as_recorded = 0, tiles_other = 0;

    static uikit::AtlasKey key_of(const RecordedTile& tile) {
        uikit::RenderGlyphParams key;
        key.glyph_id = tile.key;
        key.is_emoji = tile.kind == static_cast<std::uint32_t>(renderer::AtlasTextureKind::Polychrome);
        key.subpixel_rendering = tile.kind == static_cast<std::uint32_t>(renderer::AtlasTextureKind::Subpixel);
        return key;
    }

    bool draw_next(uikit::WindowRenderer& inner) {
        uikit::PlatformAtlas* atlas = inner.sprite_atlas();
        while (next_step < recording->steps.size()) {
            const Step& step = recording->steps[next_step++];
            switch (step.event) {
                case RecordedEvent::Tile: {
                    const RecordedTile& tile = recording->tiles[step.index];
                    if (atlas == nullptr) break;
                    auto placed = atlas->get_or_insert_with(
                        key_of(tile),
                        [&]() -> std::expected<std::optional<uikit::GlyphImage>, std::string> { return tile.image; });
                    const bool same = placed && *placed && (*placed)->texture_id == tile.tile.texture_id &&
                                      (*placed)->tile_id == tile.tile.tile_id &&
                                      std::memcmp(&(*placed)->bounds, &tile.tile.bounds, sizeof tile.tile.bounds) == 0;
                    ++(same ? tiles_as_recorded : tiles_other);
                    break;
                }
                case RecordedEvent::Remove:
                    if (atlas != nullptr) {
                        RecordedTile removed;
                        removed.key = step.key;
                        // The kind is part of the key: take away whichever the key was built as.
                        for (std::uint32_t kind = 0; kind < 3; ++kind) {
                            removed.kind = kind;
                            atlas->remove(key_of(removed));
                        }
                    }
                    break;
                case RecordedEvent::Transparent:
                    inner.set_transparent(step.transparent);
                    break;
                case RecordedEvent::Size:
                    break;
                case RecordedEvent::Frame:
                    ++drawn;
                    return inner.draw(scenes[step.index]);
            }
        }
        return false;
    }
    bool finished() const { return drawn >= scenes.size(); }
};

// The window's renderer, handed the recorded scenes in place of the empty page's.
class ReplayRenderer final : public uikit::WindowRenderer {
public:
    ReplayRenderer(std::unique_ptr<uikit::WindowRenderer> inner, Replay& replay)
        : inner_(std::move(inner)), replay_(&replay) {}
    void resize(uikit::Size<float> device_size) override { inner_->resize(device_size); }
    void set_transparent(bool transparent) override { inner_->set_transparent(transparent); }
    bool draw(const scene::Scene&) override { return replay_->draw_next(*inner_); }
    bool take_needs_redraw() override { return inner_->take_needs_redraw(); }
    std::optional<uikit::TimePoint> next_frame_at() const override { return inner_->next_frame_at(); }
    uikit::PlatformAtlas* sprite_atlas() override { return inner_->sprite_atlas(); }
    bool subpixel_text() const override { return inner_->subpixel_text(); }

private:
    std::unique_ptr<uikit::WindowRenderer> inner_;
    Replay* replay_;
};

struct Timing {
    std::vector<double> intervals;  // one a frame, in milliseconds
    std::optional<uikit::TimePoint> last;
};

void schedule(uikit::Window& window, Replay& replay, Timing& timing) {
    window.on_next_frame([&replay, &timing](uikit::Window& win) {
        const uikit::TimePoint now = win.app().now();
        if (timing.last)
            timing.intervals.push_back(std::chrono::duration<double, std::milli>(now - *timing.last).count());
        timing.last = now;
        if (replay.finished()) {
            win.app().quit();
            return;
        }
        schedule(win, replay, timing);
        win.request_frame();
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: scroll_replay_floor RECORDING [LAST]\n");
        return 2;
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
    Recording recording = read_recording(argv[1]);
    if (recording.frames.empty()) Reader::fail("the recording holds no frame");
    Replay replay;
    replay.recording = &recording;
    std::size_t rebuilt = 0;
    for (RecordedFrame& frame : recording.frames) {
        auto [scene, same] = rebuild(frame);
        replay.scenes.push_back(std::move(scene));
        rebuilt += same;
        // Only the scene is drawn: the records read go, halving what the floor keeps.
        frame = {};
    }

    uikit::SdlPlatform::prepare();
    auto platform = uikit::SdlPlatform::create();
    if (!platform) {
        std::fprintf(stderr, "%s\n", platform.error().c_str());
        return 1;
    }
    uikit::App app(std::move(*platform));
    // As the program's measuring harness does: each frame as soon as it can be made.
    app.set_frame_pacing(false);
    auto installed = renderer::install(app);
    if (!installed) {
        std::fprintf(stderr, "%s\n", installed.error().c_str());
        return 1;
    }
    app.set_renderer_factory(
        [inner = renderer::window_renderer_factory(*installed), &replay](uikit::RendererRequest request) mutable
        -> std::expected<std::unique_ptr<uikit::WindowRenderer>, std::string> {
            auto made = inner(std::move(request));
            if (!made) return std::unexpected(made.error());
            return std::make_unique<ReplayRenderer>(std::move(*made), replay);
        });
    Timing timing;
    std::optional<std::string> failure;
    app.run([&](uikit::App& a) {
        uikit::WindowOptions options;
        options.title = "replay floor";
        options.size = recording.size.width > 0 ? recording.size : uikit::Size<float>{1100, 720};
        auto opened = a.open_window<Blank>(options, [](uikit::Window&, uikit::App& app) {
            return app.create<Blank>([](uikit::Ctx<Blank>&) { return Blank{}; });
        });
        if (!opened) {
            failure = opened.error();
            a.quit();
            return;
        }
        uikit::Window* window = a.window(opened->id());
        schedule(*window, replay, timing);
        window->request_frame();
    });
    if (failure) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        return 1;
    }

    std::vector<double> timed = timing.intervals;
    const std::size_t last = argc > 2 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[2]))) : timed.size();
    if (timed.size() > last) timed.erase(timed.begin(), timed.end() - static_cast<std::ptrdiff_t>(last));
    std::printf(
        "replay floor: %zu frames of %.0fx%.0f drawn, %zu of them timed; scenes rebuilt byte for byte: %zu of "
        "%zu; atlas tiles placed as recorded: %zu of %zu\n",
        replay.drawn, static_cast<double>(recording.size.width), static_cast<double>(recording.size.height),
        timed.size(), rebuilt, recording.frames.size(), replay.tiles_as_recorded,
        replay.tiles_as_recorded + replay.tiles_other);
    if (timed.empty()) return 1;
    std::printf("replay floor frames: median %.2f ms, p95 %.2f ms, max %.2f ms\n", bench::percentile(timed, 0.5),
                bench::percentile(timed, 0.95), *std::max_element(timed.begin(), timed.end()));
    return 0;
}
