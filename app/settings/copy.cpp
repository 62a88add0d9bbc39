/*
 * Turns the embedded TOML text catalogue into a map of sections and answers lookups in it. Loading
 * parses the document, drops the Windows tables, folds the Linux ones into the base and spells the
 * key placeholders. Only then are the strings moved into the catalogue, so lookups do no platform
 * work. Lookups return views into that catalogue, which must outlive them. Faulty catalogue data
 * and unknown keys end in a panic instead of a blank text, while the helpers for placeholders and
 * path names take any input.
 */
#include "app/settings/copy.h"

#include <fmt/format.h>

#include "app/settings/keybindings.h"
#include "app/settings/shared_copy.h"
#include "core/sys/panic.h"
#include "core/utf8.h"
#include "embed/quillon_app_copy.h"

namespace quillon::app::settings {
namespace {

constexpr std::string_view kCatalogName = "copy.toml";

// Folds the `linux` tables into their base sections; an override may only replace a key.
void merge_linux_overrides(fs::TomlTable& root, const fs::TomlTable& overrides) {
    for (const auto& [section, value] : overrides) {
        // A value under `linux` that is not a table is skipped, whereas a table whose section or
        // key is missing from the base panics. A misspelled override therefore shows up at load
        // instead of being silently ignored.
        const fs::TomlTable* replacements = value.get_if<fs::TomlTable>();
        if (!replacements) continue;
        const auto base_entry = root.find(section);
        fs::TomlTable* base = base_entry == root.end() ? nullptr : base_entry->second.get_if<fs::TomlTable>();
        if (!base) panic("override section must exist in the base catalog");
        for (const auto& [key, text] : *replacements) {
            const auto slot = base->find(key);
            if (slot == base->end()) panic(fmt::format("override {}.{} must replace a base key", section, key));
            slot->second = text;
        }
    }
}

// Works in two passes over the same string: first every "{cmd}", then every "{key:" up to its next
// "}". Texts without a brace return before any label is built.
void spell_text(std::string& text) {
    if (text.find('{') == std::string::npos) return;
    const std::string cmd = keystroke_label("cmd");
    // The search resumes after the inserted label, so this loop never scans its own output; the 5
    // is the length of "{cmd}".
    for (std::size_t pos = text.find("{cmd}"); pos != std::string::npos; pos = text.find("{cmd}", pos + cmd.size()))
        text.replace(pos, 5, cmd);
    constexpr std::string_view kOpen = "{key:";
    for (std::size_t pos = text.find(kOpen); pos != std::string::npos; pos = text.find(kOpen, pos)) {
        const std::size_t close = text.find('}', pos + kOpen.size());
        if (close == std::string::npos) break;  // an unclosed placeholder stays as written
        // The label is a string of its own, made before the replace, because the argument is a
        // view into `text` that the replace would invalidate. In "{key:a}" at 0, `close` is 6: the
        // name is the one character at 5, and 7 characters are replaced.
        const std::string label =
            keystroke_label(std::string_view(text).substr(pos + kOpen.size(), close - pos - kOpen.size()));
        text.replace(pos, close + 1 - pos, label);
        pos += label.size();
    }
}

}  // namespace

// Recurses through arrays and table values and edits strings in place. Table keys are left alone,
// as are values of other types.
void spell_copy_keys(fs::TomlValue& value) {
    if (std::string* text = value.get_if<std::string>()) {
        spell_text(*text);
    } else if (fs::TomlArray* array = value.get_if<fs::TomlArray>()) {
        for (fs::TomlValue& element : *array) spell_copy_keys(element);
    } else if (fs::TomlTable* table = value.get_if<fs::TomlTable>()) {
        for (auto& [key, element] : *table) spell_copy_keys(element);
    }
}

CopyCatalog load_copy_catalog_from(std::string_view toml_text) {
    std::expected<fs::TomlTable, fs::TomlError> parsed = fs::parse_toml(toml_text);
    if (!parsed) panic(fmt::format("copy catalog must be valid TOML: {}", parsed.error().message));
    fs::TomlTable& root = *parsed;

    root.erase("windows");
    if (const auto linux_entry = root.find("linux"); linux_entry != root.end()) {
        // The overrides are moved out before the erase destroys their node. With `linux` gone from
        // the root, it can neither become a section nor be the target of an override.
        const fs::TomlValue overrides = std::move(linux_entry->second);
        root.erase(linux_entry);
        if (const fs::TomlTable* tables = overrides.get_if<fs::TomlTable>()) merge_linux_overrides(root, *tables);
    }

    // Only tables of texts are sections; anything else could never be looked up.
    CopyCatalog catalog;
    for (auto& [name, value] : root) {
        // Runs after the merge, so placeholders in Linux wording are spelled too.
        spell_copy_keys(value);
        fs::TomlTable* entries = value.get_if<fs::TomlTable>();
        if (!entries) continue;
        CopySection& section = catalog[name];
        for (auto& [key, text] : *entries)
            if (std::string* s = text.get_if<std::string>()) section.emplace(key, std::move(*s));
    }
    return catalog;
}

CopyCatalog load_copy_catalog() {
    const EmbeddedFile* file = assets::embedded().find(kCatalogName);
    if (!file) panic("the text catalogue is embedded");
    return load_copy_catalog_from(file->text());
}

const CopyCatalog& shared_copy_catalog() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together. Views taken from it stay valid until static objects are destroyed at exit.
    static const CopyCatalog catalog = load_copy_catalog();
    return catalog;
}

