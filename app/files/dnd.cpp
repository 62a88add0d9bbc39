/*
 * Decides what dropped items turn into and opens the folder or tab that a drag hovers over. A drop
 * on a pane resolves to its shown tab, then to that tab's folder, and ends in drop_items_into,
 * which turns the answer of drop_choice into a transfer. Hovering takes two steps: listeners note
 * a pending target tagged with the move's number, then a task running after them compares it with
 * the current hover and starts a timer. When the timer ends, the hover is checked again and handed
 * on as an event. Both targets live in the window's drag record.
 */
#include "app/files/dnd.h"

#include <algorithm>
#include <utility>

#include "app/files/files_events.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/transfers.h"
#include "app/places/virtual_view.h"
#include "app/scan/drags.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "core/log.h"
#include "core/path.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::files {

namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kDndLog = "quillon::dnd";

// Whether `item` lies directly in `folder`; a path with no name of its own ("/") lies
// in nothing.
bool lies_directly_in(const stdfs::path& item, const stdfs::path& folder) {
    // An empty remainder is the folder itself and a slash means the item lies deeper, so "b"
    // passes while "b/c" does not.
    const std::optional<std::string> below = path_below(item.native(), folder.native());
    return below && !below->empty() && below->find('/') == std::string::npos;
}

// Waits out the hover delay, then asks the window to open the target while the platform
// window is open and the target still hovered.
uikit::Task<void> spring_timer_task(FilesLink link, uikit::WindowId window, SpringTarget target, uikit::TimePoint since,
                                    uikit::Duration delay) {
    // The parameters are taken by value because the coroutine resumes after its caller's arguments
    // are gone.
    co_await link.app().timer(delay);
    (void)link.update([&](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
        // The window is looked up by id after the wait, since it may have closed in the meantime.
        const uikit::Window* shown = cx.app().window(window);
        if (shown && take_spring_target(record.drag.spring, target, since, *shown))
            cx.emit(FilesEvent{files_event::SpringTargetOpened{target}});
    });
}

}  // namespace

// ---- Dropping items.

DropChoice drop_choice(const std::vector<stdfs::path>& items, const stdfs::path& target, uikit::Modifiers held,
                       const DeviceOf& device_of) {
    // Must come first: all_of is true for an empty list, so Alt would answer duplicate, and
    // front() below needs an item.
    if (items.empty()) return DropChoice::nothing;
    // One bad item refuses the whole drop: /a and /x dropped into /a/b are both refused because
    // the target lies within /a.
    for (const stdfs::path& item : items)
        if (path_within(target, item)) return DropChoice::refuse;
    // A mixed selection falls through to the keys and devices below, including the items that
    // already lie in the target.
    if (std::ranges::all_of(items, [&](const stdfs::path& item) { return lies_directly_in(item, target); }))
        return held.alt ? DropChoice::duplicate : DropChoice::nothing;
    // Tested before Alt, so holding both keys moves.
    if (held.platform) return DropChoice::move;
    if (held.alt) return DropChoice::copy;
    // The first item speaks for all: reading every device would hold up the drop.
    const std::optional<dev_t> item_device = device_of(items.front());
    const std::optional<dev_t> target_device = device_of(target);
    // Both devices must be known before they are compared, so two failed reads don't pass for one
    // shared device.
    return item_device && target_device && *item_device == *target_device ? DropChoice::move : DropChoice::copy;
}

void drop_items_into(FilesHost& host, std::vector<stdfs::path> items, const stdfs::path& target,
                     uikit::Modifiers held) {
    TransferOp op = TransferOp::copy;
    switch (drop_choice(items, target, held)) {
        case DropChoice::refuse:
            QLOG_DEBUG(kDndLog, "drop of {} items into {} refused: inside itself", items.size(), shown(target));
            show_echo_key(host, "drop_into_itself");
            return;
        case DropChoice::nothing:
            return;
        case DropChoice::copy:
            op = TransferOp::copy;
            break;
        case DropChoice::move:
            op = TransferOp::move;
            break;
        case DropChoice::duplicate:
            op = TransferOp::duplicate;
            break;
    }
    start_transfer(host, op, std::move(items), target, {});
}

void drop_on_tab(FilesHost& host, std::uint64_t tab_id, std::vector<stdfs::path> items, uikit::Modifiers held) {
    const scan::TabState* tab = host.tab().id == tab_id ? &host.tab() : nullptr;
    for (const scan::TabState& other : host.tabs().other_tabs)
        if (!tab && other.id == tab_id) tab = &other;
    if (!tab) return;
    // Asked before the folder is used, so a virtual view never reaches the transfer rule.
    if (const places::VirtualView* view = host.virtual_view_of(tab_id)) {
        if (view->kind == places::VirtualView::Kind::workspace) host.add_to_workspace(view->workspace_id, items);
        return;
    }
    // Copied because tab points into the host's own tabs, while the call below works on that host
    // and keeps only a reference to the folder.
    const stdfs::path folder = tab->folder;
    drop_items_into(host, std::move(items), folder, held);
}

