#pragma once

#include <string>
#include <vector>

// First, before this namespace is declared: inside quillon::app::ai the hub names the
// main window's area as `window::`.
#include "app/ai/hub/settings_changes.h"
#include "app/ai/window/state/ai_window.h"
#include "app/settings/copy.h"

// What the assistant window's "Providers and models" page shows of the configured
// providers, and where its "Manage Providers…" leads.
namespace quillon::app::ai::window::state {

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

// "Manage Providers…": the main window linked to the hub shows the settings page at its
// assistant section and comes to the front; nothing without a linked window, or once it
// has closed.
void manage_providers(AiWindow& w, AiWindowCx& cx);

}  // namespace quillon::app::ai::window::state
