#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/places/dialogs.h"
#include "app/scan/fwd.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/settings_types.h"
#include "core/variant_kinds.h"
#include "uikit/element/element.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

// The window as the places see it: their own record, the tabs with the result line, the
// texts, keys and settings, the dialog slot for the dialogs this area owns, and the
// services of the window and the other areas they call. The main window gives one for
// the length of an update (app/window/hosts/places_host.h); the places never see the
// window itself.
namespace quillon::app::places {

struct PathDetails;
struct PlacesRecord;
struct ExportReady;
struct Pin;
struct TagOutcome;
namespace network {
struct VirtualView;
}  // namespace network
using network::VirtualView;
struct WorkspaceList;
class PlacesHost;

// The dialogs of the places, as the window's dialog slot holds them.
using PlacesDialog =
    std::variant<TagPicker, RenameTag, NewWorkspace, TrashWorkspaceItems, DeleteWorkspace, WorkspaceManager, CloudOnly>;

template <typename T>
concept PlacesDialogKind = is_alternative_v<T, PlacesDialog>;

// The slot's value when it holds one of this area's dialogs: a pointer to it, else nothing.
using OpenPlacesDialog = AlternativePointer<PlacesDialog>;

// A weak way back to the window and its places record, kept by the places' tasks across
// their awaits and by the listeners of their elements.
class PlacesLink {
public:
    using RunIn = std::function<bool(uikit::Window&, const std::function<void(PlacesHost&)>&)>;

    PlacesLink() = default;
    PlacesLink(scan::HostLink tabs, std::shared_ptr<const RunIn> run_in, uikit::WeakHandle<PlacesRecord> record = {})
        : tabs_(std::move(tabs)), run_in_(std::move(run_in)), record_(std::move(record)) {}

    bool is_valid() const { return tabs_.is_valid() && run_in_ != nullptr; }
    uikit::App& app() const { return tabs_.app(); }
    // The tab link of the same window, for the scan's tasks.
    const scan::HostLink& tabs() const { return tabs_; }
    // Runs `fn` on the window's host while the window lives, inside an update, the host
    // drawing in `window`: the way of the places' listeners, which notify the window
    // themselves. Answers whether it ran.
    bool run_in(uikit::Window& window, const std::function<void(PlacesHost&)>& fn) const {
        return run_in_ && (*run_in_)(window, fn);
    }
    // Runs `fn(PlacesRecord&, uikit::Ctx<PlacesRecord>&)` in an update of the window's
    // places record while it lives: the way of the places' background hand-backs, which
    // change the record there and ask the window for the rest by the record's events
    // (app/places/places_events.h). The listeners' link holds no record and runs nothing.
    // Answers whether it ran.
    template <typename F>
    bool update(F&& fn) const {
        return tabs_.is_valid() && uikit::AsyncCtx(tabs_.app()).update(record_, std::forward<F>(fn)).has_value();
    }

private:
    scan::HostLink tabs_;
    std::shared_ptr<const RunIn> run_in_;
    uikit::WeakHandle<PlacesRecord> record_;
};

// A listener for the places' elements that runs `fn(PlacesHost&, const Event&, EventCx&)`
// on the window's host while the window lives.
template <typename F>
auto places_listener(const PlacesLink& link, F fn) {
    return [link, fn = std::move(fn)](const auto& event, uikit::EventCx& ecx) mutable {
        link.run_in(ecx.window(), [&](PlacesHost& host) { fn(host, event, ecx); });
    };
}
// The same for drops: runs `fn(PlacesHost&, const Payload&, Modifiers, EventCx&)` with the
// dropped payload and the keys held at the drop.
template <typename F>
auto places_drop_listener(const PlacesLink& link, F fn) {
    return [link, fn = std::move(fn)](const auto& payload, uikit::Modifiers held, uikit::EventCx& ecx) mutable {
        link.run_in(ecx.window(), [&](PlacesHost& host) { fn(host, payload, held, ecx); });
    };
}

class PlacesHost {
public:
    virtual ~PlacesHost() = default;

    // ---- What the window holds for the places.
    // The area's own record: the sidebar, git status, drives and storage, the tag cache
    // and the share state.
    virtual PlacesRecord& record() = 0;
    // The tabs, the active one in place, with the home folder, the result line and the
    // redraw flag.
    virtual scan::TabHost& tabs() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    virtual const settings::Settings& settings() = 0;
    // The keys in effect, for the texts that name them.
    virtual const settings::EffectiveBindings& bindings() = 0;
    // The way back for the work that outlives this update.
    virtual PlacesLink link() = 0;
    // The loop the window runs on.
    virtual uikit::App& app() = 0;
    // Tells the window it changed, now.
    virtual void notify() = 0;

    // ---- The dialog slot, for this area's dialogs.
    // The dialog the slot holds when it is one of this area's.
    virtual OpenPlacesDialog open_dialog() = 0;
    // Puts `dialog` in the slot in place of whatever it held.
    virtual void show_dialog(PlacesDialog dialog) = 0;
    // The serial of what the slot holds now (every store and clear takes a new one).
    virtual std::uint64_t dialog_serial() = 0;
    // Whether the slot is empty, and whether it holds a dialog (not a popup menu).
    virtual bool slot_empty() = 0;
    virtual bool slot_holds_dialog() = 0;
    // Empties the slot.
    virtual void clear_dialog() = 0;
    // Moves this area's dialog out of the slot and leaves it empty; nothing, and the slot
    // unchanged, when it holds anything else.
    virtual std::optional<PlacesDialog> take_dialog() = 0;

