#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/element/style.h"

// The hitboxes one frame inserted while prepainting: what pointer events are dispatched
// against and which cursor the pointer shows.
namespace quillon::uikit {

// `Blocking` keeps every pointer event from the hitboxes behind it; `BlockingButWheel`
// keeps all of them but the wheel, which reaches what lies behind as if it were not there.
enum class HitboxBehavior : std::uint8_t { Normal, Blocking, BlockingButWheel };

struct HitboxId {
    std::uint32_t value = 0;
    friend bool operator==(const HitboxId&, const HitboxId&) = default;
};

struct Hitbox {
    Bounds<float> bounds;  // logical px, cut to the content mask
    HitboxBehavior behavior = HitboxBehavior::Normal;
    std::uint64_t global_id = 0;
};

// Hitboxes in insertion (paint) order, later ones on top, with the cursors they ask for.
class HitboxStore {
public:
    HitboxId insert(Bounds<float> bounds, HitboxBehavior behavior, std::uint64_t global_id);
    const Hitbox& operator[](std::uint32_t index) const { return hitboxes_[index]; }
    std::span<const Hitbox> all() const { return hitboxes_; }
    std::size_t size() const { return hitboxes_.size(); }

    void set_cursor(HitboxId hitbox, CursorStyle cursor) { cursors_.push_back({hitbox.value, cursor}); }
    // Hitboxes inserted from here on take no hits (a drag preview must never hide what
    // lies under the pointer).
    void stop_hits() { hit_limit_ = hitboxes_.size(); }

    // The hitboxes under `point`, topmost first, down to and including a blocking one;
    // for a wheel, a hitbox that blocks all but the wheel does not end the list.
    std::vector<std::uint32_t> hit_test(Point<float> point, bool wheel = false) const;
    // The cursor asked for by the topmost hitbox under `point` that asks for one.
    CursorStyle cursor_at(Point<float> point) const;

    void clear();

private:
    std::vector<Hitbox> hitboxes_;
    std::size_t hit_limit_ = static_cast<std::size_t>(-1);
    std::vector<std::pair<std::uint32_t, CursorStyle>> cursors_;
};

}  // namespace quillon::uikit
