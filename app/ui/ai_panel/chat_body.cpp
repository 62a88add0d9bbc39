/*
 * Draws the AI chat panel for a frame and holds the small decisions behind its texts.
 * render_chat_body copies the hub's state into a snapshot, lines the view's per-message state up
 * with that snapshot through keep_chat_state, and then builds the regions from the top down:
 * header, caption, focus line, content, cards and composer. The content region picks between the
 * history, a running task, the message list and the greeting. Clicks go back to the view through
 * listeners that carry copies of what they need. The greeting's clock is process-wide state behind
 * a mutex.
 */
#include "app/ui/ai_panel/chat_body.h"

#include <chrono>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/ai/hub/ai_text.h"
#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/text_shortening.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/ai_progress.h"
#include "app/ui/ai_panel/chat_header.h"
#include "app/ui/ai_panel/chat_history.h"
#include "app/ui/ai_panel/chat_view.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/ai_panel/composer.h"
#include "app/ui/ai_panel/mark.h"
#include "app/ui/ai_panel/message_list.h"
#include "app/ui/ai_panel/task_card.h"
#include "app/ui/components/animations.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/text_input.h"
#include "core/datetime.h"
#include "core/sys/time.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
namespace knowledge = ai::knowledge;
using ai::chat_body_snapshot;
using ai::ChatBodySnapshot;
using ai::ChatView;
using ai::ChatViewCx;
using ai::MessageCacheEntry;
using ai::MessageMark;
using ai::question_paths;
using ai::start_running_work_ticker;
using ai::SuggestionChip;

