/*
 * Builds the message column of one frame. render_message_list gathers what the rows share into a
 * RowFrame, brings the view's selections and the list's scroll state to the message count, and
 * gives the virtual list a callback. The callback runs later, while the window lays out, and
 * message_item picks the row by who wrote the message. An answer's text goes through
 * render_answer_body, which uses positions recorded by on_bounds in an earlier frame to choose the
 * blocks worth building. Selections, cached blocks and messages are matched by place, so index i
 * must mean the same message in all three.
 */
#include "app/ui/ai_panel/message_list.h"

#include <cstddef>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "app/ai/answer_blocks.h"
#include "app/ai/hub/ai_text.h"
#include "app/ui/ai_panel/answer_steps.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
#include "app/ui/ai_panel/composer.h"
#include "app/ui/ai_panel/markdown.h"
#include "app/ui/ai_panel/message_cards.h"
#include "app/ui/ai_panel/reasoning_block.h"
#include "app/ui/ai_panel/sources.h"
#include "app/ui/components/icon.h"
#include "fs/icons.h"
#include "uikit/element/list.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::answer_blocks;
using ai::ChatView;
using ai::ChatViewCx;
using ai::ChatViewHandle;
using ai::DrawnBlocks;
using ai::MarkdownBlock;
using ai::MessageCacheEntry;

