#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lumenforge::providers {

// One JSON value in its compact serialised form. Requests and tool calls carry JSON
// this way so that no header needs a JSON library; the modules that look inside parse it.
struct JsonText {
    std::string text = "null";

    bool operator==(const JsonText&) const = default;
};

// Who wrote a message of the conversation.
enum class MessageRole : std::uint8_t { User = 0, Assistant = 1 };

// A tool call of the model, the same record in requests and in streamed answers.
struct ToolCall {
    std::string id;
    std::string name;
    std::optional<std::string> thought_signature;  // Gemini's signature of the part that carried the call
    JsonText arguments;

    bool operator==(const ToolCall&) const = default;
};

// A picture sent to the model; `data` is the picture's bytes as base64 text.
struct Picture {
    std::string mime_type;
    std::string data;

    bool operator==(const Picture&) const = default;
};

// The output of a tool, answering the call whose id is `call_id`.
struct ToolResult {
    std::string call_id;
    std::string name;
    std::string content;
    bool is_error = false;

    bool operator==(const ToolResult&) const = default;
};

// Plain text inside a message.
struct TextPart {
    std::string text;

    bool operator==(const TextPart&) const = default;
};

// One part of a message; the alternatives keep their fixed order.
using MessagePart = std::variant<TextPart, ToolCall, Picture, ToolResult>;

// One message of the conversation.
struct TextMessage {
    MessageRole role = MessageRole::User;
    std::vector<MessagePart> parts;

    bool operator==(const TextMessage&) const = default;
};

// A tool the model may call; `parameters` is the JSON schema of its arguments.
struct ToolDefinition {
    std::string name;
    std::string description;
    JsonText parameters;

    bool operator==(const ToolDefinition&) const = default;
};

// The caller's wish about the model's thinking; Unset leaves every provider at its default.
enum class Thinking : std::uint8_t { Unset, On, Off };

// One streamed text call as the application hands it in.
struct TextRequest {
    std::vector<TextMessage> messages;  // oldest first
    std::vector<ToolDefinition> tools;  // empty: no tools offered
    std::optional<std::string> system;  // the stable instructions
    std::optional<std::string> system_extra;
    std::optional<std::uint32_t> max_tokens;
    std::optional<float> temperature;
    bool json_answer = false;
    Thinking thinking = Thinking::Unset;

    bool operator==(const TextRequest&) const = default;
};

// The two system texts as one: both present are joined by a blank line, one present is
// itself, none gives none. A present empty text still counts.
std::optional<std::string> system_text(const TextRequest& request);

}  // namespace lumenforge::providers
