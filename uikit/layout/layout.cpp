/*
 * Lays out a tree of flexbox boxes, finding sizes first and positions after. Nodes are added
 * children first; `compute` then settles the root's size and calls `size_node` with `perform` set,
 * which stores the size of each in-flow box and, through `flex`, its offset within its parent.
 * `place` walks down from the root, turns those offsets into final bounds and sizes the absolute
 * boxes that `flex` passes over. Calls with `perform` off only measure and fill the cache, so a
 * box can be tried at several widths before one is chosen. Sizes passed between the methods
 * include padding and border, but not margins.
 */
#include "uikit/layout/layout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

namespace quillon::uikit {

namespace {

// Infinity stands for a missing maximum, so clamping needs no separate case for it.
constexpr float unbounded = std::numeric_limits<float>::infinity();

using Known = Size<std::optional<float>>;

// The main axis is the width in a row and the height in a column, which lets the flex steps be
// written once for both. These return references so that a side can be assigned as well as read.
template <typename T>
T& main_of(Size<T>& s, bool row) {
    return row ? s.width : s.height;
}
template <typename T>
T& cross_of(Size<T>& s, bool row) {
    return row ? s.height : s.width;
}
template <typename T>
const T& main_of(const Size<T>& s, bool row) {
    return row ? s.width : s.height;
}
template <typename T>
const T& cross_of(const Size<T>& s, bool row) {
    return row ? s.height : s.width;
}

float clamp_size(float v, float min, float max) {
    // As in CSS, a minimum wins over a smaller maximum.
    return std::max(std::min(v, max), min);
}

// The flags of a cache entry for the sizes given.
std::uint8_t given_of(const Known& known, const std::optional<float>& available_width) {
    // Bits 1, 2 and 4 stand for a known width, a known height and an available width, so a width
    // with an available width gives 5. The flags keep an absent size apart from a real 0, since an
    // entry stores 0 for both.
    return static_cast<std::uint8_t>((known.width ? 1 : 0) | (known.height ? 2 : 0) | (available_width ? 4 : 0));
}

}  // namespace

// The working state of one in-flow child during a `flex` call. It is filled when the items are
// collected, and the later steps settle `target`, then `cross`, then the two positions.
struct LayoutEngine::Item {
    LayoutId id = 0;
    Edges<float> margin;
    bool auto_main_start = false, auto_main_end = false, auto_cross_start = false, auto_cross_end = false;
    std::optional<float> definite_cross;
    float min_main = 0, max_main = unbounded, min_cross = 0, max_cross = unbounded;
    // `base` is the main size before flexing, `hyp` is `base` held within the limits, and `target`
    // is the size after flexing. `violation` is how far the limits moved the last share, positive
    // when a lower bound raised it.
    float base = 0, hyp = 0, target = 0, cross = 0, violation = 0;
    // Set once `target` is settled; the item then takes no more part in sharing out space.
    bool frozen = false;
    bool stretch = false;
    Align align = Align::Stretch;
    // Offsets of the item's outer edge, without its margin, from the container's top left corner.
    float main_pos = 0, cross_pos = 0;
};

// Ids are indexes into `nodes_`, so those handed out before lose their meaning and numbering
// starts again at 0.
void LayoutEngine::clear() {
    nodes_.clear();
    cache_blocks_.clear();
    children_.clear();
    measures_.clear();
}

// The child ids are copied as one run at the end of `children_`, and the node keeps only where it
// starts and how long it is. Children need their ids first, so a tree is built from the leaves up.
LayoutId LayoutEngine::add(const LayoutStyle& style, std::span<const LayoutId> children) {
    Node& node = nodes_.emplace_back(style);
    node.first_child = static_cast<std::uint32_t>(children_.size());
    node.child_count = static_cast<std::uint32_t>(children.size());
    children_.insert(children_.end(), children.begin(), children.end());
    return static_cast<LayoutId>(nodes_.size() - 1);
}

LayoutId LayoutEngine::add_measured(const LayoutStyle& style, MeasureFn measure) {
    const LayoutId id = add(style, {});
    // The index is taken before the push, so it names the function stored on the next line. A
    // value of 0 or more is what makes `size_node` treat the node as a leaf.
    nodes_[id].measure = static_cast<std::int32_t>(measures_.size());
    measures_.push_back(std::move(measure));
    return id;
}

// With `fill`, a side that the root's style leaves open takes the available size; without it, that
// side is measured from the content. The limits apply last, so a filling root with a maximum width
// of 600 in a space of 800 ends at 600.
void LayoutEngine::compute(LayoutId root, Point<float> origin, Size<float> available, float rem, bool fill) {
    if (rem != rem_) {
        // Cached sizes were resolved with the old rem, so the entries of every node are dropped. A
        // cache block already attached to a node stays with it for reuse.
        for (Node& n : nodes_) n.cache_size = n.cache_next = 0;
        rem_ = rem;
    }
    const LayoutStyle& s = nodes_[root].style();
    const Known space{available.width, available.height};
    Known known{s.size.width.resolve(rem_, available.width), s.size.height.resolve(rem_, available.height)};
    if (fill) {
        if (!known.width) known.width = available.width;
        if (!known.height) known.height = available.height;
    }
    if (!known.width || !known.height) {
        const Size<float> content = size_node(root, known, space, available.width, false);
        known = {content.width, content.height};
    }
    known.width = clamp_size(*known.width, s.min_size.width.resolve(rem_, available.width).value_or(0),
                             s.max_size.width.resolve(rem_, available.width).value_or(unbounded));
    known.height = clamp_size(*known.height, s.min_size.height.resolve(rem_, available.height).value_or(0),
                              s.max_size.height.resolve(rem_, available.height).value_or(unbounded));
    // This pass is needed even when both sizes were known from the start, because measuring stores
    // no bounds. `place` reads the sizes it leaves behind, so it has to come second.
    size_node(root, known, space, available.width, true);
    place(root, origin, {origin, available});
}

// Finds the outer size of a box. Known sides come back as given, without clamping, so callers
// apply the limits to them; only open sides are clamped here. With `perform` the cache is neither
// read nor written, since the subtree must really be walked to store its sizes and offsets.
Size<float> LayoutEngine::size_node(LayoutId id, Known known, Known parent_inner, std::optional<float> available_width,
                                    bool perform) {
    Node& node = nodes_[id];
    // Only the room across reaches a leaf, so a size is kept under the known sizes and that
    // width alone. A container's definite width is all the width its items get (see `flex`):
    // the space around it then changes nothing either.
    const std::optional<float> key_width = node.measure < 0 && known.width ? known.width : available_width;
    if (!perform) {
        // Nothing is left to find out about a box whose sizes are both fixed.
        if (known.width && known.height) return {*known.width, *known.height};
        // For a container known to be 200 wide the key is 200 whether 500 or 800 is available, so
        // both questions share one entry.
        const std::uint8_t given = given_of(known, key_width);
        for (std::uint8_t i = 0; i < node.cache_size; ++i) {
            const CacheEntry& e = cache_slot(node, i);
            if (e.given == given && (!known.width || e.known_width == *known.width) &&
                (!known.height || e.known_height == *known.height) && (!key_width || e.available_width == *key_width))
                return e.result;
        }
    }
    Size<float> result;
    if (node.measure >= 0) {
        const LayoutStyle& s = node.style();
        auto side = [&](const Length& l, const std::optional<float>& parent) {
            return l.resolve(rem_, parent).value_or(0);
        };
        // Left and right padding resolve against the parent's width, top and bottom against its
        // height. A length that cannot be resolved yet counts as 0.
        const float h = side(s.padding.left, parent_inner.width) + side(s.padding.right, parent_inner.width) +
                        s.border.left + s.border.right;
        const float v = side(s.padding.top, parent_inner.height) + side(s.padding.bottom, parent_inner.height) +
                        s.border.top + s.border.bottom;
        auto inner = [](const std::optional<float>& outer, float edge) -> std::optional<float> {
            if (!outer) return std::nullopt;
            return std::max(0.0f, *outer - edge);
        };
        // The measure function deals in content sizes: padding and border come off on the way in
        // and go back on afterwards. With padding of 10 and a border of 1 on each side, a known
        // width of 100 reaches it as 78. If the width is open and it answers 60, the box becomes
        // 82 wide.
        const Size<float> content = measures_[static_cast<std::size_t>(node.measure)](
            {inner(known.width, h), inner(known.height, v)}, inner(available_width, h));
        result = {known.width.value_or(content.width + h), known.height.value_or(content.height + v)};
        if (!known.width)
            result.width = clamp_size(result.width, s.min_size.width.resolve(rem_, parent_inner.width).value_or(0),
                                      s.max_size.width.resolve(rem_, parent_inner.width).value_or(unbounded));
        if (!known.height)
            result.height = clamp_size(result.height, s.min_size.height.resolve(rem_, parent_inner.height).value_or(0),
                                       s.max_size.height.resolve(rem_, parent_inner.height).value_or(unbounded));
        if (perform) node.content_inset = {};
    } else {
        result = flex(node, id, known, parent_inner, available_width, perform);
    }
    // Measuring may have moved the nodes, so this one is looked up again instead of being reached
    // through the earlier reference.
    Node& after = nodes_[id];
    if (perform) {
        after.bounds.size = result;
    } else {
        // The first `kCacheInNode` entries live in the node itself; a block for the rest is
        // attached only when a node gets that far.
        if (after.cache_next >= kCacheInNode && after.cache_block == kNoBlock) {
            after.cache_block = static_cast<std::uint32_t>(cache_blocks_.size());
            cache_blocks_.emplace_back();
        }
        cache_slot(after, after.cache_next) = {known.width.value_or(0), known.height.value_or(0), key_width.value_or(0),
                                               given_of(known, key_width), result};
        // The slots form a ring: once all are filled, the next result overwrites the oldest.
        // `cache_size` stops at `kCacheSlots`, which keeps the lookup loop within them.
        after.cache_next = static_cast<std::uint8_t>((after.cache_next + 1) % kCacheSlots);
        after.cache_size = std::min<std::uint8_t>(after.cache_size + 1, kCacheSlots);
    }
    return result;
}

// The steps depend on their order: collect the items with base sizes and limits, split them into
// lines, flex the main sizes, find the cross sizes that go with them, then derive the container's
// size. A measuring call returns there. A performing one goes on to position the items and lay out
// each child at its final size.
Size<float> LayoutEngine::flex(Node& self, LayoutId id, Known known, Known parent_inner,
                               std::optional<float> available_width, bool perform) {
    // `self` may move while children are measured; copy what is needed first.
    const LayoutStyle& s = self.style();
    const std::uint32_t first_child = self.first_child;
    const std::uint32_t child_count = self.child_count;
    const bool row = s.direction == FlexDirection::Row;

    auto resolve = [&](const Length& l, const std::optional<float>& parent) { return l.resolve(rem_, parent); };
    const Edges<float> inset{
        resolve(s.padding.top, parent_inner.height).value_or(0) + s.border.top,
        resolve(s.padding.right, parent_inner.width).value_or(0) + s.border.right,
        resolve(s.padding.bottom, parent_inner.height).value_or(0) + s.border.bottom,
        resolve(s.padding.left, parent_inner.width).value_or(0) + s.border.left,
    };
    const Size<float> edge{inset.left + inset.right, inset.top + inset.bottom};
    auto shrink_by = [](const std::optional<float>& v, float by) -> std::optional<float> {
        if (!v) return std::nullopt;
        // Padding and border wider than the box leave an inner size of 0, not a negative one: 10
        // less 24 gives 0.
        return std::max(0.0f, *v - by);
    };
    const Known inner{shrink_by(known.width, edge.width), shrink_by(known.height, edge.height)};
    // A definite width of the container is the room its items have: measuring them against the
    // wider space around it would size them for lines they never get.
    const std::optional<float> inner_available = inner.width ? inner.width : shrink_by(available_width, edge.width);
    // Without a definite main size there is no space to share out, so the items keep their
    // hypothetical sizes and stay on one line, even with wrapping on.
    const std::optional<float> inner_main = main_of(inner, row);
    const std::optional<float> inner_cross = cross_of(inner, row);
    const float main_gap = resolve(row ? s.gap.width : s.gap.height, inner_main).value_or(0);
    const float cross_gap = resolve(row ? s.gap.height : s.gap.width, inner_cross).value_or(0);

    // Items, on a stack this thread's layouts share: each call takes its items off again
    // before it returns, so a box's items stay where they are while its children, laid out
    // meanwhile, come and go above them. The stack may move then: items are reached by
    // index, never held across a child's layout.
    static thread_local std::vector<Item> stack;
    // A view of this call's part of the stack, from `base` upward. The destructor cuts the stack
    // back on every way out, including the early return of a measuring call, so that the items of
    // the enclosing call are on top again.
    struct Items {
        std::vector<Item>& stack;
        std::size_t base;
        ~Items() { stack.resize(base); }
        Item& operator[](std::size_t i) { return stack[base + i]; }
        std::size_t size() const { return stack.size() - base; }
        void push_back(const Item& item) { stack.push_back(item); }
    } items{stack, stack.size()};
    for (std::uint32_t k = 0; k < child_count; ++k) {
        const LayoutId cid = children_[first_child + k];
        const LayoutStyle& cs = nodes_[cid].style();
        // Absolute children take no room in the flow; `place` sizes and positions them.
        if (cs.position == Position::Absolute) continue;
        Item item;
        item.id = cid;
        // Auto margins are only flagged here. They get their share of the free space at placement,
        // when the sizes are settled.
        auto margin = [&](const Length& l, const std::optional<float>& parent, bool& is_auto) {
            is_auto = l.unit == Length::Unit::Auto;
            return resolve(l, parent).value_or(0);
        };
        bool auto_top, auto_right, auto_bottom, auto_left;
        item.margin = {margin(cs.margin.top, inner.height, auto_top), margin(cs.margin.right, inner.width, auto_right),
                       margin(cs.margin.bottom, inner.height, auto_bottom),
                       margin(cs.margin.left, inner.width, auto_left)};
        item.auto_main_start = row ? auto_left : auto_top;
        item.auto_main_end = row ? auto_right : auto_bottom;
        item.auto_cross_start = row ? auto_top : auto_left;
        item.auto_cross_end = row ? auto_bottom : auto_right;
        const float margin_main = row ? item.margin.left + item.margin.right : item.margin.top + item.margin.bottom;
        const float margin_cross = row ? item.margin.top + item.margin.bottom : item.margin.left + item.margin.right;

        const Length& main_len = row ? cs.size.width : cs.size.height;
        const Length& cross_len = row ? cs.size.height : cs.size.width;
        const std::optional<float> min_main = resolve(row ? cs.min_size.width : cs.min_size.height, inner_main);
        item.max_main = resolve(row ? cs.max_size.width : cs.max_size.height, inner_main).value_or(unbounded);
        item.min_cross = resolve(row ? cs.min_size.height : cs.min_size.width, inner_cross).value_or(0);
        item.max_cross = resolve(row ? cs.max_size.height : cs.max_size.width, inner_cross).value_or(unbounded);
        std::optional<float> definite_main = resolve(main_len, inner_main);
        if (definite_main) definite_main = clamp_size(*definite_main, min_main.value_or(0), item.max_main);
        item.definite_cross = resolve(cross_len, inner_cross);
        if (item.definite_cross) item.definite_cross = clamp_size(*item.definite_cross, item.min_cross, item.max_cross);

        item.align = cs.align_self.value_or(s.align_items);
        // A cross size set by the style or an auto cross margin takes precedence over stretching.
        item.stretch =
            item.align == Align::Stretch && !item.definite_cross && !item.auto_cross_start && !item.auto_cross_end;
        // The cross size the item is measured at before lines exist.
        std::optional<float> measure_cross = item.definite_cross;
        // In a container that cannot wrap and has a known cross size, a stretched item is measured
        // at the size it will end up with. In a column 300 wide, an item with margins of 10 on
        // both sides is measured at 280, so its text breaks as it will in the final layout.
        if (!measure_cross && item.stretch && s.wrap == FlexWrap::NoWrap && inner_cross)
            measure_cross = clamp_size(std::max(0.0f, *inner_cross - margin_cross), item.min_cross, item.max_cross);

        const std::optional<float> child_available = row ? shrink_by(inner_available, margin_main) : inner_available;
        std::optional<float> content_main;
        // Measures at most once per item, although the base size and the automatic minimum may
        // both ask for it. An item whose style settles both is not measured here at all.
        auto measure_content = [&]() {
            if (!content_main) {
                Known k;
                cross_of(k, row) = measure_cross;
                content_main = main_of(size_node(cid, k, inner, child_available, false), row);
            }
            return *content_main;
        };
        // A basis takes precedence over the main size, and the main size over the content.
        if (auto basis = resolve(cs.basis, inner_main))
            item.base = *basis;
        else if (definite_main)
            item.base = *definite_main;
        else
            item.base = measure_content();
        // For an item with a set width of 200, content of 120 gives an automatic minimum of 120,
        // while content of 300 gives 200. Overflow other than visible lifts this floor, which lets
        // a scrolling or clipped item shrink below its content.
        if (min_main)
            item.min_main = *min_main;
        else if ((row ? cs.overflow.x : cs.overflow.y) != Overflow::Visible)
            item.min_main = 0;
        else  // the automatic minimum: the content, or the item's own size when smaller
            item.min_main = definite_main ? std::min(*definite_main, measure_content()) : measure_content();
        item.hyp = clamp_size(item.base, item.min_main, item.max_main);
        item.target = item.hyp;
        items.push_back(item);
    }

    auto outer_main = [&](const Item& it, float size) {
        return size + (row ? it.margin.left + it.margin.right : it.margin.top + it.margin.bottom);
    };
    auto margin_cross = [&](const Item& it) {
        return row ? it.margin.top + it.margin.bottom : it.margin.left + it.margin.right;
    };

    // Lines.
    struct Line {
        // A half-open range of item indexes.
        std::size_t begin, end;
        float cross = 0;
    };
    std::vector<Line> wrapped;
    Line only{0, 0};
    std::span<Line> lines(&only, 1);
    if (s.wrap == FlexWrap::Wrap && inner_main) {
        std::size_t begin = 0;
        float used = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const float size = outer_main(items[i], items[i].hyp);
            // An item that no longer fits starts a new line, unless the line is still empty, so an
            // item wider than the container still gets placed. With 100 of room and a gap of 10,
            // sizes of 40, 40 and 30 break before the third, as 90 + 10 + 30 exceeds 100. The
            // tolerance keeps float rounding from breaking a line that fits exactly.
            if (i > begin && used + main_gap + size > *inner_main + 1e-3f) {
                wrapped.push_back({begin, i});
                begin = i;
                used = size;
            } else {
                used += (i > begin ? main_gap : 0) + size;
            }
        }
        // This also runs without items, so there is at least one line, possibly an empty one.
        wrapped.push_back({begin, items.size()});
        // Taken only after `wrapped` has stopped growing, because the span points into its
        // storage.
        lines = std::span<Line>(wrapped);
    } else {
        only.end = items.size();
    }

