#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/files/dialogs.h"
#include "app/files/job_host.h"
#include "app/places/virtual_view.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/settings_types.h"
#include "core/variant_kinds.h"
#include "uikit/app.h"
#include "uikit/entity/entity.h"
#include "uikit/fwd.h"

namespace quillon::app::places {
struct Pin;
struct TagCache;
struct WorkspaceList;
}  // namespace quillon::app::places

namespace quillon::app::desktop {
enum class AppKind : std::uint8_t;
}  // namespace quillon::app::desktop

namespace quillon::app::browse {
struct ClipboardItems;
}  // namespace quillon::app::browse

namespace quillon::app::settings::tour {
enum class TourAction : std::uint8_t;
enum class Tip : std::uint8_t;
}  // namespace quillon::app::settings::tour

// The window as the file operations see it: their own record, the tabs with the result
// line, the jobs machinery, the texts and settings, the dialog slot for the dialogs this
// area owns, and the services of the other areas they call. The main window gives one for
// the length of an update (app/window/hosts/files_host.h); the file operations never see
// the window itself.
namespace quillon::app::files {

struct FilesRecord;
class FilesHost;

// The dialogs of the file operations, as the window's dialog slot holds them.
using FilesDialog = std::variant<DeleteImmediately, DeleteFromTrash, TrashTooLong, TrashRefused, SecureErase,
                                 RunProgram, ConvertOptions, EditInfo, StripMetadata, Checksum, EmptyTrash,
                                 ArchivePassword, ArchiveIncomplete, ConflictPrompt, Compress, BatchRename>;

template <typename T>
concept FilesDialogKind = is_alternative_v<T, FilesDialog>;

// The slot's value when it holds one of this area's dialogs: a pointer to it, else nothing.
using OpenFilesDialog = AlternativePointer<FilesDialog>;

// A weak way back to the window and to the file operations' record, kept by their tasks
// and jobs across their awaits.
class FilesLink {
public:
    using Run = std::function<bool(const std::function<void(FilesHost&)>&)>;

    FilesLink() = default;
    FilesLink(scan::HostLink tabs, std::shared_ptr<const Run> run, uikit::WeakHandle<FilesRecord> record)
        : tabs_(std::move(tabs)), run_(std::move(run)), record_(std::move(record)) {}

    bool is_valid() const { return tabs_.is_valid() && run_ != nullptr; }
    uikit::App& app() const { return tabs_.app(); }
    // The tab link of the same window, for the scan's tasks.
    const scan::HostLink& tabs() const { return tabs_; }
    // Runs `fn` on the window's host while the window lives, inside an update; a run that
    // asked for a redraw or changed the jobs notifies the window. Answers whether it ran.
    bool with(const std::function<void(FilesHost&)>& fn) const { return run_ && (*run_)(fn); }
    // Runs `fn(FilesRecord&, uikit::Ctx<FilesRecord>&)` on the file operations' record
    // inside an update of its entity while it lives: the way background work hands its
    // results back (app/files/files_events.h for what it asks of the window). Answers
    // whether it ran. The record is complete where it is called (app/files/files_record.h).
    template <typename F>
    bool update(F&& fn) const;

private:
    scan::HostLink tabs_;
    std::shared_ptr<const Run> run_;
    uikit::WeakHandle<FilesRecord> record_;
};

class FilesHost {
public:
    virtual ~FilesHost() = default;

    // ---- What the window holds for the file operations.
    // The area's own record: the jobs list, the copy list, drags, the trash, undo and the
    // waiting name conflicts.
    virtual FilesRecord& record() = 0;
    // The tabs, the active one in place, with the home folder, the result line and the
    // redraw flag.
    virtual scan::TabHost& tabs() = 0;
    // The jobs machinery.
    virtual JobHost& jobs() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    virtual const settings::Settings& settings() = 0;
    // The way back for the work that outlives this update.
    virtual FilesLink link() = 0;
    // The loop the window runs on.
    virtual uikit::App& app() = 0;

