#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/base/unique_function.h"
#include "uikit/element/element.h"

// Virtual lists: only the rows in view are built each frame. Both kinds scroll through a
// handle the app shares with the layer.
namespace quillon::uikit {

// Where `scroll_to_item` puts the item.
enum class ScrollStrategy : std::uint8_t {
    Top,      // at the top of the viewport
    Center,   // in the middle
    Nearest,  // the least movement that shows it whole
};

// The scroll state of a list or a scroll area, shared by the app and the layer. Copies
// share one state.
class ScrollHandle {
public:
    ScrollHandle();

    float offset() const;
    // Cheap and final: a smooth scroll may rewrite it every frame. Clamped at the next
    // layout, when the content size is known.
    void set_offset(float y);
    float max_offset() const;
    // The viewport as last laid out, in window px; `top()` is its window y.
    Bounds<float> viewport() const;
    float top() const;
    // Applied at the next layout; `force` applies the strategy even when the item is
    // already in view. The caller asks for the redraw (usually by notifying).
    void scroll_to_item(std::size_t index, ScrollStrategy strategy, bool force = false);

    struct Pending {
        std::size_t index;
        ScrollStrategy strategy;
        bool force;
    };
    struct State {
        float offset = 0;
        float max_offset = 0;
        Bounds<float> viewport;
        std::optional<Pending> pending;
        // The height of one row as last laid out; 0 before any row was measured.
        float row_height = 0;
    };
    State& state() const { return *state_; }

private:
    std::shared_ptr<State> state_;
};

// The new offset that shows the item spanning [top, top + height) in a viewport of
// `viewport` px scrolled to `offset` (not clamped).
float offset_for_item(float offset, float viewport, float top, float height, ScrollStrategy strategy, bool force);

// Pixels one wheel line scrolls where no row height gives the measure.
inline constexpr float wheel_line_px = 20;
// Rows a list of one row height scrolls per wheel notch; a fraction of a notch (a
// high-resolution wheel) scrolls that fraction of them.
inline constexpr float wheel_notch_rows = 3;

// A list whose rows all have one height. Row 0 is built alone first (`range(0, 1)`) to
// measure the height; then only the rows in view are asked for. The wheel scrolls it only
// along the vertical axis, so a horizontal wheel passes on to what lies behind; a notch
// scrolls `wheel_notch_rows` rows, pixel deltas (a touchpad) scroll as they come.
class FixedRowList : public StyleMethods<FixedRowList> {
public:
    using RangeFn = UniqueFunction<std::vector<Element>(std::size_t first, std::size_t end)>;

    FixedRowList(ElementId id, std::size_t count, RangeFn range);
    FixedRowList(FixedRowList&&) noexcept;
    ~FixedRowList();
    Style& style();
    FixedRowList& track_scroll(const ScrollHandle& handle);
    std::unique_ptr<ElementNode> into_node();

private:
    class Node;
    std::unique_ptr<Node> node_;
};

// The state of a list of variable-height items: their count, the heights measured so far
// and the logical scroll top (an item and the offset inside it), so that items measured
// late or again do not move what is on screen.
class VarListState {
public:
    explicit VarListState(std::size_t count = 0);

    std::size_t count() const;
    // A new set of items: nothing measured, scrolled to the top.
    void reset(std::size_t count);
    // Items [first, end) are replaced by `inserted` new ones; the scroll top stays on the
    // same item when it is outside the range.
    void splice(std::size_t first, std::size_t end, std::size_t inserted);
    // Every item is measured again at the next layout; the offset inside the top item
    // keeps its proportion of the item's height.
    void remeasure_all();

    struct LogicalTop {
        std::size_t item = 0;
        float offset_in_item = 0;
        friend bool operator==(const LogicalTop&, const LogicalTop&) = default;
    };
    LogicalTop logical_top() const;
    void scroll_to(LogicalTop top);
    // Moves the logical top by `dy` px (positive: towards the end) from where it is, never
    // above the first item; the next layout keeps it within the list's end. Answers
    // whether it moved.
    bool scroll_by(float dy);
    // The scroll top in px, from measured heights (estimated where none is measured).
    float offset() const;
    void set_offset(float y);
    float max_offset() const;
    float content_height() const;
    Bounds<float> viewport() const;
    void scroll_to_item(std::size_t index, ScrollStrategy strategy, bool force = false);
    // Between these the content height stays as it was when the drag began, so that the
    // thumb does not jump under the pointer while new items are measured.
    void begin_scrollbar_drag();
    void end_scrollbar_drag();

    struct State;
    State& state() const { return *state_; }

private:
    std::shared_ptr<State> state_;
};

// A list of measured, variable-height items; only those in view are built.
class VarList : public StyleMethods<VarList> {
public:
    using ItemFn = UniqueFunction<Element(std::size_t index)>;

    VarList(ElementId id, const VarListState& state, ItemFn item);
    VarList(VarList&&) noexcept;
    ~VarList();
    Style& style();
    std::unique_ptr<ElementNode> into_node();

private:
    class Node;
    std::unique_ptr<Node> node_;
};

}  // namespace quillon::uikit
