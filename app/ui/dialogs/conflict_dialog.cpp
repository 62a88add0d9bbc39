/*
 * Draws the panel that asks what to do when an arriving item meets an existing one. The prompt
 * supplies the finished facts lines and the tick's state, and the serial identifies the question
 * being shown. Each button and the tick row is wired through conflict_control with an action that
 * carries this serial to answer_conflict, stop_conflict or toggle_conflict_for_all. Drawing
 * changes nothing itself; the effect of a click comes from those calls on the files host.
 */
#include "app/ui/dialogs/conflict_dialog.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/files/conflicts.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/dialogs/host.h"
#include "app/window/fwd.h"
#include "app/window/hosts/files_host.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {

namespace {

using fs::ConflictChoice;
using uikit::px;
using uikit::rem;
using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

// These sizes are in pixels, while text and spacing below use rem, so the panel and the label
// column keep their width when the text size changes.
constexpr float kPanelWidth = 480;
constexpr float kLabelColumn = 110;
constexpr float kTickBox = 14;

std::string text(const settings::CopyCatalog& catalog, std::string_view key) {
    return settings::copy_text(catalog, "conflict", key);
}

// Small text: the facts rows, the note and the tick's label.
uikit::Box& small_text(uikit::Box& box) {
    // Styles the caller's box in place and returns a reference to that same box, so the result
    // must not outlive it.
    box.text_size(rem(0.75f)).font_weight(400).line_height(rem(1));
    return box;
}

// One row of the facts block: its label in a fixed column, then the facts line.
uikit::Box conflict_side_row(std::string label, std::string facts, const settings::ExtendedPalette& palette) {
    uikit::Box label_box;
    label_box.w(px(kLabelColumn)).shrink_0().text_color(palette.text_muted).child(uikit::Text(std::move(label)));
    uikit::Box facts_box;
    // The zero minimum width lets the facts column become narrower than its text, so a long line
    // does not push the row beyond the panel.
    facts_box.min_w(px(0)).text_color(palette.text).child(uikit::Text(std::move(facts)));
    uikit::Box row;
    row.flex_row().child(std::move(label_box)).child(std::move(facts_box));
    // The explicit move is needed: small_text returns an lvalue reference, so the compiler would
    // not move the local row out by itself.
    return std::move(small_text(row));
}

using ConflictAction = std::function<void(app::window::QuillonWindow&)>;

// The answer `choice` to the question shown under `serial`, and nothing once the slot
// holds another.
ConflictAction answering(std::uint64_t serial, ConflictChoice choice) {
    // Both values are captured by copy, so the action does not depend on the prompt that was
    // drawn. The files host is looked up from the window when the action runs.
    return [serial, choice](app::window::QuillonWindow& w) {
        files::answer_conflict(app::window::hosts::files_host(w).ref(), serial, choice);
    };
}

// Returns a button that looks finished but does nothing yet; the caller attaches the action with
// conflict_control.
uikit::Box dialog_button(std::string_view id, std::string label, bool primary, bool destructive, bool dark,
                         const settings::ExtendedPalette& palette) {
    uikit::Box button;
    button.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .accessible_name(label)
        .h(rem(2))
        .padding_x(rem(0.75f))
        .flex_row()
        .items_center()
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f));
    // Primary is tested first, so the destructive flag has no effect on a primary button. Such a
    // button has a solid fill and only fades on hover.
    if (primary) {
        button.bg(palette.accent_solid).text_color(palette.background).hover([](uikit::StylePatch& p) {
            p.opacity(0.9f);
        });
    } else {
        // A destructive button differs from an ordinary one only in its label colour, which has
        // separate values for the dark and light themes. Border and hover fill are the same.
        const uikit::Rgba label_colour =
            destructive ? (dark ? uikit::rgb8(0xC97B6B) : uikit::rgb8(0xB05543)) : palette.text;
        button.border(1)
            .border_color(palette.border)
            .text_color(label_colour)
            .hover([fill = palette.surface_raised](uikit::StylePatch& p) { p.bg(fill); });
    }
    button.child(uikit::Text(std::move(label)));
    return button;
}

uikit::Box tick_row(bool ticked, std::uint64_t serial, const settings::CopyCatalog& catalog,
                    const settings::ExtendedPalette& palette, WindowCx& cx) {
    uikit::Box box;
    box.id("conflict-for-all-box")
        .size(px(kTickBox))
        .shrink_0()
        .border(1)
        .rounded(4)
        .flex_row()
        .items_center()
        .justify_center();
    // The tick icon exists only in the ticked state, drawn in the background colour so that it
    // shows against the accent fill. The box has a fixed size and does not shift when the icon
    // comes or goes.
    if (ticked)
        box.border_color(palette.accent_solid)
            .bg(palette.accent_solid)
            .child(components::icon(fs::Icon::Check, fs::IconWeight::Regular, palette.background, 10));
    else
        box.border_color(palette.border).bg(palette.background);
    uikit::Box label;
    label.text_color(palette.text).child(uikit::Text(text(catalog, "for_all")));
    uikit::Box row;
    row.id("conflict-for-all")
        .role(uikit::Role::Button)
        .accessible_name(text(catalog, "for_all"))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(box))
        .child(std::move(small_text(label)));
    // The action sits on the whole row, so a click on the label toggles as well as one on the box.
    // It asks for a toggle and does not pass the new value, which leaves the state with the files
    // host.
    conflict_control(row, serial, cx, [serial](app::window::QuillonWindow& w) {
        files::toggle_conflict_for_all(app::window::hosts::files_host(w).ref(), serial);
    });
    return row;
}