    // Flexible lengths, line by line.
    if (inner_main) {
        for (const Line& line : lines) {
            const std::size_t n = line.end - line.begin;
            if (n == 0) continue;
            const float gaps = main_gap * static_cast<float>(n - 1);
            float used = gaps;
            for (std::size_t i = line.begin; i < line.end; ++i) used += outer_main(items[i], items[i].hyp);
            // The direction is chosen once per line from the hypothetical sizes and holds for all
            // its rounds.
            const bool growing = used < *inner_main;
            for (std::size_t i = line.begin; i < line.end; ++i) {
                Item& it = items[i];
                const float factor = growing ? nodes_[it.id].style().grow : nodes_[it.id].style().shrink;
                // Items that cannot move in the chosen direction are settled at once: those
                // without a factor, those that their maximum already cut below their base when
                // growing, and those that their minimum raised above it when shrinking.
                it.frozen = factor <= 0 || (growing && it.base > it.hyp) || (!growing && it.base < it.hyp);
                it.target = it.hyp;
            }
            // A round either ends the loop or freezes at least one item, so `n` + 1 rounds are
            // enough.
            for (std::size_t round = 0; round <= n; ++round) {
                float free = *inner_main - gaps;
                float factors = 0;
                bool open = false;
                for (std::size_t i = line.begin; i < line.end; ++i) {
                    const Item& it = items[i];
                    // Open items count at their base size, not at the target of the last round, so
                    // each round shares out the space from scratch.
                    free -= outer_main(it, it.frozen ? it.target : it.base);
                    if (it.frozen) continue;
                    open = true;
                    const LayoutStyle& cs = nodes_[it.id].style();
                    // Shrinking is weighted by base size, so larger items give up more. Bases of
                    // 300 and 100 with equal shrink factors in 300 of room are 100 over, and lose
                    // 75 and 25.
                    factors += growing ? cs.grow : cs.shrink * it.base;
                }
                if (!open) break;
                float violation = 0;
                for (std::size_t i = line.begin; i < line.end; ++i) {
                    Item& it = items[i];
                    if (it.frozen) continue;
                    const LayoutStyle& cs = nodes_[it.id].style();
                    float share = 0;
                    // Grow factors that add up to less than 1 claim only that part of the space: a
                    // lone factor of 0.5 with 100 free takes 50. When shrinking, a weight sum of 0
                    // leaves the share at 0 and avoids a division by zero.
                    if (growing)
                        share = factors < 1 ? cs.grow : cs.grow / factors;
                    else if (factors > 0)
                        share = cs.shrink * it.base / factors;
                    const float unclamped = it.base + free * share;
                    it.target = clamp_size(std::max(0.0f, unclamped), it.min_main, it.max_main);
                    it.violation = it.target - unclamped;
                    violation += it.violation;
                }
                // Freeze what hit a limit in the direction of the total violation (all
                // when there is none) and share out the space again.
                for (std::size_t i = line.begin; i < line.end; ++i) {
                    Item& it = items[i];
                    if (it.frozen) continue;
                    // Take 300 of room and two items with a base of 50 and a grow factor of 1,
                    // which are offered 150 each. If the first is limited to 80, the total
                    // violation is -70 and only that item freezes. The next round finds 170 free
                    // and brings the second to 220, which fills the line.
                    if (std::abs(violation) < 1e-4f || (violation > 0 && it.violation > 0) ||
                        (violation < 0 && it.violation < 0))
                        it.frozen = true;
                }
                if (std::abs(violation) < 1e-4f) break;
            }
            for (std::size_t i = line.begin; i < line.end; ++i) items[i].frozen = true;
        }
    }

