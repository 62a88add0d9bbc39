#pragma once

#include <memory>
#include <string>
#include <vector>

#include "uikit/base/color.h"
#include "uikit/element/element.h"

// A key string drawn as its key caps: one element that lays out and paints every cap of
// the string, where a box and a text per cap would make the shortcut map, which shows a
// hundred strings, three times the elements to build, lay out and paint each frame.
namespace quillon::app::ui::components {

class KeyCapsNode;

struct KeyCapLook {
    uikit::Rgba fill;
    uikit::Rgba border;
    uikit::Rgba text;
};

// `labels` side by side, 2 px apart, each on a cap 22 px high and at least as wide, its
// label centred in 12 px type over 0.375 rem of padding on either side within a 1 px
// border with 6 px corners; in the text style inherited, at weight 400 with tabular
// figures. A string of no labels takes no room.
class KeyCaps {
public:
    KeyCaps(std::vector<std::string> labels, KeyCapLook look);
    KeyCaps(KeyCaps&&) noexcept;
    KeyCaps& operator=(KeyCaps&&) noexcept;
    ~KeyCaps();

    KeyCaps& id(uikit::ElementId id);
    std::unique_ptr<uikit::ElementNode> into_node();

private:
    std::unique_ptr<KeyCapsNode> node_;
};

}  // namespace quillon::app::ui::components
