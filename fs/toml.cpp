/*
 * Turns TOML text into a tree of TomlValue and back, with toml++ doing the parsing and the
 * spelling of scalars. Reading walks the parsed nodes through from_node and from_table, which call
 * each other down the tree. write_toml builds a whole library tree with Converter for toml++ to
 * format, while write_toml_ordered lays out the text itself and uses Converter for scalars and for
 * its error slot. A bad key or string does not stop the walk when writing: the first error is kept
 * and the result is dropped at the end.
 */
#include "fs/toml.h"

#include <algorithm>
#include <sstream>
#include <type_traits>

#include <fmt/format.h>

// toml++ is compiled into this file alone, without exceptions, so that its failures
// come back as values.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
// Its internal assertions fire on some malformed input it goes on to report as an error
// anyway (a table header such as "[& x]"); in a debug build they would abort on a damaged
// settings file instead of letting it be set aside.
#define TOML_ASSERT(expr) static_assert(true)
#include <toml++/toml.h>

#include "core/utf8.h"

namespace quillon::fs {
namespace {

TomlValue from_node(const toml::node& node);

TomlTable from_table(const toml::table& table) {
    TomlTable out;
    for (auto&& [key, node] : table) out.emplace(std::string(key.str()), from_node(node));
    return out;
}

TomlDate from_date(const toml::date& d) {
    return {d.year, d.month, d.day};
}

TomlTime from_time(const toml::time& t) {
    return {t.hour, t.minute, t.second, static_cast<int>(t.nanosecond)};
}

TomlValue from_node(const toml::node& node) {
    // Each as_...() call returns null for a node of another type, so it may be dereferenced only
    // under its own case.
    switch (node.type()) {
        case toml::node_type::string:
            return TomlValue(std::string(node.as_string()->get()));
        case toml::node_type::integer:
            return TomlValue(node.as_integer()->get());
        case toml::node_type::floating_point:
            return TomlValue(node.as_floating_point()->get());
        case toml::node_type::boolean:
            return TomlValue(node.as_boolean()->get());
        case toml::node_type::date:
            return TomlValue(from_date(node.as_date()->get()));
        case toml::node_type::time:
            return TomlValue(from_time(node.as_time()->get()));
        case toml::node_type::date_time: {
            const toml::date_time& dt = node.as_date_time()->get();
            // The offset stays empty for a local date-time, which keeps it apart from one ending
            // in `Z`, whose offset is 0. An offset of -05:30 arrives as -330 minutes.
            TomlDateTime out{from_date(dt.date), from_time(dt.time), std::nullopt};
            if (dt.offset) out.offset_minutes = dt.offset->minutes;
            return TomlValue(out);
        }
        case toml::node_type::array: {
            TomlArray out;
            for (const toml::node& element : *node.as_array()) out.push_back(from_node(element));
            return TomlValue(std::move(out));
        }
        case toml::node_type::table:
            return TomlValue(from_table(*node.as_table()));
        case toml::node_type::none:
            break;
    }
    return TomlValue(TomlTable{});
}

toml::date to_date(const TomlDate& d) {
    return toml::date(d.year, d.month, d.day);
}

toml::time to_time(const TomlTime& t) {
    return toml::time(t.hour, t.minute, t.second, static_cast<std::uint32_t>(t.nanosecond));
}

// Builds the library's tree, refusing text that would make an unreadable file.
class Converter {
public:
    std::optional<TomlError> error;

    toml::table table(const TomlTable& in, const std::string& where) {
        toml::table out;
        for (const auto& [key, value] : in) {
            // Dotted path for messages only: key `port` inside `server` gives `server.port`, and a
            // root key stands alone. It is raw text, with no quoting.
            const std::string path = where.empty() ? key : where + "." + key;
            // The path goes through lossy_utf8 because it holds the very bytes that failed the
            // check. The entry is inserted all the same, since the whole tree is discarded once
            // `error` is set.
            if (!is_valid_utf8(key)) fail(fmt::format("key {} is not valid UTF-8", lossy_utf8(path)));
            insert(out, key, value, path);
        }
        return out;
    }

    void fail(std::string message) {
        if (!error) error = TomlError{std::move(message)};
    }

    void insert(toml::table& out, const std::string& key, const TomlValue& value, const std::string& path) {
        // std::visit picks the convert overload by the type held. Every alternative of
        // TomlValue::Data has an exact match among them, so a bool is not taken for an integer nor
        // an integer for a float; a new alternative needs its own overload.
        std::visit([&](const auto& v) { out.insert_or_assign(key, convert(v, path)); }, value.data());
    }

