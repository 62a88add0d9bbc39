/*
 * Ties the main window to the assistant: creates the window's hub, keeps the window's copy of the
 * hub's status in step, and carries out what the assistant asks of the window. create_window_hub
 * comes first, since the status and settings functions do nothing without a hub. After that a
 * change of the hub runs sync_from_ai_hub, while the theme and the assistant's switch are handed
 * from the window to the hub. Host methods serve a single update; work that comes back later uses
 * ai_link or looks the window up by its id.
 */
#include "app/window/hosts/assistant.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/hub_knowledge.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/hub/web_icon.h"
#include "app/ai/main_window_calls.h"
#include "app/ai/organize/request.h"
#include "app/ai/panel.h"
#include "app/files/batch_rename.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/files/trash.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/copy.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/chat_view_events.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/hosts/tour_host.h"
#include "app/window/modal.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "app/window/window_callbacks.h"
#include "app/window/window_link.h"
#include "app/window/window_settings.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::hosts {
namespace {

using HubHandle = uikit::Handle<ai::hub::AiHub>;

ai::AiHubStatus status_of(ai::hub::AiHub& hub) {
    // Not a plain read: the settings may be loaded by this call, which is why the hub is not taken
    // as const.
    const ::quillon::ai::AiSettings& settings = ai::hub::ensure_ai_settings(hub);
    ai::AiHubStatus status;
    // state and enabled follow the same switch in two codings: kAssistantOn or 0 here, 1 or 0
    // below.
    status.state = hub.ai_enabled ? ai::kAssistantOn : 0;
    status.privacy_mode = settings.privacy_mode ? 1 : 0;
    status.knowledge_default = settings.knowledge_default ? 1 : 0;
    status.enabled = hub.ai_enabled ? 1 : 0;
    return status;
}

// What the assistant's own window asks of the main window its hub is linked to.
ai::MainWindowCalls assistant_window_calls() {
    // Each call takes a window id and looks the window up when it runs, so the table holds on to
    // no main window and one table serves them all.
    ai::MainWindowCalls calls;
    calls.shown_folder = [](uikit::App& app, uikit::WindowId id) -> std::optional<std::filesystem::path> {
        const auto root = uikit::AnyWindowHandle(id).root<QuillonWindow>(app);
        if (!root) return std::nullopt;
        const QuillonWindow& w = app.read(*root);
        // Search results are not the contents of one folder, so an active search answers like a
        // window that cannot be found: with no folder.
        if (hosts::search_active(w)) return std::nullopt;
        return w.tab.folder;
    };
    calls.read_chips_and_selection = [](uikit::App& app, uikit::WindowId id, std::vector<ai::SuggestionChip>& chips,
                                        std::vector<std::filesystem::path>& selected) {
        // Chips and selection are read in one update so that they describe the same moment. The
        // answer tells whether the update ran; without it the two lists are not filled.
        return static_cast<bool>(
            WindowRef(id).update(app, [&](QuillonWindow& w, uikit::Window&, uikit::Ctx<QuillonWindow>&) {
                chips = ai::suggestion_chips(ai_host(w).ref());
                selected = panes::selected_paths(w);
            }));
    };
    calls.start_folder_task = [](uikit::App& app, uikit::WindowId id, std::uint8_t kind, std::filesystem::path folder) {
        start_folder_task(app, WindowRef(id), kind, std::move(folder));
    };
    calls.reveal = [](uikit::App& app, uikit::WindowId id, std::filesystem::path path) {
        reveal(app, WindowRef(id), std::move(path));
    };
    calls.bring_to_front = [](uikit::App& app, uikit::WindowId id) { bring_to_front(app, WindowRef(id)); };
    calls.show_assistant_settings = [](uikit::App& app, uikit::WindowId id) {
        show_assistant_settings(app, WindowRef(id));
    };
    calls.answer_settings_card = [](uikit::App& app, uikit::WindowId id, std::uint8_t answer) {
        answer_settings_proposal(app, WindowRef(id), answer);
    };
    return calls;
}

// The link a hub keeps to its main window: the settings check asks the window's own
// settings, and nothing once the window has closed.
ai::hub::HubWindowLink assistant_window_link(uikit::WindowId id) {
    return {.handle = uikit::AnyWindowHandle(id),
            .holds = [id](uikit::App& app, const settings::SettingChoice& choice) {
                const auto root = uikit::AnyWindowHandle(id).root<QuillonWindow>(app);
                return root && setting_has_value(app.read(*root), choice);
            }};
}

}  // namespace

