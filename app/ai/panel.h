#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/ai/chat_state.h"
#include "uikit/fwd.h"
#include "uikit/input/focus.h"

// The main window's side of the assistant panel: opening, closing and reopening it (a
// finished chat gives way to a new one), whether it holds the keyboard, the folder tasks
// its chips and listeners ask for, and the suggestion chips for the selection or the
// folder. Everything runs on the main thread; what changes the window redraws it.
namespace quillon::app::ai {

class AiHost;
struct AssistantRecord;

// The kinds of a suggestion chip and of a folder task request.
inline constexpr std::uint8_t kChipAsk = 0;
inline constexpr std::uint8_t kChipOrganize = 1;
inline constexpr std::uint8_t kChipTidy = 2;
inline constexpr std::uint8_t kChipReorganize = 3;
inline constexpr std::uint8_t kChipCleanup = 4;

// Shows the panel, making its chat view the first time; an opening clears the view's
// attach flag. The composer gets the keyboard either way.
void open_ai_panel(AiHost& host, uikit::Window& window);

// Hides the open panel, giving the keyboard back to the window; otherwise opens it,
// first starting a new chat when the open one is finished. Nothing while the assistant
// is off.
void toggle_ai_panel(AiHost& host, uikit::Window& window);

// The folder task of chip kind `kind` on `folder`: 1 organize, 2 tidy, 3 reorganize from
// scratch, 4 clean-up; 0 and any other kind do nothing. The open chat stays.
void start_folder_task(AiHost& host, std::uint8_t kind, std::filesystem::path folder);

// Whether the panel is open and its chat view itself holds the keyboard (`focused`).
bool ai_panel_has_focus(const AssistantRecord& assistant, std::optional<uikit::FocusId> focused, const uikit::App& app);

// The panel's text input that holds the keyboard: its composer, or the model switcher's
// filter while the switcher is open. None unless the panel is open.
std::optional<uikit::Handle<ui::components::TextInput>> text_field_focus_check(const AssistantRecord& assistant,
                                                                               std::optional<uikit::FocusId> focused,
                                                                               const uikit::App& app);

// The ready-made requests for the active tab's selection, or its folder without one.
std::vector<SuggestionChip> suggestion_chips(AiHost& host);

}  // namespace quillon::app::ai
