/*
 * Builds one sidebar row as an element tree from a spec, and the text field that stands in for the
 * name during a rename. A row is laid out left to right as icon slot, name or field, trailing
 * text, badge and eject button, and the optional parts appear only when the spec holds them.
 * Listeners are attached last: they filter the mouse button, stop the event where the row or what
 * lies around it must not react too, and pass it to the listeners made by the sidebar's shared
 * factories. The spec is taken by value and partly moved out while the row is built, so the order
 * of the steps matters.
 */
#include "app/ui/sidebar/sidebar_row.h"

#include <chrono>
#include <filesystem>
#include <utility>
#include <variant>
#include <vector>

#include "app/scan/drags.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/surfaces.h"
#include "app/ui/components/text_field_element.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/sidebar/sidebar_pieces.h"
#include "uikit/element/image.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/input/drag.h"

namespace quillon::app::ui::sidebar {
namespace {

using namespace std::chrono_literals;
using uikit::px;
using uikit::rem;

// Shared by the row's own tooltip and the eject button's, so both appear after the same wait.
constexpr auto kTooltipDelay = 300ms;

// Shows the input's text in a bordered box that takes the label's place. A press inside stays in
// the field, while a press outside goes to the listener that commits the rename.
uikit::Element name_field(const RowRename& rename, const settings::ThemePalette& palette, bool dark, bool workspace,
                          uikit::Window& window, WindowCx& cx) {
    const components::TextInput& input = cx.app().read(rename.input);
    // A workspace name is never refused on the spot, so its ring is never red.
    const uikit::Rgba ring = rename.error && !workspace ? rename_error_ring(dark) : palette.accent_alt();

    uikit::Box field = components::text_input_box(rename.input, input);
    // The left margin, border and padding cancel out (-5 + 1 + 4 = 0 px), so the edited text
    // starts where the plain label did and does not jump when a rename begins.
    field.flex_row()
        .items_center()
        .shrink(1)
        .min_w(px(48))
        .max_w(uikit::frac(1))
        .h(px(24))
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
                   .show_caret(rename.caret))
        // A press in the field neither opens nor drags the row.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); })
        .on_mouse_down_outside(name_field_outside_listener(cx));
    // The border fades in by scaling the ring's own alpha: a ring of alpha 0.8 at progress 0.5 is
    // drawn at 0.4. Multiplying rather than replacing the alpha keeps a translucent accent
    // translucent at the end.
    return components::animate(window, std::move(field), "editor-ring", components::anim::editor_ring.spec,
                               [ring](uikit::Box b, float t) {
                                   // The ring's progress is kept under "editor-ring"; the field keeps its own id.
                                   b.border_color(settings::with_alpha(ring, ring.a * t)).id("sidebar-name-field");
                                   return b;
                               });
}

}  // namespace

// The danger colour of the given look, used by name_field for a place name that is refused.
uikit::Rgba rename_error_ring(bool dark) {
    return settings::extended_palette(dark).danger;
}

