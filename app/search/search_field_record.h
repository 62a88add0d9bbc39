#pragma once

#include "uikit/entity/entity.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components

namespace quillon::app::search {

// The title bar's search field: its input, whose text is the active tab's query, and
// whether the user opened it, so that it takes the keyboard.
struct SearchFieldRecord {
    uikit::Handle<ui::components::TextInput> input;
    bool active = false;
};

}  // namespace quillon::app::search
