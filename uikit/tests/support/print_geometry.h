#pragma once

#include <ostream>

#include <fmt/format.h>

#include "uikit/base/geometry.h"

// Bounds in a failed check's message as their numbers, not as their bytes.
namespace quillon::uikit {

inline void PrintTo(const Bounds<float>& b, std::ostream* os) {
    *os << fmt::format("({}, {}) {} x {}", b.origin.x, b.origin.y, b.size.width, b.size.height);
}

}  // namespace quillon::uikit
