#include "app/window/commands/overlay_menu.h"
#include "app/window/modal.h"

#include <algorithm>
#include <cmath>

#include "app/desktop/desktop_record.h"
#include "app/settings/keybindings.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/commands.h"
#include "app/window/state.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/exec/task.h"

namespace quillon::app::window::commands {

// ---- Rows and menus.

OverlayMenuItem OverlayMenuItem::entry(std::string label, Command command) {
    OverlayMenuItem item;
    item.label = std::move(label);
    item.command = std::move(command);
    return item;
}

OverlayMenuItem OverlayMenuItem::heading(std::string label) {
    OverlayMenuItem item;
    item.kind = Kind::Heading;
    item.label = std::move(label);
    item.enabled = false;
    return item;
}

OverlayMenuItem OverlayMenuItem::separator() {
    OverlayMenuItem item;
    item.kind = Kind::Separator;
    item.enabled = false;
    return item;
}

OverlayMenu::OverlayMenu(const OverlayMenu& other)
    : highlighted(other.highlighted),
      items(other.items),
      scroll_handle(other.scroll_handle),
      anchor(other.anchor),
      submenu_focused(other.submenu_focused),
      opens_in_place(other.opens_in_place) {
    if (other.submenu)
        submenu = Submenu{other.submenu->parent,
                          other.submenu->menu ? std::make_unique<OverlayMenu>(*other.submenu->menu) : nullptr};
}

OverlayMenu& OverlayMenu::operator=(const OverlayMenu& other) {
    if (this != &other) *this = OverlayMenu(other);
    return *this;
}

bool row_opens_submenu(const OverlayMenu& menu, const Command& command) {
    return !menu.opens_in_place && opens_submenu(command);
}

OverlayMenu overlay_menu_of(std::vector<OverlayMenuItem> items, uikit::Point<float> anchor) {
    OverlayMenu menu;
    menu.items = std::move(items);
    menu.anchor = anchor;
    return menu;
}

OverlayMenu new_overlay_menu(std::vector<std::pair<std::string, Command>> entries, uikit::Point<float> anchor) {
    std::vector<OverlayMenuItem> items;
    items.reserve(entries.size());
    for (auto& [label, command] : entries)
        items.push_back(OverlayMenuItem::entry(std::move(label), std::move(command)));
    return overlay_menu_of(std::move(items), anchor);
}

// ---- Highlight.

namespace {

void set_highlight(OverlayMenu& menu, std::size_t index) {
    menu.highlighted = index;
    menu.scroll_handle.scroll_to_item(index, uikit::ScrollStrategy::Nearest);
}

// The first character of `text`; none for an empty text.
std::optional<char32_t> first_char(std::string_view text) {
    if (text.empty()) return std::nullopt;
    return decode_utf8(text, 0).code_point;
}

}  // namespace

char32_t menu_fold(char32_t c) {
    std::string one;
    append_utf8(one, c);
    return first_char(unicode::to_lower_full(one)).value_or(c);
}

std::vector<std::size_t> menu_enabled_indices(const std::vector<OverlayMenuItem>& items) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].is_entry() && items[i].enabled) out.push_back(i);
    return out;
}

void menu_highlight_edge(OverlayMenu& menu, bool first) {
    const std::vector<std::size_t> enabled = menu_enabled_indices(menu.items);
    if (enabled.empty()) {
        menu.highlighted.reset();
        return;
    }
    set_highlight(menu, first ? enabled.front() : enabled.back());
}

void menu_move_highlight(OverlayMenu& menu, int delta) {
    const std::vector<std::size_t> enabled = menu_enabled_indices(menu.items);
    const auto n = static_cast<std::ptrdiff_t>(enabled.size());
    if (n == 0) return;
    std::ptrdiff_t position = delta < 0 ? n - 1 : 0;
    if (menu.highlighted) {
        const auto found = std::ranges::find(enabled, *menu.highlighted);
        if (found != enabled.end()) {
            const std::ptrdiff_t p = found - enabled.begin();
            position = ((p + delta) % n + n) % n;
        }
    }
    set_highlight(menu, enabled[static_cast<std::size_t>(position)]);
}

