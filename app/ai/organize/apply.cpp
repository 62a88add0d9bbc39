#include "app/ai/organize/apply.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ai/plan.h"
#include "app/ai/ai_events.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/task_slot.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/file_job.h"
#include "fs/rename.h"
#include "fs/transfer_item.h"
#include "fs/transfer_records.h"

namespace quillon::app::ai::organize {
namespace {

namespace stdfs = std::filesystem;

std::function<void(const stdfs::path&)>& rename_hook() {
    static std::function<void(const stdfs::path&)> hook;
    return hook;
}

void before_rename(const stdfs::path& destination) {
    if (const auto& hook = rename_hook()) hook(destination);
}

// An item exists when its own metadata reads: a dangling link exists.
bool exists_unfollowed(const stdfs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// A folder judged on the item itself: a link to a folder is not one.
bool is_own_folder(const stdfs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The names leading from `folder` down to `path`, when `path` lies strictly inside it
// through plain names only: a ".." would climb out again.
std::optional<std::vector<std::string>> names_below(const stdfs::path& path, const stdfs::path& folder) {
    const std::optional<std::string> below = path_below(path.native(), folder.native());
    if (!below || below->empty()) return std::nullopt;
    std::vector<std::string> names;
    std::string_view rest(*below);
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        if (name.empty() || name == "..") return std::nullopt;
        names.emplace_back(name);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return names;
}

stdfs::path joined(const stdfs::path& folder, const std::vector<std::string>& names) {
    stdfs::path out = folder;
    for (const std::string& name : names) out /= name;
    return out;
}

// The item as it is moved: written plainly below the folder, and only when it is there,
// directly in the folder (or, reorganizing, anywhere below it through real folders:
// never through a link that leads elsewhere).
std::optional<stdfs::path> checked_source(const stdfs::path& folder, const stdfs::path& source, bool reorganize) {
    const std::optional<std::vector<std::string>> names = names_below(source, folder);
    if (!names || (!reorganize && names->size() != 1)) return std::nullopt;
    stdfs::path at = folder;
    for (std::size_t i = 0; i + 1 < names->size(); ++i) {
        at /= (*names)[i];
        if (!is_own_folder(at)) return std::nullopt;
    }
    stdfs::path plain = joined(folder, *names);
    if (!exists_unfollowed(plain)) return std::nullopt;
    return plain;
}

// A final name the plan may use: what the model's names pass, taken as it is.
bool usable_name(const std::string& name) {
    if (name.find('\0') != std::string::npos) return false;  // the system would read a shorter name
    return ::quillon::ai::normalize_plan_name(name).has_value();
}

// The folder a move goes into, made one level deep when missing; nothing when it cannot
// be made or the name is taken by something else.
bool ready_target(const stdfs::path& target, OrganizeOutcome& out) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        // Never through a link: the items would land wherever it leads.
        if (!out.target_not_folder) out.target_not_folder = lossy_utf8(target.filename().native());
        return false;
    }
    if (::mkdir(target.c_str(), 0777) != 0) return false;
    out.created_folders.push_back(target);
    return true;
}

// Within one drive one rename; across drives a copy that takes the final name only once
// it is whole, in a rename that never replaces, and then the original's removal.
bool move_to_final_path(const stdfs::path& source, const stdfs::path& destination) {
    fs::TransferContext context;
    context.resolver = std::make_shared<fs::SkipResolver>();
    context.copy_workers = fs::copy_workers_for(destination.parent_path());
    context.progress = std::make_shared<fs::JobProgress>();
    context.control = std::make_shared<fs::JobControl>();
    context.is_move = true;
    fs::TransferOutcome outcome;  // an original left in part still counts as moved, as the engine counts it
    return fs::move_item(context, source, destination, outcome).has_value();
}

void apply_one(const stdfs::path& folder, const PlannedMove& move, bool reorganize, OrganizeOutcome& out) {
    const std::optional<stdfs::path> source = checked_source(folder, move.source, reorganize);
    if (!source) {
        out.item_gone = true;
        return;
    }
    const bool stays = same_path(move.target_folder, folder);
    stdfs::path target = folder;
    if (!stays) {
        const std::optional<std::vector<std::string>> names = names_below(move.target_folder, folder);
        if (!names || names->size() != 1) return;
        target = joined(folder, *names);
        if (path_within(target, *source)) return;  // a folder never goes into itself
    }
    if (!usable_name(move.name)) return;

    if (stays) {
        if (reorganize) return;
        const stdfs::path destination = folder / move.name;
        if (same_path(destination, *source) || exists_unfollowed(destination)) return;
        before_rename(destination);
        if (fs::rename_no_replace(*source, destination)) out.renamed.emplace_back(*source, destination);
        return;
    }

    if (!ready_target(target, out)) return;
    const stdfs::path destination = target / move.name;
    if (!same_path(destination, *source) && !exists_unfollowed(destination)) {
        // The item goes straight to its final path, so that a stop at any moment finds it
        // at its old place or at its new one, never in its new folder under its old name.
        before_rename(destination);
        if (move_to_final_path(*source, destination)) {
            out.moved.emplace_back(*source, destination);
            return;
        }
    }
    const fs::TransferOutcome job =
        fs::run_file_job(fs::TransferOperation::Move, {*source}, target, std::make_shared<fs::JobProgress>(),
                         std::make_shared<fs::JobControl>(), std::make_shared<fs::SkipResolver>());
    for (const auto& [from, to] : job.done) {
        if (!same_path(to, destination) && !exists_unfollowed(destination)) {
            before_rename(destination);
            if (fs::rename_no_replace(to, destination)) {
                out.moved.emplace_back(from, destination);
                continue;
            }
        }
        out.moved.emplace_back(from, to);  // under its current name
    }
}

// Whether the folder holds nothing but a ".DS_Store" (or nothing at all).
bool holds_only_finder_file(const stdfs::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    bool other = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == ".." || name == ".DS_Store") continue;
        other = true;
        break;
    }
    ::closedir(dir);
    return !other;
}

