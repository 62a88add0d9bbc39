#include "app/browse/tabs.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "app/browse/browse_record.h"
#include "app/browse/browser.h"
#include "app/browse/folder_sizes/folder_sizes.h"
#include "app/desktop/desktop_record.h"
#include "app/scan/navigation.h"
#include "app/settings/command_ids.h"
#include "app/settings/keybindings.h"
#include "app/settings/session.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/modal.h"
#include "app/window/panes/terminal_panel.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "core/keystroke.h"
#include "core/path.h"
#include "core/utf8.h"
#include "terminal/session.h"

namespace quillon::app::browse {
namespace {

using window::QuillonWindow;

// Binding commands whose keys the split's texts name.

std::string echo_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "echo", key);
}

void say(QuillonWindow& w, std::string text) {
    w.status_message = std::move(text);
    w.redraw();
}

// The echo text with `{name}` spelled as the first key of the command, or cut to
// its lead when that command has no key.
std::string echo_with_key(const QuillonWindow& w, std::string_view key, std::string_view name,
                          settings::CommandId command) {
    const settings::KeyPlaceholder keys[] = {
        {name, settings::first_key(settings::keys_for_command(w.bindings, command))}};
    return settings::fill_key_placeholders(echo_text(w, key), keys);
}

std::size_t tab_count(const QuillonWindow& w) {
    std::size_t count = 0;
    for (const Pane& pane : w.panes) count += pane.tabs.size();
    return count;
}

scan::TabState* state_of(QuillonWindow& w, std::uint64_t tab_id) {
    if (w.tab.id == tab_id) return &w.tab;
    auto found = std::ranges::find(w.other_tabs, tab_id, &scan::TabState::id);
    return found == w.other_tabs.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> shown_tab(const Pane& pane) {
    if (pane.active >= pane.tabs.size()) return std::nullopt;
    return pane.tabs[pane.active];
}

// Takes the tab at `index` out of the pane; the pane keeps showing the same tab, or, when
// the removed tab was the shown one, the tab that moved into its place or the new last.
void remove_from_pane(Pane& pane, std::size_t index) {
    pane.tabs.erase(pane.tabs.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < pane.active) --pane.active;
    if (!pane.tabs.empty()) pane.active = std::min(pane.active, pane.tabs.size() - 1);
}

// Ends the tab's terminal panel; dropping its session ends its shell.
void end_terminal(QuillonWindow& w, std::uint64_t tab_id) {
    w.desktop->terminal_panel.open.erase(tab_id);
    w.desktop->terminal_panel.terminals.erase(tab_id);
}

// Drops a tab that no pane lists any more: its outstanding work is cancelled and its
// state, which is a stored one, goes with everything it holds.
void drop_tab_state(QuillonWindow& w, std::uint64_t tab_id) {
    folder_sizes::renew_cancel_token(w.browse->folder_size_state, tab_id);
    std::erase_if(w.other_tabs, [&](const scan::TabState& tab) { return tab.id == tab_id; });
    w.browse->virtual_views.erase(tab_id);
    w.browse->virtual_view_fields.erase(tab_id);
}

}  // namespace

std::optional<TabPlace> find_tab(const std::vector<Pane>& panes, std::uint64_t tab_id) {
    for (std::size_t p = 0; p < panes.size(); ++p)
        if (auto it = std::ranges::find(panes[p].tabs, tab_id); it != panes[p].tabs.end())
            return TabPlace{p, static_cast<std::size_t>(it - panes[p].tabs.begin())};
    return std::nullopt;
}

// ---- Within a pane.

void activate_tab(QuillonWindow& w, std::uint64_t tab_id) {
    const std::optional<TabPlace> place = find_tab(w.panes, tab_id);
    if (!place) return;
    w.focused_pane = place->pane;
    w.panes[place->pane].active = place->index;
    if (w.tab.id == tab_id) {
        w.redraw();
        return;
    }
    auto stored = std::ranges::find(w.other_tabs, tab_id, &scan::TabState::id);
    if (stored == w.other_tabs.end()) return;
    std::swap(w.tab, *stored);
    w.tab.pending_press = false;
    w.browse->search_effects.show_query(window::hosts::browse_host(w).ref(),
                                        w.tab.query_typed_in_list ? std::string_view() : std::string_view(w.tab.query));
    w.refresh_git_status();
    w.redraw();
}