    toml::value<std::string> convert(const std::string& s, const std::string& path) {
        if (!is_valid_utf8(s)) fail(fmt::format("the string at {} is not valid UTF-8", lossy_utf8(path)));
        return toml::value<std::string>(s);
    }
    toml::value<std::int64_t> convert(std::int64_t i, const std::string&) { return toml::value<std::int64_t>(i); }
    toml::value<double> convert(double d, const std::string&) { return toml::value<double>(d); }
    toml::value<bool> convert(bool b, const std::string&) { return toml::value<bool>(b); }
    toml::value<toml::date> convert(const TomlDate& d, const std::string&) {
        return toml::value<toml::date>(to_date(d));
    }
    toml::value<toml::time> convert(const TomlTime& t, const std::string&) {
        return toml::value<toml::time>(to_time(t));
    }
    toml::value<toml::date_time> convert(const TomlDateTime& dt, const std::string&) {
        // Tests for presence, not for zero: an offset of 0 means UTC and must not be written as a
        // local time.
        if (dt.offset_minutes) {
            toml::time_offset offset;
            offset.minutes = static_cast<std::int16_t>(*dt.offset_minutes);
            return toml::value<toml::date_time>(toml::date_time(to_date(dt.date), to_time(dt.time), offset));
        }
        return toml::value<toml::date_time>(toml::date_time(to_date(dt.date), to_time(dt.time)));
    }
    toml::array convert(const TomlArray& in, const std::string& path) {
        toml::array out;
        // Elements share the array's own path, so a message names the array and not the position.
        for (const TomlValue& element : in)
            std::visit([&](const auto& v) { out.push_back(convert(v, path)); }, element.data());
        return out;
    }
    toml::table convert(const TomlTable& in, const std::string& path) { return table(in, path); }
};

// Says whether a key may stand unquoted. `max-size_2` may; `a.b` may not, as the dot would be read
// as a table `a` with a key `b`; the empty key may not either and is written as `""`.
bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    for (const char c : key) {
        const bool plain =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!plain) return false;
    }
    return true;
}

bool is_array_of_tables(const TomlValue& value) {
    const TomlArray* array = value.get_if<TomlArray>();
    // An empty array has to count as a plain value: sections are written per element, so it would
    // vanish from the text. Here it becomes `key = []`.
    if (array == nullptr || array->empty()) return false;
    for (const TomlValue& element : *array)
        if (element.kind() != TomlKind::Table) return false;
    return true;
}

// Writes a tree with the keys of every table in a given order: a table's plain values
// as `key = value` lines first (an array on its line, elements apart by ", "), then its
// sub-tables and arrays of tables as sections, each after an empty line. Strings are
// basic strings; toml++ spells every scalar.
class OrderedWriter {
public:
    explicit OrderedWriter(std::span<const std::string_view> key_order) : key_order_(key_order) {}

    std::expected<std::string, TomlError> write(const TomlTable& table) && {
        write_table(table, {}, {});
        if (converter_.error) return std::unexpected(std::move(*converter_.error));
        return std::move(out_);
    }

private:
    // Leaving out the literal and multi-line string flags is what forces basic strings, so a line
    // break is written as an escape; the flag given keeps non-ASCII letters as they are.
    static constexpr toml::format_flags kFlags = toml::format_flags::allow_unicode_strings;

    // The keys of `table`: the listed ones in the list's order, then the rest in byte order.
    std::vector<const TomlTable::value_type*> ordered(const TomlTable& table) const {
        std::vector<const TomlTable::value_type*> entries;
        entries.reserve(table.size());
        for (const auto& entry : table) entries.push_back(&entry);
        // Rank is the position in the list, and an unlisted key gets the list's length. With the
        // list {name, size} the keys a, name, size, z rank 2, 0, 1, 2, giving name, size, a, z. A
        // key listed twice counts at its first place.
        auto rank = [&](const std::string& key) {
            const auto at = std::find(key_order_.begin(), key_order_.end(), key);
            return static_cast<std::size_t>(at - key_order_.begin());
        };
        // Has to be stable: unlisted keys tie, and only their incoming map order puts them in byte
        // order.
        std::stable_sort(entries.begin(), entries.end(),
                         [&](const auto* a, const auto* b) { return rank(a->first) < rank(b->first); });
        return entries;
    }

