#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/base/length.h"
#include "uikit/base/unique_function.h"

// Our flex layout engine: rows and columns with grow, shrink and basis, gap, wrap, item
// and content alignment, min and max sizes, padding, margins (auto ones too), borders, and
// absolutely placed boxes against their nearest positioned ancestor. Nodes are built
// bottom-up for one frame, computed once, and read back as window positions.
namespace quillon::uikit {

enum class FlexDirection : std::uint8_t { Row, Column };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap };
enum class Align : std::uint8_t { Start, Center, End, Stretch };
enum class Justify : std::uint8_t { Start, Center, End, SpaceBetween };
enum class Position : std::uint8_t { Static, Relative, Absolute };
enum class Overflow : std::uint8_t { Visible, Hidden, Scroll };

struct LayoutStyle {
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::NoWrap;
    Align align_items = Align::Stretch;
    std::optional<Align> align_self;
    Justify justify = Justify::Start;

    Size<Length> size{};  // auto
    Size<Length> min_size{};
    Size<Length> max_size{};
    Edges<Length> margin = Edges<Length>::all(px(0));
    Edges<Length> padding = Edges<Length>::all(px(0));
    Edges<float> border{};
    Edges<Length> inset{};           // auto; positioned boxes only
    Size<Length> gap{px(0), px(0)};  // width: between columns; height: between rows

    float grow = 0;
    float shrink = 1;
    Length basis{};  // auto: the item's size, else its content

    Position position = Position::Static;
    // An absolute box laid over its parent's whole box, border and padding included,
    // whatever its insets, size and the parent's position say.
    bool covers_parent = false;
    Point<Overflow> overflow{Overflow::Visible, Overflow::Visible};
};

using LayoutId = std::uint32_t;

// A leaf's content size: `known` holds what the parent already fixed, `available_width` the
// room across there is (none: as much as the content wants). Content here wraps across its
// width and never by the room below it, so no height is offered, and the engine keeps a
// leaf's sizes by its known sizes and that width.
using MeasureFn = UniqueFunction<Size<float>(Size<std::optional<float>> known, std::optional<float> available_width)>;

class LayoutEngine {
public:
    // Forgets every node; capacity is kept for the next frame.
    void clear();
    // A container over nodes added earlier. The engine reads `style` in place: it must
    // live until the layout has been computed (elements hold theirs for the frame).
    LayoutId add(const LayoutStyle& style, std::span<const LayoutId> children = {});
    // A leaf sized by its content.
    LayoutId add_measured(const LayoutStyle& style, MeasureFn measure);

    // Lays out the tree at `root` in a space of `available` px whose top left corner is
    // `origin`; a root of auto size takes the whole space. `rem` is px per rem.
    // With `fill` false, auto sizes of the root take its content size instead.
    void compute(LayoutId root, Point<float> origin, Size<float> available, float rem, bool fill = true);

    // Places a computed subtree again with its top left corner at `origin`, as `compute`
    // would within `available`, keeping every size.
    void place_again(LayoutId id, Point<float> origin, Size<float> available) {
        place(id, origin, {origin, available});
    }

    // A node's border box in the coordinates of `compute`'s origin.
    Bounds<float> bounds(LayoutId id) const { return nodes_[id].bounds; }
    std::size_t size() const { return nodes_.size(); }

private:
    using Known = Size<std::optional<float>>;
    // One size a node was measured to, with what it was measured under; a flag in `given`
    // for each of the three that was given (width, height, room across).
    struct CacheEntry {
        float known_width = 0;
        float known_height = 0;
        float available_width = 0;
        std::uint8_t given = 0;
        Size<float> result{};
    };
    // The last sizes a node was measured to: an item is measured for its base size, its
    // cross size and its line, each under every size its container is measured under. Most
    // nodes are measured under few, so the first sizes are kept in the node and the rest
    // in a block of the engine's, taken when a node needs it.
    static constexpr std::uint8_t kCacheSlots = 8;
    static constexpr std::uint8_t kCacheInNode = 3;
    using CacheBlock = std::array<CacheEntry, kCacheSlots - kCacheInNode>;
    static constexpr std::uint32_t kNoBlock = 0xFFFFFFFF;
    struct Node {
        explicit Node(const LayoutStyle& s) : style_ref(&s) {}
        const LayoutStyle& style() const { return *style_ref; }
        const LayoutStyle* style_ref;
        std::uint32_t first_child = 0;
        std::uint32_t child_count = 0;
        std::int32_t measure = -1;
        std::uint32_t cache_block = kNoBlock;  // slots past the node's own, in `cache_blocks_`
        Point<float> local{};                  // offset from the parent's border box
        Edges<float> content_inset{};          // padding plus border, once laid out
        Bounds<float> bounds{};
        CacheEntry cache[kCacheInNode];
        std::uint8_t cache_size = 0;
        std::uint8_t cache_next = 0;
    };
    struct Item;

    // The node's cache slot `i`; slots past its own must have been taken.
    CacheEntry& cache_slot(Node& node, std::uint8_t i) {
        return i < kCacheInNode ? node.cache[i] : cache_blocks_[node.cache_block][i - kCacheInNode];
    }

    Size<float> size_node(LayoutId id, Known known, Known parent_inner, std::optional<float> available_width,
                          bool perform);
    Size<float> flex(Node& node, LayoutId id, Known known, Known parent_inner, std::optional<float> available_width,
                     bool perform);
    void place(LayoutId id, Point<float> origin, Bounds<float> containing);

    std::vector<Node> nodes_;
    std::vector<CacheBlock> cache_blocks_;
    std::vector<LayoutId> children_;
    std::vector<MeasureFn> measures_;
    float rem_ = 16;
};

}  // namespace quillon::uikit
