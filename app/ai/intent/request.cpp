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
#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/sheet_slot.h"
#include "app/files/job_endings.h"
#include "app/files/trash.h"
#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/search_field_record.h"
#include "app/settings/command_table.h"
#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/menus/palette_commands.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/path_verdict.h"
#include "uikit/frame/window.h"

namespace quillon::app::ai::intent {
namespace {

namespace providers = lumenforge::providers;
namespace raw = ::quillon::ai::intent;
using window::QuillonWindow;

constexpr std::string_view kNotHere = "the action names something that is not here";
constexpr std::string_view kNameNotUsable = "the proposed name is not usable";
constexpr std::string_view kNoAction = "the answer has no action";
constexpr std::string_view kNotAllowed = "the answer is not one of the allowed actions";
constexpr std::string_view kFolderChanged = "the folder in view changed";
// What the model is told of a folder in view that no provider may see, in place of its path.
constexpr std::string_view kPrivateFolder = "a private folder";

std::string intent_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "ai", key);
}

void fail(QuillonWindow& w, std::string_view error) {
    w.status_message = settings::fill_placeholder(intent_text(w, "intent_failed"), "{error}", error);
}

bool gathered(const IntentRequest& asked, std::string_view name) {
    return std::ranges::find(asked.names, name) != asked.names.end();
}

bool all_gathered(const IntentRequest& asked, const std::vector<std::string>& items) {
    return !asked.names.empty() &&
           std::ranges::all_of(items, [&](const std::string& item) { return gathered(asked, item); });
}

// The part of a cleaned name before its last ".", or the whole name when its only "." is
// its first character; none when nothing is left.
std::optional<std::string> proposed_stem(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name.empty() ? std::nullopt : std::optional(name);
    std::string stem = name.substr(0, dot);
    if (stem.empty()) return std::nullopt;
    return stem;
}

// Whether the action works on names of the folder it was asked in.
bool acts_on_the_folder(const raw::Raw& action) {
    if (const auto* navigate = std::get_if<raw::Navigate>(&action)) {
        const std::string_view path = navigate->path;
        return !(path == "~" || path.starts_with("~/") || path.starts_with('/'));
    }
    return std::holds_alternative<raw::Select>(action) || std::holds_alternative<raw::NewFolder>(action) ||
           std::holds_alternative<raw::Rename>(action) || std::holds_alternative<raw::Trash>(action);
}

// The failure text of an action that does not pass its check; none when it passes.
std::optional<std::string_view> check(const raw::Raw& action, const IntentRequest& asked) {
    const auto blank = [](std::string_view text) { return unicode::trim_white_space(text).empty(); };
    if (const auto* search = std::get_if<raw::Search>(&action)) {
        if (blank(search->query)) return kNotHere;
    } else if (const auto* command = std::get_if<raw::Command>(&action)) {
        if (std::ranges::find(asked.commands, command->id) == asked.commands.end()) return kNotHere;
    } else if (const auto* select = std::get_if<raw::Select>(&action)) {
        if (blank(select->pattern)) return kNotHere;
    } else if (const auto* folder = std::get_if<raw::NewFolder>(&action)) {
        if (!folder->items.empty() && !all_gathered(asked, folder->items)) return kNotHere;
        if (!::quillon::ai::normalize_plan_name(folder->name)) return kNameNotUsable;
    } else if (const auto* rename = std::get_if<raw::Rename>(&action)) {
        if (!gathered(asked, rename->from)) return kNotHere;
        if (!::quillon::ai::normalize_plan_name(rename->to)) return kNameNotUsable;
    } else if (const auto* trash = std::get_if<raw::Trash>(&action)) {
        if (trash->items.empty() || !all_gathered(asked, trash->items)) return kNotHere;
    }
    return std::nullopt;
}

void navigate(QuillonWindow& w, const std::string& written) {
    std::filesystem::path target =
        settings::menus::expand_typed_path(written, w.home).value_or(w.tab.folder / std::filesystem::path(written));
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        scan::navigate_to(w, std::move(target));
        return;
    }
    w.status_message = settings::fill_placeholder(intent_text(w, "intent_no_folder"), "{path}", written);
}

void search(QuillonWindow& w, const std::string& query) {
    if (w.search_field->input.is_valid() && w.self.is_valid()) {
        w.self.app().update(w.search_field->input,
                            [&](ui::components::TextInput& input, ui::components::TextInput::Cx& cx) {
                                input.set_text_quietly(query, cx);
                                input.move_to_end(false, cx);
                            });
    }
    window::hosts::WindowSearchHost host(w);
    search::search_field_changed(host, query);
}

void run_command(QuillonWindow& w, const std::string& id) {
    for (const settings::CommandRow* row : settings::palette_rows()) {
        if (row->label != id) continue;
        w.assistant->pending_action = row->id;
        return;
    }
}

