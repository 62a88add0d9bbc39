#pragma once

#include "golden_png.h"
#include "uikit/frame/renderer.h"

// What the X server shows of a window, read back as a screenshot would (Xlib stays in the
// .cpp: its macros clash with test headers).
namespace quillon::renderer::testing {

RgbaImage screenshot(const uikit::NativeWindow& native);
// Puts the window above the others, which on a server without a compositor is what makes
// its pixels readable when windows of tests running beside it overlap.
void raise_window(const uikit::NativeWindow& native);

}  // namespace quillon::renderer::testing