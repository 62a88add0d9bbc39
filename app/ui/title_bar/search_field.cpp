#include "app/ui/title_bar/search_field.h"

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "app/search/search_field_record.h"
#include "app/search/tree_search.h"
#include "app/settings/command_ids.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/prepared_icons.h"
#include "app/ui/components/text_field.h"
#include "app/ui/components/text_input.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/title_bar/scope_menu.h"
#include "app/ui/title_bar/title_bar.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/hosts/search_host.h"
#include "app/window/shared_closures.h"
#include "app/window/state.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/icons.h"
#include "fs/trash_dir.h"
#include "uikit/anim/animation.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::title_bar {

using app::window::QuillonWindow;

namespace {

constexpr float kFrameInset = 11;
constexpr float kNarrowBelow = 900;
constexpr float kFoldedClaim = 40;
constexpr float kFullClaim = 260;
constexpr float kRestingWidth = 240;
constexpr float kOpenWidth = 320;
constexpr auto kTooltipDelay = std::chrono::milliseconds(300);

bool input_empty(const QuillonWindow& w, const uikit::App& app) {
    return app.read(w.search_field->input).text.empty();
}

uikit::Element folded_button(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                             WindowCx& cx) {
    ToolbarButton record{settings::copy_text(w.catalog, "actions", "search"),
                         folded_search_tooltip(w),
                         settings::copy_text(w.catalog, "actions", "search"),
                         "search-folded",
                         components::themed_icon(w.chrome->icons, w.theme, fs::Icon::MagnifyingGlass, false),
                         false,
                         w.theme == settings::Theme::dark};
    uikit::Box button = toolbar_button(record, palette, window);
    button.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
        app::window::commands::dispatch_command(w, settings::CommandId::search, settings::CommandFrom::listener,
                                                ecx.window(), wcx);
    }));
    return title_bar_holder(std::move(button), cx).id("search-folded-holder");
}

// The box's width for this frame; a change of the expanded state starts a new animation.
uikit::Element animated_box(QuillonWindow& w, uikit::Box box, bool expanded, uikit::Window& window) {
    if (expanded != w.chrome->title_bar.search_expanded_last) {
        w.chrome->title_bar.search_expanded_last = expanded;
        ++w.chrome->title_bar.search_width_toggles;
    }
    // Before the first change the box rests at its width and asks for no frames.
    if (w.chrome->title_bar.search_width_toggles == 0)
        return std::move(box.id(uikit::ElementId("search-width", 0)).w(uikit::px(kRestingWidth)));
    const float from = expanded ? kRestingWidth : kOpenWidth;
    const float to = expanded ? kOpenWidth : kRestingWidth;
    return uikit::animated(
        window, std::move(box), uikit::ElementId("search-width", w.chrome->title_bar.search_width_toggles),
        uikit::AnimationSpec{std::chrono::milliseconds(180), false, uikit::ease_out_quint},
        [from, to](uikit::Box b, float e) { return std::move(b.w(uikit::px(from + (to - from) * e))); });
}

// The scope chip: the scope searches use now, and a click that opens the scope menu.
uikit::Element scope_chip(QuillonWindow& w, const settings::ThemePalette& palette, uikit::Window& window,
                          WindowCx& cx) {
    constexpr std::string_view kChipKeys[] = {"chip_folder", "chip_subfolders", "chip_home"};
    constexpr std::string_view kScopeKeys[] = {"scope_folder", "scope_subfolders", "scope_home"};
    const auto scope = static_cast<std::size_t>(effective_search_scope(w));
    const std::string tooltip =
        settings::fill_placeholder(settings::copy_text(w.catalog, "search", "chip_tooltip"), "{scope}",
                                   settings::copy_text(w.catalog, "search", kScopeKeys[scope]));
    const bool dark = w.theme == settings::Theme::dark;
    uikit::Box chip;
    chip.id("search-scope")
        .role(uikit::Role::Button)
        .accessible_name(tooltip)
        .flex_row()
        .items_center()
        .h(uikit::rem(2))
        .padding_x(uikit::rem(0.5f))
        .gap(uikit::rem(0.25f))
        .shrink_0()
        .text_size(uikit::rem(0.75f))
        .font_weight(400)
        .line_height(uikit::px(16))
        .rounded(6)
        .border(1)
        .border_color(palette.slot(6))
        .cursor(uikit::CursorStyle::PointingHand);
    chip.child(uikit::Text(settings::copy_text(w.catalog, "search", kChipKeys[scope])));
    chip.child(components::icon(fs::Icon::CaretDown, fs::IconWeight::Light, uikit::rgb8(dark ? 0xA29A8C : 0x88806F), 12)
                   .opacity(0.8f));
    uikit::tooltip(window, chip, uikit::ElementId("search-scope"), kTooltipDelay,
                   components::tooltip_builder(tooltip, w.theme));
    chip.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent& click, uikit::EventCx& ecx, WindowCx& wcx) {
        search_scope_menu(w, click_anchor(click, ecx), wcx);
    }));
    return chip;
}