void select(QuillonWindow& w, const std::string& pattern) {
    const std::vector<std::string> matches = matching_row_names(w, pattern);
    if (matches.empty()) {
        w.status_message = intent_text(w, "intent_nothing_selected");
        return;
    }
    w.tab.model.select_only(matches.front());
    for (std::size_t i = 1; i < matches.size(); ++i) w.tab.model.toggle_selected(matches[i]);
}

void new_folder(QuillonWindow& w, const raw::NewFolder& action) {
    ::quillon::ai::PlanGroup group;
    group.folder = *::quillon::ai::normalize_plan_name(action.name);
    for (const std::string& item : action.items) group.moves.push_back({item, std::nullopt});
    organize::open_organize_plan(w, w.tab.folder, {std::move(group)}, plan_entries_of_rows(w), false, false);
}

void rename(QuillonWindow& w, const raw::Rename& action) {
    std::string cleaned = *::quillon::ai::normalize_plan_name(action.to);
    // A name the model wrote hidden stays hidden.
    if (action.to.starts_with('.') && !cleaned.starts_with('.')) cleaned.insert(0, 1, '.');
    w.assistant->pending_rename_review = RenameReviewRequest{w.tab.folder / action.from, proposed_stem(cleaned)};
}

void trash(QuillonWindow& w, const raw::Trash& action) {
    IntentTrash sheet;
    for (const std::string& item : action.items) sheet.paths.push_back(w.tab.folder / item);
    *w.modal = make_ai_sheet(std::move(sheet));
}

void apply(QuillonWindow& w, const raw::Raw& action) {
    w.status_message.clear();
    std::visit(
        [&](const auto& act) {
            using T = std::decay_t<decltype(act)>;
            if constexpr (std::is_same_v<T, raw::Navigate>)
                navigate(w, act.path);
            else if constexpr (std::is_same_v<T, raw::Search>)
                search(w, act.query);
            else if constexpr (std::is_same_v<T, raw::Command>)
                run_command(w, act.id);
            else if constexpr (std::is_same_v<T, raw::Select>)
                select(w, act.pattern);
            else if constexpr (std::is_same_v<T, raw::NewFolder>)
                new_folder(w, act);
            else if constexpr (std::is_same_v<T, raw::Rename>)
                rename(w, act);
            else if constexpr (std::is_same_v<T, raw::Trash>)
                trash(w, act);
            else if constexpr (std::is_same_v<T, raw::None>)
                w.status_message = act.reason;
        },
        action);
}

uikit::Task<void> intent_task(uikit::WeakHandle<QuillonWindow> window, hub::RequestTask reply, IntentRequest asked,
                              uikit::AsyncCtx acx) {
    const hub::RequestResult result = co_await std::move(reply);
    (void)acx.update(window, [&](QuillonWindow& w, IntentCx& cx) {
        parse_intent_answer(w, result, asked, cx);
        if (w.take_redraw()) cx.notify();
    });
}

// Calls `fn` on each shown row's entry that the folder's model still holds, in row order.
template <typename F>
void for_each_row_entry(const QuillonWindow& w, F&& fn) {
    const scan::Listing& shown = w.tab.shown_listing;
    if (!shown.rows || !shown.entries) return;
    for (const scan::DisplayRow& row : *shown.rows) {
        if (row.kind != scan::DisplayRow::Kind::entry || row.index >= shown.entries->size()) continue;
        const FileEntry* entry = w.tab.model.find_entry((*shown.entries)[row.index].name);
        if (entry) fn(*entry);
    }
}

}  // namespace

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
    for (std::size_t i = 0; i < names.size() && i < kIntentListedNames; ++i) {
        std::string listed = names[i];
        std::ranges::replace(listed, '<', ' ');
        std::ranges::replace(listed, '>', ' ');
        text += listed;
        text += '\n';
    }
    text += "</listing>";
    return text;
}

std::vector<std::string> gathered_row_names(const QuillonWindow& w, const providers::PrivacyPolicy& policy) {
    std::vector<std::string> names;
    for_each_row_entry(w, [&](const FileEntry& entry) {
        if (providers::path_verdict(policy, w.tab.folder / std::string_view(entry.name)).access ==
            providers::FolderAccess::Never)
            return;
        names.push_back(lossy_utf8(entry.name));
    });
    return names;
}

