#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "uikit/element/element.h"
#include "uikit/entity/entity.h"

// Callbacks other parts of the program create and hand on: two measuring steps that run
// while a frame of the main window is laid out, and the tag reader of the name walk.
namespace quillon::app::window {

class QuillonWindow;

// The status bar's breadcrumb row reports its width here. It stores the width in
// `footer_crumbs_width` and redraws only when it moved by more than 1 px from the stored
// one (a NaN never does); nothing once the window is gone.
uikit::BoundsListener measure_footer_crumbs(uikit::WeakHandle<QuillonWindow> window);

// Records where an element the guided tour points at was laid out: `key` (a fixed text
// of the program, which the map refers to and never copies) with the bounds, into
// `tour_anchors`; a later element under the same key in a frame replaces the earlier.
uikit::BoundsListener record_tour_anchor(std::string_view key, uikit::Handle<QuillonWindow> window);

// The names of the item's tags in stored order; empty without the attribute and on any
// read error. Called from the name walk's threads.
std::vector<std::string> tag_names_of(const std::filesystem::path& path);

}  // namespace quillon::app::window
