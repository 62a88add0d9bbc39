/*
 * Runs a small pool of helper threads that shares out one set of numbered work at a time, either
 * glyphs to rasterise or calls of a function, and warms up fonts in between. The caller publishes
 * the work under `mutex_` and moves `batch_` on; a helper that sees a new number joins while the
 * work is still open, and threads claim indices from the atomic `next_`, so no two get the same
 * one. Closing the work bars further helpers and waits for `active_` to fall to zero, after which
 * the caller may touch the shared data again. FreeType objects stay with one thread, while
 * unpacked font files are shared under a separate lock.
 */
#include "renderer/text/glyph_workers.h"

#include <ft2build.h>
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_map>
#include <utility>

#include "core/log.h"
#include "core/sys/thread.h"

namespace quillon::renderer {

namespace {

constexpr auto kLog = "renderer::text";

// Shapes "a" with the face's shaping font, which any thread may use, as lines are shaped.
// (Guessing the buffer's language would read HarfBuzz's default one, whose first use is
// not safe on several threads.)
void shape_a_letter(FontHandle& face) {
    static const hb_language_t english = hb_language_from_string("en-US", -1);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, "a", 1, 0, 1);
    hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
    hb_buffer_set_script(buffer, HB_SCRIPT_LATIN);
    hb_buffer_set_language(buffer, english);
    hb_shape(face.hb(), buffer, nullptr, 0);
    hb_buffer_destroy(buffer);
}

}  // namespace

// One thread's FreeType library and the faces it has opened, by face id (never reused).
class GlyphWorkers::Faces {
public:
    explicit Faces(GlyphWorkers& pool) : pool_(&pool) {
        if (FT_Init_FreeType(&library_) != 0) library_ = nullptr;
    }
    ~Faces() {
        // FT_Done_FreeType also discards the library's remaining faces, so the handles must go
        // first, while the library they came from still exists.
        handles_.clear();
        if (library_) FT_Done_FreeType(library_);
    }
    Faces(const Faces&) = delete;
    Faces& operator=(const Faces&) = delete;

    FontHandle* handle(const GlyphJob& job) {
        if (auto it = handles_.find(job.face); it != handles_.end()) return it->second.handle.get();
        if (!library_ || !job.file) return nullptr;
        // When unpacking yields nothing, `file` keeps the packed bytes and FreeType is tried on
        // those.
        FontFile file = job.file;
        // Each helper would otherwise keep a copy of its own of every WOFF font unpacked.
        if (is_packed_font(*file))
            if (auto unpacked = pool_->unpacked(job.face, [&] { return unpack_font(library_, *job.file, job.index); }))
                file = std::move(unpacked);
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library_, file->data(), static_cast<FT_Long>(file->size()),
                               static_cast<FT_Long>(job.index), &face) != 0)
            return nullptr;
        // Stored only once the face has opened: a failure leaves no entry, so the next job for
        // this face tries again.
        Entry& entry = handles_[job.face];
        entry.file = std::move(file);
        entry.handle = std::make_unique<FontHandle>(face, job.face);
        return entry.handle.get();
    }

    void warm(const GlyphJob& job) {
        FontHandle* opened = handle(job);
        if (!opened) return;
        FT_Face face = opened->ft();
        // Sizes are in 1/64 point, so 13 * 64 at 72 dpi is 13 pixels. Faces without outlines are
        // left alone.
        if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, 13 * 64, 72, 72) != 0) return;
        opened->char_size = -1;
        if (const FT_UInt a = FT_Get_Char_Index(face, 'a'); a != 0)
            (void)FT_Load_Glyph(face, a, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP);
    }

private:
    // Members are destroyed in reverse order, so `handle` goes before the bytes FreeType reads
    // from; keep them in this order.
    struct Entry {
        FontFile file;  // outlives its face
        std::unique_ptr<FontHandle> handle;
    };
    GlyphWorkers* pool_;
    FT_Library library_ = nullptr;
    std::unordered_map<FaceId, Entry> handles_;
};

GlyphWorkers::GlyphWorkers(unsigned helpers) {
    for (unsigned i = 0; i < helpers; ++i) {
        auto faces = std::make_unique<Faces>(*this);
        // The raw pointer stays good while `helper_faces_` grows, since the vector moves the
        // owning pointers and not the objects.
        auto thread = try_spawn_named_thread("glyph-raster", [this, f = faces.get()] { serve(*f); });
        if (!thread) {
            QLOG_DEBUG(kLog, "only {} of {} glyph helpers could be started: {}", i, helpers, thread.error());
            break;
        }
        helper_faces_.push_back(std::move(faces));
        threads_.push_back(std::move(*thread));
    }
}

GlyphWorkers::~GlyphWorkers() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a helper between testing its condition and falling asleep
        // cannot miss it.
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void GlyphWorkers::take_jobs(const Rasterize& make) {
    for (;;) {
        // Relaxed order is enough to hand out distinct indices; the jobs themselves were published
        // through `mutex_`. With 3 jobs the threads draw 0, 1 and 2, and whoever draws 3 or more
        // stops.
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= batch_data_.jobs.size()) return;
        batch_data_.results[i] = make(batch_data_.jobs[i]);
    }
}

void GlyphWorkers::take_tasks() {
    for (;;) {
        const std::size_t i = next_.fetch_add(1, std::memory_order_relaxed);
        if (i >= task_count_) return;
        (*task_)(i);
    }
}