    // Cross sizes. A stretched item on the one line of a container of known cross size
    // takes that size whatever its content, so it is not measured for it.
    const bool one_known_line = lines.size() == 1 && inner_cross;
    for (Line& line : lines) {
        for (std::size_t i = line.begin; i < line.end; ++i) {
            if (items[i].definite_cross) {
                items[i].cross = *items[i].definite_cross;
            } else if (items[i].stretch && one_known_line) {
                items[i].cross = clamp_size(std::max(0.0f, *inner_cross - margin_cross(items[i])), items[i].min_cross,
                                            items[i].max_cross);
            } else {
                // The content is measured at the flexed main size, so this step has to follow the
                // flexing: the height of wrapped text depends on the width it was given.
                Known k;
                main_of(k, row) = items[i].target;
                const std::optional<float> child_available =
                    row ? inner_available : shrink_by(inner_available, margin_cross(items[i]));
                const float measured = cross_of(size_node(items[i].id, k, inner, child_available, false), row);
                items[i].cross = clamp_size(measured, items[i].min_cross, items[i].max_cross);
            }
            line.cross = std::max(line.cross, items[i].cross + margin_cross(items[i]));
        }
    }
    // A single line fills the known cross size even when its items need more or less, and
    // alignment then works within that size.
    if (lines.size() == 1 && inner_cross) lines[0].cross = *inner_cross;

