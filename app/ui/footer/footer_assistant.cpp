/*
 * Draws the assistant's chips and button for one frame from the record and the hub it points to.
 * The two append functions test `assistant_on` first and leave the group untouched while it is
 * false; the chip functions rely on that test and check just for a hub. A chip with nothing to
 * show comes back as an empty Element, which `append_assistant_chips` drops. The activity chip
 * gets its lines from `activity_lines`, which joins the hub's stored entries with two lines worked
 * out on the spot. Nothing is kept here between frames; the one shared setting read is
 * `animations_off`.
 */
#include "app/ui/footer/footer_assistant.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/knowledge/status.h"
#include "app/ai/panel.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/theme.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/tooltip.h"
#include "app/ui/footer/footer_listeners.h"
#include "app/ui/footer/footer_tools.h"
#include "app/window/hosts/ai_host.h"
#include "uikit/app.h"
#include "uikit/element/text.h"
#include "uikit/element/tooltip.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::footer {

using app::window::QuillonWindow;
using uikit::px;
using uikit::rem;

namespace {

using namespace std::chrono_literals;
using AssistCx = uikit::Ctx<QuillonWindow>;

// Width in pixels of a full bar; `progress_track` scales its fill by it.
constexpr float kTrackWidth = 72;
constexpr float kChipIcon = 13;
// Used by the activity chip; the task chip passes a zero delay instead.
constexpr auto kActivityTooltipDelay = 300ms;

bool assistant_on(const ai::AssistantRecord& assistant) {
    return assistant.status.state == app::ai::kAssistantOn;
}

// Null while the record has no hub, so both chip functions test the result before they read
// anything. The pointer is borrowed from the app and used just while the frame's element is built.
const ai::hub::AiHub* hub_of(const ai::AssistantRecord& assistant, AssistCx& cx) {
    if (!assistant.hub) return nullptr;
    return &cx.app().read(*assistant.hub);
}

uikit::Rgba error_colour(bool dark) {
    return uikit::rgb8(dark ? 0xC97B6B : 0xB05543);
}
uikit::Rgba indexing_grey(bool dark) {
    return uikit::rgb8(dark ? 0x71717A : 0xA1A1AA);
}
uikit::Rgba shimmer_light(bool dark) {
    return uikit::rgb8(dark ? 0xFFFFFF : 0x000000);
}

// Read again at each draw, so a changed setting takes effect with the next frame. Relaxed order is
// enough because the flag guards no other data.
bool still() {
    return app::settings::animations_off.load(std::memory_order_relaxed);
}

// The chips' one frame: a row 28 px high, lit while hovered, with the pointing hand.
uikit::Box chip_frame(std::string_view id, const settings::ThemePalette& palette) {
    uikit::Box chip;
    // The right margin belongs to the frame, so the space goes away together with a chip that is
    // not drawn. The hover callback holds its own copy of the colour because it can run after this
    // function has returned.
    chip.id(uikit::ElementId(id))
        .role(uikit::Role::Button)
        .flex_row()
        .items_center()
        .shrink_0()
        .gap(rem(0.5f))
        .padding_x(rem(0.5f))
        .mr(rem(0.5f))
        .h(px(28))
        .rounded(6)
        .font_family("Inter")
        .text_size(rem(0.75f))
        .line_height(rem(1))
        .font_weight(400)
        .text_color(palette.text_muted)
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([fill = palette.slot(2)](uikit::StylePatch& p) { p.bg(fill); });
    return chip;
}

// Clamps the fraction to 0..1, so the fill can't be wider than its track: 0.25 gives 18 px of 72,
// and 1.5 gives the full 72.
uikit::Box progress_track(float fraction, const settings::ThemePalette& palette) {
    uikit::Box fill;
    fill.h(uikit::frac(1)).w(px(std::clamp(fraction, 0.0f, 1.0f) * kTrackWidth)).rounded(9999).bg(palette.slot(8));
    uikit::Box track;
    track.shrink_0().w(px(kTrackWidth)).h(px(3)).rounded(9999).bg(palette.slot(6)).overflow_hidden();
    track.child(std::move(fill));
    return track;
}

// Each chip passes its own named animation, which keeps the ids of the two spinners apart when
// both chips are shown.
uikit::Element spinner(uikit::Window& window, const components::NamedAnimation& named,
                       const settings::ThemePalette& palette) {
    uikit::Svg icon = components::icon(fs::Icon::SpinnerGap, fs::IconWeight::Regular, palette.slot(8), kChipIcon);
    icon.id(uikit::ElementId(named.id));
    // The id is set before this return, so the icon has the same id with and without motion.
    if (still()) return uikit::Element(std::move(icon));
    return components::with_icon_motion(window, std::move(icon), uikit::ElementId(named.id), named.spec,
                                        app::settings::spin);
}

// Fills one placeholder. Texts with two of them go through here twice, the second time with the
// result of the first.
std::string fill(std::string_view text, std::string_view placeholder, std::uint64_t value) {
    return settings::fill_placeholder(text, placeholder, std::to_string(value));
}

// The knowledge line while a run reads files or learns meaning.
std::optional<ai::hub::ActivityEntry> knowledge_line(const ai::hub::AiHub& hub, uikit::TimePoint now) {
    // Without a status there is nothing to report, and `activity_lines` adds no line.
    if (!hub.knowledge_status) return std::nullopt;
    const ai::knowledge::KnowledgeStatus& status = *hub.knowledge_status;
    const ai::knowledge::KnowledgeState state = ai::knowledge::knowledge_state(status);
    ai::hub::ActivityEntry line;
    // The line is made anew on each call, so its start is always the current frame's time.
    line.started = now;
    line.expires = now + ai::hub::kRunningActivityShown;
    line.kind = ai::hub::ActivityKind::Knowledge;
    if (state == ai::knowledge::KnowledgeState::Embedding) {
        // The total is what is done plus what is left: 30 embedded and 10 to go make 40 and a
        // progress of 0.75. With a total of 0 the progress stays unset, which avoids a division by
        // zero and leaves the chip without a bar.
        const std::uint64_t total = status.embedded + status.to_embed;
        if (total > 0) line.progress = static_cast<float>(status.embedded) / static_cast<float>(total);
        // While the run has to wait, the text gives the wait in place of the counts. The progress
        // set above stays, so the bar is still drawn.
        if (status.wait) {
            // Whole seconds, rounded up, and never 0.
            const std::uint64_t ms = static_cast<std::uint64_t>(std::max<std::int64_t>(status.wait->count(), 0));
            // 1500 ms reads as 2, since (1500 + 999) / 1000 is 2 in whole numbers; 0 ms reads as
            // 1. A negative wait was raised to 0 before the cast, because as an unsigned number it
            // would become huge.
            line.text = fill(settings::copy_str(hub.copy, "ai", "kb_card_limited"), "{seconds}",
                             std::max<std::uint64_t>((ms + 999) / 1000, 1));
        } else {
            line.text =
                fill(settings::counted_str(hub.copy, "ai", "kb_card_embedding", total), "{done}", status.embedded);
            line.text = fill(line.text, "{total}", total);
        }
        return line;
    }
    // Any state other than Embedding and Reading gives no line.
    if (state != ai::knowledge::KnowledgeState::Reading) return std::nullopt;
    // The counts of all roots are added up, so one bar covers the whole run: 3 of 10 files and 5
    // of 30 give 8 of 40, a progress of 0.2.
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    for (const ai::knowledge::KnowledgeRootStatus& root : status.roots) {
        done += root.files_seen;
        total += root.files_total;
    }
    // No file counted yet: a text without numbers, and no progress, since there is nothing to
    // divide by.
    if (total == 0) {
        line.text = settings::copy_text(hub.copy, "ai", "kb_card_preparing");
    } else {
        line.progress = static_cast<float>(done) / static_cast<float>(total);
        line.text = fill(settings::copy_str(hub.copy, "ai", "kb_card_reading"), "{done}", done);
        line.text = fill(line.text, "{total}", total);
    }
    return line;
}

// The answer line: the running tool step of the streaming message, else the writing text.
ai::hub::ActivityEntry answer_line(const ai::hub::AiHub& hub, uikit::TimePoint now) {
    // Optional rather than an empty string, so that a running step with an empty label still
    // counts as found.
    std::optional<std::string> label;
    const auto& messages = hub.chat.messages;
    // Searched from the back, so the latest streaming message wins; the same holds for its running
    // steps below.
    const auto streaming = std::find_if(messages.rbegin(), messages.rend(), [](const auto& m) { return m.streaming; });
    if (streaming != messages.rend()) {
        const auto& tools = streaming->tools;
        const auto step = std::find_if(tools.rbegin(), tools.rend(), [](const ::quillon::ai::ToolStep& s) {
            return s.state == ::quillon::ai::ToolStepState::Running;
        });
        if (step != tools.rend()) label = step->label;
    }
    ai::hub::ActivityEntry line;
    line.text = label ? std::move(*label) : settings::copy_text(hub.copy, "ai", "activity_answering");
    // The start of the answer is used when the hub knows it, so the line keeps its age from frame
    // to frame; otherwise it starts at `now`.
    line.started = hub.answer_started.value_or(now);
    line.expires = line.started + ai::hub::kRunningActivityShown;
    // Shares its kind with the task entries, so `visible_activity` weighs it against a stored line
    // of that kind.
    line.kind = ai::hub::ActivityKind::Task;
    return line;
}

// The indexing text, its characters lit by the band of the sweep at `t`.
uikit::Text shimmering(std::string text, double t, bool dark) {
    std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> lit;
    for (const app::settings::ShimmerHighlight& h :
         app::settings::shimmer_highlights(text, t, indexing_grey(dark), shimmer_light(dark))) {
        uikit::HighlightStyle style;
        style.color = uikit::to_rgba(h.color);
        lit.emplace_back(uikit::ByteRange{h.start, h.end}, style);
    }
    // The text is moved just here, after the highlights were computed from it. Their ranges are
    // byte offsets into this same string, so it must not change in between.
    return uikit::StyledText(std::move(text), std::move(lit));
}

uikit::Element indexing_text(uikit::Window& window, std::string text, bool dark) {
    uikit::Box box;
    box.id(uikit::ElementId(components::anim::ai_indexing.id))
        .shrink_0()
        .whitespace_nowrap()
        .text_color(indexing_grey(dark));
    // With animations off, or with no characters to light, the text stays in the plain grey set
    // above.
    if (still() || text.empty()) {
        box.child(uikit::Text(std::move(text)));
        return box;
    }
    return components::animate(window, std::move(box), uikit::ElementId(components::anim::ai_indexing.id),
                               components::anim::ai_indexing.spec,
                               [text = std::move(text), dark](uikit::Box b, float t) {
                                   // `shimmering` takes its string by value, so each step colours
                                   // a copy and the captured text is still whole for the next one.
                                   b.child(shimmering(text, t, dark));
                                   return b;
                               });
}

// The failed cross has the same red that `ai_activity_chip` gives the text, so the two match.
uikit::Element activity_icon(uikit::Window& window, ai::hub::ActivityState state, const settings::ThemePalette& palette,
                             bool dark) {
    switch (state) {
        case ai::hub::ActivityState::Running:
            return spinner(window, components::anim::ai_activity_spin, palette);
        case ai::hub::ActivityState::Done:
            return components::icon(fs::Icon::Check, fs::IconWeight::Regular, palette.slot(8), kChipIcon);
        case ai::hub::ActivityState::Failed:
            return components::icon(fs::Icon::X, fs::IconWeight::Regular, error_colour(dark), kChipIcon);
    }
    // Reached just by a value outside the three states. The switch has no default label, so a
    // compiler that warns about unhandled enumerators can point here when a state is added.
    return {};
}

// The task chip's click action. It asks for opening, whereas the button uses `toggle_panel` below,
// which also closes.
void open_panel(QuillonWindow& w, uikit::Window& window, AssistCx& cx) {
    ai::open_ai_panel(app::window::hosts::ai_host(w, cx).ref(), window);
}

void toggle_panel(QuillonWindow& w, uikit::Window& window, AssistCx& cx) {
    ai::toggle_ai_panel(app::window::hosts::ai_host(w, cx).ref(), window);
}

}  // namespace