void drop_on_pane(FilesHost& host, std::size_t pane, const std::vector<std::filesystem::path>& paths,
                  const KeyModifiers& held) {
    if (pane >= host.pane_count()) return;
    clear_drag_marks(host);
    // A pane without a shown tab takes no items, yet its marks are already cleared and the redraw
    // still follows.
    if (const std::optional<std::uint64_t> shown_tab = host.pane_shown_tab(pane))
        drop_on_tab(host, *shown_tab, paths, held);
    host.redraw();
}

void clear_drag_marks(FilesHost& host) {
    // This cancels no running timer; the timer finds no current hover when it ends and opens
    // nothing.
    host.record().drag.spring = {};
    host.record().drag.edge_mark = false;
}

// ---- Spring loading.

bool same_spring_target(const SpringTarget& a, const SpringTarget& b) {
    // Equal indexes make the std::get calls on b valid in both branches.
    if (a.index() != b.index()) return false;
    if (const auto* folder = std::get_if<SpringFolder>(&a)) {
        const auto& other = std::get<SpringFolder>(b);
        return folder->tab == other.tab && same_path(folder->folder, other.folder);
    }
    return std::get<SpringTab>(a).tab == std::get<SpringTab>(b).tab;
}

void note_spring_target(FilesHost& host, SpringTarget target, std::uint64_t move) {
    // A later note in the same move replaces an earlier one.
    host.record().drag.spring.pending = SpringState::Pending{std::move(target), move};
}

void schedule_spring_update(FilesHost& host, std::uint64_t move, uikit::Window& window) {
    // A foreground task runs after the event that started it, so every row and chip
    // listener of this move has had its say by then, in whatever order they ran.
    host.app()
        .spawn([link = host.link(), id = window.id(), move](uikit::AsyncCtx) -> uikit::Task<void> {
            (void)link.update([&](FilesRecord& record, uikit::Ctx<FilesRecord>& cx) {
                // The task holds an id rather than the window, which may be gone when it runs.
                if (cx.app().window(id)) update_spring_target(record.drag.spring, cx.app(), link, move, id);
            });
            co_return;
        })
        .detach();
}

void update_spring_target(FilesHost& host, std::uint64_t move, uikit::Window& window) {
    update_spring_target(host.record().drag.spring, host.app(), host.link(), move, window.id());
}

void update_spring_target(SpringState& spring, uikit::App& app, const FilesLink& link, std::uint64_t move,
                          uikit::WindowId window) {
    // Emptying the slot means a note is used once; a move that nobody notes a target for then ends
    // the hover.
    std::optional<SpringState::Pending> pending = std::exchange(spring.pending, std::nullopt);
    if (pending && pending->move != move) pending.reset();
    if (!pending) {
        spring.current.reset();
        return;
    }
    // Returning without touching since lets the hover time run on across moves; restarting it
    // would put off opening for as long as the pointer moves.
    if (spring.current && same_spring_target(spring.current->target, pending->target)) return;
    const uikit::TimePoint now = app.now();
    const uikit::Duration delay = std::holds_alternative<SpringTab>(pending->target)
                                      ? uikit::Duration(kSpringTabDelay)
                                      : uikit::Duration(kSpringFolderDelay);
    // The target is copied here because the timer below takes the original, and both get the same
    // start time to be matched by.
    spring.current = SpringState::Hovered{pending->target, now};
    uikit::Task<void> timer = spring_timer_task(link, window, std::move(pending->target), now, delay);
    timer.start_on(app.foreground());
    timer.detach();
}

bool take_spring_target(SpringState& spring, const SpringTarget& target, uikit::TimePoint since,
                        const uikit::Window& window) {
    // The start time tells two hovers of one folder apart. Entered at 0 ms, left, and entered
    // again at 500 ms, the first timer ends at 800 ms, finds a different start and does nothing;
    // the second opens the folder at 1300 ms.
    if (!spring.current || spring.current->since != since || !same_spring_target(spring.current->target, target))
        return false;
    if (window.active_drag() != std::optional<std::type_index>(typeid(scan::DraggedItems))) return false;
    // Clearing the hover lets it open just once; a further move over the same target starts a new
    // one with a full delay.
    spring.current.reset();
    return true;
}

void open_spring_target(FilesHost& host, const SpringTarget& target) {
    if (const auto* tab = std::get_if<SpringTab>(&target)) {
        host.activate_tab(tab->tab);
    } else {
        // The folder opens in the tab its row was noted for, found by id, whichever tab is active
        // by then.
        const auto& folder = std::get<SpringFolder>(target);
        (void)scan::update_tab(host.tabs(), folder.tab,
                               [&](scan::TabHost& tabs) { scan::navigate_to(tabs, folder.folder); });
    }
    host.redraw();
}

}  // namespace quillon::app::files
