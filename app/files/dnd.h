#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/files/job_lists.h"
#include "app/settings/copy.h"
#include "app/settings/settings_types.h"
#include "uikit/exec/executor.h"
#include "uikit/fwd.h"
#include "uikit/input/events.h"

namespace quillon::uikit {
struct WindowId;
}  // namespace quillon::uikit

// Where dragged items land; what each drag carries is app/scan/drags.h.
//
// Every drop of items into a folder goes through one rule, `drop_items_into`. While items
// are dragged, the folder row or tab under the pointer opens after a short hover (spring
// loading): rows and chips note themselves as the pending target during each move, and
// the window compares that with what it hovered before once the move has been handled.
namespace quillon::app::files {

class FilesHost;
class FilesLink;

// ---- Dropping items.

// What a drop of items into a folder comes to.
enum class DropChoice : std::uint8_t { refuse, nothing, copy, move, duplicate };

// The one rule for dropping items into `target` with the keys `held` at the drop, in this
// order: an item that is the target or holds it refuses the drop, whatever the keys;
// items all already in the target are duplicated with Alt and left alone otherwise;
// elsewhere the platform key (Super) moves, Alt copies, and without either the items
// move when the first of them is on the target's device and are copied otherwise (also
// when either device cannot be read). Devices are read without following a final link.
DropChoice drop_choice(const std::vector<std::filesystem::path>& items, const std::filesystem::path& target,
                       uikit::Modifiers held, const DeviceOf& device_of = lstat_device);

// Drops items into a folder by `drop_choice`: starts the transfer, shows the refusal
// "A folder can't go inside itself. Nothing was moved", or does nothing.
void drop_items_into(FilesHost& host, std::vector<std::filesystem::path> items, const std::filesystem::path& target,
                     uikit::Modifiers held);

// Drops items on whatever tab `tab_id` shows, shown or in the background: a workspace
// view adds them to its workspace whatever the keys; any other virtual view, or a tab
// that is gone, takes nothing and says nothing; a folder takes them by `drop_items_into`.
void drop_on_tab(FilesHost& host, std::uint64_t tab_id, std::vector<std::filesystem::path> items,
                 uikit::Modifiers held);

// Files dropped on a pane's area go to its shown tab, the drag's marks cleared.
void drop_on_pane(FilesHost& host, std::size_t pane, const std::vector<std::filesystem::path>& paths,
                  const KeyModifiers& held);

// Items were dropped on a folder row or a pane, or a press starts what may become the
// next drag: the hover targets and the window-edge mark go.
void clear_drag_marks(FilesHost& host);

// ---- Spring loading.

inline constexpr std::chrono::milliseconds kSpringTabDelay{600};
inline constexpr std::chrono::milliseconds kSpringFolderDelay{800};

// A folder row in the list of tab `tab` (a spring opens the folder in that tab), or a
// tab chip (a spring shows the tab).
struct SpringFolder {
    std::filesystem::path folder;
    std::uint64_t tab = 0;
};
struct SpringTab {
    std::uint64_t tab = 0;
};
using SpringTarget = std::variant<SpringFolder, SpringTab>;

// The same kind for the same tab, and for folders the same path by its components.
bool same_spring_target(const SpringTarget& a, const SpringTarget& b);

// The window's spring state while items are dragged.
struct SpringState {
    // Under the pointer during drag move `move`, as the rows and chips report it.
    struct Pending {
        SpringTarget target;
        std::uint64_t move = 0;
    };
    // Hovered since `since`; its timer opens it when it is still this one then.
    struct Hovered {
        SpringTarget target;
        uikit::TimePoint since{};
    };
    std::optional<Pending> pending;
    std::optional<Hovered> current;
};

// A row's or chip's drag-move listener: the pointer lies inside `target` during move `move`.
void note_spring_target(FilesHost& host, SpringTarget target, std::uint64_t move);
// Runs `update_spring_target` for move `move` once every listener of that move has run.
void schedule_spring_update(FilesHost& host, std::uint64_t move, uikit::Window& window);
// After drag move `move`: takes the pending target, a target noted during an earlier move
// counting as none. None clears the hovered target; the hovered one again changes
// nothing; a new one is hovered from now, with a timer of 600 ms for a tab and 800 ms for
// a folder.
void update_spring_target(FilesHost& host, std::uint64_t move, uikit::Window& window);
// The same on the record's spring state, the timer's hand-back going through `link`.
void update_spring_target(SpringState& spring, uikit::App& app, const FilesLink& link, std::uint64_t move,
                          uikit::WindowId window);
// A hover timer ended: while `target` is still the one hovered since `since` and items
// are still dragged in `window`, it stops being hovered and the answer is true (the
// window then opens it); otherwise nothing changes.
bool take_spring_target(SpringState& spring, const SpringTarget& target, uikit::TimePoint since,
                        const uikit::Window& window);
// Shows the target's tab, or opens its folder in its tab.
void open_spring_target(FilesHost& host, const SpringTarget& target);

}  // namespace quillon::app::files
