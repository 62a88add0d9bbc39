#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "uikit/app.h"
#include "uikit/base/element_id.h"
#include "uikit/element/element.h"
#include "uikit/exec/executor.h"

// Animations driven by the frame clock: an element is drawn again each frame with its
// style patched for the eased time.
namespace quillon::uikit {

using Easing = std::function<float(float)>;

inline float linear(float t) {
    return t;
}
float ease_in_out(float t);
float ease_out_quint(float t);
// Up and back down once over the animation: 0 at both ends, 1 in the middle.
float pulse_curve(float t);

struct AnimationSpec {
    Duration duration{};
    bool repeat = false;
    Easing easing = linear;
};

// The clocks of the animations a window draws, by element id (name and key). A clock
// starts when its id is first drawn and is dropped when a frame does not draw it, so an
// element drawn under a new key starts again while elements under distinct keys run side
// by side.
class AnimationClocks {
public:
    // The raw time in [0, 1] of the animation with this id in this frame of `window`, and
    // whether it still runs (then the window gets another frame).
    struct Progress {
        float t = 0;
        bool running = false;
    };
    Progress progress(Window& window, const ElementId& id, const AnimationSpec& spec);
    // Whether the previous frame (or this one, so far) drew an animation under this id:
    // a view that keys its animation by a state tells a change of state from a first draw.
    bool was_drawn(const Window& window, const ElementId& id) const;
    std::size_t size() const { return clocks_.size(); }

private:
    struct Clock {
        TimePoint start;
        std::uint64_t seen = 0;
    };
    std::map<std::pair<std::uint64_t, ElementId>, Clock> clocks_;  // by window and id
    std::map<std::uint64_t, std::uint64_t> swept_;                 // window: the frame last swept
};

AnimationClocks& animation_clocks(App& app);

// `element` as `animator` patches it for the eased time of the animation `id`; call it
// while rendering. The builder is taken over, as when it becomes an element, and takes
// the id.
template <typename B, typename F>
requires std::invocable < F, std::remove_cvref_t<B>,
float > Element animated(Window& window, B&& builder, ElementId id, const AnimationSpec& spec, F&& animator) {
    std::remove_cvref_t<B> element = std::move(builder);
    const auto progress = animation_clocks(window.app()).progress(window, id, spec);
    if (progress.running) window.request_frame();
    const float eased = spec.easing ? spec.easing(progress.t) : progress.t;
    if constexpr (requires { element.id(id); }) element.id(id);
    return Element(std::forward<F>(animator)(std::move(element), eased));
}

}  // namespace quillon::uikit
