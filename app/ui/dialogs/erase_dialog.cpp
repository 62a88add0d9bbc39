/*
 * Turns a secure-erase request into the title and body of its confirmation. The work has two
 * stages: erase_dialog_text settles all wording from the payload and the copy catalog without
 * touching any element, then render_erase_dialog moves those strings into styled boxes. The
 * optional survey in the payload drives much of the result, since the status, the kept items and
 * the cloud note depend on the finished count. Clicking the tick row changes the window's state
 * through toggle_understood, and the dialog reflects it when it is next drawn from the payload.
 */
#include "app/ui/dialogs/erase_dialog.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app/settings/format.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/dialogs/frame.h"
#include "app/ui/dialogs/host.h"
#include "app/window/fwd.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::dialogs {
namespace {

namespace stdfs = std::filesystem;
using uikit::px;
using uikit::rem;
using WindowCx = uikit::Ctx<app::window::QuillonWindow>;

constexpr std::size_t kNamesShown = 5;
constexpr float kTickBox = 14;
// Catalog keys in the order the points are shown. The array size is written out, so adding a key
// means raising it.
constexpr std::array<std::string_view, 5> kPoints = {"secure_point_forever", "secure_point_slow", "secure_point_copies",
                                                     "secure_point_flash", "secure_point_kept"};

// The last name of a path as text; empty when it has none.
std::string last_name(const stdfs::path& path) {
    return lossy_utf8(last_path_name(path.native()));
}

uikit::Box text_line(uikit::Rgba colour, std::string text) {
    uikit::Box line;
    line.text_color(colour).child(uikit::Text(std::move(text)));
    return line;
}

// "Counting files…" until the count is in, then what it found.
std::string status_text(const std::optional<fs::EraseSurvey>& survey, const settings::CopyCatalog& catalog) {
    // The order of the checks matters: a missing survey must be caught before it is dereferenced,
    // and an empty result before any size is worded.
    if (!survey) return dialogs_text(catalog, "empty_trash_counting");
    if (survey->files == 0 && survey->folders == 0) return dialogs_text(catalog, "secure_nothing");
    const std::string size = settings::format_size(survey->bytes, settings::size_labels(catalog), "");
    // A count of 1 has its own text, which takes just the size. Every other count uses the general
    // text, including 0: a survey of 0 files and 3 folders passes the check above and reads as 0
    // files with its size.
    if (survey->files == 1)
        return settings::fill_placeholder(dialogs_text(catalog, "empty_trash_facts_one"), "{size}", size);
    return settings::fill_placeholder(settings::fill_placeholder(dialogs_text(catalog, "empty_trash_facts"), "{files}",
                                                                 settings::format_count(survey->files)),
                                      "{size}", size);
}

// Draws the tick from `ticked` and keeps no state of its own. The whole row is clickable, so the
// label works as well as the small box, and the row rather than the box carries the checkbox role
// and name.
uikit::Box tick_row(bool ticked, std::string label, const settings::ExtendedPalette& palette, WindowCx& cx) {
    uikit::Box box;
    box.id("secure-delete-understood-box")
        .size(px(kTickBox))
        .shrink_0()
        .border(1)
        .rounded(4)  // 0.25 rem
        .flex_row()
        .items_center()
        .justify_center();
    // The border takes the accent colour along with the fill, so a ticked box shows no outline in
    // the plain border colour.
    if (ticked)
        box.border_color(palette.accent)
            .bg(palette.accent)
            .child(components::icon(fs::Icon::Check, fs::IconWeight::Regular, palette.background, 10));
    else
        box.border_color(palette.border);
    uikit::Box row;
    row.id("secure-delete-understood")
        .role(uikit::Role::CheckBox)
        .accessible_name(label)
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .cursor(uikit::CursorStyle::PointingHand)
        .child(std::move(box))
        .child(text_line(palette.text, label))
        .on_click(window_click(
            cx, [](app::window::QuillonWindow& w, uikit::EventCx&, WindowCx& wcx) { toggle_understood(w, wcx); }));
    return row;
}

}  // namespace

