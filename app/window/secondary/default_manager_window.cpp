/*
 * Carries the default file manager switch and the one-time offer between the desktop and a window.
 * The three functions that start a task leave their window parameter unused: they spawn the
 * desktop call in the background, await it, and enter the window again through a weak handle. A
 * switch ends in apply_default_manager_result, a refresh writes the position directly, and the
 * start-up check ends in offer_default_manager, which fills the dialog slot.
 */
#include "app/window/secondary/default_manager_window.h"

#include <atomic>

#include "app/desktop/default_manager.h"
#include "app/desktop/desktop_record.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_page_record.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "linux/default_apps.h"

namespace quillon::app::window::secondary {
namespace {

using desktop::can_offer_default_manager;
using desktop::make_default_file_manager;

using window::QuillonWindow;

// The offer is checked by the first window of the process only.
std::atomic<bool> offer_checked{false};

// Replaces the first "{reason}" and returns a text without one unchanged: "Failed: {reason}" with
// "no access" becomes "Failed: no access".
std::string with_reason(std::string text, std::string_view reason) {
    constexpr std::string_view kReason = "{reason}";
    if (auto at = text.find(kReason); at != std::string::npos) text.replace(at, kReason.size(), reason);
    return text;
}

}  // namespace

void apply_default_manager_result(QuillonWindow& w, bool on, const std::expected<void, std::string>& result) {
    if (result) {
        w.desktop->default_manager_state = on ? 1 : 0;
        w.settings_page->default_manager_error.reset();
        w.status_message =
            on ? settings::fill_product_name(settings::copy_str(w.catalog, "settings", "default_file_manager_on"))
               : settings::copy_text(w.catalog, "settings", "default_file_manager_off");
        return;
    }
    // default_manager_state is left alone on failure, so the switch keeps its last known position
    // while the error and the status line show the same text.
    w.settings_page->default_manager_error =
        with_reason(settings::copy_text(w.catalog, "settings", "default_file_manager_failed"), result.error());
    w.status_message = *w.settings_page->default_manager_error;
}

void spawn_default_manager_task(QuillonWindow&, WindowCx& cx, bool on) {
    uikit::App& app = cx.app();
    app.spawn([&app, weak = cx.weak_handle(), on](uikit::AsyncCtx acx) -> uikit::Task<void> {
           // `on` is copied into the job and kept in the task too, because applying the outcome
           // needs to know which way the switch was meant to go.
           auto job = app.background().spawn([on] { return make_default_file_manager(on); });
           auto result = co_await job;
           (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) {
               apply_default_manager_result(w, on, result);
               wcx.notify();
           });
       })
        .detach();
}

void refresh_default_manager_state(QuillonWindow&, WindowCx& cx) {
    uikit::App& app = cx.app();
    app.spawn([&app, weak = cx.weak_handle()](uikit::AsyncCtx acx) -> uikit::Task<void> {
           auto job = app.background().spawn([] { return quillon_linux::is_default_file_manager(); });
           const bool is_default = co_await job;
           (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) {
               w.desktop->default_manager_state = is_default ? 1 : 0;
               // An error left by an earlier switch no longer fits once the position has been read
               // afresh.
               w.settings_page->default_manager_error.reset();
               wcx.notify();
           });
       })
        .detach();
}

void start_default_manager_check(QuillonWindow&, WindowCx& cx) {
    // exchange sets the flag and returns its old value in one step, so of two windows starting
    // together just one sees false and goes on.
    if (offer_checked.exchange(true)) return;
    uikit::App& app = cx.app();
    app.spawn([&app, weak = cx.weak_handle()](uikit::AsyncCtx acx) -> uikit::Task<void> {
           auto job = app.background().spawn([] { return can_offer_default_manager(); });
           const bool can_offer = co_await job;
           if (!can_offer) co_return;
           // Only into an empty slot; the asked flag is saved before the dialog opens.
           (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& wcx) {
               if (!w.settings.default_manager_asked) (void)offer_default_manager(w, wcx);
           });
       })
        .detach();
}

bool offer_default_manager(QuillonWindow& w, WindowCx& cx) {
    // A taken slot returns before the flag is saved, so the offer stays open for a later start of
    // the program.
    if (!w.modal->empty()) return false;
    // Written before the user answers: the offer is made once, whatever the answer.
    // Saved as the window saves its settings: a window without a settings file keeps the
    // flag in memory and writes no other window's file.
    settings::save_settings(
        w, [](settings::Settings& s) { s.default_manager_asked = true; }, settings::LiveViewValues::left_out);
    *w.modal = window::DefaultManager{};
    cx.notify();
    return true;
}

}  // namespace quillon::app::window::secondary
