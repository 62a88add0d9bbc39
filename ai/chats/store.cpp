/*
 * Builds chats in memory and keeps each as one JSON file in an optional folder. A chat starts with
 * a fresh id, gains questions that set its title and time, gathers sources on its answers, and is
 * flattened into role-tagged texts when history goes to the model. Saving, loading and renaming
 * take their path from one check of the id, so an id that fails it never becomes a file name.
 * Listing walks the folder instead and passes over files it cannot decode. The state shared
 * between calls is the id counter; the rest belongs to the caller.
 */
#include "ai/chats/store.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "core/log.h"
#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "fs/own_files.h"
#include "lumenforge-core/lf-providers/path_verdict.h"

namespace quillon::ai {

namespace lp = lumenforge::providers;

namespace {

using Path = std::filesystem::path;

// Counted in Unicode scalars, not bytes, so a cut cannot split a UTF-8 sequence. The ellipsis
// comes on top: a shortened title can hold 61.
constexpr std::size_t kTitleLength = 60;
constexpr std::string_view kLog = "quillon_ai::chats";

// Atomic, so chats made on different threads draw different numbers. It restarts at 0 with each
// process, which is why an id also carries the time and process id.
std::atomic<std::uint32_t> g_chat_counter{0};

// A clock set before 1970 counts as 0, which keeps a minus sign out of the id.
std::int64_t epoch_ms(std::chrono::system_clock::time_point now) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return ms < 0 ? 0 : ms;
}

std::int64_t epoch_seconds(std::chrono::system_clock::time_point now) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    return s < 0 ? 0 : s;
}

std::uint32_t process_id(const ChatClock& clock) {
    return clock.process_id != nullptr ? clock.process_id() : static_cast<std::uint32_t>(::getpid());
}

// A path such as "/" or "/a/" has an empty filename, so the whole path is shown instead of
// nothing.
std::string display_name(const Path& path) {
    const Path name = path.filename();
    return lossy_utf8(name.empty() ? path.native() : name.native());
}

// The names of the paths a provider may learn of, joined; a path the policy gives to none
// is left out, its name with it.
std::string display_names(const std::vector<Path>& paths, const lp::PrivacyPolicy& policy) {
    std::string out;
    for (const Path& path : paths) {
        if (lp::path_verdict(policy, path).access == lp::FolderAccess::Never) continue;
        // Testing the output rather than the position avoids a stray comma when earlier paths were
        // withheld: with "a" left out of a, b, c the result is "b, c".
        if (!out.empty()) out += ", ";
        out += display_name(path);
    }
    return out;
}

// `a_normal` is `a` normalised. Normalised paths hold no empty components, so comparing
// them compares component by component.
bool same_file(const Path& a, const Path& a_normal, const Path& b) {
    // The lexical match needs no disk and so also holds for a file deleted since. Resolving links
    // needs both files to exist; if either fails, the two count as different.
    if (a_normal == normalize_path_lexically(b)) return true;
    std::error_code ea;
    std::error_code eb;
    const Path ca = std::filesystem::canonical(a, ea);
    const Path cb = std::filesystem::canonical(b, eb);
    return !ea && !eb && ca == cb;
}

bool has_user_question(const Chat& chat) {
    return std::ranges::any_of(chat.messages, [](const ChatMessage& m) { return m.who == ChatAuthor::User; });
}

}  // namespace

Path chats_folder_for(const Path& settings_file) {
    return settings_file.parent_path() / "ai" / "chats";
}

// Example: 1000 ms, process 70000 and counter 5 give "3e8-1170-0005", since 70000 is 0x11170 and
// only its low 16 bits stay. The result uses just the characters chat_file_path accepts.
std::string make_chat_id(std::int64_t ms, std::uint32_t pid, std::uint32_t counter) {
    return fmt::format("{:x}-{:04x}-{:04x}", ms < 0 ? 0 : ms, pid & 0xFFFFu, counter & 0xFFFFu);
}

Chat new_chat(const ChatClock& clock) {
    Chat chat;
    const std::int64_t seconds = epoch_seconds(clock.now());
    chat.id = make_chat_id(epoch_ms(clock.now()), process_id(clock), g_chat_counter.fetch_add(1));
    chat.created = seconds;
    chat.updated = seconds;
    return chat;
}

std::string provisional_title(std::string_view text) {
    std::string_view line = text.substr(0, text.find('\n'));
    if (line.size() < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    line = unicode::trim_white_space(line);
    const std::string_view head = unicode::first_scalars(line, kTitleLength);
    // Equal sizes mean nothing was cut, so a line of exactly 60 scalars gets no ellipsis.
    if (head.size() == line.size()) return std::string(line);
    const std::string_view kept = unicode::trim_white_space(head);
    // trim_white_space never drops the start here: the line was already trimmed.
    return std::string(kept) + "\u2026";
}

void append_chat_message(Chat& chat, std::string text, const ChatClock& clock) {
    // Must run before `text` is moved into the message below. A blank first line leaves the title
    // empty, so the next question gets to set it.
    if (chat.title.empty()) chat.title = provisional_title(text);
    ChatMessage message;
    message.who = ChatAuthor::User;
    message.text = std::move(text);
    chat.messages.push_back(std::move(message));
    chat.updated = epoch_seconds(clock.now());
}

// Example: "/a/./b/../c/" becomes "/a/c". A ".." with nothing to take back stays, as in "../x" or
// "/..", and "a/.." comes out as an empty path.
Path normalize_path_lexically(const Path& path) {
    std::vector<Path> parts;
    for (const Path& part : path) {
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty() && parts.back() != ".." && !parts.back().has_root_directory()) {
                parts.pop_back();
                continue;
            }
        }
        parts.push_back(part);
    }
    Path out;
    for (const Path& part : parts) out /= part;
    return out;
}

