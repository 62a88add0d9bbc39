#include "renderer/window/present_thread.h"

#include <EGL/egl.h>
#include <GLES3/gl31.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/core.h>

#include "core/log.h"
#include "core/sys/panic.h"
#include "core/sys/thread.h"

namespace quillon::renderer {

namespace {

constexpr std::string_view kLog = "uikit::renderer";

// How long one wait for a frame's drawing may take before it is waited for again; a fence
// that is never signalled shows up as a thread that keeps waiting, never as a torn frame.
constexpr GLuint64 fence_wait_ns = 1'000'000'000;

// How long a thread that puts shared images keeps its context without a frame to read.
constexpr std::chrono::milliseconds context_kept_for{500};
// How long its images keep their memory after the last frame was put.
constexpr std::chrono::milliseconds images_kept_for{500};

// Waits for the drawing context's fence and lets go of it.
void wait_until_drawn(void* drawn) {
    auto fence = static_cast<GLsync>(drawn);
    while (glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, fence_wait_ns) == GL_TIMEOUT_EXPIRED) {
    }
    glDeleteSync(fence);
}

}  // namespace

std::expected<std::unique_ptr<PresentThread>, std::string> PresentThread::start(
    void* display, void* surface, std::function<std::expected<void*, std::string>()> make_context, int swap_interval) {
    std::unique_ptr<PresentThread> thread(new PresentThread(display, surface));
    auto spawned = try_spawn_named_thread("gpu-present",
                                          [&thread = *thread, swap_interval, make_context = std::move(make_context)] {
                                              thread.run(swap_interval, make_context);
                                          });
    if (!spawned) return std::unexpected(spawned.error());
    thread->thread_ = std::move(*spawned);
    return thread;
}

std::expected<std::unique_ptr<PresentThread>, std::string> PresentThread::start_putting(
    void* display, std::function<std::expected<void*, std::string>()> make_context,
    std::unique_ptr<X11SharedImage> image, std::pair<std::int32_t, std::int32_t> first_size) {
    std::unique_ptr<PresentThread> thread(new PresentThread(display, EGL_NO_SURFACE));
    thread->image_ = std::move(image);
    thread->make_context_ = std::move(make_context);
    const bool make_first = first_size.first > 0 && first_size.second > 0;
    if (make_first) thread->image_use_[0] = ImageUse::Making;
    auto spawned =
        try_spawn_named_thread("gpu-present", [&thread = *thread, first_size] { thread.run_putting(first_size); });
    if (!spawned) return std::unexpected(spawned.error());
    thread->thread_ = std::move(*spawned);
    return thread;
}

PresentThread::~PresentThread() {
    if (thread_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            if (queued_) glDeleteSync(static_cast<GLsync>(queued_->drawn));
            queued_.reset();
            queued_image_.reset();
        }
        changed_.notify_all();
        thread_.join();
    }
    if (dropped_) glDeleteSync(static_cast<GLsync>(dropped_));
    if (context_) eglDestroyContext(display_, context_);
}

void PresentThread::die(std::string why) {
    {
        std::lock_guard lock(mutex_);
        failure_ = std::move(why);
        dead_ = true;
        if (queued_) dropped_ = std::exchange(queued_, std::nullopt)->drawn;
    }
    changed_.notify_all();
}

void PresentThread::begin() {
    {
        std::lock_guard lock(mutex_);
        if (begun_) return;
        begun_ = true;
    }
    changed_.notify_all();
}

