#include "app/ui/panes/panes.h"

#include "app/theme.h"
#include "app/window/state.h"

namespace quillon::app::ui::panes {

uikit::Element render_panes(state::QuillonWindow&, const ThemePalette&, float, uikit::Window&,
                            uikit::Ctx<state::QuillonWindow>&) {
    uikit::Box row;
    row.id("panes");
    return row;
}

}  // namespace quillon::app::ui::panes
