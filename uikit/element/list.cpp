/*
 * Two vertical lists that build elements only for the rows in view, and the scroll state behind
 * them. In prepaint a list applies a waiting scroll-to-item request, clamps the offset, then
 * builds and places the visible rows; paint draws those same elements. The fixed list measures one
 * row and multiplies, while the variable list measures items as it meets them and takes the
 * average for the rest. The wheel listeners and the nodes work on the same shared state, so a
 * change made between frames takes effect in the next prepaint.
 */
#include "uikit/element/list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "uikit/app.h"
#include "uikit/frame/frame.h"

namespace quillon::uikit {

namespace {

// Rows are laid out with room to grow downwards; their own style sizes them.
constexpr float unbounded_height = 1e9f;

// The vertical wheel movement in px, with the wheel's sign (positive scrolls back
// towards the start); none for a wheel along the other axis.
// `line_px` is what one line (a wheel notch) scrolls.
std::optional<float> vertical_wheel(const ScrollWheelEvent& event, float line_px = wheel_line_px) {
    const float dy = event.delta.delta.y;
    if (dy == 0) return std::nullopt;
    // Pixel deltas pass unchanged and only line deltas are scaled: 3 lines at a `line_px` of 20
    // give 60 px.
    return event.delta.unit == ScrollDelta::Unit::Lines ? dy * line_px : dy;
}

}  // namespace

// Answers the offset that brings an item into view, without clamping it to the content: centring a
// 40 px item at top 0 in a 200 px viewport gives -80. Callers must bring the result into range.
float offset_for_item(float offset, float viewport, float top, float height, ScrollStrategy strategy, bool force) {
    const float bottom = top + height;
    const bool visible = top >= offset && bottom <= offset + viewport;
    // Only an item wholly in view counts as visible. `force` makes Top and Center realign even
    // such an item; Nearest still leaves the offset alone.
    if (visible && !force) return offset;
    switch (strategy) {
        case ScrollStrategy::Top:
            return top;
        case ScrollStrategy::Center:
            // Half of the spare room goes above the item: a 40 px item at 500 in a 200 px viewport
            // gives 420, with 80 px on either side.
            return top - (viewport - height) / 2;
        case ScrollStrategy::Nearest:
            // An item taller than the viewport shows its top.
            if (top < offset || height > viewport) return top;
            // Scrolls just far enough to show the bottom edge: at offset 100 with a 200 px
            // viewport, an item from 280 to 320 gives 120.
            if (bottom > offset + viewport) return bottom - viewport;
            return offset;
    }
    return offset;
}

// ScrollHandle

ScrollHandle::ScrollHandle() : state_(std::make_shared<State>()) {}
float ScrollHandle::offset() const {
    return state_->offset;
}
void ScrollHandle::set_offset(float y) {
    // Only the lower bound is applied here. The upper one depends on the row height and viewport,
    // so prepaint applies it.
    state_->offset = std::max(0.0f, y);
}
float ScrollHandle::max_offset() const {
    return state_->max_offset;
}
Bounds<float> ScrollHandle::viewport() const {
    return state_->viewport;
}
float ScrollHandle::top() const {
    return state_->viewport.origin.y;
}
void ScrollHandle::scroll_to_item(std::size_t index, ScrollStrategy strategy, bool force) {
    // Row heights are known only in prepaint, so the request waits there. A second call before
    // then replaces the first, and no frame is requested here.
    state_->pending = Pending{index, strategy, force};
}

// FixedRowList

class FixedRowList::Node final : public ElementNode {
public:
    Style style;
    std::size_t count = 0;
    RangeFn range;
    ScrollHandle handle;
    std::vector<Element> rows;
    Listener<ScrollWheelEvent> wheel;