bool menu_label_starts_with(const std::vector<OverlayMenuItem>& items, char32_t folded, std::size_t index) {
    const OverlayMenuItem& item = items.at(index);
    if (!item.is_entry()) return false;
    const std::optional<char32_t> first = first_char(item.label);
    return first && menu_fold(*first) == folded;
}

void menu_jump_to_letter(OverlayMenu& menu, char32_t c) {
    const char32_t folded = menu_fold(c);
    const std::vector<std::size_t> enabled = menu_enabled_indices(menu.items);
    if (enabled.empty()) return;
    const std::size_t start = menu.highlighted ? *menu.highlighted + 1 : 0;
    for (std::size_t i : enabled)
        if (i >= start && menu_label_starts_with(menu.items, folded, i)) return set_highlight(menu, i);
    for (std::size_t i : enabled)
        if (i < start && menu_label_starts_with(menu.items, folded, i)) return set_highlight(menu, i);
}

std::optional<Command> menu_highlighted_command(const OverlayMenu& menu) {
    if (!menu.highlighted || *menu.highlighted >= menu.items.size()) return std::nullopt;
    const OverlayMenuItem& item = menu.items[*menu.highlighted];
    if (!item.is_entry() || !item.enabled) return std::nullopt;
    return item.command;
}

void close_submenu(OverlayMenu& menu) {
    menu.submenu.reset();
    menu.submenu_focused = false;
}

// ---- Sizes.

namespace {

// Characters, not bytes.
float char_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += decode_utf8(text, pos).length) ++count;
    return static_cast<float>(count);
}

}  // namespace

float context_menu_width(const std::vector<OverlayMenuItem>& items) {
    float widest = 0;
    for (const OverlayMenuItem& item : items) {
        float width = 0;
        switch (item.kind) {
            case OverlayMenuItem::Kind::Separator:
                break;
            case OverlayMenuItem::Kind::Heading:
                width = char_count(item.label) * 7.4f + 48;
                break;
            case OverlayMenuItem::Kind::Entry:
                width = char_count(item.label) * 7.4f + 48;
                if (item.shortcut) width += char_count(*item.shortcut) * 7.0f + 16;
                if (item.icon) width += 24;
                if (opens_submenu(item.command)) width += 20;
                break;
        }
        if (!std::isnan(width)) widest = std::max(widest, width);
    }
    return std::clamp(widest, kMenuMinWidth, kMenuMaxWidth);
}

float menu_height(const std::vector<OverlayMenuItem>& items) {
    float height = 10;
    for (const OverlayMenuItem& item : items) {
        switch (item.kind) {
            case OverlayMenuItem::Kind::Entry:
                height += kMenuEntryHeight;
                break;
            case OverlayMenuItem::Kind::Heading:
                height += kMenuHeadingHeight;
                break;
            case OverlayMenuItem::Kind::Separator:
                height += kMenuSeparatorHeight;
                break;
        }
    }
    return height;
}

