/*
 * Keeps two records of the open tabs in step: panes hold ordered tab ids and an active index,
 * while the states live in the window's TabHost, the current one in `tab` and the rest in
 * `other_tabs`. Activating a tab swaps its state into `tab`; opening one stores the current state
 * first and puts the new one in its place. Closing takes the id out of its pane, activates another
 * tab if the closed one was current, and only then erases the stored state. Commands that add,
 * remove or reorder panes also keep the focused pane index on a pane that exists.
 */
#include "app/browse/tabs.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "app/browse/browse_host.h"
#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/scan/navigation.h"
#include "app/settings/command_ids.h"
#include "app/settings/keybindings.h"
#include "app/settings/session.h"
#include "app/settings/tour/tour.h"
#include "app/ui/components/text_input.h"
#include "core/keystroke.h"
#include "core/path.h"
#include "core/utf8.h"

namespace quillon::app::browse {
namespace {

// Binding commands whose keys the split's texts name.

std::string echo_text(BrowseHost& host, std::string_view key) {
    return settings::copy_text(host.catalog(), "echo", key);
}

void say(BrowseHost& host, std::string text) {
    host.tabs().status_message = std::move(text);
    host.redraw();
}

// The echo text with `{name}` spelled as the first key of the command, or cut to
// its lead when that command has no key.
std::string echo_with_key(BrowseHost& host, std::string_view key, std::string_view name, settings::CommandId command) {
    const settings::KeyPlaceholder keys[] = {
        {name, settings::first_key(settings::keys_for_command(host.key_bindings(), command))}};
    return settings::fill_key_placeholders(echo_text(host, key), keys);
}

std::size_t tab_count(BrowseHost& host) {
    std::size_t count = 0;
    for (const Pane& pane : host.panes()) count += pane.tabs.size();
    return count;
}

// The pointer refers to a slot, not to a tab for good: activating another tab swaps the contents
// of the slots, and changes to `other_tabs` can invalidate it.
scan::TabState* state_of(BrowseHost& host, std::uint64_t tab_id) {
    scan::TabHost& tabs = host.tabs();
    if (tabs.tab.id == tab_id) return &tabs.tab;
    auto found = std::ranges::find(tabs.other_tabs, tab_id, &scan::TabState::id);
    return found == tabs.other_tabs.end() ? nullptr : &*found;
}

// An empty pane, such as one just added by a split, has no shown tab and gives none.
std::optional<std::uint64_t> shown_tab(const Pane& pane) {
    if (pane.active >= pane.tabs.size()) return std::nullopt;
    return pane.tabs[pane.active];
}

// Takes the tab at `index` out of the pane; the pane keeps showing the same tab, or, when
// the removed tab was the shown one, the tab that moved into its place or the new last.
void remove_from_pane(Pane& pane, std::size_t index) {
    pane.tabs.erase(pane.tabs.begin() + static_cast<std::ptrdiff_t>(index));
    // With tabs A B C D and C shown at 2, removing A moves the index to 1, still C. Removing C
    // leaves it at 2, now D. Removing D while it is shown gives 3, cut to 2 below.
    if (index < pane.active) --pane.active;
    if (!pane.tabs.empty()) pane.active = std::min(pane.active, pane.tabs.size() - 1);
}

// Drops a tab that no pane lists any more: its outstanding work is cancelled and its
// state, which is a stored one, goes with everything it holds.
void drop_tab_state(BrowseHost& host, std::uint64_t tab_id) {
    folder_sizes::renew_cancel_token(host.record().folder_size_state, tab_id);
    // Only `other_tabs` is searched, so a caller closing the current tab has to activate another
    // one first, which moves the closing state into the store.
    std::erase_if(host.tabs().other_tabs, [&](const scan::TabState& tab) { return tab.id == tab_id; });
    host.record().virtual_views.erase(tab_id);
    host.record().virtual_view_fields.erase(tab_id);
}

}  // namespace

std::optional<TabPlace> find_tab(const std::vector<Pane>& panes, std::uint64_t tab_id) {
    for (std::size_t p = 0; p < panes.size(); ++p)
        if (auto it = std::ranges::find(panes[p].tabs, tab_id); it != panes[p].tabs.end())
            return TabPlace{p, static_cast<std::size_t>(it - panes[p].tabs.begin())};
    return std::nullopt;
}

// ---- Within a pane.

void activate_tab(BrowseHost& host, std::uint64_t tab_id) {
    std::vector<Pane>& panes = host.panes();
    scan::TabHost& tabs = host.tabs();
    const std::optional<TabPlace> place = find_tab(panes, tab_id);
    if (!place) return;
    // Focus and the active index are set before the check for the current tab, so activating the
    // tab that is already current still corrects both after its pane or position changed.
    host.focused_pane() = place->pane;
    panes[place->pane].active = place->index;
    if (tabs.tab.id == tab_id) {
        host.redraw();
        return;
    }
    auto stored = std::ranges::find(tabs.other_tabs, tab_id, &scan::TabState::id);
    if (stored == tabs.other_tabs.end()) return;
    // The swap leaves the former current state in the slot the activated one came from, so no
    // state is lost and `other_tabs` keeps its length.
    std::swap(tabs.tab, *stored);
    tabs.tab.pending_press = false;
    // A query typed in the list does not belong to the title bar's field, which is then shown
    // empty.
    host.record().search_effects.show_query(
        host, tabs.tab.query_typed_in_list ? std::string_view() : std::string_view(tabs.tab.query));
    tabs.refresh_git_status();
    host.redraw();
}

void open_tab_in_pane(BrowseHost& host, std::size_t pane, std::filesystem::path folder) {
    scan::TabHost& tabs = host.tabs();
    NewTab made = new_tab_browser(std::move(folder), host.app().now());
    // The id is read before the state is moved away, for the pane's list below.
    const std::uint64_t id = made.tab.id;
    tabs.other_tabs.push_back(std::move(tabs.tab));
    tabs.tab = std::move(made.tab);

    Pane& target = host.panes().at(pane);
    // The new tab goes right after the shown one: with index 1 shown of four tabs it lands at 2.
    // In an empty pane the bound makes it 0.
    const std::size_t at = std::min(target.active + 1, target.tabs.size());
    target.tabs.insert(target.tabs.begin() + static_cast<std::ptrdiff_t>(at), id);
    target.active = at;
    host.focused_pane() = pane;

    // The new state is already in `tabs.tab` here, so both calls, which are given only the host,
    // find the new tab as the current one.
    scan::spawn_folder_task(tabs, std::move(made.listings));
    scan::rescan_folder(tabs);
    host.record().search_effects.show_query(host, {});
    host.redraw();
}

void open_in_new_tab(BrowseHost& host, std::filesystem::path folder) {
    open_tab_in_pane(host, std::min(host.focused_pane(), host.panes().size() - 1), std::move(folder));
    // Said after the tab is open, so that the message is set on a window already showing it.
    say(host, echo_text(host, "tab_opened"));
}

void new_tab(BrowseHost& host) {
    open_in_new_tab(host, host.tab().folder);
    host.note_tour_action(settings::tour::TourAction::new_tab);
}

void duplicate_tab(BrowseHost& host, std::uint64_t tab_id) {
    const scan::TabState* state = state_of(host, tab_id);
    if (!state || !find_tab(host.panes(), tab_id)) return;
    // The folder is copied before activation, because the swap there puts another tab's state into
    // the slot `state` points to. Activating first also places the copy right after its original.
    std::filesystem::path folder = state->folder;
    activate_tab(host, tab_id);
    open_in_new_tab(host, std::move(folder));
}

void go_to_tab(BrowseHost& host, unsigned number) {
    if (host.focused_pane() >= host.panes().size() || number == 0) return;
    const Pane& pane = host.panes()[host.focused_pane()];
    if (pane.tabs.empty()) return;
    // Numbers count from 1, and 9 or more means the last tab however many there are. In a pane of
    // three tabs, 2 shows the second, 5 does nothing and 9 shows the third.
    if (number >= 9) {
        activate_tab(host, pane.tabs.back());
    } else if (number <= pane.tabs.size()) {
        activate_tab(host, pane.tabs[number - 1]);
    }
}

void cycle_tab(BrowseHost& host, TabCycle direction) {
    if (host.focused_pane() >= host.panes().size()) return;
    const Pane& pane = host.panes()[host.focused_pane()];
    const std::size_t count = pane.tabs.size();
    if (count < 2) return;
    // Adding the count before subtracting keeps the unsigned index from wrapping: from 0 of 3,
    // going back gives (0 + 3 - 1) % 3 = 2.
    const std::size_t next =
        direction == TabCycle::next ? (pane.active + 1) % count : (pane.active + count - 1) % count;
    activate_tab(host, pane.tabs[next]);
}

void switch_pane(BrowseHost& host) {
    std::vector<Pane>& panes = host.panes();
    if (panes.size() != 2) return;
    // The index of the other pane is 1 minus the focused one, with the focus first limited to 1 so
    // that the subtraction cannot wrap.
    if (auto shown = shown_tab(panes[1 - std::min<std::size_t>(host.focused_pane(), 1)])) activate_tab(host, *shown);
}

// Answers false only for the last tab of the window, which is left open for the caller to deal
// with. True does not promise a closed tab: it also covers an unknown id and a question put to the
// user about a busy one.
bool close_tab(BrowseHost& host, std::uint64_t tab_id) {
    std::vector<Pane>& panes = host.panes();
    std::size_t& focused_pane = host.focused_pane();
    const std::optional<TabPlace> place = find_tab(panes, tab_id);
    if (!place) return true;
    const std::size_t count = tab_count(host);
    if (count > 1 && host.ask_before_closing_busy_tab(tab_id)) {
        host.redraw();
        return true;
    }
    if (count == 1) return false;

    host.end_terminal(tab_id);
    Pane& pane = panes[place->pane];
    remove_from_pane(pane, place->index);
    // A pane without tabs does not stay. The one that remains moves to index 0, so the focus goes
    // there and `pane` must not be used after the erase.
    if (pane.tabs.empty()) {
        panes.erase(panes.begin() + static_cast<std::ptrdiff_t>(place->pane));
        focused_pane = 0;
    }
    focused_pane = std::min(focused_pane, panes.size() - 1);
    // This has to come before the state is dropped: activation swaps the closed tab's state into
    // `other_tabs`, the place drop_tab_state erases from.
    if (host.tab().id == tab_id)
        if (auto shown = shown_tab(panes[focused_pane])) activate_tab(host, *shown);
    drop_tab_state(host, tab_id);
    say(host, echo_text(host, "tab_closed"));
    return true;
}

void close_tabs(BrowseHost& host, std::uint64_t keep, const std::vector<std::uint64_t>& tab_ids) {
    if (tab_ids.empty()) return;
    // With the kept tab current from the start, closing the others need not switch tabs along the
    // way. The message below replaces the one each close leaves.
    activate_tab(host, keep);
    for (std::uint64_t id : tab_ids) (void)close_tab(host, id);
    say(host, settings::fill_placeholder(settings::counted_str(host.catalog(), "echo", "tabs_closed", tab_ids.size()),
                                         "{count}", std::to_string(tab_ids.size())));
}

void close_other_tabs(BrowseHost& host, std::uint64_t tab_id) {
    const std::optional<TabPlace> place = find_tab(host.panes(), tab_id);
    if (!place) return;
    // The ids are collected into a list of their own because each close edits the pane's list,
    // which would break a loop running over it.
    std::vector<std::uint64_t> others;
    for (std::uint64_t id : host.panes()[place->pane].tabs)
        if (id != tab_id) others.push_back(id);
    close_tabs(host, tab_id, others);
}

void close_tabs_right(BrowseHost& host, std::uint64_t tab_id) {
    const std::optional<TabPlace> place = find_tab(host.panes(), tab_id);
    if (!place) return;
    const std::vector<std::uint64_t>& tabs = host.panes()[place->pane].tabs;
    close_tabs(host, tab_id,
               std::vector<std::uint64_t>(tabs.begin() + static_cast<std::ptrdiff_t>(place->index) + 1, tabs.end()));
}

void move_tab(BrowseHost& host, std::uint64_t tab_id, TabSide side) {
    const std::optional<TabPlace> place = find_tab(host.panes(), tab_id);
    if (place && side == TabSide::right && place->index + 1 < host.panes()[place->pane].tabs.size()) {
        move_tab_within_pane(host, tab_id, place->index + 1);
    } else if (place && side == TabSide::left && place->index > 0) {
        move_tab_within_pane(host, tab_id, place->index - 1);
    } else {
        // An id no pane lists ends here too, besides the first tab moved left and the last moved
        // right.
        say(host, echo_text(host, "tab_at_edge"));
    }
}

void move_tab_within_pane(BrowseHost& host, std::uint64_t tab_id, std::size_t target) {
    const std::optional<TabPlace> place = find_tab(host.panes(), tab_id);
    if (!place) return;
    Pane& pane = host.panes()[place->pane];
    // The shown tab is remembered by id, as the erase and insert can shift its index whether or
    // not it is the tab being moved.
    const std::optional<std::uint64_t> shown = shown_tab(pane);
    pane.tabs.erase(pane.tabs.begin() + static_cast<std::ptrdiff_t>(place->index));
    // Past the end is last: the index after the others.
    const std::size_t at = std::min(target, pane.tabs.size());
    // The target is the final index, since the moved tab is already out: in A B C D, moving A to 2
    // gives B C A D.
    pane.tabs.insert(pane.tabs.begin() + static_cast<std::ptrdiff_t>(at), tab_id);
    if (shown) pane.active = static_cast<std::size_t>(std::ranges::find(pane.tabs, *shown) - pane.tabs.begin());
    host.redraw();
}

// Compares the two records of what is shown: the focused pane's active id and the state held as
// current. An empty pane or a focus past the last pane answers false.
bool focused_tab_is_current(BrowseHost& host) {
    if (host.focused_pane() >= host.panes().size()) return false;
    const std::optional<std::uint64_t> shown = shown_tab(host.panes()[host.focused_pane()]);
    return shown && *shown == host.tab().id;
}

// ---- Two panes.

void toggle_split(BrowseHost& host) {
    std::vector<Pane>& panes = host.panes();
    if (panes.size() < 2) {
        panes.push_back(Pane{});
        // The new pane is empty only until this call, which fills it with a tab on the current
        // folder and gives it the focus.
        open_tab_in_pane(host, 1, host.tab().folder);
        say(host, echo_with_key(host, "split_opened", "copy_across", settings::CommandId::copy_to_other_pane));
        host.note_tour_action(settings::tour::TourAction::split);
        host.mark_tip_seen(settings::tour::Tip::split);
        return;
    }
    // Closing the split keeps the focused pane and drops the other one. The ids are copied next,
    // because erasing the pane destroys its list while the loop below still needs them.
    const std::size_t dropped = 1 - std::min<std::size_t>(host.focused_pane(), 1);
    const std::vector<std::uint64_t> tabs = panes[dropped].tabs;
    // A command running in one of the dropped tabs' terminals is asked about first; the
    // user then closes the split again.
    if (host.ask_before_closing_busy_split(tabs)) {
        host.redraw();
        return;
    }
    panes.erase(panes.begin() + static_cast<std::ptrdiff_t>(dropped));
    host.focused_pane() = 0;
    for (std::uint64_t id : tabs) {
        host.end_terminal(id);
        drop_tab_state(host, id);
    }
    say(host, echo_text(host, "split_closed"));
}

void merge_panes(BrowseHost& host) {
    std::vector<Pane>& panes = host.panes();
    if (panes.size() < 2) return;
    std::vector<std::uint64_t> right = std::move(panes[1].tabs);
    panes.pop_back();
    panes[0].tabs.insert(panes[0].tabs.end(), right.begin(), right.end());
    host.focused_pane() = 0;
    // The current tab does not change, but its index may: current at 1 on the right, behind three
    // tabs on the left, it is now at 4. Activating it again sets the joined pane's active index.
    activate_tab(host, host.tab().id);
    say(host, echo_text(host, "split_closed"));
}

void swap_panes(BrowseHost& host) {
    std::vector<Pane>& panes = host.panes();
    if (panes.size() < 2) {
        say(host, echo_with_key(host, "no_other_pane", "keys", settings::CommandId::toggle_split));
        return;
    }
    std::swap(panes[0], panes[1]);
    // The focus follows its pane to the other side, and the share is mirrored with it, so a left
    // pane of 0.4 becomes a right one while the new left gets 0.6, within the limits.
    host.focused_pane() = 1 - std::min<std::size_t>(host.focused_pane(), 1);
    host.split_share() = std::clamp(1.0f - host.split_share(), kMinSplitShare, kMaxSplitShare);
    say(host, echo_text(host, "panes_swapped"));
}

void move_tab_to_other_pane(BrowseHost& host, std::uint64_t tab_id) {
    std::vector<Pane>& panes = host.panes();
    const std::optional<TabPlace> place = find_tab(panes, tab_id);
    if (!place) return;
    std::string text;
    if (panes.size() < 2) {
        // Splitting off a pane's only tab would leave the first pane empty, so nothing happens.
        if (panes[place->pane].tabs.size() < 2) return;
        panes.push_back(Pane{});
        text = echo_with_key(host, "split_opened", "copy_across", settings::CommandId::copy_to_other_pane);
    } else {
        text = echo_text(host, "tab_moved");
    }
    // Taken only after a pane may have been added, since growing the vector can move the panes and
    // leave an earlier reference dangling.
    Pane& from = panes[place->pane];
    remove_from_pane(from, place->index);
    std::size_t target = 1 - place->pane;
    // Possible only when two panes existed already. Moving the last tab out closes its pane, the
    // remaining one becomes index 0, and the message tells of the closed split instead of the
    // moved tab.
    if (from.tabs.empty()) {
        panes.erase(panes.begin() + static_cast<std::ptrdiff_t>(place->pane));
        host.focused_pane() = 0;
        target = 0;
        text = echo_text(host, "split_closed");
    }
    Pane& to = panes[target];
    to.tabs.push_back(tab_id);
    to.active = to.tabs.size() - 1;
    host.tabs().status_message = std::move(text);
    // Finds the tab in its new pane, so the focus follows it there, and makes its state current if
    // it was a stored one.
    activate_tab(host, tab_id);
    host.redraw();
}

void open_in_other_pane(BrowseHost& host, std::filesystem::path folder) {
    std::vector<Pane>& panes = host.panes();
    if (panes.size() == 2) {
        const std::optional<std::uint64_t> shown = shown_tab(panes[1 - std::min<std::size_t>(host.focused_pane(), 1)]);
        if (!shown) return;
        // The tab shown in the other pane becomes current first, because navigate_to gets the host
        // and no tab id.
        activate_tab(host, *shown);
        scan::navigate_to(host.tabs(), std::move(folder));
        host.redraw();
        return;
    }
    panes.push_back(Pane{});
    open_tab_in_pane(host, 1, std::move(folder));
}

std::optional<float> divider_share(float pointer_x, float area_left, float area_width) {
    // Written as a negation so that a NaN width is refused along with zero and negative ones. For
    // the division below, a pointer at 500 over an area from 200, 600 wide, gives 0.5.
    if (!(area_width > 0)) return std::nullopt;
    return std::clamp((pointer_x - area_left) / area_width, kMinSplitShare, kMaxSplitShare);
}

// ---- The session.

void restore_session_tabs(BrowseHost& host, const settings::Session& session) {
    std::vector<Pane>& panes = host.panes();
    if (session.panes.empty() || session.panes[0].tabs.empty()) return;
    // The first tab stands for the session's first folder; anything else was opened in
    // place of the session.
    if (panes.size() != 1 || panes[0].tabs.size() != 1 || !same_path(session.panes[0].tabs[0], host.tab().folder))
        return;
    for (std::size_t p = 0; p < session.panes.size() && p < 2; ++p) {
        const settings::SessionPane& saved = session.panes[p];
        if (saved.tabs.empty()) continue;
        if (p == panes.size()) panes.push_back(Pane{});
        const std::size_t target = panes.size() - 1;
        // The first pane starts at 1 because its first folder is already open. Each opened tab
        // lands after the one before it and becomes active, which keeps the saved order.
        for (std::size_t t = (p == 0 ? 1 : 0); t < saved.tabs.size(); ++t)
            open_tab_in_pane(host, target, saved.tabs[t]);
    }
    for (std::size_t p = 0; p < panes.size(); ++p) {
        const std::size_t saved = p < session.panes.size() ? session.panes[p].active : 0;
        // Opening left the newest tab active in each pane, so the saved index is put back here,
        // cut to the last tab when it is too large.
        panes[p].active = std::min(saved, panes[p].tabs.size() - 1);
    }
    const std::size_t focused = std::min(session.focused, panes.size() - 1);
    // Setting the indexes above did not change the current state; this activation brings in the
    // tab the focused pane shows.
    if (auto shown = shown_tab(panes[focused])) activate_tab(host, *shown);
}

}  // namespace quillon::app::browse