void open_tab_in_pane(QuillonWindow& w, std::size_t pane, std::filesystem::path folder) {
    NewTab made = new_tab_browser(std::move(folder), w.self.app().now());
    const std::uint64_t id = made.tab.id;
    w.other_tabs.push_back(std::move(w.tab));
    w.tab = std::move(made.tab);

    Pane& target = w.panes.at(pane);
    const std::size_t at = std::min(target.active + 1, target.tabs.size());
    target.tabs.insert(target.tabs.begin() + static_cast<std::ptrdiff_t>(at), id);
    target.active = at;
    w.focused_pane = pane;

    scan::spawn_folder_task(w, std::move(made.listings));
    scan::rescan_folder(w);
    w.browse->search_effects.show_query(window::hosts::browse_host(w).ref(), {});
    w.redraw();
}

void open_in_new_tab(QuillonWindow& w, std::filesystem::path folder) {
    open_tab_in_pane(w, std::min(w.focused_pane, w.panes.size() - 1), std::move(folder));
    say(w, echo_text(w, "tab_opened"));
}

void new_tab(QuillonWindow& w) {
    open_in_new_tab(w, w.tab.folder);
    if (w.tour->guide) w.tour->guide->note_action(settings::tour::TourAction::new_tab);
}

void duplicate_tab(QuillonWindow& w, std::uint64_t tab_id) {
    const scan::TabState* state = state_of(w, tab_id);
    if (!state || !find_tab(w.panes, tab_id)) return;
    std::filesystem::path folder = state->folder;
    activate_tab(w, tab_id);
    open_in_new_tab(w, std::move(folder));
}

void go_to_tab(QuillonWindow& w, unsigned number) {
    if (w.focused_pane >= w.panes.size() || number == 0) return;
    const Pane& pane = w.panes[w.focused_pane];
    if (pane.tabs.empty()) return;
    if (number >= 9) {
        activate_tab(w, pane.tabs.back());
    } else if (number <= pane.tabs.size()) {
        activate_tab(w, pane.tabs[number - 1]);
    }
}

void cycle_tab(QuillonWindow& w, TabCycle direction) {
    if (w.focused_pane >= w.panes.size()) return;
    const Pane& pane = w.panes[w.focused_pane];
    const std::size_t count = pane.tabs.size();
    if (count < 2) return;
    const std::size_t next =
        direction == TabCycle::next ? (pane.active + 1) % count : (pane.active + count - 1) % count;
    activate_tab(w, pane.tabs[next]);
}

void switch_pane(QuillonWindow& w) {
    if (w.panes.size() != 2) return;
    if (auto shown = shown_tab(w.panes[1 - std::min<std::size_t>(w.focused_pane, 1)])) activate_tab(w, *shown);
}

bool close_tab(QuillonWindow& w, std::uint64_t tab_id) {
    const std::optional<TabPlace> place = find_tab(w.panes, tab_id);
    if (!place) return true;
    const std::uint64_t one[] = {tab_id};
    std::vector<window::BusyTerminal> busy = window::panes::busy_terminals(w, one);
    const std::size_t count = tab_count(w);
    if (!busy.empty() && count > 1) {
        *w.modal = window::CloseTerminal{window::TerminalClosing::Tab, tab_id, std::move(busy)};
        w.redraw();
        return true;
    }
    if (count == 1) return false;

    end_terminal(w, tab_id);
    Pane& pane = w.panes[place->pane];
    remove_from_pane(pane, place->index);
    if (pane.tabs.empty()) {
        w.panes.erase(w.panes.begin() + static_cast<std::ptrdiff_t>(place->pane));
        w.focused_pane = 0;
    }
    w.focused_pane = std::min(w.focused_pane, w.panes.size() - 1);
    if (w.tab.id == tab_id)
        if (auto shown = shown_tab(w.panes[w.focused_pane])) activate_tab(w, *shown);
    drop_tab_state(w, tab_id);
    say(w, echo_text(w, "tab_closed"));
    return true;
}

