/*
 * Runs an operation on one tab of the window; the form taking a link begins with `window_gone`,
 * which stays the answer when the link runs nothing.
 */
#include "app/files/files_host.h"

namespace quillon::app::files {

scan::TabReach update_tab(FilesHost& host, std::uint64_t tab_id, const std::function<void(FilesHost&)>& op) {
    return scan::update_tab(host.tabs(), tab_id, [&](scan::TabHost&) { op(host); });
}

scan::TabReach update_tab(const FilesLink& link, std::uint64_t tab_id, const std::function<void(FilesHost&)>& op) {
    scan::TabReach reach = scan::TabReach::window_gone;
    link.with([&](FilesHost& host) { reach = update_tab(host, tab_id, op); });
    return reach;
}

}  // namespace quillon::app::files
