/*
 * Builds the settings rows that decide which programs open things: one for the editor, one for the
 * terminal and one per entry of `desktop::kAppKinds`. The rows are made anew on each call from
 * `w.settings` and `w.desktop`, and `settings_section` then drops those the search words leave
 * out. The editor and terminal rows are option groups whose clicks apply a `SettingChoice`. A kind
 * row has a button that opens a list of applications and, once one is chosen, a second that calls
 * `ask_use_everywhere`, which fills the window's dialog slot and changes no default itself.
 */
#include "app/ui/settings_view/open_with_section.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/browse/folder_menu.h"
#include "app/desktop/desktop_record.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/settings_view/setting_controls.h"
#include "app/window/secondary/open_with_window.h"
#include "app/window/state.h"
#include "linux/default_apps.h"
#include "linux/exec.h"
#include "linux/exec_requests.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using desktop::AppKind;
using uikit::px;
using uikit::rem;

std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "settings", key);
}

// The editor as the `editor` setting stores it: its program, but "vscode" for "code".
std::string_view editor_id(quillon_linux::CodeEditor editor) {
    return editor == quillon_linux::CodeEditor::VsCode ? "vscode" : quillon_linux::code_editor_program(editor);
}

// A choice of one of the text settings; no text stands for Automatic.
settings::SettingChoice text_change(settings::SettingId setting, std::optional<std::string> id) {
    // `text` is assigned in both cases, so Automatic travels as an empty optional and not as an
    // empty string.
    settings::SettingChoice change = settings::setting_change(setting, 0);
    change.text = std::move(id);
    return change;
}

SettingsRowEntry editor_row(QuillonWindow& w, const settings::ThemePalette& palette, SettingsCx& cx) {
    uikit::Element control;
    // With no editor found there is nothing to choose between, so a muted line replaces the whole
    // group, Automatic included.
    if (w.desktop->code_editors.empty()) {
        control = uikit::Text(text(w, "no_editor")).id("editor-none").text_color(palette.text_muted);
    } else {
        // Automatic comes first, so the editors' buttons are numbered from 1: two editors found
        // give ("editor", 0) for Automatic and ("editor", 1) and ("editor", 2) for them, in the
        // order of `code_editors`.
        std::vector<SettingOption> options = {
            {text(w, "automatic"), text_change(settings::SettingId::editor, std::nullopt)}};
        for (quillon_linux::CodeEditor editor : w.desktop->code_editors)
            options.push_back({std::string(browse::code_editor_display_name(editor)),
                               text_change(settings::SettingId::editor, std::string(editor_id(editor)))});
        control = option_group(w, "editor", options, palette, cx);
    }
    return settings_row(text(w, "editor"), text(w, "editor_note"), std::move(control), palette);
}

// Unlike the editor row, this one keeps its group when the list is empty; Automatic is then its
// single button.
SettingsRowEntry terminal_row(QuillonWindow& w, const settings::ThemePalette& palette, SettingsCx& cx) {
    std::vector<SettingOption> options = {
        {text(w, "automatic"), text_change(settings::SettingId::terminal, std::nullopt)}};
    for (quillon_linux::TerminalApp app : w.desktop->terminal_apps)
        options.push_back(
            {std::string(quillon_linux::terminal_app_label(app)),
             text_change(settings::SettingId::terminal, std::string(quillon_linux::terminal_app_id(app)))});
    return settings_row(text(w, "terminal"), std::nullopt, option_group(w, "terminal", options, palette, cx), palette);
}

std::optional<std::string> chosen_app(const QuillonWindow& w, AppKind kind) {
    const auto it = w.settings.default_apps.find(std::string(desktop::app_kind_key(kind)));
    // A kind without an entry has no choice of its own; callers take the empty result as "follow
    // the desktop".
    if (it == w.settings.default_apps.end()) return std::nullopt;
    return it->second;
}

// What the application button reads: the chosen application, else the desktop's default,
// else what the program does by itself.
std::string app_button_text(const QuillonWindow& w, AppKind kind, const std::optional<std::string>& chosen) {
    if (chosen) return desktop::desktop_app_name(*chosen);
    const auto found = w.desktop->system_default_apps.find(kind);
    // The map may lack the kind or hold it with an empty value; both mean that no desktop default
    // is known and fall through to the texts below.
    if (found != w.desktop->system_default_apps.end() && found->second)
        return settings::fill_placeholder(settings::copy_text(w.catalog, "open_with", "system_default"), "{app}",
                                          desktop::desktop_app_name(*found->second));
    if (kind == AppKind::archive)
        return settings::fill_product_name(settings::copy_text(w.catalog, "open_with", "archive_default"));
    return settings::copy_text(w.catalog, "open_with", "system_default_none");
}