void create_window_hub(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    uikit::App& app = cx.app();
    // The assistant's own window reaches the main windows through these, whichever opened first.
    if (!app.has_global<ai::MainWindowCalls>()) app.set_global(assistant_window_calls());
    const bool dark = w.theme == settings::Theme::dark;
    // The switch and the look are copied as they stand now. Later changes reach the hub through
    // hand_switch_to_hub and hand_look_to_hub.
    ai::hub::AiHubStart start{
        .settings_path = w.settings_path,
        .copy = w.catalog,
        .ai_settings = ai::open_hubs_settings(app, w.settings_path),
        .knowledge = ai::open_hubs_knowledge(app, w.settings_path),
        // The program keeps no HTTP client of its own: each fetch makes one for its call.
        .http_client = [](std::span<const ai::hub::AppSite> items,
                          const ai::hub::SiteIconWorker& worker) { return ai::hub::fetch_app_icons(items, worker); },
        .ai_enabled = w.settings.ai_enabled,
        .dark = dark,
    };
    // The hub is built inside create because joining the shared settings needs both the finished
    // hub and the hub's own context. start is moved from here and must not be read afterwards.
    HubHandle hub = cx.create<ai::hub::AiHub>([&](ai::hub::HubCx& hcx) {
        ai::hub::AiHub made = ai::hub::make_ai_hub(std::move(start));
        ai::hub::join_shared_settings(made, hcx);
        return made;
    });
    w.assistant->listing = ai::list_window_hub(app, hub);
    // The observer is set before the knowledge is refreshed below, so a notify sent by that
    // refresh already reaches sync_from_ai_hub.
    w.assistant->hub_watch = cx.observe(
        hub, [](QuillonWindow& self, HubHandle changed, WindowCx& wcx) { sync_from_ai_hub(self, changed, wcx); });
    // Moved only after the listing and the observer have used the local handle; from here on the
    // record's handle is the one to use.
    w.assistant->hub = std::move(hub);
    ai::hub::link_hub_window(app, *w.assistant->hub, assistant_window_link(window.id()), dark);
    // The assistant's start: its knowledge set up, or joined when another window has it.
    app.update(*w.assistant->hub, [](ai::hub::AiHub& h, ai::hub::HubCx& hcx) { ai::hub::refresh_knowledge(h, hcx); });
}

void sync_from_ai_hub(QuillonWindow& w, const HubHandle& hub, WindowCx& cx) {
    // Both values are read in one update of the hub and carried out as copies, so the window is
    // changed only after the hub's update has ended. status_of has to run first: it may be what
    // reads ai.toml, and only then is there a damaged file to report.
    const auto [status, kept_aside] = cx.update(hub, [](ai::hub::AiHub& h, ai::hub::HubCx&) {
        ai::AiHubStatus read = status_of(h);  // reads ai.toml when no hub has yet
        return std::pair(read, ai::hub::take_ai_settings_kept_aside(h));
    });
    // As for settings.toml: the result line says once that a damaged ai.toml was kept aside.
    if (kept_aside)
        w.status_message =
            settings::fill_placeholder(settings::copy_text(w.catalog, "errors", "ai_settings_unreadable"), "{file}",
                                       lossy_utf8(kept_aside->filename().native()));
    // Worked out before the new status is stored, because it needs the old one. A state going from
    // 0 to on gives true; a later change of the hub with the assistant still on gives false, so
    // the tour is offered at the switch and not at each sync.
    const bool became_available = w.assistant->status.state == 0 && status.state != 0;
    w.assistant->status = status;
    // The hub's switch overrides the window's copy, in memory only: nothing is written to the
    // settings here.
    w.settings.ai_enabled = status.enabled != 0;
    // The panel shows nothing while the assistant is off: switched off, it is closed.
    if (status.state != ai::kAssistantOn && w.assistant->chat_view) w.assistant->panel_open = false;
    // The tour checks the rest itself: the main tour finished, the assistant's not seen,
    // a settings file known, no tour running and no dialog open.
    if (became_available && w.tour->guide) (void)w.tour->guide->offer_assistant_tour();
    // Reported at each sync that finds the assistant on, not just at the moment it was switched
    // on.
    if (status.state == ai::kAssistantOn) tour_note_action(w, settings::tour::TourAction::assistant_on);
    cx.notify();
}

void read_hub_status(QuillonWindow& w, WindowCx& cx) {
    // Runs the observer's own sync at once, for callers that cannot wait for the hub's next
    // change.
    if (w.assistant->hub) sync_from_ai_hub(w, *w.assistant->hub, cx);
}

