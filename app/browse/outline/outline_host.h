#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/scan/tab_host.h"
#include "app/settings/setting_words.h"
#include "app/startup/perf/perf.h"

// The window as the outline sees it: the tabs, the few window values its operations read
// and the way back for its tasks. The main window gives one for the length of an update
// (app/window/panes/outline_host.h); the outline never sees the window itself.
namespace quillon::app::browse::outline {

class OutlineHost;

// A weak way back to the window, kept by the outline's tasks across their awaits.
struct OutlineLink {
    // The tab link of the same window: the loop, and the polling of network folders.
    scan::HostLink tabs;
    // Runs `fn` on the window's outline host while the window lives; a run that asked for
    // a redraw notifies the window. Answers whether it ran.
    std::function<bool(const std::function<void(OutlineHost&)>&)> run;

    uikit::App& app() const { return tabs.app(); }
};

class OutlineHost {
public:
    virtual ~OutlineHost() = default;

    // The tabs, the active one in place, with the window values navigation sees.
    virtual scan::TabHost& tabs() = 0;
    virtual settings::ViewMode view_mode() = 0;
    // Whether search results or a virtual view replace the file list.
    virtual bool search_shown() = 0;
    // The text of a catalogue key.
    virtual std::string copy_text(std::string_view section, std::string_view key) = 0;
    // The measuring harness's record while a scripted run measures the window; none
    // otherwise.
    virtual startup::perf::PerfStats* perf() = 0;
    virtual OutlineLink link() = 0;
};

}  // namespace quillon::app::browse::outline
