#include "app/ai/ai_menu.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "ai/tasks/pictures.h"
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
#include "app/ai/panel.h"
#include "app/ai/rename/request.h"
#include "app/browse/search_shown.h"
#include "app/search/search.h"
#include "app/settings/copy.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/app.h"

namespace quillon::app::ai {
namespace {

namespace stdfs = std::filesystem;
namespace command = window::commands::command;
using window::QuillonWindow;
using window::commands::OverlayMenuItem;
using Paths = std::vector<stdfs::path>;
using ::quillon::ai::FolderAccess;

bool assistant_on(const QuillonWindow& w) {
    return assistant_state(w) == kAssistantOn;
}

std::string ai_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "ai", key);
}

std::string counted(const QuillonWindow& w, std::string_view key, std::size_t count) {
    return settings::fill_placeholder(ai_text(w, key), "{count}", fmt::format("{}", count));
}

std::string_view rule_text_key(FolderAccess rule) {
    switch (rule) {
        case FolderAccess::Allow:
            return "rule_allow";
        case FolderAccess::LocalOnly:
            return "rule_local_only";
        case FolderAccess::Never:
            break;
    }
    return "rule_never";
}

OverlayMenuItem entry(std::string label, AiMenuAction action, Paths paths) {
    return OverlayMenuItem::entry(std::move(label), command::AiAction{action, std::move(paths)});
}

// The folder the question is about: the current folder, none while a virtual view shows.
std::string question_folder(const QuillonWindow& w) {
    return browse::shows_virtual_view(w, w.tab.id) ? std::string() : w.tab.folder.string();
}

// Whether every path has a parent folder and that parent is the current folder.
bool all_in_current_folder(const QuillonWindow& w, const Paths& paths) {
    return std::ranges::all_of(paths, [&](const stdfs::path& path) {
        return path.has_relative_path() && path.has_parent_path() && path.parent_path() != path &&
               same_path(path.parent_path(), w.tab.folder);
    });
}

// The sibling application's shared folder that holds `path`, as the knowledge service
// last told; none without a linked service.
std::optional<stdfs::path> sibling_folder_of(hub::AiHub& hub, const stdfs::path& path) {
    if (!hub.knowledge || !hub.knowledge->shared_knowledge) return std::nullopt;
    const knowledge::SharedKnowledge shared = knowledge::knowledge_status_snapshot(*hub.knowledge->shared_knowledge);
    if (!shared.linked) return std::nullopt;
    for (const stdfs::path& folder : shared.sibling_roots)
        if (path_within(path, folder)) return folder;
    return std::nullopt;
}

OverlayMenuItem knowledge_entry(QuillonWindow& w, const Paths& paths, MenuWindowCx& cx) {
    enum class Knowledge : std::uint8_t { add, remove, sibling };
    const Knowledge which = cx.update(w.assistant->hub.value(), [&](hub::AiHub& hub, hub::HubCx&) {
        if (hub::all_in_knowledge(hub, paths)) return Knowledge::remove;
        if (hub::all_in_shared_knowledge(hub, paths)) return Knowledge::sibling;
        return Knowledge::add;
    });
    switch (which) {
        case Knowledge::remove:
            return entry(ai_text(w, "menu_knowledge_remove"), AiMenuAction::RemoveFromKnowledge, paths);
        case Knowledge::sibling:
            return entry(ai_text(w, "menu_open_tarnwel"), AiMenuAction::OpenInTarnwel, paths);
        case Knowledge::add:
            break;
    }
    return entry(ai_text(w, "menu_knowledge"), AiMenuAction::AddToKnowledge, paths);
}

// ---- The commands.

void summarize(QuillonWindow& w, Paths paths, uikit::Window& window, MenuWindowCx& cx) {
    std::string_view key = "summarize_many";
    if (paths.size() == 1) key = is_folder_item(w, paths.front()) ? "suggest_summarize_folder" : "summarize_one";
    std::string question = ai_text(w, key);
    ask_about_items(w, std::move(paths), std::move(question), window, cx);
}

void rename_with_ai(QuillonWindow& w, Paths paths, uikit::Window& window, MenuWindowCx& cx) {
    start_fresh_chat(w, cx);
    rename::start_ai_rename(app::window::hosts::ai_host(w, cx).ref(), std::move(paths), window);
}