    // The container's own size.
    Size<float> result;
    {
        // The longest line decides the main size, while the cross sizes of the lines add up, with
        // a gap between neighbours.
        float content_main = 0;
        for (const Line& line : lines) {
            float used = 0;
            for (std::size_t i = line.begin; i < line.end; ++i)
                used += outer_main(items[i], items[i].target) + (i > line.begin ? main_gap : 0);
            content_main = std::max(content_main, used);
        }
        float content_cross = 0;
        for (std::size_t l = 0; l < lines.size(); ++l) content_cross += lines[l].cross + (l > 0 ? cross_gap : 0);
        const float edge_main = main_of(edge, row), edge_cross = cross_of(edge, row);
        main_of(result, row) = main_of(known, row).value_or(content_main + edge_main);
        cross_of(result, row) = cross_of(known, row).value_or(content_cross + edge_cross);
        auto own_clamp = [&](float& v, const std::optional<float>& k, const Length& min, const Length& max,
                             const std::optional<float>& parent) {
            if (!k) v = clamp_size(v, resolve(min, parent).value_or(0), resolve(max, parent).value_or(unbounded));
        };
        own_clamp(result.width, known.width, s.min_size.width, s.max_size.width, parent_inner.width);
        own_clamp(result.height, known.height, s.min_size.height, s.max_size.height, parent_inner.height);
    }
    if (!perform) return result;

