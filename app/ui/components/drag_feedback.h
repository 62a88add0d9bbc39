#pragma once

#include <cstdint>

#include "uikit/element/element.h"

// What drop zones show while something is dragged over them. The views attach them and
// handle the drop itself.
namespace quillon::app::ui::components {

// The look of a drop zone under a drag.
struct DropLook {
    enum class Kind : std::uint8_t {
        fill,            // background = colour
        row,             // background = colour, 1 px border in `second`
        workspace_view,  // background = colour's RGB at alpha 0.05
        contents_list,   // background = colour's RGB at alpha 0.06, border colour `second`'s RGB at colour's alpha
        window,          // background = colour's RGB at alpha 0.04
        insertion_line,  // a 2 px top border in colour: a line above the row
    };
    Kind kind = Kind::fill;
    uikit::Rgba colour;
    uikit::Rgba second;

    static DropLook fill(uikit::Rgba c) { return {Kind::fill, c, {}}; }
    static DropLook row(uikit::Rgba c, uikit::Rgba border) { return {Kind::row, c, border}; }
    static DropLook workspace_view(uikit::Rgba c) { return {Kind::workspace_view, c, {}}; }
    static DropLook contents_list(uikit::Rgba c, uikit::Rgba border) { return {Kind::contents_list, c, border}; }
    static DropLook window(uikit::Rgba c) { return {Kind::window, c, {}}; }
    static DropLook insertion_line(uikit::Rgba c) { return {Kind::insertion_line, c, {}}; }

    // Lays the look over the fresh style a drag-over refinement starts from.
    void apply(uikit::StylePatch& style) const;
};

// Gives `box` the look while a drag of any of `Payloads` is over it. Drags from other
// programs (`uikit::ExternalPaths`) take it too where the window system reports them.
template <typename... Payloads>
uikit::Box& highlight_drops(uikit::Box& box, DropLook look) {
    (box.drag_over<Payloads>([look](uikit::StylePatch& s) { look.apply(s); }), ...);
    return box;
}

}  // namespace quillon::app::ui::components