namespace {

using uikit::CursorStyle;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

// The "more" chip in focus_line counts the listed paths beyond this number, so 13 listed paths
// show 3.
constexpr std::size_t kFocusItemLimit = 10;
// Applied to the column when the view has the AI window to itself; body then centres the column,
// so wider windows gain room at both sides.
constexpr float kWindowColumnMax = 820;
constexpr float kFocusFolderMax = 220;
constexpr float kFocusItemMax = 140;

using hub::ai_text;

// Scales the colour's own alpha instead of replacing it: alpha 0.8 with a share of 0.4 gives 0.32,
// so a palette colour that is already translucent stays fainter than an opaque one.
Rgba at(const Rgba& colour, float share) {
    return settings::with_alpha(colour, colour.a * share);
}

// A relaxed load is enough because the flag stands alone: no other data is read on the strength of
// its value. A change shows the next time a frame asks.
bool animations_allowed() {
    return !app::settings::animations_off.load(std::memory_order_relaxed);
}

// Inter 0.625 rem at `weight` on 0.875 rem lines: the caption, the card and the chips.
uikit::Box& small_text(uikit::Box& box, float weight = 500) {
    return box.font_family("Inter").text_size(rem(0.625f)).font_weight(weight).line_height(rem(0.875f));
}

// One line cut with "…" at its end.
uikit::Box one_line(std::string text) {
    // The zero minimum width lets the line shrink below its text's natural width inside a flex
    // row. Without it a long text would push its neighbours aside instead of being cut.
    uikit::Box line;
    line.min_w(px(0)).overflow_hidden().whitespace_nowrap().truncate().child(uikit::Text(std::move(text)));
    return line;
}

// The fill is copied into the closure because the palette is a local of render_chat_body, and the
// hover style may be worked out after that frame's function has returned.
void hover_fill(uikit::Box& box, const settings::ExtendedPalette& palette) {
    box.cursor(CursorStyle::PointingHand).hover([fill = palette.surface_raised](uikit::StylePatch& s) { s.bg(fill); });
}

// ---- The greeting's clock.

std::mutex& clock_lock() {
    // A function-local static is built on first use, and its construction is thread-safe, so the
    // lock is ready whatever the order in which other statics are initialised.
    static std::mutex lock;
    return lock;
}

// The replaceable time source; empty means the system clock. Hold clock_lock() for reads and
// writes alike, as the returned reference gives no protection of its own.
std::function<std::int64_t()>& greeting_clock() {
    static std::function<std::int64_t()> clock;
    return clock;
}

// Seconds since the Unix epoch, from the set clock when there is one. That clock runs while the
// lock is held, so it must not call set_greeting_clock, which takes the same non-recursive mutex.
// The inner block ends the lock before the system clock is read.
std::int64_t wall_seconds() {
    {
        const std::lock_guard hold(clock_lock());
        if (greeting_clock()) return greeting_clock()();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ---- Regions.

std::optional<uikit::Element> caption_region(const ChatBodySnapshot& snapshot,
                                             const settings::ExtendedPalette& palette) {
    // No caption means no element at all, so the region leaves no empty padded strip under the
    // header.
    std::optional<std::string> caption = status_caption(snapshot);
    if (!caption) return std::nullopt;
    uikit::Box line = one_line(std::move(*caption));
    line.id("ai-status-caption").padding_x(rem(1)).pb(rem(0.5f)).shrink_0().text_color(palette.text_muted);
    small_text(line);
    return uikit::Element(std::move(line));
}

// Present while the snapshot carries a knowledge status. The wording and numbers come from
// knowledge_figures; this function lays them out as title and pause button, progress bar, then
// line and percentage.
std::optional<uikit::Element> knowledge_card(const ChatView& view, const ChatBodySnapshot& snapshot,
                                             const settings::ExtendedPalette& palette, uikit::Window& window,
                                             ChatViewCx& cx) {
    if (!snapshot.knowledge) return std::nullopt;
    const KnowledgeFigures figures = knowledge_figures(view.catalog, *snapshot.knowledge);

    std::string title = ai_text(view.catalog, "kb_card_title");
    // Capitals are made by hand for ASCII letters alone. Bytes of multi-byte UTF-8 characters lie
    // outside a to z and pass through whole, so "é" stays as it is and the string remains valid.
    for (char& c : title)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    uikit::Box heading = one_line(std::move(title));
    small_text(heading, 700);

    uikit::Box pause = one_line(ai_text(view.catalog, "kb_pause"));
    pause.id("ai-kb-pause").shrink_0().padding_x(rem(0.375f)).rounded(6).role(uikit::Role::Button);
    small_text(pause);
    hover_fill(pause, palette);
    pause.on_click(cx.listener(
        [](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) { on_pause_knowledge(v, vcx); }));

    uikit::Box top;
    top.flex_row().items_center().justify_between().gap(rem(0.5f)).child(std::move(heading)).child(std::move(pause));

    uikit::Box line = one_line(figures.line);
    line.id("ai-kb-line");
    small_text(line);
    uikit::Box bottom;
    bottom.flex_row().justify_between().gap(rem(0.5f)).child(std::move(line));
    // The percentage exists just when a total is known, which is also when the bar is determinate,
    // so the two agree: either a figure with a measured bar, or neither.
    if (figures.percent) {
        uikit::Box percent = one_line(*figures.percent);
        percent.id("ai-kb-percent").shrink_0();
        small_text(percent);
        bottom.child(std::move(percent));
    }

    uikit::Box card;
    card.id("ai-kb-card")
        .flex_col()
        .gap(rem(0.5f))
        .padding_y(px(10))
        .padding_x(rem(0.75f))
        .ml(rem(0.75f))
        .mr(rem(0.75f))
        .mb(rem(0.5f))
        .rounded(12)
        .bg(palette.slot(13))
        .border(1)
        .border_color(at(palette.slot(6), 0.4f))
        .shrink_0()
        .child(std::move(top))
        .child(ai_progress_bar(window, "ai-kb-progress",
                               figures.determinate ? ProgressMode::Determinate : ProgressMode::Indeterminate, palette,
                               figures.fraction))
        .child(std::move(bottom));
    return uikit::Element(std::move(card));
}

// Shows what a question will be asked about: the listed folder, the paths from question_paths with
// a remove button apiece, and a count of the overflow. With no folder and no paths the strip is
// left out.
std::optional<uikit::Element> focus_line(const ChatView& view, const settings::ExtendedPalette& palette,
                                         ChatViewCx& cx) {
    const std::vector<std::filesystem::path> items = question_paths(view);
    if (!view.listed_folder && items.empty()) return std::nullopt;

    std::string label = ai_text(view.catalog, "focus_label");
    for (char& c : label)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    uikit::Box head;
    head.child(uikit::Text(std::move(label)));
    small_text(head);

    uikit::Box row;
    row.id("ai-focus")
        .flex_row()
        .flex_wrap()
        .items_center()
        .gap(rem(0.25f))
        .padding_y(rem(0.25f))
        .padding_x(rem(0.5f))
        .ml(rem(0.75f))
        .mr(rem(0.75f))
        .mb(rem(0.5f))
        .rounded(10)
        .bg(palette.slot(13))
        .shrink_0()
        .child(std::move(head));

    if (view.listed_folder) {
        // getenv returns null when HOME is unset, and building a string from null is undefined, so
        // an empty home is passed instead.
        const char* home = std::getenv("HOME");
        uikit::Box name = one_line(settings::tilde_path(*view.listed_folder, home ? home : ""));
        name.max_w(px(kFocusFolderMax));
        uikit::Box chip;
        chip.id("ai-focus-folder")
            .h(px(20))
            .padding_x(rem(0.25f))
            .gap(rem(0.25f))
            .flex_row()
            .items_center()
            .min_w(px(0))
            .rounded(6)
            .role(uikit::Role::Button)
            .child(ui::components::icon(fs::Icon::Folder, fs::IconWeight::Fill, palette.text_muted, 11))
            .child(std::move(name));
        small_text(chip);
        hover_fill(chip, palette);
        // The folder is captured as a string of its own, since the view may list another folder
        // between this frame and the click. The click then opens the folder the chip was showing.
        chip.on_click(
            cx.listener([folder = view.listed_folder->string()](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&,
                                                                ChatViewCx& vcx) { on_open_path(v, vcx, folder); }));
        row.child(std::move(chip));
    }

    const std::string remove_label = ai_text(view.catalog, "remove");
    for (std::size_t i = 0; i < items.size(); ++i) {
        uikit::Box remove;
        // Ids are built from the place in the list and must differ among siblings, hence the
        // index. The path to dismiss is captured by value below, so a click does not depend on
        // that index still matching.
        remove.id(uikit::ElementId(fmt::format("ai-focus-remove-{}", i)))
            .flex_row()
            .items_center()
            .shrink_0()
            .rounded(4)
            .role(uikit::Role::Button)
            .accessible_name(remove_label)
            .child(ui::components::icon(fs::Icon::X, fs::IconWeight::Regular, palette.text_muted, 9));
        hover_fill(remove, palette);
        remove.on_click(
            cx.listener([path = items[i]](ChatView& v, const uikit::ClickEvent&, uikit::EventCx& event,
                                          ChatViewCx& vcx) { on_dismiss_context_path(v, event.window(), vcx, path); }));

        uikit::Box name = one_line(attachment_name(items[i]));
        name.max_w(px(kFocusItemMax));
        uikit::Box chip;
        chip.id(uikit::ElementId(fmt::format("ai-focus-file-{}", i)))
            .h(px(20))
            .pl(rem(0.5f))
            .pr(rem(0.25f))
            .gap(rem(0.25f))
            .flex_row()
            .items_center()
            .min_w(px(0))
            .rounded(6)
            .bg(palette.surface_raised)
            .child(std::move(name))
            .child(std::move(remove));
        small_text(chip);
        row.child(std::move(chip));
    }

    // The overflow is measured on listed_paths rather than on the items drawn above, because items
    // comes from question_paths and may be a different set. Exactly ten listed paths give no chip.
    if (view.listed_paths.size() > kFocusItemLimit) {
        uikit::Box more;
        more.id("ai-focus-more")
            .child(uikit::Text(settings::fill_placeholder(ai_text(view.catalog, "focus_more"), "{count}",
                                                          std::to_string(view.listed_paths.size() - kFocusItemLimit))));
        small_text(more);
        row.child(std::move(more));
    }
    return uikit::Element(std::move(row));
}

// The content region's box: it takes the free height, with room around its column.
uikit::Box content_frame() {
    uikit::Box frame;
    frame.id("ai-messages")
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_h(px(0))
        .padding_y(rem(2))
        .padding_x(rem(1.5f))
        .flex_col();
    return frame;
}

// Shared by the running task and the greeting. They pass different ids so that the two emblems
// count as separate elements.
uikit::Element orb(uikit::Window& window, const settings::ExtendedPalette& palette, std::string_view id) {
    return ui::components::ai_emblem(window, palette, paint_ai_orb, uikit::ElementId(id));
}

uikit::Box title_text(std::string text) {
    uikit::Box title;
    title.font_family("Inter")
        .text_size(rem(1.25f))
        .font_weight(500)
        .line_height(rem(1.75f))
        .child(uikit::Text(std::move(text)));
    return title;
}

// The running task's progress text on one centred line, with a highlight sweeping over it when
// animations are allowed. Both paths start from the same row, so turning animations off changes
// the colouring and not the layout.
uikit::Element stage_line(std::string text, const settings::ExtendedPalette& palette, uikit::Window& window) {
    uikit::Box row;
    row.id("ai-work-stage")
        .w(uikit::frac(1))
        .min_w(px(0))
        .flex_row()
        .justify_center()
        .overflow_hidden()
        .whitespace_nowrap()
        .truncate()
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f));
    if (!animations_allowed()) {
        row.child(uikit::Text(std::move(text)));
        return uikit::Element(std::move(row));
    }
    const Rgba base = palette.text, lit = palette.slot(4);
    const auto& stage = ui::components::anim::ai_work_stage;
    // The closure owns the text and both colours, because it may run again for later values of t
    // after this function has returned. It must copy the text into the element and not move it, or
    // the next run would find an empty string.
    return ui::components::animate(
        window, std::move(row), uikit::ElementId(stage.id), stage.spec,
        [text = std::move(text), base, lit](uikit::Box box, float t) {
            // For each t the highlights are computed afresh as byte ranges into the text, with
            // colours between base and lit. The ranges hold for this exact string, so the same
            // text must go to both calls.
            std::vector<std::pair<uikit::ByteRange, uikit::HighlightStyle>> highlights;
            for (const app::settings::ShimmerHighlight& h : app::settings::fixed_shimmer_highlights(text, t, base, lit))
                highlights.push_back(
                    {uikit::ByteRange{h.start, h.end}, uikit::HighlightStyle{.color = uikit::to_rgba(h.color)}});
            box.child(uikit::StyledText(text, std::move(highlights)));
            return box;
        });
}

// Fills the content region when a task runs in a chat that has no messages yet: emblem, title by
// task kind, progress line and elapsed time, centred in both directions.
uikit::Element running_task(const ChatView& view, const ChatBodySnapshot& snapshot, const hub::TaskActivity& task,
                            const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    uikit::Box title = title_text(ai_text(view.catalog, hub::task_title_key(task.kind)));
    title.id("ai-work-title").mt(rem(0.5f));

    // While an answer is under way its own start is counted from, if known; otherwise the task's
    // start. Both conditions matter: a start time left in the snapshot after answering has ended
    // must not drive the clock.
    const uikit::TimePoint start =
        snapshot.answering && snapshot.answer_started ? *snapshot.answer_started : task.started;
    uikit::Box elapsed;
    elapsed.id("ai-work-elapsed")
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .child(uikit::Text(elapsed_text(start, cx.app().now())));

    uikit::Box frame = content_frame();
    frame.items_center()
        .justify_center()
        .gap(rem(0.5f))
        .child(orb(window, palette, "ai-work-orb-art"))
        .child(std::move(title))
        .child(stage_line(task_progress_text(view, task), palette, window))
        .child(std::move(elapsed));
    return uikit::Element(std::move(frame));
}

uikit::Element welcome(const ChatView& view, const settings::ExtendedPalette& palette, uikit::Window& window,
                       ChatViewCx& cx) {
    // The greeting follows the local time of day, recomputed for each frame: wall_seconds gives
    // the time, local_hour the hour, and greeting_key the catalog key.
    uikit::Box greeting = title_text(ai_text(view.catalog, greeting_key(local_hour(wall_seconds()))));
    greeting.id("ai-greeting").mt(rem(0.75f));
    uikit::Box prompt;
    prompt.id("ai-greeting-prompt")
        .mt(rem(0.25f))
        .font_family("Inter")
        .text_size(rem(0.8125f))
        .font_weight(400)
        .line_height(rem(1.125f))
        .child(uikit::Text(ai_text(view.catalog, "greeting_prompt")));

    uikit::Box frame = content_frame();
    frame.justify_center()
        .items_center()
        .child(orb(window, palette, "ai-orb"))
        .child(std::move(greeting))
        .child(std::move(prompt));

    if (!view.suggestions.empty()) {
        uikit::Box list;
        list.id("ai-suggestions").w(uikit::frac(1)).flex_col().mt(rem(1));
        for (std::size_t i = 0; i < view.suggestions.size(); ++i) {
            const SuggestionChip& starter = view.suggestions[i];
            // One string serves as the chip's element id and as its hover group. The arrow below
            // names the same group, so hovering anywhere on the chip reveals it; a differing name
            // would leave it invisible.
            const std::string group = fmt::format("ai-suggest-{}", i);
            uikit::Box text = one_line(starter.label);
            text.font_family("Inter").text_size(rem(0.8125f)).font_weight(400).line_height(rem(1.125f));
            uikit::Box arrow;
            // The arrow is hidden by opacity instead of being left out, so it keeps its width and
            // the label does not shift when it appears.
            arrow.shrink_0()
                .opacity(0)
                .group_hover(group, [](uikit::StylePatch& s) { s.opacity(1); })
                .child(ui::components::icon(fs::Icon::ArrowRight, fs::IconWeight::Regular, palette.text_muted, 14));
            uikit::Box chip;
            chip.id(uikit::ElementId(group))
                .group(group)
                .flex_row()
                .items_center()
                .justify_between()
                .padding_y(px(10))
                .gap(rem(0.75f))
                .border_t(1)
                .border_color(palette.border)
                .role(uikit::Role::Button)
                .child(std::move(text))
                .child(std::move(arrow));
            // Chips draw their top edge, and the last one adds the bottom edge. Three chips thus
            // show four lines, with no doubled line between neighbours.
            if (i + 1 == view.suggestions.size()) chip.border_b(1);
            hover_fill(chip, palette);
            chip.on_click(cx.listener([starter](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&,
                                                ChatViewCx& vcx) { on_starter_chip(v, vcx, starter); }));
            list.child(std::move(chip));
        }
        frame.child(std::move(list));
    }
    return uikit::Element(std::move(frame));
}

// Chooses one content by priority. An open history wins over everything, a running task takes the
// region when there are no messages, messages come next, and the greeting is what remains.
uikit::Element content_region(ChatView& view, const ChatBodySnapshot& snapshot,
                              const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    if (view.history) {
        // A copy: the list's own clicks may replace or close it while it is drawn.
        const std::vector<::quillon::ai::ChatSummary> chats = *view.history;
        return render_chat_history(view, chats, palette, window, cx);
    }
    if (snapshot.messages.empty() && snapshot.task_running) {
        // The snapshot's flag and the hub's task are separate readings, so the task itself is
        // checked too. If it is absent, control falls through and, with no messages, ends at the
        // greeting. The local copy keeps the task alive while it is drawn.
        if (const std::optional<hub::TaskActivity> task = cx.read(view.hub).task)
            return running_task(view, snapshot, *task, palette, window, cx);
    }
    if (!snapshot.messages.empty())
        return render_message_list(view, snapshot.messages.size(), snapshot.answer_started, palette, window, cx);
    return welcome(view, palette, window, cx);
}

}  // namespace

