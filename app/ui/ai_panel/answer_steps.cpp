#include "app/ui/ai_panel/answer_steps.h"

#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/ai/hub/ai_text.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_body.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "core/unicode.h"
#include "fs/icons.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;
using ai::ChatViewCx;

namespace {

namespace store = ::quillon::ai;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

// The half turn to the left that points a caret down to the right.
constexpr float kCaretClosed = -std::numbers::pi_v<float> / 2;
// How many of the latest steps the waiting indicator lists.
constexpr std::size_t kLatestSteps = 2;
// The share of a state colour's alpha that fills its badge.
constexpr float kBadgeShare = 0.12f;

std::string steps_text(const settings::CopyCatalog& catalog, std::string_view key, std::size_t count) {
    return settings::fill_placeholder(hub::ai_text(catalog, key), "{count}", std::to_string(count));
}

uikit::Box& text_style(uikit::Box& box, float size, float line, std::uint16_t weight) {
    return box.font_family("Inter").text_size(rem(size)).line_height(rem(line)).font_weight(weight);
}

bool animations_allowed() {
    return !app::settings::animations_off.load(std::memory_order_relaxed);
}

fs::Icon state_icon(store::ToolStepState state) {
    switch (state) {
        case store::ToolStepState::Running:
            return fs::Icon::SpinnerGap;
        case store::ToolStepState::Done:
            return fs::Icon::Check;
        case store::ToolStepState::Failed:
            return fs::Icon::X;
    }
    return fs::Icon::SpinnerGap;
}

Rgba state_colour(store::ToolStepState state, const settings::ExtendedPalette& palette) {
    switch (state) {
        case store::ToolStepState::Running:
            return palette.slot(16);
        case store::ToolStepState::Done:
            return palette.slot(8);
        case store::ToolStepState::Failed:
            return palette.slot(17);
    }
    return palette.slot(16);
}

uikit::ElementId step_id(std::size_t index, std::size_t k) {
    return uikit::ElementId(fmt::format("ai-step-{}-{}", index, k));
}

uikit::Box step_label(const std::string& label, const settings::ExtendedPalette& palette) {
    uikit::Box text;
    text.min_w(px(0)).text_color(palette.slot(3)).child(uikit::Text(label));
    text_style(text, 0.75f, 1, 400);
    return text;
}

// A row of the expanded block: the badge with the state's icon, the label and the detail.
uikit::Box full_step(std::size_t index, std::size_t k, const store::ToolStep& step,
                     const settings::ExtendedPalette& palette) {
    const Rgba colour = state_colour(step.state, palette);
    uikit::Box badge;
    badge.size(px(20))
        .shrink_0()
        .rounded(9999)
        .bg(settings::with_alpha(colour, colour.a * kBadgeShare))
        .flex_row()
        .items_center()
        .justify_center()
        .child(ui::components::icon(state_icon(step.state), fs::IconWeight::Regular, colour, 11));
    uikit::Box column;
    column.flex_col().grow(1).shrink(1).basis(px(0)).min_w(px(0)).child(step_label(step.label, palette));
    if (!step.detail.empty()) {
        uikit::Box detail;
        detail.min_w(px(0)).text_color(palette.slot(5)).child(uikit::Text(step.detail));
        text_style(detail, 0.625f, 0.875f, 500);
        column.child(std::move(detail));
    }
    uikit::Box row;
    row.id(step_id(index, k))
        .flex_row()
        .items_start()
        .gap(rem(0.5f))
        .min_w(px(0))
        .child(std::move(badge))
        .child(std::move(column));
    return row;
}

// A row of the indicator's latest steps: the bare icon and the label.
uikit::Box latest_step(std::size_t index, std::size_t k, const store::ToolStep& step,
                       const settings::ExtendedPalette& palette) {
    const Rgba colour = state_colour(step.state, palette);
    uikit::Box mark;
    mark.h(px(20)).shrink_0().flex_row().items_center().justify_center().child(
        ui::components::icon(state_icon(step.state), fs::IconWeight::Regular, colour, 11));
    uikit::Box row;
    row.id(step_id(index, k))
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .min_w(px(0))
        .child(std::move(mark))
        .child(step_label(step.label, palette));
    return row;
}

uikit::Element pulsing_dot(std::size_t index, const settings::ExtendedPalette& palette, uikit::Window& window) {
    uikit::Box dot;
    dot.size(px(6)).rounded(9999).bg(palette.slot(16));
    uikit::Box box;
    box.size(px(14)).shrink_0().flex_row().items_center().justify_center().child(std::move(dot));
    if (!animations_allowed()) return uikit::Element(std::move(box));
    const auto& spin = ui::components::anim::ai_spin;
    return ui::components::with_fade(window, std::move(box), uikit::ElementId(spin.id, index), spin.spec,
                                     app::settings::breathe_sine);
}

uikit::Element status_text(std::size_t index, std::string text, const settings::ExtendedPalette& palette,
                           uikit::Window& window) {
    const Rgba resting = palette.slot(5);
    uikit::Box box;
    box.min_w(px(0)).shrink(1).overflow_hidden().whitespace_nowrap().truncate().text_color(resting);
    text_style(box, 0.8125f, 1.125f, 400);
    if (text.empty() || !animations_allowed()) {
        box.child(uikit::Text(std::move(text)));
        return uikit::Element(std::move(box));
    }
    const Rgba lit = palette.slot(4);
    const auto& shimmer = ui::components::anim::ai_shimmer;
    return ui::components::animate(window, std::move(box), uikit::ElementId(shimmer.id, index), shimmer.spec,
                                   [text = std::move(text), resting, lit](uikit::Box b, float t) {
                                       std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> highlights;
                                       for (const app::settings::ShimmerHighlight& h :
                                            app::settings::fixed_shimmer_highlights(text, t, resting, lit)) {
                                           uikit::HighlightStyle style;
                                           style.color = uikit::to_rgba(h.color);
                                           highlights.emplace_back(uikit::ByteRange{h.start, h.end}, style);
                                       }
                                       b.child(uikit::StyledText(text, std::move(highlights)));
                                       return b;
                                   });
}

}  // namespace