    // ---- The dialog slot, for this area's dialogs.
    // The dialog the slot holds when it is one of this area's.
    virtual OpenFilesDialog open_dialog() = 0;
    // Puts `dialog` in the slot in place of whatever it held.
    virtual void show_dialog(FilesDialog dialog) = 0;
    // The serial of what the slot holds now (every store and clear takes a new one).
    virtual std::uint64_t dialog_serial() = 0;
    // Whether the slot is empty, and whether it holds a dialog (not a popup menu).
    virtual bool slot_empty() = 0;
    virtual bool slot_holds_dialog() = 0;
    // Empties the slot.
    virtual void clear_dialog() = 0;
    // Moves this area's dialog out of the slot and leaves it empty; nothing, and the slot
    // unchanged, when it holds anything else.
    virtual std::optional<FilesDialog> take_dialog() = 0;

    // ---- transfers and drags: what the copy list, the drops and the transfers need of
    // the rest of the window.
    // Tells the tour the user did `action`.
    virtual void note_tour_action(settings::tour::TourAction action) = 0;
    // Marks the one-time tip `tip` as seen.
    virtual void mark_tip_seen(settings::tour::Tip tip) = 0;
    // Where the window keeps state.toml; none when it keeps none.
    virtual std::optional<std::filesystem::path> state_file() = 0;
    // The panes side by side, the focused one, and the id of the tab pane `pane` shows
    // (none for a pane that is not there or shows no tab).
    virtual std::size_t pane_count() = 0;
    virtual std::size_t focused_pane() = 0;
    virtual std::optional<std::uint64_t> pane_shown_tab(std::size_t pane) = 0;
    // What the window's clipboard holds.
    virtual std::optional<browse::ClipboardItems>& clipboard() = 0;
    // The virtual view tab `tab_id` shows in place of its folder, if any.
    virtual const places::VirtualView* virtual_view_of(std::uint64_t tab_id) = 0;
    // Adds the items to workspace `workspace_id`, with the result line saying so.
    virtual void add_to_workspace(std::uint64_t workspace_id, const std::vector<std::filesystem::path>& items) = 0;
    // Shows tab `tab_id` in its pane and focuses that pane.
    virtual void activate_tab(std::uint64_t tab_id) = 0;
    // The settings to change in place; the window saves them a moment later.
    virtual settings::Settings& settings_to_save() = 0;

    // ---- Shorthands.
    scan::TabState& tab() { return tabs().tab; }
    // Replaces the result line.
    void echo(std::string text) { tabs().status_message = std::move(text); }
    const std::string& echo_line() { return tabs().status_message; }
    // Asks for a redraw of the window at the end of the update.
    void redraw() { tabs().redraw(); }
    // The open dialog of kind T, if the slot holds one.
    template <FilesDialogKind T>
    T* dialog() {
        OpenFilesDialog open = open_dialog();
        T** held = std::get_if<T*>(&open);
        return held ? *held : nullptr;
    }

    // ---- trash and endings: what moving to the trash, emptying it, Secure Delete and
    // the endings of transfers, trash jobs and exports need of the rest of the window.
    // Gives the open dialog's input the keyboard at the next frame.
    virtual void focus_next_dialog() = 0;
    // Gives the keyboard back to the window's own focus in `window`.
    virtual void focus_window(uikit::Window& window) = 0;
    // Keeps the result line through the timed clearing while a progress message shows.
    virtual void keep_echo(bool keep) = 0;
    // Opens the delete-immediately question for the active tab's selection.
    virtual void ask_delete_immediately() = 0;
    // The selected names of the active tab joined onto its folder, in selection order.
    virtual std::vector<std::filesystem::path> selected_paths() = 0;
    // Whether the file list shows search results in place of the tab's folder.
    virtual bool search_active() = 0;
    // The ids of the tabs, the active one first, then the others pane by pane in tab order.
    virtual std::vector<std::uint64_t> tabs_in_pane_order() = 0;
    // Whether the tab of this id shows a virtual view in place of its folder.
    virtual bool shows_virtual_view(std::uint64_t tab_id) = 0;
    // Drops what the clipboard holds for pasting.
    virtual void forget_clipboard() = 0;
    // The key bindings as they stand, for texts that name a key.
    virtual const settings::EffectiveBindings& key_bindings() = 0;
    // Checks again whether the pinned items exist.
    virtual void check_pins() = 0;
    // Moves the window's record of tags from each old path to the new one.
    virtual void follow_moved_tags(std::span<const std::pair<std::filesystem::path, std::filesystem::path>> moved) = 0;
    // Counts again the folder sizes the last changes made stale.
    virtual void refresh_folder_sizes() = 0;