void close_tabs(QuillonWindow& w, std::uint64_t keep, const std::vector<std::uint64_t>& tab_ids) {
    if (tab_ids.empty()) return;
    activate_tab(w, keep);
    for (std::uint64_t id : tab_ids) (void)close_tab(w, id);
    say(w, settings::fill_placeholder(settings::counted_str(w.catalog, "echo", "tabs_closed", tab_ids.size()),
                                      "{count}", std::to_string(tab_ids.size())));
}

void close_other_tabs(QuillonWindow& w, std::uint64_t tab_id) {
    const std::optional<TabPlace> place = find_tab(w.panes, tab_id);
    if (!place) return;
    std::vector<std::uint64_t> others;
    for (std::uint64_t id : w.panes[place->pane].tabs)
        if (id != tab_id) others.push_back(id);
    close_tabs(w, tab_id, others);
}

void close_tabs_right(QuillonWindow& w, std::uint64_t tab_id) {
    const std::optional<TabPlace> place = find_tab(w.panes, tab_id);
    if (!place) return;
    const std::vector<std::uint64_t>& tabs = w.panes[place->pane].tabs;
    close_tabs(w, tab_id,
               std::vector<std::uint64_t>(tabs.begin() + static_cast<std::ptrdiff_t>(place->index) + 1, tabs.end()));
}

void move_tab(QuillonWindow& w, std::uint64_t tab_id, TabSide side) {
    const std::optional<TabPlace> place = find_tab(w.panes, tab_id);
    if (place && side == TabSide::right && place->index + 1 < w.panes[place->pane].tabs.size()) {
        move_tab_within_pane(w, tab_id, place->index + 1);
    } else if (place && side == TabSide::left && place->index > 0) {
        move_tab_within_pane(w, tab_id, place->index - 1);
    } else {
        say(w, echo_text(w, "tab_at_edge"));
    }
}

void move_tab_within_pane(QuillonWindow& w, std::uint64_t tab_id, std::size_t target) {
    const std::optional<TabPlace> place = find_tab(w.panes, tab_id);
    if (!place) return;
    Pane& pane = w.panes[place->pane];
    const std::optional<std::uint64_t> shown = shown_tab(pane);
    pane.tabs.erase(pane.tabs.begin() + static_cast<std::ptrdiff_t>(place->index));
    // Past the end is last: the index after the others.
    const std::size_t at = std::min(target, pane.tabs.size());
    pane.tabs.insert(pane.tabs.begin() + static_cast<std::ptrdiff_t>(at), tab_id);
    if (shown) pane.active = static_cast<std::size_t>(std::ranges::find(pane.tabs, *shown) - pane.tabs.begin());
    w.redraw();
}

bool focused_tab_is_current(const QuillonWindow& w) {
    if (w.focused_pane >= w.panes.size()) return false;
    const std::optional<std::uint64_t> shown = shown_tab(w.panes[w.focused_pane]);
    return shown && *shown == w.tab.id;
}

// ---- Two panes.

void toggle_split(QuillonWindow& w) {
    if (w.panes.size() < 2) {
        w.panes.push_back(Pane{});
        open_tab_in_pane(w, 1, w.tab.folder);
        say(w, echo_with_key(w, "split_opened", "copy_across", settings::CommandId::copy_to_other_pane));
        if (w.tour->guide) w.tour->guide->note_action(settings::tour::TourAction::split);
        window::mark_tip_seen(w, settings::tour::Tip::split);
        return;
    }
    const std::size_t dropped = 1 - std::min<std::size_t>(w.focused_pane, 1);
    const std::vector<std::uint64_t> tabs = w.panes[dropped].tabs;
    // A command running in one of the dropped tabs' terminals is asked about first; the
    // user then closes the split again.
    if (std::vector<window::BusyTerminal> busy = window::panes::busy_terminals(w, tabs); !busy.empty()) {
        *w.modal = window::CloseTerminal{window::TerminalClosing::Panel, 0, std::move(busy)};
        w.redraw();
        return;
    }
    w.panes.erase(w.panes.begin() + static_cast<std::ptrdiff_t>(dropped));
    w.focused_pane = 0;
    for (std::uint64_t id : tabs) {
        end_terminal(w, id);
        drop_tab_state(w, id);
    }
    say(w, echo_text(w, "split_closed"));
}

