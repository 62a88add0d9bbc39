/*
 * Builds the assistant's menu rows for a selection or a folder and carries out the command that a
 * row stands for. A row holds its action and its paths, and `ai_context_menu` switches on the same
 * actions: the two menu actions show rows, the others empty the dialog slot and run a command.
 * Commands change the hub and the chat view through updates of their entities, and mostly begin by
 * giving the assistant a new chat. Many of them read the hub with `value()`, so the hub must exist
 * by then.
 */
#include "app/ai/ai_menu.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "ai/tasks/pictures.h"
#include "app/ai/ai_host.h"
#include "app/ai/assistant_record.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/ask.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/knowledge_actions.h"
#include "app/ai/hub/picture_text.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/knowledge/folders.h"
#include "app/ai/knowledge/hookup.h"
#include "app/ai/knowledge/service_session.h"
#include "app/ai/organize/request.h"
#include "app/ai/organize/survey.h"
#include "app/ai/panel.h"
#include "app/ai/rename/request.h"
#include "app/settings/copy.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/app.h"

namespace quillon::app::ai {
namespace {

namespace stdfs = std::filesystem;
using menus::command_call;
namespace payload = menus::payload;
using menus::OverlayMenuItem;
using Paths = std::vector<stdfs::path>;
using ::quillon::ai::FolderAccess;

// `ask_about_items` and `start_fresh_chat` check this before they touch the hub.
bool assistant_on(AiHost& host) {
    return assistant_state(host.record()) == kAssistantOn;
}

std::string ai_text(AiHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "ai", key);
}

// Fills the number into the text: with a count of 3, "{count}" in the text becomes "3".
std::string counted(AiHost& host, std::string_view key, std::size_t count) {
    return settings::fill_placeholder(ai_text(host, key), "{count}", fmt::format("{}", count));
}

std::string_view rule_text_key(FolderAccess rule) {
    switch (rule) {
        case FolderAccess::Allow:
            return "rule_allow";
        case FolderAccess::LocalOnly:
            return "rule_local_only";
        case FolderAccess::Never:
            // Leaves the switch for the return below it, so a value outside the three named rules
            // also gets the strictest text.
            break;
    }
    return "rule_never";
}

// The paths travel inside the command's payload, so the row acts on the items it was built for,
// even if the selection has changed by the time it is chosen.
OverlayMenuItem entry(std::string label, AiMenuAction action, Paths paths) {
    return OverlayMenuItem::entry(std::move(label),
                                  command_call("assistant_action", payload::Assistant{action, std::move(paths)}));
}

// The folder the question is about: the current folder, none while a virtual view shows.
std::string question_folder(AiHost& host) {
    return host.shows_virtual_view() ? std::string() : host.tab().folder.string();
}

// Whether every path has a parent folder and that parent is the current folder.
bool all_in_current_folder(AiHost& host, const Paths& paths) {
    // The tests before `same_path` drop paths without a usable parent: a bare name has none, and
    // the root is its own parent. An empty list passes as true; the menu asks this with two or
    // more items.
    return std::ranges::all_of(paths, [&](const stdfs::path& path) {
        return path.has_relative_path() && path.has_parent_path() && path.parent_path() != path &&
               same_path(path.parent_path(), host.tab().folder);
    });
}

// The sibling application's shared folder that holds `path`, as the knowledge service
// last told; none without a linked service.
std::optional<stdfs::path> sibling_folder_of(hub::AiHub& hub, const stdfs::path& path) {
    // A missing service and a service that is not linked give the same answer as a path outside
    // the shared folders: none.
    if (!hub.knowledge || !hub.knowledge->shared_knowledge) return std::nullopt;
    const knowledge::SharedKnowledge shared = knowledge::knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
    if (!shared.linked) return std::nullopt;
    for (const stdfs::path& folder : shared.sibling_roots)
        if (path_within(path, folder)) return folder;
    return std::nullopt;
}

OverlayMenuItem knowledge_entry(AiHost& host, const Paths& paths) {
    enum class Knowledge : std::uint8_t { add, remove, sibling };
    // The update hands back just the choice, and the row is built after it has ended. The order of
    // the tests decides for items that are in both places: the program's own knowledge wins, so
    // they get the remove row. A selection that is partly in falls through to the add row.
    const Knowledge which = host.app().update(host.record().hub.value(), [&](hub::AiHub& hub, hub::HubCx&) {
        if (hub::all_in_knowledge(hub, paths)) return Knowledge::remove;
        if (hub::all_in_shared_knowledge(hub, paths)) return Knowledge::sibling;
        return Knowledge::add;
    });
    switch (which) {
        case Knowledge::remove:
            return entry(ai_text(host, "menu_knowledge_remove"), AiMenuAction::RemoveFromKnowledge, paths);
        case Knowledge::sibling:
            return entry(ai_text(host, "menu_open_tarnwel"), AiMenuAction::OpenInTarnwel, paths);
        case Knowledge::add:
            break;
    }
    return entry(ai_text(host, "menu_knowledge"), AiMenuAction::AddToKnowledge, paths);
}

// ---- The commands.

void summarize(AiHost& host, Paths paths, uikit::Window& window) {
    // One folder and one file each have their own question. Several items share the third, and so
    // does an empty list, which must not reach `paths.front()`.
    std::string_view key = "summarize_many";
    if (paths.size() == 1) key = is_folder_item(host, paths.front()) ? "suggest_summarize_folder" : "summarize_one";
    std::string question = ai_text(host, key);
    ask_about_items(host, std::move(paths), std::move(question), window);
}

void rename_with_ai(AiHost& host, Paths paths, uikit::Window& window) {
    // The chat is renewed before the rename starts, so that the reset cannot wipe what the rename
    // puts there. With the assistant off this does nothing and the rename is still called.
    start_fresh_chat(host);
    rename::start_ai_rename(host, std::move(paths), window);
}

// Knowledge is kept by folder, so each file is replaced by the folder it lies in, while a folder,
// or a path without a parent, stands for itself. For example, the file /home/a/docs/x.pdf gives
// /home/a/docs. `folders` keeps the length and order of `paths`, so two files of one folder name
// it twice; the original paths go along as the second list.
void add_to_knowledge(AiHost& host, const Paths& paths) {
    Paths folders;
    folders.reserve(paths.size());
    for (const stdfs::path& path : paths) {
        if (is_folder_item(host, path) || !path.has_relative_path() || !path.has_parent_path())
            folders.push_back(path);
        else
            folders.push_back(path.parent_path());
    }
    // The hub's answer to the update is the text of the result line, whatever came of the request.
    host.echo(host.app().update(host.record().hub.value(), [&](hub::AiHub& hub, hub::HubCx& hcx) {
        return hub::add_selection_to_knowledge(hub, hcx, folders, paths);
    }));
    // `echo` just stores the text; this makes the window show it.
    host.notify();
}

void remove_from_knowledge(AiHost& host, const Paths& paths) {
    host.app().update(host.record().hub.value(),
                      [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::drop_folder_from_index(hub, hcx, paths); });
    host.echo(ai_text(host, "knowledge_removed"));
    host.notify();
}

void extract_text(AiHost& host, Paths pictures, uikit::Window& window) {
    // Opens the panel on a new chat with nothing attached and nothing asked. It has to come before
    // the reading: the other way round, the new chat would be started over the reading that had
    // just begun.
    ask_about_items(host, {}, std::nullopt, window);
    host.app().update(host.record().hub.value(), [&](hub::AiHub& hub, hub::HubCx& hcx) {
        hub::read_pictures_text(hub, hcx, std::move(pictures));
    });
}

// The first path decides the folder and the others add just their names, so all paths must share
// one parent; the menu offers the row under that condition. For example, /home/a/x.txt and
// /home/a/y.txt give the folder /home/a with the names x.txt and y.txt. The chat is renewed even
// when the list turns out to be unusable.
void organize_selection(AiHost& host, const Paths& paths) {
    start_fresh_chat(host);
    if (paths.empty() || !paths.front().has_relative_path() || !paths.front().has_parent_path()) return;
    stdfs::path folder = paths.front().parent_path();
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const stdfs::path& path : paths) {
        const std::string_view name = last_path_name(path.native());
        // The names go on as text, so bytes that are not valid UTF-8 are replaced, and such a name
        // may differ from the one on disk.
        if (!name.empty()) names.push_back(lossy_utf8(name));
    }
    organize::start_organize(host, std::move(folder), organize::OrganizeKind::Organize, std::move(names));
}

