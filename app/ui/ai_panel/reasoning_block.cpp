/*
 * Builds the collapsible block that shows a model's reasoning and flips it open or closed. Which
 * blocks are open is kept in the view's open_reasoning, a list of message indices; drawing reads
 * it, and a click on the header goes through toggle_reasoning, which changes it and asks for a
 * redraw. While open, the text is drawn as a selectable block inside a scroll box and so takes a
 * number from the message's selection context; closed, it takes none.
 */
#include "app/ui/ai_panel/reasoning_block.h"

#include <algorithm>
#include <numbers>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "app/ai/hub/ai_text.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/components/icon.h"
#include "app/ui/components/scroll_box.h"
#include "core/unicode.h"
#include "fs/icons.h"
#include "uikit/element/text.h"

namespace quillon::app::ui::ai_panel {

namespace hub = ai::hub;
using ai::ChatView;
using ai::ChatViewCx;

namespace {

using uikit::px;
using uikit::rem;

// In radians: a quarter turn back from the down caret, which is drawn unturned while the block is
// open.
constexpr float kCaretClosed = -std::numbers::pi_v<float> / 2;
// In pixels, unlike the rem sizes of the text, so the limit stays put when the rem size changes.
constexpr float kBoxMaxHeight = 200;

bool is_open(const ChatView& view, std::size_t index) {
    return std::ranges::find(view.open_reasoning, index) != view.open_reasoning.end();
}

}  // namespace

std::size_t reasoning_word_count(std::string_view reasoning) {
    return unicode::split_at_white_space(reasoning).size();
}

std::optional<uikit::Element> render_reasoning_block(ChatView& view, std::size_t index,
                                                     const ::quillon::ai::ChatMessage& message,
                                                     const settings::ExtendedPalette& palette,
                                                     SelectionContext& context, uikit::Window&, ChatViewCx& cx) {
    // Returns before `context` is touched, so a message without reasoning uses up no block number.
    if (message.reasoning.empty()) return std::nullopt;
    const bool open = is_open(view, index);

    std::string label =
        fmt::format("{} · {} words", hub::ai_text(view.catalog, "reasoning"), reasoning_word_count(message.reasoning));
    // The zero minimum width and the shrink let a long title be cut off in a narrow card instead
    // of pushing the caret out.
    uikit::Box title;
    title.min_w(px(0)).shrink(1).overflow_hidden().whitespace_nowrap().truncate().child(uikit::Text(label));
    uikit::Svg caret = ui::components::icon(fs::Icon::CaretDown, fs::IconWeight::Regular, palette.slot(12), 10);
    if (!open) caret.transform(kCaretClosed);
    uikit::Box header;
    header.id(uikit::ElementId(fmt::format("ai-reasoning-{}", index)))
        .role(uikit::Role::Button)
        .accessible_name(std::move(label))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .min_w(px(0))
        .font_family("Inter")
        .text_size(rem(0.625f))
        .line_height(rem(0.875f))
        .font_weight(500)
        .text_color(palette.slot(12))
        .cursor(uikit::CursorStyle::PointingHand)
        .hover([c = palette.slot(5)](uikit::StylePatch& s) { s.text_color(c); })
        .on_click(cx.listener([index](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            // The listener runs after this draw has ended, so it captures the index by value and
            // no reference to the message or the context.
            toggle_reasoning(v, vcx, index);
        }))
        .child(std::move(title))
        .child(std::move(caret));

    uikit::Box block;
    block.flex_col().gap(rem(0.25f)).min_w(px(0)).child(std::move(header));
    // The scroll state lives in the message's cache entry; without an entry at this index only the
    // header is drawn.
    if (open && index < view.message_cache.size()) {
        uikit::Text text(message.reasoning);
        // Taken before `text` is moved into the selectable block, which needs both.
        const uikit::TextLayoutHandle layout = text.layout_handle();
        uikit::Box content;
        content.flex_col()
            .padding_y(rem(0.5f))
            .padding_x(rem(0.75f))
            .font_family("Inter")
            .text_size(rem(0.75f))
            .line_height(rem(1))
            .font_weight(400)
            .text_color(palette.slot(5))
            .child(selectable_plain_text(context, std::move(text), layout, message.reasoning));
        ui::components::ScrollBox box(uikit::ElementId(fmt::format("ai-reasoning-text-{}", index)),
                                      view.message_cache[index].reasoning_scroll, std::move(content));
        box.max_h(px(kBoxMaxHeight)).rounded(10).bg(palette.slot(13));
        block.child(uikit::Element(std::move(box)));
    }
    return uikit::Element(std::move(block));
}

void toggle_reasoning(ChatView& view, ChatViewCx& cx, std::size_t index) {
    // With {2, 5} open, toggling 2 leaves {5}, and toggling it again gives {5, 2}; the order has
    // no meaning here, as the list is just searched.
    if (const auto at = std::ranges::find(view.open_reasoning, index); at != view.open_reasoning.end())
        view.open_reasoning.erase(at);
    else
        view.open_reasoning.push_back(index);
    // If the reasoning comes first in the message, the body starts at block 0 while it is closed
    // and at block 1 while it is open. An anchor kept at block 0 would jump from the body into the
    // reasoning.
    if (index < view.selections.size()) {
        const MessageSelectionHandle selection(view.selections[index].store(), view.selections[index].id(), false);
        cx.update(selection,
                  [](MessageSelection& s, uikit::Ctx<MessageSelection>& scx) { clear_message_selection(s, scx); });
    }
    // Clearing notifies the selection entity, and just when it held a point, so the view has to
    // ask for its own redraw.
    cx.notify();
}

}  // namespace quillon::app::ui::ai_panel
