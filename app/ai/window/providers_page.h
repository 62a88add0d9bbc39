#pragma once

#include <string>
#include <vector>

#include "app/ai/hub/settings_changes.h"
#include "app/ai/window/ai_window.h"
#include "app/settings/copy.h"
#include "app/settings/fwd.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"

// The assistant window's "Providers and models" page: one row per configured provider,
// the mark on the one that answers the open chat and a button on the others that moves
// the chat there, the two answer switches, and the way to the settings page where
// providers are added and removed. The page keeps nothing between frames: it draws from a
// fresh read of the hub, and every click goes back to the hub, whose change redraws it.
namespace quillon::app::ai::window {

// One provider as its row shows it.
struct ProviderRowView {
    std::string id;        // the provider's id, which its button names and captures
    std::string model;     // the provider's own model, which its button captures
    std::string title;     // the kind's display name
    std::string subtitle;  // "{model} · {place}", the place following the kind alone
    bool in_chat = false;  // the provider that answers the open chat
    friend bool operator==(const ProviderRowView&, const ProviderRowView&) = default;
};

// The rows of `state`'s providers, in list order; none without providers.
std::vector<ProviderRowView> provider_rows(const hub::ProvidersPageState& state, const settings::CopyCatalog& copy);

// The page, from a fresh read of the window's hub.
uikit::Box render_providers_page(AiWindow& w, uikit::Window& window, const settings::ThemePalette& palette,
                                 AiWindowCx& cx);

// "Manage Providers…": the main window linked to the hub shows the settings page at its
// assistant section and comes to the front; nothing without a linked window, or once it
// has closed.
void manage_providers(AiWindow& w, AiWindowCx& cx);

}  // namespace quillon::app::ai::window