    // ---- checksums, info and undo: what the checksum and Edit Info dialogs and undo and
    // redo need of the rest of the window.
    // Undo's window half, each through the owner of the record, which saves it and
    // refreshes what shows it: a place's alias (none removes it), the pins, the
    // workspaces, one setting's value.
    virtual void set_place_alias(const std::filesystem::path& place, std::optional<std::string> alias) = 0;
    virtual void restore_pins(std::vector<places::Pin> pins) = 0;
    virtual void restore_workspaces(places::WorkspaceList workspaces) = 0;
    // Gathers the open workspace views' rows again, so they show which items are there.
    virtual void refresh_workspace_views() = 0;
    virtual void apply_setting(const settings::SettingChoice& value) = 0;
    // The tags the window shows for items.
    virtual places::TagCache& tag_cache() = 0;
    // The desktop's default application of a kind, as read now.
    virtual void set_system_default_app(desktop::AppKind kind, std::optional<std::filesystem::path> app) = 0;
    // Applies `change` to the settings and saves them.
    virtual void save_settings(const std::function<void(settings::Settings&)>& change) = 0;

    // ---- archives and conversions: opening items, the archive and conversion jobs and
    // their dialogs.
    // Shows `path` selected in its folder in the active tab, going there first.
    virtual void reveal_in_folder(const std::filesystem::path& path) = 0;
    // Selects the active tab's waiting items once they are listed.
    virtual void select_pending_items() = 0;
    // Opens the item with the application in the background.
    virtual void open_with_app(const std::filesystem::path& app, const std::filesystem::path& item) = 0;
    // Opens the item in the desktop's default application, in the background.
    virtual void open_in_default_app(const std::filesystem::path& path) = 0;
    // Runs the program at once, in the background.
    virtual void run_program(const std::filesystem::path& path) = 0;
    // Delete Immediately's removal of items (full paths) for good, for work on any thread:
    // answers the reason of each one that stayed.
    using RemoveForGood = std::function<std::vector<std::string>(const std::vector<std::filesystem::path>&)>;
    virtual RemoveForGood remove_for_good() = 0;

    // ---- renames and new items: what the renames and the new items need of the other areas.
    // Reads the outline's rows of `folder` again.
    virtual void refresh_outline_folder(const std::filesystem::path& folder) = 0;
    // The short acknowledgement on the control of this element id.
    virtual void flash_control(std::string_view id) = 0;
};

template <typename F>
bool FilesLink::update(F&& fn) const {
    return tabs_.is_valid() && uikit::AsyncCtx(tabs_.app()).update(record_, std::forward<F>(fn)).has_value();
}

// A listener for the file operations' elements that runs `fn(event, host)` on the window's
// host while the window lives: the window's own input on an element the area built, not
// work handed back. `Event` is the event the element reports.
template <typename Event, typename F>
auto files_listener(FilesLink link, F fn) {
    return [link = std::move(link), fn = std::move(fn)](const Event& event, uikit::EventCx&) mutable {
        (void)link.with([&](FilesHost& host) { fn(event, host); });
    };
}

// Runs `op` on the window's host with the tab of this id swapped into the active place
// for the call when it is a stored tab. A closed tab or a window that is gone runs nothing.
inline scan::TabReach update_tab(FilesHost& host, std::uint64_t tab_id, const std::function<void(FilesHost&)>& op) {
    return scan::update_tab(host.tabs(), tab_id, [&](scan::TabHost&) { op(host); });
}

}  // namespace quillon::app::files