namespace {

namespace store = ::quillon::ai;
using uikit::px;
using uikit::rem;
using uikit::Rgba;

// What every row of one frame shares: the labels and the colours, made once before the
// rows, and the answer in flight's start.
struct RowFrame {
    // Held by value: the list's callback reads this frame after render_message_list has returned,
    // when the caller's palette reference may be gone.
    settings::ExtendedPalette palette;
    std::string you;
    std::string assistant;
    Rgba label;             // 12
    Rgba muted;             // 5
    Rgba text;              // 3
    Rgba bubble;            // 14
    Rgba chip;              // 13
    Rgba card;              // 1
    Rgba card_border;       // 6 at 40 %
    Rgba failed;            // 17
    uikit::Hsla highlight;  // 9
    // Handed on to the waiting indicator, the one part of a row that takes it.
    std::optional<uikit::TimePoint> answer_started;
    // The message count this frame was built for. The last row is the one with i + 1 == count, so
    // with 5 messages it is item 4.
    std::size_t count = 0;
};

using hub::ai_text;

// A part of a column no block lies outside.
constexpr float kEverywhere = 1e9f;

// Sizes are in rem and scale with the root size: 0.625 and 0.875 give 10 px text on a 14 px line
// when a rem is 16 px. Returns the same box so that calls can be chained.
uikit::Box& text_style(uikit::Box& box, float size, float line, std::uint16_t weight) {
    return box.font_family("Inter").text_size(rem(size)).line_height(rem(line)).font_weight(weight);
}

// One selectable block of plain text in `box`.
void plain_block(uikit::Box& box, SelectionContext& context, const std::string& string) {
    uikit::Text text(string);
    // The layout handle has to be taken before the next statement moves the text away.
    const uikit::TextLayoutHandle layout = text.layout_handle();
    box.child(selectable_plain_text(context, std::move(text), layout, string));
}

// The id joins the message's place and the file's place, as in "ai-file-3-0", so that chips stay
// distinct within a message and across messages.
uikit::Box attachment_chip(std::size_t i, std::size_t k, const std::filesystem::path& path, const RowFrame& f) {
    uikit::Box name;
    // A long file name is cut at 160 px. The zero minimum width lets the name shrink further when
    // the panel is narrow.
    text_style(name, 0.625f, 0.875f, 500)
        .max_w(px(160))
        .min_w(px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .truncate()
        .child(uikit::Text(attachment_name(path)));
    uikit::Box chip;
    chip.id(uikit::ElementId(fmt::format("ai-file-{}-{}", i, k)))
        .h(px(20))
        .padding_x(rem(0.5f))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .rounded(10)
        .bg(f.chip)
        .text_color(f.muted)
        .child(ui::components::icon(fs::Icon::FileText, fs::IconWeight::Regular, f.muted, 10))
        .child(std::move(name));
    return chip;
}

// Needs no view or hub: the row is drawn from the message and the frame alone. The question goes
// through plain_block as it was typed, with no markdown pass.
uikit::Box user_row(std::size_t i, const store::ChatMessage& message, SelectionContext& context, const RowFrame& f) {
    uikit::Box row;
    // The 32 px left margin is what sets questions apart from answers, which start at the item's
    // padding. The zero minimum width lets long words shrink with the panel.
    row.flex_col().gap(rem(0.25f)).ml(px(32)).min_w(px(0));
    row.child(caption_row(f.label, f.you, std::nullopt));
    uikit::Box bubble;
    bubble.id(uikit::ElementId(fmt::format("ai-question-{}", i)))
        .rounded(14)
        .padding_y(rem(0.75f))
        .padding_x(rem(1))
        .min_w(px(0))
        .bg(f.bubble)
        .text_color(f.text);
    text_style(bubble, 0.8125f, 1.375f, 400);
    plain_block(bubble, context, message.text);
    row.child(std::move(bubble));
    // The chips box is added just when there are files, since an empty child would still cost the
    // column one gap.
    if (!message.files.empty()) {
        uikit::Box chips;
        chips.id(uikit::ElementId(fmt::format("ai-files-{}", i))).flex_row().flex_wrap().justify_end().gap(rem(0.25f));
        for (std::size_t k = 0; k < message.files.size(); ++k) chips.child(attachment_chip(i, k, message.files[k], f));
        row.child(std::move(chips));
    }
    return row;
}

// Takes no SelectionContext, unlike the other two rows: the notice is a bare Text that registers
// no block with its message's selection.
uikit::Box notice_row(ChatView& view, std::size_t i, const store::ChatMessage& message, const RowFrame& f,
                      uikit::Window& window, ChatViewCx& cx) {
    uikit::Box text;
    // The text takes the width the icon leaves and wraps inside it. With a zero basis and zero
    // minimum, a long notice cannot push the row wider than the panel.
    text.grow(1).shrink(1).basis(px(0)).min_w(px(0)).text_color(f.muted).child(uikit::Text(message.text));
    text_style(text, 0.75f, 1, 400);
    uikit::Box line;
    line.id(uikit::ElementId(fmt::format("ai-notice-{}", i)))
        .flex_row()
        .gap(rem(0.5f))
        .items_start()
        .child(uikit::Box().mt(px(2)).shrink_0().child(
            ui::components::icon(fs::Icon::Info, fs::IconWeight::Regular, f.muted, 13)))
        .child(std::move(text));
    uikit::Box row;
    row.flex_col().padding_x(rem(0.5f)).gap(rem(0.5f)).child(std::move(line));
    if (std::optional<uikit::Element> ask =
            render_knowledge_ask(view, i, i + 1 == f.count, message, f.palette, window, cx))
        row.child(std::move(*ask));
    return row;
}

// The card stacks reasoning, steps, then the waiting indicator or the body, then the failure and
// the sources. The setting card, the actions and the follow-up chips come below the card as its
// siblings, so they have no border or fill of its own.
uikit::Box answer_row(ChatView& view, std::size_t i, const store::ChatMessage& message, SelectionContext& context,
                      const RowFrame& f, uikit::Window& window, ChatViewCx& cx) {
    // True from the start of the answer until its first text arrives. From then on the body takes
    // the indicator's place, even though the message is still streaming.
    const bool waiting = message.streaming && message.text.empty();
    const bool last = i + 1 == f.count;
    uikit::Box card;
    card.id(uikit::ElementId(fmt::format("ai-answer-{}", i)))
        .flex_col()
        .rounded(14)
        .padding_y(rem(0.75f))
        .padding_x(rem(1))
        .min_w(px(0))
        .gap(rem(0.5f))
        .border(1)
        .border_color(f.card_border)
        .bg(f.card);
    // The reasoning block gets the same context as the body further down, and gets it first, so
    // both belong to this message's one selection in the order they are read.
    if (!message.reasoning.empty())
        if (std::optional<uikit::Element> reasoning =
                render_reasoning_block(view, i, message, f.palette, context, window, cx))
            card.child(std::move(*reasoning));
    if (std::optional<uikit::Element> steps = render_answer_steps(view, i, message, f.palette, window, cx))
        card.child(std::move(*steps));
    // A finished message without text gets neither indicator nor body. An answer that failed
    // before its first word thus shows its failure line with no empty body above it.
    if (waiting) {
        // The indicator may come back as an empty Element, which tests false and adds no child to
        // the card.
        if (uikit::Element indicator =
                render_waiting_indicator(view, i, message, f.answer_started, f.palette, window, cx))
            card.child(std::move(indicator));
    } else if (!message.text.empty() || message.streaming) {
        // The body is built in full before the fade wraps it, so its blocks are registered with
        // the context whatever the fade returns.
        uikit::Element body = render_answer_body(view, i, message, f.palette, context, cx);
        if (uikit::Element faded = fade_answer_body(view, i, std::move(body), window, cx)) card.child(std::move(faded));
    }
    // Drawn in addition to the body and not instead of it: text that arrived before the failure
    // stays readable.
    if (message.failed) {
        uikit::Box failed;
        failed.id(uikit::ElementId(fmt::format("ai-failed-{}", i)))
            .text_color(f.failed)
            .child(uikit::Text(*message.failed));
        text_style(failed, 0.75f, 1, 400);
        card.child(std::move(failed));
    }
    // Sources wait for the end of the stream, so the card does not grow a source list under text
    // that is still arriving.
    if (!message.sources.empty() && !message.streaming)
        card.child(render_sources(view, i, message, f.palette, window, cx));

    uikit::Box row;
    row.flex_col().gap(rem(0.25f)).min_w(px(0));
    row.child(caption_row(f.label, f.assistant, message.meta));
    row.child(std::move(card));
    // Called while streaming too; the function itself returns none then, and uses `last` to decide
    // on its buttons.
    if (std::optional<uikit::Element> setting = render_setting_card(view, i, last, message, f.palette, window, cx))
        row.child(std::move(*setting));
    if (!message.streaming)
        if (std::optional<uikit::Element> actions =
                render_message_actions(view, i, last, message, f.palette, window, cx))
            row.child(std::move(*actions));
    if (last)
        if (std::optional<uikit::Element> chips = render_follow_up_chips(view, i, message, f.palette, window, cx))
            row.child(std::move(*chips));
    return row;
}

// Item `i` of the list: its row, with the list's padding and the gap to the row before.
uikit::Element message_item(ChatView& view, std::size_t i, const store::ChatMessage& message, const RowFrame& f,
                            uikit::Window& window, ChatViewCx& cx) {
    const MessageSelectionHandle selection(view.selections[i].store(), view.selections[i].id(), false);
    // Made anew for each row, so the count in its last field starts at 0 for each message. The row
    // builders take it by reference and share it among their blocks.
    SelectionContext context{selection, i, f.highlight, 0};
    uikit::Box row;
    switch (message.who) {
        case store::ChatAuthor::User:
            row = user_row(i, message, context, f);
            break;
        case store::ChatAuthor::Assistant:
            row = answer_row(view, i, message, context, f, window, cx);
            break;
        case store::ChatAuthor::Notice:
            row = notice_row(view, i, message, f, window, cx);
            break;
    }
    // The space between rows is padding inside the item, so the height the list measures for an
    // item includes it. With three messages the top paddings are 0.5, 0.75 and 0.75 rem and the
    // bottom ones 0, 0 and 0.5.
    uikit::Box item;
    item.id(uikit::ElementId(fmt::format("ai-message-{}", i)))
        .w(uikit::frac(1))
        .flex_col()
        .padding_x(rem(0.75f))
        .pt(rem(i == 0 ? 0.5f : 0.75f))
        .pb(rem(i + 1 == f.count ? 0.5f : 0))
        .child(std::move(row));
    // An answer's body builds the blocks near the view from where its item was drawn.
    if (message.who == store::ChatAuthor::Assistant)
        item.on_bounds([drawn = view.message_cache.at(i).drawn](uikit::Bounds<float> bounds, uikit::App&) {
            // Runs once the item has its bounds, too late for the frame being built;
            // render_answer_body reads the value in a later one. The lambda holds its own copy of
            // the pointer to the record, not a reference to the cache entry.
            drawn->item_top = bounds.top();
        });
    return uikit::Element(std::move(item));
}

}  // namespace

// Called by render_message_list for messages that have no selection yet.
MessageSelectionHandle new_message_selection(ChatView& view, ChatViewCx& cx) {
    MessageSelectionHandle selection = cx.app().create<MessageSelection>([&](uikit::Ctx<MessageSelection>&) {
        MessageSelection fresh;
        // The same handle that the box around the list tracks, so keys pressed while text is
        // selected reach on_selection_key_down.
        fresh.focus_handle = view.view_focus;
        return fresh;
    });
    // Detached so that the observation goes on after this function returns.
    cx.observe(selection, [](ChatView&, const MessageSelectionHandle&, ChatViewCx& vcx) { vcx.notify(); }).detach();
    return selection;
}

uikit::Element render_message_list(ChatView& view, std::size_t count,
                                   const std::optional<uikit::TimePoint>& answer_started,
                                   const settings::ExtendedPalette& palette, uikit::Window& window, ChatViewCx& cx) {
    // Shared with the list's callback, which keeps the frame alive for as long as the list may ask
    // for items.
    auto frame = std::make_shared<RowFrame>();
    frame->palette = palette;
    frame->you = ai_text(view.catalog, "you");
    frame->assistant = ai_text(view.catalog, "assistant");
    frame->label = palette.slot(12);
    frame->muted = palette.slot(5);
    frame->text = palette.slot(3);
    frame->bubble = palette.slot(14);
    frame->chip = palette.slot(13);
    frame->card = palette.slot(1);
    // Scales the slot's own alpha instead of replacing it: a slot at 0.5 ends at 0.2.
    frame->card_border = settings::with_alpha(palette.slot(6), palette.slot(6).a * 0.4f);
    frame->failed = palette.slot(17);
    frame->highlight = uikit::to_hsla(palette.slot(9));
    frame->answer_started = answer_started;
    frame->count = count;

    while (view.selections.size() < count) view.selections.push_back(new_message_selection(view, cx));
    // Drops selections from the end, so the messages that remain keep theirs.
    if (view.selections.size() > count) view.selections.resize(count);
    // The rows of this frame register their blocks anew; most messages are off screen and
    // registered none.
    for (const uikit::AnyHandle& any : view.selections) {
        const MessageSelectionHandle selection(any.store(), any.id(), false);
        // Must happen here and not when a row is built: a row that scrolled out of view is not
        // built again, and its old blocks would stay in the map.
        if (!cx.read(selection).blocks.empty()) clear_block_map(cx.app(), selection);
    }

    // One item per message: items that came or went at the end change the list there.
    const std::size_t listed = view.scroll.count();
    // With 5 items listed and 7 messages, splice(5, 5, 2) adds two at the end; with 7 listed and 5
    // messages, splice(5, 7, 0) removes items 5 and 6. When the counts agree the list is left
    // alone and keeps its place.
    if (listed == 0)
        view.scroll.reset(count);  // a splice at the top item would put the top past the new items
    else if (listed < count)
        view.scroll.splice(listed, listed, count - listed);
    else if (listed > count)
        view.scroll.splice(count, listed, 0);

    // The list asks for its items while its own window lays out, so the window outlives
    // the call; the messages are the hub's open chat, which only an update changes.
    const uikit::WeakHandle<ChatView> weak = cx.weak_handle();
    // A plain pointer that owns nothing, like the window's below: the callback must not be kept
    // beyond the life of either.
    uikit::App* app = &cx.app();
    uikit::Window* list_window = &window;
    uikit::VarList list("ai-messages", view.scroll, [weak, app, list_window, frame](std::size_t i) {
        // Stays empty when the view is gone or the index is out of range; the last line then hands
        // the list an empty box in its place.
        uikit::Element item;
        if (auto strong = weak.upgrade())
            app->update(*strong, [&](ChatView& v, ChatViewCx& vcx) {
                const std::vector<store::ChatMessage>& shown = vcx.read(v.hub).chat.messages;
                // The messages are read at layout time and may be fewer than when the frame was
                // counted. This check also covers the unguarded selections[i] and the throwing
                // message_cache.at(i) in message_item.
                if (i >= shown.size() || i >= v.selections.size() || i >= v.message_cache.size()) return;
                // A copy: building the row may update the hub's observers.
                const store::ChatMessage message = shown[i];
                item = message_item(v, i, message, *frame, *list_window, vcx);
            });
        return item ? std::move(item) : uikit::Element(uikit::Box());
    });
    // Zero basis and zero minimum height let the list be shorter than its content, which is what
    // makes it scroll instead of stretching the panel.
    list.grow(1).shrink(1).basis(px(0)).min_h(px(0)).flex_col();

    uikit::Box keys;
    keys.flex_col()
        .grow(1)
        .shrink(1)
        .basis(px(0))
        .min_h(px(0))
        .min_w(px(0))
        .track_focus(view.view_focus)
        .on_key_down(cx.listener(&on_selection_key_down))
        .child(uikit::Element(std::move(list)));
    return uikit::Element(std::move(keys));
}

uikit::Element render_answer_body(ChatView& view, std::size_t index, const ::quillon::ai::ChatMessage& message,
                                  const settings::ExtendedPalette& palette, SelectionContext& context, ChatViewCx& cx) {
    // The view keeps one entry per message of the open chat.
    MessageCacheEntry& entry = view.message_cache.at(index);
    // The span owns nothing, so the blocks behind it must stay unchanged until render_markdown has
    // returned.
    const std::span<const MarkdownBlock> blocks = answer_blocks(entry, message);
    const uikit::WeakHandle<ChatView> weak = cx.weak_handle();
    // Runs on a later click, hence the weak handle: a click after the view has gone does nothing.
    const CitationCallback cite = [weak, index](std::uint64_t source, uikit::App& app) {
        const std::optional<ChatViewHandle> strong = weak.upgrade();
        if (!strong) return;
        app.update(*strong, [&](ChatView& v, ChatViewCx& vcx) {
            on_cite_click(v, vcx, index, static_cast<std::size_t>(source));
        });
    };
    // Only the blocks near the list's view are built, once the place of the column in its
    // list item and its blocks' heights at this width are known from an earlier frame:
    // from a screen above the part of the item in view to a screen below it.
    DrawnBlocks& drawn = *entry.drawn;
    const uikit::Bounds<float> list = view.scroll.viewport();
    // Text wraps differently at another width, so heights measured at the old one would place the
    // blocks wrongly.
    if (drawn.width != list.size.width) {
        drawn.heights.clear();
        drawn.width = list.size.width;
    }
    // The default range covers every block. It stands until both tops are recorded and the list
    // has a height, so a first frame builds the whole answer and measures it.
    MarkdownView part{-kEverywhere, kEverywhere, entry.drawn};
    if (drawn.item_top && drawn.column_top && list.size.height > 0) {
        const uikit::VarListState::LogicalTop top = view.scroll.logical_top();
        // The column's offset in its item is a difference of two tops, so scrolling does not
        // change it. Take a 600 px list whose top item is this one, scrolled 1000 px in, with the
        // column 80 px down: in_view is 920 and the range 320 to 2120. For another item the offset
        // counts as 0, giving -80 and the range -680 to 1120.
        const float in_view = (top.item == index ? top.offset_in_item : 0) - (*drawn.column_top - *drawn.item_top);
        part.top = in_view - list.size.height;
        part.bottom = in_view + 2 * list.size.height;
    }
    uikit::Box body = render_markdown(blocks, index, palette, cite, context, view.markdown_scrolls, &part);
    // Records the other half of the pair that message_item starts with item_top; the range above
    // needs both.
    body.on_bounds(
        [drawn = entry.drawn](uikit::Bounds<float> bounds, uikit::App&) { drawn->column_top = bounds.top(); });
    // Keeps the card from starting as a thin strip and jumping with the first lines.
    if (message.streaming) body.min_h(px(60));
    return uikit::Element(std::move(body));
}

}  // namespace quillon::app::ui::ai_panel