bool in_safe_triangle(uikit::Bounds<float> submenu, uikit::Point<float> last, uikit::Point<float> pointer) {
    const float x = submenu.origin.x;
    const float y = submenu.origin.y;
    // The edge nearest the pointer: the right one for a submenu that opened on the left.
    const float near_x = x >= last.x ? x : x + submenu.size.width;
    const uikit::Point<float> top{near_x, y - 15};
    const uikit::Point<float> bottom{near_x, y + submenu.size.height + 15};
    const float d1 = (pointer.y - last.y) * (near_x - last.x) - (pointer.x - last.x) * (top.y - last.y);
    const float d2 = -(bottom.y - top.y) * (pointer.x - near_x);
    const float d3 = (pointer.y - bottom.y) * (last.x - near_x) - (last.y - bottom.y) * (pointer.x - near_x);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

OverlayMenuItem menu_entry_with_keys(OverlayMenuItem item, settings::CommandId command,
                                     const settings::EffectiveBindings& bindings) {
    if (!item.is_entry()) return item;
    const std::optional<std::string_view> key = settings::first_key(settings::keys_for_command(bindings, command));
    item.shortcut = key ? std::optional(settings::keystroke_label(*key)) : std::nullopt;
    return item;
}

// ---- The window's side.

namespace {

OverlayMenu* open_menu(QuillonWindow& w) {
    return w.modal->get<OverlayMenu>();
}

// Loads `paths` batch by batch, storing each batch before the next begins.
uikit::Task<void> app_icon_task(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx,
                                std::vector<std::string> paths, desktop::AppIconLoader loader) {
    for (std::size_t start = 0; start < paths.size(); start += desktop::kAppIconBatch) {
        const std::size_t end = std::min(paths.size(), start + desktop::kAppIconBatch);
        std::vector<std::string> batch(paths.begin() + static_cast<std::ptrdiff_t>(start),
                                       paths.begin() + static_cast<std::ptrdiff_t>(end));
        // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
        auto lookup = acx.background().spawn([loader, batch = std::move(batch)] { return loader(batch); });
        std::vector<desktop::LoadedAppIcon> loaded = co_await std::move(lookup);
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
    for (const OverlayMenuItem& row : rows)
        if (row.is_entry() && row.icon)
            if (const auto* image = std::get_if<MenuImage>(&*row.icon)) paths.push_back(image->path);
    commands::request_app_icons(w, paths, cx);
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
std::optional<std::pair<std::size_t, Command>> submenu_to_open(const OverlayMenu& menu) {
    if (keyboard_in_submenu(menu)) return std::nullopt;
    std::optional<Command> command = menu_highlighted_command(menu);
    if (!command || !row_opens_submenu(menu, *command)) return std::nullopt;
    return std::pair{*menu.highlighted, std::move(*command)};
}

void open_submenu_from_keys(QuillonWindow& w, std::size_t row, Command command, uikit::Window& window,
                            MenuWindowCx& cx) {
    open_menu(w)->submenu_focused = true;
    open_row_submenu(w, row, std::move(command), window, cx);
    OverlayMenu* menu = open_menu(w);
    if (!menu) return;
    menu->submenu_focused = menu->child() != nullptr;
    menu_highlight_edge(active_menu(*menu), true);
}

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
          return app_icon_task(std::move(weak), acx, paths, loader);
      }).detach();
}

void open_overlay_menu(QuillonWindow& w, OverlayMenu menu, MenuWindowCx& cx) {
    request_icons(w, menu.items, cx);
    *w.modal = std::move(menu);
    w.chrome->menu.pointer_in_menu = w.chrome->menu.pointer_in_submenu = w.chrome->menu.hovered = false;
    cx.notify();
}

void show_menu_rows(QuillonWindow& w, std::vector<OverlayMenuItem> rows, MenuWindowCx& cx) {
    OverlayMenu* open = open_menu(w);
    if (w.chrome->menu.parent && open) {
        request_icons(w, rows, cx);
        auto child = std::make_unique<OverlayMenu>(overlay_menu_of(std::move(rows), open->anchor));
        open->submenu = OverlayMenu::Submenu{*w.chrome->menu.parent, std::move(child)};
        cx.notify();
        return;
    }
    open_overlay_menu(w, overlay_menu_of(std::move(rows), w.chrome->menu.anchor), cx);
}

void open_row_submenu(QuillonWindow& w, std::size_t row, Command command, uikit::Window& window, MenuWindowCx& cx) {
    ++w.chrome->menu.generation;
    w.chrome->menu.submenu_grace = false;
    OverlayMenu* menu = open_menu(w);
    if (!menu) return;
    if (menu->submenu && menu->submenu->parent == row) return;
    menu->submenu.reset();
    menu->submenu_focused = false;
    w.chrome->menu.pointer_in_submenu = false;
    w.chrome->menu.hovered = w.chrome->menu.pointer_in_menu;
    w.chrome->menu.parent = row;
    run_command(w, std::move(command), window, cx);
    w.chrome->menu.parent.reset();
    cx.notify();
}

void run_popup_entry(QuillonWindow& w, Command command, bool in_submenu, std::optional<std::size_t> parent,
                     uikit::Window& window, MenuWindowCx& cx) {
    if (std::holds_alternative<command::PickTypeDefault>(command)) {
        // The application list shows "Looking…" at once and fills in later, in place of
        // the submenu it was chosen from, or of the whole menu.
        w.chrome->menu.parent = in_submenu ? parent : std::nullopt;
        run_command(w, std::move(command), window, cx);
        w.chrome->menu.parent.reset();
        cx.notify();
        return;
    }
    w.modal->clear();
    window.focus(w.focus);
    run_command(w, std::move(command), window, cx);
    cx.notify();
}

void click_menu_entry(QuillonWindow& w, bool in_submenu, std::optional<std::size_t> parent, std::size_t row,
                      Command command, uikit::Window& window, MenuWindowCx& cx) {
    const OverlayMenu* menu = open_menu(w);
    if (!in_submenu && menu && row_opens_submenu(*menu, command))
        open_row_submenu(w, row, std::move(command), window, cx);
    else
        run_popup_entry(w, std::move(command), in_submenu, parent, window, cx);
}

void dismiss_menu(QuillonWindow& w, MenuWindowCx& cx) {
    w.modal->clear();
    cx.notify();
}

void on_menu_row_hover(QuillonWindow& w, std::size_t row, Command command, bool opens, bool enabled,
                       uikit::Window& window, MenuWindowCx& cx) {
    if (enabled && opens) {
        open_row_submenu(w, row, std::move(command), window, cx);
        return;
    }
    OverlayMenu* menu = open_menu(w);
    if (!menu || !menu->submenu) return;
    const std::uint64_t generation = ++w.chrome->menu.generation;
    const uikit::Point<float> pointer = window.mouse_position();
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
        if (!in_submenu) close_submenu(*menu);
        OverlayMenu& active = active_menu(*menu);
        if (name == "up")
            menu_move_highlight(active, -1);
        else if (name == "down")
            menu_move_highlight(active, 1);
        else
            menu_highlight_edge(active, name == "home");
    } else if (name == "left") {
        if (in_submenu) close_submenu(*menu);
    } else if (name == "right") {
        if (auto open = submenu_to_open(*menu))
            open_submenu_from_keys(w, open->first, std::move(open->second), window, cx);
    } else if (name == "enter" || name == "space") {
        if (auto open = submenu_to_open(*menu)) {
            open_submenu_from_keys(w, open->first, std::move(open->second), window, cx);
        } else if (std::optional<Command> command = menu_highlighted_command(active_menu(*menu))) {
            const std::optional<std::size_t> parent =
                menu->submenu ? std::optional<std::size_t>(menu->submenu->parent) : std::nullopt;
            run_popup_entry(w, std::move(*command), in_submenu, parent, window, cx);
        }
    } else if (name == "escape") {
        if (in_submenu) {
            close_submenu(*menu);
        } else {
            w.modal->clear();
            window.focus(w.focus);
        }
    } else if (const std::optional<char32_t> c = single_char(key.typed_text.value_or(key.key));
               c && !key.modifiers.ctrl && !key.modifiers.platform) {
        menu_jump_to_letter(active_menu(*menu), *c);
    } else {
        taken = false;
    }
    cx.notify();
    return taken;
}

}  // namespace quillon::app::window::commands
