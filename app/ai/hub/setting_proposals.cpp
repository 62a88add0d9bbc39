/*
 * Holds the table of settings the assistant may propose and uses it both to write the prompt block
 * and to check what an answer proposes. A proposed id and value are reduced to a table row and one
 * of its values, compared with what the linked window holds, and turned into a pending card on the
 * last message or a sentence at its end. The pending card can then be read back as plain id and
 * value pairs. The tables are constant, so the pointers the lookups return into them stay valid
 * for the whole run.
 */
#include "app/ai/hub/setting_proposals.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ai/apps/name_key.h"
#include "app/ai/hub/ai_text.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "core/unicode.h"

namespace quillon::app::ai::hub {
namespace {

namespace store = ::quillon::ai;
using settings::SettingId;

// The order matters: setting_value_label_key recognises a switch by "on" standing first and "off"
// second. Reversed, a row such as folders_first would ask for the label "setting_folders_first_on"
// instead of "setting_on".
constexpr std::array<ProposableValue, 2> kOnOff{{{"on", 1}, {"off", 0}}};
constexpr std::array<ProposableValue, 2> kThemeValues{{{"light", 0}, {"dark", 1}}};
// The codes are handed unchanged to settings::setting_change, so each must be the number the
// setting itself uses for that name; the position in the list only decides the order in the
// prompt.
constexpr std::array<ProposableValue, 4> kViewValues{{{"compact", 0}, {"details", 1}, {"preview", 2}, {"grid", 3}}};
constexpr std::array<ProposableValue, 5> kSortValues{
    {{"name", 0}, {"modified", 1}, {"created", 2}, {"size", 3}, {"kind", 4}}};
constexpr std::array<ProposableValue, 2> kDirectionValues{{{"ascending", 0}, {"descending", 1}}};
constexpr std::array<ProposableValue, 3> kHiddenValues{{{"hide", 0}, {"show", 1}, {"only", 2}}};
constexpr std::array<ProposableValue, 2> kIconStyleValues{{{"flat", 0}, {"glass", 1}}};
constexpr std::array<ProposableValue, 2> kTimeFormatValues{{{"24h", 0}, {"12h", 1}}};
constexpr std::array<ProposableValue, 3> kScopeValues{{{"folder", 0}, {"subfolders", 1}, {"home", 2}}};
constexpr std::array<ProposableValue, 2> kEnterKeyValues{{{"rename", 0}, {"open", 1}}};

// Ids must be lower-case with underscores, since allowed_setting reduces what it is given to that
// form and then compares exactly. They also form the label keys, so a new row needs its
// "setting_{id}" text and the texts of its values. The array size has to grow with the rows.
constexpr std::array<ProposableSetting, 16> kProposable{{
    {"theme", SettingId::theme, kThemeValues},
    {"view", SettingId::view, kViewValues},
    {"sort", SettingId::sort, kSortValues},
    {"sort_direction", SettingId::sort_direction, kDirectionValues},
    {"folders_first", SettingId::folders_first, kOnOff},
    {"hidden_files", SettingId::hidden, kHiddenValues},
    {"striped_rows", SettingId::striped_rows, kOnOff},
    {"icon_style", SettingId::icon_style, kIconStyleValues},
    {"time_format", SettingId::time_format, kTimeFormatValues},
    {"search_scope", SettingId::search_scope, kScopeValues},
    {"enter_key", SettingId::enter_key, kEnterKeyValues},
    {"git_status", SettingId::git_status, kOnOff},
    {"folder_sizes", SettingId::folder_sizes, kOnOff},
    {"swipe_navigation", SettingId::swipe_navigation, kOnOff},
    {"reopen_last_session", SettingId::reopen_last_session, kOnOff},
    {"reopen_last_tabs", SettingId::reopen_last_tabs, kOnOff},
}};

// Other ways of writing a value, read after the reduction to letters and digits.
struct ValueAlias {
    std::string_view written;
    std::string_view value;
};
// The written forms must already be reduced to lower-case letters and digits, because they are
// compared with a reduced text as they stand: "12 Hours" arrives as "12hours" and becomes "12h".
// The replacement must likewise equal a value name in its reduced form.
constexpr std::array<ValueAlias, 14> kValueAliases{{
    {"true", "on"},
    {"yes", "on"},
    {"enable", "on"},
    {"enabled", "on"},
    {"false", "off"},
    {"no", "off"},
    {"disable", "off"},
    {"disabled", "off"},
    {"24", "24h"},
    {"24hour", "24h"},
    {"24hours", "24h"},
    {"12", "12h"},
    {"12hour", "12h"},
    {"12hours", "12h"},
}};

constexpr std::string_view kBlockOpening =
    "The user may ask about or to change Quillon's own settings. You cannot change them; you can only propose a "
    "change, and the user decides on a card. These are the settings you may propose, each with the values it "
    "accepts:\n";
// The sample tag uses the id "theme" and the value "dark", so renaming either in the tables means
// changing this text too.
constexpr std::string_view kBlockClosing =
    "To propose a change, say in one sentence what you would change, then end the answer with "
    "<setting_change>{\"changes\":[{\"id\":\"theme\",\"value\":\"dark\"}]}</setting_change>, using only the ids and "
    "values listed here and at most four changes. Never say a setting has been changed: it has not until the user "
    "approves the card. Anything else (AI, privacy, keys, providers, updates, shortcuts, default apps, editor, "
    "terminal) can only be changed in Settings by the user: say so, and give no tag. Never mention these tags.";

}  // namespace

std::span<const ProposableSetting> proposable_settings() {
    return kProposable;
}

const ProposableSetting* allowed_setting(std::string_view id) {
    // Trimming comes before the replacement, or " theme " would turn into "_theme_" and match
    // nothing. Each inner blank is replaced on its own, so two blanks between words give two
    // underscores and no match.
    std::string key = unicode::to_lower_full(unicode::trim_white_space(id));
    std::ranges::replace_if(
        key, [](char c) { return c == '-' || c == ' ' || c == '\t'; }, '_');
    const auto it = std::ranges::find(kProposable, key, &ProposableSetting::id);
    return it == kProposable.end() ? nullptr : &*it;
}

const ProposableValue* normalize_setting_value(const ProposableSetting& row, std::string_view text) {
    std::string key = store::app_name_key(text);
    // Aliases are applied without looking at the row, and the row then decides: "yes" becomes
    // "on", which folder_sizes accepts and theme does not, giving null there.
    if (const auto alias = std::ranges::find(kValueAliases, key, &ValueAlias::written); alias != kValueAliases.end())
        key = alias->value;
    const auto it = std::ranges::find_if(
        row.values, [&](const ProposableValue& value) { return store::app_name_key(value.name) == key; });
    return it == row.values.end() ? nullptr : &*it;
}

std::string setting_value_label_key(const ProposableSetting& row, const ProposableValue& value) {
    // Switches share two labels while other values have their own: git_status with "off" gives
    // "setting_off", view with "grid" gives "setting_view_grid".
    const bool on_off = row.values.size() == 2 && row.values[0].name == "on" && row.values[1].name == "off";
    if (on_off) return value.name == "on" ? "setting_on" : "setting_off";
    return "setting_" + std::string(row.id) + "_" + std::string(value.name);
}

std::string settings_prompt_block() {
    std::string block(kBlockOpening);
    // Written from the same table that checks the answers, so the model is offered exactly what
    // the check accepts. The theme row becomes "- theme: light | dark".
    for (const ProposableSetting& row : kProposable) {
        block += "- ";
        block += row.id;
        block += ": ";
        for (std::size_t i = 0; i < row.values.size(); ++i) {
            if (i > 0) block += " | ";
            block += row.values[i].name;
        }
        block += '\n';
    }
    block += kBlockClosing;
    return block;
}

const ProposableValue* held_setting_value(const ProposableSetting& row, const SettingHeld& held) {
    // Calling an empty std::function throws, so the missing window is handled before the search.
    if (!held) return nullptr;
    const auto it = std::ranges::find_if(
        row.values, [&](const ProposableValue& v) { return held(settings::setting_change(row.setting, v.code)); });
    return it == row.values.end() ? nullptr : &*it;
}

void check_setting_changes(AiHub& hub, HubCx& cx, const std::vector<store::IdValue>& changes) {
    if (changes.empty()) return;
    SettingHeld held;
    // Without a window, or with one that has no holds function, held stays empty and nothing is
    // compared. The lambda refers to the local context, so it must not be kept beyond the call
    // below.
    if (hub.window && hub.window->holds)
        held = [&](const settings::SettingChoice& choice) { return hub.window->holds(cx.app(), choice); };
    check_setting_changes(hub, changes, held);
}

void check_setting_changes(AiHub& hub, const std::vector<store::IdValue>& changes, const SettingHeld& held) {
    if (changes.empty() || hub.chat.messages.empty()) return;
    store::ChatMessage& answer = hub.chat.messages.back();
    // A card or closing sentence belongs only on an assistant's answer; when the last message is
    // the user's, the changes are dropped.
    if (answer.who != store::ChatAuthor::Assistant) return;
    std::vector<store::SettingChange> rows;
    // Settings that already have a row on the card: of "theme" dark followed by "theme" light,
    // only dark is kept. A change skipped because the window already holds it is not entered here,
    // so a later value for the same setting can still get a row.
    std::vector<SettingId> carded;
    bool any_valid = false;
    for (const store::IdValue& change : changes) {
        const ProposableSetting* row = allowed_setting(change.id);
        if (!row) continue;
        const ProposableValue* value = normalize_setting_value(*row, change.value);
        if (!value) continue;
        if (std::ranges::find(carded, row->setting) != carded.end()) continue;
        // Set before the window is asked, so that a valid change that is already in force leads to
        // "setting_already" rather than "setting_not_allowed".
        any_valid = true;
        if (held && held(settings::setting_change(row->setting, value->code))) continue;
        // The proposed value is known not to be held at this point, so a value found here is a
        // different one. With none found, the card's from text stays empty.
        const ProposableValue* now = held_setting_value(*row, held);
        rows.push_back(store::SettingChange{
            .id = std::string(row->id),
            .value = std::string(value->name),
            .label = ai_text(hub.copy, "setting_" + std::string(row->id)),
            .from = now ? ai_text(hub.copy, setting_value_label_key(*row, *now)) : std::string(),
            .to = ai_text(hub.copy, setting_value_label_key(*row, *value)),
        });
        carded.push_back(row->setting);
    }
    if (!rows.empty()) {
        answer.settings = store::SettingProposal{.changes = std::move(rows), .state = store::ProposalState::Pending};
        return;
    }
    // The blank line separates the sentence from the answer, and is left out when the answer has
    // no text of its own.
    if (!answer.text.empty()) answer.text += "\n\n";
    answer.text += ai_text(hub.copy, any_valid ? "setting_already" : "setting_not_allowed");
}

std::optional<std::vector<store::IdValue>> read_pending_setting_changes(const AiHub& hub) {
    // A set answer_control means an answer is in flight, and the card cannot be answered until it
    // is gone.
    if (hub.answer_control || hub.chat.messages.empty()) return std::nullopt;
    const store::ChatMessage& last = hub.chat.messages.back();
    if (last.who != store::ChatAuthor::Assistant || last.streaming || !last.settings ||
        last.settings->state != store::ProposalState::Pending)
        return std::nullopt;
    std::vector<store::IdValue> changes;
    // Only id and value are copied; both were stored as the table's own names, not as the model
    // wrote them, and the labels serve display alone.
    for (const store::SettingChange& change : last.settings->changes) changes.push_back({change.id, change.value});
    return changes;
}

}  // namespace quillon::app::ai::hub
