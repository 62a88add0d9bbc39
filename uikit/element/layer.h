#pragma once

#include <memory>

#include "uikit/element/element.h"

namespace quillon::uikit {

// Stacking of layers in use: lower ones are painted first and hit last.
namespace layer_priority {
inline constexpr int ai_overlay = 0;
inline constexpr int tour = 1;
inline constexpr int menu = 2;  // menus, the palette and dialogs
inline constexpr int tour_top = 3;
inline constexpr int info_card = 4;
}  // namespace layer_priority

// Content above all regular content of the window: laid out against the window (its
// origin at the window's, `size_full` covering it), painted and hit-tested after the tree
// by priority and then in the order met. It takes no room where it stands; its ids are
// scoped under its place in the tree, and keys reach it through its ancestors there.
class Layer {
public:
    explicit Layer(Element content, int priority = 0);
    Layer(Layer&&) noexcept;
    ~Layer();
    Layer& id(ElementId id);
    std::unique_ptr<ElementNode> into_node();

private:
    class Node;
    std::unique_ptr<Node> node_;
};

}  // namespace quillon::uikit