void folder_task(AiHost& host, std::uint8_t kind, const Paths& paths) {
    start_fresh_chat(host);
    // These tasks work on one folder, so any path after the first is ignored.
    if (!paths.empty()) start_folder_task(host, kind, paths.front());
}

// The items are in the sibling application's shared folders already, where this program
// cannot show them yet: the result line says so, with the first item's shared folder.
void open_in_sibling(AiHost& host, const Paths& paths) {
    if (paths.empty()) return;
    const std::optional<std::string> notice =
        host.app().update(host.record().hub.value(), [&](hub::AiHub& hub, hub::HubCx&) {
            const std::optional<stdfs::path> folder = sibling_folder_of(hub, paths.front());
            // Both returns spell out the optional type, because a lambda without a declared return
            // type needs the same type from each of them.
            if (!folder) return std::optional<std::string>();
            return std::optional<std::string>(
                knowledge::knowledge_added_notice(hub.copy, {knowledge::InsideSiblingFolder{*folder}}));
        });
    // Without a shared folder for the first item, the old result line stays and nothing is
    // redrawn.
    if (!notice) return;
    host.echo(*notice);
    host.notify();
}

// The folder's rule for the assistant, written to ai.toml; the knowledge set-up is looked
// at again, as when the settings page removes a rule.
void set_rule(AiHost& host, const Paths& paths, FolderAccess rule) {
    // A rule belongs to one folder, the first path. Without a hub the choice is dropped silently.
    if (paths.empty() || !host.record().hub) return;
    host.app().update(*host.record().hub,
                      [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::set_folder_rule(hub, hcx, paths.front(), rule); });
}

}  // namespace

