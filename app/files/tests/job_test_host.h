/*
 * Gives job tests a window that owns a job board and runs real worker threads whose end the test
 * controls. A registered test job's worker writes to a shared log and then blocks at its own gate;
 * opening the gate and pumping the loop lets the completion run. Board events reach the window
 * through subscriptions made while it is created, and changes flagged by the board become redraws
 * there. Threads are waited for in real time, while the ticker follows the platform's fake clock,
 * so tests drive the two separately. What the workers touch is held by shared pointers, because a
 * worker can outlive the window.
 */
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/files/jobs.h"
#include "app/settings/copy.h"
#include "app/settings/theme.h"
#include "app/settings/tour/tour.h"
#include "app/tests/window_fixture.h"
#include "app/ui/jobs/jobs_panel.h"
#include "core/log.h"
#include "uikit/element/element.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::files::testing {

namespace fsys = std::filesystem;

// Loaded on the first call and then shared, so references taken from it stay good for the rest of
// the run.
inline const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// A door a test worker waits at until the test opens it.
class Gate {
public:
    // The gate never closes again: a later wait returns at once, and opening it twice does no
    // harm, which lets teardown open all gates blindly.
    void open() {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a waiter cannot check the flag, miss the notification and then
        // sleep for good.
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate covers spurious wakeups and a gate that was opened before the worker got
        // here.
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool open_ = false;
};

// Waits in real time for work on other threads; fails the test after 10 s.
template <typename F>
bool eventually(F&& done) {
    // Measured on the real clock, since advancing the fake clock gives a worker thread no time to
    // run. On timeout the result is false, and the caller asserts on it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What a test worker saw and sends back.
struct TestOutcome {
    std::uint64_t id = 0;
    std::vector<Problem> problems;
};

// What the test workers and completions report, shared beyond the window's life.
struct WorkerLog {
    // Guards the two vectors; the atomic counters can be polled without it.
    std::mutex mutex;
    std::vector<std::string> thread_names;
    // Workers between logging their name and passing their gate. Zero means they are past the
    // gates, not that their outcomes have been delivered.
    std::atomic<int> running{0};
    std::atomic<int> completions{0};
    std::vector<std::uint64_t> completed;
};

// The window as the job machinery sees it, drawing the panel rows and owning the job
// board; drives come from a table of devices per path, and lookups may be held until the
// test lets them answer.
class TestJobWindow final : public JobOwner {
public:
    // Looked up by exact path; a path that is not in the table answers with no device.
    std::map<fsys::path, dev_t> devices;
    bool hold_lookups = false;
    bool real_lookups = false;  // the window's own lookup, on the background executor
    // The keys are worked out when the lookup is made, so later changes to the device table do not
    // alter a held answer.
    struct HeldLookup {
        Sender<std::vector<std::string>> answer;
        std::vector<std::string> keys;
    };
    std::vector<HeldLookup> held;
    // Empty until the fixture fills it in; events arriving before that leave no tip line.
    std::optional<settings::tour::TipMemory> tips;
    std::vector<std::string> tip_lines;
    settings::ThemePalette palette = settings::theme_palette(false);

    // The board's events: the queued tip, and the finished jobs' completions.
    void on_job_event(const JobEvent& event) {
        // Finished is handled first and returns, so the remaining events are the ones that can
        // bring up the queued tip.
        if (const auto* finished = std::get_if<job_event::Finished>(&event)) {
            run_finished_job(*this, finished->id);
            return;
        }
        if (!tips) return;
        // A line is recorded only when a text comes back, so tip_lines shows how often the tip was
        // really given.
        if (auto text =
                tips->mark_tip_seen(settings::tour::Tip::queued, false, settings::EffectiveBindings{}, catalog()))
            tip_lines.push_back(*text);
    }

    void look_up_drive_keys(std::vector<fsys::path> paths, Sender<std::vector<std::string>> answer) override {
        // Must come before the branches below, as one of them moves the paths away.
        auto keys = drive_keys_for_paths(paths, [this](const fsys::path& p) -> std::optional<dev_t> {
            auto it = devices.find(p);
            if (it == devices.end()) return std::nullopt;
            return it->second;
        });
        // The real lookup wins over holding. With neither flag set, the answer is sent before this
        // call returns.
        if (real_lookups)
            JobHost::look_up_drive_keys(std::move(paths), std::move(answer));
        else if (hold_lookups)
            held.push_back({std::move(answer), std::move(keys)});
        else
            (void)answer.send(std::move(keys));
    }

    uikit::Element render(uikit::Window&, uikit::Ctx<TestJobWindow>&) {
        uikit::Box list;
        list.flex_col().w(uikit::px(380)).text_size(uikit::px(10)).line_height(uikit::px(12));
        for (const JobEntry& entry : jobs->lists.running)
            list.child(ui::jobs::render_jobs_running(*this, catalog(), entry, palette));
        // Holds pointers into the board's lists, so the lists must not change while the rows are
        // built.
        const auto order = waiting_job_order(jobs->lists);
        // The two flags mark the first and the last waiting row. With a single waiting job both
        // are true, and the row offers no move in either direction.
        for (std::size_t i = 0; i < order.size(); ++i)
            list.child(
                ui::jobs::render_jobs_waiting(*this, catalog(), *order[i], i == 0, i + 1 == order.size(), palette));
        return list;
    }
};

// A main window's world (home, configuration) with a job window drawn on the test
// platform's fake clock.
class JobsFixture : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Set before the window opens, so that its first frame is already laid out with the fixed
        // text measures.
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        uikit::WindowOptions options;
        options.title = "jobs";
        options.size = {400, 900};
        auto opened = t.app().open_window<TestJobWindow>(options, [&](uikit::Window&, uikit::App& app) {
            return app.create<TestJobWindow>([&](uikit::Ctx<TestJobWindow>& cx) {
                TestJobWindow made;
                // The board has to exist before the subscriptions below can take its handle.
                made.make_job_board(cx.app());
                // Kept in the window itself, so they go when it goes. The first redraws on a board
                // notification, the second passes on events.
                made.job_board_subscriptions = {
                    cx.observe(made.jobs.handle(), [](TestJobWindow&, const uikit::Handle<JobBoard>&,
                                                      uikit::Ctx<TestJobWindow>& wcx) { wcx.notify(); }),
                    cx.subscribe<JobEvent>(made.jobs.handle(),
                                           [](TestJobWindow& h, const uikit::Handle<JobBoard>&, const JobEvent& event,
                                              uikit::Ctx<TestJobWindow>& wcx) {
                                               h.on_job_event(event);
                                               // Handling an event can change the jobs; without
                                               // this the change would not be drawn.
                                               if (h.take_jobs_changed()) wcx.notify();
                                           }),
                };
                // The runner passed last calls its work at once on the calling thread, so no
                // background task is left pending.
                made.tips.emplace(settings::tour::TipMemory::load_seen(state_file()), state_file(),
                                  [](std::function<void()> work) { work(); });
                return made;
            });
        });
        ASSERT_TRUE(opened.has_value());
        window_id = opened->id();
        t.run_until_parked();
    }

