/*
 * Answers the outline's questions straight from the window it refers to, without keeping copies.
 * link() is for callers that outlast this host: it goes through a WindowLink instead of the
 * reference.
 */
#include "app/window/panes/outline_host.h"

#include <functional>

#include "app/settings/copy.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/platform_record.h"
#include "app/window/state.h"
#include "app/window/window_link.h"

namespace quillon::app::window::panes {

scan::TabHost& WindowOutlineHost::tabs() {
    return w_;
}

settings::ViewMode WindowOutlineHost::view_mode() {
    return w_.view_mode;
}

bool WindowOutlineHost::search_shown() {
    return hosts::search_active(w_);
}

std::string WindowOutlineHost::copy_text(std::string_view section, std::string_view key) {
    return settings::copy_text(w_.catalog, section, key);
}

startup::perf::PerfStats* WindowOutlineHost::perf() {
    // Points into the platform record's optional, so it is valid only while that value stays in
    // place.
    return w_.platform->perf ? &*w_.platform->perf : nullptr;
}

browse::outline::OutlineLink WindowOutlineHost::link() {
    const WindowLink window(w_);
    // Captures the link by value, not this host. Each call makes a host on the stack, so fn must
    // not keep the reference it gets.
    return {window.tabs(), [window](const std::function<void(browse::outline::OutlineHost&)>& fn) {
                return window.with([&](QuillonWindow& w) {
                    WindowOutlineHost host(w);
                    fn(host);
                });
            }};
}

}  // namespace quillon::app::window::panes
