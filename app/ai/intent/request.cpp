/*
 * Turns a typed request into one question for a model and turns the model's answer into one action
 * on the current tab. build_intent_request collects the visible names and the commands, sends them
 * through the hub and spawns intent_task, which emits the reply as an event together with the
 * IntentRequest that was asked. parse_intent_answer reads such a reply, tests it against that same
 * IntentRequest and only then applies it. The IntentRequest is the link between the two halves: it
 * holds the names, commands and folder as they were when the question was sent, since the tab may
 * have moved on meanwhile.
 */
#include "app/ai/intent/request.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "ai/plan.h"
#include "ai/tasks/answer_json.h"
#include "ai/tasks/intent.h"
#include "app/ai/ai_events.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/sheet_slot.h"
#include "app/files/job_endings.h"
#include "app/scan/navigation.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/menus/palette_commands.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/path_verdict.h"

namespace quillon::app::ai::intent {
namespace {

namespace providers = lumenforge::providers;
namespace raw = ::quillon::ai::intent;

constexpr std::string_view kNotHere = "the action names something that is not here";
constexpr std::string_view kNameNotUsable = "the proposed name is not usable";
constexpr std::string_view kNoAction = "the answer has no action";
constexpr std::string_view kNotAllowed = "the answer is not one of the allowed actions";
constexpr std::string_view kFolderChanged = "the folder in view changed";
// What the model is told of a folder in view that no provider may see, in place of its path.
constexpr std::string_view kPrivateFolder = "a private folder";

std::string intent_text(AiHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "ai", key);
}

// Puts the error into the translated "intent_failed" line; this replaces whatever the status line
// showed, such as the "intent_asking" text.
void fail(AiHost& host, std::string_view error) {
    host.tabs().status_message = settings::fill_placeholder(intent_text(host, "intent_failed"), "{error}", error);
}

// The comparison is exact, letter case included, and runs against the lossy UTF-8 form of the
// names, which is the form gathered_row_names stores.
bool gathered(const IntentRequest& asked, std::string_view name) {
    return std::ranges::find(asked.names, name) != asked.names.end();
}

// An empty `items` passes as soon as one name was gathered, so a caller for which an empty list is
// wrong has to test that itself, as the Trash branch of check does. With no gathered names nothing
// passes.
bool all_gathered(const IntentRequest& asked, const std::vector<std::string>& items) {
    return !asked.names.empty() &&
           std::ranges::all_of(items, [&](const std::string& item) { return gathered(asked, item); });
}

// The part of a cleaned name before its last ".", or the whole name when its only "." is
// its first character; none when nothing is left.
std::optional<std::string> proposed_stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // "report.final.pdf" gives "report.final", while ".env" has its only dot at 0 and is kept
    // whole, as is "notes" without a dot.
    if (dot == std::string::npos || dot == 0) return name.empty() ? std::nullopt : std::optional(name);
    std::string stem = name.substr(0, dot);
    if (stem.empty()) return std::nullopt;
    return stem;
}

// Whether the action works on names of the folder it was asked in.
bool acts_on_the_folder(const raw::Raw& action) {
    if (const auto* navigate = std::get_if<raw::Navigate>(&action)) {
        const std::string_view path = navigate->path;
        // A path from the home folder or the root means the same wherever the tab is, so "~/Music"
        // and "/tmp" survive a change of folder, while "Music" is joined to the folder in view and
        // does not.
        return !(path == "~" || path.starts_with("~/") || path.starts_with('/'));
    }
    // Search, Command and None fall through to false: they carry no name from the listing.
    return std::holds_alternative<raw::Select>(action) || std::holds_alternative<raw::NewFolder>(action) ||
           std::holds_alternative<raw::Rename>(action) || std::holds_alternative<raw::Trash>(action);
}

// The failure text of an action that does not pass its check; none when it passes.
std::optional<std::string_view> check(const raw::Raw& action, const IntentRequest& asked) {
    const auto blank = [](std::string_view text) { return unicode::trim_white_space(text).empty(); };
    if (const auto* search = std::get_if<raw::Search>(&action)) {
        if (blank(search->query)) return kNotHere;
    } else if (const auto* command = std::get_if<raw::Command>(&action)) {
        // Only a command name that was sent with this request is accepted, so an id the model made
        // up ends here.
        if (std::ranges::find(asked.commands, command->id) == asked.commands.end()) return kNotHere;
    } else if (const auto* select = std::get_if<raw::Select>(&action)) {
        if (blank(select->pattern)) return kNotHere;
    } else if (const auto* folder = std::get_if<raw::NewFolder>(&action)) {
        // A new folder without items is a valid wish, so an empty list skips the name test.
        if (!folder->items.empty() && !all_gathered(asked, folder->items)) return kNotHere;
        // new_folder and rename dereference the result of normalize_plan_name without testing it
        // again; this test and the one for Rename are what make that valid.
        if (!::quillon::ai::normalize_plan_name(folder->name)) return kNameNotUsable;
    } else if (const auto* rename = std::get_if<raw::Rename>(&action)) {
        if (!gathered(asked, rename->from)) return kNotHere;
        if (!::quillon::ai::normalize_plan_name(rename->to)) return kNameNotUsable;
    } else if (const auto* trash = std::get_if<raw::Trash>(&action)) {
        if (trash->items.empty() || !all_gathered(asked, trash->items)) return kNotHere;
    }
    // Navigate and None always get here. Whether a Navigate target exists is only found out by the
    // stat in navigate.
    return std::nullopt;
}

