#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/unicode.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/lf-providers/request_builders.h"
#include "lumenforge-core/lf-providers/sse_reader.h"
#include "lumenforge-core/lf-providers/stream_json.h"
#include "lumenforge-core/lf-providers/stream_parser.h"

namespace lumenforge::providers {
namespace {

// An event the body ended inside, without its empty line, whose data is not yet one JSON
// value: the connection dropped in the middle of it, the provider wrote nothing wrong.
bool cut_short(const SseEvent& event) {
    const std::string_view data = quillon::unicode::trim_white_space(event.data);
    return !data.empty() && data != "[DONE]" && !detail::parse_chunk(event.data);
}

ProviderError error_of(ExchangeEnd end) {
    if (const auto* failure = std::get_if<TransportFailure>(&end)) return classify_network_error(*failure);
    return std::get<ProviderError>(std::move(end));
}

// One streamed text call: waits for a permit, sends the kind's request, cuts the answer
// body into events and passes what the kind's parser makes of them to the caller, in
// order, ending with one Finished or one error. The runtime thread never waits: a full
// channel pauses the transfer until the caller has read, and a raised stop signal is
// looked at before any other work each time the task is woken.
class StreamTextTask final : public NetTask, ExchangeHandler {
public:
    StreamTextTask(ProviderSpec spec, TextRequest request, StreamUse use, quillon::Sender<StreamItem> sender,
                   std::shared_ptr<StopSignal> signal)
        : spec_(std::move(spec)),
          request_(std::move(request)),
          use_(use),
          sender_(std::move(sender)),
          signal_(std::move(signal)) {}

    void start(NetContext& context) override {
        context_ = &context;
        sender_.set_space_callback(context.waker());
        subscription_ = signal_->subscribe(context.waker());
        if (signal_->is_stopped()) return conclude(ProviderError::Stopped{});
        ticket_ = context.stream_limiter(use_).acquire(context.waker());
        if (ticket_.ready()) begin_work();
    }

    void start_failed(const std::string& reason) override {
        (void)sender_.try_send(StreamItem{ProviderError::Network{reason}});
    }

    void on_wake() override {
        switch (phase_) {
            case Phase::Ended:
                return;
            case Phase::Concluding:
                return send_final();
            case Phase::WaitingForPermit:
                if (signal_->is_stopped()) return conclude(ProviderError::Stopped{});
                if (ticket_.ready()) begin_work();
                return;
            case Phase::Working:
                if (signal_->is_stopped()) return conclude(ProviderError::Stopped{});
                return advance();
        }
    }

    void on_answer(const HttpAnswer&) override { parser_ = make_stream_parser(spec_.kind, keys_); }

    BodyStep on_body(std::string_view chunk) override {
        if (phase_ != Phase::Working) return BodyStep::Taken;
        if (signal_->is_stopped()) {
            conclude(ProviderError::Stopped{});
            return BodyStep::Taken;
        }
        // Until the events of earlier bytes are delivered, the network waits.
        if (has_backlog()) return BodyStep::Pause;
        keep_whole_body(chunk);
        auto events = reader_.push_bytes(chunk);
        if (!events) {
            conclude(ProviderError::Unexpected{std::string(sse_error_text(events.error()))});
            return BodyStep::Taken;
        }
        if (!events->empty()) drop_whole_body();
        for (SseEvent& event : *events) unfed_.push_back(std::move(event));
        pump();
        return BodyStep::Taken;
    }

    void on_end(ExchangeEnd end) override {
        if (phase_ != Phase::Working) return;
        if (signal_->is_stopped()) return conclude(ProviderError::Stopped{});
        body_end_ = std::move(end);
        advance();
    }

private:
    enum class Phase { WaitingForPermit, Working, Concluding, Ended };

    bool has_backlog() const { return !unfed_.empty() || !outbox_.empty(); }

    void begin_work() {
        permit_.emplace(ticket_.take());
        ticket_ = StreamLimiter::Ticket{};
        phase_ = Phase::Working;
        const ProviderRequest built = build_provider_request(spec_, std::exchange(request_, {}));
        keys_ = key_texts(built.headers);
        HttpRequest http;
        http.method = "POST";
        http.url = built.url;
        http.headers.push_back({"Accept", "text/event-stream"});
        http.headers.push_back({"Content-Type", "application/json"});
        http.headers.insert(http.headers.end(), built.headers.begin(), built.headers.end());
        http.body = built.body.text;
        exchange_ = context_->send(std::move(http), *this);
    }

    // Delivers what is waiting and feeds the events not fed yet, one at a time, each
    // event's results delivered before the next is fed. False when the channel is full
    // or the call has ended.
    bool pump() {
        while (true) {
            if (!forward_events()) return false;
            if (unfed_.empty()) return true;
            const SseEvent event = std::move(unfed_.front());
            unfed_.pop_front();
            auto parsed = parser_->feed(event);
            if (!parsed) {
                conclude(std::move(parsed.error()));
                return false;
            }
            for (StreamEvent& item : *parsed) outbox_.push_back(std::move(item));
        }
    }

