#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/pane.h"
#include "app/files/job_host.h"
#include "app/scan/tab_host.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/settings_types.h"
#include "app/settings/start_paths.h"
#include "app/window/fwd.h"
#include "app/window/label_cache.h"
#include "app/window/records_fwd.h"
#include "core/record_box.h"
#include "uikit/app.h"

// The main window's entity: everything one main window shows and everything its
// background work reports into. Built in a fixed order when a window opens; changed only
// on the main thread, each change ending with a redraw of the whole window.
namespace quillon::app::window {

class QuillonWindow final : public scan::TabHost, public files::JobOwner {
public:
    // Builds the entity value: settings, catalogue, bindings, state.toml, session, probes,
    // icons and the first tab. Never fails: every load falls back to its empty value. The
    // first window of the process takes the start-up's record when its paths match.
    static QuillonWindow create(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx, settings::StartPaths paths);
    // The opening steps that need the entity in its place: the first listing, the session's
    // tabs, the background starts, the callbacks and the tour.
    void start(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx);

    // The frame: its housekeeping, then the root "quillon-window" with its regions and layers.
    uikit::Element render(uikit::Window& window, uikit::Ctx<QuillonWindow>& cx);

    QuillonWindow(QuillonWindow&&) noexcept;
    QuillonWindow& operator=(QuillonWindow&&) noexcept;
    ~QuillonWindow() override;

    // ---- What is truly window-wide: the texts and keys, the settings record and theme,
    // the panes, the keyboard focus and the modal slot.
    settings::CopyCatalog catalog;
    LabelCache labels;
    settings::EffectiveBindings bindings;
    // The result line is TabHost's `status_message`.
    settings::Settings settings;
    std::optional<std::filesystem::path> settings_path;
    settings::Theme theme = settings::Theme::light;
    settings::ViewMode view_mode = settings::ViewMode::details;
    // The tabs themselves are TabHost's `tab` and `other_tabs`; the operations are
    // app/browse/tabs.h's. Every open tab id stands in one pane once; the current tab is
    // the focused pane's shown tab; a pane is never empty.
    std::vector<browse::Pane> panes;
    std::size_t focused_pane = 0;
    float split_share = 0.5f;  // the left pane's share of the width, kept while one pane shows
    uikit::FocusHandle focus;
    RecordBox<Modal> modal;  // the dialog slot (app/window/modal.h), read where it is used
    // The window's own entity, for work started where no window context is at hand (job
    // endings, background tasks).
    uikit::WeakHandle<QuillonWindow> weak_self;

    // ---- Each area's own record of what it shows and what its work reports. An owned one
    // is an entity of its own: its background work updates it, and the window hears its
    // changes and events (app/window/hosts/*_events.h).
    uikit::Owned<browse::BrowseRecord> browse;
    uikit::Owned<files::FilesRecord> files;
    uikit::Owned<places::PlacesRecord> places;
    RecordBox<desktop::DesktopRecord> desktop;
    RecordBox<search::SearchFieldRecord> search_field;
    RecordBox<settings::SettingsPageRecord> settings_page;
    RecordBox<settings::tour::TourRecord> tour;
    RecordBox<ChromeRecord> chrome;
    RecordBox<PlatformRecord> platform;
    // The assistant: the window's hub, its status as the window last copied it, the
    // panel beside the file lists and the assistant's hand-offs to the next frame.
    uikit::Owned<ai::AssistantRecord> assistant;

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
    void take_sorted_listing(scan::SortedListing listing) override;
    void note_resort_sent() override;

private:
    QuillonWindow();
    friend class WindowTourHost;

    // What the opening steps hold until start() has used it (app/window/state.cpp).
    struct Opening;
    std::unique_ptr<Opening> opening_;
};

// The name of a tab: the label of the virtual view it shows, else its folder's last name,
// else the folder as a whole ("/"); empty for an id no tab has.
std::string tab_title(const QuillonWindow& window, std::uint64_t tab_id);

}  // namespace quillon::app::window
