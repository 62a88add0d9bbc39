#include "app/window/hosts/storage_host.h"

#include <utility>

#include "app/places/places_record.h"
#include "app/places/storage/storage_record.h"
#include "app/settings/settings_types.h"
#include "app/window/chrome_record.h"
#include "app/window/modal.h"
#include "app/window/state.h"

namespace quillon::app::window::hosts {

uikit::App& WindowStorageHost::app() {
    return cx_.app();
}

places::storage::StorageRecord& WindowStorageHost::storage() {
    return w_.places->storage;
}

scan::TabHost& WindowStorageHost::tabs() {
    return w_;
}

const settings::CopyCatalog& WindowStorageHost::catalog() {
    return w_.catalog;
}

const std::map<std::string, std::string>& WindowStorageHost::aliases() {
    return w_.settings.aliases;
}

void WindowStorageHost::notify() {
    cx_.notify();
}

void WindowStorageHost::redraw() {
    w_.redraw();
}

void WindowStorageHost::keep_echo(bool keep) {
    w_.chrome->footer.echo_keep = keep;
}

bool WindowStorageHost::dialog_shown() {
    return w_.modal->holds_dialog();
}

void WindowStorageHost::show_prompt(places::storage::UnlockDisk prompt) {
    *w_.modal = std::move(prompt);
    w_.chrome->focus_dialog_once = true;
}

void WindowStorageHost::focus_file_list(uikit::Window& window) {
    window.focus(w_.focus);
}

places::network::ServerHost& WindowStorageHost::servers() {
    return servers_;
}

places::storage::StorageLink WindowStorageHost::link() {
    uikit::App* app = &cx_.app();
    const uikit::WeakHandle<places::PlacesRecord> record = w_.places.weak();
    const scan::HostLink tabs = scan::HostLink::of(cx_.app(), cx_.weak_handle());
    return places::storage::StorageLink(
        [app, record](const std::function<void(places::storage::StorageRecord&, places::storage::StorageUpdate&)>& fn) {
            auto strong = record.upgrade();
            if (!strong) return false;
            app->update(*strong, [&](places::PlacesRecord& places, uikit::Ctx<places::PlacesRecord>& cx) {
                RecordStorageUpdate update(cx);
                fn(places.storage, update);
            });
            return true;
        },
        [tabs](const std::function<void(scan::TabHost&)>& fn) { return tabs.with(fn); });
}

void RecordStorageUpdate::notify() {
    cx_.notify();
}

void RecordStorageUpdate::emit(places::storage::StorageEvent event) {
    cx_.emit(std::move(event));
}

}  // namespace quillon::app::window::hosts
