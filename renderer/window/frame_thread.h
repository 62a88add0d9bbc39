#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// The thread the windows' frames are encoded on while the main thread builds the next
// one. On a software rasteriser, encoding runs the vertex stage and bins every primitive
// on the calling thread. The application's one GL context moves between the two threads:
// handing a frame over lets go of it on the main thread, and settle() brings it back
// before anything else there draws with it.
namespace quillon::renderer {

class FrameThread {
public:
    // None, with the system's reason, when no thread could be started.
    static std::expected<std::unique_ptr<FrameThread>, std::string> start(
        std::chrono::milliseconds quiet = std::chrono::seconds(2));
    // Waits for the last job, lets go of the context there and stops.
    ~FrameThread();
    FrameThread(const FrameThread&) = delete;
    FrameThread& operator=(const FrameThread&) = delete;

    // Runs `job` on the thread once the previous one is done; the calling thread lets go
    // of its current context first, for the job to make it current there.
    void post(std::function<void()> job);
    // Runs `job` once on the thread when no job came for `quiet` (given to start) after
    // the last one, with the jobs' context current there: what a window lets go of when it
    // stops drawing. One such job per owner; a later one replaces it.
    void when_quiet(const void* owner, std::function<void()> job);
    // Forgets `owner`'s job of when_quiet; one already running is waited for.
    void forget_quiet(const void* owner);
    // Waits until the last job is done.
    void wait_idle();
    // Waits until the last job is done, lets go of the context on the thread and makes it
    // current on the calling thread again (without a surface).
    void settle();

private:
    FrameThread() = default;
    void run();
    // With the lock held.
    void wait_idle(std::unique_lock<std::mutex>& lock);
    // Lets go of the calling thread's context, if any, and remembers it.
    void let_go();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::function<void()> job_;
    // The jobs of when_quiet, by owner, and when the last job ended.
    std::vector<std::pair<const void*, std::function<void()>>> quiet_jobs_;
    std::chrono::milliseconds quiet_{0};
    std::chrono::steady_clock::time_point last_done_;
    bool busy_ = false;
    bool release_ = false;  // the thread is asked to let go of its context
    bool stop_ = false;
    // Whether jobs had the context since the calling thread last had it.
    bool on_thread_ = false;
    // The context to make current again when it comes back.
    void* display_ = nullptr;
    void* context_ = nullptr;
    std::thread thread_;
};

}  // namespace quillon::renderer