    void write_key(std::string& out, const std::string& key, const std::string& path) {
        if (!is_valid_utf8(key)) return converter_.fail(fmt::format("key {} is not valid UTF-8", lossy_utf8(path)));
        if (is_bare_key(key)) {
            out += key;
            return;
        }
        std::ostringstream quoted;
        // The formatter refers to the temporary value, which lives to the end of the statement, so
        // both must stay in one expression.
        quoted << toml::toml_formatter(toml::value<std::string>(key), kFlags);
        out += std::move(quoted).str();
    }

    void write_value(std::string& out, const TomlValue& value, const std::string& path) {
        if (const TomlArray* array = value.get_if<TomlArray>()) {
            out += '[';
            for (std::size_t i = 0; i < array->size(); ++i) {
                if (i > 0) out += ", ";
                write_value(out, (*array)[i], path);
            }
            out += ']';
            return;
        }
        // Reached for tables under an array that goes on one line; whatever lies below them stays
        // inline too, even arrays made of tables alone. An empty table comes out as `{}`, a filled
        // one as `{ a = 1, b = 2 }`.
        if (const TomlTable* table = value.get_if<TomlTable>()) {
            out += '{';
            bool first = true;
            for (const auto* entry : ordered(*table)) {
                out += first ? " " : ", ";
                first = false;
                const std::string inner = path + "." + entry->first;
                write_key(out, entry->first, inner);
                out += " = ";
                write_value(out, entry->second, inner);
            }
            out += first ? "}" : " }";
            return;
        }
        std::ostringstream text;
        std::visit(
            [&](const auto& scalar) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(scalar)>, TomlArray> &&
                              !std::is_same_v<std::decay_t<decltype(scalar)>, TomlTable>)
                    text << toml::toml_formatter(converter_.convert(scalar, path), kFlags);
            },
            value.data());
        out += std::move(text).str();
    }

    // `header` is the table's name as TOML spells it, `path` the raw one for messages: a table
    // `a.b` under `srv` has the header `srv."a.b"` and the path `srv.a.b`. Both are empty for the
    // root.
    void write_table(const TomlTable& table, const std::string& header, const std::string& path) {
        const auto entries = ordered(table);
        // Plain values must all come out before the first section, because a `key = value` line
        // after a header belongs to that header's table.
        for (const auto* entry : entries) {
            if (entry->second.kind() == TomlKind::Table || is_array_of_tables(entry->second)) continue;
            const std::string inner = path.empty() ? entry->first : path + "." + entry->first;
            write_key(out_, entry->first, inner);
            out_ += " = ";
            write_value(out_, entry->second, inner);
            out_ += '\n';
        }
        for (const auto* entry : entries) {
            const std::string inner = path.empty() ? entry->first : path + "." + entry->first;
            std::string name = header;
            if (!name.empty()) name += '.';
            write_key(name, entry->first, inner);
            if (const TomlTable* sub = entry->second.get_if<TomlTable>()) {
                open_section("[" + name + "]");
                write_table(*sub, name, inner);
            } else if (is_array_of_tables(entry->second)) {
                // Each element is written with all its sub-tables before the next header, since
                // `[a.b]` attaches to the latest `[[a]]`. An element without entries still gets
                // its header and so keeps its place in the array.
                for (const TomlValue& element : *entry->second.get_if<TomlArray>()) {
                    open_section("[[" + name + "]]");
                    write_table(*element.get_if<TomlTable>(), name, inner);
                }
            }
        }
    }

    void open_section(const std::string& header) {
        if (!out_.empty()) out_ += '\n';
        out_ += header;
        out_ += '\n';
    }

    // A view of the caller's list, which must outlive the writer.
    std::span<const std::string_view> key_order_;
    Converter converter_;
    std::string out_;
};

}  // namespace

std::expected<TomlTable, TomlError> parse_toml(std::string_view text) {
    toml::parse_result result = toml::parse(text);
    // The result holds either a table or an error, so table() may be called only past this test.
    if (!result) {
        const toml::parse_error& error = result.error();
        return std::unexpected(TomlError{fmt::format("{} (line {}, column {})", error.description(),
                                                     error.source().begin.line, error.source().begin.column)});
    }
    return from_table(result.table());
}

std::expected<std::string, TomlError> write_toml(const TomlTable& table) {
    Converter converter;
    const toml::table tree = converter.table(table, {});
    // Checked before formatting, as the tree still holds the entries that failed.
    if (converter.error) return std::unexpected(std::move(*converter.error));
    std::ostringstream out;
    out << toml::toml_formatter(tree);
    std::string text = std::move(out).str();
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

std::expected<std::string, TomlError> write_toml_ordered(const TomlTable& table,
                                                         std::span<const std::string_view> key_order) {
    return OrderedWriter(key_order).write(table);
}

}  // namespace quillon::fs
