#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "fs/toml.h"

namespace quillon::app::settings {

// The product name that "{product_name}" stands for in catalogue texts.
inline constexpr std::string_view kProductName = "Quillon";
// The maker, named in the About window, and its web site, which OpenWebsite and the About
// window's link open.
inline constexpr std::string_view kMakerName = "LumenForge";
inline constexpr std::string_view kMakerWebsite = "https://lumenforge.com";

// One catalogue section: key to text, in byte order.
using CopySection = std::map<std::string, std::string, std::less<>>;

// The program's texts after loading: section to its keys, in byte order, with the Linux
// wording merged and "{cmd}" and "{key:…}" spelled. Immutable once loaded.
using CopyCatalog = std::map<std::string, CopySection, std::less<>>;

// Parses and prepares the embedded catalogue. Faulty embedded data stops the program.
CopyCatalog load_copy_catalog();

// The same steps on a given document text.
CopyCatalog load_copy_catalog_from(std::string_view toml_text);

// The text of a key; a missing section or key stops the program ("referenced copy key
// must exist"): every key the program names must be in the catalogue.
std::string_view copy_str(const CopyCatalog& catalog, std::string_view section, std::string_view key);
std::string copy_text(const CopyCatalog& catalog, std::string_view section, std::string_view key);

// A text that counts keeps two forms: the key's own for any count but one, and its
// singular under the key with "_one" in place of a final "_many", else after it
// ("items" and "items_one", "copied_many" and "copied_one").
std::string singular_key(std::string_view key);

// The form of a counting text for `count`: the singular when `count` is 1 and the
// catalogue holds one (under `one_key` when given, else singular_key), else the key's own;
// a missing key stops the program as copy_str does.
std::string_view counted_str(const CopyCatalog& catalog, std::string_view section, std::string_view key,
                             std::uint64_t count, std::string_view one_key = {});

// The text with every `placeholder` ("{count}") replaced by `value`; a value is never
// searched again, and an empty placeholder leaves the text as it is.
std::string fill_placeholder(std::string_view text, std::string_view placeholder, std::string_view value);

// The text with every "{product_name}" replaced by the product name.
std::string fill_product_name(std::string_view text);

// Spells "{cmd}" and each closed "{key:…}" in every string inside the value, at any depth.
void spell_copy_keys(fs::TomlValue& value);

// The name a place is shown under: its label, else its last path component (lossy UTF-8)
// without a final ".app"; a path without a name ("/", "..") shows whole.
std::string path_display_name(const std::filesystem::path& path, std::optional<std::string_view> label = std::nullopt);

}  // namespace quillon::app::settings
