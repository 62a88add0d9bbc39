/*
 * Builds the assistant's settings rows anew from one copy of the hub's settings and sets them
 * under a scroll anchor. The Use AI row comes first and takes its state from the window's own
 * settings; the rows after it come from the hub's copy, and settings_section then filters them all
 * by the search words. Drawing changes no setting: a switch carries a change to the opposite
 * value, and a button holds a provider id or a rule's path and passes it to a provider form action
 * through the AI host when clicked. The copy dies with the call, so what a click needs is captured
 * by value.
 */
#include "app/ui/settings_view/ai_section.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ai/config.h"
#include "app/ai/assistant_record.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/model_switcher.h"
#include "app/ai/hub/settings_changes.h"
#include "app/ai/provider_form/controls.h"
#include "app/ai/provider_form/form.h"
#include "app/settings/copy.h"
#include "app/settings/setting_update.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/settings_view/section_anchor.h"
#include "app/ui/settings_view/setting_controls.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/state.h"
#include "lumenforge-core/lf-providers/provider_spec.h"
#include "uikit/app.h"

namespace quillon::app::ui::settings_view {
namespace {

using app::window::QuillonWindow;
using uikit::rem;

// The assistant's own colour, from which the section's tints are mixed.
constexpr std::uint32_t kAiTintDark = 0x62AECD;   // (98, 174, 205)
constexpr std::uint32_t kAiTintLight = 0x1C5C7A;  // (28, 92, 122)
constexpr float kAiMarkSize = 20;

using ai::hub::ai_text;

// What the hub holds now, copied; nothing without a hub.
::quillon::ai::AiSettings ai_settings_now(QuillonWindow& w, SettingsCx& cx) {
    // Default settings stand in for a missing hub: no providers, no stored default and no rules,
    // so the loops over them add no rows.
    if (!w.assistant->hub) return {};
    // The hub is reached only inside this call, and the result is a value, so the rows built
    // afterwards hold no reference into it.
    return cx.update(*w.assistant->hub,
                     [](ai::hub::AiHub& hub, ai::hub::HubCx&) { return ai::hub::read_ai_settings_copy(hub); });
}

// A left click runs `action` on the window with what the button captured.
template <typename Action>
uikit::Box ai_row_button(QuillonWindow& w, std::string id, std::string label, const settings::ThemePalette& palette,
                         Action action, SettingsCx& cx) {
    uikit::Box button = page_button(w, uikit::ElementId(std::move(id)), std::move(label), palette, cx);
    // The click comes after the rendering call has returned, so the listener owns `action` and
    // whatever it captured. It gets the window again as `self` instead of keeping `w`.
    button.on_click(cx.listener([action = std::move(action)](QuillonWindow& self, const uikit::ClickEvent& click,
                                                             uikit::EventCx&, SettingsCx& wcx) {
        // The other mouse buttons end here without effect, which matters most for Remove.
        if (click.button == uikit::MouseButton::Left) action(self, wcx);
    }));
    return button;
}

// Gives the catalogue key of the note under a folder rule, not the text itself; rule_row looks it
// up.
std::string_view rule_note_key(::quillon::ai::FolderAccess access) {
    switch (access) {
        case ::quillon::ai::FolderAccess::Allow:
            return "rule_allow";
        case ::quillon::ai::FolderAccess::LocalOnly:
            return "rule_local_only";
        case ::quillon::ai::FolderAccess::Never:
            return "rule_never";
    }
    // Reached only by a value outside the three above, which then reads as the strictest rule
    // instead of leaving the function without a result.
    return "rule_never";
}

// `is_default` means the provider in use, which can be the first in the list without any stored
// default. The row's title is only the provider's kind, so two providers of one kind differ on
// screen by the model in the note.
SettingsRowEntry provider_row(QuillonWindow& w, const ::quillon::ai::ProviderConfig& provider, bool is_default,
                              const settings::ThemePalette& palette, SettingsCx& cx) {
    std::string note =
        provider.model + " \u00b7 " +
        ai_text(w.catalog, lumenforge::providers::is_local_kind(provider.kind) ? "on_this_computer" : "online");
    // A local provider in use with model "m1" reads "m1", then the text for this computer, then
    // the text for the default, parted by middle dots.
    if (is_default) note += " \u00b7 " + ai_text(w.catalog, "default");

    uikit::Box buttons;
    buttons.flex_row().items_center().gap(rem(0.5f));
    // A reference here, yet `[id]` in the lambdas below copies the string itself, so a button
    // still knows its provider once the list it came from is gone.
    const std::string& id = provider.id;
    // The provider in use gets no Make Default. That includes a first provider chosen only because
    // no stored default matched.
    if (!is_default)
        buttons.child(ai_row_button(
            w, "ai-default-" + id, ai_text(w.catalog, "make_default"), palette,
            [id](QuillonWindow& self, SettingsCx& wcx) {
                ai::provider_form::make_default_action(app::window::hosts::ai_host(self, wcx).ref(), id);
            },
            cx));
    buttons.child(ai_row_button(
        w, "ai-edit-" + id, ai_text(w.catalog, "edit"), palette,
        [id](QuillonWindow& self, SettingsCx& wcx) {
            ai::provider_form::edit_provider_action(app::window::hosts::ai_host(self, wcx).ref(), id);
        },
        cx));
    buttons.child(ai_row_button(
        w, "ai-remove-" + id, ai_text(w.catalog, "remove"), palette,
        [id](QuillonWindow& self, SettingsCx& wcx) {
            ai::provider_form::remove_provider_action(app::window::hosts::ai_host(self, wcx).ref(), id);
        },
        cx));
    SettingsRowEntry row = settings_row(std::string(ai::hub::provider_kind_label(provider.kind)), std::move(note),
                                        std::move(buttons), palette);
    // The key and the button ids are made from the provider's id, not its place, so they stay with
    // the provider when another one is removed.
    row.key = "ai-provider-" + id;
    return row;
}

// `position` only names the row and its button within this drawing of the list. The click sends
// the path, because positions shift: once rule 0 is removed, the former rule 1 is drawn as rule 0.
SettingsRowEntry rule_row(QuillonWindow& w, const ::quillon::ai::FolderRule& rule, std::size_t position,
                          const settings::ThemePalette& palette, SettingsCx& cx) {
    uikit::Box remove = ai_row_button(
        w, "ai-rule-remove-" + std::to_string(position), ai_text(w.catalog, "remove"), palette,
        [path = rule.path](QuillonWindow& self, SettingsCx& wcx) {
            ai::provider_form::remove_folder_rule_action(app::window::hosts::ai_host(self, wcx).ref(), path);
        },
        cx);
    // Two rules can name one path with one access; the place in the list tells them apart.
    SettingsRowEntry row =
        settings_row(rule.path.string(), ai_text(w.catalog, rule_note_key(rule.rule)), std::move(remove), palette);
    row.key = "ai-rule-" + std::to_string(position);
    return row;
}

SettingsRowEntry switch_row(QuillonWindow& w, std::string label, std::string note, std::string_view id, bool on,
                            settings::SettingId setting, const settings::ThemePalette& palette, uikit::Window& window,
                            SettingsCx& cx) {
    // The control is made before the return, which moves `label` away; built later, the switch
    // would get a moved-from string. The change holds the opposite of what is shown, so a switch
    // drawn on sends off.
    uikit::Element control = setting_switch(*w.settings_page, palette, uikit::ElementId(id), on, label,
                                            settings::setting_change(setting, !on), window, cx);
    return settings_row(std::move(label), std::move(note), std::move(control), palette);
}

// The section's look: the assistant's mark before the title, and the title, the border
// and the card's fill drawn toward the assistant's colour.
SectionTone ai_tone(const QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window) {
    const bool dark = w.theme == settings::Theme::dark;
    const uikit::Rgba tint = uikit::rgb8(dark ? kAiTintDark : kAiTintLight);
    // Only the fill's amount depends on the theme, 0.06 in the dark one and 0.04 in the light one;
    // the title and the border use one amount for both, over a tint that differs.
    return SectionTone{
        .leading =
            components::ai_mark_icon(window, "ai-settings-mark", settings::extended_palette(dark), false, kAiMarkSize),
        .title = settings::mix(palette.text_muted, tint, 0.7f),
        .border = settings::mix(palette.border, tint, 0.3f),
        .background = settings::mix(palette.surface, tint, dark ? 0.06f : 0.04f),
    };
}

// The provider the assistant uses: the stored default when the list holds it, else the
// first; none for an empty list.
std::optional<std::size_t> provider_in_use(const ::quillon::ai::AiSettings& ai) {
    // With providers "a" and "b", a stored "b" gives 1. A stored "c" matches nothing and falls
    // through to 0, as does no stored default at all.
    if (ai.default_provider)
        for (std::size_t i = 0; i < ai.providers.size(); ++i)
            if (ai.providers[i].id == *ai.default_provider) return i;
    // Must come before the return of 0, which would otherwise name an element of an empty list.
    if (ai.providers.empty()) return std::nullopt;
    return 0;
}

}  // namespace

std::vector<SettingsRowEntry> render_ai_settings(QuillonWindow& w, const settings::ThemePalette& palette,
                                                 uikit::Window& window, SettingsCx& cx) {
    // One copy serves the whole list, so the provider rows, the note about having none and the
    // switches agree with each other even if the hub changes later.
    const ::quillon::ai::AiSettings ai = ai_settings_now(w, cx);
    std::vector<SettingsRowEntry> rows;
    const std::optional<std::size_t> in_use = provider_in_use(ai);
    // An empty `in_use` equals no index, and a set one equals a single index, so at most one row
    // is marked as the default.
    for (std::size_t i = 0; i < ai.providers.size(); ++i)
        rows.push_back(provider_row(w, ai.providers[i], in_use == i, palette, cx));

    uikit::Box add = ai_row_button(
        w, "ai-add-provider", ai_text(w.catalog, "add_provider"), palette,
        [](QuillonWindow& self, SettingsCx& wcx) {
            ai::provider_form::add_provider_action(app::window::hosts::ai_host(self, wcx).ref());
        },
        cx);
    // Drawn with or without providers, so that one can be added to an empty list; only its note
    // changes then.
    rows.push_back(settings_row(ai_text(w.catalog, "providers"),
                                ai_text(w.catalog, ai.providers.empty() ? "providers_none" : "providers_note"),
                                std::move(add), palette));

    // This switch and the next show the hub's values, so they turn over on screen once the hub's
    // own settings have changed, not the window's.
    rows.push_back(switch_row(w, ai_text(w.catalog, "knowledge_default_label"),
                              ai_text(w.catalog, "knowledge_default_note"), "ai-knowledge-default",
                              ai.knowledge_default, settings::SettingId::ai_knowledge_default, palette, window, cx));
    rows.push_back(switch_row(w, ai_text(w.catalog, "privacy_mode"), ai_text(w.catalog, "privacy_mode_note"),
                              "ai-privacy-mode", ai.privacy_mode, settings::SettingId::ai_privacy_mode, palette, window,
                              cx));

    for (std::size_t position = 0; position < ai.folder_rules.size(); ++position)
        rows.push_back(rule_row(w, ai.folder_rules[position], position, palette, cx));
    return rows;
}

uikit::Element render_ai_section(QuillonWindow& w, const settings::ThemePalette& palette, const SearchWords& words,
                                 uikit::Window& window, SettingsCx& cx) {
    // Read from the window's settings, not the hub's. The rows below are added whatever this says,
    // so providers and rules can still be managed while the assistant is off.
    const bool enabled = w.settings.ai_enabled;
    const std::string use_label = ai_text(w.catalog, "use");
    uikit::Element use_switch =
        setting_switch(*w.settings_page, palette, "ai-enabled", enabled, use_label,
                       settings::setting_change(settings::SettingId::ai_enabled, !enabled), window, cx);
    std::vector<SettingsRowEntry> rows;
    rows.push_back(settings_row(use_label, std::nullopt, std::move(use_switch), palette));
    // The loop keeps the returned vector alive until its end, so the rows can be moved out of it
    // one by one.
    for (SettingsRowEntry& row : render_ai_settings(w, palette, window, cx)) rows.push_back(std::move(row));

    uikit::Element section =
        settings_section(ai_text(w.catalog, "title"), std::move(rows), words, palette, ai_tone(w, palette, window));
    // Has to be asked before the wrapper is made: with the anchor inside, the wrapper would never
    // be empty, and a search that matches nothing here would still leave an element on the page.
    if (!section) return {};
    // The anchor first: a request scrolls its top, the section's title, to the top of the view.
    uikit::Box wrapper;
    wrapper.id("settings-ai")
        .flex_col()
        .child(section_scroll_anchor(*w.settings_page, &settings::SettingsPageRecord::reveal_ai_request,
                                     w.settings_page->scroll, cx))
        .child(std::move(section));
    return wrapper;
}

}  // namespace quillon::app::ui::settings_view