void GlyphWorkers::serve(Faces& faces) {
    // `seen` is the last batch this helper looked at, and `warmed` its own place in `warm_`; the
    // place in `warm_shaping_` is shared, so one helper serves each of those faces.
    std::uint64_t seen = 0;
    std::size_t warmed = 0;
    for (;;) {
        bool tasks = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] {
                return stopping_ || batch_ != seen || warmed < warm_.size() || shaping_warmed_ < warm_shaping_.size();
            });
            if (stopping_) return;
            if (batch_ == seen) {
                // Between batches: one face at a time, so that a batch never waits long.
                if (shaping_warmed_ < warm_shaping_.size()) {
                    std::shared_ptr<FontHandle> face = warm_shaping_[shaping_warmed_++];
                    lock.unlock();
                    shape_a_letter(*face);
                    continue;
                }
                // Copied, because `warm` may grow the vector and move its elements while the face
                // is opened without the lock.
                const GlyphJob job = warm_[warmed++];
                lock.unlock();
                faces.warm(job);
                continue;
            }
            // Noted before the test of `open_`: otherwise a helper that came too late would find
            // its wait condition still true and spin.
            seen = batch_;
            // Work the caller has closed is done: it waits only for the helpers at work.
            if (!open_) continue;
            ++active_;
            tasks = task_ != nullptr;
        }
        if (tasks) {
            take_tasks();
        } else {
            take_jobs([&](const GlyphJob& job) -> std::expected<RasterizedGlyph, uikit::TextError> {
                FontHandle* handle = faces.handle(job);
                if (!handle) return std::unexpected(uikit::TextError{"the font could not be opened again"});
                return rasterize_with(*handle, job.params);
            });
        }
        std::lock_guard lock(mutex_);
        if (--active_ == 0) done_.notify_all();
    }
}

void GlyphWorkers::close() {
    std::unique_lock lock(mutex_);
    // No helper joins after this, and those at work end before the caller goes on.
    open_ = false;
    done_.wait(lock, [&] { return active_ == 0; });
}

void GlyphWorkers::start(std::vector<GlyphJob> jobs) {
    if (started_) (void)finish();
    {
        std::lock_guard lock(mutex_);
        // Filled in beforehand, so that a job nobody takes, as with no helpers and no `help`,
        // still has an error for a result. Sized before `jobs` is moved from.
        batch_data_.results.assign(jobs.size(), std::unexpected(uikit::TextError{"the glyph was not rasterised"}));
        batch_data_.jobs = std::move(jobs);
        next_.store(0, std::memory_order_relaxed);
        open_ = true;
        ++batch_;
    }
    started_ = true;
    wake_.notify_all();
}

GlyphWorkers::Batch GlyphWorkers::finish(const Rasterize& help) {
    started_ = false;
    if (help) {
        take_jobs(help);
    } else if (!threads_.empty()) {
        // The helpers make every glyph: wait until they have taken them all.
        std::unique_lock lock(mutex_);
        // `active_` alone would not do: it is also zero before the first helper wakes, and closing
        // then would leave the jobs undone.
        done_.wait(lock,
                   [&] { return active_ == 0 && next_.load(std::memory_order_relaxed) >= batch_data_.jobs.size(); });
    }
    close();
    return std::exchange(batch_data_, {});
}

void GlyphWorkers::run(std::size_t count, const std::function<void(std::size_t)>& work) {
    if (started_) (void)finish();
    {
        std::lock_guard lock(mutex_);
        task_ = &work;
        task_count_ = count;
        next_.store(0, std::memory_order_relaxed);
        open_ = true;
        ++batch_;
    }
    wake_.notify_all();
    // The caller takes its share, so all the calls are made even when there are no helpers.
    take_tasks();
    close();
    std::lock_guard lock(mutex_);
    // Cleared before the next `start`, since helpers tell a glyph batch by a null `task_`; the
    // function itself belongs to the caller.
    task_ = nullptr;
    task_count_ = 0;
}

FontFile GlyphWorkers::unpacked(FaceId face, const std::function<FontFile()>& make) {
    {
        std::lock_guard lock(files_mutex_);
        if (auto it = unpacked_.find(face); it != unpacked_.end()) return it->second;
    }
    // Made outside the lock, so that unpacking one font does not hold up helpers asking for
    // another.
    auto made = make();
    if (!made) return nullptr;
    // Two helpers may unpack one face at once: the first one kept serves both.
    std::lock_guard lock(files_mutex_);
    return unpacked_.emplace(face, std::move(made)).first->second;
}

void GlyphWorkers::warm_shaping(std::vector<std::shared_ptr<FontHandle>> faces) {
    {
        std::lock_guard lock(mutex_);
        warm_shaping_.insert(warm_shaping_.end(), std::make_move_iterator(faces.begin()),
                             std::make_move_iterator(faces.end()));
    }
    wake_.notify_all();
}

void GlyphWorkers::warm(std::vector<GlyphJob> faces) {
    {
        std::lock_guard lock(mutex_);
        warm_.insert(warm_.end(), std::make_move_iterator(faces.begin()), std::make_move_iterator(faces.end()));
    }
    wake_.notify_all();
}

unsigned glyph_helper_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    // One core gives 0, two give 1 and eight give 3; a count of 0, meaning unknown, also gives 0.
    return cores > 1 ? std::min(cores - 1, 3u) : 0;
}

}  // namespace quillon::renderer
