#include "app/files/conflicts.h"

#include <sys/stat.h>

#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "core/datetime.h"
#include "core/entry.h"

namespace quillon::app::files {

namespace {

using fs::ConflictChoice;

// Stops the job as the jobs panel does: under the run control's mutex, waking every waiter.
void stop_job(fs::JobControl& control) {
    {
        std::lock_guard lock(control.mutex);
        control.stopped.store(true);
    }
    control.changed.notify_all();
}

}  // namespace

// ---- The resolver, on the job's worker thread.

AskConflict::AskConflict(Sender<ConflictRequest> requests, std::shared_ptr<fs::JobControl> control)
    : requests_(std::move(requests)), control_(std::move(control)) {}

std::optional<ConflictChoice> AskConflict::remembered() const {
    std::lock_guard lock(mutex_);
    return remembered_;
}

ConflictChoice AskConflict::resolve(const fs::ConflictFacts& facts) {
    if (const std::optional<ConflictChoice> kept = remembered()) {
        // A remembered merge only joins two folders; any other pair is asked again.
        if (*kept != ConflictChoice::Merge) return *kept;
        if (facts.source_is_folder && facts.existing_is_folder) return ConflictChoice::Merge;
    }
    auto [reply, answers] = make_channel<ConflictReply>(1);
    ConflictRequest request{std::move(reply), facts.source, facts.existing, facts.source_is_folder,
                            facts.existing_is_folder};
    if (requests_.send(std::move(request))) {
        if (std::expected<ConflictReply, ReceiveError> answer = answers.receive()) {
            if (answer->for_all) {
                std::lock_guard lock(mutex_);
                remembered_ = answer->choice;
            }
            return answer->choice;
        }
    }
    // Nobody can answer any more: Stop, Escape, or the window is gone.
    stop_job(*control_);
    return ConflictChoice::Skip;
}

// ---- The listener, a foreground task.

uikit::Task<void> conflict_listener(FilesLink window, uikit::Receiver<ConflictRequest> requests) {
    while (true) {
        std::optional<ConflictRequest> request = co_await requests.recv();
        if (!request) co_return;
        const bool queued = window.update([&](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
            record.pending_conflicts.push_back(std::move(*request));
            cx.emit(FilesEvent{files_event::ConflictQueued{}});
        });
        // The window is gone: the request held here goes with the task, unanswered.
        if (!queued) co_return;
    }
}

// ---- The window's side.

void queue_conflict(FilesHost& host, ConflictRequest request) {
    host.record().pending_conflicts.push_back(std::move(request));
    show_next_conflict(host);
}

void show_next_conflict(FilesHost& host) {
    // An open dialog keeps its place; a popup menu gives way to the question.
    if (host.slot_holds_dialog()) return;
    if (host.record().pending_conflicts.empty()) return;
    ConflictRequest request = std::move(host.record().pending_conflicts.front());
    host.record().pending_conflicts.pop_front();
    std::string arriving_line = conflict_facts(host, request.arriving);
    std::string existing_line = conflict_facts(host, request.existing);
    host.show_dialog(ConflictPrompt{std::move(request), std::move(arriving_line), std::move(existing_line), false});
    host.redraw();
}

namespace {

// The open question when it is the one shown under `serial`.
ConflictPrompt* shown_conflict(FilesHost& host, std::uint64_t serial) {
    return host.dialog_serial() == serial ? host.dialog<ConflictPrompt>() : nullptr;
}

}  // namespace

void answer_conflict(FilesHost& host, std::uint64_t serial, ConflictChoice choice) {
    // A click meant for a question the slot no longer holds answers nothing.
    if (shown_conflict(host, serial)) {
        std::optional<FilesDialog> taken = host.take_dialog();
        ConflictPrompt& prompt = std::get<ConflictPrompt>(*taken);
        send_conflict_answer(prompt.request.reply, choice, prompt.for_all);
        show_next_conflict(host);
    }
    host.redraw();
}

void stop_conflict(FilesHost& host, std::uint64_t serial) {
    // Dropping the prompt closes its reply channel: the waiting worker stops its job.
    if (shown_conflict(host, serial)) {
        host.clear_dialog();
        show_next_conflict(host);
    }
    host.redraw();
}

void toggle_conflict_for_all(FilesHost& host, std::uint64_t serial) {
    ConflictPrompt* prompt = shown_conflict(host, serial);
    if (!prompt) return;
    prompt->for_all = !prompt->for_all;
    host.redraw();
}

void send_conflict_answer(Sender<ConflictReply>& reply, ConflictChoice choice, bool for_all) {
    (void)reply.send(ConflictReply{choice, for_all});
}

std::string conflict_facts(FilesHost& host, const std::filesystem::path& path) {
    const std::string_view unknown = settings::copy_str(host.catalog(), "metadata", "unknown");
    struct stat st {};
    const bool read = ::lstat(path.c_str(), &st) == 0;
    std::optional<std::uint64_t> size;
    std::optional<FileTime> modified;
    if (read) {
        if (!S_ISDIR(st.st_mode)) size = static_cast<std::uint64_t>(st.st_size);
        modified = FileTime::from_parts(st.st_mtim.tv_sec, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
    }
    const settings::SizeLabels sizes = settings::size_labels(host.catalog());
    const settings::DateTimeLabels dates{unknown, settings::copy_str(host.catalog(), "metadata", "am"),
                                         settings::copy_str(host.catalog(), "metadata", "pm")};
    const std::string size_text = settings::format_size(size, sizes, unknown);
    const std::string date_text = settings::format_datetime(
        modified, host.settings().time_format, UtcOffset::from_seconds(host.tabs().utc_offset_seconds()), dates);
    std::string text = settings::copy_text(host.catalog(), "conflict", "facts");
    text = settings::fill_placeholder(std::move(text), "{size}", size_text);
    return settings::fill_placeholder(std::move(text), "{date}", date_text);
}

}  // namespace quillon::app::files