void PresentThread::run(int swap_interval, const std::function<std::expected<void*, std::string>()>& make_context) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return begun_ || stop_; });
        if (stop_) return;
    }
    auto made = make_context();
    if (!made) return die("no presenting context (" + made.error() + ")");
    context_ = *made;
    if (!eglBindAPI(EGL_OPENGL_ES_API) || !eglMakeCurrent(display_, surface_, surface_, context_))
        return die(fmt::format("cannot make the presenting context current (EGL error {:#06x})", eglGetError()));
    eglSwapInterval(display_, swap_interval);
    GLuint read_framebuffer = 0;
    glGenFramebuffers(1, &read_framebuffer);

    for (;;) {
        Frame frame;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || queued_; });
            if (stop_) break;
            frame = *std::exchange(queued_, std::nullopt);
            showing_ = frame.texture;
            busy_ = true;
        }
        changed_.notify_all();
        show_one(frame, read_framebuffer);
        {
            std::lock_guard lock(mutex_);
            showing_ = 0;
            busy_ = false;
        }
        changed_.notify_all();
    }
    // What is left of the copies belongs to this share group and goes with it.
    for (auto& [texture, fence] : copied_) glDeleteSync(static_cast<GLsync>(fence));
    copied_.clear();
    glDeleteFramebuffers(1, &read_framebuffer);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void PresentThread::show_one(const Frame& frame, unsigned read_framebuffer) {
    wait_until_drawn(frame.drawn);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, frame.width, frame.height, 0, 0, frame.width, frame.height, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    // The drawing side may reuse the texture once the copy has read it.
    GLsync copied = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    const bool swapped = eglSwapBuffers(display_, surface_);
    const EGLint error = swapped ? EGL_SUCCESS : eglGetError();
    // The copy no longer names the texture, which the drawing side may delete.
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    keep_copied(frame.texture, copied);
    if (!swapped) {
        std::lock_guard lock(mutex_);
        failure_ = fmt::format("cannot swap the window surface (EGL error {:#06x})", error);
    }
}

void PresentThread::run_putting(std::pair<std::int32_t, std::int32_t> first_size) {
    // Off the first frame's way to the window: a failure here comes again, and is told,
    // when that frame's image is asked for.
    bool images_held = false;
    if (first_size.first > 0 && first_size.second > 0) {
        images_held = image_->frame(first_size.first, first_size.second, 0).has_value();
        {
            std::lock_guard lock(mutex_);
            image_use_[0] = ImageUse::Free;
        }
        changed_.notify_all();
    }
    GLuint read_framebuffer = 0;
    for (;;) {
        std::optional<QueuedImage> image;
        std::optional<Frame> frame;
        bool make = false;
        bool release_images = false;
        std::optional<QueuedImage> made_ahead;
        {
            std::unique_lock lock(mutex_);
            const auto make_wanted = [&] { return context_wanted_ && !context_ && !context_failed_; };
            const auto drop_wanted = [&] { return !context_wanted_ && context_ && !queued_; };
            const auto asked = [&] {
                return stop_ || queued_image_ || queued_ || image_wanted_ || make_wanted() || drop_wanted();
            };
            if (context_) {
                // Frames that stopped coming for a while are no longer one after another.
                if (!changed_.wait_for(lock, context_kept_for, asked)) context_wanted_ = false;
            } else if (images_held) {
                // The server has read every image put, and the next frame is read whole
                // into one: a while after the last, they give their memory back.
                release_images = !changed_.wait_for(lock, images_kept_for, asked);
            } else {
                changed_.wait(lock, asked);
            }
            if (stop_) break;
            if (queued_image_) {
                image = std::exchange(queued_image_, std::nullopt);
                image_use_[image->index] = ImageUse::Putting;
                busy_ = true;
            } else if (queued_) {
                frame = std::exchange(queued_, std::nullopt);
                showing_ = frame->texture;
                busy_ = true;
            } else if (image_wanted_) {
                made_ahead = ahead_image();
            } else if (!release_images) {
                make = make_wanted();
            }
        }
        if (made_ahead) {
            make_ahead(*made_ahead);
            images_held = true;
        } else if (image) {
            put_image(*image);
            images_held = true;
        } else if (frame) {
            changed_.notify_all();
            read_and_put(*frame, read_framebuffer);
            images_held = true;
        } else if (release_images) {
            let_go_of_idle_images();
            images_held = false;
        } else if (make) {
            auto made = make_context_();
            const bool current = made && eglBindAPI(EGL_OPENGL_ES_API) &&
                                 eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, *made);
            if (current) glGenFramebuffers(1, &read_framebuffer);
            if (made && !current) eglDestroyContext(display_, *made);
            // Without one the drawing side goes on reading every frame itself.
            std::lock_guard lock(mutex_);
            context_ = current ? *made : nullptr;
            context_failed_ = !current;
        } else if (context_) {
            // Only this thread sets the context: no frame came while it was kept.
            let_go_of_context(read_framebuffer);
            {
                std::lock_guard lock(mutex_);
                context_ = nullptr;
            }
            // As long after the last frame as the images wait.
            let_go_of_idle_images();
            images_held = false;
        }
        changed_.notify_all();
    }
    if (context_) let_go_of_context(read_framebuffer);
    context_ = nullptr;
}

