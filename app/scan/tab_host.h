#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/scan/tab.h"
#include "core/channel.h"
#include "fs/scan.h"
#include "uikit/app.h"

// The window as navigation and the scan tasks see it: the tab states, the few window
// values they read and write, and the services of the window's other parts that they
// call. The main window implements it; tests implement it with a recording host.
namespace quillon::app::scan {

class TabHost;

// A weak way back to the window, kept by foreground tasks across their awaits.
class HostLink {
public:
    using Run = std::function<bool(const std::function<void(TabHost&)>&)>;

    HostLink() = default;
    HostLink(uikit::App* app, std::shared_ptr<const Run> run) : app_(app), run_(std::move(run)) {}

    // The link of a window entity of type T, which derives from TabHost. A run that asks
    // for a redraw notifies the entity.
    template <typename T>
    static HostLink of(uikit::App& app, uikit::WeakHandle<T> weak);

    uikit::App& app() const { return *app_; }
    bool is_valid() const { return app_ != nullptr; }
    // Runs `fn` on the window while it lives; answers whether it ran.
    bool with(const std::function<void(TabHost&)>& fn) const { return run_ && (*run_)(fn); }

private:
    uikit::App* app_ = nullptr;
    std::shared_ptr<const Run> run_;
};

// Where a tab task's operation ended up.
enum class TabReach : std::uint8_t { ran, tab_closed, window_gone };

// The window's values and services that navigation and the scan hand-back use.
class TabHost {
public:
    virtual ~TabHost() = default;
    TabHost() = default;
    TabHost(TabHost&&) = default;
    TabHost& operator=(TabHost&&) = default;

    // Tabs: the active one in place, the others stored.
    TabState tab;
    std::vector<TabState> other_tabs;

    // Window values.
    HostLink self;
    ListingCache listing_cache;
    settings::ViewOptions view_options;
    settings::HiddenMode hidden = settings::HiddenMode::hide;
    std::filesystem::path home;
    bool settings_open = false;
    bool folder_sizes = false;
    std::string status_message;
    // The pause flag for background work; clearing it wakes the waiters.
    bool background_paused = false;
    std::vector<Sender<bool>> pause_waiters;

    ListingOptions listing_options() const { return {view_options, hidden}; }

    void set_background_paused(bool paused) {
        background_paused = paused;
        if (!paused) pause_waiters.clear();
    }

    // Redraws: counted, and taken by the host link to notify the window entity.
    void redraw() {
        ++redraw_count;
        redraw_pending = true;
    }
    bool take_redraw() { return std::exchange(redraw_pending, false); }
    std::uint64_t redraw_count = 0;
    bool redraw_pending = false;

    // The text of a catalogue key of section "errors".
    virtual std::string error_text(std::string_view key) = 0;
    // Starts the reader of a folder; replaceable so that tests can feed messages.
    virtual fs::ScanHandle spawn_reader(std::filesystem::path folder, std::uint64_t generation) {
        return fs::spawn_scan_threads(std::move(folder), generation);
    }

    // Services of the rest of the window, each acting on the tab in the active place.
    virtual void tour_note_went_back() = 0;
    // Leaves a virtual view shown over the tab; answers whether one was shown.
    virtual bool leave_virtual_view() = 0;
    virtual void close_outline() = 0;
    virtual void reload_outline() = 0;
    virtual void reset_listing() = 0;
    virtual void reset_scroll() = 0;
    virtual void scroll_to_row(std::size_t row) = 0;
    // Ends the tab's search and empties the search field.
    virtual void leave_search() = 0;
    // Cancels a running search of the tab.
    virtual void cancel_search() = 0;
    // Empties the per-item caches of the rows, the tag cache included.
    virtual void clear_row_caches() = 0;
    virtual bool has_thumbnail(const std::filesystem::path& item) = 0;
    virtual void forget_folder_thumbnails(const std::filesystem::path& folder) = 0;
    // Folder sizes: cancels the tab's count in progress; collects the paths below a folder;
    // the counted sizes of the folders directly inside a folder, by name.
    virtual void renew_size_token() = 0;
    virtual void collect_children_in(const std::filesystem::path& folder) = 0;
    virtual std::vector<std::pair<std::string, std::uint64_t>> counted_sizes_in(
        const std::filesystem::path& folder) = 0;
    virtual void refresh_git_status() = 0;
    virtual bool is_focused_tab() = 0;
    virtual std::filesystem::path trash_files_dir() = 0;
    // Mount points of the window's volume list that are network shares.
    virtual std::vector<std::filesystem::path> network_share_mounts() = 0;
    // The tab folder's name with its drive label, for messages.
    virtual std::string folder_display_name() = 0;
    virtual std::int32_t utc_offset_seconds() = 0;
    // Takes a listing from the sort worker into the tab.
    virtual void take_sorted_listing(SortedListing listing) = 0;
    // A re-sort request went to the active tab's sort worker.
    virtual void note_resort_sent() {}
};

template <typename T>
HostLink HostLink::of(uikit::App& app, uikit::WeakHandle<T> weak) {
    uikit::App* owner = &app;
    auto run = std::make_shared<const Run>([owner, weak](const std::function<void(TabHost&)>& fn) {
        auto strong = weak.upgrade();
        if (!strong) return false;
        owner->update(*strong, [&](T& host, uikit::Ctx<T>& cx) {
            fn(host);
            if (host.take_redraw()) cx.notify();
        });
        return true;
    });
    return HostLink(&app, std::move(run));
}

// Runs `op` on the tab with this id, swapped into the active place for the call when it
// is a stored tab. A closed tab or a window that is gone runs nothing.
TabReach update_tab(const HostLink& link, std::uint64_t tab_id, const std::function<void(TabHost&)>& op);
// The same on a host at hand.
TabReach update_tab(TabHost& host, std::uint64_t tab_id, const std::function<void(TabHost&)>& op);
// The same through a typed link of a window entity of type T, which derives from TabHost
// (the main window's, app/window/window_link.h): `op` is handed the entity itself.
template <template <typename> class Link, typename T, typename Op>
requires std::derived_from<T, TabHost> TabReach update_tab(const Link<T>& link, std::uint64_t tab_id, Op&& op) {
    TabReach reach = TabReach::window_gone;
    link.with([&](T& entity) {
        TabHost& host = entity;
        reach = update_tab(host, tab_id, [&](TabHost&) { op(entity); });
    });
    return reach;
}

}  // namespace quillon::app::scan
