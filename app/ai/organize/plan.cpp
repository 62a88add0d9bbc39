/*
 * Turns a finished organize request into a plan shown in the window's modal slot, keeps the ticks
 * the user sets on it, and derives from them the moves and folders to carry out. organize_result
 * opens the plan or shows why there is none, and the click handlers then edit it in place. Ticks
 * are stored in reverse: the sets hold what was unticked, by position in the plan's folder and
 * move lists, so a new plan starts fully chosen and those lists must keep their order while it is
 * open. The counts, tick states and moves are worked out afresh from these sets on each call.
 */
#include "app/ai/organize/plan.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/organize/survey.h"
#include "app/ai/sheet_slot.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/categories.h"
#include "core/unicode.h"

namespace quillon::app::ai::organize {
namespace {

using ::quillon::ai::PlanGroup;
using ::quillon::ai::PlanMove;

// The part after the last "/", all of it without one.
std::string_view last_component(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// A target folder and a name, lower-cased, as one key: a path never holds a NUL byte.
std::string unique_key(const std::filesystem::path& target_folder, std::string_view name) {
    // The NUL keeps the two parts apart: without it, folder "/a/b" with name "c" and folder "/a/"
    // with name "bc" would share a key. Only the name is lower-cased, so "Scan.pdf" and "scan.PDF"
    // clash within one folder.
    std::string key = target_folder.native();
    key.push_back('\0');
    key += unicode::to_lower_full(name);
    return key;
}

// The first "stem n.ext" from n = 2 whose key is not taken yet.
std::string numbered_free_name(const std::filesystem::path& target_folder, std::string_view name,
                               const std::unordered_set<std::string>& taken) {
    // The number goes before the extension: "scan.pdf" gives "scan 2.pdf". The extra 1 taken off
    // the stem is the dot, which the loop below puts back.
    const std::optional<std::string_view> extension = name_extension(name);
    const std::string_view stem = extension ? name.substr(0, name.size() - extension->size() - 1) : name;
    // The loop ends because `taken` is finite and each n gives a different name. Only names
    // claimed within this plan are weighed here; what already lies on the disk is checked when the
    // moves are applied.
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate(stem);
        candidate += ' ';
        candidate += std::to_string(n);
        if (extension) {
            candidate += '.';
            candidate += *extension;
        }
        if (!taken.contains(unique_key(target_folder, candidate))) return candidate;
    }
}

}  // namespace

// An index past the last folder counts as nothing chosen, which folder_tick_state relies on.
std::uint64_t chosen_in_folder(const OrganizePlan& plan, std::uint64_t folder_index) {
    if (folder_index >= plan.folders.size()) return 0;
    const std::uint64_t count = plan.folders[folder_index].moves.size();
    // With nothing unticked the whole group is chosen, so the walk over its moves is skipped.
    if (count == 0 || plan.unchosen.empty()) return count;
    std::uint64_t chosen = 0;
    for (std::uint64_t j = 0; j < count; ++j)
        if (!plan.unchosen.contains({folder_index, j})) ++chosen;
    return chosen;
}

// Keeps plan order, which matters when reorganizing: the first item to claim a name in a target
// folder gets it unchanged, and later ones are numbered.
std::vector<PlannedMove> planned_moves(const OrganizePlan& plan) {
    std::vector<PlannedMove> moves;
    std::unordered_set<std::string> taken;
    for (std::uint64_t i = 0; i < plan.folders.size(); ++i) {
        const PlanGroup& group = plan.folders[i];
        // An empty folder name marks the group that stays, and its target must be the plan's
        // folder itself. Joining an empty name would add a trailing slash to the path.
        const std::filesystem::path target = group.folder.empty() ? plan.folder : plan.folder / group.folder;
        for (std::uint64_t j = 0; j < group.moves.size(); ++j) {
            // Skipped before its name is claimed, so an unticked item never forces a number onto a
            // chosen one.
            if (plan.unchosen.contains({i, j})) continue;
            const PlanMove& item = group.moves[j];
            // When an item comes from a subfolder, its name is a relative path such as
            // "old/scan.pdf". The source below keeps all of it, while the final name is only
            // "scan.pdf".
            std::string name(last_component(item.new_name.value_or(item.name)));
            if (plan.reorganize) {
                std::string key = unique_key(target, name);
                // Items from different subfolders can meet in one target. With "scan.pdf" already
                // claimed, a second one becomes "scan 2.pdf".
                if (taken.contains(key)) {
                    name = numbered_free_name(target, name, taken);
                    key = unique_key(target, name);
                }
                // A numbered name is claimed as well: a later item really called "scan 2.pdf" then
                // becomes "scan 2 2.pdf".
                taken.insert(std::move(key));
            }
            moves.push_back(PlannedMove{plan.folder / item.name, target, std::move(name)});
        }
    }
    return moves;
}

std::vector<std::filesystem::path> folders_to_make(const OrganizePlan& plan) {
    std::vector<std::filesystem::path> folders;
    for (std::uint64_t i = 0; i < plan.folders.size(); ++i) {
        const PlanGroup& group = plan.folders[i];
        // Only groups proposed without items count. A group whose items are all unticked is left
        // out, so its folder is not made.
        if (group.moves.empty() && !group.folder.empty() && !plan.unchosen_empty.contains(i))
            folders.push_back(plan.folder / group.folder);
    }
    return folders;
}

std::uint64_t next_organize_plan_serial() {
    // Counts from 1 across the whole process. Relaxed order is enough because the numbers only
    // have to differ; no other data is published through them.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

OrganizePlan* organize_plan_in(window::Modal& slot) {
    return open_ai_sheet<OrganizePlan>(slot);
}

std::uint64_t chosen_in_plan(const OrganizePlan& plan) {
    std::uint64_t chosen = 0;
    for (std::uint64_t i = 0; i < plan.folders.size(); ++i) chosen += chosen_in_folder(plan, i);
    // Ticked folders without items count too: 3 chosen items and 1 such folder give 4.
    return chosen + folders_to_make(plan).size();
}

namespace {

using window::QuillonWindow;
using WindowCtx = uikit::Ctx<QuillonWindow>;

// The pointer leads into the modal slot, so it must not be kept past anything that replaces the
// sheet.
OrganizePlan* open_plan(QuillonWindow& w) {
    return open_ai_sheet<OrganizePlan>(*w.modal);
}

// Runs `edit` on the plan while the slot holds it; asks for the redraw either way.
template <typename F>
void edit_open_plan(QuillonWindow& w, F&& edit) {
    if (OrganizePlan* plan = open_plan(w)) std::forward<F>(edit)(*plan);
    w.redraw();
}

void select_plan_items(OrganizePlan& plan, bool all) {
    for (std::uint64_t i = 0; i < plan.folders.size(); ++i) {
        // An empty group without a folder name may be recorded here as well. That has no effect,
        // since the readers of this set require a name too.
        if (plan.folders[i].moves.empty()) {
            if (all)
                plan.unchosen_empty.erase(i);
            else
                plan.unchosen_empty.insert(i);
        }
        for (std::uint64_t j = 0; j < plan.folders[i].moves.size(); ++j) {
            if (all)
                plan.unchosen.erase({i, j});
            else
                plan.unchosen.insert({i, j});
        }
    }
}

std::vector<PlanEntry> survey_entries(const std::vector<::quillon::ai::OrganizeItem>& items) {
    std::vector<PlanEntry> entries;
    entries.reserve(items.size());
    for (const ::quillon::ai::OrganizeItem& item : items) entries.push_back({item.name, item.size, item.is_folder});
    return entries;
}

// An empty error gets its own sentence, as filling the placeholder would leave a gap.
std::string failure_text(const settings::CopyCatalog& catalog, std::string_view error) {
    if (error.empty()) return settings::copy_text(catalog, "ai", "organize_failed_unknown");
    return settings::fill_placeholder(settings::copy_text(catalog, "ai", "organize_failed"), "{error}", error);
}

}  // namespace

// Each outcome leaves something to see: a plan opens the sheet, while a failure or an empty result
// sets the status line and passes the same text to the hub, if there is one. The request's token
// goes along with every hub change.
void organize_result(QuillonWindow& w, const std::filesystem::path& folder, OrganizeRequestOutcome outcome,
                     bool heuristic, const std::vector<::quillon::ai::OrganizeItem>& items, OrganizeKind kind,
                     const hub::TaskToken& flag, WindowCtx& cx) {
    const std::optional<hub::HubHandle> hub = w.assistant->hub;
    // The card changes only while it is this request's; the window's own texts show regardless.
    const auto in_own_task = [&](auto&& update) {
        if (hub)
            cx.update(*hub,
                      [&](hub::AiHub& h, hub::HubCx& hcx) { hub::with_own_task(h, flag, [&] { update(h, hcx); }); });
    };
    in_own_task([](hub::AiHub& h, hub::HubCx& hcx) { hub::task_stage_checking(h, hcx); });

    if (auto* plan = std::get_if<organize_request_outcome::Plan>(&outcome)) {
        std::vector<PlanEntry> entries = survey_entries(items);
        in_own_task([](hub::AiHub& h, hub::HubCx& hcx) { hub::task_stage_ready(h, hcx); });
        // This puts a new plan in the slot, so the fields it takes no argument for are set
        // afterwards, on the plan looked up again there. The token is what later lets the confirm
        // end this request's task and no other.
        open_organize_plan(w, folder, std::move(plan->folders), std::move(entries), kind == OrganizeKind::Tidy,
                           heuristic);
        if (OrganizePlan* opened = open_plan(w)) {
            opened->reorganize = kind == OrganizeKind::Reorganize;
            opened->task = flag;
        }
    } else if (auto* failed = std::get_if<organize_request_outcome::Failed>(&outcome)) {
        std::string text = failure_text(w.catalog, failed->error);
        // Copied here before the text is moved on to the hub.
        w.status_message = text;
        if (hub) hub::on_organize_failed(cx.app(), *hub, flag, std::move(text));
    } else {
        // Whatever is neither a plan, a failure nor "already" gets the text for an empty result.
        const bool already = std::holds_alternative<organize_request_outcome::Already>(outcome);
        std::string text = settings::copy_text(w.catalog, "ai", already ? "organize_already" : "organize_empty");
        w.status_message = text;
        if (hub) hub::on_organize_ended(cx.app(), *hub, flag, std::move(text));
    }
    w.redraw();
}

// Replaces whatever the modal slot held. The plan starts with `reorganize` and `task` as its type
// sets them; organize_result fills both in.
void open_organize_plan(QuillonWindow& w, std::filesystem::path folder, std::vector<::quillon::ai::PlanGroup> folders,
                        std::vector<PlanEntry> entries, bool tidy, bool heuristic) {
    w.status_message.clear();
    const settings::SizeLabels units = settings::size_labels(w.catalog);
    OrganizePlan plan;
    plan.folder = std::move(folder);
    plan.folders = std::move(folders);
    plan.entries = std::move(entries);
    // Copied into strings the plan owns, smallest unit first; plan_size_text reads them back by
    // position, so both must keep this order.
    plan.size_units = {std::string(units.bytes), std::string(units.kib), std::string(units.mib), std::string(units.gib),
                       std::string(units.tib)};
    plan.tidy = tidy;
    plan.heuristic = heuristic;
    *w.modal = make_ai_sheet(std::move(plan));
    w.redraw();
}

void set_plan_selection(QuillonWindow& w, bool all) {
    edit_open_plan(w, [all](OrganizePlan& plan) { select_plan_items(plan, all); });
}

void toggle_folder_collapsed(std::uint64_t folder_index, QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&,
                             WindowCtx&) {
    edit_open_plan(w, [folder_index](OrganizePlan& plan) {
        // erase returns how many entries it removed, so 0 means the folder was open and is now
        // collapsed.
        if (!plan.collapsed.erase(folder_index)) plan.collapsed.insert(folder_index);
    });
}

void toggle_folder_chosen(std::uint64_t folder_index, QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&,
                          WindowCtx&) {
    edit_open_plan(w, [folder_index](OrganizePlan& plan) {
        if (folder_index >= plan.folders.size()) return;
        const std::uint64_t count = plan.folders[folder_index].moves.size();
        // An empty group without a folder name has nothing to make, so a click on it changes
        // nothing.
        if (count == 0) {
            // A folder of its own, made or not as a whole.
            if (!plan.folders[folder_index].folder.empty() && !plan.unchosen_empty.erase(folder_index))
                plan.unchosen_empty.insert(folder_index);
            return;
        }
        // Decided once, before the loop changes the count. A partly ticked folder fills up first:
        // 2 of 5 becomes 5, and only 5 of 5 becomes 0.
        const bool tick = chosen_in_folder(plan, folder_index) < count;
        for (std::uint64_t j = 0; j < count; ++j) {
            if (tick)
                plan.unchosen.erase({folder_index, j});
            else
                plan.unchosen.insert({folder_index, j});
        }
    });
}

void toggle_item_chosen(std::uint64_t folder_index, std::uint64_t item_index, QuillonWindow& w,
                        const uikit::ClickEvent&, uikit::EventCx&, WindowCtx&) {
    edit_open_plan(w, [index = PlanItemIndex{folder_index, item_index}](OrganizePlan& plan) {
        if (!plan.unchosen.erase(index)) plan.unchosen.insert(index);
    });
}

void toggle_unchanged_list(QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCtx&) {
    edit_open_plan(w, [](OrganizePlan& plan) { plan.show_unchanged = !plan.show_unchanged; });
}

void plan_select_all(QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCtx&) {
    set_plan_selection(w, true);
}

void plan_select_none(QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx&, WindowCtx&) {
    set_plan_selection(w, false);
}

// Wraps a click handler so that it acts only on the plan it was drawn for. Only the serial is
// captured, not the plan, which may be gone by the time of the click.
uikit::Listener<uikit::ClickEvent> plan_click_listener(const OrganizePlan& shown, PlanClickBody body, WindowCtx& cx) {
    return cx.listener([serial = shown.serial, body = std::move(body)](QuillonWindow& w, const uikit::ClickEvent& event,
                                                                       uikit::EventCx& ecx, WindowCtx& wcx) {
        const OrganizePlan* open = open_plan(w);
        // Handlers carry positions, which would mean other items in another plan. A row drawn for
        // serial 3 and clicked once plan 4 is open only causes a redraw.
        if (open == nullptr || open->serial != serial) {
            w.redraw();
            return;
        }
        body(w, event, ecx, wcx);
    });
}

TickState folder_tick_state(const OrganizePlan& plan, std::uint64_t folder_index) {
    // Without this case an empty folder, having 0 chosen of 0 moves, would always look unticked.
    if (folder_index < plan.folders.size() && plan.folders[folder_index].moves.empty())
        return !plan.folders[folder_index].folder.empty() && !plan.unchosen_empty.contains(folder_index)
                   ? TickState::ticked
                   : TickState::empty;
    const std::uint64_t chosen = chosen_in_folder(plan, folder_index);
    // Also catches an index past the end, whose count is 0, before the next line uses it as a
    // subscript.
    if (chosen == 0) return TickState::empty;
    return chosen == plan.folders[folder_index].moves.size() ? TickState::ticked : TickState::partly;
}

bool is_new_folder(const std::filesystem::path& folder, std::string_view name) {
    std::error_code error;
    // The error code form does not throw. A missing or unreadable path counts as new, and so does
    // a name held by a plain file.
    const std::filesystem::file_status status = std::filesystem::status(folder / name, error);
    return error || !std::filesystem::is_directory(status);
}

std::uint64_t renamed_moves(const std::vector<PlannedMove>& moves) {
    std::uint64_t renamed = 0;
    for (const PlannedMove& move : moves) {
        const std::filesystem::path last = move.source.filename();
        // A source path that ends in a slash or a dot name has no file name to compare.
        if (last.empty() || last == "." || last == "..") continue;
        // Compared byte by byte, so a change of case alone counts, as does a number added by
        // planned_moves.
        if (last.native() != move.name) ++renamed;
    }
    return renamed;
}

std::vector<PlanEntry> unchanged_entries(const OrganizePlan& plan) {
    // The views point into the plan's own strings, which outlive this set. Unticked moves are
    // included, so an item the user unticks does not join the unchanged list.
    std::unordered_set<std::string_view> named;
    for (const PlanGroup& group : plan.folders)
        for (const PlanMove& item : group.moves) named.insert(item.name);
    std::vector<PlanEntry> unchanged;
    for (const PlanEntry& entry : plan.entries)
        if (!named.contains(entry.name)) unchanged.push_back(entry);
    return unchanged;
}

std::string plan_size_text(const std::array<std::string, 5>& units, std::uint64_t size) {
    const settings::SizeLabels labels{units[0], units[1], units[2], units[3], units[4]};
    return settings::format_size(size, labels, {});
}

}  // namespace quillon::app::ai::organize
