#pragma once

#include <utility>

#include "app/window/fwd.h"
#include "uikit/app.h"

// How the main window hears an area's entity: a notify of the entity redraws the window,
// and each of the entity's events of one type runs the window's handler of it inside an
// update of the window. The window keeps the subscriptions for as long as it hears.
namespace quillon::app::window::hosts {

template <typename Record>
uikit::Subscription redraw_on_change(uikit::Ctx<QuillonWindow>& cx, const uikit::Handle<Record>& record) {
    return cx.observe(
        record, [](QuillonWindow&, const uikit::Handle<Record>&, uikit::Ctx<QuillonWindow>& wcx) { wcx.notify(); });
}

// `on_event(window, event, cx)` for each `Event` the entity emits.
template <typename Event, typename Record, typename OnEvent>
uikit::Subscription hear_events(uikit::Ctx<QuillonWindow>& cx, const uikit::Handle<Record>& record, OnEvent on_event) {
    return cx.template subscribe<Event>(
        record, [on_event = std::move(on_event)](QuillonWindow& w, const uikit::Handle<Record>&, const Event& event,
                                                 uikit::Ctx<QuillonWindow>& wcx) mutable { on_event(w, event, wcx); });
}

}  // namespace quillon::app::window::hosts
