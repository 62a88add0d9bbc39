#include "app/ui/components/scroll_box.h"

#include <algorithm>
#include <utility>

#include "uikit/frame/frame.h"
#include "uikit/frame/window.h"

namespace quillon::app::ui::components {

// The first layout places the content inside the box so that the box takes its height
// (within its limits); prepaint moves the content up by the scroll offset (laying it out
// again on its own only when the box's padding or borders narrowed it) and clips it to the
// box. A sideways box does the same along the other axis, and lays a block that spans it
// out again at its width.
class ScrollBox::Node final : public uikit::CustomElement {
public:
    Node(uikit::ScrollHandle handle, uikit::Element content, bool sideways,
         VerticalWheel vertical = VerticalWheel::Sideways)
        : handle_(std::move(handle)), content_(std::move(content)), sideways_(sideways), vertical_(vertical) {}

    uikit::LayoutId request_layout(uikit::LayoutCx& cx) override {
        const uikit::LayoutId child = cx.request_layout(content_);
        return cx.engine().add(style.layout, {&child, 1});
    }

    void prepaint(uikit::Bounds<float> bounds, uikit::PrepaintCx& cx) override {
        if (sideways_) {
            prepaint_sideways(bounds, cx);
            return;
        }
        const float width = bounds.size.width;
        // The box's own layout gave the content its natural height at the box's width
        // unless padding or borders narrowed it: then it is measured on its own.
        const uikit::Size<float> laid_out = cx.laid_out_size(content_);
        const bool reuse = laid_out.width == width;
        const float content_height = reuse ? laid_out.height : cx.measure(content_, {width, kUnbounded}).height;
        uikit::ScrollHandle::State& state = handle_.state();
        state.viewport = bounds;
        state.max_offset = std::max(0.0f, content_height - bounds.size.height);
        state.offset = std::clamp(state.offset, 0.0f, state.max_offset);
        state.pending.reset();

        const uikit::HitboxId hitbox = cx.insert_hitbox(bounds);
        wheel_ = [handle = handle_](const uikit::ScrollWheelEvent& event, uikit::EventCx& ecx) {
            const float dy = event.delta.unit == uikit::ScrollDelta::Unit::Lines
                                 ? event.delta.delta.y * uikit::wheel_line_px
                                 : event.delta.delta.y;
            uikit::ScrollHandle::State& s = handle.state();
            const float next = std::clamp(s.offset - dy, 0.0f, s.max_offset);
            if (dy == 0 || next == s.offset) return;
            s.offset = next;
            ecx.window().request_frame();
            ecx.stop_propagation();
        };
        cx.on_scroll_wheel(hitbox, wheel_);

        cx.push_content_mask(bounds);
        const uikit::Point<float> origin{bounds.origin.x, bounds.origin.y - state.offset};
        if (reuse)
            cx.prepaint_moved(content_, origin, {width, kUnbounded});
        else
            cx.layout_and_prepaint(content_, origin, {width, kUnbounded});
        cx.pop_content_mask();
    }

