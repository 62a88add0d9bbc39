#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

// The program's one strict JSON reader, and the small decoding kit every strict record
// reader (stored chats, knowledge-service replies, structured model answers) is built
// from. Reading takes standard JSON only (no comments, no trailing commas), refuses a key
// given twice in any object, nesting deeper than 127 arrays and objects, and anything but
// white space after the value. Decoding then refuses every value of the wrong JSON type;
// in particular a number with a fraction or an exponent never passes for an integer.
namespace lumenforge::providers {

struct JsonMember;

// One JSON value as read: object members keep the order of the text, and a number keeps
// the form it was written in.
class JsonValue {
public:
    using Array = std::vector<JsonValue>;
    using Object = std::vector<JsonMember>;
    // Numbers come in three alternatives: a non-negative integer within 64 bits
    // (std::uint64_t), a negative integer within 64 bits (std::int64_t), and every other
    // number, "-0" and integers out of range included (double).
    using Data = std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;

    enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Negative, Float, String, Array, Object };

    // The constructors are defined below JsonMember: building or destroying the variant
    // needs both of its vector types complete.
    JsonValue();
    JsonValue(std::nullptr_t);
    JsonValue(bool flag);
    // An integer takes the alternative the reader gives it when written in a text.
    template <std::integral T>
    requires(!std::same_as<T, bool>) JsonValue(T number);
    JsonValue(double number);
    JsonValue(std::string text);
    JsonValue(std::string_view text);
    JsonValue(const char* text);
    JsonValue(Array array);
    JsonValue(Object object);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool is_null() const { return kind() == Kind::Null; }

    // The value as T, or null when it is of another kind.
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&data_);
    }

    // The member named `key` of an object; null for a missing key or a value that is
    // not an object.
    const JsonValue* find(std::string_view key) const;

    const Data& data() const { return data_; }

    friend bool operator==(const JsonValue&, const JsonValue&) = default;

private:
    Data data_;
};

// One member of a JSON object.
struct JsonMember {
    std::string key;
    JsonValue value;
    friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

inline JsonValue::JsonValue() : data_(nullptr) {}
inline JsonValue::JsonValue(std::nullptr_t) : data_(nullptr) {}
inline JsonValue::JsonValue(bool flag) : data_(flag) {}
template <std::integral T>
requires(!std::same_as<T, bool>) JsonValue::JsonValue(T number) {
    if constexpr (std::is_signed_v<T>) {
        if (number < 0) {
            data_ = static_cast<std::int64_t>(number);
            return;
        }
    }
    data_ = static_cast<std::uint64_t>(number);
}
inline JsonValue::JsonValue(double number) : data_(number) {}
inline JsonValue::JsonValue(std::string text) : data_(std::move(text)) {}
inline JsonValue::JsonValue(std::string_view text) : data_(std::string(text)) {}
inline JsonValue::JsonValue(const char* text) : data_(std::string(text)) {}
inline JsonValue::JsonValue(Array array) : data_(std::move(array)) {}
inline JsonValue::JsonValue(Object object) : data_(std::move(object)) {}

// Why a text was refused. `reason` is a short phrase ("duplicate field `id`", "trailing
// characters at line 1, column 9"); `path` says where in the value a decoder failed
// (".messages[2].who"), empty for the reading itself.
struct JsonError {
    std::string reason;
    std::string path;

