#pragma once

#include <cstdint>

namespace quillon::app {
enum class Tip : std::uint8_t;
}

// Stand-ins for window code the job machinery calls before later work supplies it. Each
// logs its call at debug level under quillon::pending and does nothing; the tag names
// the work that replaces it.
namespace quillon::app::pending {

// Shows a one-time tip through the window's tip memory and result line. [WA3]
void mark_tip_seen(Tip tip);

}  // namespace quillon::app::pending
