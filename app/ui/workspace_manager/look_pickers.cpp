/*
 * Builds the colour row and the icon grid as radio groups whose buttons are drawn afresh from the
 * arguments. No pick is stored here: the mark follows `current`, and a click goes through
 * `places_link` to a handler from `places`, so a new choice shows once the caller draws again with
 * a new `current`. Both loops keep one order: id and label, then the button, then its tooltip, and
 * last the move into the container. The colour helper also serves the manager's strip, so a
 * workspace's badge there matches its swatch here.
 */
#include "app/ui/workspace_manager/look_pickers.h"

#include <chrono>
#include <utility>

#include "app/places/workspace_manager.h"
#include "app/settings/copy.h"
#include "app/settings/setting_words.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/sidebar/sidebar.h"
#include "app/window/hosts/places_host.h"
#include "app/window/shared_closures.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::workspace_manager {

namespace {

using namespace std::chrono_literals;
using uikit::px;
using uikit::rem;

constexpr auto kTooltipDelay = 300ms;
// The button is 10 px wider than the dot, which leaves room for the 2 px ring and a gap between
// ring and dot.
constexpr float kSwatch = 28;
constexpr float kDot = 18;
constexpr float kIconButton = 36;
constexpr float kIconSize = 18;

// Takes `text` by value and moves it on, so a caller that also needs the label for the accessible
// name must set that name first. `id` has to be the id the box itself was given.
void add_tooltip(settings::Theme theme, uikit::Window& window, uikit::Box& box, const uikit::ElementId& id,
                 std::string text) {
    uikit::tooltip(window, box, id, kTooltipDelay, components::tooltip_builder(std::move(text), theme));
}

}  // namespace

uikit::Rgba workspace_colour(TagColor color, bool dark) {
    return sidebar::workspace_badge_colour(color, dark);
}

// Only an ASCII a to z at the front is raised, by plain arithmetic: 'b' - 'a' + 'A' is 'B',
// whatever the locale. A leading digit stays as it is, an empty name stays empty, and words after
// a hyphen keep their lower case.
std::string workspace_icon_label(fs::Icon icon) {
    std::string label(fs::icon_asset_name(icon));
    for (char& c : label)
        if (c == '-') c = ' ';
    if (!label.empty() && label.front() >= 'a' && label.front() <= 'z')
        label.front() = static_cast<char>(label.front() - 'a' + 'A');
    return label;
}

uikit::Box render_colour_swatches(const settings::CopyCatalog& catalog, settings::Theme theme, TagColor current,
                                  const settings::ThemePalette& palette, uikit::Window& window, WindowCx& cx) {
    const bool dark = theme == settings::Theme::dark;
    uikit::Box row;
    row.id("manager-colours")
        .role(uikit::Role::RadioGroup)
        .accessible_name(settings::copy_text(catalog, "workspaces", "colour"))
        .flex_row()
        .flex_wrap()
        .items_center()
        .gap(rem(0.5f));
    for (const ColourSwatch& swatch : kColourSwatches) {
        const bool chosen = swatch.color == current;
        // Built from the fixed word, not the label, so the id stays the same when the catalogue's
        // language changes.
        const uikit::ElementId id("manager-colour-" + std::string(swatch.word));
        std::string label = settings::copy_text(catalog, swatch.section, swatch.key);
        uikit::Box dot;
        // A radius far beyond half the side turns the square into a circle.
        dot.size(px(kDot)).rounded(9999).bg(workspace_colour(swatch.color, dark));
        uikit::Box button;
        button.id(id)
            .role(uikit::Role::RadioButton)
            .accessible_name(label)
            .selected(chosen)
            .size(px(kSwatch))
            .shrink_0()
            .rounded(9999)
            .border(2)
            // The ring is always there, clear when not chosen, so the size never changes.
            .border_color(chosen ? palette.text : uikit::Rgba{0, 0, 0, 0})
            .flex_row()
            .items_center()
            .justify_center()
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(places::manager_colour_click(app::window::hosts::places_link(cx), swatch.color))
            .child(std::move(dot));
        // Must come before the button is moved into the row; the label can be moved because the
        // accessible name has already been set from it.
        add_tooltip(theme, window, button, id, std::move(label));
        row.child(std::move(button));
    }
    return row;
}

uikit::Box render_icon_grid(const settings::CopyCatalog& catalog, settings::Theme theme, fs::Icon current,
                            uikit::Rgba highlight, const settings::ThemePalette& palette, uikit::Window& window,
                            WindowCx& cx) {
    uikit::Box grid;
    // As wide as the page, so that the icons wrap onto rows.
    grid.id("manager-icons")
        .w(uikit::frac(1))
        .role(uikit::Role::RadioGroup)
        .accessible_name(settings::copy_text(catalog, "workspaces", "icon"))
        .flex_row()
        .flex_wrap()
        .gap(rem(0.25f));
    for (const fs::Icon icon : fs::kWorkspaceIcons) {
        const bool chosen = icon == current;
        // The id keeps the asset name's hyphens ("manager-icon-book-open"), while the label below
        // has them as spaces.
        const uikit::ElementId id("manager-icon-" + std::string(fs::icon_asset_name(icon)));
        std::string label = workspace_icon_label(icon);
        uikit::Box button;
        button.id(id)
            .role(uikit::Role::RadioButton)
            .accessible_name(label)
            .selected(chosen)
            .size(px(kIconButton))
            .shrink_0()
            .rounded(8)
            .flex_row()
            .items_center()
            .justify_center()
            .cursor(uikit::CursorStyle::PointingHand)
            .on_click(places::manager_icon_click(app::window::hosts::places_link(cx), icon));
        // The chosen icon differs in weight, colour and background. It gets no hover fill, which
        // would otherwise cover the tint that marks it. The others capture their hover fill by
        // value, so the closure doesn't depend on `palette` outliving this call.
        if (chosen) {
            button.bg(settings::mix(palette.surface, highlight, 0.2f))
                .child(components::icon(icon, fs::IconWeight::Fill, highlight, kIconSize));
        } else {
            button.hover([fill = palette.surface_hover()](uikit::StylePatch& s) { s.bg(fill); })
                .child(components::icon(icon, fs::IconWeight::Regular, palette.text_muted, kIconSize));
        }
        add_tooltip(theme, window, button, id, std::move(label));
        grid.child(std::move(button));
    }
    return grid;
}

}  // namespace quillon::app::ui::workspace_manager
