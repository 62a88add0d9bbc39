#include "lumenforge-core/lf-providers/strict_json.h"
#include "lumenforge-core/lf-providers/strict_json_tree.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace lumenforge::providers {
namespace {

// Arrays and objects open at once; one more is refused.
constexpr std::size_t kMaxNesting = 127;

struct Position {
    std::size_t line = 1;
    std::size_t column = 1;
};

// Line and column (1-based, in bytes) of the byte just before `offset`, where the
// parser stood when it gave up.
Position position_before(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    std::size_t at = offset == 0 ? 0 : offset - 1;
    Position p;
    std::string_view before = text.substr(0, at);
    p.line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    std::size_t line_start = before.rfind('\n');
    p.column = at - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
    return p;
}

// What every strict reading refuses, whichever tree it builds: nesting past the limit,
// binary values, and the parser's own syntax errors, told with where they stood.
class StrictEvents {
public:
    explicit StrictEvents(std::string_view text) : text_(text) {}

    bool binary(nlohmann::json::binary_t&) { return fail("binary data is not JSON"); }

    bool parse_error(std::size_t offset, const std::string&, const nlohmann::detail::exception&) {
        return refuse_at(offset);
    }

    // Refuses the text where the parser gave up at `offset`.
    bool refuse_at(std::size_t offset) {
        Position p = position_before(text_, offset);
        return fail(fmt::format("{} at line {}, column {}", complete_ ? "trailing characters" : "syntax error", p.line,
                                p.column));
    }

    JsonError take_error() { return JsonError{error_.empty() ? "syntax error" : std::move(error_), {}}; }

protected:
    bool fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
        return false;
    }

    bool may_open(std::size_t open) {
        if (open >= kMaxNesting) return fail(fmt::format("nesting deeper than {} levels", kMaxNesting));
        return true;
    }

    bool fail_duplicate(std::string_view key) { return fail(fmt::format("duplicate field `{}`", key)); }

    // Set once the top-level value is whole, so that what follows is "trailing".
    bool complete_ = false;

private:
    std::string_view text_;
    std::string error_;
};

// Runs the parser over `text` with `builder`; false when the builder or the parser
// refused it, with the reason in the builder.
template <class Builder>
bool run_strict(std::string_view text, Builder& builder) {
    // nlohmann's lexer takes a zero byte for the end of the input, which would let
    // anything after one through; no JSON text holds one, so the text ends there and
    // whatever follows is refused.
    std::size_t zero = text.find('\0');
    std::string_view json = text.substr(0, zero);
    bool parsed = false;
    try {
        parsed = nlohmann::json::sax_parse(json.data(), json.data() + json.size(), &builder,
                                           nlohmann::json::input_format_t::json, /*strict=*/true,
                                           /*ignore_comments=*/false);
    } catch (const std::exception&) {
        // The SAX interface reports through parse_error; anything thrown past it is the
        // allocator's, and a text that cannot be held is refused like any other.
        parsed = false;
    }
    if (parsed && zero != std::string_view::npos) return builder.refuse_at(zero + 1);
    return parsed;
}

// Builds the value tree from the parser's events, refusing what nlohmann's own grammar
// lets through: keys given twice and nesting past the limit.
class TreeBuilder : public StrictEvents {
public:
    using json = nlohmann::json;
    using StrictEvents::StrictEvents;

    bool null() { return put(JsonValue(nullptr)); }
    bool boolean(bool flag) { return put(JsonValue(flag)); }
    // Only numbers written with a minus sign arrive here, so zero was written "-0": it
    // is no negative integer, and kept as the other numbers are.
    bool number_integer(json::number_integer_t number) {
        if (number == 0) return put(JsonValue(-0.0));
        return put(JsonValue(static_cast<std::int64_t>(number)));
    }
    bool number_unsigned(json::number_unsigned_t number) { return put(JsonValue(static_cast<std::uint64_t>(number))); }
    bool number_float(json::number_float_t number, const json::string_t&) {
        return put(JsonValue(static_cast<double>(number)));
    }
    bool string(json::string_t& text) { return put(JsonValue(std::move(text))); }

    bool start_object(std::size_t) { return open(true); }
    bool key(json::string_t& key) {
        stack_.back().key = std::move(key);
        return true;
    }
    bool end_object() {
        if (auto duplicate = first_duplicate(stack_.back().members)) return fail_duplicate(*duplicate);
        return close();
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }

    JsonResult<JsonValue> result(bool parsed) {
        if (!parsed || !root_) return std::unexpected(take_error());
        return std::move(*root_);
    }

private:
    // An array or object still being read.
    struct Open {
        bool is_object = false;
        JsonValue::Array elements;
        JsonValue::Object members;
        std::string key;  // of the member whose value comes next
    };

    static std::optional<std::string_view> first_duplicate(const JsonValue::Object& members) {
        if (members.size() < 2) return std::nullopt;
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const auto& m : members) keys.push_back(m.key);
        std::sort(keys.begin(), keys.end());
        auto at = std::adjacent_find(keys.begin(), keys.end());
        if (at == keys.end()) return std::nullopt;
        return *at;
    }

    bool open(bool is_object) {
        if (!may_open(stack_.size())) return false;
        stack_.emplace_back();
        stack_.back().is_object = is_object;
        return true;
    }

    bool close() {
        Open& top = stack_.back();
        JsonValue done = top.is_object ? JsonValue(std::move(top.members)) : JsonValue(std::move(top.elements));
        stack_.pop_back();
        return put(std::move(done));
    }

    bool put(JsonValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            complete_ = true;
            return true;
        }
        Open& top = stack_.back();
        if (top.is_object)
            top.members.push_back(JsonMember{std::move(top.key), std::move(value)});
        else
            top.elements.push_back(std::move(value));
        return true;
    }

    std::vector<Open> stack_;
    std::optional<JsonValue> root_;
};