    void paint(uikit::Bounds<float> bounds, uikit::PaintCx& cx) override {
        cx.with_content_mask(bounds, [&] { cx.paint(content_); });
    }

private:
    void prepaint_sideways(uikit::Bounds<float> bounds, uikit::PrepaintCx& cx) {
        const float height = bounds.size.height;
        // The box's own layout offered the content the box's width: a content that came
        // out wider (a table's columns, a line that cannot wrap) was laid out at its natural
        // width, and at the box's height unless padding or borders made it lower. Anything
        // narrower may have wrapped to fit and be wider on its own: it is measured alone.
        const uikit::Size<float> laid_out = cx.laid_out_size(content_);
        const bool bare_box = style.layout.padding == uikit::Edges<uikit::Length>::all(uikit::px(0)) &&
                              style.layout.border == uikit::Edges<float>{};
        const bool natural_known = bare_box && laid_out.height == height && laid_out.width > bounds.size.width;
        const float natural = natural_known ? laid_out.width : cx.measure(content_, {kUnbounded, height}).width;
        // At least as wide as the box, so that the whole box takes the wheel.
        const float width = std::max(natural, bounds.size.width);
        // A block of a page spans the box when narrower: a table fills the column, and
        // is laid out again at that width.
        const bool spans = vertical_ == VerticalWheel::PassesOn && content_style_;
        if (spans) content_style_->layout.size.width = uikit::px(width);
        const bool reuse = natural_known && (!spans || natural == width);
        uikit::ScrollHandle::State& state = handle_.state();
        state.viewport = bounds;
        state.max_offset = std::max(0.0f, width - bounds.size.width);
        state.offset = std::clamp(state.offset, 0.0f, state.max_offset);
        state.pending.reset();

        const uikit::HitboxId hitbox = cx.insert_hitbox(bounds);
        wheel_ = [handle = handle_, vertical = vertical_](const uikit::ScrollWheelEvent& event, uikit::EventCx& ecx) {
            // A plain wheel turns along the other axis; it moves the strip all the same,
            // unless it is left to the page around the box.
            const bool passes_on = vertical == VerticalWheel::PassesOn;
            if (passes_on && event.delta.delta.x == 0) return;
            const float along = event.delta.delta.x != 0 ? event.delta.delta.x : event.delta.delta.y;
            const float d = event.delta.unit == uikit::ScrollDelta::Unit::Lines ? along * uikit::wheel_line_px : along;
            uikit::ScrollHandle::State& s = handle.state();
            const float next = std::clamp(s.offset - d, 0.0f, s.max_offset);
            if (d == 0 || next == s.offset) return;
            s.offset = next;
            ecx.window().request_frame();
            // A touchpad's slanted stroke also scrolls the page by its vertical part.
            if (!passes_on || event.delta.delta.y == 0) ecx.stop_propagation();
        };
        cx.on_scroll_wheel(hitbox, wheel_);

        cx.push_content_mask(bounds);
        const uikit::Point<float> origin{bounds.origin.x - state.offset, bounds.origin.y};
        if (reuse)
            cx.prepaint_moved(content_, origin, {width, height});
        else
            cx.layout_and_prepaint(content_, origin, {width, height});
        cx.pop_content_mask();
    }

    static constexpr float kUnbounded = 1e7f;
    uikit::ScrollHandle handle_;
    uikit::Element content_;
    uikit::Listener<uikit::ScrollWheelEvent> wheel_;
    bool sideways_ = false;
    VerticalWheel vertical_ = VerticalWheel::Sideways;

public:
    // The content's own style, which the content keeps when it becomes an element.
    uikit::Style* content_style_ = nullptr;
};

ScrollBox::ScrollBox(uikit::ElementId id, const uikit::ScrollHandle& handle, uikit::Box content) {
    content.w(uikit::frac(1)).shrink_0();
    node_ = std::make_unique<Node>(handle, uikit::Element(std::move(content)), false);
    node_->id = std::move(id);
    node_->style.layout.overflow.y = uikit::Overflow::Scroll;
    node_->style.layout.direction = uikit::FlexDirection::Column;
}

ScrollBox ScrollBox::sideways(uikit::ElementId id, const uikit::ScrollHandle& handle, uikit::Box content,
                              VerticalWheel vertical) {
    content.h(uikit::frac(1)).shrink_0();
    ScrollBox box(id, handle, uikit::Box());
    uikit::Style* content_style = &content.style();
    box.node_ = std::make_unique<Node>(handle, uikit::Element(std::move(content)), true, vertical);
    box.node_->content_style_ = content_style;
    box.node_->id = std::move(id);
    box.node_->style.layout.overflow = {uikit::Overflow::Scroll, uikit::Overflow::Hidden};
    box.node_->style.layout.direction = uikit::FlexDirection::Row;
    return box;
}

ScrollBox::ScrollBox(ScrollBox&&) noexcept = default;
ScrollBox::~ScrollBox() = default;

uikit::Style& ScrollBox::style() {
    return node_->style;
}

std::unique_ptr<uikit::ElementNode> ScrollBox::into_node() {
    return std::move(node_);
}

}  // namespace quillon::app::ui::components