void PresentThread::let_go_of_context(unsigned& read_framebuffer) {
    // What is left of the copies belongs to the share group; every read they follow has
    // ended, as reading waits for it.
    std::vector<std::pair<unsigned, void*>> copied;
    {
        std::lock_guard lock(mutex_);
        copied = std::exchange(copied_, {});
    }
    for (auto& [texture, fence] : copied) glDeleteSync(static_cast<GLsync>(fence));
    glDeleteFramebuffers(1, &read_framebuffer);
    read_framebuffer = 0;
    void* context = context_;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(display_, context);
}

void PresentThread::put_image(const QueuedImage& image) {
    auto put = image_->put(image.width, image.height, image.index);
    std::lock_guard lock(mutex_);
    image_use_[image.index] = ImageUse::Free;
    busy_ = false;
    if (!put) failure_ = put.error();
}

void PresentThread::read_and_put(const Frame& frame, unsigned read_framebuffer) {
    wait_until_drawn(frame.drawn);
    std::size_t index = 0;
    {
        std::lock_guard lock(mutex_);
        index = free_image();
        image_use_[index] = ImageUse::Filling;
    }
    auto memory = image_->frame(frame.width, frame.height, index);
    if (memory) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read_framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame.texture, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, frame.width, frame.height, GL_RGBA, GL_UNSIGNED_BYTE, memory->data());
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    }
    // Reading waited for the texture: it is free while the server copies the image.
    keep_copied(frame.texture, glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
    {
        std::lock_guard lock(mutex_);
        showing_ = 0;
        image_use_[index] = ImageUse::Putting;
    }
    changed_.notify_all();
    if (memory) return put_image({index, frame.width, frame.height});
    std::lock_guard lock(mutex_);
    image_use_[index] = ImageUse::Free;
    busy_ = false;
    failure_ = memory.error();
}

std::size_t PresentThread::free_image() const {
    // The thread fills or puts at most one image and the drawing side at most one.
    std::optional<std::size_t> free;
    for (std::size_t i = 0; i < image_use_.size(); ++i) {
        if (image_use_[i] != ImageUse::Free) continue;
        if (!free || (!image_->has_memory(*free) && image_->has_memory(i))) free = i;
    }
    if (!free) panic("no shared image is free to fill");
    return *free;
}

void PresentThread::want_context(bool wanted) {
    {
        std::lock_guard lock(mutex_);
        if (context_wanted_ == wanted) return;
        context_wanted_ = wanted;
    }
    changed_.notify_all();
}

bool PresentThread::reads_textures() {
    std::lock_guard lock(mutex_);
    return context_wanted_ && context_;
}

bool PresentThread::images_free_without_memory() const {
    for (std::size_t i = 0; i < image_use_.size(); ++i)
        if (image_use_[i] != ImageUse::Free || image_->has_memory(i)) return false;
    return true;
}

void PresentThread::make_image_ahead(std::int32_t width, std::int32_t height) {
    {
        std::lock_guard lock(mutex_);
        if (!image_ || image_wanted_ || !images_free_without_memory()) return;
        image_wanted_ = {width, height};
    }
    changed_.notify_all();
}

std::optional<PresentThread::QueuedImage> PresentThread::ahead_image() {
    const auto [width, height] = *std::exchange(image_wanted_, std::nullopt);
    if (!images_free_without_memory()) return std::nullopt;
    image_use_[0] = ImageUse::Making;
    return QueuedImage{0, width, height};
}

void PresentThread::make_ahead(const QueuedImage& wanted) {
    // A failure comes again, and is told, when the frame's image is asked for.
    if (image_->frame(wanted.width, wanted.height, wanted.index))
        QLOG_DEBUG(kLog, "The shared image for the frame being drawn was made beside it");
    {
        std::lock_guard lock(mutex_);
        image_use_[wanted.index] = ImageUse::Free;
    }
    changed_.notify_all();
}