    LayoutId request_layout(LayoutCx& cx) override { return cx.engine().add(style.layout); }

    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override {
        ScrollHandle::State& st = handle.state();
        st.viewport = bounds;
        // Cleared ahead of the early returns, so a list that has become empty does not paint the
        // rows of an earlier prepaint.
        rows.clear();
        const HitboxId hitbox = cx.insert_hitbox(bounds);
        cx.on_scroll_wheel(hitbox, wheel);
        if (cx.current_found()) cx.current_found()->role = Role::List;

        float row_height = 0;
        if (count > 0) {
            // Row 0 stands for the height of all rows. This element is used for measuring only, so
            // `range` is called again for the visible rows, and row 0 may be built twice in one
            // prepaint.
            std::vector<Element> first = range(0, 1);
            if (!first.empty()) row_height = cx.measure(first.front(), {bounds.size.width, unbounded_height}).height;
        }
        st.row_height = std::max(row_height, 0.0f);
        // No rows, or rows without height: the divisions by `row_height` below would have no
        // meaning, so the scroll state goes back to the start and a waiting request is dropped.
        if (row_height <= 0) {
            st.max_offset = 0;
            st.offset = 0;
            st.pending.reset();
            return;
        }
        const float viewport = bounds.size.height;
        // 100 rows of 24 px in a 300 px viewport give 2400 - 300 = 2100; content shorter than the
        // viewport gives 0.
        st.max_offset = std::max(0.0f, static_cast<float>(count) * row_height - viewport);
        if (st.pending) {
            const auto [index, strategy, force] = *st.pending;
            // Cleared before the index is checked, so a request for a row that does not exist is
            // dropped instead of waiting for the list to grow.
            st.pending.reset();
            if (index < count)
                st.offset = offset_for_item(st.offset, viewport, static_cast<float>(index) * row_height, row_height,
                                            strategy, force);
        }
        // Needed even without a request: the row count or the viewport may have changed since the
        // offset was set.
        st.offset = std::clamp(st.offset, 0.0f, st.max_offset);

        // Rounding down here and up for `end` takes in rows that are partly visible. With 24 px
        // rows, offset 50 and a 100 px viewport, `first` is 2 and `end` is 7, so rows 2 to 6 are
        // built.
        const auto first = std::min(count, static_cast<std::size_t>(std::floor(st.offset / row_height)));
        const auto end = std::min(count, static_cast<std::size_t>(std::ceil((st.offset + viewport) / row_height)));
        if (first >= end) return;
        rows = range(first, end);
        cx.push_content_mask(bounds);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            // Each origin comes from the row's index, not from a running sum, so rounding does not
            // build up. Row 2 of 24 px rows at offset 50 starts 2 px above the list's top edge.
            const Point<float> origin{bounds.origin.x,
                                      bounds.origin.y + static_cast<float>(first + k) * row_height - st.offset};
            cx.layout_and_prepaint(rows[k], origin, {bounds.size.width, row_height});
        }
        cx.pop_content_mask();
    }

    void paint(Bounds<float> bounds, PaintCx& cx) override {
        cx.with_content_mask(bounds, [&] {
            for (Element& row : rows) cx.paint(row);
        });
    }
};

FixedRowList::FixedRowList(ElementId id, std::size_t count, RangeFn range) : node_(std::make_unique<Node>()) {
    node_->id = std::move(id);
    node_->count = count;
    node_->range = std::move(range);
}
FixedRowList::FixedRowList(FixedRowList&&) noexcept = default;
FixedRowList::~FixedRowList() = default;
Style& FixedRowList::style() {
    return node_->style;
}
FixedRowList& FixedRowList::track_scroll(const ScrollHandle& handle) {
    node_->handle = handle;
    return *this;
}
std::unique_ptr<ElementNode> FixedRowList::into_node() {
    // The listener is made here and not in the constructor because `track_scroll` may replace the
    // handle until now; it has to capture the one that prepaint will use.
    node_->wheel = [handle = node_->handle](const ScrollWheelEvent& event, EventCx& cx) mutable {
        ScrollHandle::State& st = handle.state();
        // A notch scrolls by whole row heights once a prepaint has found one, and by the default
        // line distance before that.
        const float notch = st.row_height > 0 ? wheel_notch_rows * st.row_height : wheel_line_px;
        const std::optional<float> dy = vertical_wheel(event, notch);
        if (!dy) return;
        // Rows that all fit have nothing to scroll: the wheel is for what lies behind.
        if (st.max_offset <= 0) return;
        const float before = st.offset;
        st.offset = std::clamp(st.offset - *dy, 0.0f, st.max_offset);
        if (st.offset != before) cx.window().request_frame();
        // The event ends here even at either end of the list, where the offset stays put and no
        // frame is requested.
        cx.stop_propagation();
    };
    return std::move(node_);
}

// VarListState

// The heights of a long list are summed often (the scroll top, the content height, the
// item under an offset), so they are kept in a Fenwick tree of the measured heights and
// their count: each of those is a walk of log(count) nodes instead of one over every item.
struct VarListState::State {
    struct Node {
        double sum = 0;          // the measured heights in the node's range
        std::int32_t count = 0;  // how many items of the range are measured
    };

