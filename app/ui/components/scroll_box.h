#pragma once

#include <cstdint>
#include <memory>

#include "uikit/element/element.h"
#include "uikit/element/list.h"

// A box whose one child scrolls up and down inside it. The child keeps its natural height:
// the box grows with it up to its own height limits and past them clips it and scrolls it
// with the wheel, through a handle that the owner keeps between frames.
namespace quillon::app::ui::components {

// What a sideways box does with a plain vertical wheel.
enum class VerticalWheel : std::uint8_t {
    Sideways,  // moves the content sideways (a strip with nothing to scroll around it)
    // Goes on to what encloses the box: a wide block inside a scrolled page, whose content
    // also spans the whole box when it is narrower.
    PassesOn,
};

class ScrollBox : public uikit::StyleMethods<ScrollBox> {
public:
    // `content` spans the box's width; give it the text style it needs, since a box with
    // padding or borders lays it out again on its own once the box's size is known.
    ScrollBox(uikit::ElementId id, const uikit::ScrollHandle& handle, uikit::Box content);
    // A box whose one child scrolls sideways instead: the child keeps its natural width,
    // spans the box's height, and a horizontal wheel moves it; a vertical one moves it too
    // or passes on, as `vertical` says.
    static ScrollBox sideways(uikit::ElementId id, const uikit::ScrollHandle& handle, uikit::Box content,
                              VerticalWheel vertical = VerticalWheel::Sideways);
    ScrollBox(ScrollBox&&) noexcept;
    ~ScrollBox();
    uikit::Style& style();

    std::unique_ptr<uikit::ElementNode> into_node();

private:
    class Node;
    std::unique_ptr<Node> node_;
};

}  // namespace quillon::app::ui::components
