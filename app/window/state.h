#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/browse/browser.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/browse/info_card.h"
#include "app/browse/quick_view.h"
#include "app/browse/row_data.h"
#include "app/browse/tabs.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/desktop/open_with.h"
#include "app/desktop/tarnwel_presence.h"
#include "app/files/conflicts.h"
#include "app/files/copy_list.h"
#include "app/files/dnd.h"
#include "app/files/file_ops.h"
#include "app/files/jobs.h"
#include "app/places/git.h"
#include "app/places/pins.h"
#include "app/places/places.h"
#include "app/places/storage/drives.h"
#include "app/places/workspaces.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/session.h"
#include "app/settings/settings.h"
#include "app/settings/tour.h"
#include "app/startup/perf/perf.h"
#include "app/startup/start_paths.h"
#include "app/window/assistant/assistant.h"
#include "app/window/dialog_slot.h"
#include "app/window/icon_preparation.h"
#include "app/window/palette.h"
#include "app/window/result_bar.h"
#include "app/window/swipe.h"
#include "core/categories.h"
#include "linux/exec.h"
#include "linux/exec_requests.h"
#include "linux/fstab.h"
#include "uikit/app.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components
namespace quillon::fs {
class TrashFacility;
}  // namespace quillon::fs
namespace quillon::terminal {
class TerminalSession;
}  // namespace quillon::terminal
namespace quillon::app::desktop {
struct TerminalView;
}  // namespace quillon::app::desktop
namespace quillon::app::ai {
struct ChatView;
}  // namespace quillon::app::ai

// The main window's entity: everything one main window shows and everything its
// background work reports into. Built in a fixed order when a window opens; changed only
// on the main thread, each change ending with a redraw of the whole window.
namespace quillon::app::window {

// The catalogue texts the views read on every frame, looked up once at opening.
struct LabelCache {
    settings::CopySection kinds;                             // [kinds]
    std::array<std::string, kFileCategoryCount> categories;  // [categories], by category
    settings::CopySection groups;                            // [groups]
    settings::CopySection metadata;                          // [metadata]
    std::shared_ptr<const files::DragLabels> drag;           // [drag], shared by every items drag

    static LabelCache from(const settings::CopyCatalog& catalog);
};

// The local offset from UTC as three signed parts.
struct UtcOffset {
    std::int8_t hours = 0;
    std::int8_t minutes = 0;
    std::int8_t seconds = 0;

    std::int32_t total_seconds() const { return hours * 3600 + minutes * 60 + seconds; }
    bool operator==(const UtcOffset&) const = default;
};

// The offset of `seconds` east of UTC; zero when it is 26 hours or more either way.
UtcOffset utc_offset_from_seconds(std::int64_t seconds);
// The local offset now, through the C library; zero when the conversion fails.
UtcOffset local_utc_offset_now();

// Whether the other program's default is known: no 0, yes 1, not known yet 2.
inline constexpr std::uint8_t kDefaultManagerUnknown = 2;

class WindowTourHost;

// The short highlight of a control after its action: the control's element id, the
// flash's sequence number and its state (1 shown, 0 fading back, 2 no flash), and the
// source of sequence numbers, raised before each use (app/flash.h).
struct FlashRecord {
    std::string id;
    std::uint64_t sequence = 0;
    std::uint8_t state = 2;
    std::uint64_t counter = 0;
};

// The icon size card's last change of a view mode's preset, which slides the thumb of
// that mode's pills: the mode (kNoPillAnimation: no record), the preset index before and
// after the change, the change's generation, and when it was made on the loop's clock.
inline constexpr std::uint8_t kNoPillAnimation = 255;
struct IconPillAnimation {
    std::uint8_t from = 0;
    std::uint8_t to = 0;
    std::uint8_t mode = kNoPillAnimation;
    std::uint64_t generation = 0;
    uikit::TimePoint at{};
};

// A left press on the empty part of the title bar: when and where.
struct TitlePress {
    uikit::TimePoint time;
    uikit::Point<float> at;
};

// Space over the quick view, a tap or a hold: a tap opens it and leaves it open, a hold
// shows it only while Space is down.
struct SpacePeek {
    bool opened_by_space = false;  // the quick view was opened by Space and follows the cursor
    bool space_down = false;       // the press that opened it has not been released yet
    bool space_held = false;       // Space repeated while down: its release closes the view
};

// What the shortcut editor says under one row after a recording ended without storing:
// the keys belong to the system, they are not a key the bindings can take, or another
// action holds them (`other`) and the user settles it. Kept by the window, never saved.
struct ShortcutNotice {
    enum class Kind : std::uint8_t { none, reserved, conflict, unusable };
    Kind kind = Kind::none;
    std::string action;
    std::string keys;   // the recorded key string
    std::string other;  // a conflict's other action

