#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ai/apps/overlay_file.h"
#include "app/ai/apps_sheet/list_pieces.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/apps_sheet/sheet_host.h"
#include "app/ai/sheet_frame.h"
#include "app/settings/copy.h"
#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The apps sheet as the user sees it, drawn afresh from the sheet in the dialog slot on
// every frame. The list stage: the count with "Refresh icons" and "Check with AI", one
// notice, then the apps grouped by kind with their icons, installed marks and websites.
// The review stage: what the assistant checked, the selection with its two buttons and
// one row per suggested change. Both in the assistant's sheet frame, whose body scrolls
// over all the rows while only those in view are built.
namespace quillon::app::ai::apps_sheet {

// The lines that say what an update changes: its link's host, its kind and its license,
// each only when it differs.
std::vector<std::string> app_change_lines(const ::quillon::ai::App& current, const ::quillon::ai::App& replacement,
                                          const settings::CopyCatalog& catalog);

// The positions of `apps` in display order, each app's installed entry looked up once.
struct ListedApp {
    std::size_t position = 0;
    std::string key;                                 // the name key
    std::optional<std::filesystem::path> installed;  // the matched desktop entry
    SharedImage icon;
};
std::vector<ListedApp> listed_apps(const AppsSheet& sheet);

// One notice: an optional 12 px icon (kNoTagIcon for none) in `icon_colour`, then the
// text in `colour`.
uikit::Box apps_notice_line(std::uint8_t icon, uikit::Rgba icon_colour, std::string text, uikit::Rgba colour,
                            std::string_view id);

// The sheet as the assistant's sheet frame draws it: its title, its buttons and its body.
AiSheetFrame apps_sheet_frame(SheetHost& host, const AppsSheet& sheet, uikit::Window& window, bool dark);

// The waiting line's "Review": back to the suggestions left with "Back", their selection
// as it was.
void start_apps_review(SheetHost& host);

}  // namespace quillon::app::ai::apps_sheet