// ---- The frame's first steps.

void keep_chat_state(ChatView& view, const std::string& chat_id, const std::vector<MessageMark>& messages,
                     ChatViewCx& cx) {
    // A different chat invalidates everything keyed by index, even when the two chats have the
    // same number of messages. With the cache emptied here, the loops below find no seen entries
    // and treat the messages as new.
    if (view.shown_chat_id != chat_id) {
        view.message_cache.clear();
        view.selections.clear();
        view.expanded_steps.clear();
        view.open_reasoning.clear();
        view.waited_answers.clear();
        view.recall_index.reset();
        view.markdown_scrolls.clear();
        view.scroll.reset(messages.size());
        view.shown_chat_id = chat_id;
    }
    const std::size_t count = messages.size();
    const auto forget = [&view](std::size_t index) {
        std::erase(view.open_reasoning, index);
        view.expanded_steps.erase(index);
        view.waited_answers.erase(index);
    };
    // Messages gone from the end take their state along, so that later ones at the same
    // places start clean.
    for (std::size_t i = count; i < view.message_cache.size(); ++i) forget(i);
    // Selections are cut when too long but never grown here, so the vector may be shorter than the
    // message list. That is why the replacement step below checks the index first.
    if (view.selections.size() > count) view.selections.resize(count);
    view.message_cache.resize(count);

    for (std::size_t i = 0; i < count; ++i) {
        const MessageMark& message = messages[i];
        MessageCacheEntry& entry = view.message_cache[i];
        // A seen place holds a new message if its author changed, or if it streams again after
        // having stopped, as when an answer is produced anew. The step from streaming to finished
        // is the same message and keeps its state.
        const bool replaced = entry.seen && (entry.who != message.who || (!entry.streaming && message.streaming));
        if (replaced) {
            entry = MessageCacheEntry{};
            forget(i);
            if (i < view.selections.size()) view.selections[i] = new_message_selection(view, cx);
        }
        entry.who = message.who;
        entry.streaming = message.streaming;
        entry.seen = true;
    }
}

