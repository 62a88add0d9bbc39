/*
 * Builds a hover callback that stores its state in a shared flag and requests a frame from every
 * window, and fills search-scope entries by comparing each value with the current scope.
 */
#include "app/window/shared_closures.h"

#include "uikit/app.h"

namespace quillon::app::window {

// The listener shares ownership of `cell`, so the flag lives as long as any holder.
uikit::HoverListener hover_tracker(std::shared_ptr<bool> cell) {
    return [cell = std::move(cell)](bool hovered, uikit::EventCx& cx) {
        *cell = hovered;
        uikit::App& app = cx.app();
        for (const uikit::AnyWindowHandle& any : app.windows())
            if (uikit::Window* window = app.window(any.id())) window->request_frame();
    };
}

SearchScopeEntry search_scope_entry(const settings::CopyCatalog& catalog, settings::SearchScope current,
                                    settings::SearchScope value, std::string_view key, bool enabled) {
    return {settings::copy_text(catalog, "search", key), value, value == current, enabled};
}

}  // namespace quillon::app::window
