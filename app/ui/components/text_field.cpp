/*
 * Puts a text field element for an input into a flexible row and lays the caller's placeholder
 * over it while the text is empty.
 */
#include "app/ui/components/text_field.h"

#include <utility>

#include "app/settings/theme.h"
#include "app/ui/components/text_field_element.h"
#include "uikit/app.h"

namespace quillon::app::ui::components {

using uikit::px;

uikit::Box text_field(uikit::App& app, const uikit::Handle<TextInput>& input, bool show_caret,
                      std::optional<uikit::Element> placeholder, const settings::ThemePalette& palette) {
    const bool empty = app.read(input).text.empty();
    uikit::Box field;
    field.relative().flex_1().min_w(px(0)).flex_row().items_center().child(
        TextFieldElement(app, input).selection_color(palette.selection).show_caret(show_caret));
    if (placeholder && *placeholder && empty) {
        // Placed absolutely against the relative field, so the placeholder takes no room from the
        // text field in the row.
        field.child(uikit::Box().absolute().inset(px(0)).flex_row().items_center().child(std::move(*placeholder)));
    }
    return field;
}

}  // namespace quillon::app::ui::components
