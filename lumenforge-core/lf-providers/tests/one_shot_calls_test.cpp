/*
 * Runs the provider runtime against a fake HTTP server for model lists, model capabilities and
 * embeddings. A call returns a receiver at once; only_item waits for its single result and checks
 * that the channel then closes, after which the tests look at the requests the server recorded.
 * Pushed answers are handed out in the order they were pushed, so a test with several waits for
 * one result before making the next call. Where requests overlap, a responder builds the answer
 * from the request instead. Failed lists and embeddings arrive as error items, failed capability
 * requests as missing entries.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "lumenforge-core/lf-providers/provider_runtime.h"
#include "lumenforge-core/test-support/fake_http_server.h"
#include "printers.h"

namespace {

using namespace lumenforge::providers;
using lumenforge::test_support::FakeAnswer;
using lumenforge::test_support::FakeHttpServer;
using lumenforge::test_support::RecordedRequest;
using namespace std::chrono_literals;
using nlohmann::json;
using Names = std::vector<std::string>;

const ProviderError kNotFromAnApi = ProviderError::Network{"the answer is not from an API"};

// The one item of a one-shot call, after which its channel closes.
template <class T>
T only_item(quillon::Receiver<T>& receiver) {
    // The time limit turns a call that never answers into a test failure instead of a hang.
    auto item = receiver.receive_for(20s);
    EXPECT_TRUE(item.has_value());
    // The second receive has to report a closed channel, not a time-out: one call delivers one
    // item and leaves no sender behind.
    EXPECT_EQ(receiver.receive_for(10s).error(), quillon::ReceiveError::Closed);
    // A function that returns a value cannot use the ASSERT macros, and EXPECT lets the code run
    // on, so this throw ends the test before the missing item is read.
    if (!item) throw std::runtime_error("no item arrived");
    return std::move(*item);
}

RuntimeOptions failing_start() {
    RuntimeOptions options;
    // Makes the runtime behave as if its start had failed. The text returned here is what list and
    // embedding calls must pass on as a network error.
    options.start_failure = []() -> std::optional<std::string> { return "no thread could be made"; };
    return options;
}

// ---- model lists

TEST(ListModels, GetsModelsWithTheKindsKeyHeaders) {
    struct Case {
        ProviderKind kind;
        const char* body;
        std::vector<std::pair<std::string, std::string>> headers;
    };
    // The three bodies name the same models in the two shapes, so one expected list serves all
    // rows: sorted, with the repeated b kept and Gemini's prefix removed.
    const Case cases[] = {
        {ProviderKind::OpenAi, R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"}]})", {{"authorization", "Bearer k"}}},
        {ProviderKind::Anthropic,
         R"({"data":[{"id":"b"},{"id":"a"},{"id":"b"}]})",
         {{"anthropic-version", "2023-06-01"}, {"x-api-key", "k"}}},
        {ProviderKind::Gemini,
         R"({"models":[{"name":"models/b"},{"name":"a"},{"name":"b"}]})",
         {{"x-goog-api-key", "k"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(provider_kind_name(c.kind));
        FakeHttpServer server;
        // Queued before the call, since the request may reach the server as soon as list_models is
        // entered.
        server.push(FakeAnswer::text(200, c.body));
        auto runtime = new_provider_runtime();
        // The base address ends in a slash, and the target checked below must not contain a double
        // one.
        auto answer = runtime->list_models({server.base_url() + "/v1/", "chat", "k", c.kind});
        EXPECT_EQ(only_item(answer), (ModelListResult{Names{"a", "b", "b"}}));

        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].target, "/v1/models");
        EXPECT_EQ(requests[0].body, "");
        for (const auto& [name, value] : c.headers) EXPECT_EQ(requests[0].header(name), value) << name;
        // Kinds with a key header of their own must not send the key a second time as a bearer
        // token.
        if (c.kind != ProviderKind::OpenAi) {
            EXPECT_EQ(requests[0].header("authorization"), std::nullopt);
        }
    }
}

TEST(ListModels, FailuresArriveAsTheirErrors) {
    FakeHttpServer server;
    // The status is 200, so only the body shows that this is no API. It must become a network
    // error, not an empty list.
    server.push(FakeAnswer::text(200, "<html><body>welcome</body></html>", "text/html"));
    server.push(FakeAnswer::text(401, R"({"error":{"message":"bad key"}})"));
    server.push(FakeAnswer::text(200, R"({"models":[{"id":"a"}]})"));
    auto runtime = new_provider_runtime();
    const ProviderSpec spec{server.base_url(), "chat", std::nullopt, ProviderKind::OpenAi};

    auto html = runtime->list_models(spec);
    const ModelListResult not_json = only_item(html);
    EXPECT_EQ(not_json, (ModelListResult{std::unexpected(kNotFromAnApi)}));
    EXPECT_EQ(not_json.error().text(), "network error: the answer is not from an API");
    auto refused = runtime->list_models(spec);
    // A 401 becomes BadKey, and the server's own message is not carried along.
    EXPECT_EQ(only_item(refused), (ModelListResult{std::unexpected(ProviderError::BadKey{})}));
    auto other_shape = runtime->list_models(spec);
    // JSON of another shape is a valid answer without names, so it is no error.
    EXPECT_EQ(only_item(other_shape), ModelListResult{Names{}});

    // The temporary runtime is destroyed at the end of this statement, so the item has to reach
    // the receiver even though its runtime is gone.
    auto failed = new_provider_runtime(failing_start())->list_models(spec);
    EXPECT_EQ(only_item(failed), (ModelListResult{std::unexpected(ProviderError::Network{"no thread could be made"})}));
}

TEST(ListModels, AndEmbedKeepTheKeyOutOfTheirErrors) {
    FakeHttpServer server;
    const std::string key = "sk-live-4f9c2d7e1b8a6035f2e4c1d9a7b3e8f0";
    // The server repeats the authorization header in its error message, the way a careless
    // provider might leak a key into logs or onto the screen.
    server.set_responder([&](const RecordedRequest& request) {
        return FakeAnswer::text(
            400, json{{"error", {{"message", "unknown key " + *request.header("authorization")}}}}.dump());
    });
    auto runtime = new_provider_runtime();
    const ProviderSpec spec{server.base_url(), "chat", key, ProviderKind::OpenAi};
    // The word Bearer disappears together with the key: the whole header value is replaced by a
    // single mark, while the rest of the server's message stays readable.
    const ProviderError expected = ProviderError::Refused{400, "unknown key <redacted>"};
    auto listed = runtime->list_models(spec);
    EXPECT_EQ(only_item(listed), (ModelListResult{std::unexpected(expected)}));
    auto embedded = runtime->embed(spec, "embed", {"a"});
    EXPECT_EQ(only_item(embedded), (EmbedResult{std::unexpected(expected)}));
    // One request for each call: a 400 is not tried again.
    EXPECT_EQ(server.request_count(), 2u);
}

// ---- model capabilities

FakeAnswer show_answer(const RecordedRequest& request) {
    // The model name steers the answer, so a test picks an outcome by the names it asks for:
    // "unknown" gets a 404, "broken" a 200 that is no JSON, names that start with "eyes" have
    // vision, and others only completion.
    const std::string model = json::parse(request.body).value("model", "");
    if (model == "unknown") return FakeAnswer::text(404, R"({"error":"model not found"})");
    if (model == "broken") return FakeAnswer::text(200, "not json");
    json capabilities = json::array({"completion"});
    if (model.starts_with("eyes")) capabilities.push_back("vision");
    return FakeAnswer::text(200, json{{"capabilities", capabilities}}.dump());
}

TEST(ModelCapabilities, KindsWithoutANativeEndpointAndEmptyListsSendNothing) {
    FakeHttpServer server;
    server.set_responder(show_answer);
    auto runtime = new_provider_runtime();
    for (const ProviderKind kind : kAllProviderKinds) {
        if (kind == ProviderKind::Ollama || kind == ProviderKind::OllamaCloud || kind == ProviderKind::LmStudio)
            continue;
        // The names are given on purpose, so that an empty table can come only from the kind and
        // not from an empty list.
        auto answer = runtime->model_capabilities({server.base_url(), "", "k", kind}, {"eyes", "chat"});
        EXPECT_EQ(only_item(answer), CapabilityTable{}) << provider_kind_name(kind);
    }
    auto none = runtime->model_capabilities({server.base_url(), "", std::nullopt, ProviderKind::Ollama}, {});
    EXPECT_EQ(only_item(none), CapabilityTable{});
    // Checked after all the calls have finished, so it covers the skipped kinds and the empty list
    // together.
    EXPECT_EQ(server.request_count(), 0u);

    auto failed = new_provider_runtime(failing_start())
                      ->model_capabilities({server.base_url(), "", std::nullopt, ProviderKind::Ollama}, {"eyes"});
    // A capability lookup has no error to deliver, so even a runtime that cannot start answers
    // with an empty table.
    EXPECT_EQ(only_item(failed), CapabilityTable{});
}

TEST(ModelCapabilities, AsksTheFirst200ModelsFourAtATime) {
    FakeHttpServer server;
    server.set_responder([](const RecordedRequest& request) {
        FakeAnswer answer = show_answer(request);
        // The short delay keeps requests open long enough for too many at once to show up in the
        // server's count.
        answer.head_delay = 5ms;
        return answer;
    });
    Names names;
    // Even numbers get "chat-" and odd ones "eyes-", so chat-0 is false, eyes-199 is the last
    // model asked and true, and chat-200 is the first one left out.
    for (int i = 0; i < 250; ++i) names.push_back((i % 2 ? "eyes-" : "chat-") + std::to_string(i));
    auto runtime = new_provider_runtime();
    auto answer =
        runtime->model_capabilities({server.base_url() + "/v1/", "", std::nullopt, ProviderKind::Ollama}, names);
    const CapabilityTable table = only_item(answer);

    EXPECT_EQ(table.size(), kMaxCapabilityModels);
    EXPECT_EQ(table.at("chat-0"), false);
    EXPECT_EQ(table.at("eyes-199"), true);
    EXPECT_FALSE(table.contains("chat-200"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), kMaxCapabilityModels);
    // Parallel requests arrive in no fixed order, so the bodies are compared as sets. The names
    // are all different, so together with the count above this proves that each was asked exactly
    // once.
    std::set<std::string> bodies, expected;
    for (const RecordedRequest& request : requests) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/api/show");
        EXPECT_EQ(request.header("content-type"), "application/json");
        bodies.insert(request.body);
    }
    for (std::size_t i = 0; i < kMaxCapabilityModels; ++i) expected.insert(json{{"model", names[i]}}.dump());
    EXPECT_EQ(bodies, expected);
    // Only an upper bound, because with delays this short the server need not see four requests at
    // the same moment.
    EXPECT_LE(server.max_in_flight(), kCapabilityRequestsAtOnce);
}

TEST(ModelCapabilities, RunsFourRequestsAtOnce) {
    FakeHttpServer server;
    server.set_responder([](const RecordedRequest& request) {
        FakeAnswer answer = show_answer(request);
        // Long enough for the first four requests to overlap reliably. Six models then run as four
        // and two, so the highest count must be exactly the limit.
        answer.head_delay = 400ms;
        return answer;
    });
    auto runtime = new_provider_runtime();
    auto answer = runtime->model_capabilities({server.base_url() + "/V1", "", std::nullopt, ProviderKind::OllamaCloud},
                                              {"a", "b", "c", "d", "e", "f"});
    EXPECT_EQ(only_item(answer).size(), 6u);
    EXPECT_EQ(server.max_in_flight(), kCapabilityRequestsAtOnce);
    // A capital V is part of the path, not the API version.
    EXPECT_EQ(server.requests().front().target, "/V1/api/show");
}

TEST(ModelCapabilities, FailedRequestsLeaveNoEntryAndTheLastAnswerWins) {
    FakeHttpServer server;
    // Counts the questions about "eyes", so that its two requests get different answers.
    int eyes_asked = 0;
    server.set_responder([&](const RecordedRequest& request) {
        const std::string model = json::parse(request.body).value("model", "");
        if (model == "slow") {
            FakeAnswer answer = show_answer(request);
            // Far beyond the 1500 ms limit set below, so this model must be missing from the
            // table.
            answer.head_delay = 5s;
            return answer;
        }
        // The same name asked twice: the answer that arrives last decides.
        if (model == "eyes" && ++eyes_asked == 2) {
            FakeAnswer answer = FakeAnswer::text(200, R"({"capabilities":["completion"]})");
            // The delay makes this answer, without vision, arrive after the first one, which says
            // vision. The entry for "eyes" must therefore end as false.
            answer.head_delay = 300ms;
            return answer;
        }
        return show_answer(request);
    });
    RuntimeOptions options;
    options.capability_limit = 1500ms;
    auto runtime = new_provider_runtime(options);
    auto answer = runtime->model_capabilities({server.base_url(), "", std::nullopt, ProviderKind::Ollama},
                                              {"eyes", "slow", "unknown", "eyes", "broken", "chat"});
    // Of the six requests, "slow" runs out of time, "unknown" is a 404 and "broken" cannot be
    // parsed. None of them spoils the rest, and none is entered as false, which would claim
    // knowledge that nobody has.
    EXPECT_EQ(only_item(answer), (CapabilityTable{{"chat", false}, {"eyes", false}}));
    // Six requests for six names: the repeated name is really asked twice, and failures are not
    // tried again.
    EXPECT_EQ(server.request_count(), 6u);
}

TEST(ModelCapabilities, LmStudioListsItsChatModelsInOneRequest) {
    FakeHttpServer server;
    // "twice" is listed first with vision and then without; the later entry wins, so it ends as
    // false. The embeddings model does not appear in the table.
    server.push(FakeAnswer::text(200, R"({"object":"list","data":[
        {"id":"chat","type":"llm"}, {"id":"eyes","type":"vlm"}, {"id":"nomic","type":"embeddings"},
        {"id":"twice","type":"vlm"}, {"id":"twice","type":"llm"}]})"));
    auto runtime = new_provider_runtime();
    // No names are passed, yet the request goes out, because the listing itself says which models
    // there are. The /v1 is dropped to reach the native path.
    auto answer = runtime->model_capabilities({server.base_url() + "/v1", "", "k", ProviderKind::LmStudio}, {});
    EXPECT_EQ(only_item(answer), (CapabilityTable{{"chat", false}, {"eyes", true}, {"twice", false}}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v0/models");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer k");
}

// ---- embeddings

TEST(Embed, KindsWithoutEmbeddingsAnswerAtOnce) {
    FakeHttpServer server;
    auto runtime = new_provider_runtime();
    // The lack of embeddings is known from the kind alone, so the error arrives without a request,
    // as the count at the end confirms.
    for (const ProviderKind kind : {ProviderKind::DeepSeek, ProviderKind::Anthropic}) {
        auto answer = runtime->embed({server.base_url(), "chat", "k", kind}, "embedder", {"text"});
        const EmbedResult result = only_item(answer);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "unexpected answer: this provider has no embeddings");
    }
    EXPECT_EQ(server.request_count(), 0u);
}

TEST(Embed, OpenAiCompatibleVectorsComeInIndexOrder) {
    FakeHttpServer server;
    // The entries come in reverse, so a reader that kept the array order would give the first text
    // the vector of the second.
    server.push(FakeAnswer::text(200, R"({"object":"list","data":[
        {"object":"embedding","index":1,"embedding":[1,-2]},
        {"object":"embedding","index":0,"embedding":[0.5]}]})"));
    auto runtime = new_provider_runtime();
    auto answer =
        runtime->embed({server.base_url() + "/v1//", "chat", "k", ProviderKind::OpenAi}, "small", {"first", "second"});
    EXPECT_EQ(only_item(answer), (EmbedResult{std::vector<Embedding>{{0.5f}, {1.0f, -2.0f}}}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v1/embeddings");
    EXPECT_EQ(requests[0].body, R"({"model":"small","input":["first","second"]})");
    EXPECT_EQ(requests[0].header("authorization"), "Bearer k");
    EXPECT_EQ(requests[0].header("content-type"), "application/json");
}

TEST(Embed, GeminiBatchesEveryTextInOneRequest) {
    FakeHttpServer server;
    // Two answers are queued because the empty batch further down also sends a request.
    server.push(FakeAnswer::text(200, R"({"embeddings":[{"values":[1]},{"values":[2]}]})"));
    server.push(FakeAnswer::text(200, R"({"embeddings":[]})"));
    auto runtime = new_provider_runtime();
    const ProviderSpec spec{server.base_url() + "/v1beta", "chat", "k", ProviderKind::Gemini};
    auto answer = runtime->embed(spec, "models/text-embedding-004", {"a", "b"});
    EXPECT_EQ(only_item(answer), (EmbedResult{std::vector<Embedding>{{1}, {2}}}));
    // No texts still lead to one request, and its empty answer is a success with no vectors, not
    // an error.
    auto empty = runtime->embed(spec, "text-embedding-004", {});
    EXPECT_EQ(only_item(empty), EmbedResult{std::vector<Embedding>{}});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const RecordedRequest& request : requests) {
        // One call used the prefixed model name and the other the bare one; both must reach the
        // same address.
        EXPECT_EQ(request.target, "/v1beta/models/text-embedding-004:batchEmbedContents");
        EXPECT_EQ(request.header("x-goog-api-key"), "k");
    }
    // Parsed before comparing, so member order does not matter here. The entry at index 1 belongs
    // to the second text and names the model again with its prefix.
    EXPECT_EQ(json::parse(requests[0].body)["requests"][1],
              json::parse(R"({"model":"models/text-embedding-004","content":{"parts":[{"text":"b"}]}})"));
    EXPECT_EQ(requests[1].body, R"({"requests":[]})");
}

TEST(Embed, FailuresArriveAsTheirErrors) {
    FakeHttpServer server;
    server.push(FakeAnswer::text(200, "<!doctype html><title>Sign in</title>", "text/html"));
    server.push(FakeAnswer::text(401, R"({"error":{"message":"Incorrect API key provided"}})"));
    // The second entry has an index but no vector. The answer must fail as a whole instead of
    // returning the one vector that could be read.
    server.push(FakeAnswer::text(200, R"({"data":[{"index":0,"embedding":[1]},{"index":1}]})"));
    auto runtime = new_provider_runtime();
    const ProviderSpec spec{server.base_url(), "chat", std::nullopt, ProviderKind::Ollama};

    // A sign-in page with status 200, as a captive network may send it, must be told apart from an
    // embeddings answer in an unknown shape, which gives a different error below.
    auto html = runtime->embed(spec, "nomic", {"a"});
    EXPECT_EQ(only_item(html), (EmbedResult{std::unexpected(kNotFromAnApi)}));
    auto refused = runtime->embed(spec, "nomic", {"a"});
    EXPECT_EQ(only_item(refused), (EmbedResult{std::unexpected(ProviderError::BadKey{})}));
    auto unvectored = runtime->embed(spec, "nomic", {"a", "b"});
    EXPECT_EQ(only_item(unvectored),
              (EmbedResult{std::unexpected(ProviderError::Unexpected{"the embeddings answer has no vectors"})}));

    // As with model lists, the start failure arrives through the channel as an item; the call
    // itself does not throw.
    auto failed = new_provider_runtime(failing_start())->embed(spec, "nomic", {"a"});
    EXPECT_EQ(only_item(failed), (EmbedResult{std::unexpected(ProviderError::Network{"no thread could be made"})}));
}

}  // namespace
