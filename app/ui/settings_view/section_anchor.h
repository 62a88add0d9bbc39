#pragma once

#include <cstdint>
#include <optional>

#include "app/settings/settings_page_record.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// Bringing a section of the settings page into view on request. The request is a count
// of frames held by the window (0: none), set by whoever asks, usually to 4; every frame
// the section's anchor is laid out in lowers it by one, and the first one in which the
// page's scroll area has been measured scrolls the anchor to the area's top and ends the
// request. A request that meets no measured layout lapses with its count.
namespace quillon::app::ui::settings_view {

// Where the anchor lies, as measured in one frame: its top inside the scroll area's
// content and the largest offset the area scrolls to.
struct AnchorPlace {
    float top_in_content = 0;
    float max_offset = 0;
};

// What one frame does with a request: the count it leaves, the scroll offset it sets
// (none: leaves it) and whether it asks for another frame.
struct RevealStep {
    std::uint8_t count = 0;
    std::optional<float> offset;
    bool another_frame = false;
    bool operator==(const RevealStep&) const = default;
};

// One frame of a request of `count` (above 0); `place` is none while the scroll area has
// not been measured.
RevealStep reveal_step(std::uint8_t count, std::optional<AnchorPlace> place);

// The invisible anchor to put first in the section it brings into view; `request` names
// the count in the window's page record `page`, `scroll` is the page's scroll area.
uikit::Element section_scroll_anchor(const app::settings::SettingsPageRecord& page,
                                     std::uint8_t app::settings::SettingsPageRecord::*request,
                                     const uikit::ScrollHandle& scroll, uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
