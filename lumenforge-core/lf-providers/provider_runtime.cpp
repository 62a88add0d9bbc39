/*
 * Runs provider HTTP calls on one network thread, started by the first start_task and driven by a
 * libcurl multi handle. Other threads reach the loop through LoopShared and a stop channel; tasks
 * and wakes posted there are taken over at the start of a pass. A task opens transfers through its
 * NetContext, and its handler hears of the answer, the body pieces and, at most once, the end.
 * Loop's own state has no lock, so Exchange and NetContext calls belong on the network thread.
 * Released transfers are only queued, and collect frees them when no callback is running.
 */
#include "lumenforge-core/lf-providers/provider_runtime.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <curl/curl.h>

#include "core/ascii.h"
#include "core/http/curl_setup.h"
#include "core/log.h"
#include "core/sys/thread.h"

namespace lumenforge::providers {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kThreadName = "quillon-ai-net";
constexpr const char* kUserAgent = "Quillon/" QUILLON_VERSION;
// A keyed request to this machine must never be routed through a proxy from the environment.
constexpr const char* kNoProxy = "localhost,127.0.0.1,::1";
constexpr std::size_t kStreamPermits = 2;
constexpr std::size_t kBackgroundStreamPermits = 1;

struct StopMessage {};

// A provider's answer streams for as long as the model writes and its reader reads: the
// call's stop signal and the idle limit end it, never a length.
quillon::http::CurlCaps runtime_caps(const RuntimeOptions& options) {
    quillon::http::CurlCaps caps(quillon::http::kUnlimitedBody);
    caps.user_agent = kUserAgent;
    caps.connect_limit = options.connect_limit;
    caps.no_proxy = kNoProxy;
    return caps;
}

}  // namespace

namespace detail {

// What other threads may reach of a running loop: the queue of new tasks and wake-ups.
struct LoopShared {
    std::mutex mutex;
    CURLM* multi = nullptr;
    // Set to false under the mutex before the multi handle is cleaned up, so a late waker finds it
    // false and does not touch a freed handle.
    bool alive = true;
    std::vector<std::unique_ptr<NetTask>> new_tasks;
    std::vector<std::uint64_t> wakes;

    // The caller must hold `mutex`, or the loop could clean up `multi` between the test and the
    // call. curl_multi_wakeup is the multi function that libcurl allows from another thread.
    void wake_loop() {
        if (alive) curl_multi_wakeup(multi);
    }
    void post_task(std::unique_ptr<NetTask> task) {
        std::lock_guard lock(mutex);
        new_tasks.push_back(std::move(task));
        wake_loop();
    }
    void post_wake(std::uint64_t id) {
        std::lock_guard lock(mutex);
        if (!alive) return;
        wakes.push_back(id);
        wake_loop();
    }
};

// One HTTP call. libcurl keeps raw pointers to this object and into its buffers, so it lives on
// the heap at a fixed address until collect or the end of run deletes it. Its Exchange is just a
// handle whose destruction queues it for release.
struct Transfer {
    Loop* loop = nullptr;
    ExchangeHandler* handler = nullptr;  // null once the Exchange is gone
    CURL* easy = nullptr;
    quillon::http::CurlList header_list;
    std::string body;
    std::vector<std::string> keys;  // what no failure of this transfer may show
    // libcurl writes its error details here during the transfer, so the buffer must last as long
    // as `easy`.
    char error_text[CURL_ERROR_SIZE] = {};
    HttpAnswer answer;
    bool head_done = false;
    bool refused = false;  // the status is not 2xx: the body is read for check_answer
    std::string error_body;
    bool ended = false;  // on_end was called, or will not be
    bool paused = false;
    bool in_multi = false;
    std::optional<TransportFailure> setup_failure;
    std::optional<Clock::time_point> idle_deadline;

    // Runs before the members are destroyed, so the header list, body and error buffer still exist
    // while libcurl lets go of them. The handle must already be out of the multi handle.
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
    }

    static size_t on_header(char* data, size_t size, size_t count, void* user);
    static size_t on_write(char* data, size_t size, size_t count, void* user);
};

