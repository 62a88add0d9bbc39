#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "ai/apps/catalog.h"

// The user's overlay of the catalogue as its file holds it: read strictly, so that a
// save never replaces a file it did not understand, and written in one fixed layout.
namespace quillon::ai {

// One reviewed change to the catalogue, as the user accepted it.
namespace app_change {

// A new application for the catalogue.
struct Added {
    App app;
    bool operator==(const Added&) const = default;
};

// An application replaced by a corrected record.
struct Updated {
    App current;
    App replacement;
    bool operator==(const Updated&) const = default;
};

// An application taken out of the catalogue.
struct Removed {
    App app;
    bool operator==(const Removed&) const = default;
};

}  // namespace app_change

using AppChange = std::variant<app_change::Added, app_change::Updated, app_change::Removed>;

// Reads a catalogue text strictly: the whole document, or the text of the first problem
// met ("missing field `url`", "unknown variant `Free`, expected one of …", the TOML
// reader's message for a syntax error). Keys the document does not define are skipped;
// no rule applies to an app's address.
std::expected<AppCatalog, std::string> read_app_catalog(std::string_view text);

// The catalogue as the overlay file's text: `app = []` when there are no apps, the
// removed names on one line when there are any, then one `[[app]]` table per app with
// its fields in declaration order (description and license only when known). Fails with
// the TOML writer's message on a text that is not valid UTF-8.
std::expected<std::string, std::string> write_app_catalog(const AppCatalog& catalog);

}  // namespace quillon::ai