std::string_view copy_str(const CopyCatalog& catalog, std::string_view section, std::string_view key) {
    const auto found_section = catalog.find(section);
    if (found_section != catalog.end()) {
        const auto found = found_section->second.find(key);
        if (found != found_section->second.end()) return found->second;
    }
    panic("referenced copy key must exist");
}

std::string copy_text(const CopyCatalog& catalog, std::string_view section, std::string_view key) {
    return std::string(copy_str(catalog, section, key));
}

std::string singular_key(std::string_view key) {
    constexpr std::string_view kMany = "_many";
    if (key.ends_with(kMany)) key.remove_suffix(kMany.size());
    return std::string(key) + "_one";
}

std::string_view counted_str(const CopyCatalog& catalog, std::string_view section, std::string_view key,
                             std::uint64_t count, std::string_view one_key) {
    if (count == 1) {
        const std::string one = one_key.empty() ? singular_key(key) : std::string(one_key);
        // Looks the singular up with find, not copy_str, because a missing one is allowed and
        // falls through to the key's own form. The result views the catalogue, not the temporary
        // `one`.
        if (const auto found_section = catalog.find(section); found_section != catalog.end())
            if (const auto found = found_section->second.find(one); found != found_section->second.end())
                return found->second;
    }
    return copy_str(catalog, section, key);
}

std::string fill_placeholder(std::string_view text, std::string_view placeholder, std::string_view value) {
    // An empty placeholder would match at every position without moving `from` forward, so the
    // loop would never end.
    if (placeholder.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos; at = text.find(placeholder, from)) {
        out.append(text, from, at - from);
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(text, from);
    return out;
}

std::string fill_product_name(std::string_view text) {
    return fill_placeholder(text, "{product_name}", kProductName);
}

std::string path_display_name(const std::filesystem::path& path, std::optional<std::string_view> label) {
    if (label) return std::string(*label);
    // The last component, with trailing "/" and "." steps ignored as the path's name.
    std::string_view whole = path.native();
    std::string_view rest = whole;
    // "/a/b/./" shrinks to "/a/b/.", then to "/a/b", which gives "b". The size check keeps a lone
    // "/" whole; its name is then empty and the full path is shown.
    while (rest.size() > 1 && (rest.ends_with('/') || rest.ends_with("/.")))
        rest.remove_suffix(rest.ends_with('/') ? 1 : 2);
    const std::size_t slash = rest.rfind('/');
    std::string_view name = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    std::string out = (name.empty() || name == "." || name == "..") ? lossy_utf8(whole) : lossy_utf8(name);
    if (out.ends_with(".app")) out.resize(out.size() - 4);
    return out;
}

}  // namespace quillon::app::settings
