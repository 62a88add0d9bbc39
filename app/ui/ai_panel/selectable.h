#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uikit/app.h"
#include "uikit/base/color.h"
#include "uikit/element/element.h"
#include "uikit/element/text.h"
#include "uikit/frame/hitboxes.h"
#include "uikit/input/events.h"
#include "uikit/input/focus.h"

// Selectable message text: the text of a chat message is drawn as many text blocks
// (paragraphs, list items, code, table cells), and the user selects across them as in a
// document, copies the selection as plain text and clears it with Escape. Everything here
// runs on the main thread, in the frame's passes and in updates of the entities.
namespace quillon::app::ai {
struct ChatView;
}  // namespace quillon::app::ai

namespace quillon::app::ui::ai_panel {

// A place in a message's text: a block and a byte offset into its text, always on a
// character boundary where it is used. Ordered by block, then offset.
struct TextPoint {
    std::size_t block = 0;
    std::size_t offset = 0;
    friend auto operator<=>(const TextPoint&, const TextPoint&) = default;
};

// How a block's text joins the text before it when copied.
enum class JoinMode : std::uint8_t {
    NewParagraph = 0,  // "\n\n"
    NewLine = 1,       // "\n"
    SameLine = 2,      // "\t"
};

// One text block as the current frame painted it.
struct BlockEntry {
    uikit::TextLayoutHandle layout;
    std::shared_ptr<const std::string> text;
    uikit::HitboxId hitbox;  // whether the pointer is over one of the message's blocks
    JoinMode join = JoinMode::NewParagraph;
    // False for a block the frame left out (far outside the view): it has only its text,
    // which a selection across it copies, and no layout or hitbox.
    bool painted = true;
};

// The selection of one message; an entity, one per message of the chat view.
struct MessageSelection {
    std::optional<TextPoint> anchor;
    std::optional<TextPoint> focus;   // moves while dragging and on shift-click
    uikit::FocusHandle focus_handle;  // the chat view's, taken when the entity is made
    std::map<std::size_t, BlockEntry> blocks;
    bool dragging = false;  // a single-click press is being dragged

    // Anchor and focus are both present and differ.
    bool has_selection() const { return anchor && focus && *anchor != *focus; }
    // The smaller and the larger of anchor and focus; meaningful with a selection.
    TextPoint start() const { return std::min(*anchor, *focus); }
    TextPoint end() const { return std::max(*anchor, *focus); }
};

using MessageSelectionHandle = uikit::Handle<MessageSelection>;

// What the message list hands every selectable block of one message while drawing it.
struct SelectionContext {
    MessageSelectionHandle selection;
    std::size_t message = 0;
    uikit::Hsla highlight;
    std::size_t next_block = 0;  // each block takes it and counts it up
};

// One selectable text block: lays out as its child text element, which it paints over
// the highlight of the selection, and feeds the message's entity with the block as
// painted and with the presses, moves and releases of the pointer.
class SelectableText final : public uikit::ElementNode {
public:
    SelectableText(std::shared_ptr<const std::string> text, uikit::Element child, uikit::TextLayoutHandle layout,
                   MessageSelectionHandle selection, std::size_t block, uikit::Hsla highlight, JoinMode join);

    std::shared_ptr<const std::string> text;
    uikit::Element child;
    uikit::TextLayoutHandle layout;
    MessageSelectionHandle selection;
    std::size_t block = 0;
    uikit::Hsla highlight;
    JoinMode join = JoinMode::NewParagraph;

    uikit::Element& inner() { return child; }
    uikit::LayoutId request_layout(uikit::LayoutCx& cx) override;
    void prepaint(uikit::Bounds<float> bounds, uikit::PrepaintCx& cx) override;
    void paint(uikit::Bounds<float> bounds, uikit::PaintCx& cx) override;

private:
    std::vector<uikit::Bounds<float>> highlights_;
    std::optional<uikit::HitboxId> hitbox_;
    uikit::Listener<uikit::MouseDownEvent> press_;
    // Block 0's, for the whole message.
    uikit::Listener<uikit::MouseDownEvent> press_elsewhere_;
    uikit::Listener<uikit::MouseMoveEvent> move_;
    uikit::Listener<uikit::MouseUpEvent> release_;
};

// `child`, a text element (plain, styled or interactive) showing `text` laid out in
// `layout`, as the context's next block, joined to the text before it by `join`.
uikit::Element selectable_text(uikit::Element child, std::string text, uikit::TextLayoutHandle layout,
                               SelectionContext& context, JoinMode join);

// Adds `child`, a text element (plain, styled or interactive) showing `text` laid out in
// `layout`, to `parent` as the context's next block, joined to the text before it by `join`.
void make_selectable(uikit::Box& parent, uikit::Element child, std::string text, uikit::TextLayoutHandle layout,
                     SelectionContext& context, JoinMode join);

// A plain text element made from `string`, as the context's next block starting a new
// paragraph (code bodies, the message list's plain texts).
uikit::Element selectable_plain_text(SelectionContext& context, uikit::Text text, uikit::TextLayoutHandle layout,
                                     std::string string);

// A text block of a message that the frame leaves out: its number, text and join.
struct LeftOutBlock {
    std::size_t block = 0;
    std::string text;
    JoinMode join = JoinMode::NewParagraph;
};

// Empty space `height` px high standing for blocks of `selection`'s message that the
// frame leaves out: their texts join the message's blocks, not painted, so that a
// selection across them still copies them.
uikit::Element left_out_blocks(const MessageSelectionHandle& selection, std::vector<LeftOutBlock> blocks, float height);

// The place of the message's painted text nearest to `point` (window coordinates): the
// block nearest vertically, then horizontally, then the lower number, and in it the
// character index nearest to the point clamped into its bounds. None without blocks.
std::optional<TextPoint> message_hit_test(uikit::Point<float> point, const MessageSelection& selection);

// Empties the blocks painted, before the message list draws the message again.
void clear_block_map(uikit::App& app, const MessageSelectionHandle& selection);

// Ends a drag and removes anchor and focus; redraws when a point was present.
void clear_message_selection(MessageSelection& selection, uikit::Ctx<MessageSelection>& cx);

// The message list's raw toggle: shows message `index` raw or rendered and clears its
// selection.
void toggle_raw_and_clear(ai::ChatView& view, std::size_t index, uikit::Ctx<ai::ChatView>& cx);

// The key-down listener of the message list: Ctrl+C copies the first message's
// selection that gives text; Escape clears every selection, or with none tells the holder.
void on_selection_key_down(ai::ChatView& view, const uikit::KeyDownEvent& event, uikit::EventCx& ecx,
                           uikit::Ctx<ai::ChatView>& cx);

}  // namespace quillon::app::ui::ai_panel
