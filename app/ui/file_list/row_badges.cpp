/*
 * Builds the small elements around a row's name from what the window already holds: tag cache,
 * knowledge marks, share records and the pending rename. Badges come back empty when they do not
 * apply, so the caller adds just what it gets. For a rename, row_rename_field wraps the shared
 * rename_field with the error text, and confirm_rename_field adds the commit on a press elsewhere.
 * Both field builders read the tab's rename field without a test, so call them only while a rename
 * is pending.
 */
#include "app/ui/file_list/row_badges.h"
#include "app/places/places_record.h"

#include <algorithm>
#include <numbers>

#include "app/browse/browse_record.h"
#include "app/browse/outline/outline.h"
#include "app/files/rename.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/text_field_element.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/tag_ribbons/tag_dots.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/files_host.h"
#include "app/window/panes/outline_host.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::file_list {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;

namespace {

constexpr auto kBadgeTooltipDelay = std::chrono::milliseconds(300);

uikit::Rgba badge_grey(bool dark) {
    return uikit::rgb8(dark ? 0xA29A8C : 0x88806F);
}

// The builder owns its text, because the tooltip is made long after the function that asked for it
// has returned.
uikit::TooltipBuilder tooltip_text(std::string text, settings::Theme look) {
    return [text = std::move(text), look](uikit::App&) { return components::new_tooltip(text, look); };
}

// Whether the knowledge index covers the row: rows read the set of the folder their
// pane shows (the pane being drawn holds the window's current tab); a virtual view's rows
// have none.
bool in_knowledge(const app::window::QuillonWindow& w, const std::string& relative) {
    if (w.browse->virtual_views.contains(w.tab.id)) return false;
    const auto marks = w.browse->row_data.knowledge_marks.find(w.tab.folder);
    // Three cases give no badge: no marks for this folder, marks that are empty, and marks that
    // lack the name.
    return marks != w.browse->row_data.knowledge_marks.end() && marks->second && marks->second->contains(relative);
}

}  // namespace

std::string knowledge_tooltip(const app::window::QuillonWindow& w, const stdfs::path& full, EntryKind kind) {
    const auto under_sibling = std::ranges::any_of(
        w.browse->row_data.sibling_indexed_folders,
        [&](const stdfs::path& folder) { return path_below(full.native(), folder.native()).has_value(); });
    // The sibling test comes first, so a folder below a sibling's indexed folder gets the
    // sibling's text and not the folder's. A link counts as a file here.
    const std::string_view key = under_sibling                  ? "kb_tag_tarnwel"
                                 : kind == EntryKind::directory ? "kb_tag_folder"
                                                                : "kb_tag_file";
    return settings::copy_text(w.catalog, "ai", "in_knowledge") + "\n" + settings::copy_text(w.catalog, "ai", key);
}

std::optional<uikit::Element> row_trailing_element(app::window::QuillonWindow& w, uikit::Window& window,
                                                   const std::string& relative, const stdfs::path& full,
                                                   EntryKind kind) {
    // Worked out before the knowledge test, so that an item outside the index still returns its
    // tags, or nothing when it has none.
    std::optional<uikit::Element> tags =
        tag_ribbons::tag_dots(w.settings, w.catalog, w.places->tag_cache, full, lossy_utf8(relative));
    if (!in_knowledge(w, relative)) return tags;

    const std::string tip = knowledge_tooltip(w, full, kind);
    const uikit::Rgba muted = settings::theme_palette(w.theme).text_muted;
    // One id serves the element, its hover group and its tooltip. It is made from the item's name
    // and not the row number, so it stays with the item when the list is sorted anew.
    const std::string id = "ai-mark-" + lossy_utf8(relative);
    uikit::Box badge;
    // The group ties the inner box to the hover of the whole badge, which lifts the icon's opacity
    // from 0.45 to 0.8.
    badge.id(uikit::ElementId(id))
        .accessible_name(tip)
        .shrink(0)
        .ml(px(6))
        .flex_row()
        .items_center()
        .group(id)
        .child(uikit::Box()
                   .opacity(0.45f)
                   .group_hover(id, [](uikit::StylePatch& s) { s.opacity(0.8f); })
                   .child(components::icon(fs::Icon::Brain, fs::IconWeight::Light, muted, 12)));
    // The tooltip is attached while `badge` is still whole; further down the badge is moved into
    // the row.
    uikit::tooltip(window, badge, uikit::ElementId(id), kBadgeTooltipDelay, tooltip_text(tip, w.theme));
    uikit::Box row;
    row.flex_row().items_center();
    if (tags) row.child(std::move(*tags));
    row.child(std::move(badge));
    return uikit::Element(std::move(row));
}