void add_to_knowledge(QuillonWindow& w, const Paths& paths, MenuWindowCx& cx) {
    Paths folders;
    folders.reserve(paths.size());
    for (const stdfs::path& path : paths) {
        if (is_folder_item(w, path) || !path.has_relative_path() || !path.has_parent_path())
            folders.push_back(path);
        else
            folders.push_back(path.parent_path());
    }
    w.status_message = cx.update(w.assistant->hub.value(), [&](hub::AiHub& hub, hub::HubCx& hcx) {
        return hub::add_selection_to_knowledge(hub, hcx, folders, paths);
    });
    cx.notify();
}

void remove_from_knowledge(QuillonWindow& w, const Paths& paths, MenuWindowCx& cx) {
    cx.update(w.assistant->hub.value(),
              [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::drop_folder_from_index(hub, hcx, paths); });
    w.status_message = ai_text(w, "knowledge_removed");
    cx.notify();
}

void extract_text(QuillonWindow& w, Paths pictures, uikit::Window& window, MenuWindowCx& cx) {
    ask_about_items(w, {}, std::nullopt, window, cx);
    cx.update(w.assistant->hub.value(),
              [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::read_pictures_text(hub, hcx, std::move(pictures)); });
}

void organize_selection(QuillonWindow& w, const Paths& paths, MenuWindowCx& cx) {
    start_fresh_chat(w, cx);
    if (paths.empty() || !paths.front().has_relative_path() || !paths.front().has_parent_path()) return;
    stdfs::path folder = paths.front().parent_path();
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const stdfs::path& path : paths) {
        const std::string_view name = last_path_name(path.native());
        if (!name.empty()) names.push_back(lossy_utf8(name));
    }
    organize::start_organize(w, std::move(folder), organize::OrganizeKind::Organize, std::move(names), cx);
}

void folder_task(QuillonWindow& w, std::uint8_t kind, const Paths& paths, MenuWindowCx& cx) {
    start_fresh_chat(w, cx);
    if (!paths.empty()) start_folder_task(w, kind, paths.front(), cx);
}

// The items are in the sibling application's shared folders already, where this program
// cannot show them yet: the result line says so, with the first item's shared folder.
void open_in_sibling(QuillonWindow& w, const Paths& paths, MenuWindowCx& cx) {
    if (paths.empty()) return;
    const std::optional<std::string> notice = cx.update(w.assistant->hub.value(), [&](hub::AiHub& hub, hub::HubCx&) {
        const std::optional<stdfs::path> folder = sibling_folder_of(hub, paths.front());
        if (!folder) return std::optional<std::string>();
        return std::optional<std::string>(
            knowledge::knowledge_added_notice(hub.copy, {knowledge::InsideSiblingFolder{*folder}}));
    });
    if (!notice) return;
    w.status_message = *notice;
    cx.notify();
}

// The folder's rule for the assistant, written to ai.toml; the knowledge set-up is looked
// at again, as when the settings page removes a rule.
void set_rule(QuillonWindow& w, const Paths& paths, FolderAccess rule, MenuWindowCx& cx) {
    if (paths.empty() || !w.assistant->hub) return;
    cx.update(*w.assistant->hub,
              [&](hub::AiHub& hub, hub::HubCx& hcx) { hub::set_folder_rule(hub, hcx, paths.front(), rule); });
}

}  // namespace

bool is_folder_item(const QuillonWindow& w, const stdfs::path& path) {
    return rename::names_folder_in_view(w.tab, path);
}

std::string ai_menu_label(const QuillonWindow& w, std::string_view verb, const Paths& paths) {
    std::string key = fmt::format("menu_{}", verb);
    if (paths.size() < 2) return ai_text(w, key);
    const bool folder_among = std::ranges::any_of(paths, [&](const stdfs::path& p) { return is_folder_item(w, p); });
    key += folder_among ? "_items" : "_files";
    return counted(w, key, paths.size());
}

