#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/desktop/share_services.h"
#include "app/window/commands/overlay_menu.h"
#include "app/window/fwd.h"

// The window's side of the Share and Services menus: the asynchronous popup that shows
// "Looking…" at once and fills in what background work found, the handlers of the
// sharing and services commands, and their result lines.
namespace quillon::app::window::secondary {

using MenuRows = std::vector<window::commands::OverlayMenuItem>;
using MenuPaths = std::vector<std::filesystem::path>;

// The rows of a finished request, made on the main thread from what its work found (which
// it holds) and the request's paths.
using AsyncMenuFill = std::function<MenuRows(const window::QuillonWindow&, const MenuPaths&)>;
// The background half of a request: runs on the background executor with its own copy
// of the paths.
using AsyncMenuWork = std::function<AsyncMenuFill(const MenuPaths&)>;

// Shows a heading `heading` and the note "Looking…" at once (as the submenu of the row
// whose command runs now, or as a new popup), then runs `work` in the background. Its
// rows replace the menu only while the targeted menu is still there under the same
// heading and no newer request was made; otherwise they are dropped.
void open_async_menu_with(window::QuillonWindow& w, std::string heading, MenuPaths paths, AsyncMenuWork work,
                          window::commands::MenuWindowCx& cx);

// The same with a work that returns results and a builder that turns them into rows.
template <typename Result>
void open_async_menu(window::QuillonWindow& w, std::string heading, MenuPaths paths,
                     std::function<Result(const MenuPaths&)> work,
                     std::function<MenuRows(const window::QuillonWindow&, const Result&, const MenuPaths&)> builder,
                     window::commands::MenuWindowCx& cx) {
    open_async_menu_with(
        w, std::move(heading), std::move(paths),
        [work = std::move(work), builder = std::move(builder)](const MenuPaths& paths) -> AsyncMenuFill {
            return [result = work(paths), builder](const window::QuillonWindow& win, const MenuPaths& shown) {
                return builder(win, result, shown);
            };
        },
        cx);
}

// A disabled note row with the text of [services] `key`.
window::commands::OverlayMenuItem services_note(const window::QuillonWindow& w, std::string_view key);
// The Services menu's rows for its choices; the "No services" note without any.
MenuRows service_menu_entries(const window::QuillonWindow& w, const std::vector<desktop::ServiceChoice>& choices,
                              const MenuPaths& paths);
// The "Share with" menu's rows for its senders; the "No services" note without any.
MenuRows sender_menu_entries(const window::QuillonWindow& w, const std::vector<desktop::ShareSender>& senders,
                             const MenuPaths& paths);

// The command handlers. The menus act on `paths`, or on the selection when none are given.
void open_services_menu(window::QuillonWindow& w, MenuPaths paths, window::commands::MenuWindowCx& cx);
void open_share_with_menu(window::QuillonWindow& w, MenuPaths paths, window::commands::MenuWindowCx& cx);
// The small Share menu: its heading and "More…", which opens "Share with".
void open_share_menu(window::QuillonWindow& w, window::commands::MenuWindowCx& cx);
void run_service(window::QuillonWindow& w, std::string_view id, const MenuPaths& paths);
void send_to_sender(window::QuillonWindow& w, std::string_view id, const MenuPaths& paths);
void open_services_settings(window::QuillonWindow& w);
void report_share_failed(window::QuillonWindow& w);

}  // namespace quillon::app::window::secondary
