/*
 * Builds one row for each distinct storage path of the window, or a single plain text row when
 * there is none. The paths are gathered first, then each row looks up its alias, its buttons and
 * whether a rename is open for it in the window's state. Nothing is changed while drawing: the
 * buttons dispatch commands and a press outside the open field applies the name, and both then
 * notify the context. Paths are compared with same_path throughout, both when duplicates are
 * dropped and when the row being renamed is found.
 */
#include "app/ui/settings_view/storage_names_section.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "app/places/places.h"
#include "app/places/places_record.h"
#include "app/places/storage/storage.h"
#include "app/settings/aliases.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/text_field_element.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/sidebar/sidebar_row.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/places_host.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/utf8.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::settings_view {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using app::window::QuillonWindow;
using SettingsCx = uikit::Ctx<QuillonWindow>;
using uikit::px;
using uikit::rem;

constexpr auto kTooltipDelay = 300ms;

// Looks the key up in the "settings" group of the window's own catalog, so the helpers here need
// no catalog argument.
std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "settings", key);
}

// The square button of a row: an icon, its tooltip, and the command a click runs.
uikit::Element icon_button(QuillonWindow& w, uikit::ElementId id, fs::Icon icon, std::string tooltip,
                           app::window::commands::CommandCall command, const settings::ThemePalette& palette,
                           uikit::Window& window, SettingsCx& cx) {
    uikit::Box button;
    // The id and the tooltip text are copied into the button, because the tooltip call at the end
    // still needs both and moves from them.
    button.id(id)
        .role(uikit::Role::Button)
        .accessible_name(tooltip)
        .flex_row()
        .items_center()
        .justify_center()
        .shrink_0()
        .size(px(30))
        .rounded(6)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.hover_fill()](uikit::StylePatch& s) { s.bg(fill); })
        .active([fill = palette.pressed()](uikit::StylePatch& s) { s.bg(fill); })
        .child(components::icon(icon, fs::IconWeight::Regular, palette.text_muted, 16))
        .on_click(cx.listener([command = std::move(command)](QuillonWindow& self, const uikit::ClickEvent& click,
                                                             uikit::EventCx& ecx, SettingsCx& wcx) {
            // Other mouse buttons reach this listener too and must not run the command.
            if (click.button != uikit::MouseButton::Left) return;
            app::window::commands::dispatch_command(self, command, app::settings::CommandFrom::listener, ecx.window(),
                                                    wcx);
            self.redraw();
            self.take_redraw();
            wcx.notify();
        }));
    uikit::tooltip(window, button, std::move(id), kTooltipDelay,
                   components::tooltip_builder(std::move(tooltip), w.theme));
    return button;
}

// The open name field in place of the row's name; its ring comes in over 90 ms, red
// while the last confirmation was refused.
uikit::Element name_field(const places::PlaceRename& rename, const settings::ThemePalette& palette, bool dark,
                          bool caret, uikit::Window& window, SettingsCx& cx) {
    // The input must still be valid here; storage_row checks that before it calls.
    const components::TextInput& input = cx.app().read(rename.input);
    const uikit::Rgba ring = rename.error ? sidebar::rename_error_ring(dark) : palette.accent_solid;
    uikit::Box field = components::text_input_box(rename.input, input);
    field.flex_row()
        .items_center()
        .w(px(220))
        .max_w(uikit::frac(1))
        .h(px(24))
        .padding_x(px(6))
        .rounded(6)
        .border(1)
        .bg(palette.surface)
        .text_size(rem(0.8125f))
        .text_color(palette.text)
        .cursor(uikit::CursorStyle::IBeam)
        .child(components::TextFieldElement(cx.app(), rename.input)
                   .selection_color(palette.accent_tint())
                   .show_caret(caret))
        // A press in the field stays there; one anywhere else confirms the name.
        .on_mouse_down(uikit::MouseButton::Left,
                       [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); })
        .on_mouse_down_outside(
            cx.listener([](QuillonWindow& self, const uikit::MouseDownEvent&, uikit::EventCx& ecx, SettingsCx& wcx) {
                places::apply_place_alias(app::window::hosts::places_host(self, wcx).ref(), ecx.window());
                self.take_redraw();
                wcx.notify();
            }));
    // The animation's t scales the ring's own alpha, so the border starts out invisible: a ring
    // with alpha 1 is drawn at 0.5 when t is 0.5 and at its full colour when t is 1.
    return components::animate(window, std::move(field), "editor-ring", components::anim::editor_ring.spec,
                               [ring](uikit::Box b, float t) {
                                   // The ring's progress is kept under "editor-ring"; the field keeps its own id.
                                   b.border_color(settings::with_alpha(ring, ring.a * t)).id("settings-name-field");
                                   return b;
                               });
}

