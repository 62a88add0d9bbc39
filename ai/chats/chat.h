#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/sys/system_error.h"

// The assistant's conversations: the records of one chat, which are both the in-memory
// model the assistant fills while it answers and the content of a chat file, and the
// file's exact JSON form.
namespace quillon::ai {

// Who wrote a message: the user's question, the model's answer or the program's notice.
enum class ChatAuthor : std::uint8_t { User, Assistant, Notice };

enum class ToolStepState : std::uint8_t { Running, Done, Failed };

// What a follow-up chip stands for: a question whose text is its label, or a folder task.
enum class FollowUpKind : std::uint8_t { Ask, Organize, Tidy, Cleanup };

enum class ProposalState : std::uint8_t { Pending, Applied, Declined };

// One step an answer took, found again by `id` when its tool call ends.
struct ToolStep {
    std::string id;
    std::string name;
    std::string label;
    ToolStepState state = ToolStepState::Running;
    std::string detail;
    bool operator==(const ToolStep&) const = default;
};

// A file an answer drew on, with the citation numbers pointing to it, each once.
struct Source {
    std::filesystem::path path;
    std::optional<std::string> heading;
    std::vector<std::uint32_t> cites;
    bool operator==(const Source&) const = default;
};

struct FollowUp {
    std::string label;
    FollowUpKind kind = FollowUpKind::Ask;
    std::optional<std::filesystem::path> target;  // the folder a task chip acts on
    bool operator==(const FollowUp&) const = default;
};

struct SettingChange {
    std::string id;
    std::string value;
    std::string label;
    std::string from;
    std::string to;
    bool operator==(const SettingChange&) const = default;
};

// Proposed setting changes; a pending proposal lives only in memory.
struct SettingProposal {
    std::vector<SettingChange> changes;
    ProposalState state = ProposalState::Pending;
    bool operator==(const SettingProposal&) const = default;
};

struct ChatMessage {
    ChatAuthor who = ChatAuthor::User;
    std::string text;
    std::string reasoning{};
    std::optional<std::string> failed{};
    std::optional<std::string> meta{};
    std::vector<ToolStep> tools{};
    std::vector<Source> sources{};
    std::vector<std::filesystem::path> files{};
    std::vector<std::filesystem::path> used{};
    std::optional<std::filesystem::path> ocr{};
    std::vector<FollowUp> suggestions{};
    bool knowledge_ask = false;
    std::optional<SettingProposal> settings{};
    // Set while this message's answer still arrives; never written.
    bool streaming = false;
    bool operator==(const ChatMessage&) const = default;
};

struct Chat {
    std::string id;
    std::string title;
    std::int64_t created = 0;  // seconds since the Unix epoch
    std::int64_t updated = 0;
    std::optional<std::string> provider;  // the id of an AI settings provider entry
    std::optional<std::string> model;
    std::vector<ChatMessage> messages;
    std::vector<std::filesystem::path> attached;
    bool titled = false;  // the title was chosen, not taken from the first question
    std::optional<bool> knowledge;
    bool operator==(const Chat&) const = default;
};

// The exact bytes of a chat file: compact JSON, keys in a fixed order. Fails only when a
// path is not valid UTF-8 ("path contains invalid UTF-8 characters").
std::expected<std::string, SystemError> encode_chat(const Chat& chat);

// Decodes the text of a chat file strictly: a duplicate key, a wrong type, an unknown
// enumeration value or anything after the value refuses the whole text.
std::expected<Chat, SystemError> decode_chat(std::string_view text);

// Reads and decodes a whole chat file.
std::expected<Chat, SystemError> read_chat_file(const std::filesystem::path& path);

}  // namespace quillon::ai
