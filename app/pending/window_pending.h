#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fs/toml.h"

// Stand-ins for window code that later work supplies. Each logs its call at debug level
// under quillon::pending and does nothing; the tag after each names the work that
// replaces it, which deletes the stand-in and calls the real code.
namespace quillon::app::pending {

inline constexpr std::string_view kLog = "quillon::pending";

}  // namespace quillon::app::pending
