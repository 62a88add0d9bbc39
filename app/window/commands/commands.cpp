#include "app/window/commands/commands.h"

#include <algorithm>
#include <array>

#include "app/ai/ai_menu.h"
#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/preview_key.h"
#include "app/browse/quick_view.h"
#include "app/browse/tabs.h"
#include "app/files/archive_actions.h"
#include "app/files/batch_rename_job.h"
#include "app/files/checksum_dialog.h"
#include "app/files/clipboard.h"
#include "app/files/convert.h"
#include "app/files/copy_list.h"
#include "app/files/metadata_dialog.h"
#include "app/files/new_folder.h"
#include "app/files/rename.h"
#include "app/files/secure_delete.h"
#include "app/files/transfers.h"
#include "app/files/trash.h"
#include "app/places/cloud_guard.h"
#include "app/places/network/servers.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/storage/eject.h"
#include "app/places/storage/mount.h"
#include "app/places/tag_menu.h"
#include "app/places/tag_picker.h"
#include "app/places/tags.h"
#include "app/places/workspace_export.h"
#include "app/places/workspace_manager.h"
#include "app/places/workspace_view.h"
#include "app/scan/navigation.h"
#include "app/search/search.h"
#include "app/search/tree_search.h"
#include "app/settings/command_ids.h"
#include "app/settings/menus/palette_commands.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/actions.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/file_menu_rows.h"
#include "app/window/commands/file_submenus.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/dialogs/sheet_host.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/search_host.h"
#include "app/window/hosts/server_host.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/panes/view_ops.h"
#include "app/window/quit.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/secondary/share_services_window.h"
#include "app/window/secondary/wallpaper_window.h"
#include "app/window/state.h"
#include "app/window/window_settings.h"
#include "core/log.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/input/keymap.h"

namespace quillon::app::window::commands {

namespace {

// An application-menu group as rows: the menu bar's menu in its popup form, each entry
// running its menu-bar action.
std::vector<OverlayMenuItem> app_menu_rows(const QuillonWindow& w, std::size_t menu) {
    std::vector<OverlayMenuItem> rows;
    for (settings::menus::PopupEntry& entry : settings::menus::menu_as_popup(menu, w.catalog, w.bindings)) {
        if (entry.is_separator()) {
            rows.push_back(OverlayMenuItem::separator());
            continue;
        }
        OverlayMenuItem row =
            OverlayMenuItem::entry(std::move(entry.label), command::RunAction{entry.action, entry.command});
        row.shortcut = std::move(entry.key_label);
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

CommandItems selection_or_item(const QuillonWindow& w, const std::filesystem::path& target) {
    CommandItems selected = panes::selected_paths(w);
    if (std::ranges::any_of(selected, [&](const std::filesystem::path& path) { return same_path(path, target); }))
        return selected;
    return {target};
}

std::string_view request_kind_name(const quillon_linux::OpenKind& kind) {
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
    const std::string_view key = error == "path too long" ? std::string_view("path_too_long") : failure_key;
    w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "errors", key), "{item}", item);
    w.redraw();
}

namespace testing {
void set_exec_request_seams(quillon_linux::ExecRequestSeams seams) {
    exec_seams() = seams;
}
}  // namespace testing

namespace {

// One arm per command, each handing its payload to the operation it stands for.
struct CommandRunner {
    QuillonWindow& w;
    uikit::Window& window;
    uikit::Ctx<QuillonWindow>& cx;

    void open_external(quillon_linux::OpenKind kind, const std::filesystem::path& path) {
        commands::open_external(w, std::move(kind), path, cx);
    }

