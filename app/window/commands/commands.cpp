/*
 * Sends requests for outside programs to the background executor and turns their failures into a
 * log line and a status message. Both command_task overloads start the same coroutine, which holds
 * the window weakly while it waits and ends in report_command_failure. The lookup seams live in
 * one static object, copied into a job when the job is made.
 */
#include "app/window/commands/commands.h"

#include <algorithm>
#include <array>
#include <expected>
#include <utility>

#include "app/settings/copy.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "uikit/app.h"
#include "uikit/exec/task.h"

namespace quillon::app::window::commands {

CommandItems selection_or_item(const QuillonWindow& w, const std::filesystem::path& target) {
    CommandItems selected = panes::selected_paths(w);
    if (std::ranges::any_of(selected, [&](const std::filesystem::path& path) { return same_path(path, target); }))
        return selected;
    return {target};
}

std::string_view request_kind_name(const quillon_linux::OpenKind& kind) {
    // The names stand in the order of OpenKind's alternatives, because index() picks them; an
    // alternative added or moved there needs the same change here.
    static constexpr std::array<std::string_view, 6> kNames = {"external", "terminal", "preview",
                                                               "editor",   "reveal",   "run"};
    return kNames[kind.index()];
}

namespace {

constexpr std::string_view kCommands = "quillon::commands";

quillon_linux::ExecRequestSeams& exec_seams() {
    static quillon_linux::ExecRequestSeams seams;
    return seams;
}

// The request and the weak handle are taken by value: the coroutine outlives the call that started
// it, so references could dangle after the first suspension.
uikit::Task<void> follow_request(uikit::App& app, uikit::WeakHandle<QuillonWindow> weak, ExternalRequest request) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn([path = request.path, kind = request.kind, seams = exec_seams()] {
        return quillon_linux::run_exec_request(path, kind, seams);
    });
    std::expected<void, std::string> result = co_await job;
    if (result) co_return;
    auto strong = weak.upgrade();
    if (!strong) co_return;
    app.update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
        report_command_failure(w, request_kind_name(request.kind), request.item, result.error(), request.failure_key);
        cx.notify();
    });
}

}  // namespace

void command_task(QuillonWindow& w, ExternalRequest request, uikit::Ctx<QuillonWindow>& cx) {
    (void)w;
    follow_request(cx.app(), cx.weak_handle(), std::move(request)).start_on(cx.app().foreground()).detach();
}

void command_task(QuillonWindow& w, ExternalRequest request) {
    uikit::App& app = w.self.app();
    follow_request(app, w.weak_self, std::move(request)).start_on(app.foreground()).detach();
}

void report_command_failure(QuillonWindow& w, std::string_view kind, std::string_view item, std::string_view error,
                            std::string_view failure_key) {
    QLOG_WARN(kCommands, "platform action {} {}: {}", kind, item, error);
    // The error is compared as a whole, so its wording is part of the contract: "path too long"
    // picks the general text, while "path too long: x" would keep the request's own key.
    const std::string_view key = error == "path too long" ? std::string_view("path_too_long") : failure_key;
    w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "errors", key), "{item}", item);
    w.redraw();
}

namespace testing {
void set_exec_request_seams(quillon_linux::ExecRequestSeams seams) {
    exec_seams() = seams;
}
}  // namespace testing

}  // namespace quillon::app::window::commands
