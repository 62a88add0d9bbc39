#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "renderer/window/x11_image.h"

// Showing a window's finished frames from a thread of its own. On a software rasteriser a
// swap copies the whole image to the display server, which takes about as long as drawing
// a frame does; on this thread it overlaps the drawing of the next frame. Frames are either
// swapped or put into the window through X11 shared images.
//
// To swap, the thread needs a context of its own, in the drawing context's share group:
// eglSwapBuffers swaps the surface current on the calling thread, with a context current
// there too. Current with the window's surface, it copies each finished frame's texture to
// the surface and swaps.
//
// Shared images need no GL on the thread as such: the drawing side can read a finished
// frame into an image itself, where its context is current, and the thread then only turns
// it into the window's layout and puts it, waiting for the server. That is how a still
// window's next frame goes, and it costs no context, which a software rasteriser keeps a
// few megabytes of state for. But reading on the drawing side waits there until the frame
// is drawn, and a software rasteriser's context reading its last frame also waits for the
// one it draws next: frames that come one after another would no longer overlap. While
// they do, the thread has a context of its own again and reads the frames' textures
// itself, as a swapping thread does; once they stop, it lets go of it.
namespace quillon::renderer {

class PresentThread {
public:
    // Frames swapped on `surface`. Once begin() was called, makes its context on the new
    // thread with `make_context` (an EGLContext sharing the drawing context's objects, the
    // thread's to keep) and makes it current with `surface` there, while the caller goes
    // on: making a context takes a software rasteriser about as long as the rest of opening
    // a window. When that fails the thread ends, take_failure() tells why and dead() is
    // true; what is queued meanwhile is dropped. Answers a failure only when no thread
    // could be started.
    static std::expected<std::unique_ptr<PresentThread>, std::string> start(
        void* display, void* surface, std::function<std::expected<void*, std::string>()> make_context,
        int swap_interval);
    // Frames put into the window through `image`, whose first image the thread makes for
    // frames of `first_size` as soon as it runs. The thread makes a context with
    // `make_context` (as start's) only while want_context() asks for one, on `display`.
    // Answers a failure only when no thread could be started.
    static std::expected<std::unique_ptr<PresentThread>, std::string> start_putting(
        void* display, std::function<std::expected<void*, std::string>()> make_context,
        std::unique_ptr<X11SharedImage> image, std::pair<std::int32_t, std::int32_t> first_size);
    // Drops what is queued, lets the frame being shown finish, and stops.
    ~PresentThread();
    PresentThread(const PresentThread&) = delete;
    PresentThread& operator=(const PresentThread&) = delete;

    // Lets a swapping thread make its context; from the thread that draws, once the
    // drawing context is current there. Making a context holds the EGL display, so until
    // then that thread's and the caller's eglMakeCurrent would wait for it. Later calls do
    // nothing, and so does every call when frames go into shared images.
    void begin();
    // Queues a frame: `texture` of this size, to be read once `drawn` (a GL fence of the
    // drawing context, flushed) is signalled. To swap, waits while a frame is still queued
    // from before, as the swap interval asks; with shared images (only while
    // reads_textures()), drops that frame, as nothing paces them.
    void show(unsigned texture, void* drawn, std::int32_t width, std::int32_t height);
    // The first of `textures` that is neither queued nor being shown, if any; it stays so
    // until the caller queues it.
    std::optional<std::size_t> first_free(std::span<const unsigned> textures);
    // Waits until `texture` is neither queued nor being shown. Answers the fence after
    // which the drawing context may draw into it again (the caller waits on it and deletes
    // it), or null.
    void* wait_free(unsigned texture);

