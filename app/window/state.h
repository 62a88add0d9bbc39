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
#include "app/browse/info_card_record.h"
#include "app/browse/quick_view_record.h"
#include "app/browse/row_data.h"
#include "app/browse/tabs.h"
#include "app/browse/thumbnails/thumbnail_cache.h"
#include "app/browse/virtual_views/virtual_views.h"
#include "app/desktop/desktop_record.h"
#include "app/desktop/terminal_panel_record.h"
#include "app/files/conflicts.h"
#include "app/files/copy_list_record.h"
#include "app/files/drag_record.h"
#include "app/files/file_ops.h"
#include "app/files/jobs.h"
#include "app/files/jobs_list_record.h"
#include "app/files/trash_record.h"
#include "app/places/git_record.h"
#include "app/places/pins.h"
#include "app/places/sidebar_record.h"
#include "app/places/storage/storage_record.h"
#include "app/scan/tab_host.h"
#include "app/search/search_field_record.h"
#include "app/settings/copy.h"
#include "app/settings/keybindings.h"
#include "app/settings/session.h"
#include "app/settings/settings.h"
#include "app/settings/settings_page_record.h"
#include "app/settings/tour.h"
#include "app/startup/perf/perf.h"
#include "app/startup/start_paths.h"
#include "app/window/assistant/assistant.h"
#include "app/window/caret_record.h"
#include "app/window/dialog_slot.h"
#include "app/window/footer_record.h"
#include "app/window/icon_preparation.h"
#include "app/window/menu_record.h"
#include "app/window/palette_memory.h"
#include "app/window/swipe.h"
#include "app/window/title_bar_record.h"
#include "core/categories.h"
#include "uikit/app.h"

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

    // ---- Tabs and panes (the tabs themselves are TabHost's `tab` and `other_tabs`; the
    // operations are app/browse/tabs.h's). Every open tab id stands in one pane once; the
    // current tab is the focused pane's shown tab; a pane is never empty.
    std::vector<browse::Pane> panes;
    std::size_t focused_pane = 0;
    float split_share = 0.5f;  // the left pane's share of the width, kept while one pane shows
    // The virtual view a tab shows over its folder, by tab id.
    std::map<std::uint64_t, browse::VirtualView> virtual_views;
    // How far each tab's virtual view has gathered its rows, and its tasks, by tab id.
    std::map<std::uint64_t, browse::virtual_views::VirtualViewFields> virtual_view_fields;
    UtcOffset utc_offset;

    // ---- Settings and files. The result line is TabHost's `status_message`.
    settings::Settings settings;
    std::optional<std::filesystem::path> settings_path;
    settings::Theme theme = settings::Theme::light;
    settings::ViewMode view_mode = settings::ViewMode::details;
    // Raised by drags that change a saved size (the sidebar, a column, the terminal panel):
    // the settings are written once when the pointer is released, not on every move.
    bool settings_save_pending = false;

    // ---- Each area's own record of what it shows and what its work reports.
    search::SearchFieldRecord search_field;
    settings::SettingsPageRecord settings_page;
    TitleBarRecord title_bar;
    MenuRecord menu;
    FooterRecord footer;
    CaretRecord caret;
    PaletteMemory palette_memory;
    browse::QuickViewRecord quick_view;
    browse::InfoCardRecord info_card;
    files::JobsListRecord jobs_list;
    files::CopyListRecord copy_list;
    files::DragRecord drag;
    files::TrashRecord trash;
    places::SidebarRecord sidebar;
    places::GitRecord git;
    places::storage::StorageRecord storage;
    desktop::DesktopRecord desktop;
    desktop::TerminalPanelRecord terminal_panel;
    // The assistant: the window's hub, its status as the window last copied it, the
    // panel beside the file lists and the assistant's hand-offs to the next frame.
    assistant::AssistantRecord assistant;

    // ---- Dialogs and overlays.
    window::Modal modal;
    std::uint64_t dialog_press_serial = 0;  // the slot's serial when the last dialog button was pressed
    // One-shot: the next frame gives the keyboard to the open dialog's input.
    bool focus_dialog_once = false;
    // Name conflicts: the questions of every transfer of the window, oldest first, waiting
    // for the dialog slot.
    std::deque<files::ConflictRequest> pending_conflicts;
    // The guided tour; made once the window is in place, since it calls back into it.
    std::unique_ptr<settings::GuidedTour> tour;
    // The one-time tips shown already (state.toml's `first_use`); shown through mark_tip_seen.
    settings::TipMemory tips{{}, std::nullopt, {}};
    // Where the elements the guided tour points at were laid out in this frame, by their
    // fixed key texts; emptied at the start of every render, refilled during its layout.
    std::unordered_map<std::string_view, uikit::Bounds<float>> tour_anchors;
    // Whether state.toml records the main tour as finished; read at opening.
    bool tour_finished = false;

    // ---- The file lists' caches.
    IconImages icons;
    // Measured folder sizes, the folders waiting for one and each tab's request token.
    browse::folder_sizes::FolderSizeState folder_size_state;
    // Pictures' thumbnails and sizes and folders' item counts, by full path.
    browse::thumbnails::ThumbnailCache thumbnail_cache;
    // The marks, tags, cut items and highlights the file list's rows read.
    browse::RowData row_data;
    // What undo and redo take back and do again.
    files::UndoHistory undo_history;
    // The measuring harness's record while a scripted run measures this window.
    std::optional<startup::perf::PerfStats> perf;

    // ---- Focus and the window's timed states.
    uikit::FocusHandle focus;
    // The window's subscriptions to its title-bar search field and settings filter field.
    std::array<uikit::Subscription, 2> input_subscriptions;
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
    // The control flashing now, read by the controls that show it.
    FlashRecord flash;
    // When the window started opening, on the loop's clock.
    uikit::TimePoint opened_at{};
    // The window's own entity, for work started where no window context is at hand (job
    // endings, background tasks).
    uikit::WeakHandle<QuillonWindow> weak_self;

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
