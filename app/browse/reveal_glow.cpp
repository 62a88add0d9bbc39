/*
 * A glow moves through states kept in the tab: requested by arming, glowing once names are given,
 * then ended by a detached timer. Each start takes a new generation number, which lets a timer
 * from an earlier glow recognise that it has nothing to end.
 */
#include "app/browse/reveal_glow.h"

#include <chrono>
#include <cstdint>
#include <utility>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"

namespace quillon::app::browse {

namespace {

using namespace std::chrono_literals;

constexpr uikit::Duration kGlowFor = 2600ms;
constexpr uikit::Duration kStillGlowFor = 1600ms;

// Ends the glow of generation `generation` in the tab with this id, wherever the tab is now.
void end_glow(scan::TabHost& window, std::uint64_t tab_id, std::uint64_t generation) {
    scan::TabState* tab = window.tab.id == tab_id ? &window.tab : nullptr;
    for (scan::TabState& other : window.other_tabs)
        if (!tab && other.id == tab_id) tab = &other;
    // Nothing to end when the tab was closed, arming dropped the names, or a later glow began:
    // with generation 4 glowing, the timer of 3 returns here.
    if (!tab || !tab->glow_names || tab->glow_generation != generation) return;
    tab->glow_names.reset();
    window.redraw();
}

}  // namespace

void arm_reveal_glow(scan::TabHost& window, bool armed) {
    window.tab.glow_request = armed;
    if (armed) window.tab.glow_names.reset();
}

void start_reveal_glow(scan::TabHost& window, std::vector<std::string> names) {
    scan::TabState& tab = window.tab;
    if (!std::exchange(tab.glow_request, false)) return;
    const std::uint64_t generation = ++tab.glow_counter;
    tab.glow_names = std::move(names);
    tab.glow_generation = generation;
    window.redraw();
    if (!window.self.is_valid()) return;
    const uikit::Duration duration = settings::animations_off.load() ? kStillGlowFor : kGlowFor;
    // The task carries the tab's id, not a reference, because activating tabs swaps their states
    // between slots.
    window.self.app()
        .spawn([link = window.self, tab_id = tab.id, generation, duration](uikit::AsyncCtx acx) -> uikit::Task<void> {
            co_await acx.timer(duration);
            (void)link.with([&](scan::TabHost& host) { end_glow(host, tab_id, generation); });
        })
        .detach();
}

bool reveal_glow_pending(const scan::TabHost& window) {
    return window.tab.glow_request;
}

}  // namespace quillon::app::browse
