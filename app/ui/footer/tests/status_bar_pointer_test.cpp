// What the status bar's pointer and keyboard clicks do on a main window of the test platform
// over real folders: which of them count as the guided tour's status-bar step, the buttons
// that use the undo link, the hover mark the breadcrumbs hand from one crumb to the next, the
// middle press on a crumb, and the copy-list pill's check of its entries when it opens the
// tray.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/browse/breadcrumb.h"
#include "app/files/copy_list.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/files/undo/file_ops.h"
#include "app/scan/navigation.h"
#include "app/settings/tour/tour.h"
#include "app/settings/tour/tour_record.h"
#include "app/window/chrome_record.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "listing_settled.h"
#include "overlay_window.h"

namespace quillon::app::testing {
namespace {

using uikit::ElementId;
using uikit::Point;

class StatusBarPointer : public OverlayWindow {
protected:
    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    Point<float> at(const ElementId& id) { return middle(found(id).bounds); }
    void click_on(const ElementId& id, uikit::MouseButton button = uikit::MouseButton::Left) {
        press(at(id), button);
        release(at(id), button);
    }
    void key_on(const uikit::FocusHandle& focus, std::string key) {
        window().focus(focus);
        input(uikit::KeyDownEvent{std::move(key), {}, std::nullopt, false});
    }
    std::size_t tabs() { return w().panes[w().focused_pane].tabs.size(); }

    // A job that runs until it is stopped and then stays listed: its start action starts
    // no worker, so nothing ends it behind the test's back.
    void add_idle_job(std::string label) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::JobEntry job = files::new_job_entry(win, files::JobKind::extract, std::move(label));
            files::register_job(win, std::move(job), std::nullopt, [](files::JobHost&) {});
        });
    }

    // A fresh guided tour at its status-bar step.
    void tour_at_footer_step() {
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tour->guide->start(false);
            while (win.tour->guide->state()->current().awaited != settings::tour::TourAction::footer_action)
                win.tour->guide->next();
        });
    }
    bool footer_step_done() { return w().tour->guide->state() && w().tour->guide->state()->step_done.has_value(); }
};

TEST_F(StatusBarPointer, OnlyTheJobsChipItselfCountsAsTheToursStatusBarStep) {
    ASSERT_TRUE(start());
    add_idle_job("Extracting photos.zip");
    ASSERT_EQ(w().jobs->lists.running.size(), 1u);

    enum class How { mouse, keyboard };
    const struct Case {
        const char* element;
        How how;
        bool counts;
        bool list_open;  // afterwards
        bool stopping;
    } cases[] = {
        {"job-chip", How::mouse, true, true, false},
        {"job-chip", How::keyboard, true, true, false},
        // The stop button inside the chip stops the jobs; the chip hears nothing of it.
        {"job-stop", How::mouse, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.element << (c.how == How::keyboard ? " from the keyboard" : ""));
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.jobs->jobs_list_open = false; });
        tour_at_footer_step();
        ASSERT_FALSE(footer_step_done());
        if (c.how == How::mouse)
            click_on(ElementId(c.element));
        else
            key_on(w().chrome->footer.focus.job_chip, "space");  // Enter belongs to the running tour
        EXPECT_EQ(footer_step_done(), c.counts);
        EXPECT_EQ(w().jobs->jobs_list_open, c.list_open);
        EXPECT_EQ(w().jobs->lists.running.front().control.is_stopping(), c.stopping);
    }
}

TEST_F(StatusBarPointer, OnlyTheLeftButtonUsesTheUndoLink) {
    ASSERT_TRUE(start());
    const std::filesystem::path folder = work() / "Documents";
    std::filesystem::rename(folder / "a.txt", folder / "b.txt");
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        win.status_message = "Renamed a.txt to b.txt";
        files::undo::record_undo(win.files->undo_history,
                                 files::undo::UndoStep{files::undo::RenameItem{folder, "a.txt", "b.txt"}},
                                 win.status_message);
    });
    ASSERT_TRUE(find(ElementId("undo-link")));
    for (const uikit::MouseButton button : {uikit::MouseButton::Right, uikit::MouseButton::Middle}) {
        click_on(ElementId("undo-link"), button);
        t.run_until_parked();
        EXPECT_TRUE(std::filesystem::exists(folder / "b.txt")) << static_cast<int>(button);
        EXPECT_TRUE(w().files->undo_history.undo_top.has_value()) << static_cast<int>(button);
    }
    click_on(ElementId("undo-link"));
    ASSERT_TRUE(t.run_until([&] { return std::filesystem::exists(folder / "a.txt"); }, std::chrono::seconds(30)));
    EXPECT_FALSE(std::filesystem::exists(folder / "b.txt"));
}