class Loop {
public:
    Loop(CURLM* multi, RuntimeOptions options, quillon::http::CurlSetup setup, std::shared_ptr<LoopShared> shared)
        : multi_(multi),
          options_(std::move(options)),
          setup_(std::move(setup)),
          shared_(std::move(shared)),
          limiter_(kStreamPermits),
          background_limiter_(kBackgroundStreamPermits) {}

    void run(quillon::Receiver<StopMessage> stop);

    std::unique_ptr<Exchange> send(HttpRequest request, ExchangeHandler& handler);
    void release(Transfer* transfer);
    void resume(Transfer* transfer);
    void finish_task(std::uint64_t id) { ended_tasks_.push_back(id); }
    // The returned function holds the shared state and an id but no pointer to the loop or task,
    // so it may be called from another thread and even after both are gone.
    std::function<void()> waker(std::uint64_t id) const {
        return [shared = shared_, id] { shared->post_wake(id); };
    }
    // Background streams draw on a limiter of their own, so they cannot use up the permits of the
    // other streams.
    StreamLimiter& limiter(StreamUse use) { return use == StreamUse::Background ? background_limiter_ : limiter_; }
    const RuntimeOptions& options() const { return options_; }

    // Restarts the idle clock. A paused transfer has none, because the wait is then the reader's
    // and not the server's.
    void touch(Transfer& t) {
        if (!t.paused) t.idle_deadline = Clock::now() + options_.idle_limit;
    }
    // Ends `t` with `end`, unless it has ended already; removes it from the multi handle
    // when allowed (not inside one of its own callbacks).
    void end(Transfer& t, ExchangeEnd end_value, bool remove);

private:
    // Members are destroyed in reverse order, so the context goes before the task: a task's
    // destructor must not use its context. Dropping an Exchange there is fine, as that goes
    // through the transfer's loop pointer.
    struct Slot {
        std::unique_ptr<NetTask> task;
        std::unique_ptr<NetContext> context;
    };

    void take_posted();
    void read_done();
    void check_idle();
    void deliver_setup_failures();
    void collect();
    long poll_timeout_ms();

    CURLM* multi_;
    RuntimeOptions options_;
    quillon::http::CurlSetup setup_;
    std::shared_ptr<LoopShared> shared_;
    StreamLimiter limiter_;
    StreamLimiter background_limiter_;
    std::map<std::uint64_t, Slot> tasks_;
    std::uint64_t next_id_ = 1;
    std::vector<std::uint64_t> ended_tasks_;
    std::vector<Transfer*> transfers_;       // alive, owned here
    std::vector<Transfer*> graveyard_;       // their Exchange is gone
    std::vector<Transfer*> setup_failures_;  // to be ended at the next safe point
};

// Called by libcurl once for each header line. Returning anything but the full length makes
// libcurl abort the transfer, which is how one that has ended or lost its Exchange is stopped.
size_t Transfer::on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t.handler || t.ended) return 0;
    t.loop->touch(t);
    const std::string_view line(data, length);
    // One transfer can bring several heads, for instance a 100 before the final answer, so each
    // status line drops the fields gathered so far.
    if (quillon::http::starts_answer(line)) {
        t.answer.headers.clear();
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
        // A blank line ends a head. Interim 1xx heads are passed over, and `head_done` keeps a
        // later blank line from announcing a second answer.
        if (status >= 200 && !t.head_done) {
            t.head_done = true;
            t.answer.status = static_cast<std::uint16_t>(status);
            if (status <= 299)
                t.handler->on_answer(t.answer);
            else
                t.refused = true;
        }
        return length;
    }
    // Names are stored in lower case so that they can be looked up without regard to how the
    // server wrote them.
    if (const auto field = quillon::http::header_field(line))
        t.answer.headers.push_back({quillon::ascii_lower(field->first), std::string(field->second)});
    return length;
}

