#pragma once

#include "app/settings/tour/tour.h"

// One-time tips: the single way a command shows the tip that teaches a related feature,
// the first time only, as the result line.
namespace quillon::app::window {

class QuillonWindow;

// Shows the tip in the result line and remembers it for good, unless it was shown
// before, a guided tour runs (offer included), or the finished tour taught it already.
void mark_tip_seen(QuillonWindow& window, settings::tour::Tip tip);

}  // namespace quillon::app::window