    void TearDown() override {
        // Covers tests that never finish their jobs: a worker left at its gate would block the
        // wait below until it times out.
        for (auto& gate : gates) gate->open();
        // Workers still running hold nothing of the window; let them end before the world goes.
        eventually([&] { return workers->running.load() == 0; });
        WindowFixture::TearDown();
    }

    // Throws once the window is closed, so a test that closes it has to check the root itself.
    uikit::Handle<TestJobWindow> handle() {
        auto root = uikit::AnyWindowHandle(window_id).root<TestJobWindow>(t.app());
        if (!root) throw std::runtime_error("no job window");
        return *root;
    }
    // Only the window is const here. Tests still reach through the board to write progress
    // counters, which causes no redraw by itself.
    const TestJobWindow& host() { return t.app().read(handle()); }
    // Runs fn in an update of the window, turns a flagged job change into a redraw, and drains the
    // loop, so work that fn queued on it is done on return.
    template <typename F>
    void with(F&& fn) {
        t.app().update(handle(), [&](TestJobWindow& h, uikit::Ctx<TestJobWindow>& cx) {
            fn(h);
            if (h.take_jobs_changed()) cx.notify();
        });
        t.run_until_parked();
    }

    // Registers a test job: its worker waits at a gate of its own, then sends its
    // outcome; its completion runs the frame with the outcome logged. Answers the id.
    std::uint64_t add_job(std::string label, std::optional<std::vector<fsys::path>> paths,
                          JobKind kind = JobKind::extract, std::vector<Problem> problems = {}) {
        auto gate = std::make_shared<Gate>();
        gates.push_back(gate);
        std::uint64_t id = 0;
        with([&](TestJobWindow& h) {
            JobEntry entry = new_job_entry(h, kind, label);
            // Read before the entry is moved into the board.
            id = entry.id;
            gates_by_id[id] = gate;
            register_job(h, std::move(entry), std::move(paths), start_action(id, gate, std::move(problems)));
        });
        return id;
    }

