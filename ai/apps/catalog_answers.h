#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/apps/catalog.h"
#include "ai/tasks/answer_json.h"
#include "lumenforge-core/lf-providers/strict_json.h"

// The assistant's corrections to the catalogue entries for one file type: the prompt
// that asks for them, the strict decoder of the model's list, and its conversion into
// catalogue entries.
namespace quillon::ai {

// One application as the model proposes it; texts exactly as written.
struct Proposed {
    std::string name;
    AppKind kind = AppKind::OpenSource;
    std::string url;
    std::optional<std::string> license;
    std::optional<std::string> description;
    bool operator==(const Proposed&) const = default;
};

// The whole answer: {"apps":[...]}.
struct Refreshed {
    std::vector<Proposed> apps;
    bool operator==(const Refreshed&) const = default;
};

// The system text that fixes the answer's shape.
std::string_view apps_catalog_prompt();

// Decodes the object cut out by `extract_answer_json`: "apps" exactly once, other keys
// skipped, nothing but white space after the object.
std::expected<Refreshed, AnswerDecodeError> decode_refreshed(std::string_view text);

// Decodes the array of proposals; the first bad proposal fails the whole list.
std::expected<std::vector<Proposed>, AnswerDecodeError> decode_apps_answer(
    const lumenforge::providers::JsonValue& array);

// Catalogue entries for `extension` on `platform`, one per usable proposal in order:
// proposals without an https address or with a blank name are left out, names trimmed,
// an empty licence dropped, descriptions put on one line and cut to 120 characters.
std::vector<App> apps_from_proposals(const std::vector<Proposed>& proposals, std::string_view platform,
                                     std::string_view extension);

}  // namespace quillon::ai
