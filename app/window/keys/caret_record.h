#pragma once

namespace quillon::app::window::keys {

// The text caret shared by the window's fields: whether it shows in this blink phase and
// whether its blink timer runs.
struct CaretRecord {
    bool visible = true;
    bool blinking = false;
};

}  // namespace quillon::app::window::keys
