#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "ai/tasks/cluster.h"
#include "app/ai/cleanup/sheet.h"
#include "app/settings/copy.h"
#include "app/window/fwd.h"
#include "uikit/app.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

namespace quillon::app::ai {
class AiLink;
}  // namespace quillon::app::ai

// The clean-up sheet as the user sees it: the notice to tick, the finds grouped by their
// reason with their ticks, sizes and why texts, and what the ticks would leave of the
// folder. Drawn afresh from the sheet in the dialog slot on every frame; its three
// listeners (app/ai/cleanup/review.h) change that sheet in place.
namespace quillon::app::ui::cleanup_sheet {

using CleanupSheetCx = uikit::Ctx<app::window::QuillonWindow>;

// A size in the sheet's unit labels, or the catalogue's text for an unknown size.
std::string cleanup_size_text(const settings::CopyCatalog& catalog, const std::array<std::string, 5>& units,
                              std::optional<std::uint64_t> size);

// "Now … items, …. After: … items, …. Frees …." for the sheet's current ticks; the
// after values never go below zero.
std::string cleanup_summary_text(const ai::cleanup::CleanupSheet& sheet, const settings::CopyCatalog& catalog);

// A row's name: the path below the folder, or the whole path when it lies elsewhere.
std::string cleanup_row_name(const std::filesystem::path& path, const std::filesystem::path& folder);

// Why a find was picked, by its reason.
std::string cleanup_why_text(const ::quillon::ai::CleanupFind& find, const settings::CopyCatalog& catalog);

// The group label of a reason code.
std::string cleanup_group_label(std::size_t code, const settings::CopyCatalog& catalog);

// The colours the sheet adds to the palette: the notice's steel blue, the blue that
// points at the notice after a refused confirm, and the teal of the model's group label.
struct CleanupAccents {
    uikit::Rgba steel_blue;
    uikit::Rgba blue;
    uikit::Rgba teal;
};
CleanupAccents cleanup_accents(bool dark);

// A tick box's three looks; mixed belongs to group headers whose rows are partly ticked.
enum class TickLook : std::uint8_t { unticked, ticked, mixed };

// A 14 px box with 4 px corners: empty on the surface colour with a border-coloured
// edge, filled with the accent around a check mark in the surface colour, or empty with
// an accent edge around a 6 × 2 px accent bar.
uikit::Box tick_box(uikit::Rgba surface, uikit::Rgba border, uikit::Rgba accent, TickLook look);

// The sheet in the assistant's sheet frame, in a window `width` × `height` px; its ticks
// reach the window through `link`.
uikit::Element render_cleanup_sheet(uikit::Window& window, const ai::cleanup::CleanupSheet& sheet,
                                    const settings::CopyCatalog& catalog, bool dark, const ai::AiLink& link,
                                    CleanupSheetCx& cx, float width, float height);

}  // namespace quillon::app::ui::cleanup_sheet
