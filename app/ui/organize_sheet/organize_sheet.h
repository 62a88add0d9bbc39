#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/ai/organize/plan.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The organize plan sheet: the folder's path, how the plan was made, what it would
// change, one card per proposed folder with a tick for every item, and the entries it
// leaves alone. Drawn afresh from the plan in the dialog slot on every frame; every
// click runs one of the plan's listeners, which change that plan in place.
namespace quillon::app::ui::organize_sheet {

using OrganizeSheetCx = uikit::Ctx<app::window::QuillonWindow>;

// The [ai] text of `singular_key` when `count` is 1, else of `plural_key`, with every
// "{count}" replaced by the count's digits.
std::string count_copy_text(const settings::CopyCatalog& catalog, std::string_view plural_key,
                            std::string_view singular_key, std::uint64_t count);

// A 14 px box with 4 px corners and a 1 px edge: the surface with a border-coloured
// edge, or the accent around a 7 × 2 px bar (partly) or a check mark (ticked) in the
// surface colour. It has no listener of its own.
uikit::Box plan_tick_box(ai::organize::TickState state, const settings::ExtendedPalette& palette);

// A small text button named by its text: accent text that takes the hover colour under
// the pointer, or muted text without either when not enabled. The caller attaches the
// click listener in both cases.
uikit::Box small_text_button(std::string id, std::string text, bool enabled, const settings::ExtendedPalette& palette);

// The sheet's width in a window `window_width` px wide.
float organize_sheet_width(float window_width);

// The sheet in the assistant's sheet frame, in a window `width` × `height` px; its clicks
// reach the window through `link`.
uikit::Element render_organize_sheet(uikit::Window& window, const ai::organize::OrganizePlan& plan,
                                     const settings::CopyCatalog& catalog, bool dark, OrganizeSheetCx& cx,
                                     const ai::AiLink& link, float width, float height);

}  // namespace quillon::app::ui::organize_sheet
