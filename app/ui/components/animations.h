#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/settings/animation.h"
#include "uikit/anim/animation.h"
#include "uikit/element/element.h"
#include "uikit/element/image.h"

// The window's animations as the views attach them: the catalogue of every animation by
// its element id with its duration and curve, the wrappers that run the animator
// families of app/settings/animation.h on an element, and the cross-fade.
namespace quillon::app::ui::components {

// One animation of the catalogue: the element id it runs under and how it runs. An empty
// id is named by the view that draws it.
struct NamedAnimation {
    std::string_view id;
    app::settings::AnimationSpec spec;
};

namespace anim {

using namespace std::chrono_literals;

inline constexpr app::settings::AnimationSpec quint(std::chrono::milliseconds duration) {
    return {duration, false, app::settings::Curve::ease_out_quint};
}
inline constexpr app::settings::AnimationSpec once(std::chrono::milliseconds duration) {
    return {duration, false, app::settings::Curve::linear};
}
inline constexpr app::settings::AnimationSpec looping(std::chrono::milliseconds duration) {
    return {duration, true, app::settings::Curve::linear};
}

// clang-format off
inline constexpr NamedAnimation editor_ring{"editor-ring", quint(90ms)};
inline constexpr NamedAnimation tooltip_fade{"tooltip-fade", quint(130ms)};
inline constexpr NamedAnimation drag_lift{"drag-lift", quint(180ms)};
inline constexpr NamedAnimation list_swap{"list-swap", quint(120ms)};
inline constexpr NamedAnimation icon_pill{"icon-pill", quint(120ms)};
inline constexpr NamedAnimation sidebar_switch{"sidebar-switch", quint(120ms)};
inline constexpr NamedAnimation crumb_fade{"crumb-fade", quint(90ms)};
inline constexpr NamedAnimation folder_peek_in{"folder-peek-in", quint(180ms)};
inline constexpr NamedAnimation file_peek_in{"file-peek-in", quint(180ms)};
inline constexpr NamedAnimation workspace_manager_in{"workspace-manager-in", quint(180ms)};
inline constexpr NamedAnimation manager_settle{"manager-settle", quint(180ms)};
inline constexpr NamedAnimation info_card{"info-card-{}", quint(120ms)};  // with a key: info_card_id
inline constexpr NamedAnimation git_card_in{"git-card-in", quint(180ms)};
inline constexpr NamedAnimation git_pill{"git-pill", quint(180ms)};
inline constexpr NamedAnimation git_superscript{"git-superscript", quint(180ms)};
inline constexpr NamedAnimation tab_mark{"tab-mark", quint(90ms)};
inline constexpr NamedAnimation card_lift{"card-lift", quint(150ms)};
inline constexpr NamedAnimation card_panel{"card-panel", quint(150ms)};
inline constexpr NamedAnimation search_width{"search-width", quint(180ms)};
inline constexpr NamedAnimation scroll_bar_width{"", quint(120ms)};      // under the scroll bar's id
inline constexpr NamedAnimation scroll_bar_fade{"{}-fade", quint(240ms)};  // scroll_bar_fade_id
inline constexpr NamedAnimation toggle_switch{"", quint(140ms)};         // under the switch's id
inline constexpr NamedAnimation trash_icon{"", quint(360ms)};            // "trash-can-in" and the like
inline constexpr NamedAnimation crossfade{"xfade-first", quint(180ms)};  // and "xfade-second"
inline constexpr NamedAnimation copy_pulse_glyph{"copy-pulse-glyph", quint(600ms)};
inline constexpr NamedAnimation copy_pulse_ring{"copy-pulse-ring", quint(600ms)};
inline constexpr NamedAnimation copy_pulse_count{"copy-pulse-count", quint(600ms)};
inline constexpr NamedAnimation echo_in{"echo-in", once(240ms)};
inline constexpr NamedAnimation echo_in_settle{"echo-in", once(360ms)};
inline constexpr NamedAnimation echo_out{"echo-out", once(240ms)};
inline constexpr NamedAnimation echo_settle{"echo-settle", once(360ms)};
inline constexpr NamedAnimation trash_breath{"trash-breath", looping(1800ms)};
inline constexpr NamedAnimation ai_footer_spin{"ai-footer-spin", looping(1000ms)};
inline constexpr NamedAnimation ai_activity_spin{"ai-activity-spin", looping(1000ms)};
inline constexpr NamedAnimation ai_indexing{"ai-indexing", looping(2000ms)};
inline constexpr NamedAnimation ai_shimmer{"ai-shimmer", looping(3200ms)};
inline constexpr NamedAnimation ai_spin{"ai-spin", looping(2800ms)};
inline constexpr NamedAnimation ai_status_pulse{"ai-status-pulse", looping(2800ms)};
inline constexpr NamedAnimation ai_stop_breath{"ai-stop-breath", looping(1800ms)};
inline constexpr NamedAnimation ai_placeholder{"ai-placeholder", once(300ms)};
inline constexpr NamedAnimation ai_new_spin{"ai-new-spin", once(700ms)};
inline constexpr NamedAnimation ai_history_drop{"ai-history-drop", once(250ms)};
inline constexpr NamedAnimation ai_answer_in{"ai-answer-in", once(320ms)};
inline constexpr NamedAnimation ai_model_switcher_rise{"ai-model-switcher-rise", once(160ms)};
inline constexpr NamedAnimation ai_panel_enter{"ai-panel-enter", once(320ms)};
inline constexpr NamedAnimation sheet_enter{"{}-enter", once(220ms)};  // sheet_enter_id
inline constexpr NamedAnimation ai_check_spin{"ai-check-spin", looping(900ms)};
inline constexpr NamedAnimation ai_check_panel_spin{"ai-check-panel-spin", looping(900ms)};
inline constexpr NamedAnimation apps_spinner{"", looping(900ms)};
inline constexpr NamedAnimation ai_kb_root_progress{"ai-kb-root-progress", looping(1200ms)};
inline constexpr NamedAnimation ai_mark_hover{"ai-mark-hover", looping(1600ms)};
inline constexpr NamedAnimation ai_emblem{"ai-emblem", looping(24000ms)};
inline constexpr NamedAnimation ai_work_stage{"ai-work-stage", looping(3200ms)};
inline constexpr NamedAnimation reveal_glow{"reveal-glow", once(1600ms)};
inline constexpr NamedAnimation waiting_pulse{"waiting-pulse", {1400ms, true, app::settings::Curve::pulse, 0.35, 1.0}};
// Icons appearing and disappearing (the trash can and its check mark).
inline constexpr NamedAnimation appear{"", quint(360ms)};
// clang-format on

}  // namespace anim

// "info-card-{key}".
std::string info_card_id(std::string_view key);
// "{scroll bar id}-fade".
std::string scroll_bar_fade_id(std::string_view scroll_bar_id);
// "{sheet id}-enter".
std::string sheet_enter_id(std::string_view sheet_id);

// The breathing curve from base + range / 2 up to base + range and down to base, as the
// framework's easing (the loading indicator's opacity swings with base 0.35, range 0.65).
uikit::Easing pulse_easing(float base, float range);

// The framework's form of a description: its duration, its looping and its curve.
uikit::AnimationSpec framework_spec(const app::settings::AnimationSpec& spec);

// `builder` drawn under `id`, patched each frame by `animator(builder, eased t)`.
template <typename B, typename F>
uikit::Element animate(uikit::Window& window, B&& builder, uikit::ElementId id,
                       const app::settings::AnimationSpec& spec, F&& animator) {
    return uikit::animated(window, std::forward<B>(builder), std::move(id), framework_spec(spec),
                           std::forward<F>(animator));
}

// An element whose opacity follows an opacity family (fade, quart fade, dim, ...).
template <typename B>
uikit::Element with_fade(uikit::Window& window, B&& builder, uikit::ElementId id,
                         const app::settings::AnimationSpec& spec, double (*opacity)(double) = app::settings::fade) {
    return animate(window, std::forward<B>(builder), std::move(id), spec, [opacity](std::remove_cvref_t<B> b, float t) {
        b.opacity(static_cast<float>(opacity(t)));
        return b;
    });
}

// An icon turned, scaled and faded by an icon family (spin, wobble, pop, ...).
uikit::Element with_icon_motion(uikit::Window& window, uikit::Svg icon, uikit::ElementId id,
                                const app::settings::AnimationSpec& spec,
                                app::settings::IconTransform (*motion)(double));

// An icon appearing (fading in as it grows from 75 %) or disappearing (fading out at
// full size) over 360 ms, under `id`.
uikit::Element with_appear_animation(uikit::Window& window, uikit::Svg icon, uikit::ElementId id, bool appearing);

// The trash can's icons switching state: the same motion, one direction each.
inline uikit::Element with_trash_animation(uikit::Window& window, uikit::Svg icon, uikit::ElementId id,
                                           bool appearing) {
    return with_appear_animation(window, std::move(icon), std::move(id), appearing);
}

// Two layers stacked in one box, the one `state` (0 or 1) chooses fading in as the other
// fades out over 180 ms. Both fades start again when `key` or `state` changes.
uikit::Box crossfade_layers(uikit::Window& window, uikit::Element first, uikit::Element second, std::uint64_t key,
                            int state);

// Two 20 px pictures cross-faded in a 20 px box.
uikit::Box crossfade_pair(uikit::Window& window, std::shared_ptr<const uikit::Image> first,
                          std::shared_ptr<const uikit::Image> second, std::uint64_t key, int state);

}  // namespace quillon::app::ui::components
