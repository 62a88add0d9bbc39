/*
 * Builds the optional parts of a chat message: the knowledge question, the settings proposal, the
 * action buttons and the follow-up chips. Each render function first checks the message and hub
 * state and returns nothing when its part doesn't apply. What is built is a picture of the state
 * at render time; clicks change nothing here but go through `cx.listener` to the `on_...` handlers
 * with the current view. Handlers therefore capture small values by copy, not references to the
 * message or the hub.
 */
#include "app/ui/ai_panel/message_cards.h"

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "ai/tags/answer_tags.h"
#include "app/ai/hub/ai_text.h"
#include "app/ai/knowledge/hookup.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/ui/ai_panel/chat_controls.h"
#include "app/ui/ai_panel/chat_view_handlers.h"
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

// The notice icon's width (13 px) and the gap after it: the buttons line up with the text.
constexpr float kNoticeTextInset = 21;
constexpr float kSettingCardRadius = 10;
// Holds its own spaces, so `change_value` joins the two texts without adding any.
constexpr std::string_view kArrow = " \u2192 ";

std::string card_copy(const ChatView& view, std::string_view key) {
    return hub::ai_text(view.catalog, key);
}

// The hub holds an answer control while an answer is being made. The cards use this to hide
// buttons that would interfere with it.
bool answer_in_flight(const hub::AiHub& hub) {
    return hub.answer_control != nullptr;
}

// Whether the chat could search the user's knowledge once switched on: an index is open
// or being opened, or the sibling's service is used.
bool knowledge_available(const hub::AiHub& hub) {
    // The first test guards the others: with no knowledge object the answer is false. After that,
    // one of the three is enough, so an index that is still opening already counts.
    return hub.knowledge &&
           (hub.knowledge->local_index || hub.knowledge->shared_knowledge || hub.knowledge->knowledge_pending);
}

// Inter at `size` on `line` lines, at `weight`.
uikit::Box& text_style(uikit::Box& box, float size, float line, float weight) {
    // Both `size` and `line` are in rem, so 0.8125 on 1.125 is a line height, not a factor of the
    // size. Returns the box it was given so that calls can be chained on.
    return box.font_family("Inter").text_size(rem(size)).line_height(rem(line)).font_weight(weight);
}

// The value of a setting row: the old and the new display text joined by the arrow, or
// the new one alone when the old one is not known.
std::string change_value(const store::SettingChange& change) {
    // With both values known, "12" and "14" give "12 → 14"; with `from` empty, just "14", without
    // a stray arrow.
    if (change.from.empty()) return change.to;
    return change.from + std::string(kArrow) + change.to;
}

uikit::Box setting_row(const store::SettingChange& change) {
    uikit::Box label;
    // With no minimum width the label can give way when the row is narrow, while the value beside
    // it doesn't shrink and stays readable.
    label.min_w(px(0)).child(uikit::Text(change.label));
    uikit::Box value;
    value.shrink_0().font_weight(500).child(uikit::Text(change_value(change)));
    uikit::Box row;
    row.flex_row().items_center().justify_between().gap(rem(0.5f)).child(std::move(label)).child(std::move(value));
    text_style(row, 0.8125f, 1.125f, 400);
    return row;
}

// "Changed" or "Left as it was" at the foot of the card.
uikit::Box outcome_text(std::string text, const settings::ExtendedPalette& palette) {
    uikit::Box line;
    text_style(line, 0.75f, 1.0f, 400).text_color(palette.text_muted).child(uikit::Text(std::move(text)));
    return line;
}

}  // namespace

