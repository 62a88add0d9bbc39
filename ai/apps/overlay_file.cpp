/*
 * Reads the user's overlay catalogue with an exact error text for the first problem, and writes a
 * catalogue back as TOML. Reading runs from read_app_catalog through read_app, which accepts an
 * app as a table or as an array, down to read_field, where both forms meet. Each helper returns an
 * optional error text and fills an output argument; on an error the callers pass the text up and
 * drop the half-filled object. Writing builds a TOML tree and leaves the layout to the ordered
 * writer. Unlike parse_apps_catalog, which answers a bad text with an empty catalogue, this reader
 * reports it, and it keeps entries whatever their address.
 */
#include "ai/apps/overlay_file.h"

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "fs/toml.h"

namespace quillon::ai {
namespace {

using fs::TomlArray;
using fs::TomlKind;
using fs::TomlTable;
using fs::TomlValue;

// The fields of an app in declaration order: an app written as an array is read by
// these positions.
enum class Field : std::uint8_t { Name, Kind, Url, Description, Platforms, License, Types };
// Indexed by the value of Field, so both lists have to keep the same order: Field::Platforms is 4,
// and so is the position of "platforms". The loops below also cast an index back to a Field.
constexpr std::array<std::string_view, 7> kFieldKeys = {"name",      "kind",    "url",  "description",
                                                        "platforms", "license", "types"};
constexpr std::size_t kFieldCount = kFieldKeys.size();

// Required when read, in the order a missing one is reported.
constexpr std::array<Field, 4> kRequired = {Field::Name, Field::Kind, Field::Url, Field::Types};

// These fragments complete the "expected ..." part of an error text. The 7 in the last one is
// plain text and has to be kept equal to kFieldCount by hand.
constexpr std::string_view kString = "a string";
constexpr std::string_view kSequence = "a sequence";
constexpr std::string_view kStructApp = "struct App with 7 elements";

using Read = std::optional<std::string>;  // the error text, none when all went well

// A string value as an error text shows it: quoted, with quotes, backslashes and
// control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        // A plain char may be signed, and a byte such as 0xC3 from a multi-byte UTF-8 character
        // would then be negative and pass the test for control characters. As an unsigned value it
        // is copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", byte);
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// What was found where something else was wanted, as "invalid type" names it.
std::string found(const TomlValue& value) {
    // Each case dereferences get_if without a test, which relies on kind() having named the type
    // that is held.
    switch (value.kind()) {
        case TomlKind::String:
            return "string " + quoted(*value.get_if<std::string>());
        case TomlKind::Integer:
            return fmt::format("integer `{}`", *value.get_if<std::int64_t>());
        case TomlKind::Float:
            return fmt::format("floating point `{}`", *value.get_if<double>());
        case TomlKind::Boolean:
            return fmt::format("boolean `{}`", *value.get_if<bool>());
        case TomlKind::Date:
            return "date";
        case TomlKind::Time:
            return "time";
        case TomlKind::DateTime:
            return "date-time";
        case TomlKind::Array:
            return "sequence";
        case TomlKind::Table:
            return "map";
    }
    return "value";
}

// For the integer 5 in place of a name this gives "invalid type: integer `5`, expected a string".
std::string invalid_type(const TomlValue& value, std::string_view wanted) {
    return fmt::format("invalid type: {}, expected {}", found(value), wanted);
}

Read read_string(const TomlValue& value, std::string& out) {
    const auto* text = value.get_if<std::string>();
    if (text == nullptr) return invalid_type(value, kString);
    out = *text;
    return std::nullopt;
}

// Two different errors are possible: a value that is no array is reported against "a sequence",
// while a wrong element is reported by its own type against "a string".
Read read_strings(const TomlValue& value, std::vector<std::string>& out) {
    const auto* array = value.get_if<TomlArray>();
    if (array == nullptr) return invalid_type(value, kSequence);
    out.clear();
    out.reserve(array->size());
    for (const auto& element : *array) {
        const auto* text = element.get_if<std::string>();
        if (text == nullptr) return invalid_type(element, kString);
        out.push_back(*text);
    }
    return std::nullopt;
}

// A value of the wrong type and an unknown spelling give different texts. Spellings match exactly,
// so "Free" is an unknown variant.
Read read_kind(const TomlValue& value, AppKind& out) {
    std::string text;
    if (Read error = read_string(value, text)) return error;
    const std::optional<AppKind> kind = app_kind_from_spelling(text);
    // The spellings are repeated in this message by hand; a new kind has to be added here as well
    // as in app_kind_spelling.
    if (!kind)
        return fmt::format("unknown variant `{}`, expected one of `free`, `freemium`, `open-source`, `paid`", text);
    out = *kind;
    return std::nullopt;
}

// Reads one field's value into `app`.
Read read_field(Field field, const TomlValue& value, App& app) {
    switch (field) {
        case Field::Name:
            return read_string(value, app.name);
        case Field::Kind:
            return read_kind(value, app.kind);
        case Field::Url:
            return read_string(value, app.url);
        case Field::Description:
            // emplace() sets the optional before the value is read, so after a failure it holds an
            // empty string; that does not get out, because read_app_catalog drops the app on any
            // error.
            return read_string(value, app.description.emplace());
        case Field::Platforms:
            return read_strings(value, app.platforms);
        case Field::License:
            return read_string(value, app.license.emplace());
        case Field::Types:
            return read_strings(value, app.types);
    }
    return std::nullopt;
}

bool required(Field field) {
    return std::find(kRequired.begin(), kRequired.end(), field) != kRequired.end();
}

// An app written as a table: every required key present, then each known key read in
// declaration order; other keys are skipped.
Read read_app_table(const TomlTable& table, App& app) {
    // Presence is checked before any value is read: a table with a number as its name and no url
    // reports the missing `url`, not the wrong type.
    for (Field field : kRequired) {
        const std::string_view key = kFieldKeys[static_cast<std::size_t>(field)];
        if (!table.contains(key)) return fmt::format("missing field `{}`", key);
    }
    // Walks the known keys, not the table, so the first error does not depend on how the table
    // orders its keys. A key found missing here is an optional one, and its member keeps its
    // default.
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        auto at = table.find(kFieldKeys[i]);
        if (at == table.end()) continue;
        if (Read error = read_field(static_cast<Field>(i), at->second, app)) return error;
    }
    return std::nullopt;
}

// An app written as an array: its elements are the fields by position. The optional
// fields may be missing from its end; an array that ends before a required field, or
// holds more than the seven, is refused.
Read read_app_array(const TomlArray& array, App& app) {
    // Checked first, so that an array of eight is refused for its length even if an element is
    // also of the wrong type.
    if (array.size() > kFieldCount) return fmt::format("invalid length {}, expected {}", array.size(), kStructApp);
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        if (i >= array.size()) {
            // Reports the position of the missing field, not the array's length. With two elements
            // the loop stops at url, "invalid length 2"; with three it passes over description,
            // platforms and license and stops at types, "invalid length 6".
            if (required(field)) return fmt::format("invalid length {}, expected {}", i, kStructApp);
            continue;
        }
        if (Read error = read_field(field, array[i], app)) return error;
    }
    return std::nullopt;
}

