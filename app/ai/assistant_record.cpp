#include "app/ai/assistant_record.h"

#include "app/window/state.h"

namespace quillon::app::ai {

std::uint8_t assistant_state(const app::window::QuillonWindow& w) {
    return w.assistant->status.state;
}

}  // namespace quillon::app::ai
