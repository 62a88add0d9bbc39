/*
 * Carries a folder clean-up from its start to the Trash. start_cleanup copies what it needs from
 * the hub and spawns cleanup_task, which scans in the background, asks the model about the
 * listing, collects its picks and emits the outcome. cleanup_review_result turns an outcome into a
 * sheet or a message, the toggles change the open sheet in place, and apply_cleanup hands over the
 * ticked items. One token runs through it all: it stops the task and tells the hub which clean-up
 * an update belongs to. After each wait the task checks that token before it goes on.
 */
#include "app/ai/cleanup/review.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "ai/tasks/cleanup_review.h"
#include "app/ai/ai_events.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/cleanup/sheet.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/one_shot.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/sheet_slot.h"
#include "app/scan/tab.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "core/path.h"
#include "lumenforge-core/lf-providers/stop_signal.h"
#include "uikit/app.h"

namespace quillon::app::ai::cleanup {
namespace {

namespace stdfs = std::filesystem;
namespace review = ::quillon::ai;

// What the task starts from; it owns all of it.
struct CleanupStart {
    stdfs::path folder;
    hub::TaskToken token;
    std::vector<stdfs::path> own_folders;
    review::PrivacyPolicy policy;
    bool remote = true;
    bool acknowledged = false;
};

// Runs `update` on the hub's running task while it is still this clean-up's.
template <typename F>
void in_own_task(uikit::App& app, const AssistantRecord& record, const hub::TaskToken& token, F&& update) {
    // Without a hub there is no task to update, and the call does nothing.
    if (!record.hub) return;
    app.update(*record.hub,
               [&](hub::AiHub& h, hub::HubCx& hcx) { hub::with_own_task(h, token, [&] { update(h, hcx); }); });
}

// The parameters are taken by value because the coroutine outlives its caller; references would
// dangle after the first suspension.
uikit::Task<void> cleanup_task(CleanupStart start, AiLink link, uikit::AsyncCtx acx) {
    const hub::TaskToken token = start.token;
    // Named: a task made inside the co_await expression does not survive it with this compiler.
    auto scanning = acx.background().spawn(
        [request = review::CleanupScanRequest{start.own_folders, start.policy, start.remote, start.folder, token}] {
            return review::cleanup_scan(request);
        });
    review::CleanupScan scan = co_await scanning;
    // A stopped clean-up ends without emitting an outcome, here and after each later wait.
    if (token->is_stopped()) co_return;

    std::vector<review::AiPick> picks;
    std::optional<std::string> failure;
    // An empty listing sends no request. The fixed rules' finds still go out, with no picks and no
    // failure.
    if (!scan.listing.empty()) {
        const lumenforge::providers::TextRequest request =
            review::cleanup_review_request(scan.listing, review::wall_time_now().seconds);
        const bool asking = link.update([&](AssistantRecord& record, AiLink::RecordCx& cx) {
            in_own_task(cx.app(), record, token,
                        [](hub::AiHub& h, hub::HubCx& hcx) { hub::task_stage_asking(h, hcx); });
            cx.notify();
        });
        if (!asking) co_return;
        // Two attempts at most. If the first request fails, the task waits 800 ms and sends the
        // same request again; the first error is dropped and only the second is kept.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (attempt > 0) {
                co_await acx.timer(kCleanupRetryDelay);
                // Stopped while waiting: the retry is not sent.
                if (token->is_stopped()) co_return;
            }
            // The request is started inside the update callbacks but awaited outside them, since
            // these plain lambdas cannot suspend.
            std::optional<hub::RequestTask> pending;
            const bool started = link.update([&](AssistantRecord& record, AiLink::RecordCx& cx) {
                if (record.hub)
                    pending = cx.app().update(*record.hub, [&](hub::AiHub& h, hub::HubCx& hcx) {
                        return hub::start_ai_request(h, hcx, request);
                    });
            });
            // No window or no hub to ask through: the whole clean-up ends quietly, without the
            // fixed rules' finds.
            if (!started || !pending) co_return;
            hub::RequestResult answer = co_await std::move(*pending);
            if (token->is_stopped()) co_return;
            if (answer) {
                auto read = review::read_review_answer(*answer, scan.listing, scan.shown_names);
                if (read)
                    picks = std::move(*read);
                else
                    failure = std::move(read.error());
                // Any answer that arrives ends the loop. One that cannot be read becomes the
                // failure at once and is not asked for again.
                break;
            }
            if (attempt == 1) failure = std::move(answer.error());
        }
    }

    // Runs even without picks, and gets its own copy of the folders and the token for the
    // background work.
    auto collecting = acx.background().spawn([picks = std::move(picks), own = start.own_folders, token] {
        return review::collect_ai_finds(picks, own, token);
    });
    std::vector<review::CleanupFind> ai_finds = co_await collecting;
    if (token->is_stopped()) co_return;

