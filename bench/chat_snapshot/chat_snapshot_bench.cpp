// The chat body's copy of the hub, taken on every frame: `chat_body_snapshot` of a chat of
// 1,000 messages (about 1 MB, with reasoning, tool steps and sources) beside a plain copy
// of the same chat, each dropping its copy every round. run.py sets both beside
// window_gl_floor's clear and swap (goals: at most 1.2 times the plain copy, and at most a
// quarter of the floor's frame).
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "ai/chats/chat.h"
#include "ai/config.h"
#include "app/ai/chat_state.h"
#include "app/ai/hub/hub.h"
#include "app/settings/copy.h"

namespace {

namespace store = quillon::ai;
using namespace quillon::app::ai;

constexpr std::size_t kMessages = 1000;

std::string words(std::size_t bytes, std::size_t seed) {
    static const char* const kWords[] = {"report",  "folder", "budget", "notes", "summary", "picture", "chapter",
                                         "archive", "the",    "of",     "and",   "meeting", "invoice", "draft"};
    std::string out;
    out.reserve(bytes + 16);
    for (std::size_t i = seed; out.size() < bytes; ++i) {
        out += kWords[(i * 7 + seed) % std::size(kWords)];
        out += (i % 12 == 11) ? ".\n" : " ";
    }
    return out;
}

// Questions of 200 bytes; answers of about 1,400 with 400 of reasoning, three tool steps
// and three sources.
store::Chat generated_chat() {
    store::Chat chat = store::new_chat();
    chat.title = "A long conversation";
    chat.provider = "home";
    chat.model = "small";
    for (std::size_t i = 0; i < kMessages; ++i) {
        store::ChatMessage m;
        if (i % 2 == 0) {
            m.who = store::ChatAuthor::User;
            m.text = words(200, i);
        } else {
            m.who = store::ChatAuthor::Assistant;
            m.text = words(1400, i);
            m.reasoning = words(400, i + 1);
            for (int s = 0; s < 3; ++s) {
                m.tools.push_back({.id = "call-" + std::to_string(i) + "-" + std::to_string(s),
                                   .name = "read_file",
                                   .label = "Reading notes.md",
                                   .state = store::ToolStepState::Done,
                                   .detail = words(60, i + s)});
                m.sources.push_back({.path = "/home/user/Documents/notes-" + std::to_string(s) + ".md",
                                     .heading = "Section " + std::to_string(s),
                                     .cites = {static_cast<std::uint32_t>(s + 1)}});
            }
        }
        chat.messages.push_back(std::move(m));
    }
    return chat;
}

hub::AiHub& bench_hub() {
    static hub::AiHub hub = [] {
        hub::AiHub h = hub::make_ai_hub(hub::AiHubStart{.settings_path = std::nullopt,
                                                        .copy = quillon::app::settings::load_copy_catalog(),
                                                        .ai_settings = nullptr,
                                                        .knowledge = nullptr,
                                                        .ai_enabled = true,
                                                        .dark = false});
        store::ProviderConfig provider;
        provider.id = "home";
        provider.kind = lumenforge::providers::ProviderKind::Ollama;
        provider.model = "llama";
        hub::ensure_ai_settings(h).providers = {provider};
        hub::ensure_ai_settings(h).default_provider = "home";
        h.chat = generated_chat();
        h.knowledge_status = knowledge::KnowledgeStatus{};
        h.knowledge_status->roots.resize(2);
        h.knowledge_status->phase = 4;
        h.knowledge_status->model = "nomic";
        return h;
    }();
    return hub;
}

void BM_ChatBodySnapshot(benchmark::State& state) {
    hub::AiHub& hub = bench_hub();
    for (auto _ : state) {
        ChatBodySnapshot slot;
        chat_body_snapshot(hub, slot);
        benchmark::DoNotOptimize(slot);
    }
}
BENCHMARK(BM_ChatBodySnapshot)->Unit(benchmark::kMicrosecond);

void BM_PlainChatCopy(benchmark::State& state) {
    const store::Chat& chat = bench_hub().chat;
    for (auto _ : state) {
        store::Chat copy = chat;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_PlainChatCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
