#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

#include "app/window/fwd.h"

namespace quillon::uikit {
template <typename T>
class Ctx;
}  // namespace quillon::uikit

// What the places ask of the areas that build on them. The places call these and never
// the areas themselves; the window, which wires the areas together, gives them.
namespace quillon::app::places {

struct PathDetails;
struct VirtualView;

struct PlacesEffects {
    using Window = window::QuillonWindow;
    using Cx = uikit::Ctx<window::QuillonWindow>;

    // Shows a virtual view in the active tab, or gathers its rows again when it is shown.
    std::function<void(Window&, const VirtualView&, Cx&)> reload_view;
    // The virtual view a tab shows, none when it shows a folder; the same to change in place.
    std::function<const VirtualView*(const Window&, std::uint64_t tab_id)> shown_view;
    std::function<VirtualView*(Window&, std::uint64_t tab_id)> view_to_change;
    // Takes `view` as the one the tab shows, ahead of gathering its rows.
    std::function<void(Window&, std::uint64_t tab_id, const VirtualView&)> set_view;
    // The row the active tab's view selects once its rows are gathered again: `path`, else
    // the row at `index`.
    std::function<void(Window&, std::filesystem::path path, std::size_t index)> select_after_reload;
    // What the active tab's view shows of its items beside their rows (a workspace's).
    std::function<std::span<const PathDetails>(const Window&)> shown_details;
};

}  // namespace quillon::app::places