    void operator()(command::Open& c) {
        const std::string text = lossy_utf8(c.target.native());
        if (settings::menus::looks_like_url(text)) {
            hosts::WindowServerHost host(w, cx);
            places::network::connect_server(host, text);
        } else {
            files::open_item(app::window::hosts::files_host(w).ref(), c.target,
                             c.is_file ? files::IsFolder::no : files::IsFolder::yes);
        }
    }
    void operator()(command::AddSelectionToCopyList&) {
        files::add_to_copy_list(app::window::hosts::files_host(w).ref(), panes::selected_paths(w));
    }
    void operator()(command::AddToCopyList& c) {
        files::add_to_copy_list(app::window::hosts::files_host(w).ref(), c.items);
    }
    void operator()(command::OpenWithMenu& c) {
        if (c.items.empty()) return;
        if (c.is_file)
            window::secondary::open_with_menu(w, c.items.front(), cx);
        else
            show_menu_rows(w, open_with_submenu(w, c.items.front(), false), cx);
    }
    void operator()(command::OpenWithApp& c) {
        if (!c.items.empty()) window::secondary::open_with_app(w, c.app, c.items.front(), cx);
    }
    void operator()(command::PickOpenWithApp& c) {
        if (!c.items.empty()) window::secondary::pick_open_with_app(w, c.items.front(), cx);
    }
    void operator()(command::ShowOpenWith& c) {
        if (c.items.empty()) return;
        // The popup opens on its own; otherwise in the place of the row that asked.
        if (c.popup) w.chrome->menu.parent.reset();
        window::secondary::open_with_menu(w, c.items.front(), cx);
    }
    void operator()(command::PickTypeDefault& c) {
        if (c.items.empty()) return;
        window::secondary::open_type_app_menu(
            w, c.items.front(),
            c.system ? window::secondary::TypeMenu::desktop_default : window::secondary::TypeMenu::always, cx);
    }
    void operator()(command::SetTypeDefault& c) {
        if (c.items.empty()) return;
        const std::optional<std::string> extension = desktop::lower_extension(c.items.front());
        if (!extension) return;
        std::optional<std::filesystem::path> app;
        if (c.app) app = std::filesystem::path(*c.app);
        window::secondary::set_type_default_app(w, *extension, app);
    }
    void operator()(command::TypeDefaultMenu& c) {
        if (const std::optional<desktop::AppKind> kind = desktop::app_kind_at(c.kind))
            window::secondary::open_with_app_items(w, *kind, w.chrome->menu.anchor, cx);
    }
    void operator()(command::OpenInNewTab& c) {
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), c.target);
    }
    void operator()(command::OpenInOtherPane& c) {
        browse::open_in_other_pane(app::window::hosts::browse_host(w).ref(), c.target);
    }
    void operator()(command::GoTo& c) { scan::navigate_to(w, c.target); }
    void operator()(command::QuickLook& c) { browse::open_preview(app::window::hosts::browse_host(w).ref(), c.target); }
    void operator()(command::CopyPath& c) {
        files::copy_name_or_path(w, w.catalog, selection_or_item(w, c.target), files::PathTextKind::path, cx.app());
    }
    void operator()(command::OpenInEditor& c) {
        if (const auto editor = panes::editor_choice(w)) open_external(quillon_linux::OpenEditor{*editor}, c.target);
    }
    void operator()(command::ShowInFolder& c) {
        browse::reveal_in_folder(app::window::hosts::browse_host(w).ref(), c.target);
    }
    void operator()(command::Reveal& c) { open_external(quillon_linux::OpenReveal{}, c.target); }
    void operator()(command::Properties& c) {
        app::browse::open_quick_view(app::window::hosts::browse_host(w).ref(), c.target, true);
    }
    void operator()(command::CopyItems&) {
        files::copy_to_clipboard(w, w.browse->row_data.clipboard, w.catalog, false, cx.app());
    }
    void operator()(command::CutItems&) {
        files::copy_to_clipboard(w, w.browse->row_data.clipboard, w.catalog, true, cx.app());
    }
    void operator()(command::Paste&) { files::paste_items(app::window::hosts::files_host(w).ref(), false); }
    void operator()(command::Duplicate&) { files::duplicate_selection(app::window::hosts::files_host(w).ref()); }
    void operator()(command::MoveToNewFolder&) {
        files::move_to_new_folder_command(hosts::files_host(w).ref(), window);
    }
    void operator()(command::SelectAll&) {
        dispatch_command(w, settings::CommandId::select_all, settings::CommandFrom::context_menu, window, cx);
    }
    void operator()(command::NewFolder&) { files::new_folder_command(hosts::files_host(w).ref(), window); }
    void operator()(command::NewFile&) { files::new_file_command(hosts::files_host(w).ref(), window); }
    void operator()(command::SetSearchScope& c) {
        if (c.scope <= static_cast<std::uint8_t>(settings::SearchScope::home)) {
            hosts::WindowSearchHost host(w);
            search::set_search_scope(host, static_cast<settings::SearchScope>(c.scope));
        }
    }
    void operator()(command::SetHiddenMode& c) {
        if (c.mode <= 2) window::set_hidden_mode(w, static_cast<settings::HiddenMode>(c.mode), cx);
    }
    void operator()(command::RerunSearch&) {
        hosts::WindowSearchHost host(w);
        search::rerun_search(host);
    }
    void operator()(command::OpenInTerminal& c) {
        const std::uint8_t terminal = panes::preferred_terminal(w);
        std::optional<quillon_linux::TerminalApp> app;
        if (terminal != panes::kAutomaticTerminal) app = static_cast<quillon_linux::TerminalApp>(terminal);
        open_external(quillon_linux::OpenTerminal{app}, c.target);
    }
    void operator()(command::Rename& c) {
        files::start_rename(hosts::files_host(w).ref(), {c.target, !c.is_file}, window);
    }
    void operator()(command::BatchRename&) { files::open_batch_rename(hosts::files_host(w).ref(), window); }
    void operator()(command::Trash&) { files::trash_selection(app::window::hosts::files_host(w).ref()); }
    void operator()(command::RenameAlias& c) {
        places::start_place_rename(app::window::hosts::places_host(w, cx).ref(), c.path, places::RenameSite::Sidebar,
                                   window);
    }
    // The settings page's form: the field opens in the page's Storage names row.
    void operator()(command::RenameAliasForm1& c) {
        places::start_place_rename(app::window::hosts::places_host(w, cx).ref(), c.path, places::RenameSite::Settings,
                                   window);
    }
    void operator()(command::ResetAlias& c) {
        places::reset_place_alias(app::window::hosts::places_host(w, cx).ref(), c.path);
    }
    void operator()(command::DeleteImmediately&) { dialogs::ask_delete_immediately(w); }
    void operator()(command::SecureDelete&) { files::secure_delete_selection(app::window::hosts::files_host(w).ref()); }
    void operator()(command::Mount& c) {
        hosts::WindowStorageHost host(w, cx);
        places::storage::mount_volume(host, c.drive);
    }
    void operator()(command::Eject& c) {
        hosts::WindowStorageHost host(w, cx);
        places::storage::eject_volume(host, c.drive);
    }
    void operator()(command::ShareTo&) {
        w.status_message = settings::copy_text(w.catalog, "services", "share_failed");
    }
    void operator()(command::ForgetServer& c) {
        hosts::WindowServerHost host(w, cx);
        places::network::forget_server(host, c.address);
    }
    void operator()(command::AppMenu& c) { show_menu_rows(w, app_menu_rows(w, c.menu), cx); }
    void operator()(command::RunAction& c) {
        // The window's action listeners update this entity, which is being updated now (a
        // menu entry was chosen): the action goes to them before the next frame instead.
        window.on_next_frame([weak = cx.weak_handle(), kind = c.action, code = c.command](uikit::Window& win) {
            // Until a window element answers menu-bar commands, the window runs them itself.
            if (uikit::dispatch_action(win, app_action(kind, code)) || kind != settings::menus::AppAction::RunCommand)
                return;
            if (auto strong = weak.upgrade())
                win.app().update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& wcx) {
                    dispatch_command(w, code, settings::CommandFrom::menu_bar, win, wcx);
                    wcx.notify();
                });
        });
    }
    void operator()(command::PutBack& c) {
        files::put_back(app::window::hosts::files_host(w).ref(), std::move(c.items));
    }
    void operator()(command::Disconnect&) {}
    void operator()(command::ExtractHere& c) {
        files::start_extract_job(app::window::hosts::files_host(w).ref(), c.archive, std::nullopt, std::nullopt, 0);
    }
    void operator()(command::ExtractTo& c) {
        files::extract_to_chosen_folder(app::window::hosts::files_host(w).ref(), c.archive);
    }
    void operator()(command::Compress&) {
        files::open_compress_dialog(app::window::hosts::files_host(w).ref(), panes::selected_paths(w));
    }
    void operator()(command::HidePlace& c) {
        const std::optional<settings::PlaceKind> place = places::place_kind_of_key(c.place);
        if (!place) return;
        places::set_place_hidden(app::window::hosts::places_host(w, cx).ref(), *place, false);
        w.status_message = settings::fill_placeholder(settings::copy_text(w.catalog, "echo", "place_hidden"), "{item}",
                                                      places::place_label(w.catalog, *place));
    }
    void operator()(command::GoToFolder& c) { scan::navigate_to(w, c.target); }
    void operator()(command::SortBy& c) {
        if (c.key <= static_cast<std::uint8_t>(SortKey::kind)) panes::set_sort_key(w, static_cast<SortKey>(c.key), cx);
    }
    void operator()(command::SortDirection& c) { panes::set_sort_direction(w, c.direction != 0, cx); }
    void operator()(command::GroupBy& c) {
        if (c.mode <= static_cast<std::uint8_t>(GroupMode::initial))
            panes::cycle_group_mode(w, static_cast<GroupMode>(c.mode), cx);
    }
    void operator()(command::FoldersFirst&) { panes::toggle_folders_first(w, cx); }
    void operator()(command::ResetView&) { panes::reset_view(w, cx); }
    void operator()(command::ActivateTab& c) { browse::activate_tab(app::window::hosts::browse_host(w).ref(), c.tab); }
    void operator()(command::DuplicateTab& c) {
        browse::duplicate_tab(app::window::hosts::browse_host(w).ref(), c.tab);
    }
    void operator()(command::TransferToOtherPane& c) {
        files::transfer_to_other_pane(app::window::hosts::files_host(w).ref(), c.target_pane,
                                      c.move_items ? files::TransferOp::move : files::TransferOp::copy);
    }
    void operator()(command::MoveTab& c) {
        browse::move_tab(app::window::hosts::browse_host(w).ref(), c.tab,
                         c.direction > 0 ? browse::TabSide::right : browse::TabSide::left);
    }
    void operator()(command::MoveTabToOtherPane& c) {
        browse::move_tab_to_other_pane(app::window::hosts::browse_host(w).ref(), c.tab);
    }
    void operator()(command::MergePanes&) { browse::merge_panes(app::window::hosts::browse_host(w).ref()); }
    void operator()(command::CloseTab& c) {
        if (!browse::close_tab(app::window::hosts::browse_host(w).ref(), c.tab)) window::close_window(w, window, cx);
    }
    void operator()(command::CloseOtherTabs& c) {
        browse::close_other_tabs(app::window::hosts::browse_host(w).ref(), c.tab);
    }
    void operator()(command::CloseTabsToRight& c) {
        browse::close_tabs_right(app::window::hosts::browse_host(w).ref(), c.tab);
    }
    void operator()(command::Unpin&) { places::unpin_selection(app::window::hosts::places_host(w, cx).ref()); }
    void operator()(command::EditTags& c) {
        places::open_tag_picker(app::window::hosts::places_host(w, cx).ref(), selection_or_item(w, c.target), window);
    }
    void operator()(command::CopyPathMenu& c) {
        // The item the menu was opened on stands for the items a menu on it acts on.
        if (c.items.size() == 1)
            show_menu_rows(w, copy_path_submenu(w, c.items.front()), cx);
        else if (!c.items.empty())
            show_menu_rows(w, copy_path_rows(c.items, w.catalog, w.bindings), cx);
    }
    void operator()(command::CopyText& c) {
        if (c.form <= static_cast<std::uint8_t>(files::PathTextKind::relative))
            files::copy_name_or_path(w, w.catalog, c.items, static_cast<files::PathTextKind>(c.form), cx.app());
    }
    void operator()(command::TagsMenu& c) {
        if (c.items.empty()) return;
        places::load_tags(app::window::hosts::places_host(w).ref(), c.items);
        show_menu_rows(w, places::tags_menu(w.settings.tags, w.catalog, w.places->tag_cache, c.items), cx);
    }
    void operator()(command::ToggleTag& c) {
        places::toggle_tag_on_items(app::window::hosts::places_host(w).ref(), c.items, c.tag);
    }
    void operator()(command::RemoveAllTags& c) {
        places::toggle_tag(app::window::hosts::places_host(w).ref(), c.items, places::tag_change::Clear{});
    }
    void operator()(command::RenameTag& c) {
        places::open_rename_tag_dialog(app::window::hosts::places_host(w, cx).ref(), c.tag, window);
    }
    void operator()(command::SetTagColor& c) {
        if (c.color <= static_cast<std::uint8_t>(TagColor::orange))
            places::set_tag_color(app::window::hosts::places_host(w).ref(), c.tag, static_cast<TagColor>(c.color));
    }
    void operator()(command::DeleteTag& c) { places::delete_tag(app::window::hosts::places_host(w).ref(), c.tag); }
    void operator()(command::UnpinPath& c) { places::unpin_path(app::window::hosts::places_host(w, cx).ref(), c.path); }
    void operator()(command::RenamePinAlias& c) {
        places::start_place_rename(app::window::hosts::places_host(w, cx).ref(), c.path, places::RenameSite::Pin,
                                   window);
    }
    void operator()(command::ShareMenu& c) { window::secondary::open_share_with_menu(w, std::move(c.items), cx); }
    void operator()(command::ShareMoreMenu&) { window::secondary::open_share_menu(w, cx); }
    void operator()(command::AiAction& c) {
        ai::ai_context_menu(hosts::ai_host(w, cx).ref(), c.action, std::move(c.items), window);
    }
    void operator()(command::ServicesMenu& c) { window::secondary::open_services_menu(w, std::move(c.items), cx); }
    void operator()(command::OrganizeMenu& c) {
        if (!c.items.empty()) show_menu_rows(w, collection_menu_items(w, c.items.front()), cx);
    }
    void operator()(command::ConvertMenu& c) { show_menu_rows(w, convert_menu_items(w.catalog, c.items), cx); }
    void operator()(command::ConvertTo& c) {
        const std::optional<files::ConvertTarget> target = files::convert_target_of(c.format, c.option);
        if (!target) return;
        // Conversions read whole files: items only in the cloud are asked about first.
        places::guard_cloud_items(app::window::hosts::places_host(w, cx).ref(), c.items,
                                  [target = *target](places::PlacesHost& host, CommandItems items) {
                                      QuillonWindow& win = app::window::hosts::window_host(host).window();
                                      files::start_convert_job(app::window::hosts::files_host(win).ref(),
                                                               std::move(items), target);
                                  });
    }
    void operator()(command::SetWallpaper& c) {
        // The picture is read whole for its copy: one only in the cloud is asked about first.
        places::guard_cloud_items(app::window::hosts::places_host(w, cx).ref(), c.items,
                                  [lock_screen = c.where == 1](places::PlacesHost& host, CommandItems items) {
                                      app::window::hosts::WindowPlacesHost& window =
                                          app::window::hosts::window_host(host);
                                      if (window.context())
                                          window::secondary::start_wallpaper_task(window.window(), *window.context(),
                                                                                  std::move(items), lock_screen);
                                  });
    }
    void operator()(command::EditInfo& c) {
        // The info is read from whole files: items only in the cloud are asked about first.
        places::guard_cloud_items(
            app::window::hosts::places_host(w, cx).ref(), c.items, [](places::PlacesHost& host, CommandItems items) {
                QuillonWindow& win = app::window::hosts::window_host(host).window();
                files::open_edit_info_dialog(app::window::hosts::files_host(win).ref(), std::move(items));
                host.notify();
            });
    }
    void operator()(command::StripMetadata& c) {
        places::guard_cloud_items(
            app::window::hosts::places_host(w, cx).ref(), c.items, [](places::PlacesHost& host, CommandItems items) {
                QuillonWindow& win = app::window::hosts::window_host(host).window();
                files::open_strip_metadata_dialog(app::window::hosts::files_host(win).ref(), std::move(items));
            });
    }
    void operator()(command::ConvertOptions&) { files::open_convert_options(app::window::hosts::files_host(w).ref()); }
    void operator()(command::Checksum& c) {
        // Checksums read whole files: items only in the cloud are asked about first.
        places::guard_cloud_items(app::window::hosts::places_host(w, cx).ref(), c.items,
                                  [](places::PlacesHost& host, CommandItems items) {
                                      QuillonWindow& win = app::window::hosts::window_host(host).window();
                                      files::open_checksum_dialog(app::window::hosts::files_host(win).ref(), items);
                                  });
    }
    void operator()(command::RunService& c) { window::secondary::run_service(w, c.service, c.items); }
    void operator()(command::SendBluetooth& c) { window::secondary::send_to_sender(w, "bluetooth", c.items); }
    void operator()(command::ServiceSettings&) { window::secondary::open_services_settings(w); }
    void operator()(command::WorkspaceMenu& c) {
        show_menu_rows(w, places::workspace_menu_items(app::window::hosts::places_host(w).ref(), c.items), cx);
    }
    void operator()(command::AddToWorkspace& c) {
        places::add_to_workspace(app::window::hosts::places_host(w, cx).ref(), c.workspace, c.items);
    }
    void operator()(command::NewWorkspace& c) {
        places::ask_new_workspace(app::window::hosts::places_host(w, cx).ref(), std::move(c.items), window);
    }
    void operator()(command::RemoveFromWorkspace& c) {
        places::remove_from_workspace(app::window::hosts::places_host(w, cx).ref(), c.workspace, c.items);
    }
    void operator()(command::RenameWorkspace& c) {
        places::start_sidebar_workspace_rename(app::window::hosts::places_host(w, cx).ref(), c.workspace, window);
    }
    void operator()(command::ExportWorkspace& c) {
        places::ask_export_workspace(app::window::hosts::places_host(w, cx).ref(), c.workspace);
    }
    void operator()(command::ManageWorkspaces& c) {
        places::open_workspace_manager(app::window::hosts::places_host(w, cx).ref(), c.workspace, window);
    }
    void operator()(command::DeleteWorkspace& c) {
        places::ask_delete_workspace(app::window::hosts::places_host(w, cx).ref(), c.workspace);
    }
    void operator()(command::DeleteWorkspaceItems& c) {
        places::ask_delete_workspace_items(app::window::hosts::places_host(w, cx).ref(), std::move(c.items));
    }
    void operator()(command::TogglePin&) { places::toggle_pin_selection(app::window::hosts::places_host(w, cx).ref()); }
    void operator()(command::SendToSender& c) { window::secondary::send_to_sender(w, c.id, c.items); }
    void operator()(command::ShareFailed&) { window::secondary::report_share_failed(w); }
    void operator()(command::SetKindApp& c) {
        std::optional<std::filesystem::path> app;
        if (c.app) app = std::filesystem::path(*c.app);
        if (const std::optional<desktop::AppKind> kind = desktop::app_kind_at(c.kind))
            window::secondary::set_kind_app(w, *kind, app);
    }
    void operator()(command::AskSystemDefault& c) { window::secondary::ask_system_default(w, c.item, c.app); }
};

}  // namespace

void run_command(QuillonWindow& w, Command command, uikit::Window& window, uikit::Ctx<QuillonWindow>& cx) {
    if (w.chrome->menu.parent)
        QLOG_DEBUG(kCommands, "run_command {} over {} for row {}", command_name(command), kind_name(w.modal->kind()),
                   *w.chrome->menu.parent);
    else
        QLOG_DEBUG(kCommands, "run_command {} over {}", command_name(command), kind_name(w.modal->kind()));
    std::visit(CommandRunner{w, window, cx}, command);
    w.redraw();
    cx.notify();
}

}  // namespace quillon::app::window::commands
