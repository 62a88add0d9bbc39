/*
 * Resets a window's frame for rebuilding and answers questions about the one last built: which
 * elements carry an id, and which chain of dispatch nodes a key travels. Both path functions climb
 * `parent` links from a node to the root and then reverse what they collected, so callers get it
 * root first. The key path starts from the focus path and replaces it only where that fell back to
 * the root.
 */
#include "uikit/frame/frame.h"

#include <algorithm>

namespace quillon::uikit {

// Frame

void Frame::clear(Size<float> viewport, float scale) {
    scale_ = scale;
    viewport_ = viewport;
    // The listener tables and layers below hold raw pointers into these trees, so they must be
    // emptied in the same call.
    root_ = Element();
    detached_.clear();
    engine_.clear();
    // The scene works in device px: 800x600 at scale 1.5 becomes 1200x900.
    scene_.clear(viewport.scale(scale));
    hitboxes_.clear();
    found_.clear();
    found_by_global_.clear();
    mouse_down_.clear();
    mouse_up_.clear();
    mouse_down_outside_.clear();
    mouse_move_.clear();
    scroll_wheel_.clear();
    window_mouse_up_.clear();
    window_mouse_move_.clear();
    hover_.clear();
    clicks_.clear();
    drag_sources_.clear();
    drag_moves_.clear();
    drops_.clear();
    drag_preview_ = Element();
    styled_hover_hitboxes_.clear();
    focusables_.clear();
    dispatch_.clear();
    focus_order_.clear();
    control_areas_.clear();
    input_handler_.reset();
    trees_ = 0;
    layers_.clear();
    glyphs_to_prepare_.clear();
    svgs_to_prepare_.clear();
}

const FoundElement* Frame::find(const ElementId& id) const {
    for (const FoundElement& f : found_)
        if (f.id == id) return &f;
    return nullptr;
}

std::vector<const FoundElement*> Frame::find_all(const ElementId& id) const {
    std::vector<const FoundElement*> out;
    for (const FoundElement& f : found_)
        if (f.id == id) out.push_back(&f);
    return out;
}

std::vector<std::int32_t> Frame::focus_path(std::optional<FocusId> focus) const {
    std::vector<std::int32_t> path;
    if (dispatch_.empty()) return path;
    std::int32_t at = -1;
    if (focus)
        for (std::size_t i = 0; i < dispatch_.size(); ++i)
            if (dispatch_[i].focus == focus) {
                at = static_cast<std::int32_t>(i);
                break;
            }
    // No focus, or a handle not drawn, gives the root alone.
    if (at < 0) return {0};
    // With parents -1, 0, 1 and the focus on node 2, this collects 2, 1, 0.
    for (; at >= 0; at = dispatch_[static_cast<std::size_t>(at)].parent) path.push_back(at);
    std::reverse(path.begin(), path.end());
    return path;
}

std::vector<std::int32_t> Frame::key_path(std::optional<FocusId> focus) const {
    std::vector<std::int32_t> path = focus_path(focus);
    // A lone 0 is ambiguous: the last test tells a focused root, whose path stands, from the
    // fallback.
    if (path.size() != 1 || path.front() != 0 || (focus && dispatch_.front().focus == focus)) return path;
    // The focused element is not drawn, or nothing has the focus: the keys go to the
    // outermost element that listens for them (the window's root view), not only to the
    // root, which may be a frame around that view with no listeners of its own.
    const auto listens = [](const detail::DispatchNode& node) {
        // Clicks and a key context do not count: a node with only those is passed over.
        return !node.key_down.empty() || !node.key_down_capture.empty() || !node.key_up.empty() ||
               !node.key_up_capture.empty() || !node.modifiers_changed.empty() || !node.actions.empty();
    };
    const auto found = std::ranges::find_if(dispatch_, listens);
    if (found == dispatch_.end()) return path;
    path.clear();
    for (auto at = static_cast<std::int32_t>(found - dispatch_.begin()); at >= 0;
         at = dispatch_[static_cast<std::size_t>(at)].parent)
        path.push_back(at);
    std::reverse(path.begin(), path.end());
    return path;
}

// Layout

LayoutId LayoutCx::request_layout(Element& element) {
    ElementNode* node = element.node();
    // Kept on the node so that later passes can look up its layout from the element.
    node->layout_id = node->request_layout(*this);
    return node->layout_id;
}

}  // namespace quillon::uikit
