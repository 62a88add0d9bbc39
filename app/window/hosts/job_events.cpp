#include "app/window/hosts/job_events.h"

#include <type_traits>
#include <variant>

#include "app/files/jobs.h"
#include "app/settings/tour/tour.h"
#include "app/window/hosts/area_watch.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "uikit/app.h"

namespace quillon::app::window::hosts {

void hear_job_board(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    w.job_board_subscriptions = {
        redraw_on_change(cx, w.jobs.handle()),
        hear_events<files::JobEvent>(cx, w.jobs.handle(), on_job_event),
    };
}

void on_job_event(QuillonWindow& w, const files::JobEvent& event, uikit::Ctx<QuillonWindow>& cx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = files::job_event;
            if constexpr (std::is_same_v<E, ev::QueuedTip>) {
                mark_tip_seen(w, settings::tour::Tip::queued);
            } else {
                static_assert(std::is_same_v<E, ev::Finished>);
                files::run_finished_job(w, files_host(w).ref(), e.id);
            }
        },
        event);
    const bool redraw = w.take_redraw();
    if (w.take_jobs_changed() || redraw) cx.notify();
}

}  // namespace quillon::app::window::hosts
