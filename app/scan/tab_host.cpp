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

namespace {

// A byte's rank when paths are compared by components: the separator before every byte.
int rank(char c) {
    return c == '/' ? 0 : static_cast<unsigned char>(c) + 1;
}

}  // namespace

bool ComponentLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return rank(x) < rank(y); });
}

}  // namespace quillon::app::scan
