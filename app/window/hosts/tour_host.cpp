#include "app/window/hosts/tour_host.h"
#include "app/files/job_lists.h"
#include "app/window/dialogs/dialog_slot.h"

#include <utility>

#include "app/browse/tabs.h"
#include "app/settings/tour/tour_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"

namespace quillon::app::window::hosts {

std::uint64_t WindowTourHost::active_tab_id() const {
    return window_.tab.id;
}
bool WindowTourHost::two_panes_shown() const {
    return window_.panes.size() == 2;
}
void WindowTourHost::close_tab(std::uint64_t tab) {
    (void)browse::close_tab(app::window::hosts::browse_host(window_).ref(), tab);
}
void WindowTourHost::toggle_split() {
    browse::toggle_split(app::window::hosts::browse_host(window_).ref());
}
settings::ViewMode WindowTourHost::view_mode() const {
    return window_.view_mode;
}
settings::ViewOptions WindowTourHost::view_options() const {
    return window_.TabHost::view_options;
}
void WindowTourHost::set_view_mode(settings::ViewMode mode) {
    window::panes::set_view_mode(window_, mode);
}
void WindowTourHost::set_sort_order(const settings::ViewOptions& options, std::string echo) {
    window::panes::set_sort_order(window_, options, std::move(echo));
}
std::string WindowTourHost::echo_text() const {
    return window_.status_message;
}
bool WindowTourHost::dialog_slot_empty() const {
    return dialogs::slot_is_empty(*window_.modal);
}
bool WindowTourHost::jobs_list_open() const {
    return window_.jobs->jobs_list_open;
}
bool WindowTourHost::assistant_on() const {
    return window_.settings.ai_enabled;
}
std::optional<std::filesystem::path> WindowTourHost::state_path() const {
    return window_.state_path();
}
void WindowTourHost::redraw() {
    window_.redraw();
}

settings::tour::TourTimers window_tour_timers(uikit::App& app, uikit::WeakHandle<QuillonWindow> window) {
    settings::tour::TourTimers timers;
    timers.now = [&app] { return app.now(); };
    timers.after = [&app, window](std::chrono::milliseconds delay, std::function<void()> fn) {
        app.spawn([window, delay, fn = std::move(fn)](uikit::AsyncCtx acx) -> uikit::Task<void> {
               co_await acx.timer(delay);
               (void)acx.update(window, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
                   fn();
                   if (w.take_redraw()) cx.notify();
               });
           })
            .detach();
    };
    timers.background = [&app](std::function<void()> job) { app.background().spawn(std::move(job)).detach(); };
    return timers;
}

bool tour_card_waits(const QuillonWindow& window) {
    return commands::focus_target(window).has_value();
}

bool tour_offer_waits(const QuillonWindow& window) {
    return !dialogs::slot_is_empty(*window.modal) || tour_card_waits(window);
}

void tour_note_action(QuillonWindow& window, settings::tour::TourAction action) {
    if (window.tour->guide) window.tour->guide->note_action(action);
}

}  // namespace quillon::app::window::hosts