void merge_panes(QuillonWindow& w) {
    if (w.panes.size() < 2) return;
    std::vector<std::uint64_t> right = std::move(w.panes[1].tabs);
    w.panes.pop_back();
    w.panes[0].tabs.insert(w.panes[0].tabs.end(), right.begin(), right.end());
    w.focused_pane = 0;
    activate_tab(w, w.tab.id);
    say(w, echo_text(w, "split_closed"));
}

void swap_panes(QuillonWindow& w) {
    if (w.panes.size() < 2) {
        say(w, echo_with_key(w, "no_other_pane", "keys", settings::CommandId::toggle_split));
        return;
    }
    std::swap(w.panes[0], w.panes[1]);
    w.focused_pane = 1 - std::min<std::size_t>(w.focused_pane, 1);
    w.split_share = std::clamp(1.0f - w.split_share, kMinSplitShare, kMaxSplitShare);
    say(w, echo_text(w, "panes_swapped"));
}

void move_tab_to_other_pane(QuillonWindow& w, std::uint64_t tab_id) {
    const std::optional<TabPlace> place = find_tab(w.panes, tab_id);
    if (!place) return;
    std::string text;
    if (w.panes.size() < 2) {
        if (w.panes[place->pane].tabs.size() < 2) return;
        w.panes.push_back(Pane{});
        text = echo_with_key(w, "split_opened", "copy_across", settings::CommandId::copy_to_other_pane);
    } else {
        text = echo_text(w, "tab_moved");
    }
    Pane& from = w.panes[place->pane];
    remove_from_pane(from, place->index);
    std::size_t target = 1 - place->pane;
    if (from.tabs.empty()) {
        w.panes.erase(w.panes.begin() + static_cast<std::ptrdiff_t>(place->pane));
        w.focused_pane = 0;
        target = 0;
        text = echo_text(w, "split_closed");
    }
    Pane& to = w.panes[target];
    to.tabs.push_back(tab_id);
    to.active = to.tabs.size() - 1;
    w.status_message = std::move(text);
    activate_tab(w, tab_id);
    w.redraw();
}

void open_in_other_pane(QuillonWindow& w, std::filesystem::path folder) {
    if (w.panes.size() == 2) {
        const std::optional<std::uint64_t> shown = shown_tab(w.panes[1 - std::min<std::size_t>(w.focused_pane, 1)]);
        if (!shown) return;
        activate_tab(w, *shown);
        scan::navigate_to(w, std::move(folder));
        w.redraw();
        return;
    }
    w.panes.push_back(Pane{});
    open_tab_in_pane(w, 1, std::move(folder));
}

std::optional<float> divider_share(float pointer_x, float area_left, float area_width) {
    if (!(area_width > 0)) return std::nullopt;
    return std::clamp((pointer_x - area_left) / area_width, kMinSplitShare, kMaxSplitShare);
}

// ---- The session.

void restore_session_tabs(QuillonWindow& w, const settings::Session& session) {
    if (session.panes.empty() || session.panes[0].tabs.empty()) return;
    // The first tab stands for the session's first folder; anything else was opened in
    // place of the session.
    if (w.panes.size() != 1 || w.panes[0].tabs.size() != 1 || !same_path(session.panes[0].tabs[0], w.tab.folder))
        return;
    for (std::size_t p = 0; p < session.panes.size() && p < 2; ++p) {
        const settings::SessionPane& saved = session.panes[p];
        if (saved.tabs.empty()) continue;
        if (p == w.panes.size()) w.panes.push_back(Pane{});
        const std::size_t target = w.panes.size() - 1;
        for (std::size_t t = (p == 0 ? 1 : 0); t < saved.tabs.size(); ++t) open_tab_in_pane(w, target, saved.tabs[t]);
    }
    for (std::size_t p = 0; p < w.panes.size(); ++p) {
        const std::size_t saved = p < session.panes.size() ? session.panes[p].active : 0;
        w.panes[p].active = std::min(saved, w.panes[p].tabs.size() - 1);
    }
    const std::size_t focused = std::min(session.focused, w.panes.size() - 1);
    if (auto shown = shown_tab(w.panes[focused])) activate_tab(w, *shown);
}

}  // namespace quillon::app::browse
