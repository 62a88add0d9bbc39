#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lumenforge-core/lf-providers/strict_json.h"

// The machine-readable tails of a chat answer: follow-up labels, a clarifying question
// with options, and proposed setting changes, each written by the model as a JSON body
// between an open and a close tag that the user never sees as text.
namespace quillon::ai {

inline constexpr std::string_view kFollowUpsOpen = "<follow_ups>";
inline constexpr std::string_view kFollowUpsClose = "</follow_ups>";
inline constexpr std::string_view kClarifyOpen = "<clarify>";
inline constexpr std::string_view kClarifyClose = "</clarify>";
inline constexpr std::string_view kSettingChangeOpen = "<setting_change>";
inline constexpr std::string_view kSettingChangeClose = "</setting_change>";

// A clarifying question and the options offered as chips.
struct Clarify {
    std::string question;
    std::vector<std::string> options;
    bool operator==(const Clarify&) const = default;
};

// One proposed setting change: the setting's key and its new value.
struct IdValue {
    std::string id;
    std::string value;
    bool operator==(const IdValue&) const = default;
};

// What a finished answer holds once its tags are cut out.
struct AnswerTags {
    std::string visible;                  // the text with every tag and its body removed
    std::vector<std::string> follow_ups;  // at most 4, each at most 80 characters
    std::optional<Clarify> clarify;       // options: at most 4 of at most 80 characters
    std::vector<IdValue> changes;         // at most 4, both texts at most 40 characters
    bool operator==(const AnswerTags&) const = default;
};

// Cuts the tags out of a finished answer and decodes their bodies. Never fails: a body
// that cannot be read changes nothing, and an unclosed tag drops the rest of the text.
AnswerTags parse_answer_tags(std::string_view answer);

// The part of an answer to show, also while it streams in: a prefix of `answer` ending
// before the first open tag or before a trailing fragment of one still arriving.
std::string_view visible_answer_text(std::string_view answer);

// One JSON value filling the whole of `body`, white space after it allowed.
lumenforge::providers::JsonResult<lumenforge::providers::JsonValue> parse_tag_json(std::string_view body);

// Up to four trimmed, non-empty strings of an array, each cut to 80 characters; anything
// but an array gives none.
std::vector<std::string> read_string_items(const lumenforge::providers::JsonValue* value);

// Up to `limit` objects of `elements` whose "id" and "value" are strings that stay
// non-empty once trimmed, each cut to 40 characters; other elements take no place.
std::vector<IdValue> read_id_value_items(const lumenforge::providers::JsonValue::Array& elements, std::size_t limit);

}  // namespace quillon::ai
