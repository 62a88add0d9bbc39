/*
 * Draws the provider list and the answer switches from one copy of the hub's state per frame.
 * provider_rows turns that copy into plain row data, which the render function pairs with a mark
 * or a button, and answers_group adds the switches from the same copy. Buttons and switches take
 * their focus from page_stop under their own element id, so an id has to stay the same from frame
 * to frame. Click listeners capture values by copy and reach the hub through the window handed to
 * them, since the frame's locals are gone by then.
 */
#include "app/ai/window/providers_page.h"

#include <string_view>
#include <utility>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/main_window_calls.h"
#include "app/ai/provider_form/form.h"
#include "app/settings/theme.h"
#include "app/ui/ai_window/page_elements.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ai::window {

using ui::ai_window::ai_page_button;
using ui::ai_window::ai_page_frame;
using ui::ai_window::ai_setting_row;
using ui::ai_window::ai_switch;
namespace {

using uikit::px;

using hub::ai_text;

// The mark of the provider that answers the open chat, in place of its button.
uikit::Box in_chat_mark(const std::string& id, std::string label, const settings::ThemePalette& palette) {
    // `label` is used twice, so the accessible name has to be set before the last call of the
    // chain moves the string into the visible text.
    uikit::Box mark;
    mark.id(uikit::ElementId("ai-window-in-chat-" + id))
        .role(uikit::Role::Text)
        .accessible_name(label)
        .shrink_0()
        .text_size(px(12))
        .font_weight(400)
        .line_height(px(16))
        .text_color(palette.accent)
        .child(uikit::Text(std::move(label)));
    return mark;
}

uikit::Box answers_group(AiWindow& w, const ::quillon::ai::AiSettings& settings, const settings::ThemePalette& palette,
                         uikit::Window& window, AiWindowCx& cx) {
    // The value drawn is also the value the click passes on, so the hub learns which state the
    // user saw, even if the setting has changed since that frame.
    const bool humanize = settings.humanize;
    const uikit::ElementId humanize_id("ai-humanize");
    // The switch and its focus stop share one id; page_stop keeps the handle in the window's map
    // under it, so the keyboard focus survives a redraw.
    uikit::Box humanize_switch = ai_switch(palette, humanize_id, humanize, ai_text(w.copy, "humanize_label"), window,
                                           page_stop(w, humanize_id, cx.app()));
    humanize_switch.on_click(
        cx.listener([humanize](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
            wcx.update(self.hub,
                       [humanize](hub::AiHub& hub, hub::HubCx& hcx) { hub::toggle_humanize(hub, hcx, humanize); });
        }));

    // Built the same way as the switch above, under an id of its own so that the two don't share a
    // focus handle.
    const bool knowledge = settings.knowledge_default;
    const uikit::ElementId knowledge_id("ai-knowledge-default");
    uikit::Box knowledge_switch =
        ai_switch(palette, knowledge_id, knowledge, ai_text(w.copy, "knowledge_default_label"), window,
                  page_stop(w, knowledge_id, cx.app()));
    knowledge_switch.on_click(
        cx.listener([knowledge](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
            wcx.update(self.hub, [knowledge](hub::AiHub& hub, hub::HubCx& hcx) {
                hub::toggle_knowledge_default(hub, hcx, knowledge);
            });
        }));

    // No gap: the heading and the two rows follow one another top to bottom.
    uikit::Box group;
    group.id("ai-window-answers")
        .flex_col()
        .pt(px(16))
        .child(uikit::Box().text_size(px(20)).font_weight(500).line_height(px(28)).pb(px(8)).child(
            uikit::Text(ai_text(w.copy, "answers_section"))))
        .child(ai_setting_row(ai_text(w.copy, "humanize_label"), ai_text(w.copy, "humanize_note"),
                              std::move(humanize_switch), palette))
        .child(ai_setting_row(ai_text(w.copy, "knowledge_default_label"), ai_text(w.copy, "knowledge_default_note"),
                              std::move(knowledge_switch), palette));
    return group;
}

}  // namespace

