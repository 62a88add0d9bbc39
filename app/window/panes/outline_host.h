#pragma once

#include "app/browse/outline/outline_host.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window as the outline sees it, for the length of one update of the window:
// callers of the outline make one from the window.
namespace quillon::app::window::panes {

class WindowOutlineHost final : public browse::outline::OutlineHost {
public:
    explicit WindowOutlineHost(QuillonWindow& w) : w_(w) {}

    scan::TabHost& tabs() override;
    settings::ViewMode view_mode() override;
    bool search_shown() override;
    std::string copy_text(std::string_view section, std::string_view key) override;
    startup::perf::PerfStats* perf() override;
    browse::outline::OutlineLink link() override;

private:
    QuillonWindow& w_;
};

}  // namespace quillon::app::window::panes
