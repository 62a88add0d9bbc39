#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/tags/answer_tags.h"
#include "app/ai/hub/hub.h"
#include "app/settings/settings_types.h"

// The settings the assistant may propose: the one table of them (which also writes the
// list the chat prompt gives the model) and the check of an answer's proposed changes
// against it and the linked window. The assistant never changes a setting itself: what
// becomes of an accepted card is the window's business (app/ai/settings_tool.h).
namespace quillon::app::ai::hub {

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

// Whether a window holds a setting's value now; empty when there is no window to ask.
using SettingHeld = std::function<bool(const settings::SettingChoice&)>;

// The first of the row's values, in table order, that `held` says is set now; none
// without a window.
const ProposableValue* held_setting_value(const ProposableSetting& row, const SettingHeld& held);

// Turns an answer's proposed changes into its setting card: the changes that name a
// proposable setting and one of its values, each setting once, and not already held by
// the linked window become the last message's pending proposal. When none does, the
// answer ends with "That one can only be changed in Settings." (no change was valid) or
// "That is already how it is set.". No changes: nothing happens. Compares with the
// window the hub is linked to while it is open, and with nothing otherwise. Saves and
// redraws nothing.
void check_setting_changes(AiHub& hub, HubCx& cx, const std::vector<::quillon::ai::IdValue>& changes);

// The same against what `held` says (empty: nothing to compare with).
void check_setting_changes(AiHub& hub, const std::vector<::quillon::ai::IdValue>& changes, const SettingHeld& held);

// The changes (id and value) of the card that can be answered now: the pending proposal
// of the open chat's last message, an assistant's, while no answer is in flight.
std::optional<std::vector<::quillon::ai::IdValue>> read_pending_setting_changes(const AiHub& hub);

}  // namespace quillon::app::ai::hub