bool is_folder_item(AiHost& host, const stdfs::path& path) {
    return rename::names_folder_in_view(host.tab(), path);
}

// The catalog key is put together from the verb, so a new verb needs its own texts. With "ask", no
// item or one gives "menu_ask", three files give "menu_ask_files", and two files with a folder
// give "menu_ask_items"; the last two also take the count.
std::string ai_menu_label(AiHost& host, std::string_view verb, const Paths& paths) {
    std::string key = fmt::format("menu_{}", verb);
    if (paths.size() < 2) return ai_text(host, key);
    const bool folder_among = std::ranges::any_of(paths, [&](const stdfs::path& p) { return is_folder_item(host, p); });
    key += folder_among ? "_items" : "_files";
    return counted(host, key, paths.size());
}

std::vector<OverlayMenuItem> ai_selection_menu(AiHost& host, const Paths& paths) {
    const std::size_t n = paths.size();
    std::vector<OverlayMenuItem> rows;
    rows.push_back(entry(ai_menu_label(host, "ask", paths), AiMenuAction::Ask, paths));
    rows.push_back(entry(ai_menu_label(host, "summarize", paths), AiMenuAction::Summarize, paths));
    rows.push_back(entry(ai_menu_label(host, "rename", paths), AiMenuAction::Rename, paths));
    // An empty selection ends here, since the picture test below would hold for an empty list and
    // `paths.front()` needs an item.
    if (n == 0) {
        rows.push_back(entry(ai_text(host, "menu_knowledge"), AiMenuAction::AddToKnowledge, {}));
        return rows;
    }
    const bool pictures = std::ranges::all_of(
        paths, [](const stdfs::path& p) { return ::quillon::ai::picture_mime_type(p).has_value(); });
    if (pictures) {
        // The two rows need different actions, because `ai_context_menu` cuts the list of
        // `ExtractText` down to one picture.
        if (n == 1)
            rows.push_back(entry(ai_text(host, "menu_ocr"), AiMenuAction::ExtractText, paths));
        else
            rows.push_back(entry(counted(host, "menu_ocr_many", n), AiMenuAction::ExtractTextMany, paths));
    }
    if (n == 1) {
        if (is_folder_item(host, paths.front())) {
            rows.push_back(entry(ai_text(host, "menu_organize"), AiMenuAction::Organize, paths));
            rows.push_back(entry(ai_text(host, "menu_tidy"), AiMenuAction::Tidy, paths));
            rows.push_back(entry(ai_text(host, "menu_reorganize"), AiMenuAction::Reorganize, paths));
            rows.push_back(entry(ai_text(host, "menu_cleanup"), AiMenuAction::CleanUp, paths));
        } else {
            rows.push_back(entry(ai_text(host, "menu_apps"), AiMenuAction::FindApps, paths));
        }
    } else if (!host.shows_virtual_view() && !host.search_shown() && all_in_current_folder(host, paths)) {
        // Offered for several items of the folder on show. A virtual view or search results can
        // mix items from many folders, while this task takes one folder and names in it.
        rows.push_back(entry(counted(host, "menu_organize_selection", n), AiMenuAction::OrganizeSelection, paths));
    }
    rows.push_back(knowledge_entry(host, paths));
    return rows;
}

