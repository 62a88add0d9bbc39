/*
 * Makes the text blocks of a chat message selectable as one document. A SelectableText lays out
 * and paints its child over highlight rectangles, and while painting records its layout, text and
 * hitbox in the message's MessageSelection under its block number. Pointer listeners hit-test
 * against that map and turn presses and moves into the anchor and focus points, from which the
 * next prepaint works out the highlight. Copying walks the same map, which is why blocks the frame
 * leaves out still enter their text. The numbers come from a shared counter, so blocks must be
 * built in reading order.
 */
#include "app/ui/ai_panel/selectable.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/ai/chat_state.h"
#include "app/ui/components/text_input.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::ui::ai_panel {

namespace chat_view_event = ai::chat_view_event;
using ai::ChatView;
using ai::ChatViewEvent;

namespace {

using ui::components::text_input::floor_char_boundary;

// An offset as it is used: cut to the text and moved back to a character boundary, so
// that a point taken from a longer text never splits a character.
std::size_t usable_offset(const std::string& text, std::size_t offset) {
    // In "aé", three bytes long, an offset of 9 becomes 3, and 2, which lies inside the é, becomes
    // 1.
    return floor_char_boundary(text, std::min(offset, text.size()));
}

// The byte after the character at `offset` (at least one byte on, so that every walk
// ends, even over ill-formed text).
std::size_t next_char(const std::string& text, std::size_t offset) {
    const DecodedChar c = decode_utf8(text, offset);
    return offset + std::max<std::size_t>(c.length, 1);
}

// The part of block `block`'s text the selection from `start` to `end` covers.
std::pair<std::size_t, std::size_t> slice_of(const std::string& text, std::size_t block, TextPoint start,
                                             TextPoint end) {
    // For a selection from {1, 4} to {3, 2}, block 1 gives its text from byte 4 on, block 2 its
    // whole text and block 3 its first two bytes. The caller passes just blocks from start.block
    // to end.block; one outside would count as wholly covered.
    const std::size_t from = usable_offset(text, block == start.block ? start.offset : 0);
    const std::size_t to = usable_offset(text, block == end.block ? end.offset : text.size());
    // Callers subtract the two unsigned ends, so the second must not be below the first.
    return {from, std::max(from, to)};
}

// How far `value` lies outside [low, high]; 0 inside.
float distance_outside(float value, float low, float high) {
    if (value < low) return low - value;
    if (value > high) return value - high;
    return 0;
}

// What a double-click takes as one unit: "foo_bar1" is a single word, while the "--" after it is a
// run of its own.
enum class CharClass : std::uint8_t { Word, Space, Other };

// `offset` must be on a character boundary and below the text's size, since a character is decoded
// there.
CharClass class_at(const std::string& text, std::size_t offset) {
    const char32_t c = decode_utf8(text, offset).code_point;
    if (c == U'_' || unicode::is_alphabetic(c) || unicode::is_numeric(c)) return CharClass::Word;
    if (unicode::is_white_space(c)) return CharClass::Space;
    return CharClass::Other;
}

// The run of characters of one class around `offset`: a word, a run of spaces or of
// punctuation. At the end of the text, the run before it.
std::pair<std::size_t, std::size_t> run_around(const std::string& text, std::size_t offset) {
    std::size_t q = usable_offset(text, offset);
    // Tested before the step back from the end, where q - 1 would wrap round for an empty text.
    if (text.empty()) return {0, 0};
    if (q == text.size()) q = floor_char_boundary(text, q - 1);
    const CharClass cls = class_at(text, q);
    std::size_t first = q;
    while (first > 0) {
        // first - 1 is the last byte of the character before, and the floor moves it to that
        // character's start. In "say hi!" an offset of 5 walks back to 4 and forward to 6, giving
        // "hi".
        const std::size_t previous = floor_char_boundary(text, first - 1);
        if (class_at(text, previous) != cls) break;
        first = previous;
    }
    std::size_t last = q;
    while (last < text.size() && class_at(text, last) == cls) last = next_char(text, last);
    return {first, last};
}

std::string_view separator(JoinMode join) {
    switch (join) {
        case JoinMode::NewParagraph:
            return "\n\n";
        case JoinMode::NewLine:
            return "\n";
        case JoinMode::SameLine:
            return "\t";
    }
    // Reached just by a value outside the enumerators, which then joins like a new paragraph.
    return "\n\n";
}

// The text Ctrl+C copies: each block's slice, joined by the separator of the block after
// it. Empty when no slice has text, separators alone being no text.
std::string selected_text(const MessageSelection& selection) {
    // Must come first: start() and end() dereference the anchor and the focus without a check.
    if (!selection.has_selection()) return {};
    const TextPoint start = selection.start(), end = selection.end();
    std::string out;
    bool any = false;
    // The map is ordered by block number, which is reading order. With blocks "Title", "one"
    // (NewParagraph) and "two" (NewLine), a selection from {0, 3} to {2, 1} copies "le\n\none\nt".
    for (auto it = selection.blocks.lower_bound(start.block); it != selection.blocks.end() && it->first <= end.block;
         ++it) {
        const std::string& text = *it->second.text;
        const auto [from, to] = slice_of(text, it->first, start, end);
        // The first block's own join is left out, as nothing copied stands before it.
        if (it->first != start.block) out += separator(it->second.join);
        out.append(text, from, to - from);
        any = any || to > from;
    }
    return any ? out : std::string();
}

// The view keeps its selections as untyped handles; this names the same entity with its type. The
// type is taken on trust from the caller, so pass handles from view.selections alone.
uikit::Handle<MessageSelection> typed(const uikit::AnyHandle& handle) {
    return uikit::Handle<MessageSelection>(handle.store(), handle.id(), false);
}

// Runs `fn` on the selection if its entity still exists; otherwise the event is dropped.
template <typename F>
void update_selection(const uikit::WeakHandle<MessageSelection>& weak, uikit::EventCx& ecx, F&& fn) {
    if (auto strong = weak.upgrade()) ecx.app().update(*strong, std::forward<F>(fn));
}

// Sets anchor and focus by the click count: one press starts a drag, two take the run of
// characters under the pointer, three or more the whole block. The last two switch dragging off,
// so that a small move before the release does not replace the word or block just taken.
void press_in_block(MessageSelection& selection, const uikit::MouseDownEvent& event, uikit::EventCx& ecx,
                    uikit::Ctx<MessageSelection>& cx) {
    // The keyboard focus moves first, so that a later Ctrl+C or Escape goes to the holder of this
    // handle, even when the hit test finds no block.
    if (selection.focus_handle.is_valid()) ecx.window().focus(selection.focus_handle);
    const std::optional<TextPoint> p = message_hit_test(event.position, selection);
    if (!p) return;
    const auto entry = selection.blocks.find(p->block);
    if (event.click_count == 2 && entry != selection.blocks.end()) {
        const auto [first, last] = run_around(*entry->second.text, p->offset);
        selection.anchor = TextPoint{p->block, first};
        selection.focus = TextPoint{p->block, last};
        selection.dragging = false;
    } else if (event.click_count >= 3 && entry != selection.blocks.end()) {
        selection.anchor = TextPoint{p->block, 0};
        selection.focus = TextPoint{p->block, entry->second.text->size()};
        selection.dragging = false;
    } else {
        // Shift keeps the old anchor: with it at {0, 5}, a shift-click at {2, 3} selects from
        // there to the new point. Without shift both points coincide, which does not count as a
        // selection until a drag parts them.
        if (!event.modifiers.shift || !selection.anchor) selection.anchor = *p;
        selection.focus = *p;
        selection.dragging = true;
    }
    cx.notify();
}

// A press anywhere: unless it fell on one of the message's blocks, the selection goes.
void press_elsewhere(MessageSelection& selection, const uikit::MouseDownEvent& event, uikit::EventCx& ecx,
                     uikit::Ctx<MessageSelection>& cx) {
    // The listener belongs to block 0 and fires for presses outside that block, thus also for
    // those on the message's other blocks. These have to be sorted out here, or a press on block 3
    // would lose its own selection. Left-out blocks have no hitbox and are skipped.
    const std::vector<std::uint32_t> hits = ecx.window().frame().hit_test(event.position);
    for (const auto& [number, entry] : selection.blocks)
        if (entry.painted && std::ranges::find(hits, entry.hitbox.value) != hits.end()) return;
    clear_message_selection(selection, cx);
}

void extend_selection(MessageSelection& selection, uikit::Point<float> pointer, uikit::Ctx<MessageSelection>& cx) {
    const std::optional<TextPoint> p = message_hit_test(pointer, selection);
    // Pointer moves within one character give the same point again and cause no redraw.
    if (!p || p == selection.focus) return;
    selection.focus = *p;
    cx.notify();
}

}  // namespace