    bool is_none() const { return kind == Kind::none; }
    friend bool operator==(const ShortcutNotice&, const ShortcutNotice&) = default;
};

// A tab's terminal: its shell, the view that shows it and how "cd here" quotes a folder
// for it (0xFF: a POSIX shell).
struct TabTerminal {
    std::shared_ptr<terminal::TerminalSession> session;
    uikit::Handle<desktop::TerminalView> view;
    std::uint8_t shell_kind = 0xFF;
};

// The terminal panel's open or collapse animation: when it started and for which tab.
struct TerminalAnimation {
    uikit::TimePoint start{};
    std::uint64_t tab = 0;
    bool opening = true;
};

// The keyboard focus stops of the status bar's items: the jobs chip and its stop button,
// the copy-list pill, the folded crumbs' "…" button and the crumbs by their number less 1.
struct FooterFocus {
    uikit::FocusHandle job_chip;
    uikit::FocusHandle job_stop;
    uikit::FocusHandle copy_list_pill;
    uikit::FocusHandle update_chip;
    uikit::FocusHandle crumb_more;
    std::vector<uikit::FocusHandle> crumbs;
};

// One item to open the rename review for, and the name proposed for it.
struct RenameReviewRequest {
    std::filesystem::path item;
    std::optional<std::string> proposed;
    friend bool operator==(const RenameReviewRequest&, const RenameReviewRequest&) = default;
};

class QuillonWindow final : public scan::TabHost, public files::JobHost {
public:
    // Builds the entity value: settings, catalogue, bindings, state.toml, session, probes,
    // icons and the first tab. Never fails: every load falls back to its empty value. The
    // first window of the process takes the start-up's record when its paths match.
    static QuillonWindow create(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx, startup::StartPaths paths);
    // The opening steps that need the entity in its place: the first listing, the session's
    // tabs, the background starts, the callbacks and the tour.
    void start(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx);

    // The frame: its housekeeping, then the root "quillon-window" with its regions and layers.
    uikit::Element render(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx);

    QuillonWindow(QuillonWindow&&) noexcept;
    QuillonWindow& operator=(QuillonWindow&&) noexcept;
    ~QuillonWindow() override;

    // ---- Text, labels and keys.
    settings::CopyCatalog catalog;
    LabelCache labels;
    settings::EffectiveBindings bindings;

    // ---- Search.
    // The title-bar search field; its text is the active tab's query.
    uikit::Handle<ui::components::TextInput> search_input;
    // The settings page's search field: its text is the page's query.
    uikit::Handle<ui::components::TextInput> settings_search;
    // The user opened the title-bar search field, which then takes the keyboard.
    bool search_field_active = false;
    // Written by the title bar on every frame: its width is below 900 px.
    bool title_bar_narrow = false;
    // The search box's last expanded state and how often it changed, which keys its width
    // animation.
    bool search_expanded_last = false;
    std::uint64_t search_width_toggles = 0;
    // The connected-storage folders (phones, cameras, online accounts): a search inside one
    // filters the open folder only. Written by the storage refresh, with its neighbours in
    // "Drives and storage" below.
    std::vector<places::storage::ConnectedStorage> connected_storage;

    // ---- Tabs and panes (the tabs themselves are TabHost's `tab` and `other_tabs`; the
    // operations are app/browse/tabs.h's). Every open tab id stands in one pane once; the
    // current tab is the focused pane's shown tab; a pane is never empty.
    std::vector<browse::Pane> panes;
    std::size_t focused_pane = 0;
    float split_share = 0.5f;  // the left pane's share of the width, kept while one pane shows
    // The folder row or tab chip under dragged items, and the one hovered long enough to
    // open (app/files/dnd.h).
    files::SpringState spring;
    // The folder row the pointer last moved inside.
    std::optional<std::filesystem::path> folder_under_pointer;
    // The virtual view a tab shows over its folder, by tab id.
    std::map<std::uint64_t, browse::VirtualView> virtual_views;
    // How far each tab's virtual view has gathered its rows, and its tasks, by tab id.
    std::map<std::uint64_t, browse::virtual_views::VirtualViewFields> virtual_view_fields;