    // Placement. The caller fixed both sizes, so the inner box is known now.
    const float final_main = std::max(0.0f, main_of(result, row) - main_of(edge, row));
    const float final_cross = std::max(0.0f, cross_of(result, row) - cross_of(edge, row));
    // Several lines keep their own cross sizes instead and pack from the start, leaving any spare
    // cross space after the last one.
    if (lines.size() == 1) lines[0].cross = final_cross;
    const Known final_inner{row ? final_main : final_cross, row ? final_cross : final_main};
    float cross_offset = row ? inset.top : inset.left;
    for (Line& line : lines) {
        const std::size_t n = line.end - line.begin;
        // For an empty line the check keeps the unsigned `n - 1` from wrapping around to a huge
        // number.
        float used = main_gap * static_cast<float>(n > 0 ? n - 1 : 0);
        std::size_t auto_margins = 0;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            used += outer_main(items[i], items[i].target);
            auto_margins += items[i].auto_main_start + items[i].auto_main_end;
        }
        float free = final_main - used;
        float lead = 0, between = 0, auto_share = 0;
        // Auto margins on the main axis take the free space evenly and leave nothing for
        // `justify`: 90 free and three such margins make 30 each. On an overflowing line they stay
        // at 0.
        if (auto_margins > 0) {
            auto_share = std::max(0.0f, free) / static_cast<float>(auto_margins);
        } else {
            switch (s.justify) {
                case Justify::Start:
                    break;
                // The free space may be negative here. Centred items then stick out equally at
                // both ends, and items aligned to the end stick out at the start.
                case Justify::Center:
                    lead = free / 2;
                    break;
                case Justify::End:
                    lead = free;
                    break;
                case Justify::SpaceBetween:
                    // A single item or an overflowing line falls back to the start. Three items of
                    // 60 in 300 without a gap leave 120 free, which puts 60 between neighbours.
                    if (n > 1 && free > 0) between = free / static_cast<float>(n - 1);
                    break;
            }
        }
        float pos = (row ? inset.left : inset.top) + lead;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            Item& it = items[i];
            // In a wrapped container the line's cross size is known only after all its items were
            // measured, so stretched items get their final cross size here.
            if (it.stretch)
                it.cross = clamp_size(std::max(0.0f, line.cross - margin_cross(it)), it.min_cross, it.max_cross);
            pos += (row ? it.margin.left : it.margin.top) + (it.auto_main_start ? auto_share : 0);
            it.main_pos = pos;
            pos += it.target + (row ? it.margin.right : it.margin.bottom) + (it.auto_main_end ? auto_share : 0) +
                   main_gap + between;