TEST_F(StatusBarPointer, TheHoverMarkStaysWithTheCrumbThatTookItLast) {
    ASSERT_TRUE(start());
    // Each step: a crumb entered or left, the mark afterwards, and whether that called for
    // a redraw.
    const struct Step {
        std::uint64_t crumb;
        bool entered;
        std::optional<std::uint64_t> mark;
        bool redraw;
    } steps[] = {
        {2, true, 2, true},
        {2, true, 2, false},              // entered again: nothing changed
        {3, true, 3, true},               // straight onto the next crumb, its enter first
        {2, false, 3, false},             // the first one's leave comes late and takes nothing
        {3, false, std::nullopt, true},   //
        {3, false, std::nullopt, false},  // left twice
        {4, false, std::nullopt, false},  // left without having been entered
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "crumb " << s.crumb << (s.entered ? " entered" : " left"));
        bool redraw = false;
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            redraw = browse::track_crumb_hover(win.chrome->footer.crumb_hover, s.crumb, s.entered);
        });
        EXPECT_EQ(w().chrome->footer.crumb_hover, s.mark);
        EXPECT_EQ(redraw, s.redraw);
    }
}

TEST_F(StatusBarPointer, AMiddlePressOnACrumbDropsTheHoverMarkAndOpensOneTab) {
    const std::filesystem::path deep = home() / "Alpha" / "Bravo";
    std::filesystem::create_directories(deep);
    ASSERT_TRUE(start());
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { scan::navigate_to(win, deep); });
    ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)));
    draw();
    draw();

    // The crumbs run from the home folder; "Alpha" is the last but one.
    std::uint64_t alpha = 0;
    for (std::uint64_t n = 1; const uikit::FoundElement* crumb = find(ElementId("crumb", n)); ++n)
        if (crumb->accessible_name == "Alpha") alpha = n;
    ASSERT_NE(alpha, 0u);
    const Point<float> pointer = at(ElementId("crumb", alpha));
    move(pointer);
    ASSERT_EQ(w().chrome->footer.crumb_hover, std::optional<std::uint64_t>(alpha));

    const std::size_t before = tabs();
    press(pointer, uikit::MouseButton::Middle);
    EXPECT_FALSE(w().chrome->footer.crumb_hover);
    EXPECT_EQ(tabs(), before + 1);
    EXPECT_EQ(w().tab.folder, deep.parent_path());
    release(pointer, uikit::MouseButton::Middle);
    EXPECT_EQ(tabs(), before + 1) << "the release does not click the crumb";
}

TEST_F(StatusBarPointer, OpeningTheTrayMarksAVanishedEntryAndKeepsItListed) {
    ASSERT_TRUE(start());
    const std::filesystem::path kept = work() / "Documents" / "a.txt";
    const std::filesystem::path vanished = work() / "vanished.txt";
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.files->copy_list.items = {kept, vanished}; });

    click_on(ElementId("copy-list-pill"));
    ASSERT_TRUE(w().files->copy_list.open);
    ASSERT_TRUE(t.run_until([&] { return w().files->copy_list.states.size() == 2; }, std::chrono::seconds(30)));
    EXPECT_EQ(*files::entry_state(app::window::hosts::files_host(w()).ref(), vanished),
              files::CopyListEntryState::gone);
    EXPECT_EQ(*files::entry_state(app::window::hosts::files_host(w()).ref(), kept), files::CopyListEntryState::file);
    // The user sees what went missing and decides; the tray's check removes nothing.
    EXPECT_EQ(w().files->copy_list.items, (std::vector<std::filesystem::path>{kept, vanished}));
}

}  // namespace
}  // namespace quillon::app::testing