size_t Transfer::on_write(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t.handler || t.ended) return 0;
    t.loop->touch(t);
    if (t.refused) {
        // Appends only what still fits: with room for 10 bytes, a piece of 50 adds 10. The inner
        // min keeps the subtraction from going below zero.
        t.error_body.append(data,
                            std::min(length, kMaxErrorBodyBytes - std::min(kMaxErrorBodyBytes, t.error_body.size())));
        // The transfer is ended without removal because libcurl forbids removing a handle inside
        // its own callback. The 0 returned below then aborts it, and read_done takes it out and
        // sees that it has already ended.
        if (t.error_body.size() < kMaxErrorBodyBytes) return length;
        // Enough to classify: stop reading the rest.
        t.loop->end(t, *check_answer(t.answer, t.error_body, t.keys), false);
        return 0;
    }
    // On a pause libcurl keeps this piece and delivers it again after resume, so a handler that
    // answers Pause must not have used any of it.
    if (t.handler->on_body(std::string_view(data, length)) == BodyStep::Pause) {
        t.paused = true;
        t.idle_deadline.reset();
        return CURL_WRITEFUNC_PAUSE;
    }
    return length;
}

// The path by which a handler learns of its end, whether from a finished transfer, a failed setup,
// the idle limit or a full error body.
void Loop::end(Transfer& t, ExchangeEnd end_value, bool remove) {
    if (t.ended) return;
    // Set before the handler is called, so that an on_end that leads back here cannot cause a
    // second one.
    t.ended = true;
    t.idle_deadline.reset();
    if (remove && t.in_multi) {
        curl_multi_remove_handle(multi_, t.easy);
        t.in_multi = false;
    }
    // A refused answer is classified with what was read, whatever stopped the reading.
    if (t.refused && !std::holds_alternative<ProviderError>(end_value))
        end_value = *check_answer(t.answer, t.error_body, t.keys);
    // A server may echo the key in any text it sends, and libcurl's own texts name what it sent.
    if (auto* failure = std::get_if<TransportFailure>(&end_value))
        failure->error_text = redact_keys(failure->error_text, t.keys);
    else if (auto* error = std::get_if<ProviderError>(&end_value))
        *error = redact_keys(std::move(*error), t.keys);
    // The handler may destroy its Exchange in on_end. That only queues the transfer, so `t` stays
    // valid for the callers.
    if (t.handler) t.handler->on_end(std::move(end_value));
}

// Starts a transfer and always returns an Exchange. Setup failures are not reported from inside
// this call, since the caller does not hold the Exchange yet; they reach on_end later, through
// deliver_setup_failures.
std::unique_ptr<Exchange> Loop::send(HttpRequest request, ExchangeHandler& handler) {
    auto* t = new Transfer;
    t->loop = this;
    t->handler = &handler;
    // Taken before anything can fail, so that setup errors are redacted as well.
    t->keys = key_texts(request.headers);
    transfers_.push_back(t);
    auto exchange = std::unique_ptr<Exchange>(new Exchange(t));
    const auto fail = [&](CURLcode code, std::string text) {
        t->setup_failure = TransportFailure{code, 0, std::move(text), false};
        setup_failures_.push_back(t);
        return std::move(exchange);
    };

    t->easy = setup_.new_handle();
    if (!t->easy) return fail(CURLE_FAILED_INIT, "the HTTP client could not be created");
    // The URL must name its scheme: a guessed one could send a key in clear.
    CURLU* url = curl_url();
    const CURLUcode parsed = curl_url_set(url, CURLUPART_URL, request.url.c_str(), 0);
    if (parsed != CURLUE_OK) {
        curl_url_cleanup(url);
        return fail(CURLE_URL_MALFORMAT, std::string("invalid address: ") + curl_url_strerror(parsed));
    }
    // The parsed form carries its scheme, so libcurl's own parse of it guesses nothing.
    char* normalised = nullptr;
    const CURLUcode got = curl_url_get(url, CURLUPART_URL, &normalised, 0);
    curl_url_cleanup(url);
    if (got != CURLUE_OK) return fail(CURLE_URL_MALFORMAT, std::string("invalid address: ") + curl_url_strerror(got));
    // libcurl copies the URL, so it can be freed right after; the header list and the body below
    // are not copied and therefore stay in the Transfer.
    curl_easy_setopt(t->easy, CURLOPT_URL, normalised);
    curl_free(normalised);

    // A pasted key with a line break would otherwise forge further headers.
    for (const Header& header : request.headers)
        if (auto added = t->header_list.add_header(header.name, header.value); !added)
            return fail(CURLE_BAD_FUNCTION_ARGUMENT, std::move(added.error()));
    // No "Expect: 100-continue" round trip before a large body.
    if (auto added = t->header_list.add_line("Expect:"); !added) return fail(CURLE_OUT_OF_MEMORY, added.error());

    CURL* e = t->easy;
    setup_.apply(e, t->error_text, false);
    if (request.time_limit) quillon::http::CurlSetup::limit_time(e, *request.time_limit);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, t->header_list.get());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Transfer::on_write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    if (request.body) {
        t->body = std::move(*request.body);
        // The explicit size keeps libcurl from measuring the body with strlen, which would stop at
        // a zero byte.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());
    }
    // With a body, CURLOPT_POSTFIELDS has already made the request a POST, so only other methods
    // need naming. A GET with a body goes by the custom name, because CURLOPT_HTTPGET would drop
    // the body.
    if (request.method == "GET" && !request.body)
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    else if (request.method != "POST")
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());

    if (curl_multi_add_handle(multi_, e) != CURLM_OK) return fail(CURLE_FAILED_INIT, "the transfer could not start");
    t->in_multi = true;
    // The idle clock starts here, so connecting and waiting for the first header line count
    // against the idle limit too.
    touch(*t);
    return exchange;
}

