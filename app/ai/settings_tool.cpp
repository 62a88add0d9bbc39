#include "app/ai/settings_tool.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/main_window_calls.h"
#include "app/files/undo/file_ops.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "core/log.h"
#include "core/unicode.h"

namespace quillon::app::ai {
namespace {

namespace store = ::quillon::ai;

constexpr std::string_view kToolLog = "quillon::ai::settings_tool";

}  // namespace

void apply_settings_tool(AiHost& host, bool accept) {
    if (!host.record().hub) return;
    const hub::HubHandle hub = *host.record().hub;
    uikit::App& app = host.app();
    const std::optional<std::vector<store::IdValue>> pending = hub::read_pending_setting_changes(app.read(hub));
    if (!pending) return;
    if (!accept) {
        hub::set_proposal_state(app, hub, store::ProposalState::Declined);
        return;
    }

    // What to change, decided before anything changes: each setting once, from the value
    // the window holds now.
    const hub::SettingHeld held_here = [&host](const settings::SettingChoice& choice) {
        return host.holds_setting(choice);
    };
    files::undo::SettingValues step;
    std::vector<std::string_view> ids;
    for (const store::IdValue& change : *pending) {
        const hub::ProposableSetting* row = hub::allowed_setting(change.id);
        const hub::ProposableValue* value = row ? hub::normalize_setting_value(*row, change.value) : nullptr;
        if (!value || held_here(settings::setting_change(row->setting, value->code))) continue;
        if (std::ranges::find(step.values_after, row->setting, &settings::SettingChoice::setting) !=
            step.values_after.end())
            continue;
        const hub::ProposableValue* held = hub::held_setting_value(*row, held_here);
        if (!held) continue;
        step.values_before.push_back(settings::setting_change(row->setting, held->code));
        step.values_after.push_back(settings::setting_change(row->setting, value->code));
        ids.push_back(row->id);
    }

    if (ids.empty()) {
        host.echo(settings::copy_text(host.catalog(), "echo", "ai_settings_unchanged"));
    } else {
        for (const settings::SettingChoice& choice : step.values_after) host.apply_setting(choice);
        std::string joined;
        for (const std::string_view id : ids) {
            if (!joined.empty()) joined += ", ";
            joined += id;
        }
        QLOG_INFO(kToolLog, "ai settings applied: {}", joined);
        const std::string what =
            ids.size() == 1 ? unicode::to_lower_full(settings::fill_product_name(
                                  settings::copy_str(host.catalog(), "ai", "setting_" + std::string(ids.front()))))
                            : settings::fill_placeholder(settings::copy_str(host.catalog(), "echo", "ai_settings_many"),
                                                         "{count}", std::to_string(ids.size()));
        host.echo(settings::fill_placeholder(settings::copy_str(host.catalog(), "echo", "ai_settings_changed"),
                                             "{what}", what));
        files::undo::record_undo(host.undo_history(), files::undo::UndoStep{std::move(step)},
                                 host.tabs().status_message);
    }
    host.redraw();
    hub::set_proposal_state(app, hub, store::ProposalState::Applied);
}

void answer_settings_card(AiHost& host, std::uint8_t answer) {
    if (answer == kDeclineSettingsAnswer || answer == kApplySettingsAnswer) {
        apply_settings_tool(host, answer == kApplySettingsAnswer);
    } else if (answer == kUndoSettingsAnswer) {
        const std::optional<files::undo::UndoStep>& newest = host.undo_history().undo_top;
        if (newest && std::holds_alternative<files::undo::SettingValues>(newest->kind)) host.undo_last();
    }
    if (host.tabs().take_redraw()) host.notify();
}

void answer_setting_card(uikit::App& app, const hub::HubHandle& hub, std::uint8_t action) {
    if (action > kUndoSettingsAnswer) return;
    if (const std::optional<hub::HubWindowLink> linked = live_hub_window(app, hub)) {
        // A window that has closed runs nothing.
        if (const MainWindowCalls* calls = main_window_calls(app))
            calls->answer_settings_card(app, linked->id(), action);
        return;
    }
    app.update(hub, [](hub::AiHub& h, hub::HubCx& cx) {
        hub::post_notice(h, "setting_no_window");
        hub::save_open_chat(h);
        cx.notify();
    });
}

}  // namespace quillon::app::ai
