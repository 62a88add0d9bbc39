/*
 * Hands one job at a time to a worker thread, together with the GL context the job draws with.
 * post() fills a single slot and marks the thread busy; run() takes the job out, runs it unlocked,
 * then clears the mark and wakes whoever waits. One mutex and one condition variable guard these
 * flags, so every wait rechecks its own condition. settle() uses the same busy mark to wait for
 * the context's release.
 */
#include "renderer/window/frame_thread.h"

#include <EGL/egl.h>

#include <algorithm>
#include <utility>

#include "core/sys/thread.h"

namespace quillon::renderer {

void FrameThread::let_go() {
    EGLContext context = eglGetCurrentContext();
    // With nothing current, the handles saved earlier stay, so settle() can still restore the
    // context after a job released it itself.
    if (context == EGL_NO_CONTEXT) return;
    display_ = eglGetCurrentDisplay();
    context_ = context;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::expected<std::unique_ptr<FrameThread>, std::string> FrameThread::start(std::chrono::milliseconds quiet) {
    std::unique_ptr<FrameThread> frames(new FrameThread());
    frames->quiet_ = quiet;
    // The thread holds a reference to the heap object, whose address stays the same when the
    // unique_ptr is moved to the caller.
    auto spawned = try_spawn_named_thread("gpu-frames", [&thread = *frames] { thread.run(); });
    if (!spawned) return std::unexpected(spawned.error());
    frames->thread_ = std::move(*spawned);
    return frames;
}

FrameThread::~FrameThread() {
    {
        std::unique_lock lock(mutex_);
        wait_idle(lock);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void FrameThread::wait_idle(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return !busy_; });
}

void FrameThread::wait_idle() {
    std::unique_lock lock(mutex_);
    wait_idle(lock);
}

void FrameThread::post(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    wait_idle(lock);
    // Only the first post since settle() releases the context. This must precede queueing, as EGL
    // refuses a context still current on another thread.
    if (!on_thread_) {
        let_go();
        on_thread_ = true;
    }
    job_ = std::move(job);
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
}

void FrameThread::when_quiet(const void* owner, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        auto same = std::ranges::find(quiet_jobs_, owner, &std::pair<const void*, std::function<void()>>::first);
        if (same != quiet_jobs_.end()) {
            // A window asks again with each frame: the thread already waits for it.
            same->second = std::move(job);
            return;
        }
        quiet_jobs_.emplace_back(owner, std::move(job));
    }
    changed_.notify_all();
}

void FrameThread::forget_quiet(const void* owner) {
    std::unique_lock lock(mutex_);
    std::erase_if(quiet_jobs_, [&](const auto& entry) { return entry.first == owner; });
    wait_idle(lock);
}

void FrameThread::settle() {
    std::unique_lock lock(mutex_);
    wait_idle(lock);
    if (!on_thread_) return;
    release_ = true;
    busy_ = true;
    // From here no job of when_quiet may start there: the context is on its way back.
    on_thread_ = false;
    changed_.notify_all();
    wait_idle(lock);
    if (context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

void FrameThread::run() {
    std::unique_lock lock(mutex_);
    const auto asked = [&] { return stop_ || release_ || job_ != nullptr; };
    // The jobs of when_quiet wait for a quiet spell while the context is here; once it
    // went back to the calling thread, for the next job to bring it.
    const auto quiet_waits = [&] { return !quiet_jobs_.empty() && on_thread_; };
    for (;;) {
        if (!quiet_waits()) {
            changed_.wait(lock, [&] { return asked() || quiet_waits(); });
            if (!asked()) continue;
        } else if (!changed_.wait_until(lock, last_done_ + quiet_, asked)) {
            // forget_quiet() may have emptied the list during the wait.
            if (!quiet_waits()) continue;
            auto quiet_jobs = std::exchange(quiet_jobs_, {});
            busy_ = true;
            // Unlocked, a job may call when_quiet(), but post(), settle() or forget_quiet() from
            // it would wait for itself forever.
            lock.unlock();
            for (auto& [owner, job] : quiet_jobs) job();
            lock.lock();
            busy_ = false;
            changed_.notify_all();
            continue;
        }
        if (job_) {
            auto job = std::exchange(job_, nullptr);
            lock.unlock();
            job();
            lock.lock();
            last_done_ = std::chrono::steady_clock::now();
        } else if (release_) {
            let_go();
            release_ = false;
        } else {
            let_go();
            return;
        }
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace quillon::renderer
