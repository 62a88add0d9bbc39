#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/copy.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/keybinding_types.h"
#include "app/settings/settings_types.h"
#include "app/settings/view_options.h"

// The guided tour (a walk through the main window, one stop at a time, each waiting for
// the user to really do what it asks) and the one-time tips. Both are headless: the
// window supplies a host, a clock, timers and a background runner, and draws the card.
namespace quillon::app::settings::tour {

// The kinds of user action a stop can wait for; other commands report them.
enum class TourAction : std::uint8_t {
    go_back = 0,
    swipe = 1,
    new_tab = 2,
    split = 3,
    sort = 4,
    view_mode = 5,
    add_to_copy_list = 6,
    paste_copy_list = 7,
    terminal = 8,
    footer_action = 9,
    shortcut_map = 10,
    map_search = 11,
    assistant_on = 12,
    assistant_privacy = 13,  // reported by nobody: that stop ends by Next
};

// One stop of the built-in table; stops are referred to, never copied.
struct TourStep {
    std::optional<std::string_view> anchor;  // the element id of the region it points at
    std::string_view title_key;              // [tour] keys
    std::string_view body_key;               // the assistant stop's body is the card's choice
    TourAction awaited = TourAction::go_back;
    bool swipe_demo = false;
    bool copy_list = false;
    bool assistant = false;
};

inline constexpr std::size_t kTourStopCount = 13;

// The 13 stops in order.
std::span<const TourStep> tour_step_table();

// The stops of a tour: all 13 for the main tour, stops 10 and 11 for the assistant's.
std::vector<const TourStep*> tour_steps(bool assistant_only);

using TourClock = std::chrono::steady_clock;

// The running tour.
struct TourState {
    std::vector<const TourStep*> stops;
    std::vector<std::uint64_t> opened_tabs;  // tabs opened on the tabs stop, closed on leaving it
    TourClock::time_point step_started{};
    std::optional<TourClock::time_point> step_done;
    std::size_t index = 0;                  // read clamped to the last stop
    std::optional<ViewOptions> saved_sort;  // none for an offer
    ViewMode saved_view = ViewMode::details;
    bool assistant_only = false;
    bool split_opened = false;
    bool offer = false;
    bool swipe_demo_armed = false;

    std::size_t current_index() const;
    const TourStep& current() const;
};

// Whether state.toml records the main tour as "done" or "skipped".
bool tour_finished(const std::filesystem::path& state_path);
// Whether state.toml records the assistant tour as "seen".
bool ai_tour_seen(const std::filesystem::path& state_path);

// What the tour asks of the window.
class TourHost {
public:
    virtual ~TourHost() = default;
    virtual std::uint64_t active_tab_id() const = 0;
    virtual bool two_panes_shown() const = 0;
    // Closes a tab; an id no pane holds is ignored.
    virtual void close_tab(std::uint64_t tab) = 0;
    virtual void toggle_split() = 0;
    virtual ViewMode view_mode() const = 0;
    virtual ViewOptions view_options() const = 0;
    virtual void set_view_mode(ViewMode mode) = 0;
    // The one writer of the view options, with the result line to show.
    virtual void set_sort_order(const ViewOptions& options, std::string echo) = 0;
    virtual std::string echo_text() const = 0;
    virtual bool dialog_slot_empty() const = 0;
    virtual bool jobs_list_open() const = 0;
    virtual bool assistant_on() const = 0;
    // state.toml beside the settings file, when a settings path is known.
    virtual std::optional<std::filesystem::path> state_path() const = 0;
    virtual void redraw() = 0;
};

// Time and threads as the window provides them.
struct TourTimers {
    std::function<TourClock::time_point()> now;
    // Runs the callback on the main thread after the delay.
    std::function<void(std::chrono::milliseconds, std::function<void()>)> after;
    // Runs the job on a background thread.
    std::function<void(std::function<void()>)> background;
    // Whether the desktop allows animations; unset reads animations_off.
    std::function<bool()> animations_allowed;
};

inline constexpr std::chrono::milliseconds kTourAdvanceDelay{600};
inline constexpr std::chrono::milliseconds kTourTick{16};

// The window's tour: at most one at a time, offered, started, stepped and ended here.
// Timers that fire after the tour was ended, replaced or moved do nothing, and nothing
// fires into a GuidedTour that is gone.
class GuidedTour {
public:
    GuidedTour(TourHost& host, TourTimers timers);
    GuidedTour(const GuidedTour&) = delete;
    GuidedTour& operator=(const GuidedTour&) = delete;

    const std::optional<TourState>& state() const { return tour_; }
    bool running() const { return tour_.has_value(); }

    // The first-run offer: only while state.toml does not record the tour as finished, no
    // tour exists and no dialog is open. Answers whether it was offered.
    bool offer_main_tour();
    // The assistant tour's offer: only once the main tour is finished, the assistant tour
    // not yet seen, a settings path known, no tour running and no dialog open.
    bool offer_assistant_tour();

    // Replaces any tour with a fresh one at its first stop, saving the current ordering.
    void start(bool assistant_only);
    // Next, right, enter and the advance timer: starts an offer, steps on, or ends the tour
    // after its last stop.
    void next();
    // Back and left: one stop back; nothing at the first stop.
    void back();
    // Skip, Not Now and Escape (`skipped`), or the end after the last stop.
    void end(bool skipped);
    // The user did something; only the current stop's awaited action counts, once.
    void note_action(TourAction action);
    // The keys the tour takes while it runs, no dialog is open and the jobs list is closed:
    // "left", "right", "enter", "escape". Answers whether the key was taken.
    bool handle_key(std::string_view key);

    // The card's appear progress, 1 while animations are off.
    double appear() const;

private:
    TourState fresh_state(bool assistant_only) const;
    void arm_timers();
    void appear_tick();
    void swipe_tick();
    bool animations_allowed() const;
    void close_opened(const std::vector<std::uint64_t>& tabs, bool split_opened);
    // A callback that runs `body` only while this object lives.
    std::function<void()> guarded(void (GuidedTour::*body)());

    TourHost& host_;
    TourTimers timers_;
    std::optional<TourState> tour_;
    std::shared_ptr<char> alive_ = std::make_shared<char>();
};

// ---- One-time tips.

enum class Tip : std::uint8_t { split, terminal_collapse, copy_list, workspace, queued };

// The tip's name: its [tips] key and its word in state.toml's `first_use`.
std::string_view tip_name(Tip tip);

inline constexpr Tip kTips[] = {Tip::split, Tip::terminal_collapse, Tip::copy_list, Tip::workspace, Tip::queued};

// The tips already shown, remembered for good in state.toml's `first_use`.
class TipMemory {
public:
    TipMemory(std::set<std::string> seen, std::optional<std::filesystem::path> state_path,
              std::function<void(std::function<void()>)> background);

    // The `first_use` strings of state.toml; anything else reads as none.
    static std::set<std::string> load_seen(const std::optional<std::filesystem::path>& state_path);

    // Records the tip and answers its text for the result line, or nothing when it was
    // shown before, a tour runs, or the finished tour already taught it.
    std::optional<std::string> mark_tip_seen(Tip tip, bool tour_running, const EffectiveBindings& bindings,
                                             const CopyCatalog& catalog);

    const std::set<std::string>& seen() const { return seen_; }

private:
    std::set<std::string> seen_;
    std::optional<std::filesystem::path> state_path_;
    std::function<void(std::function<void()>)> background_;
};

}  // namespace quillon::app::settings::tour
