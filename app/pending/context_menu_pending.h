#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// Stand-ins for what the file context menu asks before the features behind its entries
// land. Each logs its call at debug level under quillon::pending and answers "not
// offered", so the entry stays out; the tag names the work that replaces it.
namespace quillon::app::pending {

// Whether the assistant's features are on and usable; not yet. [WA10]
bool ai_available(const window::QuillonWindow& w);

}  // namespace quillon::app::pending