std::vector<OverlayMenuItem> ai_folder_menu(AiHost& host, const stdfs::path& folder, std::optional<FolderAccess> rule) {
    std::vector<OverlayMenuItem> rows;
    rows.push_back(entry(ai_text(host, "menu_ask_folder"), AiMenuAction::Ask, {folder}));
    rows.push_back(entry(ai_text(host, "menu_summarize_folder"), AiMenuAction::SummarizeFolder, {folder}));
    rows.push_back(entry(ai_text(host, "menu_organize"), AiMenuAction::Organize, {folder}));
    rows.push_back(entry(ai_text(host, "menu_tidy"), AiMenuAction::Tidy, {folder}));
    rows.push_back(entry(ai_text(host, "menu_reorganize"), AiMenuAction::Reorganize, {folder}));
    rows.push_back(entry(ai_text(host, "menu_cleanup"), AiMenuAction::CleanUp, {folder}));
    rows.push_back(OverlayMenuItem::separator());
    const std::pair<FolderAccess, AiMenuAction> choices[] = {{FolderAccess::Allow, AiMenuAction::RuleAllow},
                                                             {FolderAccess::LocalOnly, AiMenuAction::RuleLocalOnly},
                                                             {FolderAccess::Never, AiMenuAction::RuleNever}};
    for (const auto& [access, action] : choices) {
        OverlayMenuItem row = entry(ai_text(host, rule_text_key(access)), action, {folder});
        // An empty `rule` equals none of the three values, so no row is checked when the rule is
        // not known; otherwise at most one is.
        row.checked = rule == access;
        rows.push_back(std::move(row));
    }
    return rows;
}