    // Builds what runs when the job starts, which for a queued job is long after registration. It
    // therefore captures everything by value and nothing of the fixture. The problems are moved
    // out on the first run, so an action serves one start.
    StartAction start_action(std::uint64_t id, std::shared_ptr<Gate> gate, std::vector<Problem> problems) {
        // A copy of the shared pointer, not the fixture's member, keeps the log alive for a late
        // worker.
        auto log = workers;
        return [id, gate, log, problems = std::move(problems)](JobHost& h) mutable {
            spawn_job_thread<TestOutcome>(
                h, id,
                [id, gate, log, problems = std::move(problems)]() mutable {
                    {
                        // Released before the gate; a worker waiting with the lock held would stop
                        // the others from logging their names.
                        std::lock_guard lock(log->mutex);
                        log->thread_names.emplace_back(current_thread_name());
                    }
                    // Raised after the name is logged, so a test that sees ten running can expect
                    // ten names.
                    ++log->running;
                    gate->wait();
                    --log->running;
                    return TestOutcome{id, std::move(problems)};
                },
                [log](JobHost& host, std::uint64_t job, TestOutcome outcome) {
                    ++log->completions;
                    {
                        std::lock_guard lock(log->mutex);
                        log->completed.push_back(job);
                    }
                    std::string label;
                    // The label is copied while the job is still listed as running, because
                    // finishing takes it off the list. A job not found gives an empty label.
                    if (const JobEntry* entry = find_running(host.board().lists, job)) label = entry->label;
                    finish_job(host, job, [&](JobHost& w) {
                        log_job_outcome(w, job, std::move(label), std::move(outcome.problems));
                    });
                });
        };
    }

    // Lets a job's worker finish and waits until its completion ran.
    void finish(std::uint64_t id) {
        // Any completion raises this count, so let one job go at a time.
        const int before = workers->completions.load();
        gates_by_id.at(id)->open();
        // The loop is pumped at each poll because the outcome comes from another thread, but its
        // completion runs on the loop.
        ASSERT_TRUE(eventually([&] {
            t.run_until_parked();
            return workers->completions.load() > before;
        }));
        t.run_until_parked();
    }

    // Answers the held drive lookup made n-th (0 first).
    void answer_lookup(std::size_t n) {
        // Sends a copy of the keys and keeps the entry, so the numbers of the other held lookups
        // do not shift.
        with([&](TestJobWindow& h) { (void)h.held.at(n).answer.send(h.held.at(n).keys); });
    }

    std::vector<std::uint64_t> running_ids() {
        std::vector<std::uint64_t> ids;
        for (const JobEntry& e : host().jobs->lists.running) ids.push_back(e.id);
        return ids;
    }
    std::vector<std::uint64_t> queue_ids() {
        std::vector<std::uint64_t> ids;
        for (const DriveClaim& c : host().jobs->lists.queue) ids.push_back(c.id);
        return ids;
    }
    // Unlike the queue's claims, this also covers jobs whose drive is still being looked up.
    std::vector<std::uint64_t> waiting_order_ids() {
        std::vector<std::uint64_t> ids;
        for (const JobEntry* e : waiting_job_order(host().jobs->lists)) ids.push_back(e->id);
        return ids;
    }

    // The frame as drawn now.
    const uikit::Frame& frame() {
        uikit::Window* window = t.app().window(window_id);
        // Asks for a new frame even if nothing was notified, so direct writes to counters show.
        // Use what you read from a frame before asking for the next.
        window->request_frame();
        t.run_until_parked();
        return window->frame();
    }
    const uikit::FoundElement* find(std::string_view name, std::uint64_t id) {
        return frame().find(uikit::ElementId(name, id));
    }
    void click(std::string_view name, std::uint64_t id) {
        const uikit::FoundElement* element = find(name, id);
        // A missing element ends only this helper; the test goes on with the failure recorded.
        ASSERT_NE(element, nullptr) << name << " " << id;
        const auto b = element->bounds;
        // The centre of the element: an origin of 10, 20 and a size of 40 by 12 give 30, 26.
        const uikit::Point<float> at{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        t.platform().input(window_id, uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        t.platform().input(window_id, uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        t.run_until_parked();
    }

    uikit::WindowId window_id;
    std::shared_ptr<WorkerLog> workers = std::make_shared<WorkerLog>();
    // Every gate teardown has to open, including gates a test makes by hand and adds here.
    std::vector<std::shared_ptr<Gate>> gates;
    std::map<std::uint64_t, std::shared_ptr<Gate>> gates_by_id;
};

}  // namespace quillon::app::files::testing