Read read_app(const TomlValue& value, App& app) {
    if (const auto* table = value.get_if<TomlTable>()) return read_app_table(*table, app);
    if (const auto* array = value.get_if<TomlArray>()) return read_app_array(*array, app);
    return invalid_type(value, kStructApp);
}

// The table of one app as the overlay file writes it.
TomlTable app_table(const App& app) {
    TomlTable table;
    table.emplace("name", app.name);
    table.emplace("kind", app_kind_spelling(app.kind));
    table.emplace("url", app.url);
    if (app.description) table.emplace("description", *app.description);
    // Written even when empty, unlike description and license; an empty list reads back as no
    // restriction on the platform.
    TomlArray platforms(app.platforms.begin(), app.platforms.end());
    table.emplace("platforms", std::move(platforms));
    if (app.license) table.emplace("license", *app.license);
    TomlArray types(app.types.begin(), app.types.end());
    table.emplace("types", std::move(types));
    return table;
}

// One list serves both levels of the document: "app" and "removed" are keys of the root, the
// others of an app's table, and no key occurs in both. A new field has to be added here as well as
// in app_table.
constexpr std::string_view kKeyOrder[] = {"app",         "removed",   "name",    "kind", "url",
                                          "description", "platforms", "license", "types"};

}  // namespace

// Nothing read before an error is handed out, so a caller gets either the whole catalogue or the
// reason. Both keys may be missing, and an empty document gives an empty catalogue.
std::expected<AppCatalog, std::string> read_app_catalog(std::string_view text) {
    auto document = fs::parse_toml(text);
    if (!document) return std::unexpected(std::move(document.error().message));
    AppCatalog catalog;
    if (auto at = document->find("app"); at != document->end()) {
        const auto* apps = at->second.get_if<TomlArray>();
        // A single `[app]` table in place of `[[app]]` ends here with "invalid type: map, expected
        // a sequence".
        if (apps == nullptr) return std::unexpected(invalid_type(at->second, kSequence));
        catalog.app.reserve(apps->size());
        for (const auto& element : *apps) {
            App app;
            if (Read error = read_app(element, app)) return std::unexpected(std::move(*error));
            catalog.app.push_back(std::move(app));
        }
    }
    if (auto at = document->find("removed"); at != document->end()) {
        if (Read error = read_strings(at->second, catalog.removed)) return std::unexpected(std::move(*error));
    }
    return catalog;
}

std::expected<std::string, std::string> write_app_catalog(const AppCatalog& catalog) {
    TomlTable document;
    TomlArray apps;
    apps.reserve(catalog.app.size());
    for (const auto& app : catalog.app) apps.emplace_back(app_table(app));
    // Added even when there are no apps, whereas `removed` appears only when it holds a name;
    // read_app_catalog takes a missing `removed` as an empty list.
    document.emplace("app", std::move(apps));
    if (!catalog.removed.empty()) {
        TomlArray removed(catalog.removed.begin(), catalog.removed.end());
        document.emplace("removed", std::move(removed));
    }
    // The order comes from kKeyOrder, not from the sequence of the emplace calls above.
    auto text = fs::write_toml_ordered(document, kKeyOrder);
    if (!text) return std::unexpected(std::move(text.error().message));
    return std::move(*text);
}

}  // namespace quillon::ai
