#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "uikit/base/geometry.h"
#include "uikit/element/element.h"
#include "uikit/element/style.h"
#include "uikit/text/text_system.h"

// Text elements: a string in the inherited text style, with highlighted byte ranges, and
// with clickable ranges.
namespace quillon::uikit {

// The font descriptor of a text style: family, fallbacks, features, weight and slant.
Font font_of(const TextStyle& style);

// The look a highlight lays over the text style.
struct HighlightStyle {
    std::optional<float> weight{};
    std::optional<bool> italic{};
    std::optional<Rgba> color{};
    std::optional<Rgba> background{};
    struct Underline {
        float thickness = 1;
        bool wavy = false;
        std::optional<Rgba> color{};  // none: the text colour
    };
    std::optional<Underline> underline{};
    bool strikethrough = false;
};

struct ByteRange {
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// The laid-out text of an element as the last frame placed it; queries take and answer
// window coordinates (logical px).
class TextLayoutHandle {
public:
    Bounds<float> bounds() const;
    float line_height() const;
    std::size_t line_count() const;
    // The value when the point falls on text, the closest index as the error otherwise.
    std::expected<std::size_t, std::size_t> index_for_point(Point<float> point) const;
    // Top left of the caret before `index`; none past the end of the text.
    std::optional<Point<float>> position_for_index(std::size_t index) const;
    bool is_laid_out() const { return state_ && state_->layout; }

    struct State {
        std::shared_ptr<const TextLayout> layout;
        Bounds<float> bounds;
        TextAlign align = TextAlign::Left;  // rows are shifted by it when painted
    };

private:
    friend class TextNode;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class TextNode;

// A string in the inherited text style.
class Text : public StyleMethods<Text> {
public:
    explicit Text(std::string text);
    Text(Text&&) noexcept;
    Text& operator=(Text&&) noexcept;
    ~Text();

    Style& style();
    Text& id(ElementId id);
    // Looks laid over byte ranges, in order; later ones win where they overlap.
    Text& highlights(std::vector<std::pair<ByteRange, HighlightStyle>> highlights);
    // Filled in when the element is laid out; keep it to ask where text went.
    TextLayoutHandle layout_handle() const;
    std::unique_ptr<ElementNode> into_node();

private:
    friend class InteractiveText;
    std::unique_ptr<TextNode> node_;
};

// A string with highlighted ranges.
Text StyledText(std::string text, std::vector<std::pair<ByteRange, HighlightStyle>> highlights);

// Text with clickable ranges: a click counts only when press and release fall in the same
// range. The handler gets the index of the range.
class InteractiveText {
public:
    InteractiveText(ElementId id, Text text);
    InteractiveText& on_click(std::vector<ByteRange> ranges, UniqueFunction<void(std::size_t range, App&)> fn);
    std::unique_ptr<ElementNode> into_node();

private:
    ElementId id_;
    Text text_;
    std::vector<ByteRange> ranges_;
    std::shared_ptr<UniqueFunction<void(std::size_t, App&)>> on_click_;
};

}  // namespace quillon::uikit