// SelectableText

SelectableText::SelectableText(std::shared_ptr<const std::string> text_, uikit::Element child_,
                               uikit::TextLayoutHandle layout_, MessageSelectionHandle selection_, std::size_t block_,
                               uikit::Hsla highlight_, JoinMode join_)
    : text(std::move(text_)),
      child(std::move(child_)),
      layout(std::move(layout_)),
      selection(std::move(selection_)),
      block(block_),
      highlight(highlight_),
      join(join_) {
    // Held weakly, so that a listener does not keep the entity alive.
    const uikit::WeakHandle<MessageSelection> weak = selection.downgrade();
    press_ = [weak](const uikit::MouseDownEvent& event, uikit::EventCx& ecx) {
        update_selection(weak, ecx, [&](MessageSelection& s, uikit::Ctx<MessageSelection>& cx) {
            press_in_block(s, event, ecx, cx);
        });
    };
    // The remaining listeners serve the whole message; giving them to block 0 alone handles a move
    // or release once, not once per block.
    if (block != 0) return;
    press_elsewhere_ = [weak](const uikit::MouseDownEvent& event, uikit::EventCx& ecx) {
        if (event.button != uikit::MouseButton::Left) return;
        update_selection(weak, ecx, [&](MessageSelection& s, uikit::Ctx<MessageSelection>& cx) {
            press_elsewhere(s, event, ecx, cx);
        });
    };
    move_ = [weak](const uikit::MouseMoveEvent& event, uikit::EventCx& ecx) {
        update_selection(weak, ecx, [&](MessageSelection& s, uikit::Ctx<MessageSelection>& cx) {
            // A move without the left button held means that the release did not arrive here, so
            // the drag ends instead of following the pointer.
            if (!s.dragging) return;
            if (event.pressed_button == uikit::MouseButton::Left)
                extend_selection(s, event.position, cx);
            else
                s.dragging = false;
        });
    };
    release_ = [weak](const uikit::MouseUpEvent&, uikit::EventCx& ecx) {
        // Anchor and focus stay, so the selection can be copied after the drag.
        update_selection(weak, ecx, [&](MessageSelection& s, uikit::Ctx<MessageSelection>&) { s.dragging = false; });
    };
}

