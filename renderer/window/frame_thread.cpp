#include "renderer/window/frame_thread.h"

#include <EGL/egl.h>

#include <utility>

#include "core/sys/thread.h"

namespace quillon::renderer {

void FrameThread::let_go() {
    EGLContext context = eglGetCurrentContext();
    if (context == EGL_NO_CONTEXT) return;
    display_ = eglGetCurrentDisplay();
    context_ = context;
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::expected<std::unique_ptr<FrameThread>, std::string> FrameThread::start() {
    std::unique_ptr<FrameThread> frames(new FrameThread());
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
    if (!on_thread_) {
        let_go();
        on_thread_ = true;
    }
    job_ = std::move(job);
    busy_ = true;
    lock.unlock();
    changed_.notify_all();
}

void FrameThread::settle() {
    std::unique_lock lock(mutex_);
    wait_idle(lock);
    if (!on_thread_) return;
    release_ = true;
    busy_ = true;
    changed_.notify_all();
    wait_idle(lock);
    on_thread_ = false;
    if (context_) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
}

void FrameThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || release_ || job_; });
        if (job_) {
            auto job = std::exchange(job_, nullptr);
            lock.unlock();
            job();
            lock.lock();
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
