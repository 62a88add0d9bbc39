// A streamed answer of 2 MiB, sent by the scripted server in deltas of 1 to 20
// characters, through the whole road of a question (ask, the answer task, the agent's
// thread, the channel, on_answer_event and the redraw throttle, on a hub of the headless
// platform) beside the floor: the same stream read by poll_agent_turn into a sink that
// only counts. The two alternate, median of the runs; goals: a time ratio of at most 1.5,
// and the main thread's processor time on the road at most the floor's wall time.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "app/ai/hub/ask.h"
#include "app/ai/hub/hub.h"
#include "app/settings/copy.h"
#include "bench/support/timing.h"
#include "lumenforge-core/lf-agent/single_turn.h"
#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "uikit/platform/test/test_platform.h"

namespace {

namespace stdfs = std::filesystem;
namespace store = quillon::ai;
namespace providers = lumenforge::providers;
namespace agent = lumenforge::agent;
using namespace quillon::app::ai;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;

constexpr std::size_t kPieceBytes = 64 * 1024;  // events written to the socket at once

// The answer's events in the OpenAI form, grouped into body pieces; `text` is the whole
// answer. Deltas of 1 to 20 ASCII characters from a fixed seed.
struct Script {
    std::vector<std::string> pieces;
    std::size_t text_bytes = 0;
    std::size_t deltas = 0;
};

Script make_script(std::size_t answer_bytes) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz      .,\n";
    std::mt19937 random(20261230);
    std::uniform_int_distribution<int> length(1, 20);
    std::uniform_int_distribution<std::size_t> letter(0, sizeof(kLetters) - 2);
    Script script;
    std::string piece;
    while (script.text_bytes < answer_bytes) {
        std::string delta(static_cast<std::size_t>(length(random)), 'x');
        for (char& c : delta) c = kLetters[letter(random)];
        script.text_bytes += delta.size();
        ++script.deltas;
        piece += "data: " + nlohmann::json{{"choices", {{{"delta", {{"content", delta}}}}}}}.dump() + "\n\n";
        if (piece.size() >= kPieceBytes) script.pieces.push_back(std::move(piece)), piece.clear();
    }
    piece += "data: " +
             nlohmann::json{{"choices", {{{"delta", nlohmann::json::object()}, {"finish_reason", "stop"}}}}}.dump() +
             "\n\ndata: [DONE]\n\n";
    script.pieces.push_back(std::move(piece));
    return script;
}

FakeAnswer answer_of(const Script& script) {
    FakeAnswer answer;
    answer.headers = {{"Content-Type", "text/event-stream"}};
    answer.framing = lumenforge::test_support::Framing::Chunked;
    for (const std::string& piece : script.pieces) answer.body.push_back({piece, {}});
    return answer;
}

double thread_cpu_ms() {
    return quillon::bench::clock_ms(CLOCK_THREAD_CPUTIME_ID);
}

struct RoadRun {
    double wall_ms = 0;
    double main_cpu_ms = 0;
    std::size_t text_bytes = 0;
};

// The whole road on a hub of the headless platform. The test clock follows the real one,
// so that the throttle's timers fire as they would.
RoadRun run_road(FakeHttpServer& server, const Script& script, const stdfs::path& settings_dir) {
    store::AiSettings settings;
    settings.providers = {store::ProviderConfig{.id = "local",
                                                .kind = providers::ProviderKind::Ollama,
                                                .base_url = server.base_url() + "/v1",
                                                .model = "m",
                                                .embed_model = std::nullopt}};
    settings.default_provider = "local";
    settings.humanize = false;
    const stdfs::path settings_file = settings_dir / "settings.toml";
    if (!store::write_ai_settings(settings_dir / "ai.toml", settings)) {
        std::fprintf(stderr, "answer_stream: ai.toml could not be written\n");
        std::exit(1);
    }
    quillon::uikit::TestApp test;
    quillon::uikit::App& app = test.app();
    hub::HubHandle hub = app.create<hub::AiHub>([&](hub::HubCx&) {
        return hub::make_ai_hub(hub::AiHubStart{.settings_path = settings_file,
                                                .copy = quillon::app::settings::load_copy_catalog(),
                                                .ai_settings = nullptr,
                                                .knowledge = nullptr,
                                                .ai_enabled = true,
                                                .dark = false});
    });
    // No title request after the answer: the server has only the one scripted answer.
    app.update(hub, [](hub::AiHub& h, hub::HubCx&) { h.chat.titled = true; });
    server.push(answer_of(script));

    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ms();
    app.update(hub, [](hub::AiHub& h, hub::HubCx& cx) { hub::ask(h, cx, "Tell me everything", "", {}); });
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        test.run_until_parked();
        if (!app.read(hub).answer_control) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const auto now = std::chrono::steady_clock::now();
        test.advance(now - last);
        last = now;
        if (now - start > std::chrono::seconds(120)) {
            std::fprintf(stderr, "answer_stream: the answer never ended\n");
            std::exit(1);
        }
    }
    RoadRun run;
    run.main_cpu_ms = thread_cpu_ms() - cpu_start;
    run.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const store::ChatMessage& answer = app.read(hub).chat.messages.back();
    if (answer.failed) {
        std::fprintf(stderr, "answer_stream: the answer failed after %zu bytes: %s\n", answer.text.size(),
                     answer.failed->c_str());
        std::exit(1);
    }
    run.text_bytes = answer.text.size();
    return run;
}