std::optional<fs::Icon> sharing_badge_icon(const app::window::QuillonWindow& w, const stdfs::path& full) {
    if (places::is_network_share(w.places->shares, full)) return fs::Icon::ShareNetwork;
    if (places::is_cloud_shared(w.places->shares, full)) return fs::Icon::Users;
    return std::nullopt;
}

std::optional<uikit::Element> row_sharing_badge(app::window::QuillonWindow& w, uikit::Window& window,
                                                const stdfs::path& full) {
    const std::optional<fs::Icon> icon = sharing_badge_icon(w, full);
    if (!icon) return std::nullopt;
    // The tooltip is chosen by the icon: what is not ShareNetwork reads as a cloud share, so a
    // third icon in sharing_badge_icon needs a text of its own here.
    const std::string tip = settings::copy_text(w.catalog, "tooltips",
                                                *icon == fs::Icon::ShareNetwork ? "shared_network" : "shared_icloud");
    uikit::Box badge;
    badge.id("shared-tag")
        .shrink(0)
        .accessible_name(tip)
        .child(uikit::Box().opacity(0.75f).child(
            components::icon(*icon, fs::IconWeight::Light, badge_grey(w.theme == settings::Theme::dark), 14)));
    // The element's id is the same in each row, so the tooltip's id adds the path to keep the rows
    // apart.
    uikit::tooltip(window, badge, uikit::ElementId("shared-tag", shown(full)), kBadgeTooltipDelay,
                   tooltip_text(tip, w.theme));
    return uikit::Element(std::move(badge));
}

uikit::Element row_disclosure(app::window::QuillonWindow& w, WindowCx& cx, const std::string& relative,
                              std::string_view name, std::size_t index) {
    // Open folders are known by their path relative to the tab's folder, so two subfolders of the
    // same name open separately. `name` is for the label alone.
    const bool open = w.tab.outline.open_folders.contains(relative);
    const std::string label = settings::fill_placeholder(
        settings::copy_str(w.catalog, "layout", open ? "outline_close" : "outline_open"), "{item}", name);
    uikit::Svg caret =
        components::icon(fs::Icon::CaretDown, fs::IconWeight::Light, badge_grey(w.theme == settings::Theme::dark), 10);
    // A quarter turn counter-clockwise makes the downward caret point right.
    if (!open) caret.transform(-std::numbers::pi_v<float> / 2);
    uikit::Box box;
    box.id(uikit::ElementId("disclosure", index))
        .accessible_name(label)
        .size(px(16))
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(4)
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(caret))
        .on_click([weak = cx.weak_handle(), relative](const uikit::ClickEvent& click, uikit::EventCx& event) {
            // Without this the click would go on to the row, whose own click listener would act on
            // it too.
            event.stop_propagation();
            auto strong = weak.upgrade();
            if (!strong) return;
            event.app().update(*strong, [&](app::window::QuillonWindow& win, WindowCx& wcx) {
                app::window::panes::WindowOutlineHost host(win);
                browse::outline::toggle_outline_folder(host, relative, click);
                if (win.take_redraw()) wcx.notify();
            });
        });
    return uikit::Element(std::move(box));
}

// A row of 32 px gives a field of 24 px; from 36 px on the field stays at 28.
float rename_field_height(float row_height) {
    return std::min(row_height - 8, 28.0f);
}