uikit::Element sidebar_row(SidebarRowSpec spec, const settings::ThemePalette& palette, bool dark, RowOpen open,
                           uikit::Window& window, WindowCx& cx) {
    // The eject button's group_hover refers to this name. It contains the row's key, so hovering
    // one row does not reveal the button of another.
    const std::string group = "row-" + spec.key;
    // Read here because `open` is moved into the click listener further down.
    const bool workspace = std::holds_alternative<OpenWorkspace>(open);

    uikit::Box row;
    row.id(uikit::ElementId(spec.key))
        .group(group)
        .accessible_name(spec.accessible_name)
        .flex_row()
        .items_center()
        .h(rem(2))
        .padding_x(rem(0.75f))
        .gap(rem(0.5f))
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .rounded(6)
        .overflow_hidden()
        .cursor(uikit::CursorStyle::PointingHand);
    if (spec.current) row.bg(palette.accent_tint());
    // The fill is copied into the closure, since `palette` is only a reference and the closure may
    // run after this call has returned.
    row.hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); });

    // The icon slot.
    uikit::Box slot;
    // The slot has a fixed size and is added even when the spec has neither image nor icon, so
    // names line up across rows.
    slot.size(px(kIconSlot)).shrink_0().flex_row().items_center().justify_center();
    if (spec.image) slot.child(uikit::Img(spec.image).size(px(spec.small_image ? 16 : 20)));
    if (spec.icon) slot.child(std::move(*spec.icon));
    row.child(std::move(slot));

    // The name, or the name field.
    uikit::Box name;
    // The zero minimum width lets the name shrink below its text's width; without it a long label
    // would push the trailing parts out instead of being truncated.
    name.id("row-name").flex_1().min_w(px(0)).flex_row().items_center();
    if (spec.rename) {
        name.child(name_field(*spec.rename, palette, dark, workspace, window, cx));
    } else {
        uikit::Text label(spec.label);
        label.whitespace_nowrap().truncate().min_w(px(0));
        // Clipping is set only for the label. The rename field reaches 5 px to the left of this
        // box and would lose its edge if it were clipped here.
        name.overflow_hidden().child(std::move(label));
    }
    row.child(std::move(name));

    if (spec.trailing) {
        uikit::Text trailing(*spec.trailing);
        // Tabular figures give digits equal widths, so a changing count does not shift sideways.
        trailing.font_family("Inter")
            .text_size(rem(0.75f))
            .font_weight(400)
            .line_height(rem(1))
            .text_color(palette.text_muted)
            .font_features(components::tabular_figures());
        row.child(uikit::Box().id("row-trailing").shrink_0().child(std::move(trailing)));
    }
    if (spec.badge) {
        uikit::Text badge(*spec.badge);
        badge.font_family("Inter").text_size(rem(0.75f)).font_weight(400).line_height(rem(1));
        row.child(uikit::Box()
                      .id("row-badge")
                      .shrink_0()
                      .padding_x(rem(0.5f))
                      .rounded(6)
                      .border(1)
                      .border_color(palette.border_strong)
                      .text_color(palette.accent_alt())
                      .child(std::move(badge)));
    }
    // The button is hidden through opacity, not left out, so it keeps its 20 px and the name does
    // not reflow when the pointer enters the row.
    if (spec.eject) {
        RowEject& eject = *spec.eject;
        uikit::Box button;
        button.id("eject")
            .role(uikit::Role::Button)
            .accessible_name(eject.tooltip)
            .size(px(20))
            .shrink_0()
            .flex_row()
            .items_center()
            .justify_center()
            .rounded(6)
            .opacity(0)
            .group_hover(group, [](uikit::StylePatch& s) { s.opacity(1); })
            .hover([bg = palette.accent_tint_soft](uikit::StylePatch& s) { s.bg(bg); })
            .child(std::move(eject.icon))
            .on_click([listener = eject_listener(eject.path, cx)](const uikit::ClickEvent& click,
                                                                  uikit::EventCx& ecx) mutable {
                // Tested before the event is stopped, so a click of another button still travels
                // on. A left click ends here; otherwise it would also reach the row and open the
                // volume being ejected.
                if (click.button != uikit::MouseButton::Left) return;
                ecx.stop_propagation();
                listener(click, ecx);
            });
        // Attached while `button` is still owned here, as it is moved into the row next. The tip's
        // id includes the row's key to keep it distinct between rows.
        uikit::tooltip(
            window, button, uikit::ElementId("eject-tip", spec.key), kTooltipDelay,
            components::tooltip_builder(eject.tooltip, dark ? settings::Theme::dark : settings::Theme::light));
        row.child(std::move(button));
    }

    if (spec.tooltip)
        uikit::tooltip(
            window, row, uikit::ElementId("row-tip", spec.key), kTooltipDelay,
            components::tooltip_builder(*spec.tooltip, dark ? settings::Theme::dark : settings::Theme::light));

    // With an empty menu no listener is attached, and a right press passes through the row
    // unhandled.
    if (!spec.menu.empty()) {
        row.on_mouse_down(uikit::MouseButton::Right,
                          [listener = row_menu_listener(std::move(spec.menu), cx)](const uikit::MouseDownEvent& press,
                                                                                   uikit::EventCx& ecx) mutable {
                              ecx.stop_propagation();
                              listener(press, ecx);
                          });
    }
    if (spec.new_tab_folder) {
        row.on_mouse_down(uikit::MouseButton::Middle,
                          [listener = row_new_tab_listener(*spec.new_tab_folder, cx)](
                              const uikit::MouseDownEvent& press, uikit::EventCx& ecx) mutable {
                              ecx.stop_propagation();
                              listener(press, ecx);
                          });
    }
    // During a rename the row has no click listener, so clicking beside the field does not open
    // it.
    if (!spec.rename) {
        row.on_click([listener = row_open_listener(std::move(open), cx)](const uikit::ClickEvent& click,
                                                                         uikit::EventCx& ecx) mutable {
            if (click.button == uikit::MouseButton::Left) listener(click, ecx);
        });
    }
    // Each drop handler below owns a separate listener for the same folder, because a listener is
    // moved into its closure and cannot be shared.
    if (spec.drop_folder) {
        const auto look = [fill = palette.accent_tint()](uikit::StylePatch& s) { s.bg(fill); };
        row.drag_over<scan::DraggedItems>(look);
        row.drag_over<uikit::ExternalPaths>(look);
        row.on_drop<scan::DraggedItems>(
            [drop = row_drop_listener(*spec.drop_folder, cx)](const scan::DraggedItems& items, uikit::Modifiers held,
                                                              uikit::EventCx& ecx) mutable {
                ecx.stop_propagation();
                // The dragged list is held by pointer; a null one becomes an empty list, so the
                // drop listener always receives a valid vector.
                const std::vector<std::filesystem::path> paths =
                    items.items ? *items.items : std::vector<std::filesystem::path>{};
                drop(paths, held, ecx);
            });
        // Files from outside the app are accepted only when the spec asks for it; items dragged
        // within the app need just the folder.
        if (spec.outside_files_too)
            row.on_drop<uikit::ExternalPaths>(
                [drop = row_drop_listener(*spec.drop_folder, cx)](const uikit::ExternalPaths& dropped,
                                                                  uikit::Modifiers held, uikit::EventCx& ecx) mutable {
                    ecx.stop_propagation();
                    drop(dropped.paths, held, ecx);
                });
    }
    return row;
}

}  // namespace quillon::app::ui::sidebar
