/*
 * Opens, drives and closes the popup menu that lives in the window's modal slot, together with its
 * one level of submenu. A row that opens a submenu runs its command with the menu record's parent
 * set to that row; the command hands its rows to show_menu_rows, which attaches them there, while
 * other entries clear the slot before their command runs. Hovering and keys share this path. The
 * record's generation number lets a newer hover or request cancel an older close timer. Icons load
 * in the background and trigger redraws as they arrive.
 */
#include "app/window/commands/overlay_menu.h"
#include "app/window/modal.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/desktop_record.h"
#include "app/settings/keybindings.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/exec/task.h"

namespace quillon::app::window::commands {

// ---- The window's side.

namespace {

// Null when the slot is empty or holds something other than a menu. Callers ask again after
// dispatching a command, since the command may have changed the slot.
OverlayMenu* open_menu(QuillonWindow& w) {
    return w.modal->get<OverlayMenu>();
}

// Loads `paths` batch by batch, storing each batch before the next begins.
uikit::Task<void> app_icon_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                std::vector<std::string> paths, desktop::AppIconLoader loader) {
    // The last batch may be short: with a batch size of 4, ten paths give the ranges 0 to 4, 4 to
    // 8 and 8 to 10.
    for (std::size_t start = 0; start < paths.size(); start += desktop::kAppIconBatch) {
        const std::size_t end = std::min(paths.size(), start + desktop::kAppIconBatch);
        std::vector<std::string> batch(paths.begin() + static_cast<std::ptrdiff_t>(start),
                                       paths.begin() + static_cast<std::ptrdiff_t>(end));
        // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
        auto lookup = acx.background().spawn([loader, batch = std::move(batch)] { return loader(batch); });
        std::vector<desktop::LoadedAppIcon> loaded = co_await std::move(lookup);
        // The update yields no value when the window can no longer be reached; the remaining
        // batches are then not loaded.
        const bool stored = acx.update(weak,
                                       [&](QuillonWindow& w, MenuWindowCx& cx) {
                                           uikit::ImageCache& images = uikit::image_cache(cx.app());
                                           for (desktop::LoadedAppIcon& icon : loaded)
                                               desktop::store_app_icon(*w.desktop, std::move(icon),
                                                                       [&](std::uint64_t id) { images.evict(id); });
                                           w.redraw();
                                           cx.notify();
                                       })
                                .has_value();
        if (!stored) co_return;
    }
}

void request_icons(QuillonWindow& w, const std::vector<OverlayMenuItem>& rows, MenuWindowCx& cx) {
    std::vector<std::filesystem::path> paths;
    // Headings, separators and rows whose icon is not a file image add no path.
    for (const OverlayMenuItem& row : rows)
        if (row.is_entry() && row.icon)
            if (const auto* image = std::get_if<MenuImage>(&*row.icon)) paths.push_back(image->path);
    commands::request_app_icons(w, paths, cx);
}

// Greys out the rows whose command the guard would drop now, as it drops their keys.
void grey_refused_rows(const QuillonWindow& w, std::vector<OverlayMenuItem>& rows) {
    // Rows that arrive disabled are skipped, so this pass can turn an entry off but never on.
    for (OverlayMenuItem& row : rows)
        if (row.is_entry() && row.enabled)
            row.enabled = command_allowed(w, row.command, settings::CommandFrom::context_menu);
}

// The submenu when the keyboard acts in it, else the menu itself.
OverlayMenu& active_menu(OverlayMenu& menu) {
    OverlayMenu* child = menu.child();
    return menu.submenu_focused && child ? *child : menu;
}

bool keyboard_in_submenu(const OverlayMenu& menu) {
    return menu.submenu_focused && menu.child();
}

// The highlighted main-menu entry when it is enabled and opens a submenu.
std::optional<std::pair<std::size_t, CommandCall>> submenu_to_open(const OverlayMenu& menu) {
    // From inside a submenu nothing opens further, which keeps the menu at two levels.
    if (keyboard_in_submenu(menu)) return std::nullopt;
    std::optional<CommandCall> command = menu_highlighted_command(menu);
    if (!command || !row_opens_submenu(menu, *command)) return std::nullopt;
    // Reading the highlighted index relies on a command having been returned for it just above.
    return std::pair{*menu.highlighted, std::move(*command)};
}

void open_submenu_from_keys(QuillonWindow& w, std::size_t row, CommandCall command, uikit::Window& window,
                            MenuWindowCx& cx) {
    open_menu(w)->submenu_focused = true;
    open_row_submenu(w, row, std::move(command), window, cx);
    // The dispatch may have closed or replaced the menu, so the pointer is fetched again instead
    // of being kept across the call.
    OverlayMenu* menu = open_menu(w);
    if (!menu) return;
    // The keyboard moves into the submenu only if the command really produced one; otherwise it
    // stays in the main menu.
    menu->submenu_focused = menu->child() != nullptr;
    menu_highlight_edge(active_menu(*menu), true);
}

// Tells a typed character from a key name by comparing the first character's byte length with the
// whole text: "a" is 1 of 1 and passes, a two-byte letter is 2 of 2 and passes, "f5" is 1 of 2 and
// gives nothing.
std::optional<char32_t> single_char(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const DecodedChar first = decode_utf8(text, 0);
    if (first.length != text.size()) return std::nullopt;
    return first.code_point;
}

}  // namespace