void navigate(AiHost& host, const std::string& written) {
    // A path that expand_typed_path does not resolve is taken relative to the folder in view:
    // "Music" seen from /home/a becomes /home/a/Music.
    std::filesystem::path target = settings::menus::expand_typed_path(written, host.tabs().home)
                                       .value_or(host.tab().folder / std::filesystem::path(written));
    struct stat info {};
    // stat follows symbolic links, so a link to a folder can be opened too; a file, a missing path
    // or an unreadable one leads to the "intent_no_folder" message with the path as the model
    // wrote it.
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        scan::navigate_to(host.tabs(), std::move(target));
        return;
    }
    host.tabs().status_message = settings::fill_placeholder(intent_text(host, "intent_no_folder"), "{path}", written);
}

void search(AiHost& host, const std::string& query) {
    host.search_for(query);
}

void run_command(AiHost& host, const std::string& id) {
    for (const settings::CommandRow* row : settings::palette_rows()) {
        if (row->label != id) continue;
        // The action is only left in the record as pending; nothing is executed in this call.
        host.record().pending_action = row->id;
        return;
    }
}

void select(AiHost& host, const std::string& pattern) {
    const std::vector<std::string> matches = matching_row_names(host, pattern);
    if (matches.empty()) {
        host.tabs().status_message = intent_text(host, "intent_nothing_selected");
        return;
    }
    // select_only drops the earlier selection and leaves the first match selected, so toggling
    // each further match adds it. The order matters: toggling before select_only would be undone
    // by it.
    host.tab().model.select_only(matches.front());
    for (std::size_t i = 1; i < matches.size(); ++i) host.tab().model.toggle_selected(matches[i]);
}

// Builds a plan with a single group, the new folder, and one move per item, then hands it to the
// organize plan together with the entries of the shown rows. Without items the group has no moves.
void new_folder(AiHost& host, const raw::NewFolder& action) {
    ::quillon::ai::PlanGroup group;
    group.folder = *::quillon::ai::normalize_plan_name(action.name);
    for (const std::string& item : action.items) group.moves.push_back({item, std::nullopt});
    organize::open_organize_plan(host, host.tab().folder, {std::move(group)}, plan_entries_of_rows(host), false, false);
}

void rename(AiHost& host, const raw::Rename& action) {
    std::string cleaned = *::quillon::ai::normalize_plan_name(action.to);
    // A name the model wrote hidden stays hidden.
    if (action.to.starts_with('.') && !cleaned.starts_with('.')) cleaned.insert(0, 1, '.');
    // Only the stem is proposed, so an extension the model wrote is dropped here: "trip.png"
    // proposes "trip". The rename itself is left to the review request stored in the record.
    host.record().pending_rename_review = RenameReviewRequest{host.tab().folder / action.from, proposed_stem(cleaned)};
}

// Shows a sheet with the full paths and moves nothing itself. The paths are fixed to the folder in
// view now, which is why apply_intent_trash compares them with the folder again.
void trash(AiHost& host, const raw::Trash& action) {
    IntentTrash sheet;
    for (const std::string& item : action.items) sheet.paths.push_back(host.tab().folder / item);
    host.show_sheet(make_ai_sheet(std::move(sheet)));
}

void apply(AiHost& host, const raw::Raw& action) {
    // Clearing comes first because several actions write their own line, such as
    // "intent_no_folder"; clearing afterwards would wipe it out.
    host.tabs().status_message.clear();
    std::visit(
        [&](const auto& act) {
            using T = std::decay_t<decltype(act)>;
            // A new alternative of raw::Raw needs a branch here, and one in check if it has
            // conditions: without them it passes the check and does nothing, with no compile error
            // from this chain.
            if constexpr (std::is_same_v<T, raw::Navigate>)
                navigate(host, act.path);
            else if constexpr (std::is_same_v<T, raw::Search>)
                search(host, act.query);
            else if constexpr (std::is_same_v<T, raw::Command>)
                run_command(host, act.id);
            else if constexpr (std::is_same_v<T, raw::Select>)
                select(host, act.pattern);
            else if constexpr (std::is_same_v<T, raw::NewFolder>)
                new_folder(host, act);
            else if constexpr (std::is_same_v<T, raw::Rename>)
                rename(host, act);
            else if constexpr (std::is_same_v<T, raw::Trash>)
                trash(host, act);
            else if constexpr (std::is_same_v<T, raw::None>)
                host.tabs().status_message = act.reason;
        },
        action);
}

