/*
 * Shows a short acknowledgement on one control and takes it away in two timed steps, from shown to
 * leaving to none. Showing a flash fills the window's single slot and draws a number from a
 * counter, which becomes both the slot's sequence and the ticket of a detached task. After each
 * wait the task compares its ticket with the slot, so a task whose flash was replaced changes
 * nothing.
 */
#include "app/window/flash.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>

#include "app/window/chrome_record.h"
#include "app/window/state.h"

namespace quillon::app::window {

namespace {

using namespace std::chrono_literals;

constexpr auto kShownFor = 1300ms;
constexpr auto kLeavingFor = 260ms;

uikit::Task<void> flash_timeout_task(uikit::WeakHandle<QuillonWindow> window, std::string id, std::uint64_t generation,
                                     uikit::AsyncCtx acx) {
    co_await acx.timer(kShownFor);
    // Stays 0 when the update finds the slot emptied or taken over, which ends the task before the
    // second wait.
    std::uint64_t leaving = 0;
    const bool alive = acx.update(window,
                                  [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
                                      if (w.chrome->flash.state == kFlashNone || w.chrome->flash.sequence != generation)
                                          return;
                                      w.chrome->flash.id = id;
                                      // Leaving draws a number of its own: a flash shown as 5
                                      // leaves as 6, and the second wait looks for 6. A new flash
                                      // started meanwhile takes 7, so this task no longer matches
                                      // and leaves it standing.
                                      leaving = ++w.chrome->flash.counter;
                                      w.chrome->flash.sequence = leaving;
                                      w.chrome->flash.state = kFlashLeaving;
                                      w.redraw();
                                      if (w.take_redraw()) cx.notify();
                                  })
                           .has_value();
    if (!alive || leaving == 0) co_return;
    co_await acx.timer(kLeavingFor);
    (void)acx.update(window, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
        if (w.chrome->flash.state == kFlashNone || w.chrome->flash.sequence != leaving) return;
        w.chrome->flash.state = kFlashNone;
        w.redraw();
        if (w.take_redraw()) cx.notify();
    });
}

}  // namespace

namespace {

// Fills the slot with the control's id, shown; answers the flash's generation.
std::uint64_t show_flash(QuillonWindow& window, std::string_view id) {
    const std::uint64_t generation = ++window.chrome->flash.counter;
    window.chrome->flash.id = std::string(id);
    window.chrome->flash.sequence = generation;
    window.chrome->flash.state = kFlashShown;
    window.redraw();
    return generation;
}

void start_flash_timeout(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, std::string_view id,
                         std::uint64_t generation) {
    // The id is copied into a string because the caller's view may be gone when the task runs, and
    // the window is held weakly so that a waiting task does not keep it alive.
    app.spawn([weak = std::move(weak), id = std::string(id), generation](uikit::AsyncCtx acx) {
           return flash_timeout_task(weak, id, generation, acx);
       })
        .detach();
}

}  // namespace

void start_flash(QuillonWindow& window, std::string_view id, uikit::Ctx<QuillonWindow>& cx) {
    const std::uint64_t generation = show_flash(window, id);
    if (window.take_redraw()) cx.notify();
    start_flash_timeout(cx.app(), cx.weak_handle(), id, generation);
}

void start_flash(QuillonWindow& window, std::string_view id) {
    const std::uint64_t generation = show_flash(window, id);
    // The app is reached through the window's own handle, so the timeout can start only where that
    // handle is valid.
    if (window.self.is_valid()) start_flash_timeout(window.self.app(), window.weak_self, id, generation);
}

}  // namespace quillon::app::window
