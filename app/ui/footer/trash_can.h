#pragma once

#include <cstdint>

#include "app/files/trash_record.h"
#include "app/settings/setting_words.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The 16 px trash can of the status bar's trash button: still while nothing happens
// (filled amber when the trash holds items, light grey when not), breathing green while
// the trash is emptied, then the check mark coming in and leaving again.
namespace quillon::app::ui::footer {

// What the can is drawn from: the emptying phase, whether the trash holds items, and the
// dark look.
struct TrashCanLook {
    files::CanPhase phase = files::CanPhase::idle;
    bool has_items = false;
    bool dark = false;
};

// The can's colour for the look.
uikit::Rgba trash_can_colour(const TrashCanLook& look);

// The can while the check mark comes in and leaves: the trash icon and the check icon stacked in a 16 px box,
// one appearing as the other disappears ("trash-can-out" and "trash-check-in" while the
// check mark comes in, "trash-can-in" and "trash-check-out" while it leaves).
uikit::Element render_trash_can(uikit::Window& window, uikit::Rgba colour, bool check_in);

// The can for the look's phase.
uikit::Element trash_can(uikit::Window& window, const TrashCanLook& look);

// The can for the trash's state and the theme's look.
uikit::Element trash_can(const files::TrashRecord& trash, settings::Theme theme, uikit::Window& window);

}  // namespace quillon::app::ui::footer
