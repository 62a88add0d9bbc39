/*
 * Draws the updater as a column with an optional status line and an optional button. The
 * process-wide update state is turned into a model on each call, and each part appears only if the
 * model holds it. A click passes the action stored in the button to run_action, which calls the
 * matching desktop function.
 */
#include "app/ui/settings_view/update_section.h"

#include <string>
#include <utility>

#include "app/desktop/update.h"
#include "uikit/app.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::settings_view {
namespace {

using uikit::rem;

// There is no default case, so compilers that check enum switches can point out an action added
// later; a value without a case does nothing.
void run_action(desktop::UpdateAction action, uikit::App& app) {
    switch (action) {
        case desktop::UpdateAction::Check:
            desktop::start_update_check(app, false);
            break;
        case desktop::UpdateAction::Download:
            desktop::start_download(app);
            break;
        case desktop::UpdateAction::Install:
            desktop::install_update(app);
            break;
        case desktop::UpdateAction::Restart:
            desktop::restart_to_update(app);
            break;
    }
}

}  // namespace

uikit::Box render_update_section(std::string_view prefix, bool centred, const UpdateSectionColours& colours) {
    // The model is taken once, so the status, the action and its label all describe the same
    // state.
    const desktop::UpdateSectionModel model = desktop::update_section_model(desktop::current_update_state());
    uikit::Box column;
    // As wide as its place, so that the About window's centring does not depend on it.
    column.flex_col().w(uikit::frac(1)).gap(rem(0.5f));
    if (centred)
        column.items_center();
    else
        column.items_start();
    // With neither a status nor an action, the column is still returned, full width and without
    // children.
    if (model.status) {
        uikit::Box status;
        // With the prefix "settings" the id becomes "settings-update-status"; two places drawn
        // with different prefixes get different ids.
        status.id(uikit::ElementId(std::string_view(std::string(prefix) + "-update-status")))
            .text_color(colours.text)
            .text_align(centred ? uikit::TextAlign::Center : uikit::TextAlign::Left)
            .role(uikit::Role::Text)
            .accessible_name(*model.status)
            .child(uikit::Text(*model.status));
        column.child(std::move(status));
    }
    if (model.action) {
        uikit::Box button;
        // The action is captured by value because `model` ends with this call. A click therefore
        // runs the action the button was drawn with, even if the update state has moved on since.
        button.id(uikit::ElementId(std::string_view(std::string(prefix) + "-update-action")))
            .h(rem(2))
            .padding_x(rem(0.75f))
            .flex_row()
            .items_center()
            .rounded(6)
            .bg(colours.button)
            .text_color(colours.button_text)
            .cursor(uikit::CursorStyle::PointingHand)
            .role(uikit::Role::Button)
            .accessible_name(model.action_label)
            .on_click([action = *model.action](const uikit::ClickEvent&, uikit::EventCx& cx) {
                run_action(action, cx.app());
            })
            .child(uikit::Text(model.action_label));
        column.child(std::move(button));
    }
    return column;
}

}  // namespace quillon::app::ui::settings_view