SettingsRowEntry kind_row(QuillonWindow& w, AppKind kind, const settings::ThemePalette& palette, SettingsCx& cx) {
    // The kind's number goes into the element ids, which are also the keys under which
    // `page_button` keeps the focus handles, so the rows do not share a button or a focus.
    const auto index = static_cast<std::uint8_t>(kind);
    const std::optional<std::string> chosen = chosen_app(w, kind);
    const uikit::Rgba caret = w.theme == settings::Theme::dark ? uikit::rgb8(0xA29A8C) : uikit::rgb8(0x88806F);

    uikit::Box app = page_button(w, uikit::ElementId("role-app", index), app_button_text(w, kind, chosen), palette, cx);
    // The listener outlives this call, so it captures the kind by value and gets the window afresh
    // as `self`. The click position is handed on with the request, and the view is notified only
    // if handling the click left a redraw pending.
    app.gap(rem(0.5f))
        .child(components::icon(fs::Icon::CaretDown, fs::IconWeight::Light, caret, 12))
        .on_click(
            cx.listener([kind](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, SettingsCx& wcx) {
                if (click.button != uikit::MouseButton::Left) return;
                app::window::secondary::open_with_app_items(self, kind, click.position, wcx);
                if (self.take_redraw()) wcx.notify();
            }));
    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.5f)).child(std::move(app));
    // Without a chosen application there is nothing to carry over to the desktop, so the second
    // button is left out.
    if (chosen) {
        uikit::Box everywhere =
            page_button(w, uikit::ElementId("role-everywhere", index),
                        settings::copy_text(w.catalog, "open_with", "make_everywhere"), palette, cx);
        everywhere.padding_x(rem(0.5f)).on_click(
            cx.listener([kind](QuillonWindow& self, const uikit::ClickEvent& click, uikit::EventCx&, SettingsCx& wcx) {
                if (click.button != uikit::MouseButton::Left) return;
                ask_use_everywhere(self, kind);
                if (self.take_redraw()) wcx.notify();
            }));
        buttons.child(std::move(everywhere));
    }
    return settings_row(settings::copy_text(w.catalog, "open_with", desktop::app_kind_key(kind)), std::nullopt,
                        std::move(buttons), palette);
}

}  // namespace

uikit::Element render_open_with_section(QuillonWindow& w, const settings::ThemePalette& palette,
                                        const SearchWords& words, SettingsCx& cx) {
    // Every row is built before any filtering; the search words are first looked at in
    // `settings_section`.
    std::vector<SettingsRowEntry> rows;
    rows.push_back(editor_row(w, palette, cx));
    rows.push_back(terminal_row(w, palette, cx));
    // The mini terminal's shell has no row: this platform offers no other shell.
    for (AppKind kind : desktop::kAppKinds) rows.push_back(kind_row(w, kind, palette, cx));
    return settings_section(text(w, "open_with"), std::move(rows), words, palette);
}

void ask_use_everywhere(QuillonWindow& w, AppKind kind) {
    const std::optional<std::string> chosen = chosen_app(w, kind);
    // The choice is looked up again because the click can come after the frame that drew the
    // button, when the choice may be gone.
    if (!chosen) return;
    app::window::OpenWithSystem request;
    request.kind_label = settings::copy_text(w.catalog, "open_with", desktop::app_kind_key(kind));
    request.mime_type = std::string(desktop::kind_mime_type(kind));
    request.app = *chosen;
    // With no current default `previous` stays unset, so the dialog's request can tell "replaces
    // this one" from "replaces nothing".
    if (std::optional<std::filesystem::path> previous = quillon_linux::default_app_for_mime(request.mime_type))
        request.previous = previous->native();
    *w.modal = std::move(request);
    // Marks the window for redrawing; the click listener in `kind_row` collects the mark with
    // `take_redraw` and notifies the view.
    w.redraw();
}

}  // namespace quillon::app::ui::settings_view