// Builds one row from the alias, the volume label and the rename state. The index goes into the
// button ids, which keeps the buttons of different rows apart, while the commands carry the path
// and so do not depend on the row's position.
SettingsRowEntry storage_row(QuillonWindow& w, std::size_t index, const stdfs::path& path,
                             const settings::ThemePalette& palette, uikit::Window& window, SettingsCx& cx) {
    const std::optional<std::string> alias = settings::alias_of(w.settings.aliases, path);
    // A name of the user's own wins; without one the row falls back to the volume label for the
    // path.
    std::string shown = alias ? *alias : places::storage::volume_label_for_path(w.places->storage, path);
    // A native path need not be valid UTF-8, so this text is for display and the commands below
    // take the path itself.
    const std::string path_text = lossy_utf8(path.native());

    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.25f));
    buttons.child(icon_button(
        w, uikit::ElementId("alias-rename", index), fs::Icon::PencilSimple, text(w, "alias_rename"),
        app::window::commands::command_call("rename_place_in_settings", app::window::commands::payload::Entry{path}),
        palette, window, cx));
    // Without an alias there is nothing to reset, so the row then has the rename button alone.
    if (alias)
        buttons.child(icon_button(
            w, uikit::ElementId("alias-reset", index), fs::Icon::ArrowCounterClockwise, text(w, "alias_reset"),
            app::window::commands::command_call("reset_place_name", app::window::commands::payload::Entry{path}),
            palette, window, cx));

    // The order of the tests matters: the rename is optional and is looked into only once it is
    // known to exist. A rename opened at another site leaves this row as it is, even for the same
    // path, and so does one whose input is gone.
    const bool editing =
        w.places->sidebar.place_rename && w.places->sidebar.place_rename->site == places::RenameSite::Settings &&
        w.places->sidebar.place_rename->input.is_valid() && same_path(w.places->sidebar.place_rename->path, path);
    if (!editing) return settings_row(std::move(shown), path_text, std::move(buttons), palette);
    uikit::Element field = name_field(*w.places->sidebar.place_rename, palette, w.theme == settings::Theme::dark,
                                      w.chrome->caret.visible, window, cx);
    // The field takes the place of the title, and the shown name is still passed beside it.
    return make_settings_row(RowTitle(std::move(field)), std::move(shown), path_text, std::move(buttons), palette);
}

}  // namespace

// Checks each path against those already kept, which is quadratic but keeps the order. Drives /a
// and /b with connected folders /b and /c give /a, /b, /c.
std::vector<stdfs::path> storage_name_paths(const QuillonWindow& w) {
    std::vector<stdfs::path> paths;
    auto add = [&paths](const stdfs::path& path) {
        for (const stdfs::path& earlier : paths)
            if (same_path(earlier, path)) return;
        paths.push_back(path);
    };
    // Drives go first, so a connected folder at the same path as a drive is the one that is
    // dropped.
    for (const places::storage::DriveInfo& drive : w.places->storage.drives) add(drive.path);
    for (const places::storage::ConnectedStorage& folder : w.places->storage.connected) add(folder.path);
    return paths;
}

uikit::Element render_storage_names_section(QuillonWindow& w, const settings::ThemePalette& palette,
                                            const SearchWords& words, uikit::Window& window, SettingsCx& cx) {
    const std::vector<stdfs::path> paths = storage_name_paths(w);
    std::vector<SettingsRowEntry> rows;
    if (paths.empty()) {
        SettingsRowEntry none;
        none.search_text = text(w, "no_storage");
        // The closure outlives this block, so it owns copies of the label and the colour. The
        // label is copied and not moved because the row is still searched by search_text.
        none.render = [label = none.search_text, muted = palette.text_muted](const SearchWords&) -> uikit::Element {
            uikit::Box row;
            row.id("storage-none").padding_x(px(16)).padding_y(px(12)).text_color(muted).child(uikit::Text(label));
            return row;
        };
        rows.push_back(std::move(none));
    }
    for (std::size_t i = 0; i < paths.size(); ++i) rows.push_back(storage_row(w, i, paths[i], palette, window, cx));
    return settings_section(text(w, "storage"), std::move(rows), words, palette);
}

}  // namespace quillon::app::ui::settings_view
