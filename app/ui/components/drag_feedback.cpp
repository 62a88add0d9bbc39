/*
 * Turns a drop zone's look into background and border settings on the style it is given, one case
 * per kind.
 */
#include "app/ui/components/drag_feedback.h"

#include "app/settings/theme.h"

namespace quillon::app::ui::components {

void DropLook::apply(uikit::StylePatch& style) const {
    switch (kind) {
        case Kind::fill:
            style.bg(colour);
            break;
        case Kind::row:
            style.bg(colour).border(1).border_color(second);
            break;
        case Kind::workspace_view:
            style.bg(settings::with_alpha(colour, 0.05f));
            break;
        case Kind::contents_list:
            // The border borrows its opacity from `colour`: with `colour` at alpha 0.5, `second`
            // is drawn at 0.5 whatever its own alpha.
            style.bg(settings::with_alpha(colour, 0.06f)).border_color(settings::with_alpha(second, colour.a));
            break;
        case Kind::window:
            style.bg(settings::with_alpha(colour, 0.04f));
            break;
        case Kind::insertion_line:
            style.border_t(2).border_color(colour);
            break;
    }
}

}  // namespace quillon::app::ui::components