    // The path and the reason as one line, for logs.
    std::string message() const;
};

template <class T>
using JsonResult = std::expected<T, JsonError>;

// Reads `text` as exactly one JSON value followed by nothing but JSON white space.
JsonResult<JsonValue> read_strict_json(std::string_view text);

// The JSON type of `value` in words ("a string", "null", "a negative integer"), for
// decoders' messages.
std::string_view json_kind_name(const JsonValue& value);

// A "wrong type" error: what was found and what was `expected`.
JsonError json_type_error(const JsonValue& value, std::string_view expected);

// Decoders of single values; each refuses every other JSON type.
JsonResult<std::string> decode_string(const JsonValue& value);
JsonResult<bool> decode_bool(const JsonValue& value);
JsonResult<std::uint64_t> decode_u64(const JsonValue& value);
JsonResult<std::uint32_t> decode_u32(const JsonValue& value);
JsonResult<std::int64_t> decode_i64(const JsonValue& value);

// The decoder's value type: for `decode` returning JsonResult<T>, T.
template <class Decode>
using DecodedType = typename std::invoke_result_t<Decode, const JsonValue&>::value_type;

// A JSON array decoded element by element; the first element that fails fails the list.
template <class Decode>
JsonResult<std::vector<DecodedType<Decode>>> decode_list(const JsonValue& value, Decode&& decode);

// An array of strings.
JsonResult<std::vector<std::string>> decode_string_list(const JsonValue& value);

// Null as none, anything else through `decode`.
template <class Decode>
JsonResult<std::optional<DecodedType<Decode>>> decode_nullable(const JsonValue& value, Decode&& decode);

// Which spellings an enumeration value may take.
enum class EnumForms : std::uint8_t {
    String,          // only "spelling"
    StringOrOneKey,  // also {"spelling": null}
};

// The index in `spellings` of the enumeration value in `value`; spellings are matched
// exactly, case included.
JsonResult<std::size_t> decode_enum(const JsonValue& value, std::initializer_list<std::string_view> spellings,
                                    EnumForms forms = EnumForms::StringOrOneKey);

// What a record reader does with an object key that is not one of its fields.
enum class UnknownFields : std::uint8_t { Skip, Refuse };

// Whether a record may also be written as an array of its values in field order.
enum class RecordForms : std::uint8_t { Object, ObjectOrArray };

struct RecordRules {
    UnknownFields unknown = UnknownFields::Skip;
    RecordForms forms = RecordForms::ObjectOrArray;
};

// The fields of one record, picked out of an object by key or out of an array by
// position (values may be left off at the end, never added). It refers to the decoded
// value and to the field names (string literals as a rule), which must outlive it.
class JsonRecord {
public:
    static JsonResult<JsonRecord> read(const JsonValue& value, std::initializer_list<std::string_view> fields,
                                       RecordRules rules = {});

    // The field's value, or null when the record does not have it.
    const JsonValue* get(std::string_view field) const;

    // The field, which must be present (null counts as present and goes to `decode`).
    template <class Decode>
    JsonResult<DecodedType<Decode>> required(std::string_view field, Decode&& decode) const;

    // The field, or none when it is missing or null.
    template <class Decode>
    JsonResult<std::optional<DecodedType<Decode>>> optional(std::string_view field, Decode&& decode) const;

    // The field, or `fallback` when it is missing; null goes to `decode`.
    template <class Decode>
    JsonResult<DecodedType<Decode>> value_or(std::string_view field, Decode&& decode,
                                             DecodedType<Decode> fallback) const;

private:
    JsonRecord() = default;

    std::vector<std::pair<std::string_view, const JsonValue*>> fields_;
};

// `error` as seen from one level up: `step` (".key" or "[index]") goes before its path.
JsonError json_error_inside(JsonError error, std::string_view step);

// ---- templates ----

template <class Decode>
JsonResult<std::vector<DecodedType<Decode>>> decode_list(const JsonValue& value, Decode&& decode) {
    const auto* array = value.get_if<JsonValue::Array>();
    if (array == nullptr) return std::unexpected(json_type_error(value, "an array"));
    std::vector<DecodedType<Decode>> out;
    out.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
        auto element = decode((*array)[i]);
        if (!element)
            return std::unexpected(json_error_inside(std::move(element.error()), "[" + std::to_string(i) + "]"));
        out.push_back(std::move(*element));
    }
    return out;
}

template <class Decode>
JsonResult<std::optional<DecodedType<Decode>>> decode_nullable(const JsonValue& value, Decode&& decode) {
    if (value.is_null()) return std::optional<DecodedType<Decode>>{};
    auto decoded = decode(value);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return std::optional<DecodedType<Decode>>{std::move(*decoded)};
}

template <class Decode>
JsonResult<DecodedType<Decode>> JsonRecord::required(std::string_view field, Decode&& decode) const {
    const JsonValue* value = get(field);
    if (value == nullptr) return std::unexpected(JsonError{"missing field `" + std::string(field) + "`", {}});
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(json_error_inside(std::move(decoded.error()), "." + std::string(field)));
    return decoded;
}

template <class Decode>
JsonResult<std::optional<DecodedType<Decode>>> JsonRecord::optional(std::string_view field, Decode&& decode) const {
    const JsonValue* value = get(field);
    if (value == nullptr || value->is_null()) return std::optional<DecodedType<Decode>>{};
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(json_error_inside(std::move(decoded.error()), "." + std::string(field)));
    return std::optional<DecodedType<Decode>>{std::move(*decoded)};
}

template <class Decode>
JsonResult<DecodedType<Decode>> JsonRecord::value_or(std::string_view field, Decode&& decode,
                                                     DecodedType<Decode> fallback) const {
    const JsonValue* value = get(field);
    if (value == nullptr) return fallback;
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(json_error_inside(std::move(decoded.error()), "." + std::string(field)));
    return decoded;
}

}  // namespace lumenforge::providers