// The child's layout node stands in for this element's own, so the bounds given to prepaint are
// the child's.
uikit::LayoutId SelectableText::request_layout(uikit::LayoutCx& cx) {
    return cx.request_layout(child);
}

void SelectableText::prepaint(uikit::Bounds<float> bounds, uikit::PrepaintCx& cx) {
    // The block's hitbox goes in under the child's own, so that a part of the text that
    // asks for a cursor of its own (a link) keeps it.
    hitbox_ = cx.insert_hitbox(bounds);
    cx.set_cursor(*hitbox_, uikit::CursorStyle::IBeam);
    cx.prepaint_child(child, 0);
    cx.on_mouse_down(*hitbox_, uikit::MouseButton::Left, press_);
    if (block == 0) {
        cx.on_mouse_down_outside(*hitbox_, press_elsewhere_);
        cx.on_window_mouse_move(bounds, move_);
        cx.on_window_mouse_up(bounds, uikit::MouseButton::Left, release_);
    }

    // Emptied before the early returns below, so that a block the selection has left does not
    // paint its old rectangles again.
    highlights_.clear();
    const MessageSelection& s = cx.app().read(selection);
    if (!s.has_selection()) return;
    const TextPoint start = s.start(), end = s.end();
    if (block < start.block || block > end.block) return;
    const auto [from, to] = slice_of(*text, block, start, end);
    if (from == to) return;

    // The visual lines the range touches, top to bottom. The caret's y grows with the
    // index, so each line's last character is found by halving what is left of the range.
    const std::optional<uikit::Point<float>> range_end = layout.position_for_index(to);
    const uikit::Bounds<float> area = layout.bounds();
    const float line_height = layout.line_height();
    // One pass handles one visual line, with `i` at the first character covered on it.
    for (std::size_t i = from; i < to;) {
        const std::optional<uikit::Point<float>> at = layout.position_for_index(i);
        if (!at) break;
        // `last` is on the line, and nothing from `past` on is.
        std::size_t last = i, past = to;
        // Taking at least the next character as the middle makes `last` advance even when half the
        // gap is less than one character. For one-byte characters, a range of 0 to 100 and a
        // second line starting at 40, the probes are 50, 25, 37, 43, 40, 38 and 39; `last` ends at
        // 39 and the next pass starts at 40.
        while (next_char(*text, last) < past) {
            const std::size_t mid =
                std::max(floor_char_boundary(*text, last + (past - last) / 2), next_char(*text, last));
            const std::optional<uikit::Point<float>> probe = layout.position_for_index(mid);
            if (probe && probe->y == at->y)
                last = mid;
            else
                past = mid;
        }
        // Just the first line starts at the caret's x and just the line holding the range's end
        // stops there; lines between are filled from edge to edge, however short their text.
        const float left = i == from ? at->x : area.left();
        const float right = range_end && range_end->y == at->y ? range_end->x : area.right();
        // Drops an empty rectangle, as when the range ends right at the start of a line.
        if (right > left) highlights_.push_back({{left, at->y}, {right - left, line_height}});
        i = next_char(*text, last);
    }
}