// ---- What the body decides.

void set_greeting_clock(std::function<std::int64_t()> clock) {
    const std::lock_guard hold(clock_lock());
    greeting_clock() = std::move(clock);
}

// Takes an hour from 0 to 23. The evening is the remainder, covering 18 to 23 as well as 0 to 4,
// so 4 gives the evening key and 5 the morning one.
std::string_view greeting_key(int hour) {
    if (hour >= 5 && hour <= 11) return "greeting_morning";
    if (hour >= 12 && hour <= 17) return "greeting_afternoon";
    return "greeting_evening";
}

// The offset is looked up for the given instant rather than for now, so daylight saving is judged
// at that time; a zero offset is the fallback handed to the lookup.
int local_hour(std::int64_t seconds) {
    const UtcOffset offset = local_utc_offset(seconds, UtcOffset{});
    if (const std::optional<DateTime> local = local_datetime_of(seconds, offset)) return local->hour;
    // Plain arithmetic for when no calendar date can be formed. The second modulo corrects C++'s
    // negative remainders: with a zero offset, -3600 becomes -3600 + 86400 = 82800, which is hour
    // 23.
    const std::int64_t in_day = ((seconds + offset.total_seconds()) % 86400 + 86400) % 86400;
    return static_cast<int>(in_day / 3600);
}

