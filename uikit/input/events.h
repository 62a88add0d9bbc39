#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/keystroke.h"
#include "uikit/base/geometry.h"

// What the platform delivers to a window, in logical px of the window, and the events the
// layer derives from them for elements.
namespace quillon::uikit {

using Modifiers = quillon::KeyModifiers;

enum class MouseButton : std::uint8_t { Left, Right, Middle, Back, Forward };

struct MouseDownEvent {
    MouseButton button = MouseButton::Left;
    Point<float> position;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseUpEvent {
    MouseButton button = MouseButton::Left;
    Point<float> position;
    Modifiers modifiers;
    int click_count = 1;
};

struct MouseMoveEvent {
    Point<float> position;
    std::optional<MouseButton> pressed_button;
    Modifiers modifiers;
};

// The pointer left the window.
struct MouseExitEvent {
    Modifiers modifiers;
};

enum class TouchPhase : std::uint8_t { None, Started, Moved, Ended };

struct ScrollDelta {
    enum class Unit : std::uint8_t { Pixels, Lines };
    Unit unit = Unit::Lines;
    Point<float> delta;
};

struct ScrollWheelEvent {
    ScrollDelta delta;
    Point<float> position;
    Modifiers modifiers;
    TouchPhase phase = TouchPhase::None;
};

struct KeyDownEvent {
    std::string key;  // lower-case key name or unshifted character: "enter", "tab", "a"
    Modifiers modifiers;
    std::optional<std::string> typed_text;
    bool is_repeat = false;
};

struct KeyUpEvent {
    std::string key;
    Modifiers modifiers;
};

// A modifier key went down or up.
struct ModifiersChangedEvent {
    Modifiers modifiers;
};

// Text committed with no key-down before it (an input method's result).
struct TextInputEvent {
    std::string text;
};

// An input method's text being composed; `selection` (UTF-16 units) lies within it.
struct TextEditingEvent {
    std::string text;
    std::optional<std::size_t> selection_start;
    std::size_t selection_length = 0;
};

// Files another program dropped on the window, with the pointer where they were dropped;
// the paths are the bytes the desktop sent.
struct FileDropEvent {
    Point<float> position;
    std::vector<std::filesystem::path> paths;
    Modifiers modifiers;
};

using InputEvent =
    std::variant<MouseDownEvent, MouseUpEvent, MouseMoveEvent, MouseExitEvent, ScrollWheelEvent, KeyDownEvent,
                 KeyUpEvent, ModifiersChangedEvent, TextInputEvent, TextEditingEvent, FileDropEvent>;

// Press and release on the same element, or Enter or Space on the focused one.
struct ClickEvent {
    MouseButton button = MouseButton::Left;
    Point<float> position;
    Modifiers modifiers;
    int click_count = 1;
    bool keyboard = false;
};

enum class DispatchPhase : std::uint8_t { Capture, Bubble };

}  // namespace quillon::uikit
