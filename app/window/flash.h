#pragma once

#include <string_view>

#include "uikit/app.h"

// The short acknowledgement drawn on one control after its action ran: the window's one
// flash slot stands for 1.3 s, fades for 0.26 s and is then empty. Controls compare their
// own element id with the slot's ("new-folder", "copy-path", "copy-diagnostics").
namespace quillon::app::window {

class QuillonWindow;

inline constexpr std::uint8_t kFlashShown = 1;
inline constexpr std::uint8_t kFlashLeaving = 0;
inline constexpr std::uint8_t kFlashNone = 2;

// Fills the slot with the control's id, shown, and starts the task that empties it. A
// newer flash takes the slot over at once; the older task then changes nothing.
void start_flash(QuillonWindow& window, std::string_view id, uikit::Ctx<QuillonWindow>& cx);
// The same from a host of the window, which leaves the redraw to the end of the update.
void start_flash(QuillonWindow& window, std::string_view id);

}  // namespace quillon::app::window
