/*
 * Runs one shell per tab and shows it in a panel that opens and collapses with an animation. The
 * state sits in the desktop record's `terminal_panel`: `terminals` owns the sessions and views by
 * tab id, `open` names the tabs whose panel is shown, and `animation` holds the one movement under
 * way. start_terminal fills all three and observes the view, whose reports reach
 * terminal_ended_line, where an ended shell is removed. Collapsing leaves the entry in
 * `terminals`, closing drops it. A tab in `open` must have an entry in `terminals`, so the two are
 * changed together.
 */
#include "app/window/panes/terminal_panel.h"
#include "app/window/modal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <utility>

#include "app/desktop/desktop_record.h"
#include "app/desktop/terminal_view_state.h"
#include "app/settings/animation.h"
#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/settings_ops.h"
#include "app/settings/tour/tour_record.h"
#include "app/window/chrome_record.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/panes/drag_tracking.h"
#include "app/window/panes/terminal_sessions.h"
#include "app/window/state.h"
#include "app/window/tips.h"
#include "core/log.h"
#include "core/utf8.h"
#include "linux/exec_requests.h"
#include "terminal/session.h"
#include "uikit/exec/channel.h"
#include "uikit/frame/window.h"

namespace quillon::app::window::panes {
namespace {

using desktop::cd_here_line;
using desktop::create_terminal_view;
using desktop::set_terminal_view_dark;
using desktop::TerminalView;
using desktop::TerminalWake;

namespace stdfs = std::filesystem;

using desktop::CdHere;
using desktop::kCollapseSeconds;
using desktop::kOpenSeconds;

constexpr std::string_view kLog = "quillon::terminal_panel";
// The kind recorded for the terminals started here; unsafe_for_cd and cd_here_line are given it
// back later.
constexpr std::uint8_t kPosixShell = 0xFF;
constexpr auto kTickerPeriod = std::chrono::milliseconds(8);

// The tab of that id, the active one or one in the background; none when it is gone.
const scan::TabState* tab_state(const QuillonWindow& w, std::uint64_t tab_id) {
    // The active tab is kept apart from the others, so both places are searched. The pointer leads
    // into the window's own tabs and must not be held across a change to them.
    if (w.tab.id == tab_id) return &w.tab;
    auto found = std::ranges::find(w.other_tabs, tab_id, &scan::TabState::id);
    return found == w.other_tabs.end() ? nullptr : &*found;
}

void redraw(QuillonWindow& w, WindowCx& cx) {
    w.redraw();
    cx.notify();
}

std::string terminal_text(const QuillonWindow& w, std::string_view key) {
    return settings::copy_text(w.catalog, "terminal", key);
}

bool tour_running(const QuillonWindow& w) {
    return w.tour->guide && w.tour->guide->running();
}

uikit::FocusHandle view_focus(const uikit::App& app, const desktop::TabTerminal& entry) {
    return app.read(entry.view).focus_handle;
}

double seconds_since(uikit::TimePoint start, uikit::TimePoint now) {
    // A time before the start counts as no time passed. A negative value would push
    // presence_factor outside 0 to 1.
    if (now < start) return 0;
    return std::chrono::duration<double>(now - start).count();
}

// The path's parts without empty ones, so that a trailing or doubled separator counts for
// nothing.
std::vector<std::string> parts_of(const stdfs::path& path) {
    std::vector<std::string> parts;
    // Iterating "/a/b/" yields "/", "a", "b" and an empty last part; without that part it equals
    // "/a/b".
    for (const stdfs::path& part : path)
        if (!part.empty()) parts.push_back(part.native());
    return parts;
}

bool same_folder(const stdfs::path& a, const stdfs::path& b) {
    // Comparing the text first spares the file system, and lets a folder that no longer exists
    // still equal itself.
    if (parts_of(a) == parts_of(b)) return true;
    std::error_code ea, eb;
    // Resolves links and "..", so two routes to one folder match. When either path cannot be
    // resolved the answer is false.
    const stdfs::path ca = stdfs::canonical(a, ea);
    const stdfs::path cb = stdfs::canonical(b, eb);
    return !ea && !eb && ca == cb;
}

bool unsafe_for_cd(std::string_view text, std::uint8_t shell_kind) {
    // The folder ends up in a line typed into the shell, where a control character such as a
    // newline would end the line early and leave the rest of the name to be run. Whole characters
    // are decoded because the bytes of an ordinary one may fall in the control range: "À" is C3 80
    // in UTF-8, but its code point is 0xC0.
    for (std::size_t i = 0; i < text.size();) {
        const DecodedChar c = decode_utf8(text, i);
        if (c.code_point < 0x20 || (c.code_point >= 0x7F && c.code_point <= 0x9F)) return true;
        i += c.length;
    }
    return shell_kind == 2 && text.find('%') != std::string_view::npos;
}

// The installed terminal whose id the settings chose; none when nothing matches.
std::optional<quillon_linux::TerminalApp> chosen_terminal(const QuillonWindow& w) {
    if (!w.settings.terminal) return std::nullopt;
    for (const quillon_linux::TerminalApp app : w.desktop->terminal_apps)
        if (quillon_linux::terminal_app_id(app) == *w.settings.terminal) return app;
    return std::nullopt;
}

uikit::Task<void> panel_animation_ticker(uikit::WeakHandle<QuillonWindow> weak, uikit::AsyncCtx acx) {
    for (bool going = true; going;) {
        co_await acx.timer(kTickerPeriod);
        // Reset before the update, so the loop also ends when the callback does not run.
        going = false;
        (void)acx.update(weak, [&](QuillonWindow& w, WindowCx& cx) {
            going = panel_animation_tick(w, cx.app().now());
            cx.notify();
        });
    }
}

}  // namespace

// ---- Start, attach, collapse and close.

void start_terminal(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const std::uint64_t tab = w.tab.id;
    // The same command works as a toggle: a shown panel collapses and its shell is left alone.
    if (w.desktop->terminal_panel.open.contains(tab)) {
        collapse_terminal(w, window, cx);
        return;
    }
    // A session may have ended with its entry still here. It is removed so that the check below
    // starts a new shell instead of showing the dead one.
    if (auto found = w.desktop->terminal_panel.terminals.find(tab);
        found != w.desktop->terminal_panel.terminals.end() && terminal::session_has_exited(*found->second.session))
        w.desktop->terminal_panel.terminals.erase(found);

    uikit::App& app = cx.app();
    const bool dark = w.theme == settings::Theme::dark;
    if (!w.desktop->terminal_panel.terminals.contains(tab)) {
        auto [wake_tx, wake_rx] = uikit::make_channel<TerminalWake>(0);
        auto wake = [tx = std::move(wake_tx)]() mutable { (void)tx.send(TerminalWake{}); };
        auto spawned = terminal::spawn_session(w.tab.folder, std::move(wake));
        // Nothing has been recorded yet at this point, so a failed start leaves the tab without a
        // terminal and its panel closed; just the message shows.
        if (!spawned) {
            QLOG_WARN(kLog, "terminal: {}", spawned.error());
            w.status_message = terminal_text(w, "failed");
            redraw(w, cx);
            return;
        }
        // The view is given the session first and the record takes this pointer over below, so the
        // move into the record has to stay last.
        std::shared_ptr<terminal::TerminalSession> session = std::move(*spawned);
        uikit::Handle<TerminalView> view = create_terminal_view(app, session, dark, std::move(wake_rx));
        // The callback outlives this call, so it keeps the window's id and looks the window up
        // again, and keeps the tab's id because another tab may be active when the view reports.
        cx.observe(view, [tab, id = window.id()](QuillonWindow& win, uikit::Handle<TerminalView>, WindowCx& wcx) {
              if (uikit::Window* platform_window = wcx.app().window(id))
                  terminal_ended_line(tab, win, *platform_window, wcx);
          }).detach();
        w.desktop->terminal_panel.terminals.emplace(
            tab, desktop::TabTerminal{std::move(session), std::move(view), kPosixShell});
    }

    w.desktop->terminal_panel.open.insert(tab);
    // There is one animation slot for all tabs. Starting a new movement cuts off another tab's,
    // whose panel then jumps to its final place.
    w.desktop->terminal_panel.animation = desktop::TerminalAnimation{app.now(), tab, true};
    if (w.tour->guide) w.tour->guide->note_action(settings::tour::TourAction::terminal);
    // The entry is there for certain: it was either found above or just added.
    const desktop::TabTerminal& entry = w.desktop->terminal_panel.terminals.at(tab);
    // A terminal kept from an earlier opening may have been created under the other theme, so the
    // colours are set on every opening.
    app.update(entry.view, [&](TerminalView& view, TerminalView::Cx& vcx) { set_terminal_view_dark(view, dark, vcx); });
    // While the tour runs the keyboard stays where it is.
    if (!tour_running(w)) window.focus(view_focus(app, entry));
    start_terminal_ticker(cx);
    redraw(w, cx);
}

void collapse_terminal(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const std::uint64_t tab = w.tab.id;
    if (!w.desktop->terminal_panel.open.contains(tab)) return;
    // Just the mark goes. The entry stays in `terminals`, which is how start_terminal later brings
    // back the same shell.
    w.desktop->terminal_panel.open.erase(tab);
    w.desktop->terminal_panel.animation = desktop::TerminalAnimation{cx.app().now(), tab, false};
    window.focus(w.focus);
    window::mark_tip_seen(w, settings::tour::Tip::terminal_collapse);
    start_terminal_ticker(cx);
    redraw(w, cx);
}

void start_terminal_ticker(WindowCx& cx) {
    // The lambda hands the weak handle by value to the ticker coroutine, whose frame keeps its own
    // copy after the lambda is gone. A quick open and collapse runs two tickers side by side;
    // whichever sees the end clears the animation, and the other stops at its next step.
    cx.spawn([weak = cx.weak_handle()](uikit::AsyncCtx acx) { return panel_animation_ticker(weak, acx); }).detach();
}

bool panel_animation_tick(QuillonWindow& w, uikit::TimePoint now) {
    // Comes before the checks, so the step that finds the animation over still draws the panel in
    // its final place.
    w.redraw();
    if (!w.desktop->terminal_panel.animation) return false;
    const desktop::TerminalAnimation& animation = *w.desktop->terminal_panel.animation;
    if (now < animation.start) return true;
    const double limit = animation.opening ? kOpenSeconds : kCollapseSeconds;
    if (seconds_since(animation.start, now) < limit) return true;
    // `animation` refers into this optional and must not be used from here on.
    w.desktop->terminal_panel.animation.reset();
    return false;
}

bool terminal_is_busy(const QuillonWindow& w, std::uint64_t tab) {
    const auto found = w.desktop->terminal_panel.terminals.find(tab);
    return found != w.desktop->terminal_panel.terminals.end() && found->second.session &&
           terminal::session_is_busy(*found->second.session);
}

std::vector<BusyTerminal> busy_terminals(const QuillonWindow& w, std::span<const std::uint64_t> tab_ids) {
    std::vector<window::BusyTerminal> busy;
    // Spares the walk over the tabs when no terminal exists.
    if (w.desktop->terminal_panel.terminals.empty()) return busy;
    for (std::uint64_t id : tab_ids) {
        if (!terminal_is_busy(w, id)) continue;
        std::string folder;
        if (const scan::TabState* state = tab_state(w, id)) {
            // The last normal component: "/" has none.
            std::string_view path = state->folder.native();
            while (!path.empty() && path.back() == '/') path.remove_suffix(1);
            // Trailing slashes are gone by now: "/home/docs/" has become "/home/docs" and gives
            // "docs", while "/" has become empty and gives an empty name.
            const std::size_t slash = path.rfind('/');
            folder = lossy_utf8(slash == std::string_view::npos ? path : path.substr(slash + 1));
        }
        busy.push_back({id, std::move(folder)});
    }
    return busy;
}

void close_terminals(QuillonWindow& w, const std::vector<std::uint64_t>& tabs, uikit::Window& window, WindowCx& cx) {
    window::panes::close_terminal_sessions(w, tabs, window, cx);
}

void close_terminal_panel(QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const std::uint64_t tab = w.tab.id;
    if (!w.desktop->terminal_panel.terminals.contains(tab)) return;
    // While a command runs this call ends nothing: it puts the question in the window's modal,
    // with the tab as the sole entry of the busy list.
    if (terminal_is_busy(w, tab)) {
        const std::uint64_t one[] = {tab};
        *w.modal = window::CloseTerminal{window::TerminalClosing::Panel, 0, busy_terminals(w, one)};
        redraw(w, cx);
        return;
    }
    close_terminals(w, {tab}, window, cx);
}

void terminal_ended_line(std::uint64_t tab, QuillonWindow& w, uikit::Window& window, WindowCx& cx) {
    const auto found = w.desktop->terminal_panel.terminals.find(tab);
    // The terminal may have been closed before this report arrives.
    if (found == w.desktop->terminal_panel.terminals.end()) return;
    if (!terminal::session_has_exited(*found->second.session)) {
        // A collapsed terminal's output shows in the status bar, which the window draws.
        if (!w.desktop->terminal_panel.open.contains(tab)) redraw(w, cx);
        return;
    }
    // Has to be read before the entry is moved from below.
    const bool had_focus = view_focus(cx.app(), found->second).is_focused(window);
    // Erasing answers whether the panel was shown, which later decides about the message: a
    // collapsed shell ends without one.
    const bool shown = w.desktop->terminal_panel.open.erase(tab) > 0;
    // The view reports this change itself: it and the session are released once its
    // report is over, not from inside it.
    cx.app().post([ended = std::move(found->second)]() mutable { ended = {}; });
    // The contents have moved into the posted callback, so this drops an emptied entry and the
    // view survives its own report.
    w.desktop->terminal_panel.terminals.erase(found);
    // The keyboard moves only if the ended terminal held it, so a shell ending elsewhere does not
    // interrupt typing.
    if (had_focus) window.focus(w.focus);
    if (shown) w.status_message = terminal_text(w, "ended");
    redraw(w, cx);
}

// ---- "cd here" and "Open in {app}".

CdHere cd_here_state(const QuillonWindow& w) {
    const auto found = w.desktop->terminal_panel.terminals.find(w.tab.id);
    if (found == w.desktop->terminal_panel.terminals.end()) return CdHere::none;
    terminal::TerminalSession& session = *found->second.session;
    // A shell whose folder cannot be told is not taken to be there already, and goes on to the
    // checks below.
    if (const auto cwd = terminal::session_cwd(session); cwd && same_folder(*cwd, w.tab.folder)) return CdHere::none;
    // Tested before busy: a folder whose name cannot be typed stays refused whether or not a
    // command runs.
    if (unsafe_for_cd(lossy_utf8(w.tab.folder.native()), found->second.shell_kind)) return CdHere::unsafe;
    return terminal::session_is_busy(session) ? CdHere::busy : CdHere::offer;
}

void terminal_cd_here(QuillonWindow& w, WindowCx& cx) {
    // Worked out afresh at the click, since a command may have started after the control was
    // drawn; the line would then go to that command as input.
    if (cd_here_state(w) != CdHere::offer) return;
    const auto found = w.desktop->terminal_panel.terminals.find(w.tab.id);
    if (found == w.desktop->terminal_panel.terminals.end()) {
        redraw(w, cx);
        return;
    }
    const std::string folder = lossy_utf8(w.tab.folder.native());
    (void)terminal::session_write(*found->second.session, cd_here_line(found->second.shell_kind, folder));
    redraw(w, cx);
}

void open_terminal_app(QuillonWindow& w, WindowCx& cx) {
    stdfs::path folder = w.tab.folder;
    if (const auto found = w.desktop->terminal_panel.terminals.find(w.tab.id);
        found != w.desktop->terminal_panel.terminals.end())
        if (auto cwd = terminal::session_cwd(*found->second.session)) folder = std::move(*cwd);
    window::commands::open_external(w, quillon_linux::OpenTerminal{chosen_terminal(w)}, std::move(folder), cx);
}

std::string external_terminal_label(const QuillonWindow& w) {
    // Uses the same choice as open_terminal_app, so a chosen terminal that is not installed shows
    // the default label.
    if (const auto app = chosen_terminal(w)) return std::string(quillon_linux::terminal_app_label(*app));
    return terminal_text(w, "app_default");
}

// ---- Drawing and resizing.

float presence_factor(const QuillonWindow& w, std::uint64_t tab, uikit::TimePoint now) {
    // The resting value. An animation overrides it for its own tab alone.
    float f = w.desktop->terminal_panel.open.contains(tab) ? 1.0f : 0.0f;
    if (w.desktop->terminal_panel.animation && w.desktop->terminal_panel.animation->tab == tab) {
        const double t = seconds_since(w.desktop->terminal_panel.animation->start, now);
        // With animations off the panel takes its final place at once, though the ticker still
        // runs out its time.
        const bool off = settings::animations_off.load();
        if (w.desktop->terminal_panel.animation->opening) {
            const double p = std::min(t / kOpenSeconds, 1.0);
            // Fast at first, then slowing: halfway through, 1 - 0.5³ = 0.875 of the panel is
            // shown. At the end it reaches exactly 1, the resting value of an open panel, so
            // clearing the animation causes no jump.
            f = off ? 1.0f : static_cast<float>(1 - std::pow(1 - p, 3));
        } else {
            const double p = std::min(t / kCollapseSeconds, 1.0);
            // The mirror image: halfway through 0.125 is left, and at the end 0.
            f = off ? 0.0f : static_cast<float>(std::pow(1 - p, 3));
        }
    }
    return f;
}

void drag_terminal_edge(QuillonWindow& w, float viewport_height, uikit::Bounds<float> panel,
                        uikit::Point<float> pointer, WindowCx& cx) {
    if (window::panes::track_terminal_edge(w.settings.terminal_height, w.chrome->settings_save_pending,
                                           window::panes::terminal_height_bound(viewport_height), panel, pointer))
        redraw(w, cx);
}

void toggle_terminal_height(QuillonWindow& w, float viewport_height, const uikit::ClickEvent& click, WindowCx& cx) {
    if (click.keyboard || click.click_count != 2) return;
    // A window 1000 px high gives 700. The clamp keeps the value within 16 bits, as converting a
    // float outside that range is undefined.
    const auto largest = static_cast<std::uint16_t>(std::clamp(std::round(0.7f * viewport_height), 0.0f, 65535.0f));
    std::optional<std::uint16_t> height = largest;
    // An empty height stands for the default. The comparison uses today's window: a stored 700 in
    // a window now 800 px high differs from 560, so the double click sets 560 first and the next
    // one resets.
    if (w.settings.terminal_height == largest) height.reset();
    settings::save_settings(w, [height](settings::Settings& s) { s.terminal_height = height; });
    redraw(w, cx);
}

}  // namespace quillon::app::window::panes