    std::size_t count = 0;
    std::vector<float> heights;  // negative: not measured
    // `k & (~k + 1)` is lowbit(k), the lowest set bit. For k = 6 it is 2, so tree[6] sums the
    // fifth and sixth items, heights[4] and heights[5].
    std::vector<Node> tree;      // tree[k] covers items (k - lowbit(k), k], from 1
    double measured_sum = 0;
    std::int64_t measured = 0;
    // While this is not 0, `set_offset` walks the items one by one instead of descending the tree.
    std::int64_t measured_flat = 0;  // measured at 0 px
    // The scroll position itself; the offset in px is derived from it. When items above get
    // measured, the px offset may change but the item at the top of the view does not.
    LogicalTop top;
    // The top item's offset as a share of its height, kept across a remeasure.
    std::optional<float> remeasure_share;
    Bounds<float> viewport;
    // While set, it stands in for the live total in the content height and the maximum offset.
    std::optional<float> frozen_height;
    std::optional<ScrollHandle::Pending> pending;

    // After the heights changed wholesale.
    void rebuild() {
        count = heights.size();
        tree.assign(count + 1, Node{});
        measured_sum = 0;
        measured = 0;
        measured_flat = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const float h = heights[i];
            // Written as a negation so that a NaN height is skipped along with the negative ones.
            if (!(h >= 0)) continue;
            tree[i + 1].sum += h;
            ++tree[i + 1].count;
            measured_sum += h;
            ++measured;
            if (h == 0) ++measured_flat;
        }
        // Each node adds its finished total to its parent, which has a higher index, so one
        // ascending pass builds the whole tree. Node 6 passes its sum to node 8.
        for (std::size_t k = 1; k <= count; ++k)
            if (const std::size_t parent = k + (k & (~k + 1)); parent <= count) {
                tree[parent].sum += tree[k].sum;
                tree[parent].count += tree[k].count;
            }
    }
    // Counts item i's height `h` in (sign 1) or out (sign -1).
    void add(std::size_t i, float h, int sign) {
        const double dh = sign * static_cast<double>(h);
        // Visits the nodes whose range holds item i: for i = 4 in a list of 10 these are 5, 6 and
        // 8.
        for (std::size_t k = i + 1; k <= count; k += k & (~k + 1)) {
            tree[k].sum += dh;
            tree[k].count += sign;
        }
        measured_sum += dh;
        measured += sign;
        if (h == 0) measured_flat += sign;
    }
    void set_height(std::size_t i, float h) {
        const float old = heights[i];
        if (old == h) return;
        // The old height must leave the totals before the new one enters, or the item would count
        // twice in the average. A negative height only takes the item out.
        if (old >= 0) add(i, old, -1);
        heights[i] = h;
        if (h >= 0) add(i, h, +1);
    }

    // The average of the measured heights, 30 for items of 20 and 40 px; 0 while nothing is
    // measured.
    float estimate() const { return measured ? static_cast<float>(measured_sum / static_cast<double>(measured)) : 0; }
    float height_of(std::size_t i, float guess) const { return heights[i] >= 0 ? heights[i] : guess; }
    // The top of `item` in px: measured heights above it, the estimate for the others.
    float top_of(std::size_t item) const {
        item = std::min(item, count);
        double sum = 0;
        std::int64_t n = 0;
        // Clearing the lowest bit at each step covers the items above without overlap: for 5,
        // nodes 5 and 4. If 3 of those 5 are measured at 90 px in all and the estimate is 30, the
        // top is 90 + 2 * 30 = 150.
        for (std::size_t k = item; k > 0; k -= k & (~k + 1)) {
            sum += tree[k].sum;
            n += tree[k].count;
        }
        return static_cast<float>(sum + static_cast<double>(static_cast<std::int64_t>(item) - n) * estimate());
    }
    float total() const { return top_of(count); }
    float content_height() const { return frozen_height ? *frozen_height : total(); }
    float max_offset() const { return std::max(0.0f, content_height() - viewport.size.height); }
    float offset() const { return top_of(top.item) + top.offset_in_item; }
    void set_offset(float y) {
        y = std::max(0.0f, y);
        const float guess = estimate();
        std::size_t i = 0;
        if (guess > 0 && measured_flat == 0) {
            // Every item has some height: the last item whose top is at or above y.
            std::size_t passed = 0;
            double above = 0;
            std::size_t step = 1;
            while (step * 2 <= count) step *= 2;
            // Descends by halving steps, starting at the largest power of two within `count`. Node
            // `k` spans exactly the `step` items after `passed`, and is taken if it ends at or
            // above y. With three 20 px items and y = 45, the first two are passed (40 px), the
            // third is not, and the top is item 2 with 5 px.
            for (; step > 0; step /= 2) {
                const std::size_t k = passed + step;
                if (k > count) continue;
                const double span =
                    tree[k].sum + static_cast<double>(static_cast<std::int64_t>(step) - tree[k].count) * guess;
                if (above + span > y) continue;
                passed = k;
                above += span;
            }
            // A y beyond the content passes every item; the last one then becomes the top and
            // keeps the excess as its offset.
            i = std::min(passed, count ? count - 1 : 0);
            y = std::max(0.0f, y - top_of(i));
        } else {
            // Stops at the first item without height and leaves the rest of y as the offset within
            // it, so `offset()` still adds up. With nothing measured, that is item 0 holding all
            // of y.
            while (i + 1 < count) {
                const float h = height_of(i, guess);
                if (y < h || h <= 0) break;
                y -= h;
                ++i;
            }
        }
        top = {i, count ? y : 0};
        remeasure_share.reset();
    }
};

