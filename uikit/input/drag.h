#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <typeindex>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/input/events.h"

// Drag and drop: typed payloads dragged inside a window, and the paths other programs
// drop on it.
namespace quillon::uikit {

// How far (logical px) the pointer must move with the left button held before a press on
// a drag source becomes a drag; a shorter move stays a click.
inline constexpr float drag_threshold = 3;

// Files and folders dropped on a window by another program, in the order it gave them.
// Paths are the bytes the desktop sent, whether or not they are UTF-8.
//
// SDL2 tells of such a drop only when it happens: there is no drag-over for outside
// drags (so no `drag_over<ExternalPaths>` highlight) and no way to drag our own items out
// to other programs.
struct ExternalPaths {
    std::vector<std::filesystem::path> paths;
};

// A drag about to start: where the left button went down, and where inside the dragged
// element it grabbed it, which a preview needs to sit where the element would be.
struct DragStartEvent {
    Point<float> press;        // window px
    Point<float> position;     // the pointer now, past the threshold
    Point<float> grab_offset;  // press minus the element's origin
    Bounds<float> bounds;      // the element's bounds in the last frame
    Modifiers modifiers;
};

// One pointer move of a drag of payload T, as every element listening for T's moves gets
// it, whether the pointer is inside the element or not.
template <typename T>
struct DragMoveEvent {
    Point<float> position;
    Bounds<float> bounds;  // of the element that registered the listener
    Modifiers modifiers;
    const T* payload = nullptr;
    // The window's drag moves counted from its opening, this one included: the same for
    // every listener of one move, whatever order they run in.
    std::uint64_t move = 0;
    const T& drag() const { return *payload; }
};

// The drag under way in a window, as listeners see it without knowing its type.
struct AnyDrag {
    std::type_index type = typeid(void);
    std::shared_ptr<const void> payload;
    template <typename T>
    const T* get() const {
        return type == typeid(T) ? static_cast<const T*>(payload.get()) : nullptr;
    }
};

}  // namespace quillon::uikit
