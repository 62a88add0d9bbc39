#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

// Putting finished frames into an X11 window through shared memory images, on a connection
// of its own. A software rasteriser's swap sends the whole frame over the socket; with the
// image in shared memory the server copies it from there instead. There are two images, so
// that one can be written while the server copies the other; each has memory only once a
// frame was first written there.
namespace quillon::renderer {

class X11SharedImage {
public:
    // Connects to the display `xlib_display` (an Xlib Display*) names, for `window`. Fails
    // when the server offers no shared memory images passed as file descriptors, or the
    // window's pixels are not 32-bit RGB in this machine's byte order.
    static std::expected<std::unique_ptr<X11SharedImage>, std::string> open(void* xlib_display, std::uint32_t window);
    ~X11SharedImage();
    X11SharedImage(const X11SharedImage&) = delete;
    X11SharedImage& operator=(const X11SharedImage&) = delete;

    static constexpr std::size_t kImages = 2;

    // Memory of image `image` for a frame of this size, made larger when it must be: RGBA
    // rows with the bottom one first, as OpenGL reads a framebuffer. Different images may
    // be used from different threads at once, one image from one thread at a time.
    std::expected<std::span<std::uint8_t>, std::string> frame(std::int32_t width, std::int32_t height,
                                                              std::size_t image = 0);
    // Puts the frame written there into the window, top left, and returns once the server
    // has read it. The memory holds the window's pixel layout afterwards.
    std::expected<void, std::string> put(std::int32_t width, std::int32_t height, std::size_t image = 0);
    // Gives the image's memory back; the next frame written there makes it again.
    void let_go(std::size_t image);
    bool has_memory(std::size_t image) const { return images_[image].pixels != nullptr; }

private:
    X11SharedImage() = default;

    struct Connection;
    struct Image {
        std::uint32_t segment = 0;
        std::uint8_t* pixels = nullptr;
        std::size_t capacity = 0;
    };
    std::unique_ptr<Connection> x_;
    std::uint32_t window_ = 0;
    std::uint32_t gc_ = 0;
    std::uint8_t depth_ = 0;
    bool swap_red_blue_ = false;
    std::array<Image, kImages> images_{};
};

}  // namespace quillon::renderer