// All parameters are taken by value so that they live in the coroutine frame across the co_await;
// references to the caller's objects could dangle by the time the reply comes.
uikit::Task<void> intent_task(AiLink link, hub::RequestTask reply, IntentRequest asked) {
    hub::RequestResult result = co_await std::move(reply);
    link.update([&](AssistantRecord&, AiLink::RecordCx& cx) {
        cx.emit(AiEvent{ai_event::IntentAnswered{std::move(result), std::move(asked)}});
    });
}

// Calls `fn` on each shown row's entry that the folder's model still holds, in row order.
template <typename F>
void for_each_row_entry(AiHost& host, F&& fn) {
    const scan::Listing& shown = host.tab().shown_listing;
    if (!shown.rows || !shown.entries) return;
    for (const scan::DisplayRow& row : *shown.rows) {
        // Rows refer to entries by index, so a row whose index lies past the end of the entries is
        // skipped, not read.
        if (row.kind != scan::DisplayRow::Kind::entry || row.index >= shown.entries->size()) continue;
        // The listing on screen may lag behind the model, so the entry is looked up again by name
        // and the callback gets the model's version.
        const FileEntry* entry = host.tab().model.find_entry((*shown.entries)[row.index].name);
        if (entry) fn(*entry);
    }
}

}  // namespace

// Lays out the user message: the request, the folder, one "- name: label" line per command, then
// the file names between listing tags.
std::string intent_user_text(std::string_view typed, const std::string& folder,
                             const std::vector<settings::menus::NamedCommand>& commands,
                             const std::vector<std::string>& names) {
    std::string text = "Request: ";
    text += typed;
    text += "\nFolder in view: ";
    text += folder;
    text += "\nCommands:\n";
    for (const settings::menus::NamedCommand& command : commands)
        text += "- " + command.name + ": " + command.label + "\n";
    text += "<listing>\n";
    // Names past kIntentListedNames are left out of the text only. They stay in
    // IntentRequest::names, so an answer that uses one still passes the check.
    for (std::size_t i = 0; i < names.size() && i < kIntentListedNames; ++i) {
        std::string listed = names[i];
        // The angle brackets are blanked so that a file name cannot close the listing block early:
        // "</listing>" is written as " /listing ". Only this copy changes, not the gathered name.
        std::ranges::replace(listed, '<', ' ');
        std::ranges::replace(listed, '>', ' ');
        text += listed;
        text += '\n';
    }
    text += "</listing>";
    return text;
}

std::vector<std::string> gathered_row_names(AiHost& host, const providers::PrivacyPolicy& policy) {
    std::vector<std::string> names;
    for_each_row_entry(host, [&](const FileEntry& entry) {
        // The verdict is asked for each entry's own path, since an entry can be closed to
        // providers in a folder that is not.
        if (providers::path_verdict(policy, host.tab().folder / std::string_view(entry.name)).access ==
            providers::FolderAccess::Never)
            return;
        names.push_back(lossy_utf8(entry.name));
    });
    return names;
}

void build_intent_request(AiHost& host, std::string typed) {
    // With the assistant off or no hub the request is dropped without a message.
    if (host.record().status.state != kAssistantOn || !host.record().hub) return;
    const hub::HubHandle hub = *host.record().hub;

    const providers::PrivacyPolicy policy =
        host.app().update(hub, [](hub::AiHub& h, hub::HubCx&) { return hub::privacy_inputs(h).policy; });
    const bool folder_private =
        providers::path_verdict(policy, host.tab().folder).access == providers::FolderAccess::Never;
    // Only the text sent to the model hides a private folder; asked.folder below keeps the real
    // path for the later comparison.
    const std::string folder_text = folder_private ? std::string(kPrivateFolder) : shown(host.tab().folder);
    IntentRequest asked;
    // The same vector feeds the prompt and the later check, so both rest on one reading of the
    // rows.
    asked.names = gathered_row_names(host, policy);
    asked.folder = host.tab().folder;
    const std::vector<settings::menus::NamedCommand> commands = settings::menus::palette_commands(host.catalog());
    for (const settings::menus::NamedCommand& command : commands) asked.commands.push_back(command.name);

    providers::TextRequest request;
    request.system = std::string(::quillon::ai::intent_prompt());
    request.messages.push_back(
        providers::TextMessage{providers::MessageRole::User,
                               {providers::TextPart{intent_user_text(typed, folder_text, commands, asked.names)}}});
    request.temperature = 0.0F;
    request.thinking = providers::Thinking::Unset;

    host.tabs().status_message = intent_text(host, "intent_asking");
    host.redraw();

    // The step fills `reply` through a reference, so `reply` is declared first and is read only
    // after the update has run the step.
    std::optional<hub::RequestTask> reply;
    hub::HubRequestStep step = hub::on_intent_request(std::move(request), reply);
    host.app().update(hub, [&](hub::AiHub& h, hub::HubCx& hcx) { step(h, hcx); });
    if (!reply) return;
    host.app()
        .spawn([link = host.link(), reply = std::move(*reply), asked = std::move(asked)](uikit::AsyncCtx) mutable {
            return intent_task(std::move(link), std::move(reply), std::move(asked));
        })
        .detach();
    if (host.tabs().take_redraw()) host.notify();
}