// A component of a path as text, or empty when it has none.
std::string component_text(std::string_view name) {
    // A lone ".." names no item, so it becomes empty text; other names are converted with invalid
    // UTF-8 replaced.
    return name == ".." ? std::string() : lossy_utf8(name);
}

}  // namespace

uikit::Element render_conflict_dialog(const app::window::ConflictPrompt& prompt, std::uint64_t serial,
                                      const settings::CopyCatalog& catalog, bool dark, WindowCx& cx) {
    const settings::ExtendedPalette palette = settings::extended_palette(dark);
    const files::ConflictRequest& request = prompt.request;

    // Both names come from the existing item's path: for "/home/docs/a.txt" the item is "a.txt"
    // and the place is "docs".
    std::string title = text(catalog, "title");
    title = settings::fill_placeholder(std::move(title), "{item}",
                                       component_text(last_path_name(request.existing.native())));
    title = settings::fill_placeholder(std::move(title), "{place}",
                                       component_text(last_path_name(request.existing.parent_path().native())));

    uikit::Box heading;
    heading.id("conflict-title")
        .text_size(rem(0.875f))
        .font_weight(600)
        .line_height(rem(1.25f))
        .text_color(palette.text)
        .child(uikit::Text(title));

    uikit::Box facts;
    facts.id("conflict-facts")
        .flex_col()
        .gap(rem(0.25f))
        .child(conflict_side_row(text(catalog, "new_item"), prompt.arriving_line, palette))
        .child(conflict_side_row(text(catalog, "existing_item"), prompt.existing_line, palette));

    uikit::Box note;
    note.id("conflict-note").text_color(palette.text_muted).child(uikit::Text(text(catalog, "replace_note")));

    uikit::Box buttons;
    buttons.id("conflict-buttons").flex_row().justify_end().gap(rem(0.5f)).pt(rem(0.25f));
    // Makes, wires and appends one button, so the order of the calls below is the order from left
    // to right. The lambda captures by reference, which is fine because it is used only within
    // this function; the action it passes on holds its own copies.
    const auto button = [&](std::string_view id, std::string_view label, bool primary, bool destructive,
                            ConflictAction action) {
        uikit::Box made = dialog_button(id, text(catalog, label), primary, destructive, dark, palette);
        // The action has to be attached before the next line moves the button into the row.
        conflict_control(made, serial, cx, std::move(action));
        buttons.child(std::move(made));
    };
    // Stop is not one of the choices given to answer_conflict: it has its own call and so does not
    // go through answering.
    button("stop", "stop", false, false, [serial](app::window::QuillonWindow& w) {
        files::stop_conflict(app::window::hosts::files_host(w).ref(), serial);
    });
    button("replace", "replace", false, true, answering(serial, ConflictChoice::Replace));
    button("skip", "skip", false, false, answering(serial, ConflictChoice::Skip));
    // Merging is offered only when both sides are folders. If either one is a file, the row has
    // four buttons instead of five.
    if (request.arriving_is_folder && request.existing_is_folder)
        button("merge", "merge", false, false, answering(serial, ConflictChoice::Merge));
    // Keep both is the one primary button, so the emphasis lies on a choice other than the
    // destructive Replace.
    button("keep-both", "keep_both", true, false, answering(serial, ConflictChoice::KeepBoth));

    // The parts are moved in from top to bottom, and the title is read for the accessible name
    // only after the heading has taken its copy. small_text is applied to facts and note at this
    // point, so their text size is set here and not where they are built.
    uikit::Box panel;
    panel.id("conflict-dialog")
        .role(uikit::Role::Dialog)
        .accessible_name(title)
        .flex_col()
        .w(px(kPanelWidth))
        .p(rem(1.25f))
        .gap(rem(0.75f))
        .rounded(12)
        .border(1)
        .border_color(palette.border)
        .bg(dark ? uikit::rgb8(0x34312B) : uikit::rgb8(0xFFFDFA))
        .font_family("Inter")
        .child(std::move(heading))
        .child(std::move(small_text(facts)))
        .child(std::move(small_text(note)))
        .child(tick_row(prompt.for_all, serial, catalog, palette, cx))
        .child(std::move(buttons));
    return uikit::Element(std::move(panel));
}

}  // namespace quillon::app::ui::dialogs
