#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "app/search/search.h"
#include "app/search/search_host.h"
#include "uikit/app.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window as the search sees it, for the length of one update of the window:
// callers of the search make one from the window. Beside it, the search's steps that act
// on the window as a whole.
namespace quillon::app::window::hosts {

class WindowSearchHost final : public search::SearchHost {
public:
    explicit WindowSearchHost(QuillonWindow& w) : w_(w) {}

    scan::TabHost& tabs() override;
    search::SearchFieldRecord& field() override;
    const settings::CopyCatalog& catalog() override;
    settings::SearchScope scope() override;
    void save_scope(settings::SearchScope scope) override;
    bool search_shown() override;
    bool shows_virtual_view() override;
    bool in_connected_storage() override;
    std::vector<std::filesystem::path> connected_storage() override;
    startup::perf::PerfStats* perf() override;
    void outline_rows_refreshed() override;
    void follow_quick_view(const std::filesystem::path& item) override;
    std::vector<std::size_t> hit_order() override;
    std::size_t hit_position(std::size_t hit) override;
    void reveal_in_folder(const std::filesystem::path& path) override;
    void focus_file_list(uikit::Window& window) override;
    search::SearchLink link() override;

private:
    QuillonWindow& w_;
};

// The place the active tab's search covers.
search::SearchPlace search_place(const QuillonWindow& w);

// Opens hit `hit`: a server address (a path holding "://") is connected to, anything else
// is opened as a double click in the file list opens it. Nothing for an index past the
// hits.
void open_search_hit(QuillonWindow& w, std::size_t hit, uikit::Ctx<QuillonWindow>& cx);

}  // namespace quillon::app::window::hosts
