/*
 * Carries out the user's answer to a card of proposed setting changes. The answer comes in as a
 * byte, either for a main window directly or for a hub whose linked window is looked up first, and
 * decline and apply meet in one function that works on the hub's pending proposal. That function
 * first builds a list of changes with their old values and touches the window afterwards, so the
 * same list serves the change, the result line and the undo step. The proposal's state is set at
 * the very end of an accepted answer.
 */
#include "app/ai/settings_tool.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/ai/assistant_record.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/undo/file_ops.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "core/unicode.h"

namespace quillon::app::ai {
namespace {

namespace store = ::quillon::ai;
using app::window::QuillonWindow;

constexpr std::string_view kToolLog = "quillon::ai::settings_tool";

}  // namespace

void apply_settings_tool(QuillonWindow& w, bool accept, uikit::Ctx<QuillonWindow>& cx) {
    if (!w.assistant->hub) return;
    const hub::HubHandle hub = *w.assistant->hub;
    uikit::App& app = cx.app();
    const std::optional<std::vector<store::IdValue>> pending = hub::read_pending_setting_changes(app.read(hub));
    if (!pending) return;
    if (!accept) {
        hub::set_proposal_state(app, hub, store::ProposalState::Declined);
        return;
    }

    // What to change, decided before anything changes: each setting once, from the value
    // the window holds now.
    const hub::SettingHeld held_here = [&w](const settings::SettingChoice& choice) {
        return window::setting_has_value(w, choice);
    };
    // The two value lists grow together, so entry n of values_before is the old value of entry n
    // of values_after; ids follows the same order.
    files::undo::SettingValues step;
    std::vector<std::string_view> ids;
    for (const store::IdValue& change : *pending) {
        const hub::ProposableSetting* row = hub::allowed_setting(change.id);
        const hub::ProposableValue* value = row ? hub::normalize_setting_value(*row, change.value) : nullptr;
        // An unknown id leaves row null, which makes value null too, so the first test also guards
        // the use of row behind it. Values the row does not take and values already held drop out
        // here.
        if (!value || held_here(settings::setting_change(row->setting, value->code))) continue;
        // The first change that gets this far wins: if one setting is proposed twice with two new
        // values, the second is dropped. A change to the held value was skipped above and does not
        // count as the first.
        if (std::ranges::find(step.values_after, row->setting, &settings::SettingChoice::setting) !=
            step.values_after.end())
            continue;
        // Without a held value there is nothing undo could go back to, so the setting is left
        // alone.
        const hub::ProposableValue* held = hub::held_setting_value(*row, held_here);
        if (!held) continue;
        step.values_before.push_back(settings::setting_change(row->setting, held->code));
        step.values_after.push_back(settings::setting_change(row->setting, value->code));
        ids.push_back(row->id);
    }

    if (ids.empty()) {
        w.status_message = settings::copy_text(w.catalog, "echo", "ai_settings_unchanged");
    } else {
        for (const settings::SettingChoice& choice : step.values_after) window::apply_setting(w, choice, cx);
        std::string joined;
        for (const std::string_view id : ids) {
            if (!joined.empty()) joined += ", ";
            joined += id;
        }
        // The ids are logged without their values.
        QLOG_INFO(kToolLog, "ai settings applied: {}", joined);
        // A single change is named by its own label, lower-cased to stand inside the sentence; for
        // three changes the text gets "3" in place of "{count}".
        const std::string what =
            ids.size() == 1 ? unicode::to_lower_full(settings::fill_product_name(
                                  settings::copy_str(w.catalog, "ai", "setting_" + std::string(ids.front()))))
                            : settings::fill_placeholder(settings::copy_str(w.catalog, "echo", "ai_settings_many"),
                                                         "{count}", std::to_string(ids.size()));
        w.status_message =
            settings::fill_placeholder(settings::copy_str(w.catalog, "echo", "ai_settings_changed"), "{what}", what);
        // The step is moved away here, so this has to stay after the loop that applies
        // values_after, and after the status line, which is handed over with it.
        files::undo::record_undo(w.files->undo_history, files::undo::UndoStep{std::move(step)}, w.status_message);
    }
    w.redraw();
    hub::set_proposal_state(app, hub, store::ProposalState::Applied);
}

void answer_settings_card(QuillonWindow& w, std::uint8_t answer, uikit::Ctx<QuillonWindow>& cx) {
    if (answer == app::window::kDeclineSettingsAnswer || answer == app::window::kApplySettingsAnswer) {
        apply_settings_tool(w, answer == app::window::kApplySettingsAnswer, cx);
    } else if (answer == app::window::kUndoSettingsAnswer) {
        // Looks at the top of the undo history alone. If a file operation was recorded after the
        // settings, the card's undo does nothing instead of taking that operation back.
        const std::optional<files::undo::UndoStep>& newest = w.files->undo_history.undo_top;
        if (newest && std::holds_alternative<files::undo::SettingValues>(newest->kind))
            files::history::undo_last(app::window::hosts::files_host(w).ref());
    }
    // Passes on a redraw asked for while answering, such as the one near the end of
    // apply_settings_tool.
    if (w.take_redraw()) cx.notify();
}

void answer_setting_card(uikit::App& app, const hub::HubHandle& hub, std::uint8_t action) {
    // Undo is the highest answer, so a larger byte ends here, before it could reach a window or
    // post the notice.
    if (action > app::window::kUndoSettingsAnswer) return;
    if (const std::optional<hub::HubWindowLink> linked = live_hub_window(app, hub)) {
        // A window that has closed runs nothing.
        app::window::answer_settings_proposal(app, app::window::WindowRef(linked->id()), action);
        return;
    }
    app.update(hub, [](hub::AiHub& h, hub::HubCx& cx) {
        // The notice goes in before the save, so the saved chat holds it.
        hub::post_notice(h, "setting_no_window");
        hub::save_open_chat(h);
        cx.notify();
    });
}

}  // namespace quillon::app::ai