uikit::Element full_field(QuillonWindow& w, bool empty, const settings::ThemePalette& palette, uikit::Window& window,
                          WindowCx& cx) {
    const bool active = w.search_field->active;
    std::optional<uikit::Element> placeholder;
    if (!active) {
        const std::string text = search_placeholder(w);
        uikit::Text line(text);
        uikit::Box holder;
        holder.text_color(palette.slot(12)).truncate().min_w(uikit::px(0));
        if (unicode::has_arabic_script(text)) holder.font_family("Vazirmatn");
        holder.child(std::move(line));
        placeholder = std::move(holder);
    }
    const uikit::FocusHandle focus = cx.app().read(w.search_field->input).focus_handle;
    uikit::Box box;
    box.id("search-box")
        .flex_row()
        .items_center()
        .h(uikit::rem(2))
        .min_w(uikit::px(w.chrome->title_bar.narrow ? 0 : 160))
        .padding_x(uikit::rem(0.75f))
        .overflow_x_hidden()
        .font_family("Inter")
        .text_size(uikit::rem(0.8125f))
        .font_weight(400)
        .line_height(uikit::rem(1.125f))
        .rounded(6)
        .border(1)
        .border_color(palette.slot(active ? 8 : 6))
        .bg(palette.slot(1))
        .text_color(palette.slot(4))
        .cursor(uikit::CursorStyle::IBeam)
        .track_focus(focus);
    box.child(components::text_field(cx.app(), w.search_field->input, active && w.chrome->caret.visible,
                                     std::move(placeholder), palette));
    if (empty && !active) {
        uikit::Box hint;
        hint.id("search-hint")
            .ml(uikit::auto_())
            .pl(uikit::rem(0.5f))
            .shrink_0()
            .text_size(uikit::rem(0.75f))
            .font_weight(400)
            .line_height(uikit::px(16))
            .text_color(palette.slot(12));
        hint.child(uikit::Text("Ctrl+F"));
        box.child(std::move(hint));
    }
    uikit::tooltip(window, box, uikit::ElementId("search-box"), kTooltipDelay,
                   components::tooltip_builder(settings::copy_text(w.catalog, "tooltips", "search"), w.theme));
    box.on_click(cx.listener([](QuillonWindow& w, const uikit::ClickEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
        activate_title_search(w, ecx.window(), wcx);
    }));

    uikit::Box group;
    group.id("search-group").flex_row().items_center().gap(uikit::rem(0.5f)).shrink(1).min_w(uikit::px(0));
    group.on_mouse_down(uikit::MouseButton::Left,
                        [](const uikit::MouseDownEvent&, uikit::EventCx& ecx) { ecx.stop_propagation(); });
    group.on_mouse_down_outside(
        cx.listener([](QuillonWindow& w, const uikit::MouseDownEvent&, uikit::EventCx& ecx, WindowCx& wcx) {
            if (!w.search_field->active) return;
            w.search_field->active = false;
            ecx.window().focus(w.focus);
            w.take_redraw();
            wcx.notify();
        }));
    group.child(animated_box(w, std::move(box), !empty || active, window));
    if (active || (!w.tab.query.empty() && !w.tab.query_typed_in_list)) group.child(scope_chip(w, palette, window, cx));
    return group;
}

}  // namespace

float title_bar_width(const uikit::Window& window) {
    float width = window.viewport_size().width;
    const uikit::Decorations decorations = window.decorations();
    if (decorations.kind == uikit::Decorations::Kind::Client) {
        if (!decorations.tiling.left) width -= kFrameInset;
        if (!decorations.tiling.right) width -= kFrameInset;
    }
    return std::isnan(width) || width < 0 ? 0 : width;
}

std::string folded_search_tooltip(const QuillonWindow& w) {
    std::string label;
    if (const std::optional<std::string_view> key =
            settings::first_key(settings::keys_for_command(w.bindings, settings::CommandId::search)))
        label = settings::keystroke_label(*key);
    return settings::copy_text(w.catalog, "actions", "search") + " " + label;
}

std::string search_placeholder(const QuillonWindow& w) {
    const std::filesystem::path& folder = w.tab.folder;
    const std::filesystem::path name = folder.filename();
    const bool normal = !name.empty() && name != "." && name != "..";
    // The Trash's items live in a folder named "files": the field names the place.
    const std::string place = same_path(folder, fs::trash_files_dir(w.home))
                                  ? settings::copy_text(w.catalog, "places", "trash")
                              : normal ? lossy_utf8(name.native())
                                       : folder.string();
    return settings::fill_placeholder(settings::copy_text(w.catalog, "actions", "search_in"), "{place}", place);
}

void activate_title_search(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    window.focus(cx.app().read(w.search_field->input).focus_handle);
    w.search_field->active = true;
    app::window::hosts::WindowSearchHost host(w);
    search::run_tree_search(host);
    w.take_redraw();
    cx.notify();
}

SearchElement render_search_field(QuillonWindow& w, float bar_width, const settings::ThemePalette& palette,
                                  uikit::Window& window, WindowCx& cx) {
    w.chrome->title_bar.narrow = bar_width < kNarrowBelow;
    const bool empty = input_empty(w, cx.app());
    if (empty && w.chrome->title_bar.narrow && !w.search_field->active)
        return {folded_button(w, palette, window, cx), kFoldedClaim};
    return {full_field(w, empty, palette, window, cx), kFullClaim};
}

}  // namespace quillon::app::ui::title_bar
