#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "uikit/base/geometry.h"

// The IME bridge: what a text field offers the platform's composed input. Ranges count
// UTF-16 code units, as input methods do.
namespace quillon::uikit {

struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Utf16Range&, const Utf16Range&) = default;
};

// Registered by the focused field on every paint; the window sends it typed and composed text.
class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Range> selected_range() = 0;
    virtual std::optional<Utf16Range> marked_range() = 0;
    virtual std::optional<std::string> text_for_range(Utf16Range range) = 0;
    // Replaces `range` (none: the marked text, else the selection) with `text`.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, std::string_view text) = 0;
    // Same, and marks the new text as being composed; `selection` is within it.
    virtual void replace_and_mark_text_in_range(std::optional<Utf16Range> range, std::string_view text,
                                                std::optional<Utf16Range> selection) = 0;
    virtual void unmark_text() = 0;
    // Window bounds (logical px) of `range`, given the element's bounds.
    virtual std::optional<Bounds<float>> bounds_for_range(Utf16Range range, Bounds<float> element_bounds) = 0;
    virtual std::optional<std::size_t> character_index_for_point(Point<float> point) = 0;
};

}  // namespace quillon::uikit