    // ---- What the places need of the window and the other areas.
    // The selected paths of the active tab, in the list's order.
    virtual std::vector<std::filesystem::path> selected_paths() = 0;
    // Every main window of the process is redrawn, this one included (they show one pin
    // list).
    virtual void redraw_main_windows() = 0;
    // The dock menu is built again from the settings and the pins.
    virtual void rebuild_dock_menu() = 0;
    // The change just made to the pin list is recorded as the newest undo step, labelled
    // with the result line.
    virtual void record_pins_step(std::vector<Pin> before, std::vector<Pin> after) = 0;
    // Opens a file that is not a folder as opening its row in a list does.
    virtual void open_file(const std::filesystem::path& path) = 0;
    // Where the dragged pin would land, taken and cleared; none when no move marked it.
    virtual std::optional<scan::PinDropMark> take_pin_drop_mark() = 0;
    // The virtual view a tab shows, none when it shows a folder; the same to change in place.
    virtual const VirtualView* shown_view(std::uint64_t tab_id) = 0;
    virtual VirtualView* view_to_change(std::uint64_t tab_id) = 0;
    // Shows a virtual view in the active tab, or gathers its rows again when it is shown.
    virtual void reload_view(const VirtualView& view) = 0;
    // The items whose tags changed are recorded as the newest undo step, labelled with the
    // result line.
    virtual void record_tags_step(std::vector<TagOutcome> changed) = 0;
    // Applies `change` to the settings and writes them, with the window's live view values.
    virtual void save_settings(const std::function<void(settings::Settings&)>& change) = 0;
    // How a walk of the home folder reads an item's tag names, off the main thread.
    virtual std::function<std::vector<std::string>(const std::filesystem::path&)> tag_names_reader() = 0;
    // The change just made to a place's alias (none: no alias) is recorded as the newest
    // undo step, labelled with the result line.
    virtual void record_alias_step(std::filesystem::path place, std::optional<std::string> before,
                                   std::optional<std::string> after) = 0;
    // Opens an application, as the desktop launches it.
    virtual void launch(const std::filesystem::path& path) = 0;
    // Gives the keyboard back to the file list.
    virtual void focus_file_list(uikit::Window& window) = 0;
    // Queues the copy job of a workspace export whose folder is made.
    virtual void start_export_copy(ExportReady ready) = 0;
    // Calls `changed` in an update of the window each time the text field's text changes,
    // for as long as the subscription is kept.
    virtual uikit::Subscription on_field_changed(const uikit::Handle<ui::components::TextInput>& field,
                                                 std::function<void(PlacesHost&)> changed) = 0;

    // ---- Shorthands.
    scan::TabState& tab() { return tabs().tab; }
    // Replaces the result line.
    void echo(std::string text) { tabs().status_message = std::move(text); }
    const std::string& echo_line() { return tabs().status_message; }
    // Asks for a redraw of the window at the end of the update.
    void redraw() { tabs().redraw(); }
    // The open dialog of kind T, if the slot holds one.
    template <PlacesDialogKind T>
    T* dialog() {
        OpenPlacesDialog open = open_dialog();
        T** held = std::get_if<T*>(&open);
        return held ? *held : nullptr;
    }

    // ---- workspaces
    // The active tab leaves the virtual view it shows.
    virtual void leave_virtual_view() = 0;
    // Takes `view` as the one the tab shows, ahead of gathering its rows.
    virtual void set_view(std::uint64_t tab_id, const VirtualView& view) = 0;
    // The row the active tab's view selects once its rows are gathered again: `path`, else
    // the row at `index`.
    virtual void select_after_reload(std::filesystem::path path, std::size_t index) = 0;
    // What the active tab's view shows of its items beside their rows (a workspace's).
    virtual std::span<const PathDetails> shown_details() = 0;
    // The change just made to the workspace list, next ids included, is recorded as the
    // newest undo step, labelled with the result line.
    virtual void record_workspaces_step(WorkspaceList before, WorkspaceList after) = 0;
    // Items a workspace's entries stood for went to the trash, (old path, place in the
    // trash) each: the trash folders of other drives join those the trash status counts,
    // the move is recorded as the newest undo step (none for no items) and the trash
    // status is read again.
    virtual void items_trashed(std::vector<std::pair<std::filesystem::path, std::filesystem::path>> moved) = 0;
    // Runs `fn` on the host of every other main window of the process, each in an update
    // of its own window.
    virtual void each_other_main_window(const std::function<void(PlacesHost&)>& fn) = 0;
    // The settings page gives way to the file list.
    virtual void close_settings() = 0;
    // The tip on workspaces counts as seen, as it does once the first one is made.
    virtual void mark_workspace_tip_seen() = 0;

    // ---- workspace manager: the items it shows in their folders and the scrolling it
    // keeps to itself.
    // Shows `path` selected in its folder in the active tab, going there first.
    virtual void reveal_in_folder(const std::filesystem::path& path) = 0;
    // The scrolling at hand is an inner area's: the window's swipe does not turn it into
    // back or forward.
    virtual void block_swipe() = 0;
};

}  // namespace quillon::app::places
