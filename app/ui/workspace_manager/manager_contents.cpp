/*
 * Draws a workspace's items as rows inside a box that accepts dropped items and files.
 * `contents_item` turns each path into display text and an icon by looking at the path alone,
 * `item_row` lays that out, and `remove_button` adds the control at the row's end. Element ids and
 * the hover group use the row's index, while the click handlers are given the path. Whether an
 * item is missing is looked up in the manager's state and passed down, and it changes the row's
 * text, icon and opacity.
 */
#include "app/ui/workspace_manager/manager_contents.h"

#include <chrono>
#include <utility>

#include "app/places/workspace_manager.h"
#include "app/places/workspaces.h"
#include "app/scan/drags.h"
#include "app/settings/copy.h"
#include "app/settings/format.h"
#include "app/settings/settings_ops.h"
#include "app/settings/text_shortening.h"
#include "app/settings/theme.h"
#include "app/ui/components/drag_feedback.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/workspace_manager/manager_editor.h"
#include "app/window/hosts/places_host.h"
#include "app/window/shared_closures.h"
#include "core/entry.h"
#include "core/utf8.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_manager {

namespace {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

// Bounds the rows built for one frame, however many items the workspace holds.
constexpr std::size_t kShownItems = 50;
constexpr std::size_t kFolderLimit = 40;
constexpr float kMissingOpacity = 0.55f;
constexpr auto kTooltipDelay = std::chrono::milliseconds(300);

// The button reveals itself through the hover group its row declares, so the group name here and
// in `item_row` must be built the same way; if they differ, the button stays invisible. Its own
// hover only adds the fill.
uikit::Box remove_button(const settings::CopyCatalog& catalog, settings::Theme theme, std::size_t index,
                         const stdfs::path& item, const settings::ThemePalette& palette, uikit::Window& window,
                         WindowCx& cx) {
    std::string label = settings::copy_text(catalog, "workspaces", "contents_remove");
    const uikit::ElementId id("manager-item-remove", index);
    uikit::Box button;
    button.id(id)
        .role(uikit::Role::Button)
        .accessible_name(label)
        .size(px(24))
        .shrink_0()
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        // Hidden, not left out: the row keeps its layout whether or not it is hovered.
        .opacity(0)
        .group_hover("manager-item-" + std::to_string(index), [](uikit::StylePatch& p) { p.opacity(1); })
        .hover([fill = palette.border](uikit::StylePatch& p) { p.bg(fill); })
        .on_click(places::manager_item_remove_click(app::window::hosts::places_link(cx), item))
        .child(components::icon(fs::Icon::X, fs::IconWeight::Regular, palette.text_muted, 12));
    uikit::tooltip(window, button, id, kTooltipDelay, components::tooltip_builder(std::move(label), theme));
    return button;
}

// The name takes the width it needs and is cut when space runs out. The folder grows from a zero
// basis into what is left, which pushes the remove button to the right edge.
uikit::Box item_row(const settings::CopyCatalog& catalog, settings::Theme theme, const stdfs::path& home,
                    std::size_t index, const stdfs::path& item, bool missing, const settings::ThemePalette& palette,
                    uikit::Window& window, WindowCx& cx) {
    const ContentsItem shown = contents_item(item, home, missing);
    uikit::Box name;
    name.min_w(px(0))
        .overflow_hidden()
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .child(uikit::Text(shown.name).whitespace_nowrap().truncate());
    uikit::Box folder;
    folder.grow(1)
        .shrink(1)
        .basis(px(0))
        .min_w(px(0))
        .overflow_hidden()
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .text_color(palette.text_muted)
        .child(uikit::Text(missing ? settings::copy_text(catalog, "workspaces", "contents_missing") : shown.folder)
                   .whitespace_nowrap()
                   .truncate());
    uikit::Box row;
    row.id(uikit::ElementId("manager-item", index))
        .group("manager-item-" + std::to_string(index))
        .role(uikit::Role::Button)
        .accessible_name(shown.name)
        .h(px(34))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.surface_hover()](uikit::StylePatch& p) { p.bg(fill); })
        .on_click(places::manager_item_click(app::window::hosts::places_link(cx), item))
        .child(components::kind_icon(theme, shown.icon, false, 16))
        .child(std::move(name))
        .child(std::move(folder))
        .child(remove_button(catalog, theme, index, item, palette, window, cx));
    // Applied to the whole row, so the icon, both texts and the remove button fade together.
    if (missing) row.opacity(kMissingOpacity);
    return row;
}

}  // namespace

