#pragma once

#include <vector>

#include "app/ui/settings_view/settings_blocks.h"
#include "app/window/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The assistant's section of the settings page, first on the page: the Use AI switch,
// the providers with Make Default, Edit and Remove, Add Provider…, Knowledge in new
// chats, privacy mode and the folder rules with their Remove buttons. Every frame draws
// it from a fresh copy of the hub's settings, and every button acts on the value it
// captured when its row was built. A request of the window's `reveal_ai_request` brings
// the section's title to the top of the page.
namespace quillon::app::ui::settings_view {

// The rows below Use AI, in order: one per provider, Providers, Knowledge in new chats,
// Privacy mode, one per folder rule. A window without a hub shows none of the hub's
// entries and its switches off.
std::vector<SettingsRowEntry> render_ai_settings(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                                 uikit::Window& window, uikit::Ctx<app::window::QuillonWindow>& cx);

// The section in its wrapper "settings-ai", tinted with the assistant's colour; an empty
// element when the words keep none of its rows.
uikit::Element render_ai_section(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                 const SearchWords& words, uikit::Window& window,
                                 uikit::Ctx<app::window::QuillonWindow>& cx);

}  // namespace quillon::app::ui::settings_view