void add_message_source(ChatMessage& message, const Path& path, std::optional<std::string> heading,
                        std::optional<std::uint32_t> cite) {
    const Path normal = normalize_path_lexically(path);
    for (Source& source : message.sources) {
        if (!same_file(path, normal, source.path)) continue;
        // The first heading recorded for a file wins; a later one only fills a gap.
        if (!source.heading) source.heading = std::move(heading);
        if (cite && std::ranges::find(source.cites, *cite) == source.cites.end()) source.cites.push_back(*cite);
        return;
    }
    Source source{normal, std::move(heading), {}};
    if (cite) source.cites.push_back(*cite);
    message.sources.push_back(std::move(source));
}

std::vector<lp::TextMessage> chat_history_messages(const std::vector<ChatMessage>& messages,
                                                   const lp::PrivacyPolicy& policy) {
    std::vector<lp::TextMessage> out;
    for (const ChatMessage& m : messages) {
        // An answer still arriving is incomplete, and notices are the program's own words, so
        // neither goes to the model.
        if (m.streaming || m.who == ChatAuthor::Notice) continue;
        std::string content;
        lp::MessageRole role = lp::MessageRole::User;
        if (m.who == ChatAuthor::User) {
            content = m.text;
            if (const std::string names = display_names(m.files, policy); !names.empty())
                content += "\n\n(Attached: " + names + ")";
            if (content.empty()) continue;
        } else {
            role = lp::MessageRole::Assistant;
            // A failed or empty answer keeps its turn through a placeholder, so the questions on
            // either side stay separated. Partial text of a failed answer is not sent.
            content = !m.failed && !m.text.empty() ? m.text : std::string("(no answer)");
            if (const std::string names = display_names(m.used, policy); !names.empty())
                content += "\n\n(Files read for this answer: " + names + ")";
        }
        out.push_back(lp::TextMessage{role, {lp::TextPart{std::move(content)}}});
    }
    return out;
}

// The id becomes a file name, so the character test keeps out "/" and ".", and the result stays
// directly inside the folder.
std::optional<Path> chat_file_path(const std::optional<Path>& folder, std::string_view id) {
    if (!folder || id.empty()) return std::nullopt;
    for (char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '-';
        if (!ok) return std::nullopt;
    }
    return *folder / (std::string(id) + ".json");
}

// A refused id, an unreadable file and undecodable text all give the same empty result; callers
// cannot tell them apart.
std::optional<Chat> load_chat(const std::optional<Path>& folder, std::string_view id) {
    const auto path = chat_file_path(folder, id);
    if (!path) return std::nullopt;
    auto chat = read_chat_file(*path);
    if (!chat) return std::nullopt;
    return std::move(*chat);
}

std::expected<void, SystemError> write_chat_file(const std::optional<Path>& folder, const Chat& chat) {
    const auto path = chat_file_path(folder, chat.id);
    if (!path || !has_user_question(chat)) return {};
    // Encoding finishes before the disk is touched, so a chat that cannot be encoded leaves its
    // earlier file as it was.
    auto bytes = encode_chat(chat);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return fs::write_file_atomically(*path, *bytes);
}

// Works on a copy read from disk. A caller holding the same chat in memory must set the title
// there too, because its next save writes the whole record.
std::expected<void, SystemError> rename_chat(const std::optional<Path>& folder, std::string_view id,
                                             std::string_view title) {
    auto chat = load_chat(folder, id);
    if (!chat) return {};
    chat->title = std::string(unicode::trim_white_space(title));
    chat->titled = true;
    return write_chat_file(folder, *chat);
}

std::vector<ChatSummary> list_saved_chats(const std::optional<Path>& folder) {
    std::vector<ChatSummary> out;
    if (!folder) return out;
    std::error_code error;
    std::filesystem::directory_iterator it(*folder, error);
    if (error) {
        // A folder that does not exist yet simply means no saved chats, so it is not worth a
        // warning.
        if (error != std::errc::no_such_file_or_directory)
            QLOG_WARN(kLog, "saved chats not listed: cannot read {}: {}", shown(*folder), error.message());
        return out;
    }
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        // Owned: filename() is a temporary, a reference into it would dangle.
        const std::string name = it->path().filename().native();
        const std::size_t dot = name.rfind('.');
        // A name needs something before its last dot: "a.json" passes, ".json" does not.
        if (dot == std::string::npos || dot == 0 || name.substr(dot + 1) != "json") continue;
        // Only a regular file is read: opening a pipe under a chat's name would wait for a
        // writer that never comes, and every chat after it would stay unlisted.
        std::error_code type_error;
        if (!it->is_regular_file(type_error)) {
            QLOG_WARN(kLog, "saved chat {} skipped: {}", shown(it->path()),
                      type_error ? type_error.message() : std::string("not a regular file"));
            continue;
        }
        auto chat = read_chat_file(it->path());
        if (!chat) {
            QLOG_WARN(kLog, "saved chat {} skipped: {}", shown(it->path()), chat.error().text);
            continue;
        }
        if (!has_user_question(*chat)) continue;
        // The id comes from the file's contents, not from its name.
        out.push_back(ChatSummary{std::move(chat->id), std::move(chat->title), chat->updated});
    }
    // The iterator ends itself on a failed step; what was read so far is still listed.
    if (error)
        QLOG_WARN(kLog, "saved chats listed only in part: reading {} failed: {}", shown(*folder), error.message());
    // Stable, so chats updated in the same second keep the order in which the folder gave them.
    std::ranges::stable_sort(out, std::ranges::greater{}, &ChatSummary::updated);
    return out;
}

}  // namespace quillon::ai
