#pragma once

#include <memory>
#include <string_view>

#include "app/ui/components/text_input.h"
#include "uikit/element/element.h"

// The single-line text field: shows a `TextInput`, scrolls sideways to keep the caret in
// view, paints the selection, the text and the caret, takes typed and composed text and
// selects with the mouse. Built fresh every frame; what it must remember goes into the
// input (its layout and scroll).
namespace quillon::app::ui::components {

// The font a text is drawn in: the family that carries Arabic letters when the text holds
// any (for the whole text, not per run), else `font` unchanged.
uikit::Font font_runs_for_text(const uikit::Font& font, std::string_view text);

class TextFieldNode;

class TextFieldElement {
public:
    // Reads the input while the view renders, so that its changes redraw the window.
    TextFieldElement(uikit::App& app, uikit::Handle<TextInput> input);
    TextFieldElement(TextFieldElement&&) noexcept;
    ~TextFieldElement();

    TextFieldElement& selection_color(uikit::Rgba color);
    // The caret is drawn only when this is set and the input has focus.
    TextFieldElement& show_caret(bool show);
    // As wide as the text (plus 2 px for the caret) instead of the container.
    TextFieldElement& fit_to_content(bool fit);
    // Names the element whose quads are the selection and the caret.
    TextFieldElement& id(uikit::ElementId id);
    std::unique_ptr<uikit::ElementNode> into_node();

private:
    uikit::App* app_;
    std::unique_ptr<TextFieldNode> node_;
};

// The box a text element sits in: it tracks the input's focus handle, shows the I-beam,
// selects with the left button (a double click stops there, a single one goes on to the
// containers) and, while a drag-select lasts, follows the pointer anywhere in the window.
uikit::Box text_input_box(const uikit::Handle<TextInput>& input, const TextInput& state);

}  // namespace quillon::app::ui::components
