#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "app/ui/components/text_input.h"
#include "uikit/element/element.h"

// The multi-line text area of the chat composer: shows a multi-line `TextInput` wrapped
// at the element's width with its line feeds kept, grows with its rows between a minimum
// and a maximum, and scrolls vertically to keep the caret's line in view. Editing, mouse
// and fonts are the single-line field's.
namespace quillon::app::ui::components {

// The text laid out as the area draws it: one wrapped layout per source line (an empty
// text has one empty line, a text ending in a line feed an empty last one), each in the
// family its own characters need, with their start offsets and tops. The origin is left
// at 0, 0.
AreaLayout layout_text_lines(uikit::TextSystem& text_system, std::string_view text, float wrap_width,
                             const uikit::TextStyle& style, float line_height);

class TextAreaNode;

class TextAreaElement {
public:
    // A minimum above the maximum is a programming error.
    TextAreaElement(uikit::App& app, uikit::Handle<TextInput> input, std::size_t min_rows, std::size_t max_rows);
    TextAreaElement(TextAreaElement&&) noexcept;
    ~TextAreaElement();

    TextAreaElement& selection_color(uikit::Rgba color);
    TextAreaElement& show_caret(bool show);
    TextAreaElement& id(uikit::ElementId id);
    std::unique_ptr<uikit::ElementNode> into_node();

private:
    uikit::App* app_;
    std::unique_ptr<TextAreaNode> node_;
};

}  // namespace quillon::app::ui::components
