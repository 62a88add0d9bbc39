#include "app/window/shared_closures.h"

#include "app/files/job_lists.h"
#include "uikit/app.h"

namespace quillon::app::window {

uikit::HoverListener hover_tracker(std::shared_ptr<bool> cell) {
    return [cell = std::move(cell)](bool hovered, uikit::EventCx& cx) {
        *cell = hovered;
        uikit::App& app = cx.app();
        for (const uikit::AnyWindowHandle& any : app.windows())
            if (uikit::Window* window = app.window(any.id())) window->request_frame();
    };
}

std::function<void(std::uint64_t)> erase_progress_bytes(std::shared_ptr<files::JobCounters> counters) {
    return [counters = std::move(counters)](std::uint64_t bytes) { counters->done.fetch_add(bytes); };
}

std::function<void()> erase_progress_items(std::shared_ptr<files::JobCounters> counters) {
    return [counters = std::move(counters)] { counters->extra.fetch_add(1); };
}

SearchScopeEntry search_scope_entry(const settings::CopyCatalog& catalog, settings::SearchScope current,
                                    settings::SearchScope value, std::string_view key, bool enabled) {
    return {settings::copy_text(catalog, "search", key), value, value == current, enabled};
}

}  // namespace quillon::app::window