// Builds nlohmann's own tree (`Json` is nlohmann::json or nlohmann::ordered_json) under
// the same rules, for code that walks replies and messages with that library.
template <class Json>
class NlohmannBuilder : public StrictEvents {
public:
    using StrictEvents::StrictEvents;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool flag) { return put(Json(flag)); }
    bool number_integer(typename Json::number_integer_t number) { return put(Json(number)); }
    bool number_unsigned(typename Json::number_unsigned_t number) { return put(Json(number)); }
    bool number_float(typename Json::number_float_t number, const typename Json::string_t&) {
        return put(Json(number));
    }
    bool string(typename Json::string_t& text) { return put(Json(std::move(text))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(typename Json::string_t& key) {
        auto& members = open_.back()->template get_ref<typename Json::object_t&>();
        auto [at, added] = members.emplace(key, nullptr);
        if (!added) return fail_duplicate(key);
        member_ = &at->second;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }

    JsonResult<Json> result(bool parsed) {
        if (!parsed || !complete_) return std::unexpected(take_error());
        return std::move(root_);
    }

private:
    // Puts `value` where the next value goes and returns where it now stands. The open
    // containers are each the last value of the one around them, which grows no more
    // while they are open, so the pointers held to them stay good.
    Json* place(Json value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& top = *open_.back();
        if (top.is_array()) {
            auto& elements = top.template get_ref<typename Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    bool put(Json value) {
        place(std::move(value));
        if (open_.empty()) complete_ = true;
        return true;
    }

    bool open(Json container) {
        if (!may_open(open_.size())) return false;
        open_.push_back(place(std::move(container)));
        return true;
    }

    bool close() {
        open_.pop_back();
        if (open_.empty()) complete_ = true;
        return true;
    }

    Json root_;
    std::vector<Json*> open_;
    Json* member_ = nullptr;  // the member whose value comes next
};

}  // namespace

const JsonValue* JsonValue::find(std::string_view key) const {
    const auto* members = get_if<Object>();
    if (members == nullptr) return nullptr;
    for (const auto& m : *members)
        if (m.key == key) return &m.value;
    return nullptr;
}

std::string JsonError::message() const {
    if (path.empty()) return reason;
    return fmt::format("{}: {}", path, reason);
}

JsonResult<JsonValue> read_strict_json(std::string_view text) {
    TreeBuilder builder(text);
    return builder.result(run_strict(text, builder));
}

template <class Json>
JsonResult<Json> read_strict_json_tree(std::string_view text) {
    NlohmannBuilder<Json> builder(text);
    return builder.result(run_strict(text, builder));
}

template JsonResult<nlohmann::json> read_strict_json_tree<nlohmann::json>(std::string_view);
template JsonResult<nlohmann::ordered_json> read_strict_json_tree<nlohmann::ordered_json>(std::string_view);

std::string_view json_kind_name(const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Boolean:
            return "a boolean";
        case JsonValue::Kind::Unsigned:
            return "an unsigned integer";
        case JsonValue::Kind::Negative:
            return "a negative integer";
        case JsonValue::Kind::Float:
            return "a number with a fraction or exponent";
        case JsonValue::Kind::String:
            return "a string";
        case JsonValue::Kind::Array:
            return "an array";
        case JsonValue::Kind::Object:
            return "an object";
    }
    return "a value";
}

JsonError json_type_error(const JsonValue& value, std::string_view expected) {
    return JsonError{fmt::format("invalid type: {}, expected {}", json_kind_name(value), expected), {}};
}

JsonError json_error_inside(JsonError error, std::string_view step) {
    error.path.insert(0, step);
    return error;
}

JsonResult<std::string> decode_string(const JsonValue& value) {
    if (const auto* text = value.get_if<std::string>()) return *text;
    return std::unexpected(json_type_error(value, "a string"));
}

JsonResult<bool> decode_bool(const JsonValue& value) {
    if (const auto* flag = value.get_if<bool>()) return *flag;
    return std::unexpected(json_type_error(value, "a boolean"));
}

JsonResult<std::uint64_t> decode_u64(const JsonValue& value) {
    if (const auto* number = value.get_if<std::uint64_t>()) return *number;
    return std::unexpected(json_type_error(value, "an unsigned integer"));
}

JsonResult<std::uint32_t> decode_u32(const JsonValue& value) {
    const auto* number = value.get_if<std::uint64_t>();
    if (number == nullptr) return std::unexpected(json_type_error(value, "an unsigned 32-bit integer"));
    if (*number > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(
            JsonError{fmt::format("{} is out of range for an unsigned 32-bit integer", *number), {}});
    return static_cast<std::uint32_t>(*number);
}

JsonResult<std::int64_t> decode_i64(const JsonValue& value) {
    if (const auto* negative = value.get_if<std::int64_t>()) return *negative;
    if (const auto* number = value.get_if<std::uint64_t>()) {
        if (*number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::unexpected(JsonError{fmt::format("{} is out of range for a 64-bit integer", *number), {}});
        return static_cast<std::int64_t>(*number);
    }
    return std::unexpected(json_type_error(value, "an integer"));
}

JsonResult<std::vector<std::string>> decode_string_list(const JsonValue& value) {
    return decode_list(value, decode_string);
}

JsonResult<std::size_t> decode_enum(const JsonValue& value, std::initializer_list<std::string_view> spellings,
                                    EnumForms forms) {
    const std::string* name = value.get_if<std::string>();
    if (name == nullptr && forms == EnumForms::StringOrOneKey) {
        const auto* members = value.get_if<JsonValue::Object>();
        if (members != nullptr && members->size() == 1 && members->front().value.is_null())
            name = &members->front().key;
    }
    if (name == nullptr)
        return std::unexpected(
            json_type_error(value, forms == EnumForms::String ? "a string" : "a string or an object with one key"));
    std::size_t index = 0;
    for (std::string_view spelling : spellings) {
        if (*name == spelling) return index;
        ++index;
    }
    return std::unexpected(JsonError{fmt::format("unknown variant `{}`", *name), {}});
}

JsonResult<JsonRecord> JsonRecord::read(const JsonValue& value, std::initializer_list<std::string_view> fields,
                                        RecordRules rules) {
    JsonRecord record;
    record.fields_.reserve(fields.size());
    for (std::string_view field : fields) record.fields_.emplace_back(field, nullptr);

    if (const auto* members = value.get_if<JsonValue::Object>()) {
        for (const auto& member : *members) {
            auto slot = std::find_if(record.fields_.begin(), record.fields_.end(),
                                     [&](const auto& f) { return f.first == member.key; });
            if (slot == record.fields_.end()) {
                if (rules.unknown == UnknownFields::Refuse)
                    return std::unexpected(JsonError{fmt::format("unknown field `{}`", member.key), {}});
                continue;
            }
            if (slot->second != nullptr)
                return std::unexpected(JsonError{fmt::format("duplicate field `{}`", member.key), {}});
            slot->second = &member.value;
        }
        return record;
    }
    const auto* values = value.get_if<JsonValue::Array>();
    if (values != nullptr && rules.forms == RecordForms::ObjectOrArray) {
        if (values->size() > fields.size())
            return std::unexpected(JsonError{
                fmt::format("invalid length {}, expected at most {} values", values->size(), fields.size()), {}});
        for (std::size_t i = 0; i < values->size(); ++i) record.fields_[i].second = &(*values)[i];
        return record;
    }
    return std::unexpected(
        json_type_error(value, rules.forms == RecordForms::ObjectOrArray ? "an object or an array" : "an object"));
}

const JsonValue* JsonRecord::get(std::string_view field) const {
    for (const auto& [name, value] : fields_)
        if (name == field) return value;
    return nullptr;
}

}  // namespace lumenforge::providers
