#include "uikit/element/layer.h"

#include "uikit/frame/frame.h"

namespace quillon::uikit {

class Layer::Node final : public ElementNode {
public:
    Element content;
    int priority = 0;
    // Takes no room where the layer stands; the engine reads it until layout is done.
    LayoutStyle placeholder = [] {
        LayoutStyle s;
        s.position = Position::Absolute;
        s.size = {px(0), px(0)};
        return s;
    }();

    LayoutId request_layout(LayoutCx& cx) override { return cx.engine().add(placeholder); }
    void prepaint(Bounds<float>, PrepaintCx& cx) override { cx.defer_layer(content, priority); }
    // Painted with the layers, after the tree.
    void paint(Bounds<float>, PaintCx&) override {}
};

Layer::Layer(Element content, int priority) : node_(std::make_unique<Node>()) {
    node_->content = std::move(content);
    node_->priority = priority;
}
Layer::Layer(Layer&&) noexcept = default;
Layer::~Layer() = default;
Layer& Layer::id(ElementId id) {
    node_->id = std::move(id);
    return *this;
}
std::unique_ptr<ElementNode> Layer::into_node() {
    return std::move(node_);
}

}  // namespace quillon::uikit