void request_app_icons(QuillonWindow& w, const std::vector<std::filesystem::path>& paths, MenuWindowCx& cx,
                       desktop::AppIconLoader loader) {
    std::vector<std::string> to_load = desktop::claim_app_icons(*w.desktop, paths);
    if (to_load.empty()) return;
    cx.spawn([paths = std::move(to_load), loader = std::move(loader)](uikit::WeakHandle<QuillonWindow> weak,
                                                                      uikit::AsyncCtx acx) {
          // The task receives its own copies as parameters, so it does not depend on this lambda's
          // captures while it is suspended.
          return app_icon_task(std::move(weak), acx, paths, loader);
      }).detach();
}

void open_overlay_menu(QuillonWindow& w, OverlayMenu menu, MenuWindowCx& cx) {
    // Both passes must come before the move below, which empties the local menu.
    grey_refused_rows(w, menu.items);
    request_icons(w, menu.items, cx);
    *w.modal = std::move(menu);
    // The flags described the pointer over the previous popup and would be stale for this one.
    w.chrome->menu.pointer_in_menu = w.chrome->menu.pointer_in_submenu = w.chrome->menu.hovered = false;
    cx.notify();
}

void show_menu_rows(QuillonWindow& w, std::vector<OverlayMenuItem> rows, MenuWindowCx& cx) {
    OverlayMenu* open = open_menu(w);
    // The parent is set around a submenu dispatch, so rows shown during that call become the row's
    // child. Without a parent or an open menu, the rows form a new popup at the recorded anchor.
    if (w.chrome->menu.parent && open) {
        grey_refused_rows(w, rows);
        request_icons(w, rows, cx);
        // The child is given the anchor of the menu it belongs to; assigning it drops the submenu
        // that was open before.
        auto child = std::make_unique<OverlayMenu>(overlay_menu_of(std::move(rows), open->anchor));
        open->submenu = OverlayMenu::Submenu{*w.chrome->menu.parent, std::move(child)};
        cx.notify();
        return;
    }
    open_overlay_menu(w, overlay_menu_of(std::move(rows), w.chrome->menu.anchor), cx);
}

void open_row_submenu(QuillonWindow& w, std::size_t row, CommandCall command, uikit::Window& window, MenuWindowCx& cx) {
    // Raised before the early returns on purpose of order: coming back to the row whose submenu is
    // already open keeps that submenu and also makes any pending close timer void.
    ++w.chrome->menu.generation;
    w.chrome->menu.submenu_grace = false;
    OverlayMenu* menu = open_menu(w);
    if (!menu) return;
    if (menu->submenu && menu->submenu->parent == row) return;
    menu->submenu.reset();
    // The old submenu is gone, so the keyboard and pointer state tied to it is cleared before the
    // new rows arrive.
    menu->submenu_focused = false;
    w.chrome->menu.pointer_in_submenu = false;
    w.chrome->menu.hovered = w.chrome->menu.pointer_in_menu;
    // Valid for the length of the dispatch. It is reset right after, or the next unrelated menu
    // would be attached to this row.
    w.chrome->menu.parent = row;
    dispatch_command(w, std::move(command), app::settings::CommandFrom::context_menu, window, cx);
    w.chrome->menu.parent.reset();
    cx.notify();
}

void run_popup_entry(QuillonWindow& w, CommandCall command, bool in_submenu, std::optional<std::size_t> parent,
                     uikit::Window& window, MenuWindowCx& cx) {
    if (command_name(command) == "pick_type_app") {
        // The application list shows "Looking…" at once and fills in later, in place of
        // the submenu it was chosen from, or of the whole menu.
        w.chrome->menu.parent = in_submenu ? parent : std::nullopt;
        dispatch_command(w, std::move(command), app::settings::CommandFrom::context_menu, window, cx);
        w.chrome->menu.parent.reset();
        cx.notify();
        return;
    }
    // The slot is cleared and focus returned before the dispatch, because the command may open a
    // dialog in the same slot or move the focus; doing it afterwards would undo that. The command
    // is held by value and so outlives the menu it came from.
    w.modal->clear();
    window.focus(w.focus);
    dispatch_command(w, std::move(command), app::settings::CommandFrom::context_menu, window, cx);
    cx.notify();
}

void click_menu_entry(QuillonWindow& w, bool in_submenu, std::optional<std::size_t> parent, std::size_t row,
                      CommandCall command, uikit::Window& window, MenuWindowCx& cx) {
    const OverlayMenu* menu = open_menu(w);
    // Clicks inside a submenu skip this test and run their entry at once.
    if (!in_submenu && menu && row_opens_submenu(*menu, command))
        open_row_submenu(w, row, std::move(command), window, cx);
    else
        run_popup_entry(w, std::move(command), in_submenu, parent, window, cx);
}

