#pragma once

#include "golden_png.h"
#include "uikit/frame/renderer.h"

// What the X server shows of a window, read back as a screenshot would (Xlib stays in the
// .cpp: its macros clash with test headers).
namespace quillon::renderer::test {

RgbaImage screenshot(const uikit::NativeWindow& native);

}  // namespace quillon::renderer::test