void ai_context_menu(AiHost& host, AiMenuAction which, Paths items, uikit::Window& window) {
    // Both menu actions return before the slot is emptied below, because they show rows and run no
    // command.
    if (which == AiMenuAction::SelectionMenu) {
        host.show_menu_rows(ai_selection_menu(host, items));
        return;
    }
    if (which == AiMenuAction::FolderMenu) {
        if (items.empty()) return;
        // Stays empty without a hub, and the menu then opens with no rule checked.
        std::optional<FolderAccess> rule;
        if (host.record().hub)
            rule = host.app().update(*host.record().hub, [&](hub::AiHub& hub, hub::HubCx&) {
                return hub::folder_rule_of(hub, items.front());
            });
        host.show_menu_rows(ai_folder_menu(host, items.front(), rule));
        return;
    }

    // The slot is emptied before the command runs; done afterwards, it would also throw away a
    // sheet that the command had just put there.
    host.clear_slot();
    host.notify();
    // Commands that take their list by value get it moved, so `items` must not be read after such
    // a call. The others borrow it.
    switch (which) {
        case AiMenuAction::SummarizeFolder:
            ask_about_items(host, std::move(items), ai_text(host, "suggest_summarize_folder"), window);
            break;
        case AiMenuAction::Ask:
            ask_about_items(host, std::move(items), std::nullopt, window);
            break;
        case AiMenuAction::Summarize:
            summarize(host, std::move(items), window);
            break;
        case AiMenuAction::Rename:
            rename_with_ai(host, std::move(items), window);
            break;
        case AiMenuAction::AddToKnowledge:
            add_to_knowledge(host, items);
            break;
        case AiMenuAction::RemoveFromKnowledge:
            remove_from_knowledge(host, items);
            break;
        case AiMenuAction::ExtractText:
            // One picture: the first of the list.
            if (items.size() > 1) items.resize(1);
            extract_text(host, std::move(items), window);
            break;
        case AiMenuAction::ExtractTextMany:
            extract_text(host, std::move(items), window);
            break;
        case AiMenuAction::OrganizeSelection:
            organize_selection(host, items);
            break;
        case AiMenuAction::Organize:
            // The three organize tasks and the clean-up share one path and differ just in the chip
            // number they pass.
            folder_task(host, kChipOrganize, items);
            break;
        case AiMenuAction::Tidy:
            folder_task(host, kChipTidy, items);
            break;
        case AiMenuAction::Reorganize:
            folder_task(host, kChipReorganize, items);
            break;
        case AiMenuAction::CleanUp:
            folder_task(host, kChipCleanup, items);
            break;
        case AiMenuAction::FindApps:
            if (!items.empty()) host.open_apps_sheet(items.front(), window);
            break;
        case AiMenuAction::OpenInTarnwel:
            open_in_sibling(host, items);
            break;
        case AiMenuAction::RuleAllow:
            set_rule(host, items, FolderAccess::Allow);
            break;
        case AiMenuAction::RuleLocalOnly:
            set_rule(host, items, FolderAccess::LocalOnly);
            break;
        case AiMenuAction::RuleNever:
            set_rule(host, items, FolderAccess::Never);
            break;
        // Both were handled above and do not get this far.
        case AiMenuAction::SelectionMenu:
        case AiMenuAction::FolderMenu:
            break;
    }
}

void ask_about_items(AiHost& host, Paths items, std::optional<std::string> question, uikit::Window& window) {
    AssistantRecord& assistant = host.record();
    uikit::App& app = host.app();
    // Read once, before the panel opens, so that the steps before and after the opening follow the
    // same answer.
    const bool on = assistant_on(host);
    if (on)
        app.update(assistant.hub.value(), [&](hub::AiHub& hub, hub::HubCx& hcx) {
            // The new chat comes first, so that the items are attached to it and not to the one
            // being left.
            hub::start_new_chat(hub, hcx);
            hub::attach_files(hub, hcx, items);
        });
    // The panel opens with the assistant off too; the function then stops after the view's reset,
    // with nothing attached or asked.
    open_ai_panel(host, window);
    if (assistant.chat_view)
        app.update(*assistant.chat_view, [](ChatView& view, ChatViewCx& vcx) { reset_chat_view(view, vcx); });
    if (!on) return;
    // Set after the reset above, which could otherwise undo it. The view is used without a test
    // here, so with the assistant on it must exist once the panel is open.
    app.update(*assistant.chat_view, [](ChatView& view, ChatViewCx& vcx) {
        view.about_selection = true;
        vcx.notify();
    });
    // Asked last, when the items are attached and the view is fresh. Without a question the chat
    // is left ready and nothing is sent.
    if (question)
        app.update(assistant.hub.value(), [&](hub::AiHub& hub, hub::HubCx& hcx) {
            hub::ask(hub, hcx, std::move(*question), question_folder(host), {});
        });
}

// Does the chat part of `ask_about_items` for tasks that bring their own work: nothing is attached
// or asked, and the panel is left as it is.
void start_fresh_chat(AiHost& host) {
    if (!assistant_on(host)) return;
    AssistantRecord& assistant = host.record();
    uikit::App& app = host.app();
    app.update(assistant.hub.value(), [](hub::AiHub& hub, hub::HubCx& hcx) {
        hub::start_new_chat(hub, hcx);
        hub::attach_files(hub, hcx, {});
    });
    if (assistant.chat_view)
        app.update(*assistant.chat_view, [](ChatView& view, ChatViewCx& vcx) { reset_chat_view(view, vcx); });
}

}  // namespace quillon::app::ai