void dismiss_menu(QuillonWindow& w, MenuWindowCx& cx) {
    w.modal->clear();
    cx.notify();
}

void on_menu_row_hover(QuillonWindow& w, std::size_t row, CommandCall command, bool opens, bool enabled,
                       uikit::Window& window, MenuWindowCx& cx) {
    if (enabled && opens) {
        open_row_submenu(w, row, std::move(command), window, cx);
        return;
    }
    OverlayMenu* menu = open_menu(w);
    if (!menu || !menu->submenu) return;
    // The new number both voids earlier timers and identifies the one that may be started below.
    const std::uint64_t generation = ++w.chrome->menu.generation;
    const uikit::Point<float> pointer = window.mouse_position();
    // Closes at once when the pointer is known to have moved and its path leaves the triangle
    // towards the submenu. If the last position or the drawn bounds are unknown, or the pointer
    // has not moved, the timer decides instead.
    if (w.chrome->menu.last_pointer && w.chrome->menu.submenu_bounds && pointer != *w.chrome->menu.last_pointer &&
        !in_safe_triangle(*w.chrome->menu.submenu_bounds, *w.chrome->menu.last_pointer, pointer)) {
        w.chrome->menu.submenu_grace = false;
        close_submenu(*menu);
        cx.notify();
        return;
    }
    w.chrome->menu.submenu_grace = true;
    submenu_close_timer(w, generation, cx);
}

void submenu_close_timer(QuillonWindow&, std::uint64_t generation, MenuWindowCx& cx) {
    cx.spawn([generation](uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) -> uikit::Task<void> {
          co_await acx.timer(kSubmenuCloseDelay);
          (void)acx.update(weak, [&](QuillonWindow& w, MenuWindowCx& wcx) {
              // If one hover starts a timer with number 5 and the next raises the number to 6, the
              // first timer finds 6 and does nothing; only the second may close the submenu.
              if (w.chrome->menu.generation != generation || w.chrome->menu.pointer_in_submenu) return;
              w.chrome->menu.submenu_grace = false;
              if (OverlayMenu* menu = open_menu(w)) close_submenu(*menu);
              wcx.notify();
          });
      }).detach();
}

bool menu_key(QuillonWindow& w, const uikit::KeyDownEvent& key, uikit::Window& window, MenuWindowCx& cx) {
    OverlayMenu* menu = open_menu(w);
    if (!menu) return false;
    const std::string_view name = key.key;
    const bool in_submenu = keyboard_in_submenu(*menu);
    bool taken = true;
    if (name == "up" || name == "down" || name == "home" || name == "end") {
        // Moving through the main menu closes the submenu of the row being left; inside a submenu
        // the same keys move its own highlight.
        if (!in_submenu) close_submenu(*menu);
        OverlayMenu& active = active_menu(*menu);
        if (name == "up")
            menu_move_highlight(active, -1);
        else if (name == "down")
            menu_move_highlight(active, 1);
        else
            menu_highlight_edge(active, name == "home");
    } else if (name == "left") {
        // In the main menu this key does nothing but still counts as taken, so it does not reach
        // the window behind.
        if (in_submenu) close_submenu(*menu);
    } else if (name == "right") {
        if (auto open = submenu_to_open(*menu))
            open_submenu_from_keys(w, open->first, std::move(open->second), window, cx);
    } else if (name == "enter" || name == "space") {
        if (auto open = submenu_to_open(*menu)) {
            open_submenu_from_keys(w, open->first, std::move(open->second), window, cx);
        } else if (std::optional<CommandCall> command = menu_highlighted_command(active_menu(*menu))) {
            // The parent row lets an application list replace the submenu it was chosen from. It
            // is read first, since the call below may destroy the menu.
            const std::optional<std::size_t> parent =
                menu->submenu ? std::optional<std::size_t>(menu->submenu->parent) : std::nullopt;
            run_popup_entry(w, std::move(*command), in_submenu, parent, window, cx);
        }
    } else if (name == "escape") {
        // Escape goes back one level at a time: first the submenu closes, and the next press
        // closes the menu.
        if (in_submenu) {
            close_submenu(*menu);
        } else {
            w.modal->clear();
            window.focus(w.focus);
        }
    } else if (const std::optional<char32_t> c = single_char(key.typed_text.value_or(key.key));
               c && !key.modifiers.ctrl && !key.modifiers.platform) {
        // Typed text is preferred over the key's name, so the character follows the keyboard
        // layout. With ctrl or the platform key held, the press is left untaken.
        menu_jump_to_letter(active_menu(*menu), *c);
    } else {
        taken = false;
    }
    cx.notify();
    return taken;
}

}  // namespace quillon::app::window::commands