// With home "/home/u", the path "/home/u/notes.txt" gives the name "notes.txt", the folder "~" and
// a file's icon. The root "/" has no last component, so its name is the whole path and its folder
// stays empty. Nothing here asks the disk, so a wrong guess about the kind affects just the icon
// and the flag.
ContentsItem contents_item(const stdfs::path& item, const stdfs::path& home, bool missing) {
    ContentsItem shown;
    const stdfs::path last = item.filename();
    // `filename()` is empty for the root and also for a path that ends in a slash; in both cases
    // the whole path serves as the name.
    const bool plain = !last.empty() && last != "." && last != "..";
    // A POSIX path is raw bytes and need not be valid UTF-8, so it is converted before it is
    // shown.
    shown.name = lossy_utf8(plain ? last.native() : item.native());
    // The home prefix is shortened before the cut, so the limit of 40 applies to the "~" form.
    if (item.has_relative_path())
        shown.folder = settings::middle_ellipsis(settings::tilde_path(item.parent_path(), home), kFolderLimit);
    // The search starts at index 1, so the leading dot of ".config" doesn't count and it passes
    // for a folder, as does "Makefile"; a folder called "site.old" passes for a file. A missing
    // item counts as a file whatever its name. For an empty name the search simply finds nothing.
    shown.looks_like_file = missing || shown.name.find('.', 1) != std::string::npos;
    shown.icon = fs::icon_for_path(shown.name, shown.looks_like_file ? EntryKind::file : EntryKind::directory);
    return shown;
}

// The drop handlers sit on the outer box, not on the rows, so an empty workspace takes drops too.
// The finished box is wrapped by `manager_section`, which gives it the section's title.
uikit::Box render_manager_contents(const settings::CopyCatalog& catalog, settings::Theme theme, const stdfs::path& home,
                                   const places::WorkspaceManagerState& m, const places::Workspace& workspace,
                                   const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx) {
    uikit::Box column;
    column.flex_col();
    if (workspace.items.empty()) {
        // One string is used twice: the accessible name is set earlier in the chain, and the text
        // at the end takes it by move. Swapping the two would leave the name with a moved-from
        // string.
        std::string hint = settings::copy_text(catalog, "workspaces", "contents_empty");
        column.child(uikit::Box()
                         .id("manager-contents-empty")
                         .role(uikit::Role::Text)
                         .accessible_name(hint)
                         .padding_y(rem(1.25f))
                         .padding_x(rem(1))
                         .flex_row()
                         .justify_center()
                         .items_center()
                         .text_align(uikit::TextAlign::Center)
                         .text_size(rem(0.8125f))
                         .font_weight(400)
                         .line_height(rem(1.125f))
                         .text_color(palette.text_muted)
                         .child(uikit::Text(std::move(hint))));
    }
    const std::size_t shown = std::min(workspace.items.size(), kShownItems);
    for (std::size_t i = 0; i < shown; ++i) {
        const stdfs::path& item = workspace.items[i];
        // The index gives the row its ids, so after a removal the following items take over the
        // ids of the rows before them.
        column.child(item_row(catalog, theme, home, i, item, m.missing.contains(item), palette, window, cx));
    }
    // Exactly 50 items show no extra line; 53 items show rows 0 to 49 and a count of 3. The test
    // also keeps the unsigned subtraction from wrapping round.
    if (workspace.items.size() > kShownItems) {
        std::string more = settings::fill_placeholder(settings::copy_text(catalog, "peek", "more"), "{count}",
                                                      settings::format_count(workspace.items.size() - kShownItems));
        column.child(uikit::Box()
                         .id("manager-contents-more")
                         .role(uikit::Role::Text)
                         .accessible_name(more)
                         .padding_x(rem(0.5f))
                         .padding_y(rem(0.25f))
                         .text_size(rem(0.75f))
                         .font_weight(400)
                         .line_height(rem(1))
                         .text_color(palette.text_muted)
                         .child(uikit::Text(std::move(more))));
    }

    uikit::Box box;
    box.id("manager-contents").rounded(8).border(1).border_color(palette.border).p(rem(0.25f)).child(std::move(column));
    // A local copy of the accent, made slightly see-through for the drop outline; the palette's
    // own colour is untouched.
    uikit::Rgba edge = palette.accent_text();
    edge.a = 0.7f;
    // Names the same two payload types as the `on_drop` calls below. Keep them in step, so that
    // the box lights up for just what it accepts.
    components::highlight_drops<scan::DraggedItems, uikit::ExternalPaths>(
        box, components::DropLook::contents_list(edge, palette.accent_text()));
    // Both handlers carry the workspace's id, so a drop goes to the workspace this box was drawn
    // for.
    box.on_drop<scan::DraggedItems>(places::manager_items_drop(app::window::hosts::places_link(cx), workspace.id))
        .on_drop<uikit::ExternalPaths>(places::manager_files_drop(app::window::hosts::places_link(cx), workspace.id));
    return manager_section(settings::copy_text(catalog, "workspaces", "contents"), palette,
                           uikit::Element(std::move(box)));
}

}  // namespace quillon::app::ui::workspace_manager
