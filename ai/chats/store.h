#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/chats/chat.h"
#include "core/sys/system_error.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"
#include "lumenforge-core/lf-providers/text_request.h"

// The chat store: new chats, questions appended, the sources of answers, the history
// sent to the model, and the chat files of the chats folder. Plain functions on the
// caller's thread; the folder is optional, and without one nothing is read or written.
namespace quillon::ai {

// One row of the saved-chat list.
struct ChatSummary {
    std::string id;
    std::string title;
    std::int64_t updated = 0;
    bool operator==(const ChatSummary&) const = default;
};

// The chats folder: "ai/chats" beside the settings file.
std::filesystem::path chats_folder_for(const std::filesystem::path& settings_file);

// "{milliseconds hex}-{process id low 16 bits}-{counter low 16 bits}", all lower case.
std::string make_chat_id(std::int64_t epoch_ms, std::uint32_t process_id, std::uint32_t counter);

// What new chats and appended questions read: the wall clock, the process id and the
// process-wide counter. Tests pass their own.
struct ChatClock {
    std::chrono::system_clock::time_point (*now)() = &std::chrono::system_clock::now;
    std::uint32_t (*process_id)() = nullptr;  // the running process when null
};

Chat new_chat(const ChatClock& clock = {});

// Appends the user's question as written; an untitled chat takes its provisional title
// from the question's first line.
void append_chat_message(Chat& chat, std::string text, const ChatClock& clock = {});

// The provisional title of a question: its first line trimmed, cut to 60 characters + "…".
std::string provisional_title(std::string_view text);

// Records that an answer drew on a file, once per file, each citation number once.
void add_message_source(ChatMessage& message, const std::filesystem::path& path, std::optional<std::string> heading,
                        std::optional<std::uint32_t> cite);

// `path` with "." dropped and ".." taken back where possible, without touching the disk.
std::filesystem::path normalize_path_lexically(const std::filesystem::path& path);

// The conversation so far, as sent to the model with the next question. The files it
// names are those `policy` gives to some provider: the others go unnamed.
std::vector<lumenforge::providers::TextMessage> chat_history_messages(
    const std::vector<ChatMessage>& messages, const lumenforge::providers::PrivacyPolicy& policy);

// The chat file of `id`, or none when the folder is absent or the id holds anything but
// hexadecimal digits and "-".
std::optional<std::filesystem::path> chat_file_path(const std::optional<std::filesystem::path>& folder,
                                                    std::string_view id);

std::optional<Chat> load_chat(const std::optional<std::filesystem::path>& folder, std::string_view id);

// Saves a chat whole through the atomic writer; a chat without a question of the user,
// or without a usable path, is not written and counts as saved.
std::expected<void, SystemError> write_chat_file(const std::optional<std::filesystem::path>& folder, const Chat& chat);

// Sets a final title, keeping `updated`; a chat that is not saved is left alone.
std::expected<void, SystemError> rename_chat(const std::optional<std::filesystem::path>& folder, std::string_view id,
                                             std::string_view title);

// The saved chats holding a question, newest first.
std::vector<ChatSummary> list_saved_chats(const std::optional<std::filesystem::path>& folder);

}  // namespace quillon::ai
