#pragma once

#include <functional>

#include "uikit/app.h"
#include "uikit/frame/frame.h"

// A view that draws whatever its function builds, for tests that open a window over a few
// elements of their own.
namespace quillon::uikit::testing {

struct BuiltView {
    std::function<Element(Window&)> build;
    Element render(Window& window, Ctx<BuiltView>&) { return build(window); }
};

}  // namespace quillon::uikit::testing
