#pragma once

#include <string>
#include <vector>

#include "app/settings.h"
#include "uikit/element/element.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit
namespace quillon::app {
struct ThemePalette;
}
namespace quillon::app::state {
class QuillonWindow;
}

// Stand-ins for the settings page's parts that later work supplies: the sections that
// keep their fixed places on the page and the assistant's two settings. Each is drawn
// on every frame and logs only its first call at
// debug level under quillon::pending; a section draws nothing, so the page leaves its
// place out. The tag names the work that replaces it.
namespace quillon::app::pending {

using SettingsCx = uikit::Ctx<state::QuillonWindow>;
using SettingsWords = std::vector<std::string>;

// ---- Sections, given the query words (an empty element: left out).

// The assistant's section, first on the page. [SV5]
uikit::Element render_ai_section(state::QuillonWindow& w, const ThemePalette& palette, const SettingsWords& words,
                                 SettingsCx& cx);
// Open with: the code editor, the terminal and the application of each kind. [SV2]
uikit::Element render_open_with_section(state::QuillonWindow& w, const ThemePalette& palette,
                                        const SettingsWords& words, SettingsCx& cx);
// The sidebar's places. [SV2]
uikit::Element render_sidebar_section(state::QuillonWindow& w, const ThemePalette& palette, const SettingsWords& words,
                                      SettingsCx& cx);
// The default file manager switch. [SV2]
uikit::Element render_system_section(state::QuillonWindow& w, const ThemePalette& palette, const SettingsWords& words,
                                     SettingsCx& cx);
// The names of connected storage. [SV2]
uikit::Element render_storage_names_section(state::QuillonWindow& w, const ThemePalette& palette,
                                            const SettingsWords& words, SettingsCx& cx);
// Automatic updates. [SV2]
uikit::Element render_updates_section(state::QuillonWindow& w, const ThemePalette& palette, const SettingsWords& words,
                                      SettingsCx& cx);
// Debug mode, the log folder and Copy Diagnostics. [SV2]
uikit::Element render_troubleshooting_section(state::QuillonWindow& w, const ThemePalette& palette,
                                              const SettingsWords& words, SettingsCx& cx);
// The version, privacy and the open-source notices. [SV2]
uikit::Element render_about_section(state::QuillonWindow& w, const ThemePalette& palette, const SettingsWords& words,
                                    SettingsCx& cx);

// ---- Parts the page places whole, without the query words.


// ---- Settings the assistant holds.

// The assistant's privacy mode (id 28) or knowledge default (id 29) through its hub,
// which writes ai.toml. [SV5]
void apply_ai_setting(state::QuillonWindow& w, const SettingChoice& update);

}  // namespace quillon::app::pending
