#pragma once

#include <cstdint>

#include "app/ai/hub/hub.h"
#include "app/ai/hub/setting_proposals.h"
#include "app/ai/main_window_calls.h"

// What becomes of the assistant's setting card in a main window: an accepted card goes
// through the settings page's own change, with one result line and one undo step.
namespace quillon::app::ai {

class AiHost;

// The window's answer to its hub's card: declined, the card says so; accepted, each
// change the window does not hold yet goes through the settings page's change, the
// result line tells what changed, one undo step takes all of it back, and the card
// counts as applied (also when nothing was left to change). Nothing happens while no
// card can be answered.
void apply_settings_tool(AiHost& host, bool accept);

// The user's answer to the card in this window: decline (0) and apply (1) go to
// `apply_settings_tool`; undo (2) takes back the newest step only when it is a settings
// change; any other byte does nothing. Redraws what it changed.
void answer_settings_card(AiHost& host, std::uint8_t answer);

// The assistant window's answer to the card (0 decline, 1 apply, 2 undo): it runs on the
// linked main window; without one the chat gets a notice to open one and the card stays
// pending; a linked window that has closed does nothing.
void answer_setting_card(uikit::App& app, const hub::HubHandle& hub, std::uint8_t action);

}  // namespace quillon::app::ai
