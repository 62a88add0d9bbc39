#pragma once

#include <string>
#include <vector>

#include "app/settings/settings.h"
#include "uikit/element/element.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app::settings {
struct ThemePalette;
}  // namespace quillon::app::settings
namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// Stand-ins for the settings page's parts that later work supplies: the assistant's
// section. It is drawn on every frame and logs only its first call at debug level under
// quillon::pending; it draws nothing, so the page leaves its place out. The tag names the
// work that replaces it.
namespace quillon::app::pending {

using SettingsCx = uikit::Ctx<window::QuillonWindow>;
using SettingsWords = std::vector<std::string>;

// ---- Sections, given the query words (an empty element: left out).

// The assistant's section, first on the page. [SV5]
uikit::Element render_ai_section(window::QuillonWindow& w, const settings::ThemePalette& palette,
                                 const SettingsWords& words, SettingsCx& cx);

}  // namespace quillon::app::pending