// Frees nothing, because an Exchange may be destroyed inside a libcurl callback of this very
// transfer. Clearing the handler and setting `ended` silences it until collect deletes it.
void Loop::release(Transfer* transfer) {
    transfer->handler = nullptr;
    transfer->ended = true;
    graveyard_.push_back(transfer);
}

void Loop::resume(Transfer* t) {
    if (!t->paused || t->ended) return;
    // Cleared before curl_easy_pause, since on_write may run inside that call and pause again;
    // clearing it afterwards would lose the new pause. touch also needs it to be false.
    t->paused = false;
    touch(*t);
    // May deliver the held bytes at once, through on_write.
    curl_easy_pause(t->easy, CURLPAUSE_CONT);
}

void Loop::take_posted() {
    std::vector<std::unique_ptr<NetTask>> fresh;
    std::vector<std::uint64_t> wakes;
    {
        // The lock is held only for the swap: start and on_wake run without it, because a waker
        // called from them locks the same mutex.
        std::lock_guard lock(shared_->mutex);
        fresh.swap(shared_->new_tasks);
        wakes.swap(shared_->wakes);
    }
    for (auto& task : fresh) {
        // Ids are never reused, so a wake that arrives after its task is gone finds nothing and
        // cannot reach another task.
        const std::uint64_t id = next_id_++;
        Slot& slot = tasks_[id];
        slot.task = std::move(task);
        slot.context.reset(new NetContext(this, id));
        slot.task->start(*slot.context);
    }
    for (const std::uint64_t id : wakes) {
        const auto found = tasks_.find(id);
        // A finished task stays in `tasks_` until collect, so it must be skipped here by its id.
        if (found == tasks_.end() || std::find(ended_tasks_.begin(), ended_tasks_.end(), id) != ended_tasks_.end())
            continue;
        found->second.task->on_wake();
    }
}

void Loop::read_done() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* t = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&t));
        // Copied first, because the message is no longer valid once its handle is removed.
        const CURLcode code = message->data.result;
        curl_multi_remove_handle(multi_, message->easy_handle);
        if (!t) continue;
        t->in_multi = false;
        if (t->ended) continue;
        if (code == CURLE_OK) {
            end(*t, BodyComplete{}, false);
        } else {
            long os_errno = 0;
            curl_easy_getinfo(t->easy, CURLINFO_OS_ERRNO, &os_errno);
            end(*t, TransportFailure{code, static_cast<int>(os_errno), t->error_text, false}, false);
        }
    }
}

