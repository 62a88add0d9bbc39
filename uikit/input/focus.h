#pragma once

#include <cstdint>

namespace quillon::uikit {

class Window;

// Names one focus target; made by `App::focus_handle` and never reused within a run.
struct FocusId {
    std::uint64_t value = 0;
    friend bool operator==(const FocusId&, const FocusId&) = default;
    friend auto operator<=>(const FocusId&, const FocusId&) = default;
};

// Something that can hold the keyboard focus of a window. An element tracks a handle to
// become focusable; the handle outlives frames.
class FocusHandle {
public:
    FocusHandle() = default;
    explicit FocusHandle(FocusId id) : id_(id) {}
    FocusId id() const { return id_; }
    bool is_valid() const { return id_.value != 0; }

    bool is_focused(const Window& window) const;
    // This handle or an element inside the one tracking it has the focus.
    bool contains_focused(const Window& window) const;

    friend bool operator==(const FocusHandle&, const FocusHandle&) = default;

private:
    FocusId id_;
};

}  // namespace quillon::uikit