// Shown under the last message alone, if it asks about knowledge and no answer is running. The
// button's label, its id and the action it triggers all follow from one `mode`, so they can't
// disagree.
std::optional<uikit::Element> render_knowledge_ask(ChatView& view, std::size_t, bool last,
                                                   const store::ChatMessage& message,
                                                   const settings::ExtendedPalette& palette, uikit::Window&,
                                                   ChatViewCx& cx) {
    if (!last || !message.knowledge_ask) return std::nullopt;
    const hub::AiHub& hub = cx.read(view.hub);
    if (answer_in_flight(hub)) return std::nullopt;
    // Read now, not when the notice was written: knowledge set up meanwhile counts.
    const KnowledgeAskMode mode = knowledge_available(hub) ? KnowledgeAskMode::Enable : KnowledgeAskMode::Setup;

    const PillColours colours = pill_colours(palette);
    uikit::Box primary = mode == KnowledgeAskMode::Enable
                             ? pill_button(colours, uikit::ElementId("ai-kb-ask-enable"),
                                           card_copy(view, "knowledge_ask_enable"), PillKind::primary)
                             : pill_button(colours, uikit::ElementId("ai-kb-ask-setup"),
                                           card_copy(view, "knowledge_ask_setup"), PillKind::primary);
    // `mode` is captured by value, so the click does what the label promised even if the hub's
    // knowledge state has changed since the row was drawn.
    primary.on_click(cx.listener([mode](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
        on_knowledge_ask(v, vcx, mode);
    }));
    uikit::Box skip = pill_button(colours, uikit::ElementId("ai-kb-ask-skip"), card_copy(view, "knowledge_ask_skip"),
                                  PillKind::secondary);
    skip.on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
        on_knowledge_ask_skip(v, vcx);
    }));

    uikit::Box row;
    row.id("ai-kb-ask")
        .flex_row()
        .items_center()
        .gap(rem(0.5f))
        .pl(px(kNoticeTextInset))
        .child(std::move(primary))
        .child(std::move(skip));
    return uikit::Element(std::move(row));
}

// Older proposals stay visible as a record of what was asked, but buttons appear on the last
// message alone. While the message is still streaming no card is drawn, as its proposal may not be
// final.
std::optional<uikit::Element> render_setting_card(ChatView& view, std::size_t, bool last,
                                                  const store::ChatMessage& message,
                                                  const settings::ExtendedPalette& palette, uikit::Window&,
                                                  ChatViewCx& cx) {
    if (!message.settings || message.streaming) return std::nullopt;
    const store::SettingProposal& proposal = *message.settings;
    // Shared by the pending and applied states below: an older card, or one seen while an answer
    // is running, can neither be applied, declined nor undone.
    const bool actionable = last && !answer_in_flight(cx.read(view.hub));

    uikit::Box title;
    text_style(title, 0.6875f, 0.875f, 600)
        .text_color(palette.text_muted)
        .child(uikit::Text(unicode::to_upper_full(card_copy(view, "setting_title"))));

    uikit::Box card;
    card.id("ai-setting-card")
        .flex_col()
        .gap(rem(0.5f))
        .padding_y(rem(0.5f))
        .padding_x(rem(0.75f))
        .rounded(kSettingCardRadius)
        .border(1)
        .border_color(palette.border)
        .bg(palette.surface)
        .child(std::move(title));
    // One row per change, in the proposal's order. The proposal has a single state, so the footer
    // below speaks for all these rows together.
    for (const store::SettingChange& change : proposal.changes) card.child(setting_row(change));

    const PillColours colours = pill_colours(palette);
    switch (proposal.state) {
        case store::ProposalState::Pending: {
            // A pending card that can't be acted on ends after its rows, with neither buttons nor
            // an outcome line, as nothing has been decided.
            if (!actionable) break;
            uikit::Box apply = pill_button(colours, uikit::ElementId("ai-setting-apply"),
                                           card_copy(view, "setting_apply"), PillKind::primary);
            // No message index is passed to this handler, nor to decline and undo, which is one
            // more reason to offer these buttons on the last message alone.
            apply.on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                on_accept_setting_change(v, vcx);
            }));
            uikit::Box decline = pill_button(colours, uikit::ElementId("ai-setting-decline"),
                                             card_copy(view, "setting_decline"), PillKind::secondary);
            decline.on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                on_decline_setting_change(v, vcx);
            }));
            uikit::Box footer;
            footer.flex_row().items_center().gap(rem(0.5f)).child(std::move(apply)).child(std::move(decline));
            card.child(std::move(footer));
            break;
        }
        case store::ProposalState::Applied: {
            uikit::Box footer;
            footer.flex_row().items_center().gap(rem(0.5f)).child(
                outcome_text(card_copy(view, "setting_applied"), palette));
            // The outcome text stays on older cards; undo is added next to it just while the card
            // is actionable.
            if (actionable) {
                uikit::Box undo = pill_button(colours, uikit::ElementId("ai-setting-undo"),
                                              card_copy(view, "setting_undo"), PillKind::secondary);
                undo.on_click(cx.listener([](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
                    on_undo_setting_change(v, vcx);
                }));
                footer.child(std::move(undo));
            }
            card.child(std::move(footer));
            break;
        }
        // Declining changed nothing, so there is no undo here, whichever message the card belongs
        // to.
        case store::ProposalState::Declined:
            card.child(outcome_text(card_copy(view, "setting_declined"), palette));
            break;
    }
    return uikit::Element(std::move(card));
}

