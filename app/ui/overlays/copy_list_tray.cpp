/*
 * Builds the floating copy-list panel from the window's fields, the palette and the text catalog.
 * render_copy_list returns an empty element for a closed or empty list; otherwise it stacks a
 * heading, a scrolling column of rows and a line of buttons, and pins them to the lower right
 * corner. The click handlers don't touch the built elements: they reach the list through
 * files_host, change it and then notify, so the change shows when the tray is next built from the
 * same fields.
 */
#include "app/ui/overlays/copy_list_tray.h"

#include <utility>
#include <vector>

#include "app/files/files_record.h"
#include "app/settings/copy.h"
#include "app/settings/text_shortening.h"
#include "app/ui/components/frame.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/scroll_box.h"
#include "app/ui/components/surfaces.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/utf8.h"
#include "fs/icons.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::overlays {

namespace {

using files::CopyListEntryState;
using uikit::Box;
using uikit::ElementId;
using uikit::px;
using uikit::rem;
using uikit::Text;

// Where the tray sits: at the window's right, just above the status bar.
constexpr float kTrayRight = 12;
constexpr float kTrayBottom = 40;

// The remove button's grey in each look.
constexpr std::uint32_t kRemoveGreyLight = 0x8A8F98;
constexpr std::uint32_t kRemoveGreyDark = 0x9AA0AA;

// Both ids in a row carry the index, so two entries with the same file name in different folders
// don't share an id.
Box entry_row(app::window::QuillonWindow& w, std::size_t index, const std::filesystem::path& path,
              const settings::ThemePalette& palette, TrayCx& cx) {
    // Null leaves gone false: the row is drawn at full strength and its kind is guessed from its
    // name.
    const CopyListEntryState* found = files::entry_state(app::window::hosts::files_host(w).ref(), path);
    const bool gone = found && *found == CopyListEntryState::gone;
    const std::string name = lossy_utf8(last_path_name(path.native()));

    Box row;
    row.id(ElementId("copy-list-item", index))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .h(px(40))
        .padding_x(rem(0.5f))
        .rounded(6)
        .accessible_name(name);
    if (gone) row.opacity(0.4f);

    const EntryKind kind = tray_entry_is_folder(path, found) ? EntryKind::directory : EntryKind::file;
    if (std::shared_ptr<const uikit::Image> picture =
            components::themed_icon(w.chrome->icons, w.theme, fs::icon_for_path(path.native(), kind), false)) {
        uikit::Img image(std::move(picture));
        image.size(px(18)).object_fit(uikit::ObjectFit::Contain);
        row.child(std::move(image));
    }

    Text title(name);
    title.truncate().text_size(rem(0.8125f)).line_height(rem(1.125f)).text_color(palette.text);
    // A gone entry shows the catalog's word in place of its folder. The line stays empty for a
    // path without a parent, such as "notes.txt", and for a root, since the parent of "/" is "/"
    // itself.
    Text where(gone ? settings::copy_text(w.catalog, "copy_list", "gone")
                    : (path.has_parent_path() && path.parent_path() != path
                           ? settings::tilde_path(path.parent_path(), w.home)
                           : std::string()));
    where.truncate().text_size(rem(0.75f)).line_height(rem(1)).text_color(palette.text_muted);
    Box lines;
    // The zero basis and zero minimum width let this column get narrower than its text, so a long
    // name is truncated instead of pushing the remove button out of the row.
    lines.flex_col().grow(1).shrink(1).basis(px(0)).min_w(px(0)).child(std::move(title)).child(std::move(where));
    row.child(std::move(lines));

    const std::string remove_label = settings::copy_text(w.catalog, "copy_list", "remove");
    const uikit::Rgba grey = uikit::rgb8(w.theme == settings::Theme::dark ? kRemoveGreyDark : kRemoveGreyLight);
    const uikit::Rgba hover = palette.surface_hover();
    Box remove;
    remove.id(ElementId("copy-list-remove", index))
        .role(uikit::Role::Button)
        .accessible_name(remove_label)
        .size(px(20))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(4)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::StylePatch& s) { s.bg(hover); })
        .child(components::icon(fs::Icon::X, fs::IconWeight::Light, grey, 14))
        .on_click(cx.listener(
            [path](app::window::QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx&, TrayCx& wcx) {
                // The handler holds its own copy of the path, not the index: the list may change
                // between this build and the click, and the index could then name another entry.
                files::remove_from_copy_list(app::window::hosts::files_host(win).ref(), path);
                wcx.notify();
            }));
    row.child(std::move(remove));
    return row;
}

}  // namespace