std::optional<PresentThread::Image> PresentThread::image_to_fill(std::int32_t width, std::int32_t height) {
    std::size_t index = 0;
    {
        std::unique_lock lock(mutex_);
        // Not made ahead now: this call makes it.
        image_wanted_.reset();
        // Making the first image's memory is not waiting for the display, and a second
        // image made meanwhile would keep a window's worth of memory until the window is
        // still.
        changed_.wait(lock, [&] { return std::ranges::find(image_use_, ImageUse::Making) == image_use_.end(); });
        if (queued_image_) {
            index = std::exchange(queued_image_, std::nullopt)->index;
        } else {
            index = free_image();
        }
        image_use_[index] = ImageUse::Filling;
    }
    auto memory = image_->frame(width, height, index);
    if (!memory) {
        {
            std::lock_guard lock(mutex_);
            image_use_[index] = ImageUse::Free;
            failure_ = memory.error();
        }
        changed_.notify_all();
        return std::nullopt;
    }
    return Image{index, *memory};
}

void PresentThread::put(const Image& image, std::int32_t width, std::int32_t height) {
    {
        std::lock_guard lock(mutex_);
        // Only the newest frame is worth showing.
        if (queued_) glDeleteSync(static_cast<GLsync>(std::exchange(queued_, std::nullopt)->drawn));
        image_use_[image.index] = ImageUse::Queued;
        queued_image_ = QueuedImage{image.index, width, height};
    }
    changed_.notify_all();
}

std::size_t PresentThread::let_go_of_idle_images() {
    std::vector<std::size_t> spares;
    std::size_t kept = 0;
    {
        std::lock_guard lock(mutex_);
        if (!image_) return 0;
        for (std::size_t i = 0; i < image_use_.size(); ++i) {
            if (!image_->has_memory(i) && image_use_[i] == ImageUse::Free) continue;
            if (image_use_[i] != ImageUse::Free) {
                ++kept;
                continue;
            }
            image_use_[i] = ImageUse::Filling;
            spares.push_back(i);
        }
    }
    for (std::size_t i : spares) image_->let_go(i);
    {
        std::lock_guard lock(mutex_);
        for (std::size_t i : spares) image_use_[i] = ImageUse::Free;
    }
    changed_.notify_all();
    return kept;
}

void PresentThread::keep_copied(unsigned texture, void* copied) {
    std::lock_guard lock(mutex_);
    auto kept = std::find_if(copied_.begin(), copied_.end(), [&](const auto& entry) { return entry.first == texture; });
    if (kept != copied_.end()) {
        glDeleteSync(static_cast<GLsync>(kept->second));
        kept->second = copied;
    } else {
        copied_.emplace_back(texture, copied);
    }
}

void PresentThread::show(unsigned texture, void* drawn, std::int32_t width, std::int32_t height) {
    {
        std::unique_lock lock(mutex_);
        if (image_) {
            // Nothing paces shared images: only the newest frame is worth showing.
            if (queued_) glDeleteSync(static_cast<GLsync>(std::exchange(queued_, std::nullopt)->drawn));
            if (queued_image_) image_use_[std::exchange(queued_image_, std::nullopt)->index] = ImageUse::Free;
        }
        changed_.wait(lock, [&] { return !queued_ || dead_; });
        if (dead_) {
            if (drawn) glDeleteSync(static_cast<GLsync>(drawn));
            return;
        }
        queued_ = Frame{texture, drawn, width, height};
    }
    changed_.notify_all();
}

std::optional<std::size_t> PresentThread::first_free(std::span<const unsigned> textures) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i] != showing_ && (!queued_ || queued_->texture != textures[i])) return i;
    return std::nullopt;
}

void* PresentThread::wait_free(unsigned texture) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return dead_ || (showing_ != texture && (!queued_ || queued_->texture != texture)); });
    auto kept = std::find_if(copied_.begin(), copied_.end(), [&](const auto& entry) { return entry.first == texture; });
    if (kept == copied_.end()) return nullptr;
    void* fence = kept->second;
    copied_.erase(kept);
    return fence;
}

void PresentThread::wait_shown() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return dead_ || (!busy_ && !queued_ && !queued_image_); });
}

std::optional<std::string> PresentThread::take_failure() {
    std::lock_guard lock(mutex_);
    // Called where the drawing context is current.
    if (dropped_) glDeleteSync(static_cast<GLsync>(std::exchange(dropped_, nullptr)));
    return std::exchange(failure_, std::nullopt);
}

bool PresentThread::dead() {
    std::lock_guard lock(mutex_);
    return dead_;
}

}  // namespace quillon::renderer
