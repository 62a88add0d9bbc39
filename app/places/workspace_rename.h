#pragma once

#include <cstdint>

#include "uikit/entity/entity.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

// The rename of a workspace's sidebar row, for the sidebar's record that holds it.
namespace quillon::app::places {

// A workspace row of the sidebar being renamed in place: its name field and the id.
struct WorkspaceRename {
    uikit::Handle<ui::components::TextInput> field;
    std::uint64_t id = 0;
};

}  // namespace quillon::app::places
