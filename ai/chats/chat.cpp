/*
 * Converts a chat to JSON text and back, and reads one from a file. encode_chat builds the tree
 * through message_json and the small helpers; decode_chat parses strictly and goes down through
 * one decoder per record, each returning the first error to its caller. The two halves have to
 * agree on keys: what the writer leaves out when empty, the reader fills with the same empty
 * value. Enumerations travel as words from lists shared by both directions. Paths that are not
 * valid UTF-8 stop the encoding, while ill-formed bytes in other texts are replaced.
 */
#include "ai/chats/chat.h"

#include <array>

#include <nlohmann/json.hpp>

#include "core/utf8.h"
#include "fs/own_files.h"
#include "lumenforge-core/lf-providers/strict_json.h"

namespace quillon::ai {

namespace lp = lumenforge::providers;

namespace {

using Json = nlohmann::ordered_json;
using Path = std::filesystem::path;

constexpr std::string_view kInvalidPath = "path contains invalid UTF-8 characters";

// Spellings in the order of each enumeration's values.
#define AUTHORS "user", "assistant", "notice"
#define TOOL_STATES "running", "done", "failed"
#define FOLLOW_UP_KINDS "ask", "organize", "tidy", "cleanup"
#define PROPOSAL_STATES "pending", "applied", "declined"

// The same macros feed these tables for writing and the decode_enum calls for reading, so the two
// directions cannot drift apart. The sizes are written by hand: one spelling too many fails to
// compile, but one too few leaves an empty text at the end.
constexpr std::array<std::string_view, 3> kAuthors{AUTHORS};
constexpr std::array<std::string_view, 3> kToolStates{TOOL_STATES};
constexpr std::array<std::string_view, 4> kFollowUpKinds{FOLLOW_UP_KINDS};
constexpr std::array<std::string_view, 3> kProposalStates{PROPOSAL_STATES};

template <std::size_t N, class E>
std::string_view spelling(const std::array<std::string_view, N>& spellings, E value) {
    // Needs a value whose number is below N; there is no check. ToolStepState values index
    // kToolStates, for example, so its second value is written as "done".
    return spellings[static_cast<std::size_t>(value)];
}

// Thrown only inside this file, while a chat is turned into JSON.
struct InvalidPath {};

// Strict where other texts are lenient: a path with a replaced byte would name a different file,
// so it must not be saved at all. The exception saves every builder in between from carrying an
// error result.
Json path_json(const Path& path) {
    if (!is_valid_utf8(path.native())) throw InvalidPath{};
    return path.native();
}

// Writes an explicit null for a missing text, so the key is there either way. Fields that are left
// out when empty are handled by an `if` at their own place.
Json optional_text(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json paths_json(const std::vector<Path>& paths) {
    Json out = Json::array();
    for (const Path& path : paths) out.push_back(path_json(path));
    return out;
}

// The keys come out in the order they are assigned, because ordered_json keeps insertion order.
// The fields up to `sources` are written each time; those after it only when they hold something.
// May throw InvalidPath, so it has to be called inside encode_chat's try block.
Json message_json(const ChatMessage& m) {
    Json out = Json::object();
    out["who"] = spelling(kAuthors, m.who);
    out["text"] = m.text;
    out["reasoning"] = m.reasoning;
    out["failed"] = optional_text(m.failed);
    out["meta"] = optional_text(m.meta);
    Json tools = Json::array();
    for (const ToolStep& step : m.tools) {
        Json t = Json::object();
        t["id"] = step.id;
        t["name"] = step.name;
        t["label"] = step.label;
        t["state"] = spelling(kToolStates, step.state);
        t["detail"] = step.detail;
        tools.push_back(std::move(t));
    }
    out["tools"] = std::move(tools);
    Json sources = Json::array();
    for (const Source& source : m.sources) {
        Json s = Json::object();
        s["path"] = path_json(source.path);
        s["heading"] = optional_text(source.heading);
        // Left out when empty; decode_source reads the missing key as an empty list.
        if (!source.cites.empty()) s["cites"] = source.cites;
        sources.push_back(std::move(s));
    }
    out["sources"] = std::move(sources);
    if (!m.files.empty()) out["files"] = paths_json(m.files);
    if (!m.used.empty()) out["used"] = paths_json(m.used);
    if (m.ocr) out["ocr"] = path_json(*m.ocr);
    if (!m.suggestions.empty()) {
        Json suggestions = Json::array();
        for (const FollowUp& chip : m.suggestions) {
            Json f = Json::object();
            f["label"] = chip.label;
            f["kind"] = spelling(kFollowUpKinds, chip.kind);
            // An unset target has no key, rather than the null that optional_text would write.
            if (chip.target) f["target"] = path_json(*chip.target);
            suggestions.push_back(std::move(f));
        }
        out["suggestions"] = std::move(suggestions);
    }
    // Written only when true, as decode_message takes a missing key as false.
    if (m.knowledge_ask) out["knowledge_ask"] = true;
    // A pending proposal waits in memory for the user's answer; only its outcome is kept.
    if (m.settings && m.settings->state != ProposalState::Pending) {
        Json changes = Json::array();
        for (const SettingChange& change : m.settings->changes) {
            Json c = Json::object();
            c["id"] = change.id;
            c["value"] = change.value;
            c["label"] = change.label;
            c["from"] = change.from;
            c["to"] = change.to;
            changes.push_back(std::move(c));
        }
        Json settings = Json::object();
        settings["changes"] = std::move(changes);
        // Only a decided state gets here, so this text is never "pending". A message whose
        // proposal was still open reads back with no `settings` at all.
        settings["state"] = spelling(kProposalStates, m.settings->state);
        out["settings"] = std::move(settings);
    }
    return out;
}

// ---- reading ----

template <class T>
using R = lp::JsonResult<T>;

// Takes any string as a path; whether the file exists is not looked at.
R<Path> decode_path(const lp::JsonValue& value) {
    auto text = lp::decode_string(value);
    if (!text) return std::unexpected(std::move(text.error()));
    return Path(std::move(*text));
}

// Turns a position in a spelling list into the enumerator of that number, passing an error
// through. It relies on the list following the enumeration's order, just as `spelling` does in the
// other direction.
template <class E>
R<E> as_enum(R<std::size_t> index) {
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
}

R<ChatAuthor> decode_author(const lp::JsonValue& v) {
    return as_enum<ChatAuthor>(lp::decode_enum(v, {AUTHORS}));
}
R<ToolStepState> decode_tool_state(const lp::JsonValue& v) {
    return as_enum<ToolStepState>(lp::decode_enum(v, {TOOL_STATES}));
}
R<FollowUpKind> decode_follow_up_kind(const lp::JsonValue& v) {
    return as_enum<FollowUpKind>(lp::decode_enum(v, {FOLLOW_UP_KINDS}));
}
R<ProposalState> decode_proposal_state(const lp::JsonValue& v) {
    return as_enum<ProposalState>(lp::decode_enum(v, {PROPOSAL_STATES}));
}

template <class Decode>
auto list_of(Decode decode) {
    // Builds a decoder for a whole array from the decoder of one element, in the form that
    // `required` and `value_or` take. The element decoder is captured by value because the lambda
    // outlives this call.
    return [decode](const lp::JsonValue& value) { return lp::decode_list(value, decode); };
}

// Unwraps a field, or returns its error from the enclosing decoder.
#define TAKE(target, expr)                                              \
    do {                                                                \
        auto taken_ = (expr);                                           \
        if (!taken_) return std::unexpected(std::move(taken_.error())); \
        target = std::move(*taken_);                                    \
    } while (false)

// The name, label and state have to be present; a missing id or detail becomes an empty text. Each
// TAKE leaves the function on an error, so a later field is read only when those before it were
// good.
R<ToolStep> decode_tool_step(const lp::JsonValue& value) {
    auto record = lp::JsonRecord::read(value, {"id", "name", "label", "state", "detail"});
    if (!record) return std::unexpected(std::move(record.error()));
    ToolStep step;
    TAKE(step.id, record->value_or("id", lp::decode_string, std::string()));
    TAKE(step.name, record->required("name", lp::decode_string));
    TAKE(step.label, record->required("label", lp::decode_string));
    TAKE(step.state, record->required("state", decode_tool_state));
    TAKE(step.detail, record->value_or("detail", lp::decode_string, std::string()));
    return step;
}

R<Source> decode_source(const lp::JsonValue& value) {
    auto record = lp::JsonRecord::read(value, {"path", "heading", "cites"});
    if (!record) return std::unexpected(std::move(record.error()));
    Source source;
    TAKE(source.path, record->required("path", decode_path));
    TAKE(source.heading, record->optional("heading", lp::decode_string));
    // The number list is checked element by element through decode_u32, so one bad entry fails the
    // source and with it the whole chat.
    TAKE(source.cites, record->value_or("cites", list_of(lp::decode_u32), std::vector<std::uint32_t>{}));
    return source;
}

R<FollowUp> decode_follow_up(const lp::JsonValue& value) {
    auto record = lp::JsonRecord::read(value, {"label", "kind", "target"});
    if (!record) return std::unexpected(std::move(record.error()));
    FollowUp chip;
    TAKE(chip.label, record->required("label", lp::decode_string));
    // A follow-up without a kind counts as Ask; a kind that is present but unknown is still an
    // error.
    TAKE(chip.kind, record->value_or("kind", decode_follow_up_kind, FollowUpKind::Ask));
    TAKE(chip.target, record->optional("target", decode_path));
    return chip;
}

// Only `from` may be missing and then is empty; a change without its id, value, label or `to` is
// refused.
R<SettingChange> decode_setting_change(const lp::JsonValue& value) {
    auto record = lp::JsonRecord::read(value, {"id", "value", "label", "from", "to"});
    if (!record) return std::unexpected(std::move(record.error()));
    SettingChange change;
    TAKE(change.id, record->required("id", lp::decode_string));
    TAKE(change.value, record->required("value", lp::decode_string));
    TAKE(change.label, record->required("label", lp::decode_string));
    TAKE(change.from, record->value_or("from", lp::decode_string, std::string()));
    TAKE(change.to, record->required("to", lp::decode_string));
    return change;
}

R<SettingProposal> decode_proposal(const lp::JsonValue& value) {
    auto record = lp::JsonRecord::read(value, {"changes", "state"});
    if (!record) return std::unexpected(std::move(record.error()));
    SettingProposal proposal;
    TAKE(proposal.changes, record->required("changes", list_of(decode_setting_change)));
    // message_json never writes a pending proposal, but a record that lacks its state still reads
    // as Pending, not as applied or declined.
    TAKE(proposal.state, record->value_or("state", decode_proposal_state, ProposalState::Pending));
    return proposal;
}

// Only `who` and `text` are required, so a message holding just these two is complete and the rest
// takes empty defaults. A new field needs its key in the list below, a TAKE line and a matching
// assignment in message_json.
R<ChatMessage> decode_message(const lp::JsonValue& value) {
    auto record = lp::JsonRecord::read(value, {"who", "text", "reasoning", "failed", "meta", "tools", "sources",
                                               "files", "used", "ocr", "suggestions", "knowledge_ask", "settings"});
    if (!record) return std::unexpected(std::move(record.error()));
    ChatMessage m;
    TAKE(m.who, record->required("who", decode_author));
    TAKE(m.text, record->required("text", lp::decode_string));
    TAKE(m.reasoning, record->value_or("reasoning", lp::decode_string, std::string()));
    TAKE(m.failed, record->optional("failed", lp::decode_string));
    TAKE(m.meta, record->optional("meta", lp::decode_string));
    TAKE(m.tools, record->value_or("tools", list_of(decode_tool_step), std::vector<ToolStep>{}));
    TAKE(m.sources, record->value_or("sources", list_of(decode_source), std::vector<Source>{}));
    TAKE(m.files, record->value_or("files", list_of(decode_path), std::vector<Path>{}));
    TAKE(m.used, record->value_or("used", list_of(decode_path), std::vector<Path>{}));
    TAKE(m.ocr, record->optional("ocr", decode_path));
    TAKE(m.suggestions, record->value_or("suggestions", list_of(decode_follow_up), std::vector<FollowUp>{}));
    TAKE(m.knowledge_ask, record->value_or("knowledge_ask", lp::decode_bool, false));
    // Stays unset when the key is missing, which is how a message without a proposal, or with one
    // still pending at the time of saving, comes back.
    TAKE(m.settings, record->optional("settings", decode_proposal));
    return m;
}

// The id, title and both times are required; a chat without `messages` or `attached` reads as one
// with empty lists. One bad message fails the whole chat instead of being skipped.
R<Chat> decode_chat_value(const lp::JsonValue& value) {
    auto record = lp::JsonRecord::read(value, {"id", "title", "created", "updated", "provider", "model", "messages",
                                               "attached", "titled", "knowledge"});
    if (!record) return std::unexpected(std::move(record.error()));
    Chat chat;
    TAKE(chat.id, record->required("id", lp::decode_string));
    TAKE(chat.title, record->required("title", lp::decode_string));
    TAKE(chat.created, record->required("created", lp::decode_i64));
    TAKE(chat.updated, record->required("updated", lp::decode_i64));
    TAKE(chat.provider, record->optional("provider", lp::decode_string));
    TAKE(chat.model, record->optional("model", lp::decode_string));
    TAKE(chat.messages, record->value_or("messages", list_of(decode_message), std::vector<ChatMessage>{}));
    TAKE(chat.attached, record->value_or("attached", list_of(decode_path), std::vector<Path>{}));
    TAKE(chat.titled, record->value_or("titled", lp::decode_bool, false));
    // Kept as three states: unset, true and false. encode_chat writes the key only when a value is
    // set, so an explicit false survives a round trip and is not confused with no choice.
    TAKE(chat.knowledge, record->optional("knowledge", lp::decode_bool));
    return chat;
}

#undef TAKE
#undef AUTHORS
#undef TOOL_STATES
#undef FOLLOW_UP_KINDS
#undef PROPOSAL_STATES

}  // namespace

// Gives the chat as one compact line of JSON, with characters beyond ASCII written as themselves.
// The one failure reported through the result is a path that is not valid UTF-8, in the
// attachments or in any message.
std::expected<std::string, SystemError> encode_chat(const Chat& chat) {
    Json out = Json::object();
    // Covers the messages as well as the attachments, since path_json can throw from deep inside
    // message_json. The half-built tree is dropped then, so no partial text is returned.
    try {
        out["id"] = chat.id;
        out["title"] = chat.title;
        out["created"] = chat.created;
        out["updated"] = chat.updated;
        out["provider"] = optional_text(chat.provider);
        out["model"] = optional_text(chat.model);
        Json messages = Json::array();
        for (const ChatMessage& message : chat.messages) messages.push_back(message_json(message));
        out["messages"] = std::move(messages);
        out["attached"] = paths_json(chat.attached);
        out["titled"] = chat.titled;
        if (chat.knowledge) out["knowledge"] = *chat.knowledge;
    } catch (const InvalidPath&) {
        return std::unexpected(SystemError::make(ErrorKind::InvalidInput, std::string(kInvalidPath)));
    }
    // Texts are UTF-8 by contract; a stray ill-formed byte is written as U+FFFD rather
    // than losing the whole chat.
    return out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A syntax error and a record of the wrong shape both become InvalidInput and differ only in their
// message, so a caller cannot tell them apart by kind.
std::expected<Chat, SystemError> decode_chat(std::string_view text) {
    auto value = lp::read_strict_json(text);
    if (!value) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, value.error().message()));
    auto chat = decode_chat_value(*value);
    if (!chat) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, chat.error().message()));
    return std::move(*chat);
}

std::expected<Chat, SystemError> read_chat_file(const std::filesystem::path& path) {
    auto bytes = fs::read_file_with_retry(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    // The read has two layers: the outer one carries a system error, handled above, and the inner
    // one may be empty. An empty inner value is reported as ENOENT, so callers meet a missing file
    // as an ordinary error; a file of zero bytes is different and goes on to decode_chat.
    if (!*bytes) return std::unexpected(SystemError::from_errno(ENOENT));
    return decode_chat(**bytes);
}

}  // namespace quillon::ai