// ---- The task chip.

std::optional<std::string> task_stage_text(const ai::hub::TaskActivity& task, const settings::CopyCatalog& catalog) {
    switch (task.stage) {
        // With no text, `ai_task_chip` returns an empty element, so the chip disappears once the
        // task reaches either stage.
        case ai::hub::TaskStage::Ready:
        case ai::hub::TaskStage::Failed:
            return std::nullopt;
        case ai::hub::TaskStage::Pictures: {
            // Names the picture being worked on, not the number finished: 3 of 10 done reads 4.
            // The cap keeps 10 of 10 from reading 11.
            const std::uint64_t planned = std::min(task.planned + 1, task.total);
            std::string text = fill(settings::copy_str(catalog, "ai", "task_pictures"), "{planned}", planned);
            return fill(text, "{total}", task.total);
        }
        case ai::hub::TaskStage::Planning: {
            // Here the finished count is shown as it is, without the step of one that the pictures
            // get.
            std::string text =
                fill(settings::counted_str(catalog, "ai", "task_planning", task.total), "{planned}", task.planned);
            return fill(text, "{total}", task.total);
        }
        // These stages have no counts; the stage alone picks the text.
        case ai::hub::TaskStage::Reading:
        case ai::hub::TaskStage::Asking:
        case ai::hub::TaskStage::Checking:
        case ai::hub::TaskStage::Scanning:
            return settings::copy_text(catalog, "ai", ai::hub::task_stage_key(task.stage));
    }
    return std::nullopt;
}

