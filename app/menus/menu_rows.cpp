/*
 * Builds popup menus and their rows, moves the keyboard highlight and estimates sizes. The
 * highlight is an index into the menu's items, and the functions that move it pick from the list
 * of enabled entries, so headings, separators and disabled rows are skipped. Reading the
 * highlighted command is a separate step that checks the index again. The size estimates and the
 * pointer test are plain arithmetic and change no menu.
 */
#include "app/menus/menu_rows.h"

#include <algorithm>
#include <cmath>

#include "app/settings/keybindings.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::app::menus {

// ---- Rows and menus.

OverlayMenuItem OverlayMenuItem::entry(std::string label, CommandCall command) {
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
    // A unique_ptr cannot be copied memberwise, so the copy gets a menu of its own; deeper levels
    // recurse through this constructor. A submenu whose menu is null stays that way.
    if (other.submenu)
        submenu = Submenu{other.submenu->parent,
                          other.submenu->menu ? std::make_unique<OverlayMenu>(*other.submenu->menu) : nullptr};
}

OverlayMenu& OverlayMenu::operator=(const OverlayMenu& other) {
    // The temporary is complete before the move replaces anything, so a menu can be assigned from
    // its own submenu: the child is copied before the old one is destroyed. Being an rvalue, the
    // temporary selects the move assignment and not this operator again.
    if (this != &other) *this = OverlayMenu(other);
    return *this;
}

bool row_opens_submenu(const OverlayMenu& menu, const CommandCall& command) {
    return !menu.opens_in_place && opens_submenu(command);
}

OverlayMenu overlay_menu_of(std::vector<OverlayMenuItem> items, uikit::Point<float> anchor) {
    OverlayMenu menu;
    menu.items = std::move(items);
    menu.anchor = anchor;
    return menu;
}

OverlayMenu new_overlay_menu(std::vector<std::pair<std::string, CommandCall>> entries, uikit::Point<float> anchor) {
    std::vector<OverlayMenuItem> items;
    items.reserve(entries.size());
    for (auto& [label, command] : entries)
        items.push_back(OverlayMenuItem::entry(std::move(label), std::move(command)));
    return overlay_menu_of(std::move(items), anchor);
}

// ---- Highlight.

namespace {

void set_highlight(OverlayMenu& menu, std::size_t index) {
    // The index is not checked here; callers take it from the enabled list.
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
    // Lower-casing can yield several characters: U+0130 becomes i plus a combining dot, and only
    // the i is kept.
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
    // Without a highlight on an enabled entry, moving back lands on the last one and moving
    // forward on the first, whatever the size of delta.
    std::ptrdiff_t position = delta < 0 ? n - 1 : 0;
    if (menu.highlighted) {
        const auto found = std::ranges::find(enabled, *menu.highlighted);
        if (found != enabled.end()) {
            const std::ptrdiff_t p = found - enabled.begin();
            // The remainder keeps the sign of p + delta, so n is added before the second
            // remainder. With n = 3, p = 0 and delta = -1, -1 % 3 is -1, and adding 3 gives 2, the
            // last entry.
            position = ((p + delta) % n + n) % n;
        }
    }
    set_highlight(menu, enabled[static_cast<std::size_t>(position)]);
}

bool menu_label_starts_with(const std::vector<OverlayMenuItem>& items, char32_t folded, std::size_t index) {
    // Throws std::out_of_range for an index past the end. The character must already have gone
    // through menu_fold: an unfolded A matches no label.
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
    // Covers the rows up to and including the highlight. With Copy, Cut, Paste and the highlight
    // on Cut, the letter c gives start = 2; the first loop finds nothing and this one returns to
    // Copy.
    for (std::size_t i : enabled)
        if (i < start && menu_label_starts_with(menu.items, folded, i)) return set_highlight(menu, i);
}

std::optional<CommandCall> menu_highlighted_command(const OverlayMenu& menu) {
    // Nothing ties the highlight to the items, which can be replaced or disabled after it was set,
    // so range, kind and enabled state are tested on each read.
    if (!menu.highlighted || *menu.highlighted >= menu.items.size()) return std::nullopt;
    const OverlayMenuItem& item = menu.items[*menu.highlighted];
    if (!item.is_entry() || !item.enabled) return std::nullopt;
    return item.command;
}

void close_submenu(OverlayMenu& menu) {
    menu.submenu.reset();
    // Left set, the flag would place the keyboard in a submenu that is gone.
    menu.submenu_focused = false;
}

// ---- Sizes.

namespace {

// Characters, not bytes.
float char_count(std::string_view text) {
    std::size_t count = 0;
    // Steps by the decoded length, which must be at least 1 for the loop to end.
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
                // A 30-character label gives 222 + 48 = 270; a 6-character shortcut adds 42 + 16,
                // making 328, and an icon brings it to 352.
                width = char_count(item.label) * 7.4f + 48;
                if (item.shortcut) width += char_count(*item.shortcut) * 7.0f + 16;
                if (item.icon) width += 24;
                if (opens_submenu(item.command)) width += 20;
                break;
        }
        if (!std::isnan(width)) widest = std::max(widest, width);
    }
    // An empty list or one of separators alone comes out at the minimum.
    return std::clamp(widest, kMenuMinWidth, kMenuMaxWidth);
}

float menu_height(const std::vector<OverlayMenuItem>& items) {
    // Two entries and a separator give 10 + 30 + 30 + 9 = 79.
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
    // Each value is a cross product telling on which side of one triangle edge the pointer lies:
    // last to top, top to bottom, bottom to last.
    const float d1 = (pointer.y - last.y) * (near_x - last.x) - (pointer.x - last.x) * (top.y - last.y);
    const float d2 = -(bottom.y - top.y) * (pointer.x - near_x);
    const float d3 = (pointer.y - bottom.y) * (last.x - near_x) - (last.y - bottom.y) * (pointer.x - near_x);
    // Mixed signs mean outside; zero counts for neither side. With last (0, 50) and a near edge at
    // x = 100 from -15 to 115, pointer (50, 50) gives 3250, 6500, 3250 and is inside, while (0,
    // 80) gives 3000, 13000, -3000 and is outside.
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    return !(negative && positive);
}

OverlayMenuItem menu_entry_with_keys(OverlayMenuItem item, settings::CommandId command,
                                     const settings::EffectiveBindings& bindings) {
    if (!item.is_entry()) return item;
    const std::optional<std::string_view> key = settings::first_key(settings::keys_for_command(bindings, command));
    // Also clears a label the item already carried when the command has no key.
    item.shortcut = key ? std::optional(settings::keystroke_label(*key)) : std::nullopt;
    return item;
}

}  // namespace quillon::app::menus
