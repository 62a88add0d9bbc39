/*
 * Elements that draw an SVG mask in the text colour or an image in its own colours. The builders
 * only fill in a node, and the frame then calls it for layout, prepaint and paint. The SVG node
 * reads its colour in layout, where the inherited text style is at hand, and keeps it for paint.
 * `into_node` gives the node away and leaves the builder empty, so the other builder calls must
 * come before it.
 */
#include "uikit/element/image.h"

#include <algorithm>

#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/frame/frame.h"

namespace quillon::uikit {

class Svg::Node final : public CustomElement {
public:
    std::string path;
    float rotation = 0;
    float scale = 1;
    Rgba color{0, 0, 0, 1};

    LayoutId request_layout(LayoutCx& cx) override {
        // The element's own text refinement is pushed just long enough to read the colour it
        // yields, then popped so that it does not reach other elements.
        const bool refined = !style.text.is_empty();
        if (refined) cx.push_text_style(style.text);
        color = cx.text_style().color;
        if (refined) cx.pop_text_style();
        return CustomElement::request_layout(cx);
    }
    void prepaint(Bounds<float> bounds, PrepaintCx& cx) override { cx.prepare_svg(bounds, path); }
    void paint(Bounds<float> bounds, PaintCx& cx) override {
        cx.push_opacity(style.opacity);
        // A look around that changed the inherited colour tints the mask too.
        const std::optional<Rgba> ink = style.text.color ? std::nullopt : cx.text_color();
        // A colour set on the element itself leaves `ink` empty, so the one kept from layout is
        // used.
        cx.paint_svg(bounds, path, ink.value_or(color), rotation, scale);
        cx.pop_opacity();
    }
};

Svg::Svg(std::string path) : node_(std::make_unique<Node>()) {
    node_->path = std::move(path);
}
Svg::Svg(Svg&&) noexcept = default;
// Defaulted here because destroying the `unique_ptr` needs `Node` to be a complete type.
Svg::~Svg() = default;
Style& Svg::style() {
    return node_->style;
}
Svg& Svg::id(ElementId id) {
    node_->id = std::move(id);
    return *this;
}
Svg& Svg::transform(float rotation_rad, float scale) {
    node_->rotation = rotation_rad;
    node_->scale = scale;
    return *this;
}
std::unique_ptr<ElementNode> Svg::into_node() {
    return std::move(node_);
}

class Img::Node final : public CustomElement {
public:
    std::shared_ptr<const Image> image;
    std::string asset_path;
    ObjectFit fit = ObjectFit::Contain;
    bool grayscale = false;

    void prepaint(Bounds<float>, PrepaintCx& cx) override {
        // A picture handed in or already found is kept, so the cache is asked only while there is
        // none.
        if (image || asset_path.empty()) return;
        image = image_cache(cx.app()).asset(asset_path);
    }
    void paint(Bounds<float> bounds, PaintCx& cx) override {
        // Returning before the push keeps opacity pushes and pops paired.
        if (!image) return;
        cx.push_opacity(style.opacity);
        cx.paint_image(bounds, image, style.corner_radii, fit, grayscale);
        cx.pop_opacity();
    }
};

Img::Img(std::shared_ptr<const Image> image) : node_(std::make_unique<Node>()) {
    node_->image = std::move(image);
}
Img::Img(std::string asset_path) : node_(std::make_unique<Node>()) {
    node_->asset_path = std::move(asset_path);
}
Img::Img(Img&&) noexcept = default;
Img::~Img() = default;
Style& Img::style() {
    return node_->style;
}
Img& Img::id(ElementId id) {
    node_->id = std::move(id);
    return *this;
}
Img& Img::object_fit(ObjectFit fit) {
    node_->fit = fit;
    return *this;
}
Img& Img::grayscale(bool grayscale) {
    node_->grayscale = grayscale;
    return *this;
}
std::unique_ptr<ElementNode> Img::into_node() {
    return std::move(node_);
}

}  // namespace quillon::uikit