    // `scan` and `start.folder` are moved from here, so neither may be read below.
    CleanupOutcome outcome{
        .finds = std::move(scan.finds),
        .ai_finds = std::move(ai_finds),
        .folder_items = scan.folder_items,
        .folder_size = scan.folder_size,
        .failure = std::move(failure),
        .folder = std::move(start.folder),
        .acknowledged = start.acknowledged,
    };
    // A window closed meanwhile gets nothing.
    (void)link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{ai_event::CleanupReviewed{std::move(outcome), token}});
    });
}

std::string review_failed_text(AiHost& host, std::string_view failure) {
    return settings::fill_placeholder(settings::copy_text(host.catalog(), "ai", "cleanup_review_failed"), "{reason}",
                                      failure);
}

}  // namespace

void start_cleanup(AiHost& host, stdfs::path folder) {
    // The hub test also guards the dereference on the next line.
    if (host.record().status.state != kAssistantOn || !host.record().hub) return;
    const hub::HubHandle hub = *host.record().hub;
    CleanupStart start;
    start.folder = std::move(folder);
    // A fresh token for each run lets the hub tell this clean-up from one it replaces.
    start.token = hub::StopControl::create();
    // The inputs are read once, before the task starts. A setting changed during the run does not
    // alter the folders, policy or acknowledgement it works with.
    host.app().update(hub, [&](hub::AiHub& h, hub::HubCx&) {
        hub::CleanupInputs inputs = hub::cleanup_inputs(h);
        start.own_folders = std::move(inputs.own_folders);
        start.policy = std::move(inputs.policy);
        start.acknowledged = inputs.acknowledged;
        start.remote = hub::privacy_inputs(h).provider_is_remote;
    });
    host.echo(settings::copy_text(host.catalog(), "ai", "cleanup_looking"));
    // Must come before the spawn: `start` is moved from there, and the task's own updates reach
    // the hub only while it holds this token.
    hub::on_cleanup_started(host.app(), hub, start.folder, start.token);
    host.redraw();
    host.notify();
    // Detached, so no handle is kept and the token is the way to stop the run. `mutable` lets the
    // captures be moved into the coroutine's own parameters, so it does not depend on the closure.
    host.app()
        .spawn([start = std::move(start), link = host.link()](uikit::AsyncCtx acx) mutable {
            return cleanup_task(std::move(start), std::move(link), acx);
        })
        .detach();
}

void cleanup_review_result(AiHost& host, CleanupOutcome outcome, const hub::TaskToken& token) {
    // The fixed rules' finds come first and the model's after them; this joint order is what the
    // row indexes of the sheet refer to.
    std::vector<review::CleanupFind> all = std::move(outcome.finds);
    std::ranges::move(outcome.ai_finds, std::back_inserter(all));

    // A failed review takes over the message only when there is nothing to show. With finds, the
    // sheet opens and carries the failure as its note.
    if (all.empty()) {
        std::string text = outcome.failure ? review_failed_text(host, *outcome.failure)
                                           : settings::copy_text(host.catalog(), "ai", "cleanup_nothing");
        // Echoed before the hub call, which takes the text by move.
        host.echo(text);
        if (host.record().hub)
            hub::on_cleanup_ended(host.app(), *host.record().hub, token, outcome.failure, std::move(text));
        host.redraw();
        host.notify();
        return;
    }

    host.tabs().status_message.clear();
    CleanupSheet sheet;
    sheet.ticks.reserve(all.size());
    // One tick for each find, in the same order: `ticks[i]` belongs to `finds[i]`, and the toggles
    // and apply_cleanup rely on that.
    for (const review::CleanupFind& find : all) sheet.ticks.push_back(cleanup_starts_ticked(find.reason));
    if (outcome.failure) sheet.note = review_failed_text(host, *outcome.failure);
    // Reads the folder and the count before both are moved into the sheet below.
    if (host.record().hub) hub::on_cleanup_reviewed(host.app(), *host.record().hub, token, outcome.folder, all.size());
    const settings::SizeLabels units = settings::size_labels(host.catalog());
    sheet.folder_items = outcome.folder_items;
    sheet.folder_size = outcome.folder_size;
    sheet.folder = std::move(outcome.folder);
    sheet.finds = std::move(all);
    sheet.size_units = {std::string(units.bytes), std::string(units.kib), std::string(units.mib),
                        std::string(units.gib), std::string(units.tib)};
    sheet.acknowledged = outcome.acknowledged;
    sheet.ack_needed = false;
    // Kept so that the confirm can record the acknowledgement under the right task.
    sheet.task = token;
    host.show_sheet(make_ai_sheet(std::move(sheet)));
    host.redraw();
    host.notify();
}