// After a reorganize: the old folders the moves emptied, deepest first, so that a parent
// emptied by its children's removal goes too. The organized folder always stays.
void remove_emptied_folders(const stdfs::path& folder, OrganizeOutcome& out) {
    std::vector<stdfs::path> candidates;
    for (const auto& pair : out.moved) {
        stdfs::path at = pair.first.parent_path();
        while (!same_path(at, folder) && path_within(at, folder)) {
            if (std::ranges::none_of(candidates, [&](const stdfs::path& seen) { return same_path(seen, at); }))
                candidates.push_back(at);
            stdfs::path up = at.parent_path();
            if (up == at) break;
            at = std::move(up);
        }
    }
    std::ranges::stable_sort(candidates, std::ranges::greater{},
                             [](const stdfs::path& path) { return std::distance(path.begin(), path.end()); });
    for (const stdfs::path& candidate : candidates) {
        if (holds_only_finder_file(candidate)) (void)::unlink((candidate / ".DS_Store").c_str());
        if (::rmdir(candidate.c_str()) == 0) out.removed_folders.push_back(candidate);
    }
}

std::optional<files::undo::UndoStep> undo_step_of(const OrganizeOutcome& outcome) {
    std::vector<files::undo::UndoStep> steps;
    if (!outcome.moved.empty() || !outcome.made_folders.empty()) {
        std::vector<stdfs::path> created = outcome.created_folders;
        created.insert(created.end(), outcome.made_folders.begin(), outcome.made_folders.end());
        steps.push_back({files::undo::MoveToNewFolder{std::move(created), outcome.moved, outcome.removed_folders}});
    }
    if (!outcome.renamed.empty()) steps.push_back({files::undo::RenamePaths{outcome.renamed}});
    if (steps.empty()) return std::nullopt;
    if (steps.size() == 1) return std::move(steps.front());
    return files::undo::UndoStep{files::undo::StepGroup{std::move(steps)}};
}

uikit::Task<void> apply_organize_task(uikit::App& app, AiLink link, std::vector<PlannedMove> moves,
                                      std::vector<stdfs::path> new_folders, stdfs::path folder, bool reorganize) {
    // The job is a named value: a task made inside the co_await expression does not
    // survive it with this compiler.
    auto job = app.background().spawn(
        [moves = std::move(moves), new_folders = std::move(new_folders), folder = std::move(folder), reorganize] {
            return apply_organize_moves(folder, moves, reorganize, new_folders);
        });
    OrganizeOutcome outcome = co_await job;
    // A window closed meanwhile gets nothing: the disk keeps the changes, without a step.
    link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{ai_event::OrganizeApplied{std::move(outcome)}});
    });
}

}  // namespace

