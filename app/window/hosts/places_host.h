#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/places/places_host.h"
#include "app/window/fwd.h"

// The main window as the places see it, for the length of one update of the window:
// callers of the places make one from the window, and from its context where they hold
// one.
namespace quillon::app::window::hosts {

class WindowPlacesHost final : public places::PlacesHost {
public:
    explicit WindowPlacesHost(QuillonWindow& w) : w_(w) {}
    WindowPlacesHost(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) : w_(w), cx_(&cx) {}

    // This host, for the rest of the expression that made it:
    // `places::pin_items(places_host(w, cx).ref(), paths)`.
    places::PlacesHost& ref() { return *this; }

    // The window behind this host, and its context when the host was made with one: the
    // window's own callbacks that the places run (their effects, the commands they guard)
    // reach the window through them.
    QuillonWindow& window() { return w_; }
    uikit::Ctx<QuillonWindow>* context() { return cx_; }

    places::PlacesRecord& record() override;
    scan::TabHost& tabs() override;
    const settings::CopyCatalog& catalog() override;
    const settings::Settings& settings() override;
    const settings::EffectiveBindings& bindings() override;
    places::PlacesLink link() override;
    uikit::App& app() override;
    void notify() override;

    places::OpenPlacesDialog open_dialog() override;
    void show_dialog(places::PlacesDialog dialog) override;
    std::uint64_t dialog_serial() override;
    bool slot_empty() override;
    bool slot_holds_dialog() override;
    void clear_dialog() override;
    std::optional<places::PlacesDialog> take_dialog() override;

    std::vector<std::filesystem::path> selected_paths() override;
    void redraw_main_windows() override;
    void rebuild_dock_menu() override;
    void record_pins_step(std::vector<places::Pin> before, std::vector<places::Pin> after) override;
    void open_file(const std::filesystem::path& path) override;
    std::optional<scan::PinDropMark> take_pin_drop_mark() override;
    const places::VirtualView* shown_view(std::uint64_t tab_id) override;
    places::VirtualView* view_to_change(std::uint64_t tab_id) override;
    void reload_view(const places::VirtualView& view) override;
    void record_tags_step(std::vector<places::TagOutcome> changed) override;
    void save_settings(const std::function<void(settings::Settings&)>& change) override;
    std::function<std::vector<std::string>(const std::filesystem::path&)> tag_names_reader() override;
    void record_alias_step(std::filesystem::path place, std::optional<std::string> before,
                           std::optional<std::string> after) override;
    void launch(const std::filesystem::path& path) override;
    void focus_file_list(uikit::Window& window) override;
    void start_export_copy(places::ExportReady ready) override;
    uikit::Subscription on_field_changed(const uikit::Handle<ui::components::TextInput>& field,
                                         std::function<void(places::PlacesHost&)> changed) override;

    // ---- workspaces
    void leave_virtual_view() override;
    void set_view(std::uint64_t tab_id, const places::VirtualView& view) override;
    void select_after_reload(std::filesystem::path path, std::size_t index) override;
    std::span<const places::PathDetails> shown_details() override;
    void record_workspaces_step(places::WorkspaceList before, places::WorkspaceList after) override;
    void items_trashed(std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved) override;
    void each_other_main_window(const std::function<void(places::PlacesHost&)>& fn) override;
    void close_settings() override;
    void mark_workspace_tip_seen() override;

    // ---- workspace manager: the items it shows in their folders and the scrolling it
    // keeps to itself.
    void reveal_in_folder(const std::filesystem::path& path) override;
    void block_swipe() override;

private:
    QuillonWindow& w_;
    // The window's context when the caller holds one: a notice then reaches the window at
    // once; without it, it waits for the update's end as a redraw.
    uikit::Ctx<QuillonWindow>* cx_ = nullptr;
};

// The window's host for the places, for the expression it is made in.
inline WindowPlacesHost places_host(QuillonWindow& w) {
    return WindowPlacesHost(w);
}
inline WindowPlacesHost places_host(QuillonWindow& w, uikit::Ctx<QuillonWindow>& cx) {
    return WindowPlacesHost(w, cx);
}

// The window's host behind a places host: every places host is one of these, made by the
// window for the places.
inline WindowPlacesHost& window_host(places::PlacesHost& host) {
    return static_cast<WindowPlacesHost&>(host);
}

// The way back to a window and its places record for the places' work, from a link to the
// window and the record's handle.
places::PlacesLink places_link(const WindowLink& window, uikit::WeakHandle<places::PlacesRecord> record);
// The same from the window's context, for the views that attach the places' listeners: it
// holds no record, and the work the listeners start goes through their host's link.
places::PlacesLink places_link(uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::hosts
