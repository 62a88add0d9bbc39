#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/apps/catalog.h"
#include "app/ai/apps_sheet/sheet.h"
#include "app/ai/apps_sheet/sheet_host.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "uikit/app.h"
#include "uikit/element/element.h"
#include "uikit/element/image.h"
#include "uikit/fwd.h"

// The small pieces the apps sheet builds its lists and controls from: an app row's body
// and frame, the kind's name, the text buttons and spinners of the sheet's top lines, the
// "Website" button and the change lines of a suggested update.
namespace quillon::app::ui::apps_sheet {

// No icon before a review row's tag.
inline constexpr std::uint8_t kNoTagIcon = 255;

// What one app row shows.
struct AppRowView {
    std::vector<std::string> change_lines;  // an update's changed fields; empty in the list
    std::uint8_t tag_icon = kNoTagIcon;     // an fs::Icon before the tag
    std::optional<std::string> tag;         // the review's "New", "Updated" or "Removal"
    const ::quillon::ai::App* app = nullptr;
    ai::apps_sheet::SharedImage row_icon;  // the icon the sheet shows for the app, if any
    bool removal = false;                  // the row proposes taking the app out: its name is secondary
};

// The letter an app without an icon shows: the first character of its name that a name
// key keeps, upper-cased in full ("ß" gives "SS"); empty when there is none.
std::string app_monogram(std::string_view name);

// The line under an app's name: kind, license when known and the website's host, joined
// by " · ".
std::string app_meta_line(const ::quillon::ai::App& app, const settings::CopyCatalog& catalog);

// Whether a website may be handed to the desktop's browser: only an address that begins
// with "https://", as the catalogue keeps them. An overlay read after a save may hold any
// text, and the browser request would take any scheme.
bool opens_as_website(std::string_view url);

// The content of one app row: the 36 px icon box with the icon or the monogram, then the
// name (with the tag), description, change lines and meta line. The pieces' ids begin
// with `row_id`: "-icon", "-name", "-tag", "-description", "-line-{i}", "-meta".
uikit::Box app_row_body(const AppRowView& view, std::string_view row_id, const settings::CopyCatalog& catalog,
                        const settings::ThemePalette& palette);

// The height in px, at `rem_px` px a rem, of the row `app_row_frame` makes around
// `app_row_body(view)` and controls no taller than the icon box; lists that build only the
// rows in view place the others by it.
float app_row_height(const AppRowView& view, float rem_px);

// The row container: centred items, 10 px by 0.5 rem of margin, 7.5 px corners and a
// line along the bottom in `colour` at half its alpha.
uikit::Box app_row_frame(uikit::Rgba colour);

// A small text button, 26 px high, with an optional leading icon or spinner. Enabled, it
// lights up under the pointer; disabled, its label is faint. The caller adds the click
// handler, to enabled buttons only.
uikit::Box sheet_text_button(std::string_view id, std::string label, std::optional<uikit::Element> leading,
                             bool enabled, const settings::ThemePalette& palette);

// The spinner-gap icon at 13 px in `colour` under `id`, turning once every 0.9 s unless
// animations are off.
uikit::Element sheet_spinner(uikit::Window& window, std::string_view id, uikit::Rgba colour);

// The "Website" button under `id`, with the whole address in its tooltip. An https
// address opens in the desktop's browser; any other text draws the button disabled.
uikit::Box website_button(std::string_view id, const std::string& url, const settings::CopyCatalog& catalog,
                          const settings::ThemePalette& palette, bool dark, uikit::Window& window,
                          const ai::apps_sheet::SheetLink& link);

// One change line in `colour`.
uikit::Box change_line(std::string text, uikit::Rgba colour);

}  // namespace quillon::app::ui::apps_sheet