void hand_look_to_hub(QuillonWindow& w, WindowCx& cx) {
    if (!w.assistant->hub) return;
    // The theme is reduced to dark or not dark, the same test create_window_hub makes for the
    // hub's start.
    const bool dark = w.theme == settings::Theme::dark;
    cx.update(*w.assistant->hub,
              [dark](ai::hub::AiHub& hub, ai::hub::HubCx& hcx) { ai::hub::mirror_dark_look(hub, hcx, dark); });
}

void hand_switch_to_hub(QuillonWindow& w, bool on, WindowCx& cx) {
    // The value comes from the caller; the window's own ai_enabled is neither read nor changed in
    // this function.
    if (!w.assistant->hub) return;
    cx.update(*w.assistant->hub,
              [on](ai::hub::AiHub& hub, ai::hub::HubCx& hcx) { ai::hub::mirror_ai_enabled(hub, hcx, on); });
}

void apply_ai_setting(QuillonWindow& w, const settings::SettingChoice& update, WindowCx& cx) {
    if (!w.assistant->hub) return;
    // Any value other than 0 counts as on. Just the two settings named below reach the hub;
    // another id passes through without effect.
    const bool on = update.value != 0;
    cx.update(*w.assistant->hub, [&](ai::hub::AiHub& hub, ai::hub::HubCx& hcx) {
        if (update.setting == settings::SettingId::ai_privacy_mode)
            ai::hub::set_privacy_mode(hub, hcx, on);
        else if (update.setting == settings::SettingId::ai_knowledge_default)
            ai::hub::set_knowledge_default(hub, hcx, on);
    });
}

// ---- The assistant's glue's host.

ai::AssistantRecord& WindowAiHost::record() {
    return *w_.assistant;
}

scan::TabHost& WindowAiHost::tabs() {
    return w_;
}

const settings::CopyCatalog& WindowAiHost::catalog() {
    return w_.catalog;
}

const settings::Settings& WindowAiHost::settings() {
    return w_.settings;
}

ai::AiLink WindowAiHost::link() {
    // The link gets the assistant's record as a weak handle, so a task that keeps the link for
    // long does not keep the record alive.
    return ai_link(WindowLink(w_), w_.assistant.weak());
}

uikit::App& WindowAiHost::app() {
    // A host made without a context reaches the app through the window's own handle, which
    // therefore has to be valid.
    return cx_ ? cx_->app() : w_.self.app();
}

void WindowAiHost::notify() {
    // With a context the notify goes out now. Without one the window is only marked, and the mark
    // waits until take_redraw is asked for it.
    if (cx_)
        cx_->notify();
    else
        w_.redraw();
}

ai::AiSheet* WindowAiHost::open_sheet_slot() {
    return w_.modal->get<ai::AiSheet>();
}

// The slot holds one dialog or menu at a time, so the sheet replaces whatever is open.
void WindowAiHost::show_sheet(ai::AiSheet sheet) {
    *w_.modal = std::move(sheet);
}

std::uint64_t WindowAiHost::dialog_serial() {
    return w_.modal->serial();
}

bool WindowAiHost::slot_empty() {
    return w_.modal->empty();
}

void WindowAiHost::clear_slot() {
    w_.modal->clear();
}

// ---- root: the assistant's menus, its panel, the settings tool.

bool WindowAiHost::shows_virtual_view() {
    // The qualifier is needed: inside the class the bare name finds this method, which takes no
    // arguments, and the search for a name stops there.
    return hosts::shows_virtual_view(w_, w_.tab.id);
}

bool WindowAiHost::search_shown() {
    return hosts::search_active(w_);
}

std::vector<std::filesystem::path> WindowAiHost::selected_paths() {
    return panes::selected_paths(w_);
}

bool WindowAiHost::dark_look() {
    return w_.theme == settings::Theme::dark;
}

void WindowAiHost::hear_chat_view(const uikit::Handle<ai::ChatView>& view, uikit::Window& window) {
    // Stands in when the host was made without a context. It is a named local because the chosen
    // context is used by reference and has to last until the call is done.
    uikit::Ctx<QuillonWindow> own = context_of(w_);
    // The record has one place for this hold, so the subscription to a newer chat view takes the
    // place of the older one.
    w_.assistant->chat_view_events =
        (cx_ ? *cx_ : own)
            .subscribe<ai::ChatViewEvent>(view,
                                          [window_id = window.id()](QuillonWindow& self, const ai::ChatViewHandle&,
                                                                    const ai::ChatViewEvent& event, WindowCx& wcx) {
                                              // Events come long after this call, so the platform
                                              // window is looked up by id for each of them; with
                                              // the window closed the event is dropped.
                                              if (uikit::Window* platform_window = wcx.app().window(window_id))
                                                  on_chat_view_event(self, event, *platform_window, wcx);
                                          });
}