// The floor: one model turn into a sink that counts the text bytes.
double run_floor(FakeHttpServer& server, const Script& script, std::size_t& bytes) {
    server.push(answer_of(script));
    std::shared_ptr<providers::ProviderRuntime> runtime = providers::new_provider_runtime();
    providers::TextRequest request;
    request.messages.push_back({providers::MessageRole::User, {providers::TextPart{"Tell me everything"}}});
    const providers::ProviderSpec spec{server.base_url() + "/v1", "m", std::nullopt, providers::ProviderKind::Ollama};
    bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    agent::poll_agent_turn(runtime, spec, std::move(request), providers::StopSignal::create(),
                           [&](agent::AgentEvent event) {
                               if (const auto* text = std::get_if<agent::AgentEvent::Text>(&event.value))
                                   bytes += text->text.size();
                               return true;
                           });
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    runtime->shutdown();
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    std::size_t answer_bytes = 2 * 1024 * 1024;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
        if (std::string(argv[i]) == "--bytes") answer_bytes = std::max(1L, std::atol(argv[i + 1]));
    }

    const Script script = make_script(answer_bytes);
    std::printf("answer: %zu bytes in %zu deltas, %zu body pieces\n", script.text_bytes, script.deltas,
                script.pieces.size());
    FakeHttpServer server;
    const stdfs::path dir = stdfs::temp_directory_path() / ("answer-stream-bench-" + std::to_string(::getpid()));
    stdfs::create_directories(dir);

    std::vector<double> road_ms, road_cpu_ms, floor_ms;
    for (int i = 0; i < runs; ++i) {
        // Which goes first alternates.
        for (int half = 0; half < 2; ++half) {
            if ((i + half) % 2 == 0) {
                const RoadRun road = run_road(server, script, dir);
                if (road.text_bytes != script.text_bytes) {
                    std::fprintf(stderr, "answer_stream: the chat holds %zu bytes, not %zu\n", road.text_bytes,
                                 script.text_bytes);
                    return 1;
                }
                road_ms.push_back(road.wall_ms);
                road_cpu_ms.push_back(road.main_cpu_ms);
            } else {
                std::size_t bytes = 0;
                floor_ms.push_back(run_floor(server, script, bytes));
                if (bytes != script.text_bytes) {
                    std::fprintf(stderr, "answer_stream: the floor counted %zu bytes, not %zu\n", bytes,
                                 script.text_bytes);
                    return 1;
                }
            }
        }
    }
    std::error_code ignored;
    stdfs::remove_all(dir, ignored);

    const double road = quillon::bench::median(road_ms);
    const double cpu = quillon::bench::median(road_cpu_ms);
    const double floor = quillon::bench::median(floor_ms);
    const double ratio = road / floor;
    std::printf("road (ask to the finished answer): %.1f ms, main thread cpu %.1f ms\n", road, cpu);
    std::printf("floor (poll_agent_turn into a counting sink): %.1f ms\n", floor);
    std::printf("time ratio %.2f (goal <= 1.5): %s\n", ratio, ratio <= 1.5 ? "met" : "MISSED");
    std::printf("main thread cpu / floor wall %.2f (goal <= 1.0): %s\n", cpu / floor, cpu <= floor ? "met" : "MISSED");
    return 0;
}
