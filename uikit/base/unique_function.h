#pragma once

#include <functional>

namespace quillon::uikit {

// A callable that may own move-only state (tasks, channel ends, handles).
template <typename Signature>
using UniqueFunction = std::move_only_function<Signature>;

}  // namespace quillon::uikit
