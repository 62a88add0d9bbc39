#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/startup/start_paths.h"
#include "uikit/element/element.h"

// Stand-ins for what the window's quit gate and its callbacks reach before their owners
// land. Each logs its call at debug level under quillon::pending; the tag names the work
// that replaces it.
namespace quillon::app::pending {

// An assistant folder task of this kind on the folder. [WA10]
void start_folder_task(const std::string& kind, const std::filesystem::path& folder);

}  // namespace quillon::app::pending
