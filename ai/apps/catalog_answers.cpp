/*
 * Asks a language model for a corrected list of apps and turns its JSON answer into catalogue
 * entries. The work has two stages: decode_refreshed and the decoders under it check only the
 * shape and fail the whole answer at the first error, while apps_from_proposals judges the content
 * and leaves out unusable proposals one by one. The prompt and the decoders are tied together by
 * the keys and kind spellings they share.
 */
#include "ai/apps/catalog_answers.h"

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::ai {
namespace {

using lumenforge::providers::decode_enum;
using lumenforge::providers::decode_list;
using lumenforge::providers::decode_string;
using lumenforge::providers::EnumForms;
using lumenforge::providers::JsonRecord;
using lumenforge::providers::JsonResult;
using lumenforge::providers::JsonValue;
using lumenforge::providers::RecordForms;
using lumenforge::providers::RecordRules;
using lumenforge::providers::UnknownFields;

// Counted in Unicode scalars, not bytes. The prompt asks for at most 90, so only a text well
// beyond the request is cut.
constexpr std::size_t kDescriptionLimit = 120;  // characters
constexpr std::string_view kEllipsis = "\xe2\x80\xa6";

constexpr RecordRules kObjectOnly{UnknownFields::Skip, RecordForms::Object};

JsonResult<AppKind> decode_kind(const JsonValue& value) {
    // In AppKind's order.
    auto index = decode_enum(value, {"free", "freemium", "open-source", "paid"}, EnumForms::String);
    // The index is the spelling's position in the list above: "open-source" is at 2, the value of
    // AppKind::OpenSource. Swapping two spellings would still compile and silently mix up the
    // kinds.
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<AppKind>(*index);
}

// Checks presence and type only; a blank name or an address with another scheme passes here and is
// sorted out by apps_from_proposals. Fields are taken in the order below, and the first failure is
// the one reported.
JsonResult<Proposed> decode_proposed(const JsonValue& value) {
    auto record = JsonRecord::read(value, {"name", "kind", "url", "license", "description"}, kObjectOnly);
    if (!record) return std::unexpected(std::move(record.error()));
    auto name = record->required("name", decode_string);
    if (!name) return std::unexpected(std::move(name.error()));
    auto kind = record->required("kind", decode_kind);
    if (!kind) return std::unexpected(std::move(kind.error()));
    auto url = record->required("url", decode_string);
    if (!url) return std::unexpected(std::move(url.error()));
    auto license = record->optional("license", decode_string);
    if (!license) return std::unexpected(std::move(license.error()));
    auto description = record->optional("description", decode_string);
    if (!description) return std::unexpected(std::move(description.error()));
    // Filled by position, so this order has to follow the members of Proposed; license and
    // description share a type, and swapping them would go unnoticed by the compiler.
    return Proposed{std::move(*name), *kind, std::move(*url), std::move(*license), std::move(*description)};
}

// `text` with every run of white space made one space and none at either end.
std::string collapse_white_space(std::string_view text) {
    std::string out;
    bool gap = false;
    for (std::size_t at = 0; at < text.size();) {
        DecodedChar c = decode_utf8(text, at);
        std::string_view piece = text.substr(at, c.length);
        at += c.length;
        if (unicode::is_white_space(c.code_point)) {
            // White space is only noted here and written before the next visible character.
            // Leading blanks set no gap because `out` is still empty, and a trailing gap is never
            // written: "  a \n b " gives "a b".
            gap = !out.empty();
            continue;
        }
        if (gap) out.push_back(' ');
        gap = false;
        out.append(piece);
    }
    return out;
}

std::optional<std::string> tidy_description(const std::optional<std::string>& proposed) {
    if (!proposed) return std::nullopt;
    std::string text = collapse_white_space(*proposed);
    if (text.empty()) return std::nullopt;
    // `head` is a prefix of `text`, so equal byte sizes mean that nothing was cut and the text is
    // returned without an ellipsis.
    std::string_view head = unicode::first_scalars(text, kDescriptionLimit);
    if (head.size() == text.size()) return text;
    // Goes back to the last space so that no word is left in half; a head that is one long word
    // has none and stays at 120 characters. The punctuation at the new end is then stripped, so a
    // cut after "editor," ends in "editor" and the ellipsis.
    if (std::size_t space = head.rfind(' '); space != std::string_view::npos) head = head.substr(0, space);
    while (!head.empty() && std::string_view(",.:;").find(head.back()) != std::string_view::npos) head.remove_suffix(1);
    return std::string(head) + std::string(kEllipsis);
}

}  // namespace

// The sample object at the end names the keys that decode_refreshed and decode_proposed read, and
// its kinds are those of decode_kind. Change them together, or answers that follow the prompt fail
// to decode.
std::string_view apps_catalog_prompt() {
    return "You keep a catalog of apps for opening and editing kinds of files current. Given the apps listed for a "
           "file type and platform, reply with the corrected list: remove apps that are discontinued, fix links and "
           "licenses, and add well-known free, open-source and paid apps that are missing. Use official https sites "
           "only. Give each app a plain-text description of at most 90 characters saying what it is for. Reply with "
           "JSON only: "
           R"({"apps":[{"name":"","kind":"open-source|free|freemium|paid","url":"https://...","license":"","description":""}]})";
}

std::expected<Refreshed, AnswerDecodeError> decode_refreshed(std::string_view text) {
    auto value = lumenforge::providers::read_strict_json(text);
    if (!value) return std::unexpected(std::move(value.error()));
    auto record = JsonRecord::read(*value, {"apps"}, kObjectOnly);
    if (!record) return std::unexpected(std::move(record.error()));
    auto apps = record->required("apps", [](const JsonValue& v) { return decode_apps_answer(v); });
    if (!apps) return std::unexpected(std::move(apps.error()));
    return Refreshed{std::move(*apps)};
}

std::expected<std::vector<Proposed>, AnswerDecodeError> decode_apps_answer(const JsonValue& array) {
    return decode_list(array, decode_proposed);
}

// Keeps the order of the proposals and does not merge equal names; if the result is used as an
// overlay, apply_apps_refresh keeps the last of them.
std::vector<App> apps_from_proposals(const std::vector<Proposed>& proposals, std::string_view platform,
                                     std::string_view extension) {
    std::vector<App> apps;
    for (const Proposed& proposed : proposals) {
        if (!proposed.url.starts_with("https://")) continue;
        // Trimmed before the test, so a name made only of blanks counts as empty. The view points
        // into `proposed` and is copied below.
        std::string_view name = unicode::trim_white_space(proposed.name);
        if (name.empty()) continue;
        App app;
        app.name = std::string(name);
        app.kind = proposed.kind;
        app.url = proposed.url;
        app.description = tidy_description(proposed.description);
        app.platforms = {std::string(platform)};
        if (proposed.license && !proposed.license->empty()) app.license = proposed.license;
        // Lower-cased because apps_for_type compares types exactly: "PDF" has to be stored as
        // "pdf" to be found.
        app.types = {catalog_type(extension)};
        apps.push_back(std::move(app));
    }
    return apps;
}

}  // namespace quillon::ai