    // A shared image's memory for a frame of this size, for the drawing side to write the
    // frame into and then give to put(); the image is the caller's until then. Never the
    // one being put: a frame still queued is dropped and its image written again, as only
    // the newest is worth showing, and drawing need not wait for the display. The second
    // image gets memory only when the first is being put. None when the memory cannot be
    // made; take_failure() tells why.
    struct Image {
        std::size_t index = 0;
        std::span<std::uint8_t> memory;
    };
    std::optional<Image> image_to_fill(std::int32_t width, std::int32_t height);
    // From the drawing side as it begins a frame it will read itself: when no free image
    // has memory (they gave it back while nothing was drawn), the thread makes one's now,
    // while the frame is drawn, rather than image_to_fill once it is.
    void make_image_ahead(std::int32_t width, std::int32_t height);
    // Queues the frame written into the image, of this size.
    void put(const Image& image, std::int32_t width, std::int32_t height);
    // Whether the thread should have a context to read frames' textures with; from the
    // drawing side, true while frames come one after another. The thread lets go of it
    // again on its own once no frame came for a while, and then wants none until asked.
    void want_context(bool wanted);
    // Whether frames go to the thread as textures (show()) rather than filled images (put()).
    bool reads_textures();
    // From the drawing side once the window is still, and on the thread half a second after
    // the last frame was put: gives back the memory of the images other than one queued or
    // being put, if any. The server has read an image put before,
    // and the next frame is read whole into one, which then has memory again: a window's
    // worth less while nothing is drawn, for a new image to map at the next frame. Answers
    // how many keep their memory.
    std::size_t let_go_of_idle_images();

    // Waits until every queued frame is on the window.
    void wait_shown();
    // The failure of a swap or put since the last call, if any, or the thread's own.
    std::optional<std::string> take_failure();
    // Whether the thread could not make its context and shows nothing.
    bool dead();
    bool puts_shared_images() const { return image_ != nullptr; }

private:
    struct Frame {
        unsigned texture = 0;
        void* drawn = nullptr;
        std::int32_t width = 0, height = 0;
    };
    // Who has a shared image.
    enum class ImageUse : std::uint8_t { Free, Making, Filling, Queued, Putting };
    struct QueuedImage {
        std::size_t index = 0;
        std::int32_t width = 0, height = 0;
    };
    PresentThread(void* display, void* surface) : display_(display), surface_(surface) {}
    void run(int swap_interval, const std::function<std::expected<void*, std::string>()>& make_context);
    void run_putting(std::pair<std::int32_t, std::int32_t> first_size);
    void put_image(const QueuedImage& image);
    // Reads the frame into an image and puts it in the window; the texture is free as soon
    // as it is read.
    void read_and_put(const Frame& frame, unsigned read_framebuffer);
    void let_go_of_context(unsigned& read_framebuffer);
    // With the lock held: the image to fill next.
    std::size_t free_image() const;
    // With the lock held: whether every image is free and has no memory.
    bool images_free_without_memory() const;
    // Under the lock, on the thread: the image to make memory for as make_image_ahead asked,
    // marked as being made; none when a free image has memory by now.
    std::optional<QueuedImage> ahead_image();
    void make_ahead(const QueuedImage& wanted);
    // Without a context: says why, and lets go of what was queued.
    void die(std::string why);
    void show_one(const Frame& frame, unsigned read_framebuffer);
    // Hands `texture` back, to be drawn into again once `copied` is signalled.
    void keep_copied(unsigned texture, void* copied);

    void* display_;
    void* surface_;
    // Made on the thread; destroyed once it ended, or, for shared images, once it is no
    // longer wanted.
    void* context_ = nullptr;
    std::unique_ptr<X11SharedImage> image_;
    std::function<std::expected<void*, std::string>()> make_context_;  // for shared images
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Frame> queued_;
    unsigned showing_ = 0;  // the texture being copied, 0 for none
    bool busy_ = false;     // a frame is on its way to the window
    // Per texture, the fence after its last copy; handed to the drawing side by wait_free.
    std::vector<std::pair<unsigned, void*>> copied_;
    std::array<ImageUse, X11SharedImage::kImages> image_use_{};
    std::optional<QueuedImage> queued_image_;
    std::optional<std::pair<std::int32_t, std::int32_t>> image_wanted_;  // see make_image_ahead
    bool context_wanted_ = false;
    bool context_failed_ = false;
    std::optional<std::string> failure_;
    bool begun_ = false;
    bool stop_ = false;
    bool dead_ = false;
    // The fence of a frame queued as the thread died, deleted by the drawing side.
    void* dropped_ = nullptr;
};

}  // namespace quillon::renderer
