#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The catalogue of applications per kind of file: a built-in list compiled into the
// program and the user's overlay, which adds or replaces entries by name and removes
// built-in ones. Nothing here touches a file; callers pass the overlay's text.
namespace quillon::ai {

// How an application is licensed, in enumeration order; `app_kind_rank` gives the
// display order, open-source first.
enum class AppKind : std::uint8_t { Free, Freemium, OpenSource, Paid };

// The kind as catalogue and answer texts write it: "free", "freemium", "open-source",
// "paid".
std::string_view app_kind_spelling(AppKind kind);

// The kind read from its spelling, exactly; none for any other text.
std::optional<AppKind> app_kind_from_spelling(std::string_view text);

// Display rank: open-source 0, free 1, freemium 2, paid 3.
int app_kind_rank(AppKind kind);

// One catalogue entry.
struct App {
    std::string name;  // also its identity when layers merge, compared as exact bytes
    AppKind kind = AppKind::OpenSource;
    std::string url;  // the homepage, https only
    std::optional<std::string> description;
    std::vector<std::string> platforms;  // "macos", "windows", "linux"; empty means every platform
    std::optional<std::string> license;
    std::vector<std::string> types;  // extensions without the dot

    bool operator==(const App&) const = default;
};

// The content of one catalogue text.
struct AppCatalog {
    std::vector<App> app;
    std::vector<std::string> removed;  // names of built-in entries the user took out; overlay only

    bool operator==(const AppCatalog&) const = default;
};

// The built-in catalogue's TOML text, as compiled in.
std::string_view builtin_apps_catalog_text();

// Reads one catalogue text. A text that is not TOML or breaks the format anywhere gives
// an empty catalogue, silently: a single bad overlay entry leaves the built-in list
// alone in effect. Entries whose url does not begin with "https://" are dropped.
AppCatalog parse_apps_catalog(std::string_view text);

// The built-in catalogue with `overlay` laid over it: its removals first, then each of
// its entries replacing any built-in entry of the same name and standing last.
AppCatalog apply_apps_refresh(const AppCatalog& overlay);

// The entries of `apps` to offer on Linux for `extension` (without the dot, any ASCII
// case), open-source first, then by lower-cased name.
std::vector<App> apps_for_type(std::span<const App> apps, std::string_view extension);

// A file's extension as the catalogue lists types: "A" to "Z" lower-cased, every other
// byte as it is.
std::string catalog_type(std::string_view extension);

}  // namespace quillon::ai