void SelectableText::paint(uikit::Bounds<float>, uikit::PaintCx& cx) {
    const uikit::Rgba colour = uikit::to_rgba(highlight);
    for (const uikit::Bounds<float>& rect : highlights_) {
        uikit::PaintCx::QuadParams quad;
        quad.bounds = rect;
        quad.background = uikit::Fill(colour);
        cx.paint_quad(quad);
    }
    cx.paint(child);
    // Without a prepaint there is no hitbox to record.
    if (!hitbox_) return;
    // Recorded without a redraw: the blocks describe the frame being painted.
    cx.window().app().update(selection, [&](MessageSelection& s, uikit::Ctx<MessageSelection>&) {
        // Replaces what stood under this number, such as a left-out entry from an earlier frame.
        // Events arriving before the next paint are tested against this entry.
        s.blocks.insert_or_assign(block, BlockEntry{layout, text, *hitbox_, join});
    });
}

// Building

uikit::Element selectable_text(uikit::Element child, std::string text, uikit::TextLayoutHandle layout,
                               SelectionContext& context, JoinMode join) {
    // The number read here fixes the block's place in the ordering of points and in the copied
    // text.
    const std::size_t block = context.next_block++;
    // The text is shared, so the entry recorded while painting keeps it alive after this element
    // is gone, without a second copy.
    return uikit::Element(std::make_unique<SelectableText>(std::make_shared<const std::string>(std::move(text)),
                                                           std::move(child), std::move(layout), context.selection,
                                                           block, context.highlight, join));
}

void make_selectable(uikit::Box& parent, uikit::Element child, std::string text, uikit::TextLayoutHandle layout,
                     SelectionContext& context, JoinMode join) {
    parent.child(selectable_text(std::move(child), std::move(text), std::move(layout), context, join));
}

// `string` must be exactly what `text` shows, because indices found in the layout are used as byte
// offsets into it.
uikit::Element selectable_plain_text(SelectionContext& context, uikit::Text text, uikit::TextLayoutHandle layout,
                                     std::string string) {
    return selectable_text(uikit::Element(std::move(text)), std::move(string), std::move(layout), context,
                           JoinMode::NewParagraph);
}

uikit::Element left_out_blocks(const MessageSelectionHandle& selection, std::vector<LeftOutBlock> blocks,
                               float height) {
    // Owned by the canvas callback, which runs after this function has returned.
    auto texts = std::make_shared<std::vector<LeftOutBlock>>(std::move(blocks));
    uikit::Canvas space(
        [selection, texts](uikit::Bounds<float>, uikit::PrepaintCx& cx) {
            // Entered with `painted` false and an empty layout and hitbox; hit testing and the
            // outside press both check that flag before using either.
            cx.app().update(selection, [&](MessageSelection& s, uikit::Ctx<MessageSelection>&) {
                for (const LeftOutBlock& left : *texts)
                    s.blocks.insert_or_assign(
                        left.block,
                        BlockEntry{{}, std::make_shared<const std::string>(left.text), {}, left.join, false});
            });
        },
        [](uikit::Bounds<float>, uikit::PaintCx&) {});
    // Without shrink_0 a flex parent could squeeze the space below the height of the blocks it
    // stands for.
    space.h(uikit::px(height)).shrink_0();
    return uikit::Element(std::move(space));
}

// Hit test and state

