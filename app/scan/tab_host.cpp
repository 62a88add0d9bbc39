#include "app/scan/tab_host.h"

#include <algorithm>
#include <utility>

namespace quillon::app::scan {

TabReach update_tab(TabHost& host, std::uint64_t tab_id, const std::function<void(TabHost&)>& op) {
    if (host.tab.id == tab_id) {
        op(host);
        return TabReach::ran;
    }
    auto stored = std::ranges::find(host.other_tabs, tab_id, &TabState::id);
    if (stored == host.other_tabs.end()) return TabReach::tab_closed;
    // The operation always finds its tab in the active place; the index, not the
    // iterator, survives an operation that changes the list.
    const auto index = static_cast<std::size_t>(stored - host.other_tabs.begin());
    std::swap(host.tab, *stored);
    op(host);
    if (index < host.other_tabs.size()) std::swap(host.tab, host.other_tabs[index]);
    return TabReach::ran;
}

TabReach update_tab(const HostLink& link, std::uint64_t tab_id, const std::function<void(TabHost&)>& op) {
    TabReach reach = TabReach::window_gone;
    link.with([&](TabHost& host) { reach = update_tab(host, tab_id, op); });
    return reach;
}

}  // namespace quillon::app::scan
