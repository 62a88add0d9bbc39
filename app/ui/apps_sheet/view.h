#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/apps/overlay_file.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/apps_sheet/sheet_host.h"
#include "app/settings/copy.h"
#include "app/ui/apps_sheet/list_pieces.h"
#include "app/ui/sheet_frame/sheet_frame.h"
#include "app/window/fwd.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The apps sheet as the user sees it, drawn afresh from the sheet in the dialog slot on
// every frame. The list stage: the count with "Refresh icons" and "Check with AI", one
// notice, then the apps grouped by kind with their icons, installed marks and websites.
// The review stage: what the assistant checked, the selection with its two buttons and
// one row per suggested change. Both in the assistant's sheet frame, whose body scrolls
// over all the rows while only those in view are built.
namespace quillon::app::ui::apps_sheet {

// One notice: an optional 12 px icon (kNoTagIcon for none) in `icon_colour`, then the
// text in `colour`.
uikit::Box apps_notice_line(std::uint8_t icon, uikit::Rgba icon_colour, std::string text, uikit::Rgba colour,
                            std::string_view id);

// The sheet as the assistant's sheet frame draws it: its title, its buttons and its body.
sheet_frame::AiSheetFrame apps_sheet_frame(ai::apps_sheet::SheetHost& host, const ai::apps_sheet::AppsSheet& sheet,
                                           uikit::Window& window, bool dark);

// The apps sheet in the assistant's sheet frame, for a window of `window_size`.
uikit::Element render_apps_sheet(app::window::QuillonWindow& w, const ai::apps_sheet::AppsSheet& sheet,
                                 uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx, bool dark,
                                 uikit::Size<float> window_size);

}  // namespace quillon::app::ui::apps_sheet