            const float free_cross = line.cross - it.cross - margin_cross(it);
            float offset = 0;
            // Auto cross margins override the alignment: on both sides they centre the item, at
            // the start alone they push it to the far edge, and at the end alone they leave it at
            // the start.
            if (it.auto_cross_start && it.auto_cross_end)
                offset = free_cross / 2;
            else if (it.auto_cross_start)
                offset = free_cross;
            else if (!it.auto_cross_end) {
                switch (it.align) {
                    case Align::Start:
                    case Align::Stretch:
                        break;
                    case Align::Center:
                        offset = free_cross / 2;
                        break;
                    case Align::End:
                        offset = free_cross;
                        break;
                }
            }
            it.cross_pos = cross_offset + (row ? it.margin.top : it.margin.left) + offset;
        }
        cross_offset += line.cross + cross_gap;
    }
    // Kept for `place`, which uses it to position absolute children that have no insets.
    nodes_[id].content_inset = inset;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // This is a copy because laying out the child may grow the shared stack and move the items
        // in it.
        const Item it = items[i];
        Known k;
        main_of(k, row) = it.target;
        cross_of(k, row) = it.cross;
        // The child is now laid out against the final inner box, so relative lengths that had
        // nothing to resolve against during measuring can take effect.
        size_node(it.id, k, final_inner, final_inner.width, true);
        nodes_[it.id].local = row ? Point<float>{it.main_pos, it.cross_pos} : Point<float>{it.cross_pos, it.main_pos};
    }
    return result;
}

