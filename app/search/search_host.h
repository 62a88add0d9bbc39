#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "app/scan/tab_host.h"
#include "app/settings/copy.h"
#include "app/settings/setting_words.h"
#include "app/startup/perf/perf.h"
#include "uikit/fwd.h"

// The window as the search sees it: the tabs, the search field, the few settings and
// window values the search reads and the services of the other areas it calls. The main
// window gives one for the length of an update (app/window/hosts/search_host.h); the search
// never sees the window itself.
namespace quillon::app::search {

struct SearchFieldRecord;
class SearchHost;

// A weak way back to the window, kept by the search's tasks across their awaits.
struct SearchLink {
    // The tab link of the same window: the loop.
    scan::HostLink tabs;
    // Runs `fn` on the window's search host while the window lives; a run that asked for
    // a redraw notifies the window. Answers whether it ran.
    std::function<bool(const std::function<void(SearchHost&)>&)> run;

    uikit::App& app() const { return tabs.app(); }
};

class SearchHost {
public:
    virtual ~SearchHost() = default;

    // The tabs, the active one in place, with the window values the search reads and
    // writes: the home folder, the hidden-items mode, the view options, the result line.
    virtual scan::TabHost& tabs() = 0;
    // The title bar's search field.
    virtual SearchFieldRecord& field() = 0;
    virtual const settings::CopyCatalog& catalog() = 0;
    // The scope setting, and saving a new one.
    virtual settings::SearchScope scope() = 0;
    virtual void save_scope(settings::SearchScope scope) = 0;
    // Whether the results area replaces the file list, whether the active tab shows a
    // virtual view, and whether its folder lies inside connected storage.
    virtual bool search_shown() = 0;
    virtual bool shows_virtual_view() = 0;
    virtual bool in_connected_storage() = 0;
    // The folders of the connected storage.
    virtual std::vector<std::filesystem::path> connected_storage() = 0;
    // The measuring harness's record while a scripted run measures the window; none
    // otherwise.
    virtual startup::perf::PerfStats* perf() = 0;
    // The shown rows changed under the outline.
    virtual void outline_rows_refreshed() = 0;
    // The quick view, when Space opened it, follows the focus to `item`.
    virtual void follow_quick_view(const std::filesystem::path& item) = 0;
    // The order the result rows are shown in, and the position of row `hit` among them.
    virtual std::vector<std::size_t> hit_order() = 0;
    virtual std::size_t hit_position(std::size_t hit) = 0;
    // Shows `path` selected in its folder.
    virtual void reveal_in_folder(const std::filesystem::path& path) = 0;
    // Gives the keyboard back to the file list.
    virtual void focus_file_list(uikit::Window& window) = 0;
    // The way back for the work that outlives this update.
    virtual SearchLink link() = 0;
};

// Runs `op` on the window's host with the tab of this id swapped into the active place
// for the call when it is a stored tab. A closed tab or a window that is gone runs nothing.
scan::TabReach update_tab(const SearchLink& link, std::uint64_t tab_id, const std::function<void(SearchHost&)>& op);

}  // namespace quillon::app::search