void apply_cleanup(AiHost& host, CleanupSheet sheet, uikit::Window& window) {
    if (!sheet.acknowledged) {
        // Nothing is stored or moved: the sheet comes back pointing at its notice.
        sheet.ack_needed = true;
        // The sheet was passed in by value, so it has to be shown again, with the user's ticks
        // intact.
        host.show_sheet(make_ai_sheet(std::move(sheet)));
        host.redraw();
        host.notify();
        return;
    }
    host.focus_window(window);
    // Kept even when nothing moves below: the next clean-up opens with the notice ticked.
    if (host.record().hub)
        host.app().update(*host.record().hub,
                          [&](hub::AiHub& h, hub::HubCx& hcx) { hub::record_cleanup_ack(h, hcx, sheet.task); });
    // The user may have changed folders while the sheet was open. The items below are relative
    // paths, which name the right files only under the sheet's folder.
    if (!same_path(host.tab().folder, sheet.folder)) {
        host.echo(settings::copy_text(host.catalog(), "ai", "cleanup_moved_away"));
        host.redraw();
        host.notify();
        return;
    }
    std::vector<stdfs::path> items;
    // The shorter length is the limit, so neither list is read past its end if they ever differ.
    const std::size_t rows = std::min(sheet.finds.size(), sheet.ticks.size());
    for (std::size_t i = 0; i < rows; ++i) {
        if (!sheet.ticks[i]) continue;
        // The bytes of the find's own path below the folder; never the folder itself.
        const std::optional<std::string> below = path_below(sheet.finds[i].path.native(), sheet.folder.native());
        // For folder "/d", the find "/d/x/y.tmp" is passed on as "x/y.tmp". A find outside the
        // folder gives no value and is left out.
        if (below && !below->empty()) items.emplace_back(*below);
    }
    host.trash_items(std::move(items));
    host.redraw();
    host.notify();
}

void toggle_cleanup_ack(AiHost& host) {
    // Null when no clean-up sheet is open, for instance when a click arrives after it closed; then
    // only the redraw happens.
    if (CleanupSheet* sheet = host.open_sheet<CleanupSheet>()) {
        sheet->acknowledged = !sheet->acknowledged;
        // Either change of the tick takes back the pointer to the notice that a refused confirm
        // had set.
        sheet->ack_needed = false;
    }
    host.redraw();
    host.notify();
}

void toggle_cleanup_group(AiHost& host, std::size_t code) {
    if (CleanupSheet* sheet = host.open_sheet<CleanupSheet>()) {
        // Only rows on show take part, so a group click does not tick finds the user cannot see.
        const std::size_t shown = cleanup_shown_rows(*sheet);
        bool any_unticked = false;
        for (std::size_t i = 0; i < shown; ++i)
            if (cleanup_reason_code(sheet->finds[i].reason) == code && !sheet->ticks[i]) any_unticked = true;
        // One unticked row is enough to tick the whole group; only a fully ticked group is
        // cleared. Ticks of 1, 0, 1 become 1, 1, 1, and the next click makes them 0, 0, 0.
        for (std::size_t i = 0; i < shown; ++i)
            if (cleanup_reason_code(sheet->finds[i].reason) == code) sheet->ticks[i] = any_unticked;
    }
    host.redraw();
    host.notify();
}

void toggle_cleanup_row(AiHost& host, std::size_t index) {
    // The index was fixed when the listener was made and the sheet may have been replaced since,
    // so it is checked against the present ticks.
    if (CleanupSheet* sheet = host.open_sheet<CleanupSheet>(); sheet && index < sheet->ticks.size())
        sheet->ticks[index] = !sheet->ticks[index];
    host.redraw();
    host.notify();
}

uikit::Listener<uikit::ClickEvent> cleanup_ack_listener(const AiLink& link) {
    return ai_listener(link, [](AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) { toggle_cleanup_ack(host); });
}

// `code` is captured by value because the listener runs at a later click, when this call's
// arguments are gone.
uikit::Listener<uikit::ClickEvent> cleanup_group_listener(std::size_t code, const AiLink& link) {
    return ai_listener(
        link, [code](AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) { toggle_cleanup_group(host, code); });
}

// `index` is the row's place in the sheet's `finds`, which is also its place in `ticks`.
uikit::Listener<uikit::ClickEvent> cleanup_row_listener(std::size_t index, const AiLink& link) {
    return ai_listener(
        link, [index](AiHost& host, const uikit::ClickEvent&, uikit::EventCx&) { toggle_cleanup_row(host, index); });
}

}  // namespace quillon::app::ai::cleanup
