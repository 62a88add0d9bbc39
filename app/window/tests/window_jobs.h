#pragma once

// Main windows on the test platform whose job lists hold test jobs: each job's worker is
// a real "quillon-job" thread that waits at a gate of its own until the test lets it end,
// and its completion, kept by the window's job board, runs the common frame in the window.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/files/jobs.h"
#include "app/files/tests/job_test_host.h"
#include "app/tests/window_fixture.h"
#include "app/window/state.h"

namespace quillon::app::testing {

class WindowJobs : public WindowFixture {
protected:
    void TearDown() override {
        for (auto& [key, gate] : gates_) gate->open();
        // Workers still running hold nothing of the window; let them end before the world goes.
        files::testing::eventually([&] { return workers_->running.load() == 0; });
        WindowFixture::TearDown();
    }

    // Runs `fn(window, platform window, context)` in an update of the window and lets
    // what it started run.
    template <typename F>
    void with(const window::MainWindowHandle& handle, F&& fn) {
        (void)handle.update(
            t.app(), [&](window::QuillonWindow& w, uikit::Window& window, uikit::Ctx<window::QuillonWindow>& cx) {
                fn(w, window, cx);
                const bool jobs_changed = w.take_jobs_changed();
                if (w.take_redraw() || jobs_changed) cx.notify();
            });
        t.run_until_parked();
    }

    // Registers a test job in the window. Without paths it starts at once; with them it
    // waits for their drives like a copy does. Answers the job's id.
    std::uint64_t add_job(const window::MainWindowHandle& handle, std::string label,
                          files::JobKind kind = files::JobKind::transfer,
                          std::optional<std::vector<std::filesystem::path>> paths = std::nullopt) {
        std::uint64_t id = 0;
        auto gate = std::make_shared<files::testing::Gate>();
        with(handle, [&](window::QuillonWindow& w, uikit::Window&, auto&) {
            files::JobEntry entry = files::new_job_entry(w, kind, std::move(label));
            id = entry.id;
            gates_[{handle.id(), id}] = gate;
            files::register_job(w, std::move(entry), std::move(paths), start_action(id, gate));
        });
        return id;
    }

    // Lets a job's worker end and waits until its completion ran.
    void finish(const window::MainWindowHandle& handle, std::uint64_t id) {
        const int before = workers_->completions.load();
        gates_.at({handle.id(), id})->open();
        ASSERT_TRUE(files::testing::eventually([&] {
            t.run_until_parked();
            return workers_->completions.load() > before;
        }));
        t.run_until_parked();
    }

    // Waits until every drive lookup of the window has been answered and filed.
    [[nodiscard]] ::testing::AssertionResult settle_lookups(const window::MainWindowHandle& handle) {
        const bool settled = files::testing::eventually([&] {
            t.run_until_parked();
            return window(handle).jobs->pending.empty();
        });
        if (settled) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the jobs' lookups never ended";
    }

    std::vector<std::string> labels(const std::vector<files::JobEntry>& list) {
        std::vector<std::string> out;
        for (const files::JobEntry& entry : list) out.push_back(entry.label);
        return out;
    }

private:
    files::StartAction start_action(std::uint64_t id, std::shared_ptr<files::testing::Gate> gate) {
        auto log = workers_;
        return [id, gate, log](files::JobHost& h) {
            files::spawn_job_thread<files::testing::TestOutcome>(
                h, id,
                [id, gate, log] {
                    ++log->running;
                    gate->wait();
                    --log->running;
                    return files::testing::TestOutcome{id, {}};
                },
                [log](files::JobHost& host, std::uint64_t job, files::testing::TestOutcome) {
                    ++log->completions;
                    std::string label;
                    if (const files::JobEntry* entry = files::find_running(host.board().lists, job))
                        label = entry->label;
                    files::finish_job(host, job,
                                      [&](files::JobHost& w) { files::log_job_outcome(w, job, std::move(label), {}); });
                });
        };
    }

    std::shared_ptr<files::testing::WorkerLog> workers_ = std::make_shared<files::testing::WorkerLog>();
    std::map<std::pair<uikit::WindowId, std::uint64_t>, std::shared_ptr<files::testing::Gate>> gates_;
};

}  // namespace quillon::app::testing