std::string elapsed_text(std::chrono::seconds elapsed) {
    // A negative span counts as 0, so the remainder below can't be negative either. Minutes are
    // not carried into hours.
    const std::int64_t s = std::max<std::int64_t>(elapsed.count(), 0);
    const std::int64_t rest = s % 60;
    // 67 seconds give 1 and a rest of 7, and the padded zero makes it "1:07".
    return std::to_string(s / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

// Works from the finished count, so during the pictures stage the bar is one step behind the
// number in the text: with 3 of 10 done the text says 4 and the bar stands at 0.3.
float task_fraction(const ai::hub::TaskActivity& task) {
    if (task.total == 0) return 0;
    return std::min(static_cast<float>(task.planned) / static_cast<float>(task.total), 1.0f);
}

uikit::Element ai_task_chip(const ai::AssistantRecord& assistant, settings::Theme theme,
                            const settings::ThemePalette& palette, uikit::Window& window, AssistCx& cx) {
    const ai::hub::AiHub* hub = hub_of(assistant, cx);
    if (!hub || !hub->task) return {};
    const ai::hub::TaskActivity& task = *hub->task;
    std::optional<std::string> stage = task_stage_text(task, hub->copy);
    if (!stage) return {};
    uikit::Box chip = chip_frame("ai-task-chip", palette);
    chip.child(spinner(window, components::anim::ai_footer_spin, palette));
    uikit::Box stage_box;
    // The zero minimum width lets the box shrink below its text's width, so a long stage text is
    // cut instead of pushing the time and the bar aside.
    stage_box.max_w(px(220)).min_w(px(0)).truncate().child(uikit::Text(std::move(*stage)));
    chip.child(std::move(stage_box));
    // The cast drops the fraction of a second: 7.9 s shows as 0:07.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(cx.app().now() - task.started);
    chip.child(uikit::Text(elapsed_text(elapsed)));
    chip.child(progress_track(task_fraction(task), palette));
    uikit::tooltip(
        window, chip, uikit::ElementId("ai-task-chip"), uikit::Duration::zero(),
        components::tooltip_builder(settings::copy_text(hub->copy, "ai", ai::hub::task_title_key(task.kind)), theme));
    chip.on_click(tool_action_listener(open_panel, cx));
    return chip;
}

// ---- The activity chip.

std::vector<ai::hub::ActivityEntry> activity_lines(const ai::hub::AiHub& hub, uikit::TimePoint now) {
    // Expired entries go first, then the stored ones are ranked, before the two computed lines
    // join them.
    std::vector<ai::hub::ActivityEntry> lines = ai::hub::live_activity(hub.activities, now);
    ai::hub::visible_activity(lines);
    if (std::optional<ai::hub::ActivityEntry> knowledge = knowledge_line(hub, now))
        lines.push_back(std::move(*knowledge));
    // A folder task has its own chip, so the answer line is left out while one is set.
    if (hub.answer_control && !hub.task) lines.push_back(answer_line(hub, now));
    // The new lines were appended at the end, so the ranking has to run again: `ai_activity_chip`
    // shows the first line and merely counts the others.
    ai::hub::visible_activity(lines);
    return lines;
}

uikit::Element ai_activity_chip(const ai::AssistantRecord& assistant, settings::Theme theme,
                                const settings::ThemePalette& palette, uikit::Window& window, AssistCx& cx) {
    const ai::hub::AiHub* hub = hub_of(assistant, cx);
    if (!hub) return {};
    std::vector<ai::hub::ActivityEntry> lines = activity_lines(*hub, cx.app().now());
    // Must come before `front()`, which needs at least one line.
    if (lines.empty()) return {};
    const bool dark = theme == settings::Theme::dark;
    // A reference into `lines`, so the vector must stay unchanged until the chip is finished.
    const ai::hub::ActivityEntry& first = lines.front();
    uikit::Box chip = chip_frame("ai-activity-chip", palette);
    // Screen readers get the line's full text even where the label is cut or replaced by the
    // indexing text.
    chip.accessible_name(first.text);
    // Overrides the muted colour from `chip_frame`, so it has to follow that call.
    if (first.state == ai::hub::ActivityState::Failed) chip.text_color(error_colour(dark));
    // A running knowledge line shows a short moving text instead of icon and label; its counts are
    // still in the tooltip.
    if (first.state == ai::hub::ActivityState::Running && first.kind == ai::hub::ActivityKind::Knowledge) {
        chip.child(indexing_text(window, settings::copy_text(hub->copy, "ai", "kb_indexing"), dark));
    } else {
        chip.child(activity_icon(window, first.state, palette, dark));
        uikit::Box label;
        label.min_w(px(0)).max_w(px(260)).truncate().child(uikit::Text(first.text));
        chip.child(std::move(label));
    }
    // The count leaves out the line already on the chip: with 3 lines it says 2.
    if (lines.size() >= 2) {
        uikit::Box more;
        more.shrink_0()
            .whitespace_nowrap()
            .font_family("Inter")
            .text_size(rem(0.625f))
            .font_weight(500)
            .line_height(rem(0.875f))
            .text_color(palette.text_muted)
            .child(
                uikit::Text(fill(settings::copy_str(hub->copy, "ai", "activity_more"), "{count}", lines.size() - 1)));
        chip.child(std::move(more));
    }
    // A done or failed line gets no bar, even if it still holds a progress.
    if (first.state == ai::hub::ActivityState::Running && first.progress)
        chip.child(progress_track(*first.progress, palette));
    std::string tip;
    for (const ai::hub::ActivityEntry& line : lines) {
        // The break goes before each line but the first, so the tooltip has no empty line at its
        // end.
        if (!tip.empty()) tip += '\n';
        tip += line.text;
    }
    uikit::tooltip(window, chip, uikit::ElementId("ai-activity-chip"), kActivityTooltipDelay,
                   components::tooltip_builder(std::move(tip), theme));
    chip.on_click(tool_action_listener(activity_chip_click, cx));
    return chip;
}

// ---- The assistant button.

std::string assistant_mark_id(const ai::AssistantRecord& assistant) {
    // The id changes with the panel, so whatever is kept under the mark's id starts afresh when
    // the panel opens or closes.
    return assistant.panel_open ? "ai-mark-footer-true" : "ai-mark-footer-false";
}

void append_assistant_chips(uikit::Box& group, const ai::AssistantRecord& assistant, settings::Theme theme,
                            const settings::ThemePalette& palette, uikit::Window& window, AssistCx& cx) {
    if (!assistant_on(assistant)) return;
    // An empty Element tests false and is skipped. The task chip stands before the activity chip
    // when both show.
    if (uikit::Element chip = ai_task_chip(assistant, theme, palette, window, cx)) group.child(std::move(chip));
    if (uikit::Element chip = ai_activity_chip(assistant, theme, palette, window, cx)) group.child(std::move(chip));
}

void append_assistant_button(uikit::Box& group, const ai::AssistantRecord& assistant,
                             const settings::CopyCatalog& catalog, settings::Theme theme,
                             const settings::ThemePalette& palette, uikit::Window& window, AssistCx& cx) {
    if (!assistant_on(assistant)) return;
    const std::string id = assistant_mark_id(assistant);
    uikit::Element mark =
        components::ai_mark_icon(window, uikit::ElementId(id), settings::extended_palette(theme), true, 24);
    group.child(footer_tool_button("ai-assistant", settings::copy_text(catalog, "tooltips", "ai_assistant"),
                                   std::move(mark), toggle_panel, theme, palette, window, cx));
}

}  // namespace quillon::app::ui::footer