    // ---- What was found installed.
    std::vector<quillon_linux::CodeEditor> code_editors;  // in probe order; the first is used
    std::vector<quillon_linux::TerminalApp> terminal_apps;
    bool share_senders_available = false;
    bool services_available = false;
    UtcOffset utc_offset;

    // ---- Settings and files. The result line is TabHost's `status_message`.
    settings::Settings settings;
    std::optional<std::filesystem::path> settings_path;
    settings::Theme theme = settings::Theme::light;
    settings::ViewMode view_mode = settings::ViewMode::details;
    std::uint8_t default_manager_state = kDefaultManagerUnknown;
    // The failure text of the last default-manager switch: the settings row shows it in
    // place of its note until the next successful switch or the next opening of the view.
    std::optional<std::string> default_manager_error;
    // Whether the sibling application is installed; none until the settings view probes.
    std::optional<desktop::TarnwelPresence> tarnwel_presence;
    // Raised by drags that change a saved size (the sidebar, a column, the terminal panel):
    // the settings are written once when the pointer is released, not on every move.
    bool settings_save_pending = false;
    // Shared with the settings page's render: the part of the page it is asked to bring
    // into view (4: the assistant's providers); empty when nothing is asked.
    std::shared_ptr<std::optional<std::uint8_t>> settings_section = std::make_shared<std::optional<std::uint8_t>>();

    // ---- Dialogs, menus and overlays.
    window::Modal modal;
    std::uint64_t dialog_press_serial = 0;  // the slot's serial when the last dialog button was pressed
    // The popup menu held in `modal`: where the next one opens, the main-menu row whose
    // command is building a submenu, and what the pointer did near the submenu.
    uikit::Point<float> menu_anchor;
    std::optional<std::size_t> menu_parent;
    std::uint64_t menu_generation = 0;  // raised by submenu requests and hovers beside one
    bool pointer_in_submenu = false;
    bool pointer_in_menu = false;
    bool menu_hovered = false;   // the pointer is over the popup menu or its submenu
    bool submenu_grace = false;  // the pointer left the submenu's row heading for it
    std::optional<uikit::Point<float>> last_pointer;
    std::optional<uikit::Bounds<float>> submenu_bounds;  // as drawn in the last frame
    bool jobs_list_just_closed = false;
    SpacePeek space_peek;
    // The info card (app/browse/info_card.h): the card; the file-list item under the pointer
    // and where the pointer entered it; the pending settle deadline; whether the info key is
    // held (without the other of Ctrl and Alt), the pointer is over the card, and the card
    // was pinned by Get Info.
    std::optional<browse::InfoCard> info_card;
    std::optional<std::filesystem::path> info_hover_path;
    uikit::Point<float> info_hover_anchor;
    std::optional<uikit::TimePoint> info_card_deadline;
    bool info_key_held = false;
    bool info_card_hovered = false;
    bool info_card_pinned = false;
    // The shortcut editor's action whose next key press is recorded, and its notice.
    std::optional<std::string> shortcut_editing;
    ShortcutNotice shortcut_notice;
    // The settings page's icon size card (app/ui/settings_view/icon_size_card.h): the view
    // mode its preview shows (none: the window's own), the preset change that slides a
    // thumb, and the keyboard focus of each mode's pill group, made at its first drawing.
    std::optional<settings::ViewMode> icon_preview_mode;
    IconPillAnimation icon_pill_animation;
    std::array<uikit::FocusHandle, 4> icon_size_focus;
    // The assistant: the window's hub and its status as the window last copied it.
    assistant::AssistantRecord assistant;
    // The assistant's panel beside the file lists: its chat view, made by the first
    // opening and kept for the window's life; whether it is shown and at its wide size;
    // the openings so far, which name its entrance animation; and the window's hold on
    // the view's events.
    std::optional<uikit::Handle<ai::ChatView>> ai_chat_view;
    bool ai_panel_open = false;
    bool ai_panel_expanded = false;
    std::uint64_t ai_panel_openings = 0;
    uikit::Subscription ai_chat_view_events;
    // The guided tour; made once the window is in place, since it calls back into it.
    std::unique_ptr<settings::GuidedTour> tour;
    // The one-time tips shown already (state.toml's `first_use`); shown through mark_tip_seen.
    settings::TipMemory tips{{}, std::nullopt, {}};

