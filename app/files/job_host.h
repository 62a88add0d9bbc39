#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/files/fwd.h"
#include "core/channel.h"
#include "core/record_box.h"
#include "uikit/app.h"

// The window as file jobs reach it, apart from the jobs machinery itself
// (app/files/jobs.h): the window entity derives from it.
namespace quillon::app::files {

class JobHost;

// A weak way back to the window, kept by the job tasks across their awaits.
class JobLink {
public:
    using Run = std::function<bool(const std::function<void(JobHost&)>&)>;

    JobLink() = default;
    JobLink(uikit::App* app, std::shared_ptr<const Run> run) : app_(app), run_(std::move(run)) {}

    // The link of a window entity of type T, which derives from JobHost. A run that
    // marked the jobs changed notifies the entity.
    template <typename T>
    static JobLink of(uikit::App& app, uikit::WeakHandle<T> weak);

    bool is_valid() const { return app_ != nullptr; }
    uikit::App& app() const { return *app_; }
    // Runs `fn` on the window while it lives, inside an update; answers whether it ran.
    bool with(const std::function<void(JobHost&)>& fn) const { return run_ && (*run_)(fn); }

private:
    uikit::App* app_ = nullptr;
    std::shared_ptr<const Run> run_;
};

// The window as the job machinery sees it: its job fields and the few services of the
// rest of the window that jobs call.
class JobHost {
public:
    JobHost();
    JobHost(JobHost&&) noexcept;
    JobHost& operator=(JobHost&&) noexcept;
    virtual ~JobHost();

    // The job lists (app/files/job_lists.h), read where they are used.
    RecordBox<JobState> jobs;
    JobLink job_link;

    // Redraws: counted, and taken by the link to notify the window entity.
    void mark_jobs_changed() {
        ++jobs_redraws;
        jobs_redraw_pending = true;
    }
    bool take_jobs_changed() { return std::exchange(jobs_redraw_pending, false); }
    std::uint64_t jobs_redraws = 0;
    bool jobs_redraw_pending = false;

    // The loop's clock (the test platform's fake one in tests).
    std::chrono::steady_clock::time_point job_clock() const;

    // Shows the one-time tip of a job that waits for a drive.
    virtual void show_queued_tip() = 0;
    // Finds the drive keys of a job's paths off the main thread and sends them on
    // `answer`; the job's lookup task files them with the window.
    virtual void look_up_drive_keys(std::vector<std::filesystem::path> paths, Sender<std::vector<std::string>> answer);
};

template <typename T>
JobLink JobLink::of(uikit::App& app, uikit::WeakHandle<T> weak) {
    uikit::App* owner = &app;
    auto run = std::make_shared<const Run>([owner, weak](const std::function<void(JobHost&)>& fn) {
        auto strong = weak.upgrade();
        if (!strong) return false;
        owner->update(*strong, [&](T& host, uikit::Ctx<T>& cx) {
            fn(host);
            if (host.take_jobs_changed()) cx.notify();
        });
        return true;
    });
    return JobLink(&app, std::move(run));
}

}  // namespace quillon::app::files