void apply_organize_plan(AiHost& host, OrganizePlan plan, uikit::Window& window) {
    host.focus_window(window);
    uikit::App& app = host.app();
    // The request's folder task ends here, not when the moves are done; a task started
    // since then is another's and runs on.
    if (host.record().hub) hub::on_end_own_task(app, *host.record().hub, plan.task);
    std::vector<PlannedMove> moves = planned_moves(plan);
    std::vector<stdfs::path> new_folders = folders_to_make(plan);
    if (moves.empty() && new_folders.empty()) return;
    apply_organize_task(app, host.link(), std::move(moves), std::move(new_folders), plan.folder, plan.reorganize)
        .start_on(app.foreground())
        .detach();
}

OrganizeOutcome apply_organize_moves(const stdfs::path& folder, const std::vector<PlannedMove>& moves, bool reorganize,
                                     const std::vector<stdfs::path>& new_folders) {
    OrganizeOutcome out;
    for (const PlannedMove& move : moves) apply_one(folder, move, reorganize, out);
    // Folders of their own, one level below the folder like every target.
    for (const stdfs::path& made : new_folders) {
        const std::optional<std::vector<std::string>> names = names_below(made, folder);
        if (!names || names->size() != 1 || !usable_name(names->front())) continue;
        const stdfs::path target = joined(folder, *names);
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 && ::mkdir(target.c_str(), 0777) == 0) out.made_folders.push_back(target);
    }
    if (reorganize) remove_emptied_folders(folder, out);
    return out;
}

void organize_done_echo(AiHost& host, const OrganizeOutcome& outcome) {
    const std::size_t count = outcome.moved.size() + outcome.renamed.size();
    if (count == 0 && outcome.created_folders.empty() && outcome.made_folders.size() == 1) {
        // Only a folder was made: line and step as for a folder made by hand.
        const stdfs::path& made = outcome.made_folders.front();
        host.tabs().status_message =
            settings::fill_placeholder(settings::copy_text(host.catalog(), "echo", "folder_created"), "{item}",
                                       lossy_utf8(made.filename().native()));
        files::undo::record_undo(host.undo_history(), files::undo::UndoStep{files::undo::NewFolder{made}},
                                 host.tabs().status_message);
        host.redraw();
        host.notify();
        return;
    }
    if (count == 0 && outcome.target_not_folder) {
        host.tabs().status_message =
            settings::fill_placeholder(settings::copy_text(host.catalog(), "ai", "organize_target_not_folder"),
                                       "{name}", *outcome.target_not_folder);
    } else if (count == 0 && outcome.item_gone) {
        host.tabs().status_message = settings::copy_text(host.catalog(), "ai", "organize_items_gone");
    } else {
        // "{folders}" stands for the counted folders, "1 new folder" or "2 new folders".
        const std::size_t made = outcome.created_folders.size() + outcome.made_folders.size();
        const std::string folders = settings::fill_placeholder(
            settings::counted_str(host.catalog(), "ai", "organize_stat_folders", made, "organize_stat_folder_one"),
            "{count}", std::to_string(made));
        const std::string line = settings::fill_placeholder(
            settings::counted_str(host.catalog(), "ai", "organize_done", count), "{count}", std::to_string(count));
        host.tabs().status_message = settings::fill_placeholder(line, "{folders}", folders);
    }
    if (count == 0) QLOG_INFO("quillon::ai", "organize moved nothing: {}", host.tabs().status_message);
    // The step takes the line just set as its label.
    if (std::optional<files::undo::UndoStep> step = undo_step_of(outcome))
        files::undo::record_undo(host.undo_history(), std::move(*step), host.tabs().status_message);
    host.redraw();
    host.notify();
}

namespace testing {
void set_organize_rename_hook(std::function<void(const stdfs::path& destination)> hook) {
    rename_hook() = std::move(hook);
}
}  // namespace testing

}  // namespace quillon::app::ai::organize