std::optional<TextPoint> message_hit_test(uikit::Point<float> point, const MessageSelection& selection) {
    const std::pair<const std::size_t, BlockEntry>* chosen = nullptr;
    float best_vertical = 0, best_horizontal = 0;
    for (const auto& entry : selection.blocks) {
        // A left-out block has no layout to ask for bounds.
        if (!entry.second.painted) continue;
        const uikit::Bounds<float> b = entry.second.layout.bounds();
        const float vertical = distance_outside(point.y, b.top(), b.bottom());
        const float horizontal = distance_outside(point.x, b.left(), b.right());
        // Vertical distance decides first: a point 4 px below block 1 and 10 px above block 2 goes
        // to block 1, whatever its x. Table cells side by side tie at 0, and the horizontal
        // distance decides. A full tie keeps the earlier entry, as the map is walked in ascending
        // order.
        if (chosen && (vertical > best_vertical || (vertical == best_vertical && horizontal >= best_horizontal)))
            continue;
        chosen = &entry;
        best_vertical = vertical;
        best_horizontal = horizontal;
    }
    if (!chosen) return std::nullopt;
    const BlockEntry& entry = chosen->second;
    const uikit::Bounds<float> b = entry.layout.bounds();
    // The bottom edge itself lies below the last line; a point clamped onto it would read
    // as past the end of the text, not on the last line at its x.
    const float inside = std::min(0.5f, b.size.height / 2);
    // With top 100 and height 10, a y of 130 becomes 109.5. The inner max calls keep the upper
    // limit from falling below the lower one, which std::clamp requires.
    const uikit::Point<float> clamped{std::clamp(point.x, b.left(), std::max(b.left(), b.right())),
                                      std::clamp(point.y, b.top(), std::max(b.top(), b.bottom() - inside))};
    // Both outcomes carry an index: the error holds the one to use when the point is not on a
    // character.
    const auto found = entry.layout.index_for_point(clamped);
    return TextPoint{chosen->first, usable_offset(*entry.text, found ? *found : found.error())};
}

// Without this, a message that shrinks from five blocks to three would keep entries 3 and 4, which
// could still be hit and copied. Anchor and focus are left alone.
void clear_block_map(uikit::App& app, const MessageSelectionHandle& selection) {
    app.update(selection, [](MessageSelection& s, uikit::Ctx<MessageSelection>&) { s.blocks.clear(); });
}

void clear_message_selection(MessageSelection& selection, uikit::Ctx<MessageSelection>& cx) {
    selection.dragging = false;
    // Read before the resets. A press outside reaches messages with nothing selected too, and
    // those need no redraw.
    const bool had_point = selection.anchor || selection.focus;
    selection.anchor.reset();
    selection.focus.reset();
    if (had_point) cx.notify();
}

void toggle_raw_and_clear(ChatView& view, std::size_t index, uikit::Ctx<ChatView>& cx) {
    // erase returns how many entries it removed, so 0 means the message was not in the set and is
    // now added.
    if (!view.raw_selection.erase(index)) view.raw_selection.insert(index);
    // Raw and rendered text differ in blocks and offsets, so points kept from one would land
    // elsewhere in the other.
    if (index < view.selections.size())
        cx.update(typed(view.selections[index]),
                  [](MessageSelection& s, uikit::Ctx<MessageSelection>& scx) { clear_message_selection(s, scx); });
    cx.notify();
}

void on_selection_key_down(ChatView& view, const uikit::KeyDownEvent& event, uikit::EventCx& ecx,
                           uikit::Ctx<ChatView>& cx) {
    // Ctrl+C with nothing to copy returns without stopping the event, so other handlers can still
    // act on it and the clipboard keeps its content.
    if (event.key == "c" && event.modifiers.ctrl) {
        for (const uikit::AnyHandle& handle : view.selections) {
            const std::string text = selected_text(cx.read(typed(handle)));
            if (text.empty()) continue;
            uikit::clipboard(cx.app()).write_text(text);
            ecx.stop_propagation();
            return;
        }
        return;
    }
    if (event.key != "escape") return;
    // Escape is used up here just when some message has a selection. Otherwise the view emits its
    // own Escape event and the key press travels on.
    const bool any = std::ranges::any_of(
        view.selections, [&](const uikit::AnyHandle& handle) { return cx.read(typed(handle)).has_selection(); });
    if (!any) {
        cx.emit(ChatViewEvent{chat_view_event::Escape{}});
        return;
    }
    // Goes over all the messages, which also removes the lone point a plain click leaves behind.
    for (const uikit::AnyHandle& handle : view.selections)
        cx.update(typed(handle),
                  [](MessageSelection& s, uikit::Ctx<MessageSelection>& scx) { clear_message_selection(s, scx); });
    ecx.stop_propagation();
}

}  // namespace quillon::app::ui::ai_panel