uikit::Element rename_field(app::window::QuillonWindow& w, WindowCx& cx, uikit::Window& window,
                            const settings::ThemePalette& palette, uikit::Rgba ring, float height, bool shrinks) {
    const scan::RenameField& rename = *w.tab.rename_field;
    const components::TextInput& input = cx.app().read(rename.input);

    uikit::Box field = components::text_input_box(rename.input, input);
    field.flex_row().items_center();
    if (shrinks) field.shrink(1);
    // The margin of -5 px makes up for the 1 px border and 4 px padding, so the text starts where
    // the plain name stood. A left press is kept from the row below, which would otherwise take
    // the placing of the caret for a click of its own.
    field.min_w(px(48))
        .max_w(uikit::frac(1))
        .h(px(height))
        .ml(px(-5))
        .pl(px(4))
        .pr(px(20))
        .rounded(6)
        .border(1)
        .bg(palette.surface)
        .text_color(palette.text)
        .cursor(uikit::CursorStyle::IBeam)
        .child(components::TextFieldElement(cx.app(), rename.input)
                   .selection_color(palette.accent_tint())
                   .show_caret(w.chrome->caret.visible))
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& event) { event.stop_propagation(); });
    // The tab's id goes along because another tab may be the current one when the press comes.
    confirm_rename_field(field, cx.weak_handle(), w.tab.id);
    return components::animate(window, std::move(field), "editor-ring", components::anim::editor_ring.spec,
                               [ring](uikit::Box b, float t) {
                                   // The ring's progress is kept under "editor-ring"; the field keeps its own id.
                                   b.border_color(settings::with_alpha(ring, ring.a * t)).id("rename-field");
                                   return b;
                               });
}

// The cut shows only where the parent limits the width, as the 240 px box in row_rename_field
// does.
uikit::Text rename_error_text(const std::string& error, uikit::Rgba danger) {
    uikit::Text text(error);
    text.font_family("Inter")
        .text_size(rem(0.75f))
        .font_weight(400)
        .line_height(rem(1))
        .text_color(danger)
        .whitespace_nowrap()
        .truncate();
    return text;
}

uikit::Element row_rename_field(app::window::QuillonWindow& w, WindowCx& cx, uikit::Window& window,
                                std::string_view name, const RowContext& context) {
    const scan::RenameField& rename = *w.tab.rename_field;
    // A rename with an error turns the ring to the danger colour as well as showing the text.
    const uikit::Rgba ring = rename.error ? context.danger : context.edge_colour;

    uikit::Box container;
    container.flex_1().min_w(px(0)).flex_row().items_center().gap(rem(0.5f));
    // The font is set on the container for the field; the error text names Inter itself and so
    // does not take it over.
    if (unicode::has_arabic_script(name)) container.font_family("Vazirmatn");
    container.child(rename_field(w, cx, window, context.palette, ring, rename_field_height(context.row_height), true));
    if (rename.error) {
        // The message does not shrink, so in a narrow row the field gives way first, down to its
        // 48 px minimum.
        container.child(uikit::Box()
                            .id("rename-error")
                            .shrink(0)
                            .max_w(px(240))
                            .overflow_hidden()
                            .child(rename_error_text(*rename.error, context.danger)));
    }
    return uikit::Element(std::move(container));
}

uikit::Box& confirm_rename_field(uikit::Box& field, uikit::WeakHandle<app::window::QuillonWindow> window,
                                 std::uint64_t tab) {
    // The handle and the tab id are captured by value, since the listener outlives this call. The
    // handle is weak so that the field does not keep the window alive.
    return field.on_mouse_down_outside([window, tab](const uikit::MouseDownEvent&, uikit::EventCx& ecx) {
        auto strong = window.upgrade();
        if (!strong) return;
        uikit::Window& target = ecx.window();
        ecx.app().update(*strong, [&](app::window::QuillonWindow& w, uikit::Ctx<app::window::QuillonWindow>& cx) {
            // The field of another pane's tab is committed in that tab.
            (void)scan::update_tab(w, tab, [&](scan::TabHost&) {
                // w.tab is the tab given by id while update_tab runs this callback. The test is
                // needed because the rename may already have ended, for instance by Enter.
                if (w.tab.rename_field) files::commit_rename(app::window::hosts::files_host(w).ref(), target);
            });
            if (w.take_redraw()) cx.notify();
        });
    });
}

}  // namespace quillon::app::ui::file_list
