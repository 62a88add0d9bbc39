#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "app/startup/perf/perf_runs.h"
#include "uikit/app.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window as the scripted runs see it: what they read of it and the scenarios
// they drive in it, for the length of one update of the window.
namespace quillon::app::window::hosts {

class WindowPerfHost final : public startup::perf::PerfHost {
public:
    // `window` is the platform window when one is at hand; the scenarios need it.
    WindowPerfHost(QuillonWindow& w, uikit::Window* window, uikit::Ctx<QuillonWindow>& cx)
        : w_(w), window_(window), cx_(cx) {}

    uikit::App& app() override;
    void notify() override;
    std::optional<startup::perf::PerfStats>& stats() override;
    uikit::TimePoint opened_at() override;
    startup::perf::PerfListing listing() override;
    void select_every_entry() override;
    void show_search_text(const std::string& text) override;
    void scroll_list_to_row(std::size_t row) override;
    void open_shortcut_map() override;
    void show_map_filter(const std::string& text) override;
    void open_apps_sheet() override;
    uikit::ScrollHandle* apps_sheet_scroll() override;
    void open_settings_page() override;
    void show_shortcuts_editor(bool shown) override;
    uikit::ScrollHandle& settings_scroll() override;
    bool has_tab_terminal() override;
    void start_tab_terminal() override;
    bool tab_terminal_running() override;
    std::expected<void, SystemError> write_to_tab_terminal(std::string_view bytes) override;

private:
    QuillonWindow& w_;
    uikit::Window* window_;
    uikit::Ctx<QuillonWindow>& cx_;
};

}  // namespace quillon::app::window::hosts
