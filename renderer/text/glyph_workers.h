#pragma once

// Private to the text system: a batch of glyphs rasterised on several threads at once.
// Each thread has a FreeType library and faces of its own, opened from the same font
// bytes as the text system's faces, so a glyph comes out as one thread would make it.
// Between batches the same threads share out other work of the text system (shaping).

#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

#include "renderer/text/text_state.h"

namespace quillon::renderer {

struct GlyphJob {
    uikit::RenderGlyphParams params;
    FaceId face = 0;
    // The face's font file as the font database holds it (WOFF too: the helpers unpack it
    // once between them).
    FontFile file;
    std::uint32_t index = 0;  // the face within the file
};

class GlyphWorkers {
public:
    // A pool of `helpers` threads; fewer when the system refuses some.
    explicit GlyphWorkers(unsigned helpers);
    ~GlyphWorkers();
    GlyphWorkers(const GlyphWorkers&) = delete;
    GlyphWorkers& operator=(const GlyphWorkers&) = delete;

    std::size_t helpers() const { return threads_.size(); }

    // Starts rasterising `jobs` on the helpers and returns at once; `finish` waits for the
    // batch and hands its jobs back with one result each, in order. One caller, and one
    // batch at a time: `start` finishes the batch under way first, dropping its results.
    void start(std::vector<GlyphJob> jobs);
    bool started() const { return started_; }
    struct Batch {
        std::vector<GlyphJob> jobs;
        std::vector<std::expected<RasterizedGlyph, uikit::TextError>> results;
    };
    using Rasterize = std::function<std::expected<RasterizedGlyph, uikit::TextError>(const GlyphJob&)>;
    // `help`, when given, makes on the caller's thread the jobs no helper has begun yet,
    // instead of waiting for them.
    Batch finish(const Rasterize& help = {});

    // Calls `work(i)` for every i below `count`, on the helpers and on the caller's
    // thread, and returns once every call has returned. Not while a batch is started.
    void run(std::size_t count, const std::function<void(std::size_t)>& work);

    // Has every helper open these faces (a job's face, file and index; its glyph is not
    // used) and load a letter of each, between batches: a face's first glyph on a thread
    // costs far more than the rest.
    void warm(std::vector<GlyphJob> faces);
    // Has one helper shape a letter with each of these faces, between batches: HarfBuzz
    // builds a face's lookup tables the first time it shapes with it, which would
    // otherwise fall to the first frame that shows text in that face.
    void warm_shaping(std::vector<std::shared_ptr<FontHandle>> faces);

private:
    class Faces;
    // The unpacked file of a WOFF face, made by `make` for the first helper that asks.
    FontFile unpacked(FaceId face, const std::function<FontFile()>& make);
    // Makes the batch's jobs that nobody has taken yet, one at a time.
    void take_jobs(const Rasterize& make);
    // Does the calls of `run` that nobody has taken yet, one at a time.
    void take_tasks();
    // Lets no more helpers join the batch or work under way, and waits for those on it.
    void close();
    void serve(Faces& faces);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::uint64_t batch_ = 0;
    bool open_ = false;       // helpers may still join the batch or work under way
    std::size_t active_ = 0;  // helpers on it
    bool stopping_ = false;
    // The batch under way: set under `mutex_` before `batch_` moves on, and read by the
    // caller again only once it is closed and every helper on it is done.
    Batch batch_data_;
    std::atomic<std::size_t> next_{0};
    // The work of `run` under way instead of a batch, set and read like `batch_data_`.
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t task_count_ = 0;
    bool started_ = false;                                   // the caller's alone
    std::vector<GlyphJob> warm_;                             // only grows; each helper goes through it at its pace
    std::vector<std::shared_ptr<FontHandle>> warm_shaping_;  // only grows, taken in turn
    std::size_t shaping_warmed_ = 0;
    std::mutex files_mutex_;
    std::unordered_map<FaceId, FontFile> unpacked_;

    std::vector<std::unique_ptr<Faces>> helper_faces_;
    std::vector<std::thread> threads_;
};

// Helper threads worth starting on this machine: one fewer than its cores, at most three.
// Each helper keeps FreeType faces and a heap of its own (about a megabyte); more than
// three make a window's glyphs no sooner than the frame needs them.
unsigned glyph_helper_count();

}  // namespace quillon::renderer