void WindowAiHost::show_menu_rows(std::vector<menus::OverlayMenuItem> rows) {
    uikit::Ctx<QuillonWindow> own = context_of(w_);
    commands::show_menu_rows(w_, std::move(rows), cx_ ? *cx_ : own);
}

void WindowAiHost::open_apps_sheet(const std::filesystem::path& file, uikit::Window& window) {
    uikit::Ctx<QuillonWindow> own = context_of(w_);
    dialogs::open_apps_sheet(w_, file, window, cx_ ? *cx_ : own);
}

bool WindowAiHost::holds_setting(const settings::SettingChoice& choice) {
    return setting_has_value(w_, choice);
}

void WindowAiHost::apply_setting(const settings::SettingChoice& choice) {
    uikit::Ctx<QuillonWindow> own = context_of(w_);
    // Names the free function in the window namespace; the bare name would find this method
    // instead.
    window::apply_setting(w_, choice, cx_ ? *cx_ : own);
}

files::undo::UndoHistory& WindowAiHost::undo_history() {
    return w_.files->undo_history;
}

void WindowAiHost::undo_last() {
    files::history::undo_last(files_host(w_).ref());
}

// ---- organize and intent.

void WindowAiHost::search_for(const std::string& query) {
    // The field only shows the query. The search is started by the call at the end, which also
    // runs when the field has no input yet.
    if (w_.search_field->input.is_valid() && w_.self.is_valid()) {
        w_.self.app().update(w_.search_field->input,
                             [&](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
                                 input.set_text_quietly(query, cx);
                                 input.move_to_end(false, cx);
                             });
    }
    WindowSearchHost host(w_);
    search::search_field_changed(host, query);
}

// ---- rename and cleanup.

files::BatchRenameState* WindowAiHost::open_batch_rename(std::vector<std::filesystem::path> paths,
                                                         uikit::Window& window) {
    // Opening the dialog and finding its state are two steps: the pointer is looked up afterwards
    // and refers to whatever batch rename is open at that point. Use it before the dialog changes.
    files::new_batch_rename(files_host(w_).ref(), std::move(paths), window);
    return files::open_batch_rename(files_host(w_).ref());
}

void WindowAiHost::trash_items(std::vector<std::filesystem::path> items) {
    files::start_trash_job(files_host(w_).ref(), std::move(items));
}

void WindowAiHost::focus_window(uikit::Window& window) {
    window.focus(w_.focus);
}

// ---- provider form.

uikit::Subscription WindowAiHost::on_input_changed(const uikit::Handle<ui::components::TextInput>& input,
                                                   std::function<void(ai::AiHost&)> changed) {
    uikit::Ctx<QuillonWindow> own = context_of(w_);
    uikit::Ctx<QuillonWindow>& cx = cx_ ? *cx_ : own;
    // The subscription goes to the caller, who has to keep it for as long as the input should be
    // heard.
    return cx.subscribe<ui::components::InputChanged>(
        input, [changed = std::move(changed)](QuillonWindow& self, const uikit::Handle<ui::components::TextInput>&,
                                              const ui::components::InputChanged&, uikit::Ctx<QuillonWindow>& wcx) {
            // The host that made the subscription is gone when the input changes, so the callback
            // gets a new one with the context of the current update.
            WindowAiHost host(self, wcx);
            changed(host);
        });
}

void WindowAiHost::focus_next_dialog() {
    // No focus moves during this call; it only leaves a mark in the window's chrome.
    w_.chrome->focus_dialog_once = true;
}

ai::AiLink ai_link(const WindowLink& window, uikit::WeakHandle<ai::AssistantRecord> assistant) {
    // A link to no window becomes an empty assistant link, with no function to run and no record.
    if (!window.is_valid()) return {};
    // Shared and const, so that the link can hand the same function on without copying it. It
    // captures the window link by value and so depends on nothing from this call.
    auto run = std::make_shared<const ai::AiLink::Run>([window](const std::function<void(ai::AiHost&)>& fn) {
        return window.update([&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
            // Made anew for each run, because its context is good only for this update. fn must
            // not keep the host.
            WindowAiHost host(w, cx);
            fn(host);
            // fn may have reached code that only marks the window; without this the change would
            // not be drawn until something else notified the window.
            if (w.take_redraw()) cx.notify();
        });
    });
    return ai::AiLink(window.tabs(), std::move(run), std::move(assistant));
}

}  // namespace quillon::app::window::hosts