bool tray_entry_is_folder(const std::filesystem::path& path, const CopyListEntryState* found) {
    // The gone state no longer tells file from folder, so such an entry is judged by name, as one
    // without a state is.
    if (found && *found != CopyListEntryState::gone) return *found == CopyListEntryState::folder;
    const std::string_view name = last_path_name(path.native());
    // The last dot of ".." is at position 1, so the test below would take it for a file.
    if (name == "..") return true;
    const std::size_t dot = name.rfind('.');
    // "photos" has no dot and ".config" has its last one at 0, so both count as folders; "a.txt"
    // has it at 1 and counts as a file, as does "notes." with it at 5.
    return dot == std::string_view::npos || dot == 0;
}

Box tray_button(const settings::ThemePalette& palette, std::string id, std::string label, bool primary) {
    // Worked out here and captured by value, because the hover handler outlives this call and must
    // not hold on to the palette reference.
    const uikit::Rgba hover = primary ? palette.accent_focus() : palette.surface_hover();
    Box button;
    button.id(ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .padding_x(rem(0.75f))
        .padding_y(rem(0.25f))
        .rounded(6)
        .text_size(rem(0.8125f))
        .line_height(rem(1.25f))
        .font_weight(500)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([hover](uikit::StylePatch& s) { s.bg(hover); });
    if (primary)
        button.bg(palette.accent_solid).text_color(palette.background);
    else
        button.bg(palette.surface_raised).text_color(palette.text);
    button.child(Text(std::move(label)));
    return button;
}

uikit::Element render_copy_list(app::window::QuillonWindow& w, const settings::ThemePalette& palette,
                                uikit::Window& window, TrayCx& cx) {
    if (!w.files->copy_list.open || w.files->copy_list.items.empty()) return {};

    Text heading(settings::copy_text(w.catalog, "copy_list", "title"));
    heading.padding_x(rem(0.5f))
        .pb(rem(0.25f))
        .text_size(rem(0.6875f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(palette.text_muted);

    Box content;
    content.flex_col().gap(rem(0.125f)).font_family("Inter").font_fallbacks({"Vazirmatn"}).text_color(palette.text);
    for (std::size_t i = 0; i < w.files->copy_list.items.size(); ++i)
        content.child(entry_row(w, i, w.files->copy_list.items[i], palette, cx));
    components::ScrollBox rows("copy-list-rows", w.files->copy_list.scroll, std::move(content));
    // With no minimum height the rows give way and scroll once the tray reaches its maximum
    // height, while the button row, which may not shrink, stays whole.
    rows.shrink(1).min_h(px(0));

    // Makes the click handler for both paste buttons: true moves the entries, false copies them.
    // The flag is captured by value since the click comes after this function has returned.
    auto paste = [](bool move) {
        return [move](app::window::QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx&, TrayCx& wcx) {
            files::paste_copy_list(app::window::hosts::files_host(win).ref(), move);
            wcx.notify();
        };
    };
    Box clear = tray_button(palette, "copy-list-clear", settings::copy_text(w.catalog, "copy_list", "clear"), false);
    clear.on_click(
        cx.listener([](app::window::QuillonWindow& win, const uikit::ClickEvent&, uikit::EventCx&, TrayCx& wcx) {
            files::clear_copy_list(app::window::hosts::files_host(win).ref());
            wcx.notify();
        }));
    Box move = tray_button(palette, "copy-list-move", settings::copy_text(w.catalog, "copy_list", "move_here"), false);
    move.on_click(cx.listener(paste(true)));
    Box copy = tray_button(palette, "copy-list-copy", settings::copy_text(w.catalog, "copy_list", "copy_here"), true);
    copy.on_click(cx.listener(paste(false)));
    Box buttons;
    buttons.flex_row()
        .justify_end()
        .gap(rem(0.5f))
        .pt(rem(0.5f))
        .shrink_0()
        .child(std::move(clear))
        .child(std::move(move))
        .child(std::move(copy));

    Box tray;
    tray.id("copy-list-tray")
        .flex_col()
        .w(px(kCopyListTrayWidth))
        .max_h(px(kCopyListTrayMaxHeight))
        .overflow_hidden()
        .p(rem(0.5f))
        .font_family("Inter")
        .font_fallbacks({"Vazirmatn"})
        .bg(palette.surface)
        .border(1)
        .border_color(palette.border)
        .rounded(8)
        .shadow(components::large_shadow())
        .child(std::move(heading))
        .child(std::move(rows))
        .child(std::move(buttons));

    // The offsets are added to the window frame's own insets: with insets of 10 the tray sits 22
    // from the right edge and 50 from the bottom.
    const uikit::Edges<float> insets = components::frame_insets(window.decorations());
    Box wrapper;
    wrapper.id("copy-list-tray-frame")
        .absolute()
        .right(px(insets.right + kTrayRight))
        .bottom(px(insets.bottom + kTrayBottom))
        .occlude()
        .child(std::move(tray));
    // The full-size cover gives the absolutely placed wrapper the whole area to be placed in. Only
    // the wrapper occludes, so the cover itself doesn't claim the rest of the window.
    Box cover;
    cover.size_full().child(std::move(wrapper));
    return cover;
}

}  // namespace quillon::app::ui::overlays
