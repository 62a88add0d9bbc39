#pragma once

#include "app/ai/assistant_record.h"
#include "app/window/fwd.h"
#include "uikit/fwd.h"

// Work other features leave for the window's frame, done once a frame before the layers
// above the panes are built, in this order: the open batch-rename dialog notes which of
// its fields holds the focus of this very frame and rebuilds its preview when its fields
// changed; the open provider form notes its focused field the same way; a command the
// assistant left runs through the window's dispatcher, exactly once; and a rename the
// assistant proposed opens in the batch-rename review, exactly once.
namespace quillon::app::ui::window {

using HandOffCx = uikit::Ctx<app::window::QuillonWindow>;

// The assistant's hand-offs are taken from `assistant`, the window's assistant record.
void run_frame_hand_offs(app::window::QuillonWindow& w, ai::AssistantRecord& assistant, uikit::Window& window,
                         HandOffCx& cx);

}  // namespace quillon::app::ui::window