std::string waiting_status(const store::ChatMessage& message, const std::string& thinking) {
    for (auto step = message.tools.rbegin(); step != message.tools.rend(); ++step)
        if (step->state == store::ToolStepState::Running) return step->label;
    return thinking;
}

std::optional<uikit::Element> render_answer_steps(ChatView& view, std::size_t index, const store::ChatMessage& message,
                                                  const settings::ExtendedPalette& palette, uikit::Window&,
                                                  ChatViewCx& cx) {
    const bool waiting = message.streaming && message.text.empty();
    const bool chosen = view.expanded_steps.contains(index);
    if (message.tools.empty() || (waiting && !chosen)) return std::nullopt;
    const bool expanded = message.streaming || chosen;
    const std::size_t count = message.tools.size();

    const Rgba muted = palette.slot(5);
    std::string label =
        unicode::to_upper_full(steps_text(view.catalog, count == 1 ? "used_tools_one" : "used_tools", count));
    uikit::Svg caret = ui::components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, muted, 10);
    if (!expanded) caret.transform(kCaretClosed);
    uikit::Box title;
    title.min_w(px(0)).overflow_hidden().whitespace_nowrap().truncate().child(uikit::Text(label));
    uikit::Box header;
    header.id(uikit::ElementId(fmt::format("ai-tools-{}", index)))
        .role(uikit::Role::Button)
        .accessible_name(std::move(label))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .min_w(px(0))
        .text_color(muted)
        .cursor(uikit::CursorStyle::PointingHand)
        .on_click(cx.listener([index](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            toggle_steps(v, vcx, index);
        }))
        .child(std::move(title))
        .child(std::move(caret));
    text_style(header, 0.625f, 0.875f, 500);

    uikit::Box block;
    block.flex_col().gap(rem(0.375f)).min_w(px(0)).child(std::move(header));
    if (expanded)
        for (std::size_t k = 0; k < count; ++k) block.child(full_step(index, k, message.tools[k], palette));
    return uikit::Element(std::move(block));
}

uikit::Element render_waiting_indicator(ChatView& view, std::size_t index, const store::ChatMessage& message,
                                        const std::optional<uikit::TimePoint>& answer_started,
                                        const settings::ExtendedPalette& palette, uikit::Window& window,
                                        ChatViewCx& cx) {
    view.waited_answers.insert(index);
    const std::string thinking = hub::ai_text(view.catalog, "thinking");

    uikit::Box status;
    status.flex_row()
        .items_center()
        .gap(rem(0.375f))
        .min_w(px(0))
        .child(pulsing_dot(index, palette, window))
        .child(status_text(index, waiting_status(message, thinking), palette, window));
    if (answer_started) {
        uikit::Box elapsed;
        elapsed.id(uikit::ElementId(fmt::format("ai-elapsed-{}", index)))
            .shrink_0()
            .text_color(palette.slot(12))
            .child(uikit::Text(elapsed_text(*answer_started, cx.app().now())));
        text_style(elapsed, 0.75f, 1, 400);
        status.child(std::move(elapsed));
    }

    uikit::Box indicator;
    indicator.id(uikit::ElementId(fmt::format("ai-waiting-{}", index)))
        .flex_col()
        .gap(rem(0.25f))
        .min_w(px(0))
        .child(std::move(status));
    if (view.expanded_steps.contains(index)) return uikit::Element(std::move(indicator));

    const std::size_t count = message.tools.size();
    for (std::size_t k = count > kLatestSteps ? count - kLatestSteps : 0; k < count; ++k)
        indicator.child(latest_step(index, k, message.tools[k], palette));
    if (count > kLatestSteps) {
        std::string text = steps_text(view.catalog, "show_all_steps", count);
        uikit::Box link;
        link.id(uikit::ElementId(fmt::format("ai-steps-all-{}", index)))
            .role(uikit::Role::Button)
            .accessible_name(text)
            .self_align(uikit::Align::Start)
            .text_color(palette.slot(8))
            .cursor(uikit::CursorStyle::PointingHand)
            .hover([c = palette.slot(3)](uikit::StylePatch& s) { s.text_color(c); })
            .on_click(cx.listener([index](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                expand_steps(v, vcx, index);
            }))
            .child(uikit::Text(std::move(text)));
        text_style(link, 0.625f, 0.875f, 500);
        indicator.child(std::move(link));
    }
    return uikit::Element(std::move(indicator));
}

uikit::Element fade_answer_body(ChatView& view, std::size_t index, uikit::Element body, uikit::Window& window,
                                ChatViewCx&) {
    if (!view.waited_answers.contains(index) || !animations_allowed()) return body;
    uikit::Box box;
    box.flex_col().min_w(px(0)).child(std::move(body));
    const auto& fade = ui::components::anim::ai_answer_in;
    return ui::components::with_fade(window, std::move(box), uikit::ElementId(fade.id, index), fade.spec,
                                     app::settings::quart_fade);
}

}  // namespace quillon::app::ui::ai_panel
