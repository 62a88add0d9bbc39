#pragma once

#include <utility>

#include "app/scan/tab_host.h"
#include "app/window/fwd.h"
#include "uikit/app.h"

// The typed way back to the main window for its own tasks and jobs: the runs of this
// link are handed the window itself, where the tab and job links hand their narrower
// hosts. A task that needs only what the tab host offers keeps the tab link.
namespace quillon::app::window {

// A weak way back to a window entity, kept across awaits. A template only so that the
// window's members are looked up where the link is used (WindowLink, in app/window/fwd.h).
template <typename W>
class BasicWindowLink {
public:
    BasicWindowLink() = default;
    // The link of a window, beside its tab link and valid where that one is.
    explicit BasicWindowLink(W& window) : tabs_(window.self), weak_(window.weak_self) {}

    bool is_valid() const { return tabs_.is_valid(); }
    uikit::App& app() const { return tabs_.app(); }
    // The tab link of the same window, for the scan's tasks.
    const scan::HostLink& tabs() const { return tabs_; }

    // Runs `fn(window, cx)` in an update of the window while it lives; answers whether it ran.
    template <typename F>
    bool update(F&& fn) const {
        if (!tabs_.is_valid()) return false;
        auto strong = weak_.upgrade();
        if (!strong) return false;
        tabs_.app().update(*strong, std::forward<F>(fn));
        return true;
    }
    // Runs `fn(window)` as the tab link does: a run that asked for a redraw notifies.
    template <typename F>
    bool with(F&& fn) const {
        return update([&](W& window, uikit::Ctx<W>& cx) {
            fn(window);
            if (window.take_redraw()) cx.notify();
        });
    }

private:
    scan::HostLink tabs_;
    uikit::WeakHandle<W> weak_;
};

// The context of a window's entity, for code inside an update of the window that holds the
// window but was not handed its context (a host made without one).
template <typename W>
uikit::Ctx<W> context_of(W& window) {
    return uikit::Ctx<W>(window.self.app(), window.weak_self.id());
}

}  // namespace quillon::app::window