    // ---- Places, collections and their caches.
    std::vector<std::filesystem::path> copy_list;
    // The copy list's entries as the latest finished check found them (by path key), whether
    // its tray is shown, and the footer pill's pulse after an addition with the generation
    // of the newest pulse timer.
    files::CopyListStates copy_list_states;
    bool copy_list_open = false;
    bool copy_list_pulse = false;
    std::uint64_t copy_list_pulse_generation = 0;
    // The tray's rows scroll past its height.
    uikit::ScrollHandle copy_list_scroll;
    // The pins themselves are the process's one list (places::pin_store()).
    // Where a pin dragged over the pinned rows would land; none until the first move.
    std::optional<files::PinDropMark> pin_drop_mark;
    IconImages icons;
    // Measured folder sizes, the folders waiting for one and each tab's request token.
    browse::folder_sizes::FolderSizeState folder_size_state;
    // Pictures' thumbnails and sizes and folders' item counts, by full path.
    browse::thumbnails::ThumbnailCache thumbnail_cache;
    // The marks, tags, cut items and highlights the file list's rows read.
    browse::RowData row_data;
    // The measuring harness's record while a scripted run measures this window.
    std::optional<startup::perf::PerfStats> perf;
    // Where the elements the guided tour points at were laid out in this frame, by their
    // fixed key texts; emptied at the start of every render, refilled during its layout.
    std::unordered_map<std::string_view, uikit::Bounds<float>> tour_anchors;
    // The room the status bar's breadcrumbs had in the last frame; 0: not measured yet.
    float footer_crumbs_width = 0;
    // The status bar's crumb under the pointer, by its number in the row (from 1).
    std::optional<std::uint64_t> crumb_hover;
    // The status bar's keyboard focus stops, made on first use.
    FooterFocus footer_focus;
    // ---- The terminal panel (app/terminal_panel.h): each tab's terminal by tab id (dropping
    // an entry ends its shell), the tabs whose panel is shown and the one open or collapse
    // animation under way.
    std::map<std::uint64_t, TabTerminal> tab_terminals;
    std::set<std::uint64_t> open_terminals;
    std::optional<TerminalAnimation> terminal_animation;

    // ---- Drives and storage, written only by the storage refresh (app/storage/storage.h).
    std::vector<places::storage::DriveInfo> drives;
    std::vector<quillon_linux::DriveListEntry> mountable_drives;
    std::uint64_t storage_generation = 0;
    uikit::Task<void> storage_task;  // the running refresh; replacing it cancels the old one
    bool storage_pending = false;    // a refresh runs and nothing is known yet
    bool volumes_failed = false;
    bool connected_storage_failed = false;
    // Where discovery looks, taken from the process's default when the window opens.
    places::storage::StorageSources storage_sources;
    // The watches that start refreshes, living as long as the window; and how many
    // snapshots the mounted volumes watch has taken.
    std::vector<uikit::Task<void>> storage_watches;
    std::uint64_t volume_snapshots = 0;

    // ---- Mounts, ejects and server connections (app/storage/mount.h, app/network/servers.h).
    // The ids of mountable drives whose mount is running: one mount per entry at a time.
    std::set<std::string> mounts_in_flight;

    // The name field open on a sidebar entry (a place, drive, storage folder or pin).
    std::optional<places::PlaceRename> place_rename;

    // ---- The sidebar's frame-to-frame state. The mode switches since the window opened
    // (0 before the first; each one keys a new slide of the switch highlight) and the mode
    // before the last switch; the section list's scroll and the rail drawn over it.
    std::uint64_t switch_count = 0;
    settings::SidebarMode switch_previous_mode = settings::SidebarMode::places;
    uikit::ScrollHandle sidebar_scroll;
    uikit::ScrollbarRail sidebar_scrollbar;

    // ---- Workspaces. The list itself is the process's one (places::workspace_list()).
    // The sidebar's rename of a workspace row in progress.
    std::optional<places::WorkspaceRename> pending_workspace_rename;
    // The files folders of trashes other than the home trash that took items from this
    // window, each once, in the order first seen; the trash status reads them too.
    std::vector<std::filesystem::path> extra_trash_folders;
    // Where trash jobs move items: the user's trash when empty. Tests put one in front of
    // it to hold a job inside a batch.
    std::shared_ptr<fs::TrashFacility> trash_facility;
    // What undo and redo take back and do again.
    files::UndoHistory undo_history;

