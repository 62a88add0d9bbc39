/*
 * Hands the results of the assistant's tasks to the functions that act on them, with the main
 * window as their host. hear_assistant subscribes the window to the assistant's record, and from
 * then on each event reaches on_ai_event inside an update of the window. There the event's type
 * picks one function, which gets a host made just for that call. Afterwards a redraw that was
 * asked for on the way is passed on.
 */
#include "app/window/hosts/ai_events.h"

#include <type_traits>
#include <variant>

#include "app/ai/assistant_record.h"
#include "app/ai/cleanup/review.h"
#include "app/ai/intent/request.h"
#include "app/ai/organize/apply.h"
#include "app/ai/organize/plan.h"
#include "app/ai/provider_form/form.h"
#include "app/ai/rename/request.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/area_watch.h"
#include "app/window/state.h"
#include "uikit/app.h"

namespace quillon::app::window::hosts {

using WindowCx = uikit::Ctx<QuillonWindow>;

void hear_assistant(QuillonWindow& w, WindowCx& cx) {
    // Two holds for two purposes: a notify of the record only redraws the window, while an event
    // carries data and runs a handler.
    w.chrome->assistant_changes = redraw_on_change(cx, w.assistant.handle());
    w.chrome->assistant_events = hear_events<ai::AiEvent>(cx, w.assistant.handle(), on_ai_event);
}

void on_ai_event(QuillonWindow& w, const ai::AiEvent& event, WindowCx& cx) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = ai::ai_event;
            // The branch is chosen at compile time for each event type, so a branch can use fields
            // that only its own event has.
            if constexpr (std::is_same_v<E, ev::CleanupReviewed>) {
                ai::cleanup::cleanup_review_result(ai_host(w, cx).ref(), e.outcome, e.token);
            } else if constexpr (std::is_same_v<E, ev::IntentAnswered>) {
                ai::intent::parse_intent_answer(ai_host(w, cx).ref(), e.result, e.asked);
            } else if constexpr (std::is_same_v<E, ev::OrganizeAnswered>) {
                ai::organize::organize_result(ai_host(w, cx).ref(), e.folder, e.outcome, e.heuristic, e.items, e.kind,
                                              e.token);
            } else if constexpr (std::is_same_v<E, ev::OrganizeApplied>) {
                ai::organize::organize_done_echo(ai_host(w, cx).ref(), e.outcome);
            } else if constexpr (std::is_same_v<E, ev::ModelsListed>) {
                ai::provider_form::finish_listing(ai_host(w, cx).ref(), e.form, e.generation, e.report_errors,
                                                  e.answer);
            } else if constexpr (std::is_same_v<E, ev::ListingDue>) {
                // A listing takes two events: this one begins it, and ModelsListed above brings
                // its answer. Both carry the form and the generation they belong to.
                ai::provider_form::begin_listing(ai_host(w, cx).ref(), e.form, e.generation, e.report_errors);
            } else if constexpr (std::is_same_v<E, ev::KeyStored>) {
                // The store's end comes back to the window the Save was pressed in, while it is open.
                if (uikit::Window* platform = cx.app().window(e.window))
                    ai::provider_form::finish_keyed_save(ai_host(w, cx).ref(), *platform, e.form, e.provider, e.stored);
            } else if constexpr (std::is_same_v<E, ev::ConnectionChecked>) {
                ai::provider_form::show_check_result(ai_host(w, cx).ref(), e.report, e.generation);
            } else {
                // The last branch takes whatever type is left, so this stops the build when the
                // variant gains an event that has no branch of its own.
                static_assert(std::is_same_v<E, ev::RenameAnswered>);
                // A window closed meanwhile drops the outcome without a message.
                if (uikit::Window* platform = cx.app().window(e.window))
                    ai::rename::apply_rename_answer(ai_host(w, cx).ref(), e.outcome, e.paths, e.batch, e.token,
                                                    *platform);
            }
        },
        event);
    // The host's notify goes straight to cx, but code that only calls w.redraw() leaves a mark on
    // the window, which is turned into a notify here.
    if (w.take_redraw()) cx.notify();
}

}  // namespace quillon::app::window::hosts