// Minutes are not folded into hours: 75 seconds read "1:15" and 3700 seconds "61:40". A start
// later than now counts as zero and reads "0:00", so no minus sign can appear.
std::string elapsed_text(uikit::TimePoint start, uikit::TimePoint now) {
    const std::int64_t seconds =
        now < start ? 0 : std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
    return fmt::format("{}:{:02}", seconds / 60, seconds % 60);
}

// Rounds to a whole percent: 0.125 becomes 12.5 and then "12%", while 0.375 becomes 37.5 and then
// "38%". A value just short of one, such as 0.999, already reads "100%".
std::string percent_text(float fraction) {
    // The default rounding mode sends a tie to the even neighbour.
    const float percent = std::nearbyint(fraction * 100.0f);
    return fmt::format("{}%", static_cast<long long>(percent));
}

// Turns the knowledge status into the card's line and progress. While embedding, the total is what
// is done plus what is left: 30 embedded and 90 to go give 30 of 120, a fraction of 0.25 and
// "25%". In other states the files seen and the files in total are summed over the roots.
KnowledgeFigures knowledge_figures(const settings::CopyCatalog& catalog, const knowledge::KnowledgeStatus& status) {
    KnowledgeFigures figures;
    std::uint64_t done = 0, total = 0;
    if (knowledge::knowledge_state(status) == knowledge::KnowledgeState::Embedding) {
        done = status.embedded;
        total = status.embedded + status.to_embed;
        figures.line = settings::counted_str(catalog, "ai", "kb_card_embedding", total);
        figures.line = settings::fill_placeholder(figures.line, "{done}", std::to_string(done));
        figures.line = settings::fill_placeholder(figures.line, "{total}", std::to_string(total));
    } else {
        for (const knowledge::KnowledgeRootStatus& root : status.roots) {
            done += root.files_seen;
            total += root.files_total;
        }
        if (total > 0) {
            figures.line = ai_text(catalog, "kb_card_reading");
            figures.line = settings::fill_placeholder(figures.line, "{done}", std::to_string(done));
            figures.line = settings::fill_placeholder(figures.line, "{total}", std::to_string(total));
        } else {
            figures.line = ai_text(catalog, "kb_card_preparing");
        }
    }
    // Guards the division below. With a total of zero there is no percentage and the card shows an
    // indeterminate bar, whichever branch set the line.
    figures.determinate = total > 0;
    if (figures.determinate) {
        figures.fraction = static_cast<float>(done) / static_cast<float>(total);
        figures.percent = percent_text(figures.fraction);
    }
    return figures;
}

