/*
 * Menus here are filled in two stages: a heading with a disabled note is shown first, then
 * background work yields a function that builds the real rows on the window's side. The request is
 * identified by its counter value, the row it hangs from and its heading, and all three are
 * checked again before the rows are swapped in. Finished rows carry command calls that hold an id
 * and the paths, so a chosen row needs nothing more from the request. When a service or sender
 * can't be started, a status message is set and the window redrawn; a successful start leaves the
 * message alone.
 */
#include "app/window/secondary/share_services_window.h"
#include "app/window/modal.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/settings/copy.h"
#include "app/window/chrome_record.h"
#include "app/window/panes/view_ops.h"
#include "app/window/state.h"
#include "core/unicode.h"

namespace quillon::app::window::secondary {
namespace {

using desktop::discover_services;
using desktop::probe_senders;
using desktop::service_shown_name;
using desktop::ServiceChoice;
using desktop::ShareSender;
using desktop::start_send;
using desktop::start_service;

using window::QuillonWindow;
using window::commands::command_call;
using window::commands::OverlayMenu;
using window::commands::OverlayMenuItem;
namespace payload = window::commands::payload;

std::string text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "services", key);
}

// The menu a request fills: the open popup's submenu of row `target`, or the popup.
const commands::OverlayMenu* targeted_menu(const QuillonWindow& w, const std::optional<std::size_t>& target) {
    const commands::OverlayMenu* open = w.modal->get<commands::OverlayMenu>();
    if (!open || !target) return open;
    // A submenu that now hangs from another row counts as gone: with `target` 3 and the open
    // submenu at parent 5 the result is null, and the caller drops its rows.
    if (!open->submenu || open->submenu->parent != *target) return nullptr;
    return open->submenu->menu.get();
}

// The heading tells apart menus that replaced each other in the same place, and the counter tells
// apart two requests with the same heading. For example, a request numbered 7 is stale once a
// second one has raised the counter to 8, even if both show the same text.
bool still_waiting(const QuillonWindow& w, const std::optional<std::size_t>& target, const std::string& heading,
                   std::uint64_t generation) {
    const commands::OverlayMenu* menu = targeted_menu(w, target);
    if (!menu || menu->items.empty()) return false;
    const commands::OverlayMenuItem& first = menu->items.front();
    return first.kind == commands::OverlayMenuItem::Kind::Heading && first.label == heading &&
           w.chrome->menu.request_counter == generation;
}

// The selection is read when the menu is opened, so the rows keep acting on those items if the
// selection changes while the work runs.
MenuPaths or_selection(const QuillonWindow& w, MenuPaths paths) {
    return paths.empty() ? window::panes::selected_paths(w) : std::move(paths);
}

}  // namespace

void open_async_menu_with(QuillonWindow& w, std::string heading, MenuPaths paths, AsyncMenuWork work,
                          window::commands::MenuWindowCx& cx) {
    // Raised before anything is shown, so that an older request still running is outdated from
    // this point on.
    const std::uint64_t generation = ++w.chrome->menu.request_counter;
    // Kept by value because the reply arrives after this call has returned, when `menu.parent` may
    // be empty or belong to another row.
    const std::optional<std::size_t> target = w.chrome->menu.parent;
    window::commands::show_menu_rows(w, {commands::OverlayMenuItem::heading(heading), services_note(w, "looking")}, cx);
    // The task outlives this call, so it owns its heading, paths and work and reaches the window
    // through the weak handle, not through `w`. The heading was copied into the first rows above,
    // before this move.
    cx.spawn([generation, target, heading = std::move(heading), paths = std::move(paths), work = std::move(work)](
                 uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) -> uikit::Task<void> {
          // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
          auto found = acx.background().spawn([work, paths] { return work(paths); });
          AsyncMenuFill fill = co_await std::move(found);
          (void)acx.update(weak, [&](QuillonWindow& w, window::commands::MenuWindowCx& wcx) {
              // Must come before `fill` and `show_menu_rows`: a late answer would otherwise
              // overwrite whatever menu the user has opened since.
              if (!still_waiting(w, target, heading, generation)) return;
              MenuRows rows = fill(w, paths);
              w.chrome->menu.parent = target;
              window::commands::show_menu_rows(w, std::move(rows), wcx);
              // Cleared again so that the next menu shown isn't attached to this row.
              w.chrome->menu.parent.reset();
              w.redraw();
              wcx.notify();
          });
      }).detach();
}

commands::OverlayMenuItem services_note(const QuillonWindow& w, std::string_view key) {
    commands::OverlayMenuItem note = commands::OverlayMenuItem::entry(
        text(w, key), window::commands::command_call("open_item", window::commands::payload::Entry{{}, false}));
    // An entry has to carry some command, so the note gets one with an empty item; being disabled
    // is what marks it as text only.
    note.enabled = false;
    return note;
}

