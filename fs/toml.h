#pragma once

#include <compare>
#include <concepts>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The program's one TOML module: text becomes a tree of plain values and a tree becomes
// text again. Comments and layout are not kept; tables are byte-ordered maps, so a
// rewritten file lists its keys in byte order. No exception leaves this module.
namespace quillon::fs {

// A TOML local date.
struct TomlDate {
    int year = 0;
    int month = 0;
    int day = 0;
    friend auto operator<=>(const TomlDate&, const TomlDate&) = default;
};

// A TOML local time of day.
struct TomlTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int nanosecond = 0;
    friend auto operator<=>(const TomlTime&, const TomlTime&) = default;
};

// A TOML date-time: a local one without an offset, an offset date-time with it.
struct TomlDateTime {
    TomlDate date;
    TomlTime time;
    std::optional<int> offset_minutes;  // east of UTC; "Z" is 0
    friend bool operator==(const TomlDateTime&, const TomlDateTime&) = default;
};

class TomlValue;
using TomlArray = std::vector<TomlValue>;
using TomlTable = std::map<std::string, TomlValue, std::less<>>;

// The kinds of value TOML has; integers and floats stay apart.
enum class TomlKind : std::uint8_t { String, Integer, Float, Boolean, Date, Time, DateTime, Array, Table };

// One TOML value of any kind.
class TomlValue {
public:
    using Data =
        std::variant<std::string, std::int64_t, double, bool, TomlDate, TomlTime, TomlDateTime, TomlArray, TomlTable>;

    TomlValue() : data_(TomlTable{}) {}
    TomlValue(std::string text) : data_(std::move(text)) {}
    TomlValue(std::string_view text) : data_(std::string(text)) {}
    TomlValue(const char* text) : data_(std::string(text)) {}
    TomlValue(bool flag) : data_(flag) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) TomlValue(T number) : data_(static_cast<std::int64_t>(number)) {}
    TomlValue(double number) : data_(number) {}
    TomlValue(TomlDate date) : data_(date) {}
    TomlValue(TomlTime time) : data_(time) {}
    TomlValue(TomlDateTime date_time) : data_(date_time) {}
    TomlValue(TomlArray array) : data_(std::move(array)) {}
    TomlValue(TomlTable table) : data_(std::move(table)) {}

    TomlKind kind() const { return static_cast<TomlKind>(data_.index()); }

    // The value as T, or null when it is of another kind.
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&data_);
    }
    template <class T>
    T* get_if() {
        return std::get_if<T>(&data_);
    }

    const Data& data() const { return data_; }

    friend bool operator==(const TomlValue&, const TomlValue&) = default;

private:
    Data data_;
};

// Why a text could not be read or a tree could not be written.
struct TomlError {
    std::string message;  // for a parse failure, the parser's own words with line and column
};

// Reads a whole TOML document.
std::expected<TomlTable, TomlError> parse_toml(std::string_view text);

// Writes a tree as a TOML document in the layout write_toml_ordered gives with no listed
// keys, except that a string stands in single quotes where it needs no escape. Every
// value reads back as it was (a float exactly, in its shortest such form). Fails on a
// key or string that is not valid UTF-8 and on a date or time TOML cannot hold.
std::expected<std::string, TomlError> write_toml(const TomlTable& table);

// Writes a tree for a file whose layout is fixed: in every table the keys named in
// `key_order` come first, in that order, and the rest after them in byte order; a
// table's plain values are `key = value` lines (arrays on one line, elements apart by
// ", ", strings as basic strings), then its sub-tables and arrays of tables follow as
// sections, each after an empty line; a table holding nothing but sections has no header
// of its own. Fails as write_toml does.
std::expected<std::string, TomlError> write_toml_ordered(const TomlTable& table,
                                                         std::span<const std::string_view> key_order);

}  // namespace quillon::fs