    // Puts the parsed events into the channel. False when it is full (the space callback
    // wakes the task) or when the caller is gone, which ends the call as stopped.
    bool forward_events() {
        while (!outbox_.empty()) {
            StreamItem item{std::move(outbox_.front())};
            const auto sent = sender_.try_send(std::move(item));
            if (!sent) {
                if (sent.error() == quillon::SendError::Full) {
                    outbox_.front() = std::get<StreamEvent>(std::move(item));
                    return false;
                }
                conclude(ProviderError::Stopped{});
                return false;
            }
            outbox_.pop_front();
        }
        return true;
    }

    void advance() {
        if (!pump()) return;
        if (body_end_) return finish_body();
        if (exchange_ && exchange_->is_paused()) exchange_->resume();
    }

    // The body has ended and everything before its end is delivered.
    void finish_body() {
        if (!std::holds_alternative<BodyComplete>(*body_end_)) return conclude(error_of(std::move(*body_end_)));
        if (!parser_) parser_ = make_stream_parser(spec_.kind, keys_);
        if (!reader_finished_) {
            reader_finished_ = true;
            if (auto last = reader_.finish_body()) {
                if (cut_short(*last)) return conclude(ProviderError::Network{"the answer stopped early"});
                unfed_.push_back(std::move(*last));
                drop_whole_body();
            }
            // No event at all, but one JSON document: a provider that answered without
            // streaming. Its answer is read, not taken for a broken stream.
            if (whole_body_ && detail::parse_chunk(*whole_body_)) {
                parser_finished_ = true;
                auto parsed = parser_->whole_answer(*whole_body_);
                drop_whole_body();
                if (!parsed) return conclude(std::move(parsed.error()));
                for (StreamEvent& item : *parsed) outbox_.push_back(std::move(item));
            }
            if (!pump()) return;
        }
        if (!parser_finished_) {
            parser_finished_ = true;
            auto parsed = parser_->finish();
            if (!parsed) return conclude(std::move(parsed.error()));
            for (StreamEvent& item : *parsed) outbox_.push_back(std::move(item));
            if (!pump()) return;
        }
        release_work();
        end_task();
    }

    // Ends the work with `error`: the request is aborted and the permit given back before
    // the error item is put.
    void conclude(ProviderError error) {
        release_work();
        phase_ = Phase::Concluding;
        final_.emplace(std::move(error));
        send_final();
    }

    void send_final() {
        const auto sent = sender_.try_send(StreamItem{*final_});
        // A full channel wakes the task when the caller reads; a closed one drops the item.
        if (!sent && sent.error() == quillon::SendError::Full) return;
        end_task();
    }

    // The body as received while it has given no event, up to the longest line a stream
    // may hold: a whole JSON answer is never longer.
    void keep_whole_body(std::string_view chunk) {
        if (!whole_body_) return;
        if (whole_body_->size() + chunk.size() > kMaxSseLineBytes) return drop_whole_body();
        whole_body_->append(chunk);
    }

    void drop_whole_body() { whole_body_.reset(); }

    void release_work() {
        exchange_.reset();
        permit_.reset();
        ticket_ = StreamLimiter::Ticket{};
        parser_.reset();
        unfed_.clear();
        outbox_.clear();
    }

    void end_task() {
        phase_ = Phase::Ended;
        subscription_ = StopSignal::Subscription{};
        context_->finish();
    }

    ProviderSpec spec_;
    TextRequest request_;
    StreamUse use_;
    std::vector<std::string> keys_;  // of the request sent
    quillon::Sender<StreamItem> sender_;
    std::shared_ptr<StopSignal> signal_;
    StopSignal::Subscription subscription_;
    NetContext* context_ = nullptr;
    Phase phase_ = Phase::WaitingForPermit;

    StreamLimiter::Ticket ticket_;
    std::optional<StreamLimiter::Permit> permit_;
    SseReader reader_;
    std::unique_ptr<StreamParser> parser_;
    std::deque<SseEvent> unfed_;
    std::deque<StreamEvent> outbox_;
    std::optional<ExchangeEnd> body_end_;
    std::optional<std::string> whole_body_ = std::string();  // none once an event came, or past the cap
    bool reader_finished_ = false;
    bool parser_finished_ = false;
    std::optional<ProviderError> final_;
    // Last, so that the transfer is aborted before anything it reports to is destroyed.
    std::unique_ptr<Exchange> exchange_;
};

}  // namespace

TextStream ProviderRuntime::stream_text(ProviderSpec spec, TextRequest request, StreamUse use) {
    auto [sender, receiver] = quillon::make_channel<StreamItem>(kStreamChannelCapacity);
    auto signal = StopSignal::create();
    start_task(std::make_unique<StreamTextTask>(std::move(spec), std::move(request), use, std::move(sender), signal));
    return TextStream{std::move(receiver), std::move(signal)};
}

}  // namespace lumenforge::providers