// Copy is there for every finished message. Beside it comes at most one more button: save for text
// read from a picture, or retry for the last ordinary answer.
std::optional<uikit::Element> render_message_actions(ChatView& view, std::size_t index, bool last,
                                                     const store::ChatMessage& message,
                                                     const settings::ExtendedPalette& palette, uikit::Window& window,
                                                     ChatViewCx& cx) {
    if (message.streaming) return std::nullopt;
    const IconButtonColours colours = icon_button_colours(palette, view.dark);

    // The Markdown source as written, without the tags the answer ended with.
    std::string visible(store::visible_answer_text(message.text));
    // The view remembers one copied message by index, so the check mark shows on that row and the
    // others keep the copy icon.
    const bool copied = view.copied_message == index;
    uikit::Box copy =
        icon_button(window, colours, uikit::ElementId(fmt::format("ai-copy-{}", index)),
                    card_copy(view, copied ? "copied" : "copy"), copied ? fs::Icon::Check : fs::Icon::Copy);
    copy.on_click(cx.listener(
        [index, visible = std::move(visible)](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            on_copy_message(v, vcx, index, visible);
        }));

    uikit::Box row;
    row.id(uikit::ElementId(fmt::format("ai-actions-{}", index)))
        .flex_row()
        .items_center()
        .gap(rem(0.25f))
        .child(std::move(copy));
    // A picture message that failed gets neither button: this test rejects it for having failed,
    // and the branch below for being a picture message. Copy alone remains.
    if (message.ocr && !message.failed) {
        uikit::Box save = icon_button(window, colours, uikit::ElementId(fmt::format("ai-save-text-{}", index)),
                                      card_copy(view, "save_text"), fs::Icon::DownloadSimple);
        save.on_click(cx.listener([index](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            on_save_text(v, vcx, index);
        }));
        row.child(std::move(save));
    } else if (last && !message.ocr) {
        // An answer read from a picture is never asked again from here.
        uikit::Box retry = icon_button(window, colours, uikit::ElementId(fmt::format("ai-retry-{}", index)),
                                       card_copy(view, "retry"), fs::Icon::ArrowClockwise);
        // Retry takes no index, unlike copy and save, which fits its being offered on the last
        // message alone.
        retry.on_click(cx.listener(
            [](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) { on_retry_answer(v, vcx); }));
        row.child(std::move(retry));
    }
    return uikit::Element(std::move(row));
}

// Takes no `last` flag and works out from the hub whether this is the newest message. Chips on
// older messages disappear as soon as another message follows.
std::optional<uikit::Element> render_follow_up_chips(ChatView& view, std::size_t index,
                                                     const store::ChatMessage& message,
                                                     const settings::ExtendedPalette& palette, uikit::Window&,
                                                     ChatViewCx& cx) {
    if (message.streaming || message.suggestions.empty()) return std::nullopt;
    // Adding 1 to the index avoids `size() - 1`, which would wrap around for an empty list. With 4
    // messages, index 3 passes and index 2 doesn't.
    if (index + 1 != cx.read(view.hub).chat.messages.size()) return std::nullopt;

    const PillColours colours = pill_colours(palette);
    uikit::Box row;
    row.id("ai-follow-ups").flex_row().flex_wrap().items_center().gap(rem(0.5f));
    for (std::size_t k = 0; k < message.suggestions.size(); ++k) {
        const store::FollowUp& chip = message.suggestions[k];
        // Numbering the ids by chip alone is enough, because just one message at a time shows
        // chips.
        uikit::Box button =
            pill_button(colours, uikit::ElementId(fmt::format("ai-follow-{}", k)), chip.label, PillKind::secondary);
        // Capturing `chip` copies the whole follow-up, although the name is a reference here, so
        // the click doesn't depend on the message's list still being the same.
        button.on_click(cx.listener([chip](ChatView& v, const uikit::ClickEvent&, uikit::EventCx&, ChatViewCx& vcx) {
            on_follow_up_chip(v, vcx, chip);
        }));
        row.child(std::move(button));
    }
    return uikit::Element(std::move(row));
}

}  // namespace quillon::app::ui::ai_panel
