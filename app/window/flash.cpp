#include "app/window/flash.h"

#include <chrono>
#include <cstdint>
#include <string>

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
    std::uint64_t leaving = 0;
    const bool alive = acx.update(window,
                                  [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
                                      if (w.chrome->flash.state == kFlashNone || w.chrome->flash.sequence != generation)
                                          return;
                                      w.chrome->flash.id = id;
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

void start_flash(QuillonWindow& window, std::string_view id, uikit::Ctx<QuillonWindow>& cx) {
    const std::uint64_t generation = ++window.chrome->flash.counter;
    window.chrome->flash.id = std::string(id);
    window.chrome->flash.sequence = generation;
    window.chrome->flash.state = kFlashShown;
    window.redraw();
    if (window.take_redraw()) cx.notify();
    cx.app()
        .spawn([weak = cx.weak_handle(), id = std::string(id), generation](uikit::AsyncCtx acx) {
            return flash_timeout_task(weak, id, generation, acx);
        })
        .detach();
}

}  // namespace quillon::app::window