std::vector<ProviderRowView> provider_rows(const hub::ProvidersPageState& state, const settings::CopyCatalog& copy) {
    // The two place texts don't depend on the provider, so they are looked up once, before the
    // loop.
    const std::string local = ai_text(copy, "on_this_computer");
    const std::string online = ai_text(copy, "online");
    std::vector<ProviderRowView> rows;
    rows.reserve(state.settings.providers.size());
    for (const ::quillon::ai::ProviderConfig& provider : state.settings.providers) {
        ProviderRowView row;
        row.id = provider.id;
        row.model = provider.model;
        // Two providers of one kind get the same title; the model in the subtitle is what tells
        // them apart.
        row.title = std::string(hub::provider_kind_label(provider.kind));
        row.subtitle =
            provider.model + " \u00b7 " + (lumenforge::providers::is_local_kind(provider.kind) ? local : online);
        // Only the id is compared, not the model, so a chat that uses another model of this
        // provider still marks the row. `in_chat` is tested first because it may be empty, and
        // then no row is marked.
        row.in_chat = state.in_chat && state.in_chat->id == provider.id;
        rows.push_back(std::move(row));
    }
    return rows;
}

uikit::Box render_providers_page(AiWindow& w, uikit::Window& window, const settings::ThemePalette& palette,
                                 AiWindowCx& cx) {
    // A copy: the page never holds the hub while it builds.
    const hub::ProvidersPageState state =
        cx.update(w.hub, [](hub::AiHub& hub, hub::HubCx&) { return hub::providers_page_state(hub); });

    uikit::Box page = ai_page_frame(ai_text(w.copy, "providers_page"), ai_text(w.copy, "providers_page_note"), palette);
    page.id("ai-window-providers-page");

    std::vector<ProviderRowView> rows = provider_rows(state, w.copy);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        // A mutable reference, because the title and subtitle are moved out of the row further
        // down; the id and model are read before that.
        ProviderRowView& row = rows[index];
        // One element type holds either the mark or the button, so both cases share the row code
        // below.
        uikit::Element control;
        if (row.in_chat) {
            control = in_chat_mark(row.id, ai_text(w.copy, "in_this_chat"), palette);
        } else {
            // The button's id is built from the provider's id, not its position, so its focus
            // stays with that provider when the list is reordered.
            const uikit::ElementId use_id("ai-window-use-" + row.id);
            uikit::Box use =
                ai_page_button(use_id, ai_text(w.copy, "use_in_chat"), palette, page_stop(w, use_id, cx.app()));
            // The id and model are copied into the listener, because `rows` is destroyed when this
            // function returns and the click comes later.
            use.on_click(cx.listener([id = row.id, model = row.model](AiWindow& self, const uikit::ClickEvent&,
                                                                      uikit::EventCx&, AiWindowCx& wcx) {
                // Called with the app and the hub handle, not from inside an update of the hub as
                // the switches do.
                hub::set_chat_model(wcx.app(), self.hub, id, model);
            }));
            control = std::move(use);
        }
        uikit::Box line = ai_setting_row(std::move(row.title), std::move(row.subtitle), std::move(control), palette);
        // The row itself is numbered by position: the third provider's line has index 2, whichever
        // provider that is.
        line.id(uikit::ElementId("ai-window-provider", static_cast<std::uint64_t>(index)));
        page.child(std::move(line));
    }

    // Uses the state already read for the rows, so switches and rows show the same moment of the
    // hub.
    page.child(answers_group(w, state.settings, palette, window, cx));

    const uikit::ElementId manage_id("ai-window-manage");
    uikit::Box manage =
        ai_page_button(manage_id, ai_text(w.copy, "manage_providers"), palette, page_stop(w, manage_id, cx.app()));
    manage.on_click(cx.listener([](AiWindow& self, const uikit::ClickEvent&, uikit::EventCx&, AiWindowCx& wcx) {
        manage_providers(self, wcx);
    }));
    page.child(uikit::Box().id("ai-window-manage-box").flex_row().child(std::move(manage)));
    return page;
}

void manage_providers(AiWindow& w, AiWindowCx& cx) {
    // Both lookups are made at the click, so a main window linked or closed after the page was
    // drawn is taken into account. Either can come back empty, and then the click does nothing.
    const auto linked = live_hub_window(cx.app(), w.hub);
    const MainWindowCalls* calls = main_window_calls(cx.app());
    // A window that has closed runs nothing.
    if (linked && calls) calls->show_assistant_settings(cx.app(), linked->id());
}

}  // namespace quillon::app::ai::window
