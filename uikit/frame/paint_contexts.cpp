/*
 * Turns laid-out elements into the records of a frame in two passes. Prepaint gives each node a
 * global id hashed from its parent's, registers hitboxes, listeners and deferred layers with the
 * frame, and queues glyphs and SVG masks ahead of drawing. Paint then finds the elements again by
 * those ids and inserts quads, shadows, paths and sprites into the scene, in device pixels. Both
 * write to the same frame and keep stacks, such as the content masks, that are swapped out while a
 * deferred layer runs. Prepaint has to come first, since paint reads the global ids, found
 * elements and layer order it leaves behind.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "uikit/app.h"
#include "uikit/assets/assets.h"
#include "uikit/element/image.h"
#include "uikit/frame/frame.h"

// The contexts that fill a frame: prepaint (hitboxes, listeners, layers) and paint
// (the scene), and the element states they keep between frames.
namespace quillon::uikit {

namespace {

// Whether any of `bounds` lies within the window and the innermost content mask.
bool meets_view(Size<float> viewport, const std::vector<Bounds<float>>& masks, Bounds<float> bounds) {
    // With no mask pushed the viewport alone decides. Reading only the last mask is enough,
    // because both `push_content_mask` methods cut a new mask by the one outside it.
    Bounds<float> visible{{0, 0}, viewport};
    if (!masks.empty()) visible = visible.intersect(masks.back());
    return !bounds.intersect(visible).size.is_empty();
}

// The order of the arguments counts, so a parent and a child that trade places do not simply get
// the same id. Sums and products wrap modulo 2^64, which is well defined for unsigned integers.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    std::uint64_t x = a ^ (b + 0x9e3779b97f4a7c15ull + (a << 6) + (a >> 2));
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return x;
}

// The key is folded into the name's hash by its type, a string's hash with an extra constant to
// set it apart from a number; a key that is neither leaves the name's hash as it is. `std::hash`
// promises equal results only within one run of the program, so these ids are not for storing.
std::uint64_t hash_id(const ElementId& id) {
    std::uint64_t h = std::hash<std::string>{}(id.name);
    if (const auto* n = std::get_if<std::uint64_t>(&id.key)) h = mix(h, *n);
    if (const auto* k = std::get_if<std::string>(&id.key)) h = mix(h, std::hash<std::string>{}(*k) ^ 0x5bd1e995ull);
    return h;
}

// Ids of positional children and of named ones never meet.
constexpr std::uint64_t positional_salt = 0x27d4eb2f165667c5ull;

// Caps each radius at half the shorter side, so that two corners never overlap: on a box of 100 by
// 20 a radius of 50 becomes 10. The outer `max` keeps the cap from going below 0 for a negative
// size, since `std::clamp` is undefined when its upper bound is under its lower one.
Corners<float> fit_radii(Corners<float> r, Size<float> size) {
    const float most = std::max(0.0f, std::min(size.width, size.height) / 2);
    return {std::clamp(r.top_left, 0.0f, most), std::clamp(r.top_right, 0.0f, most),
            std::clamp(r.bottom_right, 0.0f, most), std::clamp(r.bottom_left, 0.0f, most)};
}

// The whole pixels inside the rectangle with these sides; empty when none are.
scene::Bounds whole_pixels_in(float left, float top, float right, float bottom) {
    // Every side is rounded inwards, so a pixel only partly covered is left out: 10.2 to 20.7
    // becomes 11 to 20, nine pixels.
    left = std::ceil(left), top = std::ceil(top), right = std::floor(right), bottom = std::floor(bottom);
    // Written as a negation so that NaN sides, which fail every comparison, come out empty as
    // well.
    if (!(right > left && bottom > top)) return {};
    return {{left, top}, {right - left, bottom - top}};
}

// `outer` without `hole` (which lies inside it), as a band above, one below and one to
// each side between them; some may be empty.
std::array<scene::Bounds, 4> bands_around(const scene::Bounds& outer, const scene::Bounds& hole) {
    // The bands above and below take the full width and the side ones only the hole's rows, so no
    // pixel lies in two bands and a translucent colour is not laid down twice. An outer box of 100
    // by 80 with a hole from (10, 10) to (90, 70) gives two bands of 100 by 10 and two of 10 by
    // 60.
    return {{
        {outer.origin, {outer.size.width, hole.top() - outer.top()}},
        {{outer.left(), hole.bottom()}, {outer.size.width, outer.bottom() - hole.bottom()}},
        {{outer.left(), hole.top()}, {hole.left() - outer.left(), hole.size.height}},
        {{hole.right(), hole.top()}, {outer.right() - hole.right(), hole.size.height}},
    }};
}

// `outer` without the cross of `wide` and `tall` (which lie inside it; `wide` spans at
// least the columns of `tall`, `tall` at least the rows of `wide`), as strips of rows: one
// above the cross, one below, and a piece to each side of the arm between; some may be empty.
std::array<scene::Bounds, 8> bands_around_cross(const scene::Bounds& outer, const scene::Bounds& wide,
                                                const scene::Bounds& tall) {
    // The six edges cut `outer` into five rows, and `arms[i]` is the arm that row i leaves out.
    // They run downwards only because `tall` reaches at least as far up and down as `wide`. With
    // `outer` from 0 to 100, `tall` from 10 to 90 and `wide` from 20 to 80, the rows are 0-10,
    // 10-20, 20-80, 80-90 and 90-100.
    const float rows[] = {outer.top(), tall.top(), wide.top(), wide.bottom(), tall.bottom(), outer.bottom()};
    const scene::Bounds* arms[] = {nullptr, &tall, &wide, &tall, nullptr};
    std::array<scene::Bounds, 8> bands{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < 5; ++i) {
        const float top = rows[i], height = rows[i + 1] - rows[i];
        // Rows without height write nothing. The first and last row give one band and the three
        // between two each, so `n` cannot pass eight. When both arms are the same rectangle, the
        // second and fourth row vanish and four bands remain; unused slots stay empty.
        if (!(height > 0)) continue;
        if (!arms[i]) {
            bands[n++] = {{outer.left(), top}, {outer.size.width, height}};
            continue;
        }
        bands[n++] = {{outer.left(), top}, {arms[i]->left() - outer.left(), height}};
        bands[n++] = {{arms[i]->right(), top}, {outer.right() - arms[i]->right(), height}};
    }
    return bands;
}

}  // namespace

// Prepaint

void PrepaintCx::prepaint_child(Element& child, std::size_t index) {
    if (child) prepaint_node(*child.node(), index);
}

void PrepaintCx::prepaint_node(ElementNode& node, std::size_t index) {
    const std::uint64_t parent = current_global_id();
    // The same chain of ids hashes to the same global id in the next frame, which is how state
    // kept by id meets its element again. A node without an id depends on the index its caller
    // passes, so a new sibling in front of it changes its id and those of its descendants.
    node.global_id = node.id ? mix(parent, hash_id(*node.id)) : mix(parent, positional_salt + index);
    states_->rendered(node.global_id);
    const Bounds<float> bounds = frame_->engine_.bounds(node.layout_id);
    FoundElement* outer = found_;
    // Reset so that a node without an id does not record into the entry of an ancestor.
    found_ = nullptr;
    if (node.id) {
        found_ = &frame_->found_.emplace_back(*node.id);
        found_->global_id = node.global_id;
        found_->bounds = bounds;
        // When two nodes share a global id, the later one takes over this map entry, and
        // `PaintCx::paint` finds that one for both.
        frame_->found_by_global_[node.global_id] = frame_->found_.size() - 1;
    }
    // On the stack while the node prepaints, so that its children hash under it and its hitboxes
    // and layers carry its id.
    ids_.push_back(node.global_id);
    node.prepaint(bounds, *this);
    ids_.pop_back();
    found_ = outer;
}

void PrepaintCx::prepaint_tree(ElementNode& root) {
    // Roots of separate trees are numbered from 2^32 up, beyond any ordinary child index, so those
    // without an id collide neither with positional children of the same parent nor with each
    // other. The number follows the order of the calls: an extra tree earlier on shifts the ids of
    // later roots that have none.
    prepaint_node(root, (std::size_t{1} << 32) + frame_->trees_++);
}

void PrepaintCx::layout_and_prepaint(Element& tree, Point<float> origin, Size<float> available) {
    if (!tree) return;
    // The order is fixed: the request yields the layout id, `compute` fills in its bounds, and
    // `prepaint_node` reads them. Prepainting any earlier would read bounds that were not worked
    // out yet.
    LayoutCx layout(*frame_, rem_);
    const LayoutId id = layout.request_layout(tree);
    frame_->engine_.compute(id, origin, available, rem_, false);
    prepaint_tree(*tree.node());
}

Size<float> PrepaintCx::laid_out_size(const Element& child) const {
    if (!child) return {};
    // Reads what the last layout left and computes nothing, so the child must have been laid out
    // before.
    return frame_->engine_.bounds(child.node()->layout_id).size;
}

void PrepaintCx::prepaint_moved(Element& child, Point<float> origin, Size<float> available) {
    if (!child) return;
    // Places the existing layout again and requests none, so a tree can be measured first and
    // positioned once its size is known. The move has to precede the prepaint, which reads the
    // bounds as they stand at that moment.
    frame_->engine_.place_again(child.node()->layout_id, origin, available);
    prepaint_tree(*child.node());
}

// Lays the tree out at (0, 0) but does not prepaint it, so measuring leaves no hitboxes, listeners
// or found elements behind.
Size<float> PrepaintCx::measure(Element& tree, Size<float> available) {
    if (!tree) return {};
    LayoutCx layout(*frame_, rem_);
    const LayoutId id = layout.request_layout(tree);
    frame_->engine_.compute(id, {0, 0}, available, rem_, false);
    return frame_->engine_.bounds(id).size;
}

void PrepaintCx::on_scroll_wheel(HitboxId hitbox, Listener<ScrollWheelEvent>& fn) {
    // The frame keeps the listener's address, not a copy, so `fn` has to live as long as the frame
    // may dispatch to it. The same goes for the other listeners registered below.
    frame_->scroll_wheel_.push_back({hitbox.value, DispatchPhase::Bubble, {}, &fn});
}

void PrepaintCx::on_mouse_down(HitboxId hitbox, MouseButton button, Listener<MouseDownEvent>& fn) {
    frame_->mouse_down_.push_back({hitbox.value, DispatchPhase::Bubble, button, &fn});
}

void PrepaintCx::on_mouse_down_outside(HitboxId hitbox, Listener<MouseDownEvent>& fn) {
    frame_->mouse_down_outside_.push_back({hitbox.value, DispatchPhase::Bubble, {}, &fn});
}

void PrepaintCx::on_window_mouse_move(Bounds<float> bounds, Listener<MouseMoveEvent>& fn) {
    // Stores a rectangle and no hitbox index, so the entry does not depend on which hitboxes are
    // inserted.
    frame_->window_mouse_move_.push_back({bounds, {}, &fn});
}

void PrepaintCx::on_window_mouse_up(Bounds<float> bounds, MouseButton button, Listener<MouseUpEvent>& fn) {
    frame_->window_mouse_up_.push_back({bounds, button, &fn});
}

void PrepaintCx::defer_layer(Element& content, int priority) {
    if (!content) return;
    // Only the content's address is kept, so the element must stay alive until `paint_layers` has
    // run. The parent's global id and the innermost dispatch parent are saved now, because both
    // stacks have changed by the time the layer is prepainted; -1 stands for no dispatch parent.
    frame_->layers_.push_back(
        {priority, &content, current_global_id(), dispatch_parents_.empty() ? -1 : dispatch_parents_.back()});
}

void PrepaintCx::prepaint_layers() {
    // Layers met inside layers join the stack after the round that met them.
    std::size_t done = 0;
    // Each round takes the layers from `done` to `end`; those they defer in turn land past `end`
    // and wait. Priorities 2 and 0 are handled as 0, 2, and a layer of priority -1 deferred inside
    // either comes third, so it is also painted above both.
    while (done < frame_->layers_.size()) {
        auto& layers = frame_->layers_;
        // Stable, so that layers of equal priority keep the order in which they were deferred.
        // Starting at `done` leaves finished layers where they are.
        std::stable_sort(layers.begin() + static_cast<std::ptrdiff_t>(done), layers.end(),
                         [](const auto& a, const auto& b) { return a.priority < b.priority; });
        const std::size_t end = layers.size();
        for (std::size_t i = done; i < end; ++i) {
            // Taken as a copy, because prepainting the content can defer further layers, and
            // growing `layers_` may move its entries.
            const detail::DeferredLayer layer = frame_->layers_[i];
            LayoutCx layout(*frame_, rem_);
            const LayoutId id = layout.request_layout(*layer.content);
            frame_->engine_.compute(id, {0, 0}, frame_->viewport_, rem_, false);
            // The layer starts without masks, so the clip of the element that deferred it does not
            // cut it, and with just the dispatch parent saved for it. The outer stacks are put
            // back after the node is done.
            const auto outer_masks = std::exchange(masks_, {});
            const auto outer_dispatch = std::exchange(dispatch_parents_, {});
            if (layer.dispatch_parent >= 0) dispatch_parents_.push_back(layer.dispatch_parent);
            // The content's global id has to hash under the element that deferred it, not under
            // whatever is current while the layers run.
            ids_.push_back(layer.parent_id);
            prepaint_node(*layer.content->node(), 0);
            ids_.pop_back();
            masks_ = outer_masks;
            dispatch_parents_ = outer_dispatch;
        }
        done = end;
    }
}

std::optional<Bounds<float>> PrepaintCx::bounds_of(const ElementId& id) const {
    // Elements with an id are recorded as they are prepainted, so one that comes later in the tree
    // is not there to be found yet.
    if (const FoundElement* f = frame_->find(id)) return f->bounds;
    return std::nullopt;
}

HitboxId PrepaintCx::insert_hitbox(Bounds<float> bounds, HitboxBehavior behavior) {
    // Cut to the mask in force now, so that a part scrolled out of sight takes no hits. A mask
    // meant to apply must be pushed before this call; pushing it later does not change the stored
    // bounds.
    return frame_->hitboxes_.insert(bounds.intersect(content_mask()), behavior, current_global_id());
}

void PrepaintCx::set_cursor(HitboxId hitbox, CursorStyle cursor) {
    frame_->hitboxes_.set_cursor(hitbox, cursor);
}

void PrepaintCx::set_window_control_area(HitboxId hitbox, WindowControlArea area) {
    // Copies the bounds from the store, where `insert_hitbox` has already cut them, so the hitbox
    // must be one inserted into this frame.
    frame_->control_areas_.push_back({frame_->hitboxes_[hitbox.value].bounds, area});
}

void PrepaintCx::push_content_mask(Bounds<float> mask) {
    // Each entry holds the intersection with everything outside it, so dropping the last one
    // brings the outer clip back without working it out again.
    masks_.push_back(content_mask().intersect(mask));
}

// Paint

void PaintCx::paint(Element& element) {
    ElementNode* node = element.node();
    if (!node) return;
    FoundElement* outer = found_;
    // Nodes without an id have no entry here; `found_` is then null, and what they draw is not
    // recorded under an ancestor.
    auto it = frame_->found_by_global_.find(node->global_id);
    found_ = it == frame_->found_by_global_.end() ? nullptr : &frame_->found_[it->second];
    node->paint(frame_->engine_.bounds(node->layout_id), *this);
    found_ = outer;
}

void PaintCx::paint_layers() {
    for (const detail::DeferredLayer& layer : frame_->layers_) {
        // The list is in the order `prepaint_layers` left it, so later layers cover earlier ones.
        // Each starts without the masks and text colours in force around this call, which come
        // back afterwards.
        const auto outer_masks = std::exchange(masks_, {});
        const auto outer_colors = std::exchange(text_colors_, {});
        paint(*layer.content);
        masks_ = outer_masks;
        text_colors_ = outer_colors;
    }
}

void PaintCx::push_content_mask(Bounds<float> mask) {
    // The first mask is taken as it is, not cut to the viewport; `can_show` and `device_mask` make
    // that cut themselves.
    masks_.push_back(masks_.empty() ? mask : masks_.back().intersect(mask));
}

bool PaintCx::can_show(Bounds<float> bounds) const {
    return meets_view(frame_->viewport_, masks_, bounds);
}

scene::Bounds PaintCx::device_mask() const {
    const scene::Bounds viewport{{0, 0}, frame_->scene_.viewport()};
    if (masks_.empty()) return viewport;
    // The mask is in logical pixels and the scene's viewport in device pixels, so scaling has to
    // come before the intersection: at scale 2 a mask 100 wide is compared as 200.
    return masks_.back().scale(frame_->scale_).intersect(viewport);
}

Hsla PaintCx::color(Rgba c) const {
    // Opacity multiplies the alpha, so 0.5 under an opacity of 0.5 gives 0.25. Callers pass the
    // colour untouched; one multiplied beforehand would fade twice.
    c.a *= current_opacity();
    return to_hsla(c);
}

scene::Background PaintCx::background(const Fill& fill) const {
    if (const auto* solid = std::get_if<Rgba>(&fill)) return scene::Background::solid_color(color(*solid));
    // Whatever is not a solid colour has to be a gradient, as `std::get` throws on any other
    // alternative.
    const auto& g = std::get<LinearGradient>(fill);
    return scene::Background::linear_gradient(g.angle, {color(g.from), g.from_position}, {color(g.to), g.to_position});
}

void PaintCx::paint_quad(const QuadParams& q) {
    const float s = frame_->scale_;
    scene::Quad r;
    r.bounds = device(q.bounds);
    r.content_mask = device_mask();
    r.background = q.background ? background(*q.background) : scene::Background::solid_color({0, 0, 0, 0});
    r.border_color = color(q.border_color);
    r.border_style = q.border_style;
    // Fitted in logical pixels against the logical size and scaled only afterwards; scaled radii
    // would be measured against a box in other units.
    r.corner_radii = fit_radii(q.corner_radii, q.bounds.size);
    r.corner_radii = {r.corner_radii.top_left * s, r.corner_radii.top_right * s, r.corner_radii.bottom_right * s,
                      r.corner_radii.bottom_left * s};
    r.border_widths = {q.border_widths.top * s, q.border_widths.right * s, q.border_widths.bottom * s,
                       q.border_widths.left * s};
    // A large rounded or bordered box of one colour is that colour inside, clear of its
    // corners, its border and the pixel its edges smooth: the inside goes to the renderer as
    // a plain fill, which costs a software rasteriser a fraction of the full shading, and
    // only the rim around it as the box itself.
    scene::Bounds inside;
    if (!is_plain_quad(r) && r.background.tag == scene::BackgroundTag::Solid) {
        const Corners<float>& c = r.corner_radii;
        const float round = std::max({c.top_left, c.top_right, c.bottom_right, c.bottom_left});
        const auto& e = r.border_widths;
        const scene::Bounds& b = r.bounds;
        // The largest radius counts on all four sides, so the rectangle clears every corner. For a
        // box from (0, 0) to (200, 100) with radius 8 and border 2 the inset is 8 + 1 = 9, which
        // leaves 9 to 191 by 9 to 91, or 182 by 82.
        inside = whole_pixels_in(b.left() + std::max(round, e.left) + 1, b.top() + std::max(round, e.top) + 1,
                                 b.right() - std::max(round, e.right) - 1, b.bottom() - std::max(round, e.bottom) - 1);
        constexpr float least = 32;  // smaller boxes are not worth the extra records
        if (inside.size.width < least || inside.size.height < least) inside = {};
    }
    if (inside.size.is_empty()) {
        // An order of 0 is read as nothing inserted, and such a quad is not recorded.
        r.order = frame_->scene_.insert(r);
        if (found_ && r.order) found_->quads.push_back(r);
        return;
    }
    std::uint32_t order = 0;
    for (const scene::Bounds& band : bands_around(r.bounds, inside)) {
        scene::Quad piece = r;
        // A piece keeps the bounds, radii and borders of the whole box and differs only in its
        // mask, so the bands join into one rim. Shrinking the bounds instead would give every band
        // its own corners and border.
        piece.content_mask = r.content_mask.intersect(band);
        if (piece.content_mask.size.is_empty()) continue;
        // The first order that is not 0 stands for the whole box in the found element.
        if (const std::uint32_t o = frame_->scene_.insert(piece); o && !order) order = o;
    }
    // Needs neither radii nor borders, since `inside` is clear of both. It meets the bands on
    // whole pixels, so there is no gap and no overlap between them.
    scene::Quad fill;
    fill.bounds = inside;
    fill.content_mask = r.content_mask;
    fill.background = r.background;
    if (const std::uint32_t o = frame_->scene_.insert(fill); o && !order) order = o;
    // Found elements keep the box whole, as it was asked for.
    r.order = order;
    if (found_ && r.order) found_->quads.push_back(r);
}

void PaintCx::paint_shadow(Bounds<float> bounds, Corners<float> radii, const BoxShadow& shadow,
                           std::optional<Bounds<float>> covered, float covered_radius) {
    const float s = frame_->scale_;
    // Fitted to the box before the spread is added, as `paint_quad` does for the box itself. A
    // radius of 50 on a box of 100 by 20 with a spread of 4 becomes 10, then 14, where fitting
    // last would start from 54.
    const Corners<float> fitted = fit_radii(radii, bounds.size);
    const float spread = shadow.spread;
    // The spread moves each side out, so it counts twice in the size. A negative one shrinks the
    // rectangle, at most down to nothing: 100 wide with a spread of -60 gives 0, not -20.
    Bounds<float> b{{bounds.origin.x + shadow.offset.x - spread, bounds.origin.y + shadow.offset.y - spread},
                    {std::max(0.0f, bounds.size.width + 2 * spread), std::max(0.0f, bounds.size.height + 2 * spread)}};
    auto grow = [&](float r) { return std::max(0.0f, r + spread) * s; };
    scene::Shadow r;
    r.bounds = device(b);
    r.blur_radius = shadow.blur * s;
    r.corner_radii = {grow(fitted.top_left), grow(fitted.top_right), grow(fitted.bottom_right),
                      grow(fitted.bottom_left)};
    r.content_mask = device_mask();
    r.color = color(shadow.color);
    // The blur reaches three radii past the rectangle, a faint one less far before it rounds
    // to nothing; only that is drawn. What lies under the opaque cover, in whole pixels, is
    // left out too: the cover is a cross of two arms, the box without its rounded corners
    // on each axis, and the rest is drawn as up to eight bands around it.
    const float reach = scene::drop_shadow_reach(r.blur_radius, r.color.a);
    const scene::Bounds area{{r.bounds.origin.x - reach, r.bounds.origin.y - reach},
                             {r.bounds.size.width + 2 * reach, r.bounds.size.height + 2 * reach}};
    scene::Bounds wide, tall;
    if (covered) {
        const scene::Bounds c = device(*covered);
        const float in = std::max(0.0f, covered_radius) * s;
        // `wide` gives up the radius at top and bottom, `tall` at left and right, so neither
        // enters a corner square. A cover of 100 by 60 with radius 8, in device pixels, leaves 100
        // by 44 and 84 by 60. Both are cut to `area` because `bands_around_cross` expects its arms
        // inside the outer rectangle.
        wide = whole_pixels_in(c.left(), c.top() + in, c.right(), c.bottom() - in).intersect(area);
        tall = whole_pixels_in(c.left() + in, c.top(), c.right() - in, c.bottom()).intersect(area);
        // A single arm that is left stands in for both, which keeps the cross well formed: each
        // must span the other's rows or columns. If both are empty they stay so, and the shadow is
        // drawn in one piece.
        if (wide.size.is_empty()) wide = tall;
        if (tall.size.is_empty()) tall = wide;
    }
    if (wide.size.is_empty()) {
        scene::Shadow whole = r;
        whole.content_mask = r.content_mask.intersect(area);
        if (whole.content_mask.size.is_empty()) return;
        whole.order = frame_->scene_.insert(whole);
        // Found elements keep the shadow as it was asked for.
        r.order = whole.order;
        if (found_ && r.order) found_->shadows.push_back(r);
        return;
    }
    bool any = false;
    for (const scene::Bounds& band : bands_around_cross(area, wide, tall)) {
        // Catches unused slots as well as sides where an arm reaches the edge of `area`.
        if (band.size.is_empty()) continue;
        // As with the pieces of a quad, only the mask differs, so every band shows its part of the
        // same blur.
        scene::Shadow piece = r;
        piece.content_mask = r.content_mask.intersect(band);
        if (piece.content_mask.size.is_empty()) continue;
        // `|=` evaluates its right side each time, so every band is inserted; a short-circuiting
        // `||` with `any` first would stop after the first success.
        any |= frame_->scene_.insert(piece) != 0;
    }
    // Found elements keep the shadow whole, as it was asked for.
    if (found_ && any) found_->shadows.push_back(r);
}

void PaintCx::paint_path(const Triangles& triangles, const Fill& fill) {
    if (triangles.empty()) return;
    const float s = frame_->scale_;
    const scene::Bounds mask = device_mask();
    std::vector<scene::PathVertex> vertices;
    vertices.reserve(triangles.points.size());
    // Points are scaled one by one and each vertex carries the mask; the path's bounds below are
    // scaled by the same factor, so the two agree.
    for (Point<float> p : triangles.points) vertices.push_back({p.scale(s), {0, 1}, mask});
    scene::Path path;
    path.bounds = triangles.bounds().scale(s);
    path.content_mask = mask;
    path.color = background(fill);
    path.order = frame_->scene_.insert(path, vertices);
    // Records the scene's own entry, the last one after a successful insertion. The test of the
    // order has to come first, as otherwise the last path could belong to an earlier call, or
    // there could be none.
    if (found_ && path.order) found_->paths.push_back(frame_->scene_.paths().back());
}

void PaintCx::paint_underline(Bounds<float> bounds, Rgba c, float thickness, bool wavy) {
    scene::Underline r;
    r.bounds = device(bounds);
    r.content_mask = device_mask();
    r.color = color(c);
    r.thickness = thickness * frame_->scale_;
    r.wavy = wavy ? 1 : 0;
    // Unlike quads, shadows and paths, underlines and sprites are not recorded in the found
    // element, so the result is not used.
    frame_->scene_.insert(r);
}

namespace {

// What the atlas is asked for to draw a glyph with its origin at `origin` (logical px).
RenderGlyphParams glyph_params(Window& window, TextSystem& text, float scale, Point<float> origin, FontId font,
                               GlyphId glyph, float font_size, bool is_emoji, Rgba text_color) {
    // `prepare_glyph` and `paint_glyph` both build their parameters here. They must come out equal
    // for the same glyph, or the work prepared would be for one that paint never asks for.
    const Point<float> device_origin = origin.scale(scale);
    RenderGlyphParams params;
    params.font_id = font;
    params.glyph_id = glyph;
    params.font_size = font_size;
    params.scale_factor = scale;
    params.is_emoji = is_emoji;
    // An emoji keeps the defaults of these fields, so its position and the text colour do not lead
    // to separate tiles.
    if (!is_emoji) {
        // The fraction of the device x picks the variant: with four of them, 10.6 gives 0.6 * 4 =
        // 2.4, so variant 2. The clamp is needed because a tiny negative x minus its floor can
        // round to exactly 1, one past the last variant.
        params.subpixel_x = static_cast<std::uint8_t>(
            std::clamp(static_cast<int>((device_origin.x - std::floor(device_origin.x)) * subpixel_variants_x), 0,
                       subpixel_variants_x - 1));
        params.subpixel_rendering = window.renderer().subpixel_text() &&
                                    text.platform().rendering_mode(font, font_size) == TextRenderingMode::Subpixel;
        params.dilation = text.platform().glyph_dilation(text_color);
    }
    return params;
}

// The atlas key of an SVG drawn over `bounds` (logical px): its size in whole device px.
SvgTileKey svg_key(Bounds<float> bounds, const std::string& path, float scale) {
    // The position is not part of the key, so one path at one size shares a tile wherever it is
    // drawn. A width of 16 at scale 1.25 asks for 20 pixels.
    return {path, static_cast<std::int32_t>(std::lround(bounds.size.width * scale)),
            static_cast<std::int32_t>(std::lround(bounds.size.height * scale))};
}

}  // namespace

bool PrepaintCx::can_show(Bounds<float> bounds) const {
    return meets_view(frame_->viewport_, masks_, bounds);
}

void PrepaintCx::prepare_glyph(Point<float> origin, FontId font, GlyphId glyph, float font_size, bool is_emoji,
                               Rgba text_color) {
    TextSystem* text = frame_->text_system_;
    // `paint_glyph` draws nothing in these cases either, so there is nothing to prepare.
    if (!text || !window_->renderer().sprite_atlas()) return;
    RenderGlyphParams params =
        glyph_params(*window_, *text, frame_->scale_, origin, font, glyph, font_size, is_emoji, text_color);
    // Bounds are kept for every glyph drawn once: its pixels are in the atlas already.
    if (!text->cached_raster_bounds(params)) frame_->glyphs_to_prepare_.push_back(params);
}

void PrepaintCx::prepare_svg(Bounds<float> bounds, const std::string& path) {
    const PlatformAtlas* atlas = window_->renderer().sprite_atlas();
    // One out of view is not queued. That costs no correctness, since `paint_svg` rasterises on an
    // atlas miss by itself.
    if (!atlas || bounds.size.width <= 0 || bounds.size.height <= 0 || !can_show(bounds)) return;
    SvgTileKey key = svg_key(bounds, path, frame_->scale_);
    // Tested again after rounding, because a positive size can still come to 0 pixels: 0.4 rounds
    // to 0.
    if (key.width <= 0 || key.height <= 0 || atlas->contains(key)) return;
    frame_->svgs_to_prepare_.push_back(std::move(key));
}

void PaintCx::paint_glyph(Point<float> origin, FontId font, GlyphId glyph, float font_size, bool is_emoji,
                          Rgba text_color) {
    TextSystem* text = frame_->text_system_;
    PlatformAtlas* atlas = window_->renderer().sprite_atlas();
    if (!text || !atlas) return;
    const float s = frame_->scale_;
    const Point<float> device_origin = origin.scale(s);
    // For text the fraction of x is already in the tile through `subpixel_x`, so x is floored;
    // rounding 10.6 to 11 would count it twice. There are no variants for y, which goes to the
    // nearest whole row.
    const float whole_x = std::floor(device_origin.x);
    const RenderGlyphParams params =
        glyph_params(*window_, *text, s, origin, font, glyph, font_size, is_emoji, text_color);
    // Bounds and pixels are asked for only on an atlas miss; the bounds are kept here for
    // the frames that hit. A glyph known to leave no ink (a space) has no tile, so it would
    // miss the atlas every frame: its kept bounds answer instead.
    std::optional<RasterBounds> raster = text->cached_raster_bounds(params);
    if (raster && raster->is_empty()) return;
    // Runs on an atlas miss and has three results: an error, an empty optional for a glyph without
    // ink, or the image. The bounds are remembered before the test for emptiness, so that the next
    // frame can leave at the check above.
    auto tile = atlas->get_or_insert_with(params, [&]() -> std::expected<std::optional<GlyphImage>, std::string> {
        auto bounds = text->platform().glyph_raster_bounds(params);
        if (!bounds) return std::unexpected(bounds.error().message);
        text->remember_raster_bounds(params, *bounds);
        if (bounds->is_empty()) return std::optional<GlyphImage>();
        auto image = text->platform().rasterize_glyph(params, *bounds);
        if (!image) return std::unexpected(image.error().message);
        return std::optional<GlyphImage>(std::move(*image));
    });
    if (!tile) {
        QLOG_WARN("uikit::text", "could not rasterise glyph {} of font {}: {}", glyph, font, tile.error());
        return;
    }
    if (!*tile) return;
    // After a miss the callback has just stored the bounds. After a hit they may be missing, and
    // then the platform is asked once more and the answer kept.
    if (!raster) raster = text->cached_raster_bounds(params);
    if (!raster) {
        auto bounds = text->platform().glyph_raster_bounds(params);
        if (!bounds) return;
        text->remember_raster_bounds(params, *bounds);
        raster = *bounds;
    }
    // The raster's origin is relative to the glyph's: with `whole_x` at 10 and a raster origin of
    // 1 the sprite starts at 11.
    const scene::Bounds bounds{{whole_x + static_cast<float>(raster->origin.x),
                                std::round(device_origin.y) + static_cast<float>(raster->origin.y)},
                               {static_cast<float>(raster->size.width), static_cast<float>(raster->size.height)}};
    // An emoji brings its own colours and takes only the opacity; the other two kinds are tinted
    // with the text colour, whose alpha already includes it.
    if (is_emoji) {
        scene::PolychromeSprite sprite;
        sprite.tile = **tile;
        sprite.bounds = bounds;
        sprite.content_mask = device_mask();
        sprite.opacity = current_opacity();
        frame_->scene_.insert(sprite);
    } else if (params.subpixel_rendering) {
        scene::SubpixelSprite sprite;
        sprite.tile = **tile;
        sprite.bounds = bounds;
        sprite.content_mask = device_mask();
        sprite.color = color(text_color);
        frame_->scene_.insert(sprite);
    } else {
        scene::MonochromeSprite sprite;
        sprite.tile = **tile;
        sprite.bounds = bounds;
        sprite.content_mask = device_mask();
        sprite.color = color(text_color);
        frame_->scene_.insert(sprite);
    }
}

void PaintCx::paint_svg(Bounds<float> bounds, const std::string& path, Rgba svg_color, float rotation_rad,
                        float scale) {
    PlatformAtlas* atlas = window_->renderer().sprite_atlas();
    if (!atlas || bounds.size.width <= 0 || bounds.size.height <= 0) return;
    const float s = frame_->scale_;
    // Built by the same helper as in `prepare_svg`, so that a mask prepared there is found under
    // this key.
    const SvgTileKey key = svg_key(bounds, path, s);
    if (key.width <= 0 || key.height <= 0) return;
    auto tile = atlas->get_or_insert_with(key, [&]() -> std::expected<std::optional<GlyphImage>, std::string> {
        // A mask prepared ahead is used first. If the preparation failed, its error is passed on
        // and the asset is not loaded a second time here; only without a prepared result is it
        // loaded and rasterised on the spot.
        if (auto prepared = image_cache(window_->app()).take_svg_mask(key)) {
            if (!*prepared) return std::unexpected(prepared->error());
            return std::optional<GlyphImage>(std::move(**prepared));
        }
        AssetSource* source = asset_source(window_->app());
        auto document = source ? source->load(path) : std::nullopt;
        if (!document) return std::unexpected(std::string("no such asset"));
        auto mask = rasterize_svg_mask(*document, {key.width, key.height});
        if (!mask) return std::unexpected(mask.error());
        return std::optional<GlyphImage>(std::move(*mask));
    });
    if (!tile) {
        QLOG_WARN("uikit::assets", "could not draw the SVG \"{}\": {}", path, tile.error());
        return;
    }
    if (!*tile) return;
    scene::MonochromeSprite sprite;
    sprite.tile = **tile;
    // Whole device pixels keep the mask's texels on the screen's.
    const Point<float> origin = bounds.origin.scale(s);
    sprite.bounds = {{std::round(origin.x), std::round(origin.y)},
                     {static_cast<float>(key.width), static_cast<float>(key.height)}};
    sprite.content_mask = device_mask();
    sprite.color = color(svg_color);
    // Rotation and scale go into the sprite's transformation and not into the key, so an icon that
    // spins or grows keeps using one tile.
    if (rotation_rad != 0 || scale != 1) {
        const float cs = std::cos(rotation_rad) * scale, sn = std::sin(rotation_rad) * scale;
        const float cx = sprite.bounds.origin.x + sprite.bounds.size.width / 2;
        const float cy = sprite.bounds.origin.y + sprite.bounds.size.height / 2;
        auto& m = sprite.transformation;
        m.rotation_scale[0] = cs;
        m.rotation_scale[1] = -sn;
        m.rotation_scale[2] = sn;
        m.rotation_scale[3] = cs;
        // The translation is the centre minus its transformed self, which keeps the centre in
        // place. For a centre of (10, 10) and a scale of 2 without rotation it is 10 - 20 = -10 on
        // each axis, and 10 * 2 - 10 is 10 again.
        m.translation[0] = cx - (cs * cx - sn * cy);
        m.translation[1] = cy - (sn * cx + cs * cy);
    }
    frame_->scene_.insert(sprite);
}

void PaintCx::paint_image(Bounds<float> bounds, const std::shared_ptr<const Image>& image, Corners<float> radii,
                          ObjectFit fit, bool grayscale) {
    PlatformAtlas* atlas = window_->renderer().sprite_atlas();
    if (!atlas || !image) return;
    auto decoded = image_cache(window_->app()).get(image);
    if (!decoded || decoded->size.width <= 0 || decoded->size.height <= 0) return;
    // Keyed by the image and not by its size on screen, so one upload serves every size it is
    // drawn at.
    auto tile = atlas->get_or_insert_with(
        ImageTileKey{image->id, 0}, [&]() -> std::expected<std::optional<GlyphImage>, std::string> {
            return std::optional<GlyphImage>(GlyphImage{decoded->size, decoded->rgba});
        });
    if (!tile) {
        QLOG_WARN("uikit::assets", "could not upload image {:016x}: {}", image->id, tile.error());
        return;
    }
    if (!*tile) return;
    Bounds<float> target = bounds;
    scene::PolychromeSprite sprite;
    sprite.tile = **tile;
    const float iw = static_cast<float>(decoded->size.width), ih = static_cast<float>(decoded->size.height);
    if (fit == ObjectFit::Contain) {
        // The smaller ratio lets the whole picture fit: 200 by 100 in a box of 100 by 100 gives
        // 0.5, so 100 by 50, set 25 down to centre it.
        const float k = std::min(bounds.size.width / iw, bounds.size.height / ih);
        target.size = {iw * k, ih * k};
        target.origin = {bounds.origin.x + (bounds.size.width - target.size.width) / 2,
                         bounds.origin.y + (bounds.size.height - target.size.height) / 2};
    } else if (fit == ObjectFit::Cover && bounds.size.width > 0 && bounds.size.height > 0) {
        // The sprite keeps the bounds, so that its corners are the element's; its tile
        // shrinks to the middle part of the picture that has the bounds' shape.
        const float k = std::max(bounds.size.width / iw, bounds.size.height / ih);
        // The same picture and box under `Cover` give a ratio of 1, so 100 of its 200 columns are
        // shown and all 100 rows. The clamp keeps at least one texel and never more than the
        // picture has, whatever the rounding does.
        const std::int32_t shown_w =
            std::clamp(static_cast<std::int32_t>(std::lround(bounds.size.width / k)), 1, decoded->size.width);
        const std::int32_t shown_h =
            std::clamp(static_cast<std::int32_t>(std::lround(bounds.size.height / k)), 1, decoded->size.height);
        scene::AtlasBounds& part = sprite.tile.bounds;
        // Added to the origin, since the tile already has its own place in the atlas; here the
        // shift is (200 - 100) / 2 = 50 columns. Only the sprite's copy of the tile changes, so
        // other uses still see the full picture.
        part.origin.x += (decoded->size.width - shown_w) / 2;
        part.origin.y += (decoded->size.height - shown_h) / 2;
        part.size = {shown_w, shown_h};
    }
    sprite.bounds = device(target);
    sprite.content_mask = device_mask();
    sprite.opacity = current_opacity();
    sprite.grayscale = grayscale ? 1 : 0;
    const float s = frame_->scale_;
    sprite.corner_radii = {radii.top_left * s, radii.top_right * s, radii.bottom_right * s, radii.bottom_left * s};
    frame_->scene_.insert(sprite);
}

void PaintCx::register_input_handler(const FocusHandle& focus, Bounds<float> bounds,
                                     std::shared_ptr<InputHandler> handler) {
    // Only the focused element gets through, so the frame holds one handler at most; a second
    // registration for the same focus replaces the first.
    if (!focused_ || *focused_ != focus.id() || !handler) return;
    frame_->input_handler_ = Frame::RegisteredInput{focus.id(), bounds, std::move(handler)};
}

bool PaintCx::is_hovered(HitboxId hitbox) const {
    if (!mouse_) return false;
    // Tested on the first question and then kept, so every element gets its answer from the same
    // hits. All hitboxes have to be inserted by then, as later ones would not show up.
    if (!hits_) hits_ = frame_->hit_test(*mouse_);
    return std::find(hits_->begin(), hits_->end(), hitbox.value) != hits_->end();
}

bool PaintCx::is_pressed(std::uint64_t global_id) const {
    // `find` and not `operator[]`, so that asking about an element does not create a state for it.
    auto it = states_->by_id.find(global_id);
    return it != states_->by_id.end() && it->second.pressed;
}

void ElementStates::retain_rendered() {
    // At generation 7 an entry last seen at 7 stays and one seen at 6 goes. The counter then moves
    // on, so each survivor has to be seen again before the next call; calling this twice in a row
    // would drop them all.
    std::erase_if(by_id, [&](const auto& entry) { return entry.second.seen != generation; });
    ++generation;
}

}  // namespace quillon::uikit