void build_intent_request(QuillonWindow& w, std::string typed, IntentCx& cx) {
    if (assistant_state(w) != kAssistantOn || !w.assistant->hub) return;
    const hub::HubHandle hub = *w.assistant->hub;

    const providers::PrivacyPolicy policy =
        cx.update(hub, [](hub::AiHub& h, hub::HubCx&) { return hub::privacy_inputs(h).policy; });
    const bool folder_private = providers::path_verdict(policy, w.tab.folder).access == providers::FolderAccess::Never;
    const std::string folder_text = folder_private ? std::string(kPrivateFolder) : shown(w.tab.folder);
    IntentRequest asked;
    asked.names = gathered_row_names(w, policy);
    asked.folder = w.tab.folder;
    const std::vector<settings::menus::NamedCommand> commands = settings::menus::palette_commands(w.catalog);
    for (const settings::menus::NamedCommand& command : commands) asked.commands.push_back(command.name);

    providers::TextRequest request;
    request.system = std::string(::quillon::ai::intent_prompt());
    request.messages.push_back(
        providers::TextMessage{providers::MessageRole::User,
                               {providers::TextPart{intent_user_text(typed, folder_text, commands, asked.names)}}});
    request.temperature = 0.0F;
    request.thinking = providers::Thinking::Unset;

    w.status_message = intent_text(w, "intent_asking");
    w.redraw();

    std::optional<hub::RequestTask> reply;
    hub::HubRequestStep step = hub::on_intent_request(std::move(request), reply);
    cx.update(hub, [&](hub::AiHub& h, hub::HubCx& hcx) { step(h, hcx); });
    if (!reply) return;
    cx.spawn([reply = std::move(*reply), asked = std::move(asked)](uikit::WeakHandle<QuillonWindow> window,
                                                                   uikit::AsyncCtx acx) mutable {
          return intent_task(std::move(window), std::move(reply), std::move(asked), acx);
      }).detach();
    if (w.take_redraw()) cx.notify();
}

void parse_intent_answer(QuillonWindow& w, const hub::RequestResult& result, const IntentRequest& asked, IntentCx&) {
    w.redraw();
    if (!result) {
        fail(w, result.error());
        return;
    }
    const std::optional<std::string_view> found = ::quillon::ai::extract_answer_json(*result);
    if (!found) {
        fail(w, kNoAction);
        return;
    }
    const auto action = ::quillon::ai::parse_intent(*found);
    if (!action) {
        fail(w, kNotAllowed);
        return;
    }
    if (const std::optional<std::string_view> failure = check(*action, asked)) {
        fail(w, *failure);
        return;
    }
    // Names were checked against the folder of the request: they mean nothing elsewhere.
    if (acts_on_the_folder(*action) && w.tab.folder != asked.folder) {
        fail(w, kFolderChanged);
        return;
    }
    apply(w, *action);
}

std::vector<std::string> matching_row_names(const QuillonWindow& w, std::string_view pattern) {
    const std::string needle = unicode::to_lower_full(lossy_utf8(pattern));
    std::vector<std::string> names;
    const scan::Listing& shown = w.tab.shown_listing;
    if (!shown.rows || !shown.entries) return names;
    for (const scan::DisplayRow& row : *shown.rows) {
        if (row.kind != scan::DisplayRow::Kind::entry || row.index >= shown.entries->size()) continue;
        const EntryName& name = (*shown.entries)[row.index].name;
        if (unicode::to_lower_full(lossy_utf8(name)).find(needle) != std::string::npos) names.emplace_back(name);
    }
    return names;
}

std::vector<organize::PlanEntry> plan_entries_of_rows(const QuillonWindow& w) {
    std::vector<organize::PlanEntry> entries;
    for_each_row_entry(w, [&](const FileEntry& entry) {
        struct stat info {};
        const std::filesystem::path path = w.tab.folder / entry.name.view();
        const bool known = ::stat(path.c_str(), &info) == 0;
        entries.push_back(organize::PlanEntry{lossy_utf8(entry.name),
                                              known ? static_cast<std::uint64_t>(info.st_size) : 0,
                                              entry.kind == EntryKind::directory});
    });
    return entries;
}

std::vector<std::filesystem::path>* intent_trash_in(window::Modal& slot) {
    IntentTrash* sheet = open_ai_sheet<IntentTrash>(slot);
    return sheet ? &sheet->paths : nullptr;
}

void apply_intent_trash(QuillonWindow& w, const std::vector<std::filesystem::path>& paths, uikit::Window& window) {
    window.focus(w.focus);
    std::vector<std::filesystem::path> here;
    auto it = paths.cbegin();
    while (const std::optional<std::string> name = files::first_child_name_in(it, paths.cend(), w.tab.folder)) {
        here.push_back(w.tab.folder / *name);
    }
    // The items were named for the folder then in view: once another is shown, none goes,
    // and the line says why.
    if (here.size() != paths.size()) {
        QLOG_WARN("quillon::ai", "trash of {} named items not started: {} are not in the folder in view", paths.size(),
                  paths.size() - here.size());
        w.status_message = settings::copy_text(w.catalog, "ai", "intent_trash_moved_away");
        w.redraw();
        return;
    }
    files::start_trash_job(app::window::hosts::files_host(w).ref(), std::move(here));
}

}  // namespace quillon::app::ai::intent