VarListState::VarListState(std::size_t count) : state_(std::make_shared<State>()) {
    reset(count);
}
std::size_t VarListState::count() const {
    return state_->count;
}
void VarListState::reset(std::size_t count) {
    State& s = *state_;
    s.heights.assign(count, -1);
    s.rebuild();
    s.top = {};
    s.remeasure_share.reset();
    s.pending.reset();
}
void VarListState::splice(std::size_t first, std::size_t end, std::size_t inserted) {
    State& s = *state_;
    end = std::min(end, s.count);
    // Clamped after `end`, so a range past the list becomes an empty one at its tail and the call
    // appends.
    first = std::min(first, end);
    s.heights.erase(s.heights.begin() + static_cast<std::ptrdiff_t>(first),
                    s.heights.begin() + static_cast<std::ptrdiff_t>(end));
    s.heights.insert(s.heights.begin() + static_cast<std::ptrdiff_t>(first), inserted, -1.0f);
    s.rebuild();
    if (s.top.item >= end) {
        // The view stays on the same item: after items 2 to 4 are replaced by one, top item 7
        // becomes 7 - 3 + 1 = 5. Items inserted right at the top item's index land above the view.
        s.top.item = s.top.item - (end - first) + inserted;
    } else if (s.top.item >= first) {
        // The top item itself went: its replacement (or what follows) takes its place.
        s.top = {first, 0};
    }
    if (s.count == 0)
        s.top = {};
    else
        s.top.item = std::min(s.top.item, s.count - 1);
}
void VarListState::remeasure_all() {
    State& s = *state_;
    // 30 px into a 120 px item is kept as 0.25, which becomes 20 px if the item is then measured
    // at 80. A second call before the next prepaint finds no height here and leaves the earlier
    // share in place.
    if (s.top.item < s.count && s.heights[s.top.item] > 0)
        s.remeasure_share = s.top.offset_in_item / s.heights[s.top.item];
    std::fill(s.heights.begin(), s.heights.end(), -1.0f);
    s.rebuild();
}
VarListState::LogicalTop VarListState::logical_top() const {
    return state_->top;
}
void VarListState::scroll_to(LogicalTop top) {
    // Taken unchecked; prepaint brings an index past the end back to the last item.
    state_->top = top;
    state_->remeasure_share.reset();
}
float VarListState::offset() const {
    return state_->offset();
}
bool VarListState::scroll_by(float dy) {
    State& s = *state_;
    const LogicalTop before = s.top;
    float offset = s.top.offset_in_item + dy;
    std::size_t item = s.top.item;
    // Upwards past the top item's start: into the items above, by their heights as
    // measured (or estimated), and no further than the first.
    const float guess = s.estimate();
    // From 10 px into item 5, a `dy` of -50 over 30 px items goes through -40 and -10 to 20 px
    // into item 3. Downwards the offset just grows past the item, and prepaint hands the excess to
    // the items that follow.
    while (offset < 0 && item > 0 && item <= s.count) {
        --item;
        offset += s.height_of(item, guess);
    }
    s.top = {item, std::max(0.0f, offset)};
    s.remeasure_share.reset();
    return s.top != before;
}
void VarListState::set_offset(float y) {
    state_->set_offset(y);
}
float VarListState::max_offset() const {
    return state_->max_offset();
}
float VarListState::content_height() const {
    return state_->content_height();
}
Bounds<float> VarListState::viewport() const {
    return state_->viewport;
}
void VarListState::scroll_to_item(std::size_t index, ScrollStrategy strategy, bool force) {
    state_->pending = ScrollHandle::Pending{index, strategy, force};
}
void VarListState::begin_scrollbar_drag() {
    // Items measured during the drag would change the estimated total, and with it the maximum
    // offset, so both are held until the drag ends.
    state_->frozen_height = state_->total();
}
void VarListState::end_scrollbar_drag() {
    state_->frozen_height.reset();
}