void Loop::check_idle() {
    const auto now = Clock::now();
    // Ending a transfer may make its task start others; walk a copy.
    const std::vector<Transfer*> current = transfers_;
    for (Transfer* t : current) {
        if (t->ended || !t->idle_deadline || *t->idle_deadline > now) continue;
        end(*t, TransportFailure{CURLE_OPERATION_TIMEDOUT, 0, "no data arrived in time", false}, true);
    }
}

void Loop::deliver_setup_failures() {
    std::vector<Transfer*> failures;
    // A handler may call send again and fail at once; that failure lands in the emptied member and
    // waits for the next pass.
    failures.swap(setup_failures_);
    for (Transfer* t : failures)
        if (!t->ended) end(*t, *t->setup_failure, false);
}

// The one place in a pass where tasks and transfers are freed, with no callback on the stack.
void Loop::collect() {
    // Tasks go first: destroying one may destroy its Exchanges, which puts their transfers in the
    // graveyard emptied just below.
    for (const std::uint64_t id : std::exchange(ended_tasks_, {})) tasks_.erase(id);
    for (Transfer* t : std::exchange(graveyard_, {})) {
        if (t->in_multi) curl_multi_remove_handle(multi_, t->easy);
        std::erase(transfers_, t);
        // A transfer released before its setup failure was delivered must leave this list too, or
        // a freed pointer would be read.
        std::erase(setup_failures_, t);
        delete t;
    }
}

long Loop::poll_timeout_ms() {
    // Work queued by callbacks after its own step in this pass must not wait for a network event.
    if (!setup_failures_.empty() || !ended_tasks_.empty() || !graveyard_.empty()) return 0;
    // Every event that needs the loop wakes it; this only bounds a sleep with nothing to do.
    long timeout = 60'000;
    long curl_timeout = -1;
    curl_multi_timeout(multi_, &curl_timeout);
    if (curl_timeout >= 0) timeout = std::min(timeout, curl_timeout);
    const auto now = Clock::now();
    for (const Transfer* t : transfers_) {
        if (t->ended || !t->idle_deadline) continue;
        // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and spin until
        // the deadline. A deadline already past gives 0.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*t->idle_deadline - now).count();
        timeout = std::min<long>(timeout, std::max<long>(left, 0));
    }
    return timeout;
}

// One pass takes new work, lets libcurl move data, reports what ended, frees it and sleeps.
// Finished transfers are read before the idle check, so that one that completed is not reported as
// timed out.
void Loop::run(quillon::Receiver<StopMessage> stop) {
    const auto stop_arrived = [&] {
        const auto received = stop.try_receive();
        // Empty alone means carry on; a message or a closed channel both stop the loop.
        return received.has_value() || received.error() != quillon::ReceiveError::Empty;
    };
    while (!stop_arrived()) {
        take_posted();
        int running = 0;
        curl_multi_perform(multi_, &running);
        read_done();
        deliver_setup_failures();
        check_idle();
        collect();
        curl_multi_poll(multi_, nullptr, 0, static_cast<int>(poll_timeout_ms()), nullptr);
    }
    // Dropping the tasks closes their channels without a final item.
    tasks_.clear();
    {
        std::lock_guard lock(shared_->mutex);
        shared_->alive = false;
        shared_->new_tasks.clear();
    }
    // Clearing the tasks released their Exchanges, and these transfers must leave the multi handle
    // before it is cleaned up.
    collect();
    // Takes the transfers whose Exchange is still held elsewhere.
    for (Transfer* t : std::exchange(transfers_, {})) {
        if (t->in_multi) curl_multi_remove_handle(multi_, t->easy);
        delete t;
    }
    curl_multi_cleanup(multi_);
}

}  // namespace detail

Exchange::~Exchange() {
    transfer_->loop->release(transfer_);
}

void Exchange::resume() {
    transfer_->loop->resume(transfer_);
}

bool Exchange::is_paused() const {
    return transfer_->paused;
}

std::unique_ptr<Exchange> NetContext::send(HttpRequest request, ExchangeHandler& handler) {
    return loop_->send(std::move(request), handler);
}

