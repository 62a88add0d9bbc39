/*
 * Compares the requests built for each kind of provider, down to the exact text of the JSON body,
 * without any network use. Small helpers make a provider spec and messages, build_provider_request
 * turns them into an address, headers and a body, and the tests hold these against literal
 * strings. Since whole bodies are compared, the order of keys and the absence of a key are checked
 * as well. The tests go through the OpenAI-style, Anthropic and Gemini formats in turn and end
 * with a check over all provider kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "lumenforge-core/lf-providers/request_builders.h"

namespace {

using namespace lumenforge::providers;

// The default base uses https, which lets a key be sent, and ends in a slash, which must not be
// doubled when a path is added. The arguments are in a different order from the fields that they
// fill.
ProviderSpec spec_of(ProviderKind kind, std::string model, std::optional<std::string> key = std::nullopt,
                     std::string base = "https://api.example.com/v1/") {
    return ProviderSpec{std::move(base), std::move(model), std::move(key), kind};
}

TextMessage user(std::vector<MessagePart> parts) {
    return TextMessage{MessageRole::User, std::move(parts)};
}

TextMessage assistant(std::vector<MessagePart> parts) {
    return TextMessage{MessageRole::Assistant, std::move(parts)};
}

// One short user message and nothing else, so whatever a test sets on top of it accounts for any
// further keys in the body.
TextRequest hello() {
    TextRequest request;
    request.messages.push_back(user({TextPart{"hi"}}));
    return request;
}

// Goes through the general builder, so the choice of format by provider kind is tested along with
// the body.
std::string body_of(const ProviderSpec& spec, const TextRequest& request) {
    return build_provider_request(spec, request).body.text;
}

TEST(OpenAiRequest, KindAndModelDecideTheLimitTemperatureAndThinkingKeys) {
    struct Case {
        const char* what;
        ProviderSpec spec;
        // The key for the limit depends on the kind: OpenAi gets "max_completion_tokens" and
        // Mistral "max_tokens", both with 500 here. Without a limit neither key appears.
        std::optional<std::uint32_t> max_tokens;
        // The float is widened to a double before it is written, so 0.2f appears as
        // 0.20000000298023224. JSON has no infinity, which becomes null.
        std::optional<float> temperature;
        // The wish is not passed on as it stands: an OpenAi reasoning model gets the effort "low"
        // even for Off, while the chat model gets no effort key even for On. The Ollama kinds turn
        // Off into "none" and On into "low".
        Thinking thinking;
        std::string tail;  // the body after its messages
    };
    // The model name matters only together with the kind. "GPT-5-MINI" is recognised despite its
    // capitals and loses its temperature, and "o3-mini" does so too, but "o3" under Mistral is
    // treated like any other model and keeps it. The "stream_options" key appears only in the
    // OpenAi cases.
    const Case cases[] = {
        {"reasoning model in capitals", spec_of(ProviderKind::OpenAi, "GPT-5-MINI"), std::nullopt, 0.2f, Thinking::Off,
         R"(,"stream_options":{"include_usage":true},"reasoning_effort":"low"})"},
        {"chat model keeps its temperature", spec_of(ProviderKind::OpenAi, "gpt-5-chat-latest"), std::nullopt, 0.2f,
         Thinking::On, R"(,"stream_options":{"include_usage":true},"temperature":0.20000000298023224})"},
        {"o-series", spec_of(ProviderKind::OpenAi, "o3-mini"), std::nullopt, 1.0f, Thinking::On,
         R"(,"stream_options":{"include_usage":true},"reasoning_effort":"low"})"},
        {"open-ai limit", spec_of(ProviderKind::OpenAi, "gpt-4.1"), 500u, 1.0f, Thinking::Unset,
         R"(,"stream_options":{"include_usage":true},"max_completion_tokens":500,"temperature":1.0})"},
        {"other kinds", spec_of(ProviderKind::Mistral, "o3"), 500u, 1.0f, Thinking::On,
         R"(,"max_tokens":500,"temperature":1.0})"},
        {"ollama thinking off", spec_of(ProviderKind::Ollama, "qwen3"), std::nullopt, std::nullopt, Thinking::Off,
         R"(,"reasoning_effort":"none"})"},
        {"ollama-cloud thinking on", spec_of(ProviderKind::OllamaCloud, "qwen3"), std::nullopt, std::nullopt,
         Thinking::On, R"(,"reasoning_effort":"low"})"},
        {"not finite", spec_of(ProviderKind::Xai, "grok"), std::nullopt, std::numeric_limits<float>::infinity(),
         Thinking::Unset, R"(,"temperature":null})"},
    };
    for (const Case& c : cases) {
        // A fresh request for each case keeps optional values from leaking from one case into the
        // next.
        TextRequest request = hello();
        request.max_tokens = c.max_tokens;
        request.temperature = c.temperature;
        request.thinking = c.thinking;
        EXPECT_EQ(
            body_of(c.spec, request),
            R"({"model":")" + c.spec.model + R"(","stream":true,"messages":[{"role":"user","content":"hi"}])" + c.tail)
            << c.what;
    }
}

TEST(OpenAiRequest, MessagesJoinTextsAndPutToolMessagesFirst) {
    TextRequest request;
    request.system = "rules";
    request.system_extra = "context";
    request.json_answer = true;
    // The fifth message mixes text, a tool result and a picture: the result becomes a "tool"
    // message of its own and is placed before the user message that holds the rest. The last
    // message has no parts and leaves nothing in the body. The signature "sig" of the first call
    // and the true flag of the first tool result are not sent either.
    request.messages = {
        // Text parts are joined by a blank line, so a note never runs on from the text
        // before it; empty parts add nothing.
        user({TextPart{"a"}, TextPart{""}, TextPart{"b"}}),
        user({Picture{"image/png", "AAAA"}}),
        user({ToolResult{"call_9", "read", "output", true}}),
        assistant({ToolCall{"c1", "read", "sig", JsonText{R"({"path":"/a"})"}},
                   ToolCall{"c2", "list", std::nullopt, JsonText{"{}"}}}),
        user({TextPart{"see "}, ToolResult{"c1", "read", "x", false}, Picture{"image/jpeg", "BB"}}),
        user({}),
    };
    // The schema is embedded as a JSON object, unlike the arguments of a tool call, which this
    // format carries as an escaped string.
    request.tools = {ToolDefinition{"read", "Reads a file", JsonText{R"({"type":"object","required":["path"]})"}}};
    const ProviderRequest built = build_openai_request(spec_of(ProviderKind::DeepSeek, "chat"), request);
    EXPECT_EQ(built.url, "https://api.example.com/v1/chat/completions");
    // A picture without text gets an empty text part in front of it, and an assistant message that
    // only calls tools has an empty string as content.
    EXPECT_EQ(built.body.text,
              R"({"model":"chat","stream":true,"messages":[)"
              R"({"role":"system","content":"rules\n\ncontext"},)"
              R"({"role":"user","content":"a\n\nb"},)"
              R"({"role":"user","content":[{"type":"text","text":""},)"
              R"({"type":"image_url","image_url":{"url":"data:image/png;base64,AAAA"}}]},)"
              R"({"role":"tool","tool_call_id":"call_9","content":"output"},)"
              R"({"role":"assistant","content":"","tool_calls":[)"
              R"({"id":"c1","type":"function","function":{"name":"read","arguments":"{\"path\":\"/a\"}"}},)"
              R"({"id":"c2","type":"function","function":{"name":"list","arguments":"{}"}}]},)"
              R"({"role":"tool","tool_call_id":"c1","content":"x"},)"
              R"({"role":"user","content":[{"type":"text","text":"see "},)"
              R"({"type":"image_url","image_url":{"url":"data:image/jpeg;base64,BB"}}]}],)"
              R"("tools":[{"type":"function","function":{"name":"read","description":"Reads a file",)"
              R"("parameters":{"type":"object","required":["path"]}}}],)"
              R"("response_format":{"type":"json_object"}})");
}

TEST(OpenAiRequest, TheKeyGoesOnlyWhereTheRuleLetsIt) {
    const TextRequest request = hello();
    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // inside the braces.
    EXPECT_EQ(build_openai_request(spec_of(ProviderKind::OpenAi, "m", "sk-1"), request).headers,
              (std::vector<Header>{{"authorization", "Bearer sk-1"}}));
    // The key is left out without an error when the address is a remote one over plain http; the
    // request is still built.
    EXPECT_TRUE(build_openai_request(spec_of(ProviderKind::OpenAi, "m", "sk-1", "http://remote.example/v1"), request)
                    .headers.empty());
    // Without a key there is no authorization header at all, not one with an empty value.
    EXPECT_TRUE(build_openai_request(spec_of(ProviderKind::OpenAi, "m"), request).headers.empty());
}

TEST(AnthropicRequest, SystemTextsAreCachedByLength) {
    // The two fragments enclose a text: the first opens its JSON string, and the second closes the
    // string and adds the cache mark.
    const std::string block = R"({"type":"text","text":")";
    const std::string cached = R"(","cache_control":{"type":"ephemeral"}})";
    struct Case {
        std::optional<std::string> system;
        std::optional<std::string> extra;
        std::string expected;  // the "system" value, or empty for none
    };
    const std::string s4000(4000, 's'), s4001(4001, 's'), e4000(4000, 'e'), e5000(5000, 'e'), ten(10, 't');
    // The cases sit on both sides of the limit. A system text alone stays a plain string at 4000
    // characters and becomes a cached block at 4001. With an extra text there are two blocks: the
    // first is cached even at 10 characters, the second only when it is longer than 4000. An extra
    // text alone stays a plain string even at 5000.
    const Case cases[] = {
        {std::nullopt, std::nullopt, ""},
        {s4000, std::nullopt, "\"" + s4000 + "\""},
        {s4001, std::nullopt, "[" + block + s4001 + cached + "]"},
        {std::nullopt, e5000, "\"" + e5000 + "\""},
        {ten, e5000, "[" + block + ten + cached + "," + block + e5000 + cached + "]"},
        {ten, e4000, "[" + block + ten + cached + "," + block + e4000 + "\"}]"},
    };
    for (const Case& c : cases) {
        TextRequest request;
        request.system = c.system;
        request.system_extra = c.extra;
        const std::string system = c.expected.empty() ? "" : R"("system":)" + c.expected + ",";
        // A request without a limit of its own gets 8192 here, and the empty message list is still
        // written. On failure the lengths are printed instead of the long texts; a missing text
        // shows as 1, the length of "-".
        EXPECT_EQ(body_of(spec_of(ProviderKind::Anthropic, "claude"), request),
                  R"({"model":"claude","stream":true,"max_tokens":8192,)" + system + R"("messages":[]})")
            << c.system.value_or("-").size() << " " << c.extra.value_or("-").size();
    }
}

TEST(AnthropicRequest, EveryPartIsABlockAndJsonAndThinkingWishesAreNotSent) {
    TextRequest request;
    request.max_tokens = 100;
    request.temperature = 0.5f;
    request.json_answer = true;
    request.thinking = Thinking::On;
    // Unlike in the OpenAI format, empty parts and messages are kept: the empty text becomes a
    // block and the last message has an empty content list. Parts stay in the order given, so the
    // tool result comes before the picture inside one user message.
    request.messages = {
        assistant({TextPart{""}, ToolCall{"t1", "read", "sig", JsonText{R"({"b":1,"a":2})"}}}),
        user({ToolResult{"t1", "read", "out", false}, Picture{"image/png", "AAAA"}}),
        user({}),
    };
    request.tools = {ToolDefinition{"read", "Reads", JsonText{R"({"type":"object"})"}}};
    const ProviderRequest built = build_provider_request(spec_of(ProviderKind::Anthropic, "claude"), request);
    EXPECT_EQ(built.url, "https://api.example.com/v1/messages");
    // The version header is sent even when there is no key.
    EXPECT_EQ(built.headers, (std::vector<Header>{{"anthropic-version", "2023-06-01"}}));
    // The tool input keeps its keys in the order "b", "a", so the stored JSON text is passed on
    // without sorting. Its signature is left out, as are the JSON and thinking wishes, while the
    // temperature is written after the tools.
    EXPECT_EQ(built.body.text,
              R"({"model":"claude","stream":true,"max_tokens":100,"messages":[)"
              R"({"role":"assistant","content":[{"type":"text","text":""},)"
              R"({"type":"tool_use","id":"t1","name":"read","input":{"b":1,"a":2}}]},)"
              R"({"role":"user","content":[{"type":"tool_result","tool_use_id":"t1","content":"out","is_error":false},)"
              R"({"type":"image","source":{"type":"base64","media_type":"image/png","data":"AAAA"}}]},)"
              R"({"role":"user","content":[]}],)"
              R"("tools":[{"name":"read","description":"Reads","input_schema":{"type":"object"}}],)"
              R"("temperature":0.5})");
    // The key goes in a header of its own here, without the Bearer prefix.
    EXPECT_EQ(build_provider_request(spec_of(ProviderKind::Anthropic, "claude", "k"), request).headers,
              (std::vector<Header>{{"anthropic-version", "2023-06-01"}, {"x-api-key", "k"}}));
}

TEST(GeminiRequest, TheModelGoesInTheAddressAndPicksTheThinkingConfig) {
    struct Case {
        std::string model;
        Thinking thinking;
        std::string address_model;
        std::string config;  // the "generationConfig" value, or empty for none
    };
    // A leading "models/" is removed, but only in lower case: "Models/gemini-2.5-flash" stays
    // whole in the address and, since the name no longer starts with the family, gets no thinking
    // config. The family itself is matched in any case, and the address keeps the spelling given.
    // Off means a budget of 0 for the flash model but 128 for the pro model, and for gemini-3 the
    // level "low". Unset adds nothing.
    const Case cases[] = {
        {"models/gemini-2.5-flash", Thinking::Off, "gemini-2.5-flash", R"({"thinkingConfig":{"thinkingBudget":0}})"},
        {"GEMINI-2.5-FLASH-lite", Thinking::On, "GEMINI-2.5-FLASH-lite",
         R"({"thinkingConfig":{"thinkingBudget":512}})"},
        {"gemini-2.5-pro", Thinking::Off, "gemini-2.5-pro", R"({"thinkingConfig":{"thinkingBudget":128}})"},
        {"gemini-3-pro", Thinking::Off, "gemini-3-pro", R"({"thinkingConfig":{"thinkingLevel":"low"}})"},
        {"Models/gemini-2.5-flash", Thinking::Off, "Models/gemini-2.5-flash", ""},
        {"gemini-2.0-flash", Thinking::On, "gemini-2.0-flash", ""},
        {"gemini-2.5-flash", Thinking::Unset, "gemini-2.5-flash", ""},
    };
    for (const Case& c : cases) {
        TextRequest request;
        request.thinking = c.thinking;
        const ProviderRequest built = build_provider_request(spec_of(ProviderKind::Gemini, c.model), request);
        // Model and streaming are both chosen by the address, so the body has neither a "model"
        // nor a "stream" key.
        EXPECT_EQ(built.url, "https://api.example.com/v1/models/" + c.address_model + ":streamGenerateContent?alt=sse");
        const std::string config = c.config.empty() ? "" : R"(,"generationConfig":)" + c.config;
        EXPECT_EQ(built.body.text, R"({"contents":[])" + config + "}") << c.model;
    }
}

TEST(GeminiRequest, PartsSystemToolsAndGenerationConfig) {
    TextRequest request;
    request.system = "rules";
    request.system_extra = "more";
    request.max_tokens = 64;
    request.temperature = 0.2f;
    request.json_answer = true;
    // The assistant appears as "model" in this format. The second call has neither signature nor
    // arguments: the signature key is left out, but "args" is written as null. A tool result is
    // matched by the tool's name, so its call id does not appear, nor does its true flag.
    request.messages = {
        user({TextPart{"hi"}, Picture{"image/png", "AAAA"}}),
        assistant({ToolCall{"c1", "read", "sig==", JsonText{R"({"path":"/a"})"}}, ToolCall{"c2", "list", {}, {}}}),
        user({ToolResult{"c1", "read", "out", true}}),
        assistant({}),
    };
    // The part shared by both comparisons below. It ends in a comma because another key follows in
    // each of them.
    const std::string contents =
        R"({"contents":[{"role":"user","parts":[{"text":"hi"},{"inline_data":{"mime_type":"image/png","data":"AAAA"}}]},)"
        R"({"role":"model","parts":[{"functionCall":{"name":"read","args":{"path":"/a"}},"thoughtSignature":"sig=="},)"
        R"({"functionCall":{"name":"list","args":null}}]},)"
        R"({"role":"user","parts":[{"functionResponse":{"name":"read","response":{"content":"out"}}}]},)"
        R"({"role":"model","parts":[]}],)"
        R"("systemInstruction":{"parts":[{"text":"rules\n\nmore"}]},)";
    // The JSON wish becomes a MIME type inside the generation config, next to the token limit and
    // the temperature.
    EXPECT_EQ(body_of(spec_of(ProviderKind::Gemini, "gemini-pro"), request),
              contents + R"("generationConfig":{"maxOutputTokens":64,"temperature":0.20000000298023224,)"
                         R"("responseMimeType":"application/json"}})");

    // With a tool the JSON wish is not sent: the provider refuses both together.
    request.tools = {ToolDefinition{"read", "Reads", JsonText{R"({"type":"object"})"}}};
    EXPECT_EQ(body_of(spec_of(ProviderKind::Gemini, "gemini-pro"), request),
              contents + R"("tools":[{"functionDeclarations":[{"name":"read","description":"Reads",)"
                         R"("parameters":{"type":"object"}}]}],)"
                         R"("generationConfig":{"maxOutputTokens":64,"temperature":0.20000000298023224}})");

    // The key travels in a header and not in the address.
    EXPECT_EQ(build_provider_request(spec_of(ProviderKind::Gemini, "g", "k"), request).headers,
              (std::vector<Header>{{"x-goog-api-key", "k"}}));
}

TEST(ProviderRequestBuilders, InvalidUtf8BecomesReplacementCharacters) {
    TextRequest request;
    // The byte 0xFF can never occur in UTF-8. Each builder must write U+FFFD in its place, the
    // bytes EF BF BD, and keep the letters on both sides.
    request.messages.push_back(
        user({TextPart{"a\xFF"
                       "b"}}));
    // The body formats differ between the kinds, so the test searches for the repaired text
    // instead of comparing whole bodies. A kind added to the list is covered without a change
    // here.
    for (const ProviderKind kind : kAllProviderKinds)
        EXPECT_NE(body_of(spec_of(kind, "m"), request)
                      .find("a\xEF\xBF\xBD"
                            "b"),
                  std::string::npos)
            << provider_kind_name(kind);
}

}  // namespace
