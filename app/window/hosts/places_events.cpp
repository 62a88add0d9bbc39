#include "app/window/hosts/places_events.h"

#include <type_traits>
#include <variant>

#include "app/places/cloud_guard.h"
#include "app/places/places_record.h"
#include "app/places/storage/eject.h"
#include "app/places/storage/mount.h"
#include "app/places/storage/storage.h"
#include "app/places/workspace_manager.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/area_watch.h"
#include "app/window/hosts/places_host.h"
#include "app/window/hosts/storage_host.h"
#include "app/window/state.h"

namespace quillon::app::window::hosts {

void hear_places(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    w.chrome->places_seen = redraw_on_change(cx, w.places.handle());
    w.chrome->places_events = hear_events<places::PlacesEvent>(cx, w.places.handle(), on_places_event);
    w.chrome->storage_events = hear_events<places::storage::StorageEvent>(cx, w.places.handle(), on_storage_event);
}

void on_places_event(QuillonWindow& w, const places::PlacesEvent& event, uikit::Ctx<QuillonWindow>& cx) {
    WindowPlacesHost host(w, cx);
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = places::places_event;
            if constexpr (std::is_same_v<E, ev::TagsRead>) {
                places::register_read_tags(host, e.results);
            } else if constexpr (std::is_same_v<E, ev::TagsWritten>) {
                places::report_tag_results(host, e);
            } else if constexpr (std::is_same_v<E, ev::PinsChecked>) {
                places::pins_checked(host, e.check);
            } else if constexpr (std::is_same_v<E, ev::CloudItemsChecked>) {
                places::cloud_items_checked(host, e.guard, e.cloud);
            } else if constexpr (std::is_same_v<E, ev::ExportPlanned>) {
                places::start_export_job(host, e.plan);
            } else if constexpr (std::is_same_v<E, ev::MissingItemsChecked>) {
                places::apply_missing_items(host, e.id, e.missing);
            } else {
                static_assert(std::is_same_v<E, ev::WorkspaceItemsTrashed>, "every places event is answered");
                places::workspace_items_trashed(host, e.results);
            }
        },
        event);
    const bool redraw = w.take_redraw();
    if (w.take_jobs_changed() || redraw) cx.notify();
}

void on_storage_event(QuillonWindow& w, const places::storage::StorageEvent& event, uikit::Ctx<QuillonWindow>& cx) {
    WindowStorageHost host(w, cx);
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            namespace ev = places::storage::storage_event;
            if constexpr (std::is_same_v<E, ev::DrivesListed>) {
                places::storage::check_volume_gone(host);
                cx.notify();
            } else if constexpr (std::is_same_v<E, ev::StorageChanged>) {
                places::storage::refresh_after_change(host);
            } else if constexpr (std::is_same_v<E, ev::EjectEnded>) {
                places::storage::eject_finished(host, e.result, e.name);
            } else {
                static_assert(std::is_same_v<E, ev::MountEnded>, "every storage event is answered");
                places::storage::mount_finished(host, e.result, e.entry);
            }
        },
        event);
}

}  // namespace quillon::app::window::hosts
