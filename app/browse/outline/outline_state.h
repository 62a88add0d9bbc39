#pragma once

#include <string_view>

#include "app/scan/tab_outline.h"

// The outline's relative paths: the folders opened in place under the tab's folder, each
// addressed by its path relative to that folder ("photos", "photos/2024").
namespace quillon::app::browse::outline {

// The outline's records, which the tab's record holds.
using scan::ComponentLess;
using scan::OutlineFolder;
using scan::OutlineState;

// The folder holding a relative path: "a" for "a/b", "" for a top-level name.
std::string_view parent_folder(std::string_view path);

}  // namespace quillon::app::browse::outline