// VarList

class VarList::Node final : public ElementNode {
public:
    Style style;
    VarListState list;
    ItemFn item;
    std::vector<Element> items;
    Listener<ScrollWheelEvent> wheel;

    LayoutId request_layout(LayoutCx& cx) override { return cx.engine().add(style.layout); }

    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override {
        VarListState::State& st = list.state();
        st.viewport = bounds;
        items.clear();
        const HitboxId hitbox = cx.insert_hitbox(bounds);
        cx.on_scroll_wheel(hitbox, wheel);
        if (cx.current_found()) cx.current_found()->role = Role::List;
        if (st.count == 0) {
            st.top = {};
            return;
        }
        const Size<float> room{bounds.size.width, unbounded_height};
        const float viewport = bounds.size.height;
        // Builds the item, records its height and hands the element back, so a visible item is
        // measured and prepainted from one build.
        auto measure = [&](std::size_t i) {
            Element e = item(i);
            st.set_height(i, cx.measure(e, room).height);
            return e;
        };

        if (st.pending) {
            const auto [index, strategy, force] = *st.pending;
            st.pending.reset();
            if (index < st.count) {
                // The strategies need the item's real height. The element is thrown away, so
                // `item` may be called again for the same index in the loop below.
                if (st.heights[index] < 0) measure(index);
                st.set_offset(
                    offset_for_item(st.offset(), viewport, st.top_of(index), st.heights[index], strategy, force));
            }
        }
        // Has to come before the offset is read and the loop starts, as the index may lie past the
        // end after `scroll_to`.
        st.top.item = std::min(st.top.item, st.count - 1);
        // Nothing measured (a new list or a remeasure): no height to clamp against yet.
        if (st.estimate() > 0 && st.offset() > st.max_offset()) st.set_offset(st.max_offset());

        cx.push_content_mask(bounds);
        std::size_t i = st.top.item;
        float y = bounds.origin.y - st.top.offset_in_item;
        while (i < st.count && y < bounds.bottom()) {
            Element e = measure(i);
            const float h = st.heights[i];
            if (i == st.top.item) {
                if (st.remeasure_share) {
                    st.top.offset_in_item = *st.remeasure_share * h;
                    st.remeasure_share.reset();
                }
                // An offset estimated past this item belongs to the next one.
                if (st.top.offset_in_item >= h && h > 0 && i + 1 < st.count) {
                    // An offset of 50 in a 30 px item becomes 20 in the next. The element just
                    // built is dropped, and since `i` is again the top item, the check repeats
                    // until the offset fits.
                    st.top = {i + 1, st.top.offset_in_item - h};
                    ++i;
                    continue;
                }
                // Recomputed because the offset may have changed since `y` was first set, through
                // the kept share or by moving on from earlier items.
                y = bounds.origin.y - st.top.offset_in_item;
            }
            // Measured at this width just now: its layout only moves into place.
            cx.prepaint_moved(e, {bounds.origin.x, y}, {bounds.size.width, h});
            items.push_back(std::move(e));
            // Items of 0 px do not advance `y`, so a run of them is built in full.
            y += h;
            ++i;
        }
        cx.pop_content_mask();
    }

    void paint(Bounds<float> bounds, PaintCx& cx) override {
        cx.with_content_mask(bounds, [&] {
            for (Element& e : items) cx.paint(e);
        });
    }
};

VarList::VarList(ElementId id, const VarListState& state, ItemFn item) : node_(std::make_unique<Node>()) {
    node_->id = std::move(id);
    node_->list = state;
    node_->item = std::move(item);
    // The captured copy refers to the same state as the node's, so the offset set here is the one
    // the next prepaint lays out from.
    node_->wheel = [list = state](const ScrollWheelEvent& event, EventCx& cx) mutable {
        const std::optional<float> dy = vertical_wheel(event);
        if (!dy) return;
        const float before = list.offset();
        // A positive delta moves towards the start: from 100, a `dy` of 30 gives 70. The upper
        // limit rests on estimates for unmeasured items, so prepaint checks it again.
        list.set_offset(std::clamp(before - *dy, 0.0f, list.max_offset()));
        if (list.offset() != before) cx.window().request_frame();
        cx.stop_propagation();
    };
}
VarList::VarList(VarList&&) noexcept = default;
VarList::~VarList() = default;
Style& VarList::style() {
    return node_->style;
}
std::unique_ptr<ElementNode> VarList::into_node() {
    return std::move(node_);
}

}  // namespace quillon::uikit
