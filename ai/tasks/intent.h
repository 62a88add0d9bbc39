#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/tasks/answer_json.h"

// A request typed to the assistant becomes exactly one file-manager action: the model
// answers with one JSON object whose "intent" names the action and whose other keys are
// its fields. Every text reaches the caller exactly as the model wrote it; the caller
// checks names and command ids against what it sent.
namespace quillon::ai {

namespace intent {

// Go to a folder.
struct Navigate {
    std::string path;
    bool operator==(const Navigate&) const = default;
};

// Search for words.
struct Search {
    std::string query;
    bool operator==(const Search&) const = default;
};

// Run one of the command ids listed in the request.
struct Command {
    std::string id;
    bool operator==(const Command&) const = default;
};

// Select the items whose names hold a text.
struct Select {
    std::string pattern;
    bool operator==(const Select&) const = default;
};

// Make a folder and move items into it.
struct NewFolder {
    std::string name;
    std::vector<std::string> items;
    bool operator==(const NewFolder&) const = default;
};

// Rename one item.
struct Rename {
    std::string from;
    std::string to;
    bool operator==(const Rename&) const = default;
};

// Put items in the trash.
struct Trash {
    std::vector<std::string> items;
    bool operator==(const Trash&) const = default;
};

// The request cannot be done, and why.
struct None {
    std::string reason;
    bool operator==(const None&) const = default;
};

// One decoded action; a value only exists when the whole object was well formed.
using Raw = std::variant<Navigate, Search, Command, Select, NewFolder, Rename, Trash, None>;

}  // namespace intent

// The system text sent with every typed request: the eight shapes, one per line.
std::string_view intent_prompt();

// Decodes the object cut out by `extract_answer_json`. The tag may stand anywhere among
// the keys; each action takes exactly its own fields, all required, and nothing else.
std::expected<intent::Raw, AnswerDecodeError> parse_intent(std::string_view text);

}  // namespace quillon::ai
