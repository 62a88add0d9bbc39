/*
 * Builds the card for the hub's folder task from a copy of the task record, or gives nothing while
 * the hub holds no task. The stage decides the rest: the colour of the progress line, whether a
 * bar is drawn, and which buttons stand at the bottom. The buttons change nothing here; each click
 * goes to a handler of the chat view. A stage therefore has to be placed in two switches, the one
 * in `counts_work` and the one that picks the buttons.
 */
#include "app/ui/ai_panel/task_card.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "app/ai/hub/ai_text.h"
#include "app/ai/hub/task_slot.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/ai_progress.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/components/tooltip.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;
using ai::ChatViewCx;

namespace {

using uikit::px;
using uikit::rem;

constexpr float kCardRadius = 14;
// A factor on the border colour's own alpha, not an alpha by itself.
constexpr float kBorderShare = 0.6f;
// A longer progress line, such as a wordy failure reason, is clamped to this many lines; its
// tooltip holds the whole text.
constexpr std::size_t kStageLines = 3;
constexpr auto kStageTooltipDelay = std::chrono::milliseconds(300);

std::string card_copy(const ChatView& view, std::string_view key) {
    return hub::ai_text(view.catalog, key);
}

// The stages in which the task still counts its work: the bar shows how far it got.
bool counts_work(hub::TaskStage stage) {
    // There is no default, so a compiler that warns about unhandled enumerators points here when a
    // stage is added.
    switch (stage) {
        case hub::TaskStage::Reading:
        case hub::TaskStage::Asking:
        case hub::TaskStage::Planning:
        case hub::TaskStage::Checking:
        case hub::TaskStage::Pictures:
        case hub::TaskStage::Scanning:
            return true;
        case hub::TaskStage::Ready:
        case hub::TaskStage::Failed:
            return false;
    }
    // Reached only by a value that is none of the stages named above; it then gets no bar.
    return false;
}

// Inter 0.625 rem, weight 500, on 0.875 rem lines: the folder and the progress line.
uikit::Box small_line(std::string text, uikit::Rgba colour) {
    // The zero minimum width lets a long path or message shrink to the card's width, which
    // truncating and clamping rely on.
    uikit::Box line;
    line.min_w(px(0))
        .font_family("Inter")
        .text_size(rem(0.625f))
        .font_weight(500)
        .line_height(rem(0.875f))
        .text_color(colour)
        .child(uikit::Text(std::move(text)));
    return line;
}

}  // namespace

std::optional<uikit::Element> render_task_card(ChatView& view, const settings::ExtendedPalette& palette,
                                               uikit::Window& window, ChatViewCx& cx) {
    // A reference into the hub's own state, good for the test below but not to be kept while the
    // card is built.
    const std::optional<hub::TaskActivity>& held = cx.read(view.hub).task;
    if (!held) return std::nullopt;
    // The handlers may end the record while this card is still on screen.
    const hub::TaskActivity task = *held;

    uikit::Box title;
    title.min_w(px(0))
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .line_height(rem(1.125f))
        .font_weight(600)
        .truncate()
        .child(uikit::Text(card_copy(view, hub::task_title_key(task.kind))));
    uikit::Box header;
    header.flex_row().items_center().justify_between().gap(rem(0.5f)).child(std::move(title));

    uikit::Box folder = small_line(task.folder.string(), palette.text_muted);
    folder.id("ai-task-folder").truncate();

    const bool failed = task.stage == hub::TaskStage::Failed;
    // Used twice: the visible line takes a copy and the tooltip then takes the string itself, so
    // the line has to be made first.
    std::string progress = task_progress_text(view, task);
    // After a failure this line carries the reason or a general failure text, hence the danger
    // colour.
    uikit::Box stage = small_line(progress, failed ? palette.danger : palette.text_muted);
    const uikit::ElementId stage_id("ai-task-stage");
    stage.id(stage_id).line_clamp(kStageLines);
    uikit::tooltip(window, stage, stage_id, kStageTooltipDelay,
                   ui::components::tooltip_builder(std::move(progress),
                                                   view.dark ? settings::Theme::dark : settings::Theme::light));

    uikit::Box card;
    card.id("ai-task-card")
        .flex_col()
        .gap(rem(0.5f))
        .p(rem(0.75f))
        .m(rem(0.75f))
        .border(1)
        .border_color(settings::with_alpha(palette.border, palette.border.a * kBorderShare))
        .rounded(kCardRadius)
        .bg(palette.background)
        .font_family("Inter")
        .child(std::move(header))
        .child(std::move(folder))
        .child(std::move(stage));

    // A total of zero means there is nothing to measure yet, and the test keeps it out of the
    // division. Ready and failed tasks get no bar even if their counts are still set.
    if (counts_work(task.stage) && task.total != 0) {
        // Both counts become floats before the division; as integers 3 of 12 would give 0 instead
        // of 0.25.
        const float fraction = static_cast<float>(task.planned) / static_cast<float>(task.total);
        card.child(ai_progress_bar(window, "ai-task-progress", ProgressMode::Determinate, palette, fraction));
    }

    const PillColours colours = pill_colours(palette);
    uikit::Box buttons;
    buttons.flex_row().justify_end().gap(rem(0.5f));
    // Sorts the stages as `counts_work` does, but splits the finished ones: every stage that still
    // counts its work can be cancelled.
    switch (task.stage) {
        case hub::TaskStage::Reading:
        case hub::TaskStage::Asking:
        case hub::TaskStage::Planning:
        case hub::TaskStage::Checking:
        case hub::TaskStage::Pictures:
        case hub::TaskStage::Scanning: {
            uikit::Box cancel = pill_button(colours, uikit::ElementId("ai-task-cancel"), card_copy(view, "task_cancel"),
                                            PillKind::secondary);
            // The listener captures nothing about the task; the handler is given the view as it is
            // at the time of the click.
            cancel.on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                on_task_cancel(v, vcx);
            }));
            buttons.child(std::move(cancel));
            break;
        }
        case hub::TaskStage::Ready: {
            uikit::Box review = pill_button(colours, uikit::ElementId("ai-task-review"), card_copy(view, "task_review"),
                                            PillKind::primary);
            review.on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                on_task_review(v, vcx);
            }));
            buttons.child(std::move(review));
            break;
        }
        case hub::TaskStage::Failed: {
            uikit::Box dismiss = pill_button(colours, uikit::ElementId("ai-task-dismiss"),
                                             card_copy(view, "task_dismiss"), PillKind::secondary);
            dismiss.on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                on_task_dismiss(v, vcx);
            }));
            buttons.child(std::move(dismiss));
            // A rename has no run-task number to start again with.
            if (task.kind != hub::FolderTaskKind::Rename) {
                uikit::Box retry = pill_button(colours, uikit::ElementId("ai-task-retry"),
                                               card_copy(view, "task_retry"), PillKind::primary);
                // Folder and kind are copied into the listener, because the hub's record may be
                // gone when the button is pressed and the handler needs both to start the task
                // again.
                retry.on_click(cx.listener([folder = task.folder, kind = task.kind](
                                               ChatView& v, const uikit::ClickEvent&, uikit::EventCx&,
                                               ChatViewCx& vcx) { on_task_retry(v, vcx, folder, kind); }));
                buttons.child(std::move(retry));
            }
            break;
        }
    }
    // Added last so that the buttons stay below the bar, or directly below the progress line where
    // there is no bar.
    card.child(std::move(buttons));
    return uikit::Element(std::move(card));
}

}  // namespace quillon::app::ui::ai_panel
