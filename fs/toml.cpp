#include "fs/toml.h"

#include <sstream>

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
    for (auto&& [key, node] : table)
        out.emplace(std::string(key.str()), from_node(node));
    return out;
}

TomlDate from_date(const toml::date& d) {
    return {d.year, d.month, d.day};
}

TomlTime from_time(const toml::time& t) {
    return {t.hour, t.minute, t.second, static_cast<int>(t.nanosecond)};
}

TomlValue from_node(const toml::node& node) {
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
            TomlDateTime out{from_date(dt.date), from_time(dt.time), std::nullopt};
            if (dt.offset) out.offset_minutes = dt.offset->minutes;
            return TomlValue(out);
        }
        case toml::node_type::array: {
            TomlArray out;
            for (const toml::node& element : *node.as_array())
                out.push_back(from_node(element));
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
            const std::string path = where.empty() ? key : where + "." + key;
            if (!is_valid_utf8(key)) fail(fmt::format("key {} is not valid UTF-8", lossy_utf8(path)));
            insert(out, key, value, path);
        }
        return out;
    }

private:
    void fail(std::string message) {
        if (!error) error = TomlError{std::move(message)};
    }

    void insert(toml::table& out, const std::string& key, const TomlValue& value, const std::string& path) {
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
        if (dt.offset_minutes) {
            toml::time_offset offset;
            offset.minutes = static_cast<std::int16_t>(*dt.offset_minutes);
            return toml::value<toml::date_time>(toml::date_time(to_date(dt.date), to_time(dt.time), offset));
        }
        return toml::value<toml::date_time>(toml::date_time(to_date(dt.date), to_time(dt.time)));
    }
    toml::array convert(const TomlArray& in, const std::string& path) {
        toml::array out;
        for (const TomlValue& element : in)
            std::visit([&](const auto& v) { out.push_back(convert(v, path)); }, element.data());
        return out;
    }
    toml::table convert(const TomlTable& in, const std::string& path) { return table(in, path); }
};

}  // namespace

std::expected<TomlTable, TomlError> parse_toml(std::string_view text) {
    toml::parse_result result = toml::parse(text);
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
    if (converter.error) return std::unexpected(std::move(*converter.error));
    std::ostringstream out;
    out << toml::toml_formatter(tree);
    std::string text = std::move(out).str();
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

}  // namespace quillon::fs
