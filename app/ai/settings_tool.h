#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/tags/answer_tags.h"
#include "app/ai/hub.h"
#include "app/settings/settings_types.h"
#include "app/window/fwd.h"

// The settings the assistant may propose and what becomes of a proposal: the one table
// of them (which also writes the list the chat prompt gives the model), the check of an
// answer's proposed changes against it and the linked window, and the card's answers.
// The assistant never changes a setting itself: an accepted card goes through the
// settings page's own change, with one result line and one undo step.
namespace quillon::app::ai {

// One value a proposable setting takes: its name in answers and its code in the
// window's settings.
struct ProposableValue {
    std::string_view name;
    std::uint8_t code = 0;
};

// One setting the assistant may propose, with its values in the order they are listed.
struct ProposableSetting {
    std::string_view id;
    settings::SettingId setting = settings::SettingId::theme;
    std::span<const ProposableValue> values;
};

// Every setting the assistant may propose, in the order the prompt lists them.
std::span<const ProposableSetting> proposable_settings();

// The setting an id names: trimmed, lower-cased, each "-" and blank read as "_", then
// compared with the ids exactly ("Sort Direction" and "sort-direction" name
// sort_direction; "sortDirection" names none).
const ProposableSetting* allowed_setting(std::string_view id);

// The setting's value a text names: the text's letters and digits, lower-cased, with
// "yes", "enable", "true" and the like read as on or off and "12", "12 hours" and the
// like as a clock format, compared with the value names reduced the same way.
const ProposableValue* normalize_setting_value(const ProposableSetting& row, std::string_view text);

// The catalogue key (section ai) of a value's label: "setting_on" or "setting_off" for
// a setting whose values are exactly on then off, else "setting_{id}_{value}".
std::string setting_value_label_key(const ProposableSetting& row, const ProposableValue& value);

// The block the chat prompt carries for a question about settings: the opening text,
// one line "- {id}: {values joined by " | "}" per proposable setting, and the closing
// text with the tag's form.
std::string settings_prompt_block();

// Turns an answer's proposed changes into its setting card: the changes that name a
// proposable setting and one of its values, each setting once, and not already held by
// the linked window become the last message's pending proposal. When none does, the
// answer ends with "That one can only be changed in Settings." (no change was valid) or
// "That is already how it is set.". No changes: nothing happens. Compares with the
// window the hub is linked to while it is open, and with nothing otherwise. Saves and
// redraws nothing.
void check_setting_changes(AiHub& hub, HubCx& cx, const std::vector<::quillon::ai::IdValue>& changes);

// The same against `window` (none: nothing to compare with).
void check_setting_changes(AiHub& hub, const std::vector<::quillon::ai::IdValue>& changes,
                           const app::window::QuillonWindow* window);

// The changes (id and value) of the card that can be answered now: the pending proposal
// of the open chat's last message, an assistant's, while no answer is in flight.
std::optional<std::vector<::quillon::ai::IdValue>> read_pending_setting_changes(const AiHub& hub);

// The window's answer to its hub's card: declined, the card says so; accepted, each
// change the window does not hold yet goes through the settings page's change, the
// result line tells what changed, one undo step takes all of it back, and the card
// counts as applied (also when nothing was left to change). Nothing happens while no
// card can be answered.
void apply_settings_tool(app::window::QuillonWindow& w, bool accept, uikit::Ctx<app::window::QuillonWindow>& cx);

// The user's answer to the card in this window: decline (0) and apply (1) go to
// `apply_settings_tool`; undo (2) takes back the newest step only when it is a settings
// change; any other byte does nothing. Redraws what it changed.
void answer_settings_card(app::window::QuillonWindow& w, std::uint8_t answer,
                          uikit::Ctx<app::window::QuillonWindow>& cx);

// The assistant window's answer to the card (0 decline, 1 apply, 2 undo): it runs on the
// linked main window; without one the chat gets a notice to open one and the card stays
// pending; a linked window that has closed does nothing.
void answer_setting_card(uikit::App& app, const HubHandle& hub, std::uint8_t action);

}  // namespace quillon::app::ai