    // ---- Focus and the window's timed states.
    uikit::FocusHandle focus;
    // The settings page (app/ui/settings_view): shown in place of the panes is TabHost's
    // `settings_open`; whether it shows the shortcut editor instead of its sections; the
    // focus it takes when it opens; its body's scroll position, which stays while the page
    // is closed, and the rail drawn over it.
    bool shortcuts_editor_open = false;
    uikit::FocusHandle settings_focus;
    uikit::ScrollHandle settings_scroll_handle;
    uikit::ScrollbarRail settings_scrollbar;
    // A request to bring the page's Updates section to the top of its body: the frames it
    // still waits for the page's layout (0: none). The status bar's update chip sets 4.
    std::uint8_t reveal_updates_request = 0;
    // The same for the page's assistant section, first on the page; opening the page at
    // the assistant's settings sets 4.
    std::uint8_t reveal_ai_request = 0;
    // The window's subscriptions to its title-bar search field and settings filter field.
    std::array<uikit::Subscription, 2> input_subscriptions;
    bool caret_visible = true;
    bool caret_blinking = false;
    // One-shot: the next frame gives the keyboard to the open dialog's input.
    bool focus_dialog_once = false;
    // An items drag came within 2 px of the window's edge and was handed a pointer move
    // just outside it. Lowered when the pointer is over the main area again, when the
    // items are dropped on a folder row or a pane, and by the next press.
    bool drag_edge_mark = false;
    // The title last given to the platform window.
    std::string window_title;
    bool window_hidden = false;
    // Raised by a wheel over an element that scrolls sideways itself (the workspace
    // manager's strip): the file list's two-finger swipe then leaves the current scroll
    // gesture alone, so it never turns into back or forward.
    bool swipe_blocked = false;
    // The two-finger swipe under way; cut by pauses, since the platform reports no phases.
    SwipeState swipe;

    // Raised by every change of the window's bounds; a geometry save goes ahead only
    // while it still holds the value its change gave it.
    std::uint64_t bounds_generation = 0;

    // ---- The title bar's window drag: where a left press on its empty part began while a
    // move may still start, the previous such press for the double press (cleared by a
    // double press), and whether the last press completed one.
    std::optional<uikit::Point<float>> title_drag_origin;
    std::optional<TitlePress> last_title_press;
    bool title_double_click = false;
    // The control flashing now, read by the controls that show it.
    FlashRecord flash;

    // ---- The jobs list, the quick view and the frame's hand-offs.
    // Finished jobs whose problems the jobs list shows, and the focus stops of the
    // buttons of finished jobs still listed, by job id.
    std::set<std::uint64_t> expanded_problem_jobs;
    std::map<std::uint64_t, std::array<uikit::FocusHandle, 2>> outcome_focus;
    uikit::ScrollHandle jobs_list_scroll;
    // The item the quick view shows (none: closed), what was loaded for it, its size when
    // known, whether it is a folder and whether it was opened in the detailed form (by the
    // Properties command); the text preview's scroll and rail.
    std::optional<std::filesystem::path> quick_view_path;
    browse::QuickViewContent quick_view_content;
    std::optional<std::uint64_t> quick_view_size;
    bool quick_view_is_folder = false;
    bool quick_view_detailed = false;
    uikit::ScrollHandle quick_view_scroll;
    uikit::ScrollbarRail quick_view_rail;
    // A command the assistant left for the next frame to run; command byte kNoCommand: none.
    settings::BindingCode pending_action = settings::kNoCommand;
    // An item the assistant proposed renaming, with the proposed name (none: no proposal),
    // for the next frame to open the rename review of.
    std::optional<RenameReviewRequest> pending_rename_review;

    // ---- Name conflicts: the questions of every transfer of the window, oldest first,
    // waiting for the dialog slot.
    std::deque<files::ConflictRequest> pending_conflicts;

    // ---- The command palette's memory, kept while the window lives (app/palette.h): the
    // confirmed actions, newest first, and the subfolder listing path completion reads.
    std::vector<PaletteAction> palette_recent;
    std::filesystem::path palette_listed_folder;
    std::optional<std::filesystem::path> palette_requested_folder;
    std::shared_ptr<const std::vector<std::string>> palette_folder_names;