// Joins the known parts with a dot between them. The provider's name depends on the model: without
// a model neither is shown, and the knowledge line may stand alone. With no parts there is no
// caption.
std::optional<std::string> status_caption(const ChatBodySnapshot& snapshot) {
    std::vector<std::string> parts;
    if (snapshot.model) {
        parts.push_back(snapshot.provider_name);
        parts.push_back(*snapshot.model);
    }
    if (snapshot.knowledge_line) parts.push_back(*snapshot.knowledge_line);
    if (parts.empty()) return std::nullopt;
    std::string caption = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) caption += " · " + parts[i];
    return caption;
}

// ---- The frame.

uikit::Element render_chat_body(ChatView& view, uikit::Window& window, ChatViewCx& cx) {
    ChatBodySnapshot snapshot;
    // The hub is visited once and its state copied out, so the header, caption, cards and composer
    // below agree with each other within the frame.
    cx.update(view.hub, [&](hub::AiHub& hub, hub::HubCx&) { chat_body_snapshot(hub, snapshot); });
    // Rendering repeats while work runs, so view.ticking is checked to avoid starting another
    // ticker on each frame.
    if ((snapshot.answering || snapshot.task_running) && !view.ticking) start_running_work_ticker(view, cx);
    keep_chat_state(view, snapshot.chat_id, snapshot.messages, cx);

    const settings::ExtendedPalette palette = settings::extended_palette(view.dark);
    const bool composer_focused = cx.read(view.composer).focus_handle.is_focused(window);

    uikit::Box column;
    // The column stacks the content, the cards and the composer. The zero basis and zero minimum
    // height let it take the height left over and shrink with the panel, instead of being forced
    // taller by its content.
    column.id("ai-chat-column")
        .flex_col()
        .w(uikit::frac(1))
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_h(px(0))
        .child(content_region(view, snapshot, palette, window, cx));
    if (view.in_ai_window) column.max_w(px(kWindowColumnMax));
    if (std::optional<uikit::Element> card = knowledge_card(view, snapshot, palette, window, cx))
        column.child(std::move(*card));
    if (std::optional<uikit::Element> task = render_task_card(view, palette, window, cx))
        column.child(std::move(*task));
    column.child(render_composer(view, palette, snapshot.attached, snapshot.answering, composer_focused, snapshot.model,
                                 window, cx));

    uikit::Box body;
    body.id("ai-chat-body").flex_col().grow(1).shrink(1).basis(px(0)).min_h(px(0)).child(std::move(column));
    if (view.in_ai_window) body.items_center();

    uikit::Box root;
    root.id("AiChat").flex_col().size_full().text_color(palette.text);
    // The window paints its own surface here; elsewhere the root is left without a fill, so
    // whatever lies behind the panel shows.
    if (view.in_ai_window) root.bg(palette.surface);
    root.child(render_chat_header(view, palette, snapshot.answering, snapshot.model.has_value(), snapshot.last_failed,
                                  window, cx));
    if (std::optional<uikit::Element> caption = caption_region(snapshot, palette)) root.child(std::move(*caption));
    if (std::optional<uikit::Element> line = focus_line(view, palette, cx)) root.child(std::move(*line));
    root.child(std::move(body));
    return uikit::Element(std::move(root));
}

// The entry point for drawing the view; ChatView::render comes here too, so the panel and the
// window get their content from the same path.
uikit::Element render_chat_view(ChatView& view, uikit::Window& window, ChatViewCx& cx) {
    return render_chat_body(view, window, cx);
}

}  // namespace quillon::app::ui::ai_panel

// The entity's own render, which a window whose root is the view calls: defined beside the
// views that draw it, so that the entity's home never reaches into them.
quillon::uikit::Element quillon::app::ai::ChatView::render(uikit::Window& window, ChatViewCx& cx) {
    return ui::ai_panel::render_chat_view(*this, window, cx);
}
