/*
 * Shows frames in an X11 window by writing them into memory that the X server maps too, over an
 * XCB connection separate from the caller's Xlib one. open checks the server and the window's
 * pixel layout and makes the graphics context; frame hands out the memory of one image slot, and
 * put converts its rows in place and has the server copy them. put accepts a slot only after frame
 * has given it enough memory. The slots share the connection, graphics context, depth and red-blue
 * setting, which stay fixed once open has succeeded.
 */
#include "renderer/window/x11_image.h"

#include <X11/Xlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/core.h>

namespace quillon::renderer {

namespace {

// Green and the top byte stay where they are while the lowest and third bytes trade places:
// 0x11223344 becomes 0x11443322. Applying it twice gives the pixel back.
std::uint32_t red_blue_swapped(std::uint32_t pixel) {
    return (pixel & 0xff00ff00u) | ((pixel >> 16) & 0xffu) | ((pixel & 0xffu) << 16);
}

// Turns bottom-up RGBA rows into top-down rows of the window's layout, in place.
void to_window_rows(std::uint8_t* pixels, std::size_t width, std::size_t height, bool swap_red_blue) {
    // Rows are packed with no padding, four bytes to a pixel.
    auto row = [&](std::size_t y) { return reinterpret_cast<std::uint32_t*>(pixels + y * width * 4); };
    // Needs a height of at least 1, since height - 1 is unsigned; put refuses anything smaller.
    // With 5 rows this exchanges 0 with 4 and 1 with 3, then stops at row 2.
    for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint32_t* upper = row(top);
        std::uint32_t* lower = row(bottom);
        if (!swap_red_blue) {
            std::swap_ranges(upper, upper + width, lower);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t kept = upper[x];
            upper[x] = red_blue_swapped(lower[x]);
            lower[x] = red_blue_swapped(kept);
        }
    }
    // The middle row of an odd height has no partner in the loop above. It is already in place,
    // but its colours still have to be swapped.
    if (swap_red_blue && height % 2 == 1) {
        std::uint32_t* middle = row(height / 2);
        for (std::size_t x = 0; x < width; ++x) middle[x] = red_blue_swapped(middle[x]);
    }
}

// Takes ownership of the error, which must not be null: the code is read into the text before the
// free, and the caller may not touch the error afterwards.
std::string x_error(std::string_view what, xcb_generic_error_t* error) {
    std::string text = fmt::format("{} (X error {})", what, error->error_code);
    std::free(error);
    return text;
}

// Owns a reply that XCB allocated with malloc, so that each early return in open frees it. A null
// reply means that the request failed.
template <typename Reply>
struct Freed {
    Reply* reply;
    ~Freed() { std::free(reply); }
    Reply* operator->() const { return reply; }
    explicit operator bool() const { return reply != nullptr; }
};

// The result points into the setup data, which belongs to the connection, so it is valid only
// while that connection is open and must not be freed.
const xcb_visualtype_t* find_visual(const xcb_setup_t* setup, xcb_visualid_t id) {
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto depth = xcb_screen_allowed_depths_iterator(screen.data); depth.rem; xcb_depth_next(&depth))
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem; xcb_visualtype_next(&visual))
                if (visual.data->visual_id == id) return visual.data;
    return nullptr;
}

// Depth and storage size differ: a window of depth 24 commonly keeps each pixel in 32 bits, and it
// is the storage size that must agree with the four-byte pixels of a frame. A depth the server
// doesn't list counts as unsuitable.
bool has_32_bit_pixels(const xcb_setup_t* setup, std::uint8_t depth) {
    for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem; xcb_format_next(&format))
        if (format.data->depth == depth) return format.data->bits_per_pixel == 32;
    return false;
}

}  // namespace

struct X11SharedImage::Connection {
    xcb_connection_t* connection = nullptr;
    // Runs after the body of ~X11SharedImage, as x_ is a member there, so the requests that body
    // sends still have a connection.
    ~Connection() {
        if (connection) xcb_disconnect(connection);
    }
};