    // When the window started opening, on the loop's clock.
    uikit::TimePoint opened_at{};
    // Whether state.toml records the main tour as finished; read at opening.
    bool tour_finished = false;

    // ---- The Share and Services menus and application icons (app/desktop).
    // Raised by each asynchronous menu request: only the newest one fills its menu.
    std::uint64_t menu_request_counter = 0;
    // Application icons by desktop file path (no picture: the application has no usable
    // icon), the paths in the order they were first stored, and those being looked up.
    std::unordered_map<std::string, std::shared_ptr<const uikit::Image>> app_icons;
    std::deque<std::string> app_icon_order;
    std::unordered_set<std::string> app_icons_pending;

    // ---- Open With (app/desktop/open_with_window.h). The desktop's default application
    // per kind as last looked up (every opening of the settings page reads all eight
    // again), and the point where the
    // quick view asks the Open With popup of its item to open.
    std::map<desktop::AppKind, std::optional<std::filesystem::path>> system_default_apps;
    std::optional<std::pair<std::filesystem::path, uikit::Point<float>>> open_with_anchor;

    // ---- The trash (app/trash.h).
    // Whether the home trash or one of `extra_trash_folders` holds anything.
    bool trash_has_items = false;
    // The status bar's can while the trash is emptied: 0 idle, 1 emptying, 2 the check
    // mark comes in, 3 it leaves.
    std::uint8_t trash_can_phase = 0;
    // The watch of the home trash folder, which re-reads the status on every change.
    uikit::Task<void> trash_watch;
    // While set, the result line holds a progress message (emptying the trash, a mount, a
    // connection) that stays until its outcome replaces it: the timed clearing leaves it.
    bool echo_keep = false;
    // The status bar's memory of the result line and the status line's selection size
    // (app/ui/footer.h).
    ResultBar result_bar;
    // The window's own entity, for work started where no window context is at hand (job
    // endings, background tasks).
    uikit::WeakHandle<QuillonWindow> weak_self;

    // ---- Git status (app/places/git_status.h). The state of the active tab's folder and
    // the number of its newest read; whether inactive tabs' folders lie inside a working
    // copy (entries are only added).
    places::GitState git_state;
    std::uint64_t git_generation = 0;
    std::map<std::filesystem::path, bool> git_pill_cache;

    // The result line.
    const std::string& echo() const { return status_message; }
    // state.toml beside the settings file; none without a settings path.
    std::optional<std::filesystem::path> state_path() const;

    // ---- TabHost: the services navigation and the scan hand-back call.
    std::string error_text(std::string_view key) override;
    void tour_note_went_back() override;
    bool leave_virtual_view() override;
    void close_outline() override;
    void reload_outline() override;
    void reset_listing() override;
    void reset_scroll() override;
    void scroll_to_row(std::size_t row) override;
    void leave_search() override;
    void cancel_search() override;
    void clear_row_caches() override;
    bool has_thumbnail(const std::filesystem::path& item) override;
    void forget_folder_thumbnails(const std::filesystem::path& folder) override;
    void renew_size_token() override;
    void collect_children_in(const std::filesystem::path& folder) override;
    std::vector<std::pair<std::string, std::uint64_t>> counted_sizes_in(const std::filesystem::path& folder) override;
    void refresh_git_status() override;
    bool is_focused_tab() override;
    std::filesystem::path trash_files_dir() override;
    std::vector<std::filesystem::path> network_share_mounts() override;
    std::string folder_display_name() override;
    std::int32_t utc_offset_seconds() override;
    void start_search_engine(scan::SortedListing listing) override;
    void note_resort_sent() override;

    // ---- JobHost: the services the job machinery calls.
    void show_queued_tip() override;

private:
    QuillonWindow();
    friend class WindowTourHost;

    std::optional<std::filesystem::path> start_folder_;
    std::optional<settings::Session> session_;
    // What the start-up's sort warm-up prepared for the first tab, until start() uses it.
    std::optional<scan::WarmListing> warm_listing_;
    std::optional<uikit::Receiver<scan::SortedListing>> first_listings_;
    std::unique_ptr<WindowTourHost> tour_host_;
    bool discover_devices_ = true;
    bool check_default_manager_ = true;
};

// The name of a tab: the label of the virtual view it shows, else its folder's last name,
// else the folder as a whole ("/"); empty for an id no tab has.
std::string tab_title(const QuillonWindow& window, std::uint64_t tab_id);

}  // namespace quillon::app::window
