/*
 * Turns the TOML text of an application catalogue into entries, lays the user's overlay over the
 * built-in list and picks the entries to offer for one file extension. A text passes through the
 * TOML parser and read_catalog, which takes it whole or not at all; parse_apps_catalog then drops
 * single entries without an https address. apply_apps_refresh parses the built-in text afresh at
 * each call and edits only that copy, so no state is kept between calls. The merged list can then
 * go to apps_for_type, where the order left by the merge decides only between entries that tie.
 */
#include "ai/apps/catalog.h"

#include <algorithm>

#include "core/ascii.h"
#include "core/sys/panic.h"
#include "core/unicode.h"
#include "embed/quillon_ai_apps.h"
#include "fs/toml.h"

namespace quillon::ai {
namespace {

using fs::TomlArray;
using fs::TomlTable;
using fs::TomlValue;

constexpr std::string_view kHttps = "https://";

// Every read below answers false for a text that breaks the format; the caller then
// discards the whole text.

bool read_string(const TomlValue& value, std::string& out) {
    const auto* text = value.get_if<std::string>();
    if (text == nullptr) return false;
    out = *text;
    return true;
}

// An element that is not a string fails the array and leaves `out` with the strings before it;
// that does no harm because the callers drop the object being filled. An empty array succeeds.
bool read_strings(const TomlValue& value, std::vector<std::string>& out) {
    const auto* array = value.get_if<TomlArray>();
    if (array == nullptr) return false;
    out.clear();
    for (const auto& element : *array) {
        const auto* text = element.get_if<std::string>();
        if (text == nullptr) return false;
        out.push_back(*text);
    }
    return true;
}

// Null means the key is absent, which lets read_app tell a missing optional field from one of the
// wrong type. The pointer leads into `table` and is good only while the table lives.
const TomlValue* member(const TomlTable& table, std::string_view key) {
    auto at = table.find(key);
    return at == table.end() ? nullptr : &at->second;
}

bool read_app(const TomlValue& value, App& app) {
    const auto* table = value.get_if<TomlTable>();
    if (table == nullptr) return false;
    const TomlValue* name = member(*table, "name");
    const TomlValue* kind = member(*table, "kind");
    const TomlValue* url = member(*table, "url");
    const TomlValue* types = member(*table, "types");
    if (name == nullptr || kind == nullptr || url == nullptr || types == nullptr) return false;
    std::string kind_text;
    if (!read_string(*name, app.name) || !read_string(*kind, kind_text) || !read_string(*url, app.url) ||
        !read_strings(*types, app.types))
        return false;
    auto parsed_kind = app_kind_from_spelling(kind_text);
    if (!parsed_kind) return false;
    app.kind = *parsed_kind;
    // emplace() puts an empty string into the optional and hands it over to be filled, so an
    // absent key leaves the optional unset while an empty text in the file gives a set but empty
    // one. A value of the wrong type fails the entry although the key itself may be missing.
    if (const TomlValue* description = member(*table, "description")) {
        if (!read_string(*description, app.description.emplace())) return false;
    }
    if (const TomlValue* license = member(*table, "license")) {
        if (!read_string(*license, app.license.emplace())) return false;
    }
    if (const TomlValue* platforms = member(*table, "platforms")) {
        if (!read_strings(*platforms, app.platforms)) return false;
    }
    return true;
}

std::optional<AppCatalog> read_catalog(std::string_view text) {
    auto document = fs::parse_toml(text);
    if (!document) return std::nullopt;
    AppCatalog catalog;
    // A document without `app` is valid and gives no entries, as with an overlay that only removes
    // names.
    if (const TomlValue* apps = member(*document, "app")) {
        const auto* array = apps->get_if<TomlArray>();
        if (array == nullptr) return std::nullopt;
        for (const auto& element : *array) {
            App app;
            if (!read_app(element, app)) return std::nullopt;
            catalog.app.push_back(std::move(app));
        }
    }
    if (const TomlValue* removed = member(*document, "removed")) {
        if (!read_strings(*removed, catalog.removed)) return std::nullopt;
    }
    return catalog;
}

bool offered_on_linux(const App& app) {
    return app.platforms.empty() ||
           std::find(app.platforms.begin(), app.platforms.end(), "linux") != app.platforms.end();
}

}  // namespace

std::string_view app_kind_spelling(AppKind kind) {
    switch (kind) {
        case AppKind::Free:
            return "free";
        case AppKind::Freemium:
            return "freemium";
        case AppKind::OpenSource:
            return "open-source";
        case AppKind::Paid:
            return "paid";
    }
    // Reached only by a value outside the enumerators, such as a number cast to AppKind.
    return "free";
}

// Compares against app_kind_spelling, so both directions share one set of spellings. The list of
// kinds is written by hand: a new kind has to join it, or its text is never read back.
std::optional<AppKind> app_kind_from_spelling(std::string_view text) {
    for (AppKind kind : {AppKind::Free, AppKind::Freemium, AppKind::OpenSource, AppKind::Paid})
        if (text == app_kind_spelling(kind)) return kind;
    return std::nullopt;
}

int app_kind_rank(AppKind kind) {
    switch (kind) {
        case AppKind::OpenSource:
            return 0;
        case AppKind::Free:
            return 1;
        case AppKind::Freemium:
            return 2;
        case AppKind::Paid:
            return 3;
    }
    return 3;
}

std::string catalog_type(std::string_view extension) {
    return quillon::ascii_lower(extension);
}

std::string_view builtin_apps_catalog_text() {
    const EmbeddedFile* file = embedded_apps::embedded().find("apps.toml");
    // The build embeds it; without it the program is broken.
    if (file == nullptr) quillon::panic("the embedded apps.toml is missing");
    return file->text();
}

AppCatalog parse_apps_catalog(std::string_view text) {
    auto catalog = read_catalog(text);
    if (!catalog) return {};
    // Runs after the strict read: a wrong type anywhere has already emptied the catalogue, whereas
    // a well-formed entry with another scheme goes alone and its neighbours stay.
    std::erase_if(catalog->app, [](const App& app) { return !app.url.starts_with(kHttps); });
    // `*catalog` is an lvalue, so without std::move the catalogue would be copied into the result.
    return std::move(*catalog);
}

// With built-in A, B, C, a removal of B and an overlay entry A, the result is C followed by the
// overlay's A. Removals have to run first: a name that is both removed and present among the
// overlay's entries then survives with the overlay's record.
AppCatalog apply_apps_refresh(const AppCatalog& overlay) {
    AppCatalog merged = parse_apps_catalog(builtin_apps_catalog_text());
    auto& apps = merged.app;
    std::erase_if(apps, [&](const App& app) {
        return std::find(overlay.removed.begin(), overlay.removed.end(), app.name) != overlay.removed.end();
    });
    for (const App& entry : overlay.app) {
        // Also erases an earlier overlay entry of the same name, so the last of several duplicates
        // wins.
        std::erase_if(apps, [&](const App& app) { return app.name == entry.name; });
        apps.push_back(entry);
    }
    return merged;
}

// Only the wanted extension is lower-cased; `types` is compared as stored, so an entry listing
// "PDF" is not found for any spelling of that extension.
std::vector<App> apps_for_type(std::span<const App> apps, std::string_view extension) {
    std::string wanted = catalog_type(extension);
    struct Offer {
        const App* app;
        std::string folded_name;
    };
    std::vector<Offer> offers;
    for (const App& app : apps) {
        if (!offered_on_linux(app)) continue;
        if (std::find(app.types.begin(), app.types.end(), wanted) == app.types.end()) continue;
        // The pointer refers into the caller's span, which stays untouched here, and the name is
        // folded once per entry instead of at each comparison of the sort.
        offers.push_back({&app, unicode::to_lower_full(app.name)});
    }
    // std::string compares as unsigned bytes, which is UTF-8's code-point order.
    std::stable_sort(offers.begin(), offers.end(), [](const Offer& a, const Offer& b) {
        int rank_a = app_kind_rank(a.app->kind);
        int rank_b = app_kind_rank(b.app->kind);
        // Rank decides before the name: an open-source "Beta" (0) precedes a free "alpha" (1).
        // Within one rank the folded names put "alpha" before "Beta", and full ties keep the order
        // of `apps`.
        if (rank_a != rank_b) return rank_a < rank_b;
        return a.folded_name < b.folded_name;
    });
    std::vector<App> out;
    out.reserve(offers.size());
    for (const Offer& offer : offers) out.push_back(*offer.app);
    return out;
}

}  // namespace quillon::ai
