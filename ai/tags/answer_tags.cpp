/*
 * Separates an answer's prose from the tagged JSON inside it. A finished answer is scanned once
 * from left to right; the body of each closed tag goes through the strict JSON reader and then to
 * the code for its kind, where unusable list elements are skipped instead of spoiling the list.
 * Text that is still streaming takes a shorter way that decodes nothing and only finds where to
 * stop showing. Both ways share one table of tag spellings.
 */
#include "ai/tags/answer_tags.h"

#include <array>

#include "core/unicode.h"
#include "core/utf8.h"

namespace quillon::ai {

namespace lp = lumenforge::providers;

namespace {

constexpr std::size_t kMaxItems = 4;
constexpr std::size_t kMaxLabel = 80;
constexpr std::size_t kMaxIdValue = 40;

enum class TagKind { FollowUps, Clarify, SettingChange };

struct TagSpelling {
    TagKind kind;
    std::string_view open;
    std::string_view close;
};

// A new kind of tag needs an entry here and a case in parse_answer_tags. The order of entries does
// not matter there, because the tag found earliest in the text is taken first.
constexpr std::array<TagSpelling, 3> kTags{{
    {TagKind::FollowUps, kFollowUpsOpen, kFollowUpsClose},
    {TagKind::Clarify, kClarifyOpen, kClarifyClose},
    {TagKind::SettingChange, kSettingChangeOpen, kSettingChangeClose},
}};

// Drops trailing White_Space characters, keeping the start as written.
void trim_end(std::string& text) {
    text.resize(unicode::trim_white_space_end(text).size());
}

// Trims before cutting, so surrounding white space uses up none of `count`.
std::string trimmed_cut(std::string_view text, std::size_t count) {
    return std::string(unicode::first_scalars(unicode::trim_white_space(text), count));
}

}  // namespace

lp::JsonResult<lp::JsonValue> parse_tag_json(std::string_view body) {
    return lp::read_strict_json(body);
}

std::vector<std::string> read_string_items(const lp::JsonValue* value) {
    std::vector<std::string> out;
    if (value == nullptr) return out;
    const auto* array = value->get_if<lp::JsonValue::Array>();
    if (array == nullptr) return out;
    for (const lp::JsonValue& element : *array) {
        const auto* text = element.get_if<std::string>();
        if (text == nullptr) continue;
        std::string item = trimmed_cut(*text, kMaxLabel);
        // Skipped elements take no slot: the array ["a", " ", 3, "b"] gives "a" and "b".
        if (item.empty()) continue;
        out.push_back(std::move(item));
        if (out.size() == kMaxItems) break;
    }
    return out;
}

std::vector<IdValue> read_id_value_items(const lp::JsonValue::Array& elements, std::size_t limit) {
    std::vector<IdValue> out;
    for (const lp::JsonValue& element : elements) {
        // Tested before the element is read, so a `limit` of 0 gives an empty list.
        if (out.size() >= limit) break;
        if (element.get_if<lp::JsonValue::Object>() == nullptr) continue;
        const lp::JsonValue* id = element.find("id");
        const lp::JsonValue* value = element.find("value");
        if (id == nullptr || value == nullptr) continue;
        const auto* id_text = id->get_if<std::string>();
        const auto* value_text = value->get_if<std::string>();
        if (id_text == nullptr || value_text == nullptr) continue;
        IdValue item{trimmed_cut(*id_text, kMaxIdValue), trimmed_cut(*value_text, kMaxIdValue)};
        if (item.id.empty() || item.value.empty()) continue;
        out.push_back(std::move(item));
    }
    return out;
}

AnswerTags parse_answer_tags(std::string_view answer) {
    AnswerTags tags;
    std::string_view rest = answer;
    while (!rest.empty()) {
        const TagSpelling* first = nullptr;
        std::size_t at = std::string_view::npos;
        for (const TagSpelling& tag : kTags) {
            const std::size_t found = rest.find(tag.open);
            // npos is the largest value, so a tag that does not occur never wins, and `first`
            // stays null when none is left.
            if (found < at) {
                at = found;
                first = &tag;
            }
        }
        if (first == nullptr) {
            tags.visible.append(rest);
            break;
        }
        tags.visible.append(rest.substr(0, at));
        const std::string_view after_open = rest.substr(at + first->open.size());
        const std::size_t close = after_open.find(first->close);
        if (close == std::string_view::npos) break;  // unclosed: the tag and all after it go
        const std::string_view body = unicode::trim_white_space(after_open.substr(0, close));
        // Moved past the close tag before the body is parsed, so the `continue` below drops an
        // unreadable body and the scan still goes on behind it.
        rest = after_open.substr(close + first->close.size());

        auto value = parse_tag_json(body);
        if (!value) continue;
        switch (first->kind) {
            case TagKind::FollowUps:
                tags.follow_ups = read_string_items(&*value);
                break;
            case TagKind::SettingChange: {
                const lp::JsonValue* changes =
                    value->get_if<lp::JsonValue::Object>() != nullptr ? value->find("changes") : nullptr;
                const auto* array = changes != nullptr ? changes->get_if<lp::JsonValue::Array>() : nullptr;
                // The last readable body wins: one without a "changes" array clears what an
                // earlier tag gave.
                tags.changes = array != nullptr ? read_id_value_items(*array, kMaxItems) : std::vector<IdValue>{};
                break;
            }
            case TagKind::Clarify: {
                // Unlike the two lists, an earlier question survives a later body of the wrong
                // shape. The breaks in this case leave only the switch, not the scan.
                if (value->get_if<lp::JsonValue::Object>() == nullptr) break;
                const lp::JsonValue* question = value->find("question");
                const auto* text = question != nullptr ? question->get_if<std::string>() : nullptr;
                if (text == nullptr) break;
                const std::string_view trimmed = unicode::trim_white_space(*text);
                if (trimmed.empty()) break;
                tags.clarify = Clarify{std::string(trimmed), read_string_items(value->find("options"))};
                break;
            }
        }
    }
    // Cutting out a tag at the end leaves the line breaks that stood before it; they go here.
    trim_end(tags.visible);
    return tags;
}

// The result points into `answer`, which must outlive it. Text behind a closed tag is not shown
// here, though parse_answer_tags keeps it: for "Hi", a closed tag and "bye", this gives "Hi"
// alone.
std::string_view visible_answer_text(std::string_view answer) {
    std::size_t cut = std::string_view::npos;
    for (const TagSpelling& tag : kTags) cut = std::min(cut, answer.find(tag.open));
    const std::size_t last_lt = answer.rfind('<');
    if (last_lt != std::string_view::npos && last_lt < cut) {
        // Each open tag has its only "<" at the start, so looking from the last one is enough. A
        // tail of "<foll" is held back until more text decides, while "< 5" is shown.
        const std::string_view tail = answer.substr(last_lt);
        for (const TagSpelling& tag : kTags) {
            if (tag.open.starts_with(tail)) {
                cut = last_lt;
                break;
            }
        }
    }
    if (cut == std::string_view::npos) return answer;
    return unicode::trim_white_space_end(answer.substr(0, cut));
}

}  // namespace quillon::ai