// Fixes the origin of one box and then works down through its children. The box's size must
// already have been stored by a performing `size_node` call. `containing` is the block that
// absolute children of a static box are positioned in.
void LayoutEngine::place(LayoutId id, Point<float> origin, Bounds<float> containing) {
    Node& node = nodes_[id];
    node.bounds.origin = origin;
    const LayoutStyle& s = node.style();
    const Bounds<float> own = node.bounds;
    const Edges<float> content_inset = node.content_inset;
    // A static box hands on the block it was given. A positioned one sets up its own: its bounds
    // without the border, but with the padding.
    const Bounds<float> block = s.position == Position::Static
                                    ? containing
                                    : Bounds<float>{{own.left() + s.border.left, own.top() + s.border.top},
                                                    {std::max(0.0f, own.size.width - s.border.left - s.border.right),
                                                     std::max(0.0f, own.size.height - s.border.top - s.border.bottom)}};
    const Known block_size{block.size.width, block.size.height};
    for (std::uint32_t k = 0; k < node.child_count; ++k) {
        const LayoutId cid = children_[nodes_[id].first_child + k];
        const LayoutStyle& cs = nodes_[cid].style();
        auto resolve = [&](const Length& l, float parent) { return l.resolve(rem_, parent); };
        if (cs.position != Position::Absolute) {
            Point<float> at = origin + nodes_[cid].local;
            // Left wins over right and top over bottom when both are set. Relative insets resolve
            // against the parent's outer size.
            if (cs.position == Position::Relative) {
                // Relative boxes shift by their insets without moving their neighbours.
                if (auto l = resolve(cs.inset.left, own.size.width))
                    at.x += *l;
                else if (auto r = resolve(cs.inset.right, own.size.width))
                    at.x -= *r;
                if (auto t = resolve(cs.inset.top, own.size.height))
                    at.y += *t;
                else if (auto b = resolve(cs.inset.bottom, own.size.height))
                    at.y -= *b;
            }
            place(cid, at, block);
            continue;
        }
        // Such a box takes the parent's full bounds, border included; its own size, limits, insets
        // and margins are not consulted.
        if (cs.covers_parent) {
            size_node(cid, {own.size.width, own.size.height}, block_size, block_size.width, true);
            place(cid, own.origin, block);
            continue;
        }
        const float bw = block.size.width, bh = block.size.height;
        const auto left = resolve(cs.inset.left, bw), right = resolve(cs.inset.right, bw);
        const auto top = resolve(cs.inset.top, bh), bottom = resolve(cs.inset.bottom, bh);
        const Edges<float> m{resolve(cs.margin.top, bh).value_or(0), resolve(cs.margin.right, bw).value_or(0),
                             resolve(cs.margin.bottom, bh).value_or(0), resolve(cs.margin.left, bw).value_or(0)};
        Known size{resolve(cs.size.width, bw), resolve(cs.size.height, bh)};
        // Opposite insets settle a size that the style leaves open: in a block 200 wide, left 10
        // and right 20 without margins give 170.
        if (!size.width && left && right) size.width = std::max(0.0f, bw - *left - *right - m.left - m.right);
        if (!size.height && top && bottom) size.height = std::max(0.0f, bh - *top - *bottom - m.top - m.bottom);
        if (!size.width || !size.height) {
            // A side that is still open comes from the content, measured with the other side fixed
            // if that one is known.
            const Size<float> content = size_node(cid, size, block_size, block_size.width, false);
            if (!size.width) size.width = content.width;
            if (!size.height) size.height = content.height;
        }
        const float w = clamp_size(*size.width, resolve(cs.min_size.width, bw).value_or(0),
                                   resolve(cs.max_size.width, bw).value_or(unbounded));
        const float h = clamp_size(*size.height, resolve(cs.min_size.height, bh).value_or(0),
                                   resolve(cs.max_size.height, bh).value_or(unbounded));
        // This follows the clamping so that the children are laid out in the size the box really
        // gets, the same one that positions it from the right or bottom below.
        size_node(cid, {w, h}, block_size, block_size.width, true);
        Point<float> at;
        // With both insets set, left decides the position. With neither, the box starts at its
        // parent's inner corner, even when the block belongs to a more distant ancestor.
        if (left)
            at.x = block.left() + *left + m.left;
        else if (right)
            at.x = block.right() - *right - w - m.right;
        else
            at.x = own.left() + content_inset.left + m.left;
        if (top)
            at.y = block.top() + *top + m.top;
        else if (bottom)
            at.y = block.bottom() - *bottom - h - m.bottom;
        else
            at.y = own.top() + content_inset.top + m.top;
        place(cid, at, block);
    }
}

}  // namespace quillon::uikit
