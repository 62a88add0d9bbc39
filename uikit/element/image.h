#pragma once

#include <memory>
#include <string>

#include "uikit/element/element.h"

// Pictures in the element tree: SVG assets drawn as masks in the text colour, and images
// drawn in their own colours.
namespace quillon::uikit {

struct Image;

// An SVG asset ("icons/Folder-Regular.svg") drawn as a coverage mask in the inherited text
// colour, filling the element's bounds (size it with `size`, `w` and `h`). The mask is
// rasterised at the device size once and kept in the window's atlas.
class Svg : public StyleMethods<Svg> {
public:
    explicit Svg(std::string path);
    Svg(Svg&&) noexcept;
    ~Svg();
    Style& style();
    Svg& id(ElementId id);
    // Turns the drawing by `rotation_rad` (clockwise) and scales it about its centre.
    Svg& transform(float rotation_rad, float scale = 1);

    std::unique_ptr<ElementNode> into_node();

private:
    class Node;
    std::unique_ptr<Node> node_;
};

enum class ObjectFit : std::uint8_t {
    Contain,  // the whole image, centred, aspect kept
    Fill,     // stretched over the bounds
    Cover,    // the bounds filled, aspect kept: the image's middle, what sticks out cut off
};

// An image, decoded in the background on first use and drawn once it is ready.
class Img : public StyleMethods<Img> {
public:
    explicit Img(std::shared_ptr<const Image> image);
    // An image asset read from the asset source by path.
    explicit Img(std::string asset_path);
    Img(Img&&) noexcept;
    ~Img();
    Style& style();
    Img& id(ElementId id);
    Img& object_fit(ObjectFit fit);
    Img& grayscale(bool grayscale = true);

    std::unique_ptr<ElementNode> into_node();

private:
    class Node;
    std::unique_ptr<Node> node_;
};

}  // namespace quillon::uikit
