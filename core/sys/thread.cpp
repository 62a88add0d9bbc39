/*
 * Creates threads with a chosen stack size, names threads, and lets tests make creation fail. The
 * spawn templates in the header first ask refusal_for, then pass a heap-allocated start object to
 * create, which hands it to run_start on the new thread. The table of refusals is shared by all
 * threads under its mutex; the full thread name is kept per thread.
 */
#include "core/sys/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <map>
#include <mutex>

#include "core/sys/panic.h"
#include "core/sys/system_error.h"

namespace quillon {
namespace {
thread_local std::string thread_name;

struct Refusals {
    std::mutex mutex;
    struct Refusal {
        std::string text;
        std::size_t left = 0;
    };
    // std::less<> lets refusal_for search with a string_view without building a string.
    std::map<std::string, Refusal, std::less<>> by_name;
};

Refusals& refusals() {
    static Refusals shared;
    return shared;
}

// Takes the object back from the raw pointer, so it is destroyed on the new thread once the body
// returns.
void* run_start(void* raw) {
    std::unique_ptr<thread_detail::Start> start(static_cast<thread_detail::Start*>(raw));
    start->run();
    return nullptr;
}

}  // namespace

void set_current_thread_name(std::string_view name) {
    thread_name.assign(name);
    // pthread_setname_np refuses longer names outright instead of cutting them:
    // "thumbnail-renderer" becomes "thumbnail-rende". The copy also supplies the ending zero that
    // a string_view may lack.
    const std::string os_name(name.substr(0, 15));
    pthread_setname_np(pthread_self(), os_name.c_str());
}

std::string_view current_thread_name() {
    return thread_name;
}

void fail_to_spawn_thread(std::string_view name, std::string_view reason) {
    panic(std::string("failed to spawn thread ") + std::string(name) + ": " + std::string(reason));
}

namespace thread_detail {

std::optional<std::string> refusal_for(std::string_view name) {
    Refusals& r = refusals();
    std::lock_guard lock(r.mutex);
    if (r.by_name.empty()) return std::nullopt;
    auto it = r.by_name.find(name);
    if (it == r.by_name.end() || it->second.left == 0) return std::nullopt;
    // Each refused attempt uses up one; at 0 the entry stays but creation goes through again.
    --it->second.left;
    return it->second.text;
}

std::expected<pthread_t, std::string> create(std::unique_ptr<Start> start, std::size_t stack_size) {
    pthread_attr_t attr;
    if (int error = pthread_attr_init(&attr); error != 0) return std::unexpected(SystemError::from_errno(error).text);
    if (stack_size != 0) {
        // The system wants at least its minimum, in whole pages.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::size_t size = std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN);
        // Rounds up to whole pages: with pages of 4096, 100000 bytes become 25 × 4096 = 102400.
        if (page != 0) size = (size + page - 1) / page * page;
        if (int error = pthread_attr_setstacksize(&attr, size); error != 0) {
            pthread_attr_destroy(&attr);
            return std::unexpected(SystemError::from_errno(error).text);
        }
    }
    pthread_t handle{};
    // pthread functions return the error number and do not set errno, so `error` is what gets
    // translated. `start` keeps ownership until success is known, so a failed creation frees it.
    const int error = pthread_create(&handle, &attr, run_start, start.get());
    pthread_attr_destroy(&attr);
    if (error != 0) return std::unexpected(SystemError::from_errno(error).text);
    (void)start.release();  // the new thread owns it now
    return handle;
}

}  // namespace thread_detail

SizedThread& SizedThread::operator=(SizedThread&& other) noexcept {
    if (this != &other) {
        // Overwriting a handle still held would lose a running thread, so it ends the program, as
        // std::thread does.
        if (handle_) std::terminate();
        handle_ = std::exchange(other.handle_, std::nullopt);
    }
    return *this;
}

SizedThread::~SizedThread() {
    // As with std::thread: a thread nobody joined or let go is a programming error.
    if (handle_) std::terminate();
}

void SizedThread::join() {
    if (!handle_) return;
    pthread_join(*handle_, nullptr);
    // Clearing the handle makes joinable() false, lets the destructor pass and turns a second join
    // into a no-op.
    handle_.reset();
}

void SizedThread::detach() {
    if (!handle_) return;
    pthread_detach(*handle_);
    handle_.reset();
}

ScopedThreadRefusal::ScopedThreadRefusal(std::string name, int error, std::size_t times) : name_(std::move(name)) {
    Refusals& r = refusals();
    std::lock_guard lock(r.mutex);
    r.by_name[name_] = {SystemError::from_errno(error).text, times};
}

ScopedThreadRefusal::~ScopedThreadRefusal() {
    Refusals& r = refusals();
    std::lock_guard lock(r.mutex);
    r.by_name.erase(name_);
}

}  // namespace quillon
