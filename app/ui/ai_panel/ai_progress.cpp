#include "app/ui/ai_panel/ai_progress.h"

#include <algorithm>
#include <cmath>

#include "app/ai/chat_state.h"
#include "app/ai/hub/ai_text.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;

namespace {

using uikit::frac;
using uikit::px;

constexpr float kBarHeight = 6;
constexpr float kRound = 9999;
constexpr float kTrackAlpha = 0.6f;
constexpr float kSegmentWidth = 0.3f;

}  // namespace

std::string task_progress_text(const ChatView& view, const hub::TaskActivity& task) {
    // A failure with a reason shows the reason itself, placeholders and all.
    if (task.stage == hub::TaskStage::Failed && task.detail) return *task.detail;
    std::string text = hub::ai_text(view.catalog, hub::task_stage_key(task.stage));
    switch (task.stage) {
        case hub::TaskStage::Planning:
            text = settings::counted_str(view.catalog, "ai", "task_planning", task.total);
            text = settings::fill_placeholder(text, "{planned}", std::to_string(task.planned));
            return settings::fill_placeholder(text, "{total}", std::to_string(task.total));
        case hub::TaskStage::Pictures: {
            // `planned` counts the pictures already read: the one being read is the next.
            const std::uint64_t reading = std::min(task.planned + 1, task.total);
            text = settings::fill_placeholder(text, "{planned}", std::to_string(reading));
            return settings::fill_placeholder(text, "{total}", std::to_string(task.total));
        }
        case hub::TaskStage::Reading:
        case hub::TaskStage::Asking:
        case hub::TaskStage::Checking:
        case hub::TaskStage::Scanning:
        case hub::TaskStage::Ready:
        case hub::TaskStage::Failed:
            return text;
    }
    return text;
}

uikit::Element ai_progress_bar(uikit::Window& window, std::string_view id, ProgressMode mode,
                               const settings::ExtendedPalette& palette, float fraction) {
    const uikit::Rgba track_colour = palette.slot(6);
    const uikit::Rgba accent = palette.slot(8);
    uikit::Box track;
    track.id(uikit::ElementId(id))
        .relative()
        .w(frac(1))
        .h(px(kBarHeight))
        .rounded(kRound)
        .overflow_hidden()
        .bg(settings::with_alpha(track_colour, track_colour.a * kTrackAlpha));
    switch (mode) {
        case ProgressMode::Determinate: {
            // NaN counts as nothing done.
            const float share = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
            track.child(uikit::Box()
                            .id(uikit::ElementId(id, std::string("fill")))
                            .w(frac(share))
                            .h(frac(1))
                            .rounded(kRound)
                            .bg(accent));
            break;
        }
        case ProgressMode::Indeterminate: {
            if (app::settings::animations_off.load()) break;
            uikit::Box segment;
            segment.absolute().top(px(0)).w(frac(kSegmentWidth)).h(frac(1)).rounded(kRound).bg(accent);
            track.child(ui::components::animate(window, std::move(segment), uikit::ElementId(id, std::string("sweep")),
                                                ui::components::anim::ai_kb_root_progress.spec,
                                                [](uikit::Box b, float t) {
                                                    b.left(frac(static_cast<float>(app::settings::sweep(t))));
                                                    return b;
                                                }));
            break;
        }
    }
    return uikit::Element(std::move(track));
}

}  // namespace quillon::app::ui::ai_panel