std::vector<OverlayMenuItem> ai_selection_menu(QuillonWindow& w, const Paths& paths, MenuWindowCx& cx) {
    const std::size_t n = paths.size();
    std::vector<OverlayMenuItem> rows;
    rows.push_back(entry(ai_menu_label(w, "ask", paths), AiMenuAction::Ask, paths));
    rows.push_back(entry(ai_menu_label(w, "summarize", paths), AiMenuAction::Summarize, paths));
    rows.push_back(entry(ai_menu_label(w, "rename", paths), AiMenuAction::Rename, paths));
    if (n == 0) {
        rows.push_back(entry(ai_text(w, "menu_knowledge"), AiMenuAction::AddToKnowledge, {}));
        return rows;
    }
    const bool pictures = std::ranges::all_of(
        paths, [](const stdfs::path& p) { return ::quillon::ai::picture_mime_type(p).has_value(); });
    if (pictures) {
        if (n == 1)
            rows.push_back(entry(ai_text(w, "menu_ocr"), AiMenuAction::ExtractText, paths));
        else
            rows.push_back(entry(counted(w, "menu_ocr_many", n), AiMenuAction::ExtractTextMany, paths));
    }
    if (n == 1) {
        if (is_folder_item(w, paths.front())) {
            rows.push_back(entry(ai_text(w, "menu_organize"), AiMenuAction::Organize, paths));
            rows.push_back(entry(ai_text(w, "menu_tidy"), AiMenuAction::Tidy, paths));
            rows.push_back(entry(ai_text(w, "menu_reorganize"), AiMenuAction::Reorganize, paths));
            rows.push_back(entry(ai_text(w, "menu_cleanup"), AiMenuAction::CleanUp, paths));
        } else {
            rows.push_back(entry(ai_text(w, "menu_apps"), AiMenuAction::FindApps, paths));
        }
    } else if (!browse::shows_virtual_view(w, w.tab.id) && !search::search_active(w) &&
               all_in_current_folder(w, paths)) {
        rows.push_back(entry(counted(w, "menu_organize_selection", n), AiMenuAction::OrganizeSelection, paths));
    }
    rows.push_back(knowledge_entry(w, paths, cx));
    return rows;
}

std::vector<OverlayMenuItem> ai_folder_menu(const QuillonWindow& w, const stdfs::path& folder,
                                            std::optional<FolderAccess> rule) {
    std::vector<OverlayMenuItem> rows;
    rows.push_back(entry(ai_text(w, "menu_ask_folder"), AiMenuAction::Ask, {folder}));
    rows.push_back(entry(ai_text(w, "menu_summarize_folder"), AiMenuAction::SummarizeFolder, {folder}));
    rows.push_back(entry(ai_text(w, "menu_organize"), AiMenuAction::Organize, {folder}));
    rows.push_back(entry(ai_text(w, "menu_tidy"), AiMenuAction::Tidy, {folder}));
    rows.push_back(entry(ai_text(w, "menu_reorganize"), AiMenuAction::Reorganize, {folder}));
    rows.push_back(entry(ai_text(w, "menu_cleanup"), AiMenuAction::CleanUp, {folder}));
    rows.push_back(OverlayMenuItem::separator());
    const std::pair<FolderAccess, AiMenuAction> choices[] = {{FolderAccess::Allow, AiMenuAction::RuleAllow},
                                                             {FolderAccess::LocalOnly, AiMenuAction::RuleLocalOnly},
                                                             {FolderAccess::Never, AiMenuAction::RuleNever}};
    for (const auto& [access, action] : choices) {
        OverlayMenuItem row = entry(ai_text(w, rule_text_key(access)), action, {folder});
        row.checked = rule == access;
        rows.push_back(std::move(row));
    }
    return rows;
}

