/*
 * Copies an X11 window's contents into an RGBA image, and raises a window above its siblings. Both
 * functions wait for the X server to catch up, so a test can raise a window first and then read
 * it.
 */
#include "x11_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace quillon::renderer::testing {

// Reads the window's pixels back from the X server, as a screenshot would.
RgbaImage screenshot(const uikit::NativeWindow& native) {
    auto* display = static_cast<::Display*>(native.display);
    // Drawing requests still queued on this connection must be processed first, or the image could
    // show an older frame.
    XSync(display, False);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, native.window, &attributes);
    XImage* image = XGetImage(display, native.window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    RgbaImage out;
    if (!image) return out;
    out.width = static_cast<std::uint32_t>(attributes.width);
    out.height = static_cast<std::uint32_t>(attributes.height);
    out.pixels.reserve(out.width * out.height * 4);
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // With masks 0xFF0000, 0xFF00 and 0xFF, pixel 0x336699 gives bytes 0x33, 0x66, 0x99,
            // then opaque alpha.
            out.pixels.push_back(static_cast<std::uint8_t>((p & image->red_mask) >> 16));
            out.pixels.push_back(static_cast<std::uint8_t>((p & image->green_mask) >> 8));
            out.pixels.push_back(static_cast<std::uint8_t>(p & image->blue_mask));
            out.pixels.push_back(255);
        }
    XDestroyImage(image);
    return out;
}

void raise_window(const uikit::NativeWindow& native) {
    auto* display = static_cast<::Display*>(native.display);
    XRaiseWindow(display, native.window);
    XSync(display, False);
}

}  // namespace quillon::renderer::testing
