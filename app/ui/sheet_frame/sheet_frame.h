#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/window/fwd.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/element/list.h"
#include "uikit/fwd.h"

// The frame every assistant sheet of the window's dialog slot is drawn in: a floating card
// with a header (an icon and the sheet's title), a scrolling body the sheet supplies and
// the dialog button row, rising into place as it opens.
namespace quillon::app::ui::sheet_frame {

using SheetCx = uikit::Ctx<app::window::QuillonWindow>;

// What a sheet hands to the frame.
struct AiSheetFrame {
    std::string title;
    std::string confirm_label;
    std::optional<std::string> back_label;  // none: the row holds only the confirm button
    std::string_view id;                    // the card's element id ("ai-provider-sheet")
    uikit::Element body;
    float width = 0;  // px
    bool destructive = false;
    bool confirm_enabled = true;
    std::optional<lumenforge::providers::ProviderKind> header_kind;  // none: the assistant's mark
    uikit::ScrollHandle body_scroll;                                 // kept by the sheet's record
};

// The margin the card leaves to the window's edges, counted across both sides.
inline constexpr float kSheetWindowMargin = 48;

// The card's largest size in a window of `window_size`: 48 px less, never below 0.
uikit::Size<float> sheet_max_size(uikit::Size<float> window_size);

// The card of `frame`: header, body "ai-sheet-body" and buttons, entering over 220 ms
// under "{id}-enter" unless animations are off.
uikit::Element ai_sheet_frame(uikit::Size<float> window_size, AiSheetFrame frame, bool dark, uikit::Window& window,
                              SheetCx& cx);

}  // namespace quillon::app::ui::sheet_frame
