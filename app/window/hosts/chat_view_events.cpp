/*
 * Carries out what the assistant panel's chat view asks for, turning each event into a call on the
 * shared hub, the settings page, the file lists or the window's own panel state. The hub handle
 * and the folder in view are worked out first, since several branches need them. Branches that
 * change the window directly notify the context themselves, while redraws requested through the
 * window are collected once after the visit.
 */
#include "app/window/hosts/chat_view_events.h"

#include <filesystem>
#include <string>
#include <type_traits>
#include <variant>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/panel.h"
#include "app/ai/settings_tool.h"
#include "app/ai/window/ai_window.h"
#include "app/browse/browser.h"
#include "app/settings/settings_ops.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/assistant.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/settings_page.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::hosts {

void on_chat_view_event(QuillonWindow& w, const ai::ChatViewEvent& event, uikit::Window& platform_window,
                        uikit::Ctx<QuillonWindow>& cx) {
    uikit::App& app = cx.app();
    // Read before the event is looked at, so the hub must already exist for every event, even one
    // that only moves the focus.
    const ai::hub::HubHandle hub = w.assistant->hub.value();
    const bool virtual_view = hosts::shows_virtual_view(w, w.tab.id);
    // An empty string stands for no folder; the tab's stored folder is not passed on while a
    // virtual view covers it.
    const std::string folder = virtual_view ? std::string() : w.tab.folder.string();
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = ai::chat_view_event;
            if constexpr (std::is_same_v<E, ev::Ask>) {
                ai::hub::on_ask(app, hub, e.text, folder, e.paths);
            } else if constexpr (std::is_same_v<E, ev::Retry>) {
                ai::hub::on_retry(app, hub, folder);
            } else if constexpr (std::is_same_v<E, ev::Close>) {
                ai::toggle_ai_panel(ai_host(w, cx).ref(), platform_window);
            } else if constexpr (std::is_same_v<E, ev::Escape>) {
                platform_window.focus(w.focus);
                cx.notify();
            } else if constexpr (std::is_same_v<E, ev::OpenSettings> || std::is_same_v<E, ev::KnowledgeSetup>) {
                window::show_settings_page(w, platform_window, cx);
            } else if constexpr (std::is_same_v<E, ev::KnowledgeChoice>) {
                ai::hub::on_knowledge_ask_choice(app, hub, e.enable, folder);
            } else if constexpr (std::is_same_v<E, ev::AcceptSettingChange>) {
                // The three card answers take the same route and differ only in the constant
                // passed.
                ai::answer_settings_card(ai_host(w, cx).ref(), kApplySettingsAnswer);
            } else if constexpr (std::is_same_v<E, ev::DeclineSettingChange>) {
                ai::answer_settings_card(ai_host(w, cx).ref(), kDeclineSettingsAnswer);
            } else if constexpr (std::is_same_v<E, ev::UndoSettingChange>) {
                ai::answer_settings_card(ai_host(w, cx).ref(), kUndoSettingsAnswer);
            } else if constexpr (std::is_same_v<E, ev::PopOut>) {
                // The panel is hidden and the keyboard handed back to the window before the
                // assistant window opens, so focus is not left in a panel that is no longer drawn.
                w.assistant->panel_open = false;
                platform_window.focus(w.focus);
                cx.notify();
                ai::window::open_ai_window(app);
            } else if constexpr (std::is_same_v<E, ev::ToggleExpand>) {
                w.assistant->panel_expanded = !w.assistant->panel_expanded;
                cx.notify();
            } else if constexpr (std::is_same_v<E, ev::StartTask>) {
                // A virtual view has no folder to work on.
                if (!virtual_view) ai::start_folder_task(ai_host(w, cx).ref(), e.kind, w.tab.folder);
            } else if constexpr (std::is_same_v<E, ev::StartTaskIn>) {
                // This event names its own folder, so it works in a virtual view too and needs no
                // check.
                ai::start_folder_task(ai_host(w, cx).ref(), e.kind, std::filesystem::path(e.folder));
            } else {
                static_assert(std::is_same_v<E, ev::OpenPath>);
                // The call is a toggle, so it is made only while the page is open; otherwise it
                // would open the page over the file being revealed.
                if (w.settings_open) window::toggle_settings(w, platform_window, cx);
                browse::reveal_in_folder(app::window::hosts::browse_host(w).ref(), std::filesystem::path(e.path));
                w.redraw();
            }
        },
        event);
    // Turns a redraw asked for during the visit, such as the one after revealing a path, into a
    // notification.
    if (w.take_redraw()) cx.notify();
}

}  // namespace quillon::app::window::hosts