std::expected<std::unique_ptr<X11SharedImage>, std::string> X11SharedImage::open(void* xlib_display,
                                                                                 std::uint32_t window) {
    // From here on the image owns whatever has been made, so each failing return below releases it
    // through the destructor.
    std::unique_ptr<X11SharedImage> image(new X11SharedImage());
    image->x_ = std::make_unique<Connection>();
    // Without an Xlib display the name is null, and XCB then takes the display from the DISPLAY
    // environment variable.
    const char* name = xlib_display ? DisplayString(static_cast<Display*>(xlib_display)) : nullptr;
    // xcb_connect returns an object even when it fails. It is stored first so that it gets
    // disconnected in that case too.
    xcb_connection_t* c = image->x_->connection = xcb_connect(name, nullptr);
    if (xcb_connection_has_error(c)) return std::unexpected(std::string("cannot connect to the X server again"));

    // This reply is cached by the connection and must not be freed, unlike those held by Freed.
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c, &xcb_shm_id);
    if (!shm || !shm->present) return std::unexpected(std::string("the X server has no shared memory images"));
    // Passing descriptors came with version 1.2 of the extension, so 1.1 is refused while 1.2 and
    // 2.0 go on.
    Freed<xcb_shm_query_version_reply_t> version{xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr)};
    if (!version || (version->major_version == 1 && version->minor_version < 2))
        return std::unexpected(std::string("the X server cannot take shared memory as a file descriptor"));

    // Stays null when a request fails because the connection broke, hence the plain message as the
    // other choice below.
    xcb_generic_error_t* error = nullptr;
    Freed<xcb_get_geometry_reply_t> geometry{xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error)};
    if (!geometry) return std::unexpected(error ? x_error("cannot read the window", error) : "cannot read the window");
    Freed<xcb_get_window_attributes_reply_t> attributes{
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), &error)};
    if (!attributes)
        return std::unexpected(error ? x_error("cannot read the window", error) : "cannot read the window");

    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_visualtype_t* visual = find_visual(setup, attributes->visual);
    if (std::endian::native != std::endian::little || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST || !visual ||
        !has_32_bit_pixels(setup, geometry->depth) ||
        (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return std::unexpected(std::string("the window's pixels are not 32-bit RGB in this machine's byte order"));
    // OpenGL's RGBA bytes, read as a little-endian word, put red in the lowest byte.
    if (visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff)
        image->swap_red_blue_ = true;
    else if (visual->red_mask != 0xff || visual->green_mask != 0xff00 || visual->blue_mask != 0xff0000)
        return std::unexpected(std::string("the window's pixels are not 8-bit red, green and blue"));

    image->window_ = window;
    image->depth_ = geometry->depth;
    // The id is chosen on this side, before the server has agreed to create anything under it.
    image->gc_ = xcb_generate_id(c);
    // Turns exposure events off for this context; nothing here reads events from the connection.
    const std::uint32_t no_exposures = 0;
    if (auto* failed = xcb_request_check(
            c, xcb_create_gc_checked(c, image->gc_, window, XCB_GC_GRAPHICS_EXPOSURES, &no_exposures))) {
        // The server made no context under this id, so it is cleared to keep the destructor from
        // freeing one.
        image->gc_ = 0;
        return std::unexpected(x_error("cannot draw into the window", failed));
    }
    return image;
}

X11SharedImage::~X11SharedImage() {
    if (!x_ || !x_->connection) return;
    for (std::size_t image = 0; image < kImages; ++image) let_go(image);
    if (gc_) xcb_free_gc(x_->connection, gc_);
    // The detach and free requests above are only queued, so they are sent before the connection
    // closes.
    xcb_flush(x_->connection);
}

// Does nothing to an empty slot. Resetting the slot brings its capacity to 0, which makes put
// refuse it and frame allocate anew.
void X11SharedImage::let_go(std::size_t image) {
    Image& held = images_[image];
    if (held.segment) xcb_shm_detach(x_->connection, held.segment);
    if (held.pixels) munmap(held.pixels, held.capacity);
    held = Image{};
}

std::expected<std::span<std::uint8_t>, std::string> X11SharedImage::frame(std::int32_t width, std::int32_t height,
                                                                          std::size_t image) {
    // X11 carries image sizes in 16 bits, hence the upper limit.
    if (width <= 0 || height <= 0 || width > 0xffff || height > 0xffff)
        return std::unexpected(fmt::format("a frame of {}x{} cannot go into an X11 window", width, height));
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    Image& held = images_[image];
    // Memory only grows: after 800x600 (1920000 bytes) a 640x480 frame (1228800 bytes) reuses it,
    // and the span covers just the smaller size. An empty slot has capacity 0 and never passes
    // here.
    if (size <= held.capacity) return std::span<std::uint8_t>(held.pixels, size);

    // The old memory goes before the new is made, so a failure below leaves the slot empty and
    // earlier spans into it are invalid.
    let_go(image);
    xcb_connection_t* c = x_->connection;
    const int fd = memfd_create("quillon-frame", MFD_CLOEXEC);
    if (fd < 0) return std::unexpected(fmt::format("cannot make shared memory for a frame: {}", std::strerror(errno)));
    // Every frame writes all of it: its pages are made now rather than one by one as the
    // first frame is read into it.
    void* mapped = ftruncate(fd, static_cast<off_t>(size)) == 0
                       ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0)
                       : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        // Saved first because close may overwrite errno.
        const int failure = errno;
        ::close(fd);
        return std::unexpected(fmt::format("cannot make shared memory for a frame: {}", std::strerror(failure)));
    }
    const std::uint32_t segment = xcb_generate_id(c);
    // The connection sends the descriptor to the server and closes it. The server only
    // reads frames from it, so it maps it read-only.
    if (auto* failed = xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 1))) {
        // Only the mapping is left to undo, as the descriptor went with the request.
        munmap(mapped, size);
        return std::unexpected(x_error("the X server cannot read the frame's shared memory", failed));
    }
    // The slot is filled last, so one that has memory also has a segment the server accepted.
    held = {segment, static_cast<std::uint8_t*>(mapped), size};
    return std::span<std::uint8_t>(held.pixels, size);
}

std::expected<void, std::string> X11SharedImage::put(std::int32_t width, std::int32_t height, std::size_t image) {
    const Image& held = images_[image];
    const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    if (width <= 0 || height <= 0 || size > held.capacity)
        return std::unexpected(fmt::format("no frame of {}x{} was made to put", width, height));
    // Works on the slot itself, so each put needs a freshly written frame: a second put of the
    // same memory would turn the rows upside down again.
    to_window_rows(held.pixels, static_cast<std::size_t>(width), static_cast<std::size_t>(height), swap_red_blue_);
    xcb_connection_t* c = x_->connection;
    const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
    // The check waits for the server, which has copied the image once it answers.
    if (auto* failed = xcb_request_check(c, xcb_shm_put_image_checked(c, window_, gc_, w, h, 0, 0, w, h, 0, 0, depth_,
                                                                      XCB_IMAGE_FORMAT_Z_PIXMAP, 0, held.segment, 0)))
        return std::unexpected(x_error("cannot put the frame into the window", failed));
    // xcb_request_check also returns null when the connection is broken, so no error above doesn't
    // yet prove that the frame arrived.
    if (xcb_connection_has_error(c)) return std::unexpected(std::string("the connection to the X server broke"));
    return {};
}

}  // namespace quillon::renderer
