#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "kb_test_support.h"
#include "lumenforge-core/lf-kb/knowledge_index.h"
#include "lumenforge-core/test-support/fake_http_server.h"

// Fixtures of the indexer tests: an index over a store in a temporary folder, a plain
// text extractor, and a stand-in embedder.
namespace kb_test {

using lumenforge::kb::KnowledgeIndex;
using lumenforge::kb::TextExtractor;

// Files whose text starts with this marker cannot be read: the rest of their first line
// is the extractor's message.
inline constexpr std::string_view kUnreadable = "UNREADABLE:";

// Reads plain text; counts its calls.
struct PlainExtractor {
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::function<void(const fs::path&, int)> hook;  // runs before the read, with the call's number

    TextExtractor extractor() const {
        return
            [calls = calls, hook = hook](const fs::path& path, std::size_t) -> std::expected<std::string, std::string> {
                const int n = ++*calls;
                if (hook) hook(path, n);
                std::string text = read_file(path);
                if (text.starts_with(kUnreadable)) {
                    std::string message = text.substr(kUnreadable.size());
                    if (auto end = message.find('\n'); end != std::string::npos) message.resize(end);
                    return std::unexpected(message);
                }
                return text;
            };
    }
};

inline std::shared_ptr<KnowledgeIndex> open_index(const fs::path& store_path,
                                                  lumenforge::kb::KnowledgeIndexSetup setup = {}) {
    auto index = lumenforge::kb::make_knowledge_index(std::move(setup));
    index->walk_settings = {};
    auto store = lumenforge::kb::open_knowledge_store(store_path);
    EXPECT_TRUE(store.has_value()) << (store ? "" : store.error().message);
    if (store) index->store.value = std::move(*store);
    return index;
}

inline void set_roots(KnowledgeIndex& index, const std::vector<fs::path>& roots) {
    std::lock_guard lock(index.status.mutex);
    index.status.value.roots.clear();
    for (const fs::path& root : roots) index.status.value.roots.push_back({root, {}, 0, 0, 0, 0, 0});
}

// A text of `count` paragraphs that the chunker cuts into about one passage each.
inline std::string long_text(int count, const std::string& seed) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "Paragraph " + std::to_string(i) + " " + seed + ":";
        for (int w = 0; w < 200; ++w) text += " word" + std::to_string((i * 7 + w) % 97);
        text += "\n\n";
    }
    return text;
}

// An embeddings answer with one vector of `dimensions` components per input text, the
// first component of the k-th being k + 0.5; `drop` vectors fewer.
inline lumenforge::test_support::FakeAnswer vectors_answer(const lumenforge::test_support::RecordedRequest& request,
                                                           std::size_t dimensions = 4, std::size_t drop = 0) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    std::size_t texts = body.is_object() && body.contains("input") ? body["input"].size() : 0;
    texts = texts >= drop ? texts - drop : 0;
    nlohmann::json data = nlohmann::json::array();
    for (std::size_t k = 0; k < texts; ++k) {
        nlohmann::json vector = nlohmann::json::array();
        for (std::size_t c = 0; c < dimensions; ++c) vector.push_back(c == 0 ? static_cast<double>(k) + 0.5 : 0.25);
        data.push_back({{"object", "embedding"}, {"embedding", vector}, {"index", k}});
    }
    return lumenforge::test_support::FakeAnswer::text(200, nlohmann::json({{"data", data}}).dump());
}

inline std::size_t texts_in(const lumenforge::test_support::RecordedRequest& request) {
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    return body.is_object() && body.contains("input") ? body["input"].size() : 0;
}

// Waits until `done` holds, for at most `limit`.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

}  // namespace kb_test
