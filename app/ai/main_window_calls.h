#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "uikit/fwd.h"
#include "uikit/platform/platform.h"

// What the assistant's own window asks of the main window its hub is linked to: the
// folder it shows, its suggestion chips and selection, and the few requests the chat
// hands on to it. The main windows put these in place as the first of them builds its
// hub; each call names the main window by its id and does nothing once it is gone.
namespace quillon::app::ai {

struct SuggestionChip;

// The user's answers to a settings proposal card.
inline constexpr std::uint8_t kDeclineSettingsAnswer = 0;
inline constexpr std::uint8_t kApplySettingsAnswer = 1;
inline constexpr std::uint8_t kUndoSettingsAnswer = 2;

struct MainWindowCalls {
    // The folder the window shows; none once it is gone and while it shows search results.
    // Reads the window, so never called from inside an update of it.
    std::function<std::optional<std::filesystem::path>(uikit::App&, uikit::WindowId)> shown_folder;
    // The window's ready-made requests and selected paths, into `chips` and `selected`;
    // false, with both left as they were, once it is gone.
    std::function<bool(uikit::App&, uikit::WindowId, std::vector<SuggestionChip>& chips,
                       std::vector<std::filesystem::path>& selected)>
        read_chips_and_selection;
    // The chat's folder task of chip kind `kind` on `folder`.
    std::function<void(uikit::App&, uikit::WindowId, std::uint8_t kind, std::filesystem::path folder)>
        start_folder_task;
    // The item shown selected in its folder, the settings view closed first.
    std::function<void(uikit::App&, uikit::WindowId, std::filesystem::path path)> reveal;
    // The window in front; nothing of it changes.
    std::function<void(uikit::App&, uikit::WindowId)> bring_to_front;
    // The window's settings page, then the window in front.
    std::function<void(uikit::App&, uikit::WindowId)> show_assistant_settings;
    // The user's answer to the settings proposal card, run on the window.
    std::function<void(uikit::App&, uikit::WindowId, std::uint8_t answer)> answer_settings_card;
};

// The calls the main windows put in place; none before the first main window.
const MainWindowCalls* main_window_calls(uikit::App& app);

}  // namespace quillon::app::ai
