/*
 * Finds out about the sibling application and keeps the answer in the window's desktop record.
 * detect_tarnwel runs the probe, and store_tarnwel_presence writes its result.
 */
#include "app/window/secondary/ecosystem_window.h"

#include <utility>

#include "app/desktop/desktop_record.h"
#include "app/desktop/ecosystem.h"
#include "app/window/state.h"

namespace quillon::app::window::secondary {

using desktop::probe_tarnwel;
using desktop::TarnwelPresence;

void detect_tarnwel(window::QuillonWindow&, uikit::Ctx<window::QuillonWindow>& cx) {
    uikit::App& app = cx.app();
    // The task holds a weak handle because the window may close while the probe runs; a plain
    // reference could dangle by then.
    app.spawn([&app, weak = cx.weak_handle()](uikit::AsyncCtx acx) -> uikit::Task<void> {
           auto probe = app.background().spawn([] { return probe_tarnwel(); });
           TarnwelPresence presence = co_await probe;
           (void)acx.update(weak, [&](window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& wcx) {
               store_tarnwel_presence(w, wcx, std::move(presence));
           });
       })
        .detach();
}

void store_tarnwel_presence(window::QuillonWindow& w, uikit::Ctx<window::QuillonWindow>& cx, TarnwelPresence presence) {
    w.desktop->tarnwel_presence = std::move(presence);
    cx.notify();
}

}  // namespace quillon::app::window::secondary