MenuRows service_menu_entries(const QuillonWindow& w, const std::vector<ServiceChoice>& choices,
                              const MenuPaths& paths) {
    MenuRows rows = {commands::OverlayMenuItem::heading(text(w, "heading"))};
    if (choices.empty()) {
        rows.push_back(services_note(w, "none"));
        return rows;
    }
    std::vector<std::pair<std::string, const ServiceChoice*>> keyed;
    // The pointers refer to the elements of `choices`, so the loop variable has to stay a
    // reference; a copy would leave them dangling after each pass.
    for (const ServiceChoice& choice : choices) keyed.emplace_back(unicode::to_lower_full(choice.label), &choice);
    // Sorting by the lowered label puts "archive" before "Zip", which plain byte order would
    // reverse. Only the key is compared, so "Scan" and "scan" are equal and keep the order in
    // which they were found.
    std::ranges::stable_sort(keyed, {}, &std::pair<std::string, const ServiceChoice*>::first);
    for (const auto& [key, choice] : keyed)
        rows.push_back(commands::OverlayMenuItem::entry(
            choice->label,
            window::commands::command_call("run_service", window::commands::payload::Named{choice->id, paths})));
    return rows;
}

MenuRows sender_menu_entries(const QuillonWindow& w, const std::vector<ShareSender>& senders, const MenuPaths& paths) {
    MenuRows rows = {commands::OverlayMenuItem::heading(text(w, "senders_heading"))};
    if (senders.empty()) {
        rows.push_back(services_note(w, "none"));
        return rows;
    }
    // Senders keep the order they were probed in, unlike the sorted services.
    for (const ShareSender& sender : senders) {
        std::string label;
        // Only a device row shows the sender's own name: a text such as "Send to {device}" with
        // the name "Tablet" becomes "Send to Tablet". There is no default case, so a new kind
        // needs its own case or its row has an empty label.
        switch (sender.kind) {
            case ShareSender::Kind::Email:
                label = text(w, "email");
                break;
            case ShareSender::Kind::Device:
                label = settings::fill_placeholder(text(w, "kde_connect"), "{device}", sender.name);
                break;
            case ShareSender::Kind::Bluetooth:
                label = text(w, "bluetooth");
                break;
        }
        rows.push_back(commands::OverlayMenuItem::entry(
            std::move(label),
            window::commands::command_call("send_to_sender", window::commands::payload::Named{sender.id, paths})));
    }
    return rows;
}

void open_services_menu(QuillonWindow& w, MenuPaths paths, window::commands::MenuWindowCx& cx) {
    // The heading uses the same catalogue key as `service_menu_entries`, so it stays the same when
    // the rows replace the note. `Result` is spelled out because it can't be deduced from a plain
    // function passed as a `std::function`.
    open_async_menu<std::vector<ServiceChoice>>(w, text(w, "heading"), or_selection(w, std::move(paths)),
                                                discover_services, service_menu_entries, cx);
}

void open_share_with_menu(QuillonWindow& w, MenuPaths paths, window::commands::MenuWindowCx& cx) {
    open_async_menu<std::vector<ShareSender>>(
        w, text(w, "senders_heading"), or_selection(w, std::move(paths)),
        [](const MenuPaths& items) { return probe_senders(items); }, sender_menu_entries, cx);
}

// Needs no background work, so it shows its rows directly and leaves the request counter alone.
// The empty item list is meaningful: `open_share_with_menu` reads an empty list as the current
// selection.
void open_share_menu(QuillonWindow& w, window::commands::MenuWindowCx& cx) {
    window::commands::show_menu_rows(
        w,
        {commands::OverlayMenuItem::heading(text(w, "share_menu")),
         commands::OverlayMenuItem::entry(
             text(w, "share_more"),
             window::commands::command_call("share_with_menu", window::commands::payload::Items{{}}))},
        cx);
}

void run_service(QuillonWindow& w, std::string_view id, const MenuPaths& paths) {
    if (start_service(id, paths)) return;
    // The command carries only the id, so the name for the message is looked up from it.
    w.status_message = settings::fill_placeholder(text(w, "failed"), "{service}", service_shown_name(id));
    w.redraw();
}

void send_to_sender(QuillonWindow& w, std::string_view id, const MenuPaths& paths) {
    if (start_send(id, paths)) return;
    report_share_failed(w);
}

void open_services_settings(QuillonWindow& w) {
    w.status_message = settings::fill_placeholder(text(w, "failed"), "{service}", text(w, "settings"));
    w.redraw();
}

void report_share_failed(QuillonWindow& w) {
    w.status_message = text(w, "share_failed");
    w.redraw();
}

}  // namespace quillon::app::window::secondary