// Each stage returns at its first failure with its own text, and apply is reached only when all
// have passed, so a refused answer changes nothing but the status line.
void parse_intent_answer(AiHost& host, const hub::RequestResult& result, const IntentRequest& asked) {
    host.redraw();
    if (!result) {
        fail(host, result.error());
        return;
    }
    const std::optional<std::string_view> found = ::quillon::ai::extract_answer_json(*result);
    if (!found) {
        fail(host, kNoAction);
        return;
    }
    const auto action = ::quillon::ai::parse_intent(*found);
    if (!action) {
        fail(host, kNotAllowed);
        return;
    }
    if (const std::optional<std::string_view> failure = check(*action, asked)) {
        fail(host, *failure);
        return;
    }
    // Names were checked against the folder of the request: they mean nothing elsewhere.
    if (acts_on_the_folder(*action) && host.tab().folder != asked.folder) {
        fail(host, kFolderChanged);
        return;
    }
    apply(host, *action);
}

// Finds the pattern anywhere in a name, ignoring case: "Report" matches "old-report.pdf". An empty
// pattern would match every row; check refuses blank ones before select gets here.
std::vector<std::string> matching_row_names(AiHost& host, std::string_view pattern) {
    const std::string needle = unicode::to_lower_full(lossy_utf8(pattern));
    std::vector<std::string> names;
    const scan::Listing& shown = host.tab().shown_listing;
    if (!shown.rows || !shown.entries) return names;
    for (const scan::DisplayRow& row : *shown.rows) {
        if (row.kind != scan::DisplayRow::Kind::entry || row.index >= shown.entries->size()) continue;
        const EntryName& name = (*shown.entries)[row.index].name;
        // Lossy text serves only for the comparison. The name is returned as stored, because
        // select passes it back to the model as a key.
        if (unicode::to_lower_full(lossy_utf8(name)).find(needle) != std::string::npos) names.emplace_back(name);
    }
    return names;
}

std::vector<organize::PlanEntry> plan_entries_of_rows(AiHost& host) {
    std::vector<organize::PlanEntry> entries;
    for_each_row_entry(host, [&](const FileEntry& entry) {
        struct stat info {};
        const std::filesystem::path path = host.tab().folder / entry.name.view();
        // An entry that cannot be read, such as a dangling link, stays in the plan with size 0.
        const bool known = ::stat(path.c_str(), &info) == 0;
        entries.push_back(organize::PlanEntry{lossy_utf8(entry.name),
                                              known ? static_cast<std::uint64_t>(info.st_size) : 0,
                                              entry.kind == EntryKind::directory});
    });
    return entries;
}

void apply_intent_trash(AiHost& host, const std::vector<std::filesystem::path>& paths, uikit::Window& window) {
    host.focus_window(window);
    std::vector<std::filesystem::path> here;
    auto it = paths.cbegin();
    // Nothing in the loop body advances `it`: the call has to move it past the path it found, and
    // the loop ends when it finds no further child of the folder.
    while (const std::optional<std::string> name = files::first_child_name_in(it, paths.cend(), host.tab().folder)) {
        here.push_back(host.tab().folder / *name);
    }
    // The items were named for the folder then in view: once another is shown, none goes,
    // and the line says why.
    if (here.size() != paths.size()) {
        // It is all or nothing: with three paths of which two are in the folder in view, the log
        // counts one elsewhere and none of the three is trashed.
        QLOG_WARN("quillon::ai", "trash of {} named items not started: {} are not in the folder in view", paths.size(),
                  paths.size() - here.size());
        host.tabs().status_message = settings::copy_text(host.catalog(), "ai", "intent_trash_moved_away");
        host.redraw();
        return;
    }
    host.trash_items(std::move(here));
}

}  // namespace quillon::app::ai::intent