// Depends on nothing but its two arguments, so the wording can be worked out without a window.
// `kept` and `hint` stay empty when they do not apply, and the renderer then leaves their lines
// out.
EraseDialogText erase_dialog_text(const app::window::SecureEraseConfirm& payload,
                                  const settings::CopyCatalog& catalog) {
    EraseDialogText out;
    if (payload.paths.size() == 1)
        out.title = settings::fill_placeholder(dialogs_text(catalog, "secure_title_one"), "{name}",
                                               last_name(payload.paths.front()));
    else
        out.title = settings::fill_placeholder(dialogs_text(catalog, "secure_title"), "{count}",
                                               std::to_string(payload.paths.size()));
    // Seven paths give five names and then a line with 7 - 5 = 2; exactly five give five names and
    // no extra line.
    const std::size_t shown_count = std::min(payload.paths.size(), kNamesShown);
    for (std::size_t i = 0; i < shown_count; ++i) {
        std::string name = last_name(payload.paths[i]);
        // A path without a last name is shown as a path instead, so that no entry in the list is
        // blank.
        out.names.push_back(name.empty() ? quillon::shown(payload.paths[i]) : std::move(name));
    }
    if (payload.paths.size() > kNamesShown)
        out.names.push_back(settings::fill_placeholder(dialogs_text(catalog, "delete_more"), "{count}",
                                                       std::to_string(payload.paths.size() - kNamesShown)));
    out.status = status_text(payload.survey, catalog);
    // While the count runs there is no survey, so this line is absent, just as it is when the
    // count finds no linked files.
    if (payload.survey && payload.survey->linked_files != 0)
        out.kept = settings::fill_placeholder(dialogs_text(catalog, "secure_skips"), "{count}",
                                              std::to_string(payload.survey->linked_files));
    for (std::string_view key : kPoints) out.points.push_back(dialogs_text(catalog, key));
    // The cloud note waits for the count, which is what finds the cloud folder.
    if (payload.survey && payload.survey->on_cloud_storage)
        out.points.push_back(dialogs_text(catalog, "secure_synced"));
    out.understood = dialogs_text(catalog, "secure_understood");
    // The hint depends on both flags: it goes away once the tick is set, and does not appear when
    // the tick is not asked for.
    if (payload.understood_needed && !payload.understood) out.hint = dialogs_text(catalog, "secure_understood_first");
    return out;
}

// `text` is a local copy of the wording that is emptied piece by piece as the boxes are built, so
// each string must be used before it is moved.
EraseDialog render_erase_dialog(const app::window::SecureEraseConfirm& payload, const settings::CopyCatalog& catalog,
                                bool dark, WindowCx& cx) {
    const settings::ExtendedPalette palette = settings::extended_palette(dark);
    EraseDialogText text = erase_dialog_text(payload, catalog);

    uikit::Box names;
    names.id("secure-delete-names").flex_col().gap(rem(0.25f));
    // Each name is cut to one line, so a long file name cannot stretch the dialog.
    for (std::string& name : text.names)
        names.child(std::move(text_line(palette.text_muted, std::move(name)).truncate()));

    uikit::Box body;
    body.id("secure-delete-body").flex_col().gap(rem(0.5f));
    body_style(body);
    body.child(std::move(names));
    body.child(std::move(text_line(palette.text, std::move(text.status)).id("secure-delete-status")));
    if (text.kept) {
        uikit::Box kept = text_line(palette.text_muted, std::move(*text.kept));
        note_style(kept);
        body.child(std::move(kept.id("secure-delete-kept")));
    }
    // The points get a column of their own with a 0.25 rem gap, tighter than the 0.5 rem between
    // the parts of the body.
    uikit::Box points;
    points.id("secure-delete-points").flex_col().gap(rem(0.25f));
    for (std::string& point : text.points) {
        uikit::Box line = text_line(palette.text_muted, std::move(point));
        points.child(std::move(note_style(line)));
    }
    body.child(std::move(points));
    // The tick row is drawn whether or not the payload asks for the tick; understood_needed
    // affects just the hint below it.
    body.child(tick_row(payload.understood, std::move(text.understood), palette, cx));
    if (text.hint) {
        uikit::Box hint = text_line(palette.danger, std::move(*text.hint));
        note_style(hint);
        body.child(std::move(hint.id("secure-delete-understood-needed").font_weight(500)));
    }
    // The title is returned apart from the body because the host that frames the dialog draws it.
    EraseDialog out;
    out.title = std::move(text.title);
    out.body = uikit::Element(std::move(body));
    return out;
}

}  // namespace quillon::app::ui::dialogs
