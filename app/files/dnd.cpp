#include "app/files/dnd.h"

#include <algorithm>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/files/files_record.h"
#include "app/files/transfers.h"
#include "app/places/workspace_view.h"
#include "app/scan/navigation.h"
#include "app/scan/tab_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/path.h"
#include "uikit/app.h"
#include "uikit/frame/window.h"

namespace quillon::app::files {

namespace {

namespace stdfs = std::filesystem;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

constexpr std::string_view kDndLog = "quillon::dnd";

// Whether `item` lies directly in `folder`; a path with no name of its own ("/") lies
// in nothing.
bool lies_directly_in(const stdfs::path& item, const stdfs::path& folder) {
    const std::optional<std::string> below = path_below(item.native(), folder.native());
    return below && !below->empty() && below->find('/') == std::string::npos;
}

// Waits out the hover delay, then opens the target in the window while it is open.
uikit::Task<void> spring_timer_task(uikit::AsyncCtx acx, uikit::WindowId window, SpringTarget target,
                                    uikit::TimePoint since, uikit::Duration delay) {
    co_await acx.timer(delay);
    (void)uikit::WindowHandle<QuillonWindow>(window).update(acx.app(),
                                                            [&](QuillonWindow& w, uikit::Window& shown, WindowCx& cx) {
                                                                spring_open(w, target, since, shown);
                                                                if (w.take_redraw()) cx.notify();
                                                            });
}

}  // namespace

// ---- Dropping items.

DropChoice drop_choice(const std::vector<stdfs::path>& items, const stdfs::path& target, uikit::Modifiers held,
                       const DeviceOf& device_of) {
    if (items.empty()) return DropChoice::nothing;
    for (const stdfs::path& item : items)
        if (path_within(target, item)) return DropChoice::refuse;
    if (std::ranges::all_of(items, [&](const stdfs::path& item) { return lies_directly_in(item, target); }))
        return held.alt ? DropChoice::duplicate : DropChoice::nothing;
    if (held.platform) return DropChoice::move;
    if (held.alt) return DropChoice::copy;
    // The first item speaks for all: reading every device would hold up the drop.
    const std::optional<dev_t> item_device = device_of(items.front());
    const std::optional<dev_t> target_device = device_of(target);
    return item_device && target_device && *item_device == *target_device ? DropChoice::move : DropChoice::copy;
}

void drop_items_into(QuillonWindow& w, std::vector<stdfs::path> items, const stdfs::path& target,
                     uikit::Modifiers held) {
    TransferOp op = TransferOp::copy;
    switch (drop_choice(items, target, held)) {
        case DropChoice::refuse:
            QLOG_DEBUG(kDndLog, "drop of {} items into {} refused: inside itself", items.size(), shown(target));
            show_echo_key(window::hosts::files_host(w).ref(), "drop_into_itself");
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
    start_transfer(window::hosts::files_host(w).ref(), op, std::move(items), target, {});
}

void drop_on_tab(QuillonWindow& w, std::uint64_t tab_id, std::vector<stdfs::path> items, uikit::Modifiers held,
                 WindowCx& cx) {
    const scan::TabState* tab = w.tab.id == tab_id ? &w.tab : nullptr;
    for (const scan::TabState& other : w.other_tabs)
        if (!tab && other.id == tab_id) tab = &other;
    if (!tab) return;
    if (const auto view = w.browse->virtual_views.find(tab_id); view != w.browse->virtual_views.end()) {
        if (view->second.kind == browse::VirtualView::Kind::workspace)
            places::add_to_workspace(w, view->second.workspace_id, items, cx);
        return;
    }
    const stdfs::path folder = tab->folder;
    drop_items_into(w, std::move(items), folder, held);
}

void drop_on_pane(window::QuillonWindow& w, std::size_t pane, const std::vector<std::filesystem::path>& paths,
                  const KeyModifiers& held, uikit::Ctx<window::QuillonWindow>& cx) {
    if (pane >= w.panes.size()) return;
    clear_drag_marks(w);
    const browse::Pane& target = w.panes[pane];
    if (target.active < target.tabs.size()) drop_on_tab(w, target.tabs[target.active], paths, held, cx);
    w.redraw();
}

void clear_drag_marks(QuillonWindow& w) {
    w.files->drag.spring = {};
    w.files->drag.edge_mark = false;
}

// ---- Spring loading.

bool same_spring_target(const SpringTarget& a, const SpringTarget& b) {
    if (a.index() != b.index()) return false;
    if (const auto* folder = std::get_if<SpringFolder>(&a)) {
        const auto& other = std::get<SpringFolder>(b);
        return folder->tab == other.tab && same_path(folder->folder, other.folder);
    }
    return std::get<SpringTab>(a).tab == std::get<SpringTab>(b).tab;
}

void note_spring_target(QuillonWindow& w, SpringTarget target, std::uint64_t move) {
    w.files->drag.spring.pending = SpringState::Pending{std::move(target), move};
}

void schedule_spring_update(std::uint64_t move, uikit::Window& window, WindowCx& cx) {
    // A foreground task runs after the event that started it, so every row and chip
    // listener of this move has had its say by then, in whatever order they ran.
    cx.spawn([id = window.id(), move](uikit::AsyncCtx acx) -> uikit::Task<void> {
          (void)uikit::WindowHandle<QuillonWindow>(id).update(
              acx.app(), [&](QuillonWindow& w, uikit::Window& shown, WindowCx& wcx) {
                  update_spring_target(w, move, shown, wcx);
              });
          co_return;
      }).detach();
}

void update_spring_target(QuillonWindow& w, std::uint64_t move, uikit::Window& window, WindowCx& cx) {
    std::optional<SpringState::Pending> pending = std::exchange(w.files->drag.spring.pending, std::nullopt);
    if (pending && pending->move != move) pending.reset();
    if (!pending) {
        w.files->drag.spring.current.reset();
        return;
    }
    if (w.files->drag.spring.current && same_spring_target(w.files->drag.spring.current->target, pending->target))
        return;
    const uikit::TimePoint now = cx.app().now();
    const uikit::Duration delay = std::holds_alternative<SpringTab>(pending->target)
                                      ? uikit::Duration(kSpringTabDelay)
                                      : uikit::Duration(kSpringFolderDelay);
    w.files->drag.spring.current = SpringState::Hovered{pending->target, now};
    uikit::Task<void> timer =
        spring_timer_task(uikit::AsyncCtx(cx.app()), window.id(), std::move(pending->target), now, delay);
    timer.start_on(cx.app().foreground());
    timer.detach();
}

void spring_open(QuillonWindow& w, const SpringTarget& target, uikit::TimePoint since, const uikit::Window& window) {
    if (!w.files->drag.spring.current || w.files->drag.spring.current->since != since ||
        !same_spring_target(w.files->drag.spring.current->target, target))
        return;
    if (window.active_drag() != std::optional<std::type_index>(typeid(scan::DraggedItems))) return;
    w.files->drag.spring.current.reset();
    if (const auto* tab = std::get_if<SpringTab>(&target)) {
        browse::activate_tab(w, tab->tab);
    } else {
        const auto& folder = std::get<SpringFolder>(target);
        (void)scan::update_tab(w, folder.tab, [&](scan::TabHost& host) { scan::navigate_to(host, folder.folder); });
    }
    w.redraw();
}

}  // namespace quillon::app::files
