#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/folder_model.h"
#include "uikit/app.h"
#include "uikit/element/list.h"
#include "uikit/element/scrollbar.h"

// A test program of the UI layer: one window listing a real folder in a virtual list.
// The folder is read by the names phase of a scan into a folder model; rows come in
// natural name order and are selected with the keyboard and the mouse as the file list
// selects them. A pointer resting on a row shows its tooltip; a right click opens a menu
// on a layer.
namespace quillon::uikit::demo {

inline constexpr float row_height = 22;
inline constexpr auto tooltip_delay = std::chrono::milliseconds(300);

// The window title: the names read so far, the selection, and whether reading goes on.
std::string demo_title(std::size_t entries, std::size_t selected, bool reading);

class FolderDemo {
public:
    FolderDemo(std::filesystem::path folder, FocusHandle focus);

    // Starts reading the folder; call once, right after the entity is made.
    void start(Ctx<FolderDemo>& cx);
    Element render(Window& window, Ctx<FolderDemo>& cx);

    const FolderModel& model() const { return model_; }
    // The names in natural order, as the rows show them.
    const std::vector<std::string>& names() const { return names_; }
    bool reading() const { return reading_; }
    const std::optional<std::string>& failure() const { return failure_; }
    ScrollHandle scroll() const { return scroll_; }
    bool menu_open() const { return menu_at_.has_value(); }
    FocusHandle focus_handle() const { return focus_; }

private:
    void take_batch(std::vector<FileEntry> entries);
    void order_arrivals();
    std::optional<std::size_t> index_of(std::string_view name) const;
    // Moves the focus to row `index`: alone selected, or the range from the anchor.
    void move_to(std::size_t index, bool extend);
    bool on_key(const KeyDownEvent& event);
    void click_row(std::size_t index, Modifiers modifiers);
    std::vector<Element> rows(Window& window, std::size_t first, std::size_t end,
                              const WeakHandle<FolderDemo>& weak) const;
    Element menu(Ctx<FolderDemo>& cx, Size<float> viewport);

    std::filesystem::path folder_;
    FocusHandle focus_;
    FolderModel model_;
    std::vector<std::string> names_;     // natural order
    std::vector<std::string> arrivals_;  // read but not yet placed in `names_`
    std::uint64_t generation_ = 0;
    bool reading_ = false;
    std::optional<std::string> failure_;
    ScrollHandle scroll_;
    ScrollbarRail rail_;
    std::optional<Point<float>> menu_at_;
    std::string title_;
    Task<void> scan_;
};

// Opens the demo's window on `folder` and starts reading it.
std::expected<WindowHandle<FolderDemo>, std::string> open_folder_demo(App& app, const std::filesystem::path& folder,
                                                                      Size<float> size = {800, 600});

}  // namespace quillon::uikit::demo
