/*
 * Keeps the hitboxes in insertion order and answers hit tests by walking them from the back, so
 * the last one inserted counts as topmost; the cursor lookup searches along the same list.
 */
#include "uikit/frame/hitboxes.h"

#include <algorithm>

namespace quillon::uikit {

HitboxId HitboxStore::insert(Bounds<float> bounds, HitboxBehavior behavior, std::uint64_t global_id) {
    hitboxes_.push_back({bounds, behavior, global_id});
    return HitboxId{static_cast<std::uint32_t>(hitboxes_.size() - 1)};
}

std::vector<std::uint32_t> HitboxStore::hit_test(Point<float> point, bool wheel) const {
    std::vector<std::uint32_t> out;
    // `i-- > 0` compares before it decrements, so an empty store runs no round; with 5 hitboxes
    // and a limit of 3 the walk visits 2, 1, 0.
    for (std::size_t i = std::min(hitboxes_.size(), hit_limit_); i-- > 0;) {
        if (!hitboxes_[i].bounds.contains(point)) continue;
        out.push_back(static_cast<std::uint32_t>(i));
        const HitboxBehavior behavior = hitboxes_[i].behavior;
        if (behavior == HitboxBehavior::Blocking || (behavior == HitboxBehavior::BlockingButWheel && !wheel)) break;
    }
    return out;
}

CursorStyle HitboxStore::cursor_at(Point<float> point) const {
    for (std::uint32_t h : hit_test(point))
        for (auto it = cursors_.rbegin(); it != cursors_.rend(); ++it)
            if (it->first == h) return it->second;
    return CursorStyle::Arrow;
}

void HitboxStore::clear() {
    hitboxes_.clear();
    hit_limit_ = static_cast<std::size_t>(-1);
    cursors_.clear();
}

}  // namespace quillon::uikit