std::function<void()> NetContext::waker() const {
    return loop_->waker(id_);
}

StreamLimiter& NetContext::stream_limiter(StreamUse use) {
    return loop_->limiter(use);
}

const RuntimeOptions& NetContext::options() const {
    return loop_->options();
}

void NetContext::finish() {
    loop_->finish_task(id_);
}

// Exists only while a loop has been started and not yet released; shutdown empties it, and a later
// start_task starts a new loop.
struct ProviderRuntime::State {
    std::shared_ptr<detail::LoopShared> handle;
    std::optional<quillon::Sender<StopMessage>> stop_sender;
    std::optional<std::thread> thread;
};

ProviderRuntime::ProviderRuntime(RuntimeOptions options) : options_(std::move(options)) {}

ProviderRuntime::~ProviderRuntime() {
    release(std::move(state_));
}

// Starts the loop on first use. A failed start leaves `state_` empty, so the next task tries
// again.
void ProviderRuntime::start_task(std::unique_ptr<NetTask> task) {
    std::unique_lock lock(mutex_);
    if (!state_) {
        std::string failure;
        if (options_.start_failure) failure = options_.start_failure().value_or("");
        if (failure.empty()) {
            auto setup = quillon::http::CurlSetup::create(runtime_caps(options_));
            CURLM* multi = setup ? curl_multi_init() : nullptr;
            if (!setup) {
                failure = setup.error();
            } else if (!multi) {
                failure = "the network runtime could not be created";
            } else {
                auto shared = std::make_shared<detail::LoopShared>();
                shared->multi = multi;
                auto [stop_sender, stop_receiver] = quillon::make_channel<StopMessage>(1);
                // The loop sleeps in curl_multi_poll and would not notice a stop message by
                // itself, so its arrival must wake the poll.
                stop_receiver.set_wake_callback([shared] {
                    std::lock_guard guard(shared->mutex);
                    shared->wake_loop();
                });
                // The loop gets its own copy of the options and shares ownership of `shared`, so
                // it does not depend on this object while it runs.
                auto loop = std::make_unique<detail::Loop>(multi, options_, std::move(*setup), shared);
                auto thread = quillon::try_spawn_named_thread(
                    kThreadName, [loop = std::move(loop), stop = std::move(stop_receiver)]() mutable {
                        loop->run(std::move(stop));
                        loop.reset();
                    });
                if (!thread) {
                    failure = "the network thread could not start: " + thread.error();
                } else {
                    state_ = std::make_unique<State>();
                    state_->handle = std::move(shared);
                    state_->stop_sender = std::move(stop_sender);
                    state_->thread = std::move(*thread);
                }
            }
        }
        if (!state_) {
            QLOG_WARN("lf_providers", "the provider runtime could not start: {}", failure);
            // Unlocked first, so that the task may call this runtime from start_failed without a
            // deadlock.
            lock.unlock();
            task->start_failed(failure);
            return;
        }
    }
    // Posted while `mutex_` is still held, so shutdown cannot take the state away in between.
    state_->handle->post_task(std::move(task));
}

void ProviderRuntime::shutdown() {
    std::unique_ptr<State> state;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock but joined outside it, so a task that calls start_task
        // meanwhile does not block the thread being waited for.
        state = std::move(state_);
    }
    release(std::move(state));
}

void ProviderRuntime::release(std::unique_ptr<State> state) {
    if (!state) return;
    if (state->stop_sender) {
        (void)state->stop_sender->try_send(StopMessage{});
        // Closing the channel stops the loop as well, should the message not have been accepted.
        state->stop_sender.reset();
    }
    if (!state->thread || !state->thread->joinable()) return;
    // The thread cannot wait for itself: a holder released by one of its own tasks lets it
    // end on its own.
    if (state->thread->get_id() == std::this_thread::get_id())
        state->thread->detach();
    else
        state->thread->join();
}

std::shared_ptr<ProviderRuntime> new_provider_runtime(RuntimeOptions options) {
    return std::make_shared<ProviderRuntime>(std::move(options));
}

}  // namespace lumenforge::providers
