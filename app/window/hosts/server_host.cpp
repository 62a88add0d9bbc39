#include "app/window/hosts/server_host.h"

#include <utility>

#include "app/browse/browse_record.h"
#include "app/places/storage/storage.h"
#include "app/scan/navigation.h"
#include "app/settings/settings_ops.h"
#include "app/settings/settings_types.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/modal.h"
#include "app/window/panes/virtual_view_runs.h"
#include "app/window/state.h"

namespace quillon::app::window::hosts {

uikit::App& WindowServerHost::app() {
    return cx_.app();
}

void WindowServerHost::notify() {
    cx_.notify();
}

void WindowServerHost::redraw() {
    w_.redraw();
}

const settings::CopyCatalog& WindowServerHost::catalog() {
    return w_.catalog;
}

void WindowServerHost::set_echo(std::string text) {
    w_.status_message = std::move(text);
}

void WindowServerHost::keep_echo(bool keep) {
    w_.chrome->footer.echo_keep = keep;
}

const std::vector<std::string>& WindowServerHost::recent_servers() {
    return w_.settings.recent_servers;
}

void WindowServerHost::save_recent_servers(const std::function<void(std::vector<std::string>&)>& change) {
    settings::save_settings(w_, [&](settings::Settings& settings) { change(settings.recent_servers); });
}

void WindowServerHost::show_prompt(places::network::ConnectServer prompt, bool take_keyboard) {
    *w_.modal = std::move(prompt);
    if (take_keyboard) w_.chrome->focus_dialog_once = true;
}

void WindowServerHost::show_prompt(places::network::NetworkCredentials prompt) {
    *w_.modal = std::move(prompt);
    w_.chrome->focus_dialog_once = true;
}

void WindowServerHost::focus_file_list(uikit::Window& window) {
    window.focus(w_.focus);
}

void WindowServerHost::open_mounted_share(const std::filesystem::path& path) {
    WindowStorageHost storage(w_, cx_);
    places::storage::refresh_network_shares(storage);
    scan::navigate_to(w_, path);
}

bool WindowServerHost::network_view_shown() {
    const auto shown = w_.browse->virtual_views.find(w_.tab.id);
    return shown != w_.browse->virtual_views.end() && shown->second.kind == places::VirtualView::Kind::network;
}

void WindowServerHost::show_virtual_view(const places::VirtualView& view) {
    panes::reload_virtual_view(w_, view, cx_);
}

places::network::ServerLink WindowServerHost::link() {
    return [app = &cx_.app(), weak = cx_.weak_handle()](const std::function<void(places::network::ServerHost&)>& fn) {
        auto strong = weak.upgrade();
        if (!strong) return false;
        app->update(*strong, [&](QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
            WindowServerHost host(w, cx);
            fn(host);
        });
        return true;
    };
}

}  // namespace quillon::app::window::hosts
