/*
 * Runs the guided tour as a small state machine over a fixed table of stops, and hands out each
 * one-time tip once. An offer or a start builds a fresh TourState; reported actions, keys and
 * timers then move its index until the end clears it and queues the save to state.toml. What the
 * user sees goes through the host, while time, delays and background work come from the timers.
 * The tips share only the state file with the tour: the recorded ending decides whether some of
 * them are still worth showing.
 */
#include "app/settings/tour/tour.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/settings/animation.h"
#include "app/settings/desktop_animations.h"
#include "app/settings/keybindings.h"
#include "app/settings/state_file.h"
#include "app/settings/tour/first_use.h"

namespace quillon::app::settings::tour {
namespace {

using A = TourAction;

// Single bits, so that a stop could carry several at once; `stop` turns each bit into its own
// bool.
enum Flag : std::uint8_t { none = 0, swipe_demo = 1, copy_list = 2, assistant = 4 };

constexpr TourStep stop(std::optional<std::string_view> anchor, std::string_view title, std::string_view body,
                        TourAction awaited, std::uint8_t flags = none) {
    return {
        anchor, title, body, awaited, (flags & swipe_demo) != 0, (flags & copy_list) != 0, (flags & assistant) != 0};
}

// The order here is the order of the main tour. Running tours hold pointers into this array, which
// works because it has static storage. Moving or inserting a stop also means updating
// kTourStopCount and the positions in kAssistantStops.
constexpr std::array<TourStep, kTourStopCount> kStops = {
    stop("tour-back", "back_title", "back_body", A::go_back),
    stop("tour-back", "swipe_title", "swipe_body", A::swipe, swipe_demo),
    stop("tour-footer", "footer_title", "footer_body", A::footer_action),
    stop("tour-list", "copy_list_title", "copy_list_body", A::add_to_copy_list, copy_list),
    stop("tour-copy-list", "paste_title", "paste_body", A::paste_copy_list, copy_list),
    stop("tour-tabs", "tabs_title", "tabs_body", A::new_tab),
    stop("tour-sort", "sort_title", "sort_body", A::sort),
    stop("tour-views", "views_title", "views_body", A::view_mode),
    stop("tour-terminal", "terminal_title", "terminal_body", A::terminal),
    stop(std::nullopt, "ai_title", "ai_body_on", A::assistant_on, assistant),
    stop(std::nullopt, "ai_privacy_title", "ai_privacy_body", A::assistant_privacy, assistant),
    stop(std::nullopt, "map_title", "map_body", A::shortcut_map),
    stop(std::nullopt, "map_search_title", "map_search_body", A::map_search),
};

// Positions in kStops counted from zero, so 9 and 10 are the tenth and eleventh stops, the two
// flagged `assistant`.
constexpr std::size_t kAssistantStops[] = {9, 10};

// A missing key and a value that is not a string both come back as nullopt, so callers cannot tell
// them apart.
std::optional<std::string> state_string(const std::filesystem::path& state_path, std::string_view key) {
    const std::optional<fs::TomlValue> value = state_value(state_path, key);
    if (!value) return std::nullopt;
    const std::string* text = value->get_if<std::string>();
    if (!text) return std::nullopt;
    return *text;
}

// False without a path, without the key, or when the stored text is none of `words`; the match is
// exact, including case.
bool state_is(const std::optional<std::filesystem::path>& state_path, std::string_view key,
              std::initializer_list<std::string_view> words) {
    if (!state_path) return false;
    const std::optional<std::string> text = state_string(*state_path, key);
    return text && std::ranges::find(words, *text) != words.end();
}

}  // namespace

std::span<const TourStep> tour_step_table() {
    return kStops;
}

std::vector<const TourStep*> tour_steps(bool assistant_only) {
    std::vector<const TourStep*> stops;
    if (assistant_only) {
        for (const std::size_t i : kAssistantStops) stops.push_back(&kStops[i]);
    } else {
        for (const TourStep& stop : kStops) stops.push_back(&stop);
    }
    return stops;
}

// The clamp keeps a too large index on the last stop: with 13 stops, index 13 reads as 12. The
// empty check comes first because size() - 1 would wrap around on an empty list.
std::size_t TourState::current_index() const {
    return stops.empty() ? 0 : std::min(index, stops.size() - 1);
}

// Needs at least one stop, since index 0 of an empty list is still dereferenced. States from
// fresh_state meet this, as both tours have stops.
const TourStep& TourState::current() const {
    return *stops[current_index()];
}

bool tour_finished(const std::filesystem::path& state_path) {
    return state_is(state_path, "tour", {"done", "skipped"});
}

bool ai_tour_seen(const std::filesystem::path& state_path) {
    return state_is(state_path, "ai_tour", {"seen"});
}

// ---- GuidedTour

GuidedTour::GuidedTour(TourHost& host, TourTimers timers) : host_(host), timers_(std::move(timers)) {}

bool GuidedTour::animations_allowed() const {
    return timers_.animations_allowed ? timers_.animations_allowed() : !settings::animations_off.load();
}

// The lambda holds a weak reference to alive_, which dies with the tour object. The lock is tested
// before `this` is touched, so a timer firing late does nothing. The check does not make the
// callback thread-safe; it counts on running on the thread that owns the tour.
std::function<void()> GuidedTour::guarded(void (GuidedTour::*body)()) {
    return [this, body, alive = std::weak_ptr<char>(alive_)] {
        if (alive.lock()) (this->*body)();
    };
}

TourState GuidedTour::fresh_state(bool assistant_only) const {
    TourState state;
    state.stops = tour_steps(assistant_only);
    state.step_started = timers_.now();
    state.assistant_only = assistant_only;
    return state;
}

// With no state path the offer is still made, because nothing can say that the tour was finished.
// The assistant's offer is the opposite and needs the path.
bool GuidedTour::offer_main_tour() {
    const std::optional<std::filesystem::path> state_path = host_.state_path();
    if (tour_ || !host_.dialog_slot_empty() || (state_path && tour_finished(*state_path))) return false;
    tour_ = fresh_state(false);
    tour_->offer = true;
    arm_timers();
    host_.redraw();
    return true;
}

bool GuidedTour::offer_assistant_tour() {
    const std::optional<std::filesystem::path> state_path = host_.state_path();
    if (tour_ || !host_.dialog_slot_empty() || !state_path || !tour_finished(*state_path) || ai_tour_seen(*state_path))
        return false;
    tour_ = fresh_state(true);
    tour_->offer = true;
    arm_timers();
    host_.redraw();
    return true;
}

// Also turns an accepted offer into a running tour. The view is saved here and not at the offer,
// so a skip restores what the user had when the stops began.
void GuidedTour::start(bool assistant_only) {
    tour_ = fresh_state(assistant_only);
    tour_->saved_sort = host_.view_options();
    tour_->saved_view = host_.view_mode();
    arm_timers();
    host_.redraw();
}

void GuidedTour::next() {
    if (!tour_) return;
    if (tour_->offer) {
        start(tour_->assistant_only);
        return;
    }
    // On the last of 13 stops the index is 12, and 12 + 1 reaches the size, so the tour ends as
    // done.
    if (tour_->index + 1 >= tour_->stops.size()) {
        end(false);
        return;
    }
    // The opened tabs are taken out of the state while the index still names the tabs stop, but
    // closed only after it has moved. Anything the host reports during the closing is then judged
    // against the next stop and cannot complete the one being left.
    std::vector<std::uint64_t> tabs;
    bool split_opened = false;
    if (tour_->current().awaited == TourAction::new_tab) {
        tabs = std::exchange(tour_->opened_tabs, {});
        split_opened = std::exchange(tour_->split_opened, false);
    }
    tour_->index += 1;
    tour_->step_done.reset();
    tour_->step_started = timers_.now();
    close_opened(tabs, split_opened);
    arm_timers();
    host_.redraw();
}

void GuidedTour::back() {
    if (!tour_ || tour_->index == 0) return;
    tour_->index = tour_->current_index() - 1;
    tour_->step_done.reset();
    tour_->step_started = timers_.now();
    arm_timers();
    host_.redraw();
}

// Covers a declined offer too. An offer has no saved_sort, so nothing of the view is restored for
// it, though its ending is still recorded.
void GuidedTour::end(bool skipped) {
    if (!tour_) return;
    // Taken out first, so whatever the steps below report to the tour is ignored.
    TourState ended = std::move(*tour_);
    tour_.reset();
    close_opened(ended.opened_tabs, ended.split_opened);
    // Only a skip puts the view back; a finished tour leaves the user's last choices. The
    // comparisons avoid setting a mode or order that is already in force.
    if (skipped && ended.saved_sort) {
        if (host_.view_mode() != ended.saved_view) host_.set_view_mode(ended.saved_view);
        if (host_.view_options() != *ended.saved_sort) host_.set_sort_order(*ended.saved_sort, host_.echo_text());
    }
    if (const std::optional<std::filesystem::path> state_path = host_.state_path()) {
        TourEnding ending;
        ending.write_tour = !ended.assistant_only;
        ending.skipped = skipped;
        // The main tour contains the assistant stops, so ending it, or declining its offer, also
        // marks the assistant tour as seen. The assistant tour writes only its own key.
        ending.write_ai_tour = std::ranges::any_of(ended.stops, [](const TourStep* stop) { return stop->assistant; });
        if (timers_.background) timers_.background([path = *state_path, ending] { save_tour_state(path, ending); });
    }
    host_.redraw();
}

// Once step_done is set, further reports are ignored until the stop changes. On the tabs stop a
// split counts as well as a new tab.
void GuidedTour::note_action(TourAction action) {
    if (!tour_ || tour_->offer || tour_->step_done) return;
    const TourAction awaited = tour_->current().awaited;
    const bool counts = action == awaited || (awaited == TourAction::new_tab && action == TourAction::split);
    if (!counts) return;
    // The id is read from the host at the time of the report, so a new tab must already be active
    // when it is reported.
    if (action == TourAction::new_tab) tour_->opened_tabs.push_back(host_.active_tab_id());
    // A split report that leaves one pane showing opened nothing, so there is nothing to undo
    // later.
    if (action == TourAction::split && host_.two_panes_shown()) tour_->split_opened = true;
    tour_->step_done = timers_.now();
    // The index is captured so that a manual move within the delay wins: an action at stop 5
    // followed by the right key gives index 6, and the timer, still holding 5, does not advance
    // again.
    const std::size_t index = tour_->index;
    timers_.after(kTourAdvanceDelay, [this, index, alive = std::weak_ptr<char>(alive_)] {
        if (!alive.lock()) return;
        if (tour_ && tour_->index == index && tour_->step_done) next();
    });
}

// On an offer, right and enter accept and escape declines. Left is taken at the first stop too,
// though it moves nothing.
bool GuidedTour::handle_key(std::string_view key) {
    if (!tour_ || !host_.dialog_slot_empty() || host_.jobs_list_open()) return false;
    if (key == "left") {
        back();
    } else if (key == "right" || key == "enter") {
        next();
    } else if (key == "escape") {
        end(true);
    } else {
        return false;
    }
    return true;
}

double GuidedTour::appear() const {
    if (!tour_ || !animations_allowed()) return 1;
    return settings::appear_progress(timers_.now() - tour_->step_started);
}

// Tabs close newest first. The split is toggled only while two panes are shown; if the user has
// closed it already, a toggle would open it again.
void GuidedTour::close_opened(const std::vector<std::uint64_t>& tabs, bool split_opened) {
    for (auto tab = tabs.rbegin(); tab != tabs.rend(); ++tab) host_.close_tab(*tab);
    if (split_opened && host_.two_panes_shown()) host_.toggle_split();
}

void GuidedTour::arm_timers() {
    if (!tour_) return;
    // The armed flag stops a second swipe loop from starting when the user leaves the swipe stop
    // and returns before the next tick.
    if (!tour_->offer && !tour_->swipe_demo_armed && tour_->current().swipe_demo && animations_allowed()) {
        tour_->swipe_demo_armed = true;
        timers_.after(kTourTick, guarded(&GuidedTour::swipe_tick));
    }
    // Set even when animations are off; the tick then redraws once and does not repeat.
    timers_.after(kTourTick, guarded(&GuidedTour::appear_tick));
}

void GuidedTour::appear_tick() {
    if (!tour_) return;
    host_.redraw();
    if (animations_allowed() && appear() < 1) timers_.after(kTourTick, guarded(&GuidedTour::appear_tick));
}

void GuidedTour::swipe_tick() {
    if (tour_ && !tour_->offer && tour_->current().swipe_demo && animations_allowed()) {
        host_.redraw();
        timers_.after(kTourTick, guarded(&GuidedTour::swipe_tick));
        return;
    }
    // Reached when the stop was left or animations went off. Clearing the flag lets arm_timers
    // start the loop again on a later visit.
    if (tour_) tour_->swipe_demo_armed = false;
}

// ---- Tips

std::string_view tip_name(Tip tip) {
    switch (tip) {
        case Tip::split:
            return "split";
        case Tip::terminal_collapse:
            return "terminal_collapse";
        case Tip::copy_list:
            return "copy_list";
        case Tip::workspace:
            return "workspace";
        case Tip::queued:
            return "queued";
    }
    return "split";
}

TipMemory::TipMemory(std::set<std::string> seen, std::optional<std::filesystem::path> state_path,
                     std::function<void(std::function<void()>)> background)
    : seen_(std::move(seen)), state_path_(std::move(state_path)), background_(std::move(background)) {}

std::set<std::string> TipMemory::load_seen(const std::optional<std::filesystem::path>& state_path) {
    if (!state_path) return {};
    const std::optional<fs::TomlValue> value = state_value(*state_path, "first_use");
    const std::vector<std::string> names = string_elements(value ? &*value : nullptr);
    return {names.begin(), names.end()};
}

// A tip held back by a running tour or by the finished tour is not added to seen_, so it is not
// recorded as shown.
std::optional<std::string> TipMemory::mark_tip_seen(Tip tip, bool tour_running, const EffectiveBindings& bindings,
                                                    const CopyCatalog& catalog) {
    const std::string_view name = tip_name(tip);
    if (seen_.contains(std::string(name)) || tour_running) return std::nullopt;
    // The finished tour taught these already; a skipped one did not.
    if ((tip == Tip::copy_list || tip == Tip::split) && state_is(state_path_, "tour", {"done"})) return std::nullopt;
    // Remembered in memory before the save is queued, so a failed write cannot bring the tip back
    // in this session. The job gets its own copies of the path and the set, and does not touch
    // this object from the other thread.
    seen_.emplace(name);
    if (state_path_ && background_) background_([path = *state_path_, seen = seen_] { first_use_state(path, seen); });

    const std::string_view text = copy_str(catalog, "tips", name);
    auto key_of = [&](std::string_view action) { return first_key(keys_for_action(bindings, action)); };
    if (tip == Tip::split) {
        const KeyPlaceholder keys[] = {{"copy_across", key_of("copy_to_other_pane")},
                                       {"move_across", key_of("move_to_other_pane")}};
        return fill_key_placeholders(text, keys);
    }
    if (tip == Tip::terminal_collapse) {
        const KeyPlaceholder keys[] = {{"toggle_terminal", key_of("toggle_terminal")}};
        return fill_key_placeholders(text, keys);
    }
    return std::string(text);
}

}  // namespace quillon::app::settings::tour
