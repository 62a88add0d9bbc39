#pragma once

#include <map>
#include <string>

#include "app/places/storage/storage.h"
#include "app/window/hosts/server_host.h"
#include "uikit/app.h"

namespace quillon::app::places {
struct PlacesRecord;
}  // namespace quillon::app::places
namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window as the drives and storage see it, for the length of one update of the
// window: callers of the storage make one from the window and its context.
namespace quillon::app::window::hosts {

class WindowStorageHost final : public places::storage::StorageHost {
public:
    WindowStorageHost(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) : w_(w), cx_(cx), servers_(w, cx) {}

    uikit::App& app() override;
    places::storage::StorageRecord& storage() override;
    scan::TabHost& tabs() override;
    const settings::CopyCatalog& catalog() override;
    const std::map<std::string, std::string>& aliases() override;
    void notify() override;
    void redraw() override;
    void keep_echo(bool keep) override;
    bool dialog_shown() override;
    void show_prompt(places::storage::UnlockDisk prompt) override;
    void focus_file_list(uikit::Window& window) override;
    places::network::ServerHost& servers() override;
    places::storage::StorageLink link() override;

private:
    QuillonWindow& w_;
    uikit::Ctx<QuillonWindow>& cx_;
    WindowServerHost servers_;
};

// What a storage hand-back does beside changing the storage, inside an update of the
// window's places record: the record's notify, and its storage events.
class RecordStorageUpdate final : public places::storage::StorageUpdate {
public:
    explicit RecordStorageUpdate(uikit::Ctx<places::PlacesRecord>& cx) : cx_(cx) {}

    void notify() override;
    void emit(places::storage::StorageEvent event) override;

private:
    uikit::Ctx<places::PlacesRecord>& cx_;
};

}  // namespace quillon::app::window::hosts
