/*
 * Supplies two listeners that copy laid-out bounds into the window's state, and a reader of a
 * file's tag names that uses no window state.
 */
#include "app/window/layout_callbacks.h"

#include <cmath>

#include "app/settings/tour/tour_record.h"
#include "app/window/chrome_record.h"
#include "app/window/state.h"
#include "linux/tags.h"
#include "uikit/app.h"

namespace quillon::app::window {

uikit::BoundsListener measure_footer_crumbs(uikit::WeakHandle<QuillonWindow> window) {
    return [window](uikit::Bounds<float> bounds, uikit::App& app) {
        const float width = bounds.size.width;
        const auto strong = window.upgrade();
        if (!strong) return;
        app.update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
            // A stable layout costs no further frames.
            if (!(std::abs(w.chrome->footer.crumbs_width - width) > 1.0f)) return;
            w.chrome->footer.crumbs_width = width;
            cx.notify();
        });
    };
}

uikit::BoundsListener record_tour_anchor(std::string_view key, uikit::Handle<QuillonWindow> window) {
    return [key, window](uikit::Bounds<float> bounds, uikit::App& app) {
        // Asks for no redraw, so recording anchors during layout does not cause another frame.
        app.update(window, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>&) { w.tour->anchors[key] = bounds; });
    };
}

std::vector<std::string> tag_names_of(const std::filesystem::path& path) {
    auto tags = quillon_linux::read_tags(path);
    std::vector<std::string> names;
    if (!tags) return names;
    names.reserve(tags->size());
    // The tags are a local result, so their names can be moved out instead of copied.
    for (quillon_linux::Tag& tag : *tags) names.push_back(std::move(tag.name));
    return names;
}

}  // namespace quillon::app::window
