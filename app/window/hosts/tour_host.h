#pragma once

#include <memory>

#include "app/settings/tour/tour.h"
#include "uikit/app.h"

namespace quillon::app::window {
class QuillonWindow;
}  // namespace quillon::app::window

// The main window's side of the guided tour: the window as the tour's host, the loop's
// clock, timers and background executor as its timers, and the one way commands tell the
// tour what the user just did.
namespace quillon::app::window::hosts {

// The tour's view of the window. The entity never moves once it is in its place.
class WindowTourHost final : public settings::tour::TourHost {
public:
    explicit WindowTourHost(QuillonWindow& window) : window_(window) {}

    std::uint64_t active_tab_id() const override;
    bool two_panes_shown() const override;
    void close_tab(std::uint64_t tab) override;
    void toggle_split() override;
    settings::ViewMode view_mode() const override;
    settings::ViewOptions view_options() const override;
    void set_view_mode(settings::ViewMode mode) override;
    void set_sort_order(const settings::ViewOptions& options, std::string echo) override;
    std::string echo_text() const override;
    bool dialog_slot_empty() const override;
    bool jobs_list_open() const override;
    bool assistant_on() const override;
    std::optional<std::filesystem::path> state_path() const override;
    void redraw() override;

private:
    QuillonWindow& window_;
};

// The loop's clock and timers: each delayed step is a detached task holding a weak handle
// of the window, so a step due after the window closed does nothing.
settings::tour::TourTimers window_tour_timers(uikit::App& app, uikit::WeakHandle<QuillonWindow> window);

// Whether a text field is being edited: an inline rename, a dialog's field or the search
// field. The tour's card takes no key meanwhile, and an offer is not shown until the
// field and any dialog are closed, so that the Enter ending a name never starts the tour.
bool tour_card_waits(const QuillonWindow& window);

// Whether the tour's card is left out of this frame: an offer waits while a dialog or a
// popup menu is open or a text field is being edited.
bool tour_offer_waits(const QuillonWindow& window);

// Tells the running tour that the user did something it may be waiting for; the stop
// moves on 600 ms later when it is the awaited action.
void tour_note_action(QuillonWindow& window, settings::tour::TourAction action);

}  // namespace quillon::app::window::hosts