void ai_context_menu(QuillonWindow& w, AiMenuAction which, Paths items, uikit::Window& window, MenuWindowCx& cx,
                     const OpenAppsSheet& open_apps_sheet) {
    if (which == AiMenuAction::SelectionMenu) {
        window::commands::show_menu_rows(w, ai_selection_menu(w, items, cx), cx);
        return;
    }
    if (which == AiMenuAction::FolderMenu) {
        if (items.empty()) return;
        std::optional<FolderAccess> rule;
        if (w.assistant->hub)
            rule = cx.update(*w.assistant->hub,
                             [&](hub::AiHub& hub, hub::HubCx&) { return hub::folder_rule_of(hub, items.front()); });
        window::commands::show_menu_rows(w, ai_folder_menu(w, items.front(), rule), cx);
        return;
    }

    w.modal->clear();
    cx.notify();
    switch (which) {
        case AiMenuAction::SummarizeFolder:
            ask_about_items(w, std::move(items), ai_text(w, "suggest_summarize_folder"), window, cx);
            break;
        case AiMenuAction::Ask:
            ask_about_items(w, std::move(items), std::nullopt, window, cx);
            break;
        case AiMenuAction::Summarize:
            summarize(w, std::move(items), window, cx);
            break;
        case AiMenuAction::Rename:
            rename_with_ai(w, std::move(items), window, cx);
            break;
        case AiMenuAction::AddToKnowledge:
            add_to_knowledge(w, items, cx);
            break;
        case AiMenuAction::RemoveFromKnowledge:
            remove_from_knowledge(w, items, cx);
            break;
        case AiMenuAction::ExtractText:
            // One picture: the first of the list.
            if (items.size() > 1) items.resize(1);
            extract_text(w, std::move(items), window, cx);
            break;
        case AiMenuAction::ExtractTextMany:
            extract_text(w, std::move(items), window, cx);
            break;
        case AiMenuAction::OrganizeSelection:
            organize_selection(w, items, cx);
            break;
        case AiMenuAction::Organize:
            folder_task(w, kChipOrganize, items, cx);
            break;
        case AiMenuAction::Tidy:
            folder_task(w, kChipTidy, items, cx);
            break;
        case AiMenuAction::Reorganize:
            folder_task(w, kChipReorganize, items, cx);
            break;
        case AiMenuAction::CleanUp:
            folder_task(w, kChipCleanup, items, cx);
            break;
        case AiMenuAction::FindApps:
            if (!items.empty()) open_apps_sheet(w, items.front(), window, cx);
            break;
        case AiMenuAction::OpenInTarnwel:
            open_in_sibling(w, items, cx);
            break;
        case AiMenuAction::RuleAllow:
            set_rule(w, items, FolderAccess::Allow, cx);
            break;
        case AiMenuAction::RuleLocalOnly:
            set_rule(w, items, FolderAccess::LocalOnly, cx);
            break;
        case AiMenuAction::RuleNever:
            set_rule(w, items, FolderAccess::Never, cx);
            break;
        case AiMenuAction::SelectionMenu:
        case AiMenuAction::FolderMenu:
            break;
    }
}

void ask_about_items(QuillonWindow& w, Paths items, std::optional<std::string> question, uikit::Window& window,
                     MenuWindowCx& cx) {
    const bool on = assistant_on(w);
    if (on)
        cx.update(w.assistant->hub.value(), [&](hub::AiHub& hub, hub::HubCx& hcx) {
            hub::start_new_chat(hub, hcx);
            hub::attach_files(hub, hcx, items);
        });
    open_ai_panel(w, window, cx);
    if (w.assistant->chat_view)
        cx.update(*w.assistant->chat_view, [](ChatView& view, ChatViewCx& vcx) { reset_chat_view(view, vcx); });
    if (!on) return;
    cx.update(*w.assistant->chat_view, [](ChatView& view, ChatViewCx& vcx) {
        view.about_selection = true;
        vcx.notify();
    });
    if (question)
        cx.update(w.assistant->hub.value(), [&](hub::AiHub& hub, hub::HubCx& hcx) {
            hub::ask(hub, hcx, std::move(*question), question_folder(w), {});
        });
}

void start_fresh_chat(QuillonWindow& w, MenuWindowCx& cx) {
    if (!assistant_on(w)) return;
    cx.update(w.assistant->hub.value(), [](hub::AiHub& hub, hub::HubCx& hcx) {
        hub::start_new_chat(hub, hcx);
        hub::attach_files(hub, hcx, {});
    });
    if (w.assistant->chat_view)
        cx.update(*w.assistant->chat_view, [](ChatView& view, ChatViewCx& vcx) { reset_chat_view(view, vcx); });
}

}  // namespace quillon::app::ai
