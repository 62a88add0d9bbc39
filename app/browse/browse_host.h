#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/browse/pane.h"
#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "app/startup/perf/perf.h"
#include "linux/exec.h"
#include "uikit/app.h"
#include "uikit/base/geometry.h"

namespace quillon::app::settings {
struct EffectiveBindings;
}  // namespace quillon::app::settings

namespace quillon::app::settings::tour {
enum class TourAction : std::uint8_t;
enum class Tip : std::uint8_t;
}  // namespace quillon::app::settings::tour

namespace quillon::app::search {
class SearchHost;
}  // namespace quillon::app::search

namespace quillon::app::browse::outline {
class OutlineHost;
}  // namespace quillon::app::browse::outline
namespace quillon::app::menus {
struct OverlayMenu;
struct OverlayMenuItem;
}  // namespace quillon::app::menus

// The window as the file lists see it: their own record, the tabs and panes, the view
// mode, the texts and settings, and the services of the window's other parts and of the
// other areas they call. The main window gives one for the length of an update
// (app/window/hosts/browse_host.h); the file lists never see the window itself.
namespace quillon::app::browse {

struct BrowseRecord;
class BrowseHost;

// A weak way back to the file lists' record, kept by their tasks across their awaits.
// What a hand-back needs of the window beyond the record it asks for with a
// `BrowseEvent` (app/browse/browse_events.h) emitted from the update.
class BrowseLink {
public:
    BrowseLink() = default;
    BrowseLink(uikit::App& app, uikit::WeakHandle<BrowseRecord> record) : app_(&app), record_(std::move(record)) {}

    bool is_valid() const { return app_ != nullptr; }
    uikit::App& app() const { return *app_; }
    // Runs `fn(record, cx)` in an update of the record while it lives; `cx.notify()` redraws
    // the window that shows it. Answers whether it ran.
    template <typename F>
    bool update(F&& fn) const {
        return app_ && uikit::AsyncCtx(*app_).update(record_, std::forward<F>(fn)).has_value();
    }

private:
    uikit::App* app_ = nullptr;
    uikit::WeakHandle<BrowseRecord> record_;
};

class BrowseHost {
public:
    virtual ~BrowseHost() = default;

    // ---- What the window holds for the file lists.
    // The area's own record: the quick view, the info card, virtual views, folder sizes,
    // thumbnails, the rows' marks and what the lists ask of the search.
    virtual BrowseRecord& record() = 0;
    // The tabs, the active one in place, with the home folder, the view options, the
    // result line and the redraw flag.
    virtual scan::TabHost& tabs() = 0;
    // The panes with their tabs, and the index of the focused one.
    virtual std::vector<Pane>& panes() = 0;
    virtual std::size_t& focused_pane() = 0;
    virtual settings::ViewMode view_mode() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    virtual const settings::Settings& settings() = 0;
    // The way back for the work that outlives this update.
    virtual BrowseLink link() = 0;
    // The loop the window runs on.
    virtual uikit::App& app() = 0;
    // The search's and the outline's hosts of the same window, for the steps of a listing
    // that hand on to them.
    virtual search::SearchHost& search_host() = 0;
    virtual outline::OutlineHost& outline_host() = 0;

    // ---- The window and the other areas, as the file lists call them.
    // The measuring harness's record while a scripted run measures the window; none
    // otherwise.
    virtual startup::perf::PerfStats* perf() = 0;
    // Keeps the folder-sizes setting in the window's settings record; saving it is the
    // caller's.
    virtual void keep_folder_sizes_setting(bool enabled) = 0;
    // Asks for the sharing marks of `folders` (the network share list at most once a
    // minute, cloud folders' answers once each).
    virtual void request_shared_marks(std::span<const std::filesystem::path> folders) = 0;
    // Starts the repository marks of those of `folders` not checked before.
    virtual void request_repository_marks(std::vector<std::filesystem::path> folders) = 0;
    // Loads the tags of `paths` for their rows.
    virtual void load_tags(std::vector<std::filesystem::path> paths) = 0;
    // Whether the quick view shows an item, and closing it (the item, what was loaded for
    // it and the preview key's marks dropped).
    virtual bool quick_view_open() = 0;
    virtual void close_quick_view() = 0;
    // Whether the results area replaces the file list (app/browse/search_shown.h).
    virtual bool search_shown() = 0;
    // The selected names of the active tab joined onto its folder, in selection order.
    virtual std::vector<std::filesystem::path> selected_paths() = 0;
    // Drops the status bar's mark of the crumb under the pointer.
    virtual void clear_crumb_hover() = 0;

    // ---- Shorthands.
    scan::TabState& tab() { return tabs().tab; }
    // Asks for a redraw of the window at the end of the update.
    void redraw() { tabs().redraw(); }

    // ---- tabs: what the tabs and panes ask of the window and the other areas.
    // The key bindings as they stand, for texts that name a key.
    virtual const settings::EffectiveBindings& key_bindings() = 0;
    // The first pane's share of the panes' width.
    virtual float& split_share() = 0;
    // Ends the tab's terminal panel; dropping its session ends its shell.
    virtual void end_terminal(std::uint64_t tab_id) = 0;
    // While a command runs in the tab's terminal, asks in the dialog slot before the tab
    // closes; answers whether it asked.
    virtual bool ask_before_closing_busy_tab(std::uint64_t tab_id) = 0;
    // While a command runs in a terminal of one of the tabs, asks in the dialog slot before
    // the split closes with them; answers whether it asked.
    virtual bool ask_before_closing_busy_split(std::span<const std::uint64_t> tab_ids) = 0;
    // Tells the tour the user did `action`.
    virtual void note_tour_action(settings::tour::TourAction action) = 0;
    // Marks the one-time tip `tip` as seen.
    virtual void mark_tip_seen(settings::tour::Tip tip) = 0;

    // ---- folder menu and search: what the list's context menus and the crumbs' menu read of
    // the window and the other areas, and the popup slot they open in.
    // The code editor the editor entry opens items in; none when none is installed.
    virtual std::optional<quillon_linux::CodeEditor> code_editor() = 0;
    // Whether the assistant is on, so that its entry is offered.
    virtual bool assistant_on() = 0;
    // Whether the active tab's folder lies inside one of the connected-storage folders.
    virtual bool in_connected_storage() = 0;
    // The mount points of the volumes the user can eject.
    virtual std::vector<std::filesystem::path> ejectable_mount_points() = 0;
    // The Properties entry of the item at `target`.
    virtual menus::OverlayMenuItem properties_entry(const std::filesystem::path& target, bool is_file) = 0;
    // The items' menu for `target`, an item of the active tab, once the caller made the
    // selection of `selection_count` items.
    virtual std::vector<menus::OverlayMenuItem> item_menu_rows(const std::filesystem::path& target,
                                                               std::size_t selection_count, bool alt) = 0;
    // Where later menus (the rows' submenus, the Open With lists) open from.
    virtual void set_menu_anchor(uikit::Point<float> anchor) = 0;
    // Shows `menu` as the popup, not as a row's submenu, in place of whatever the dialog slot
    // held.
    virtual void open_menu(menus::OverlayMenu menu) = 0;
    // The popup menu the dialog slot holds; null when it holds anything else.
    virtual menus::OverlayMenu* shown_menu() = 0;
};

}  // namespace quillon::app::browse
