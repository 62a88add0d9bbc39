#include <gtest/gtest.h>

#include <string>

#include "ai/apps/name_key.h"

namespace quillon::ai {
namespace {

TEST(AppNameKey, KeepsLettersAndDigitsOfAnyScriptLowerCased) {
    const struct {
        std::string name;
        std::string key;
    } cases[] = {
        {"LibreOffice Writer", "libreofficewriter"},
        {"Visual Studio Code", "visualstudiocode"},
        {"org.gnome.Evince", "orggnomeevince"},
        {"Notepad++", "notepad"},
        {"\xC3\x85ngstr\xC3\xB6m 2",
         "\xC3\xA5ngstr\xC3\xB6m"
         "2"},  // Ångström 2
        {"12-hour", "12hour"},
        // Symbols vanish, letters beyond ASCII stay: "a©bªµ".
        {"a\xC2\xA9"
         "b\xC2\xAA\xC2\xB5",
         "ab\xC2\xAA\xC2\xB5"},
        // A full mapping: "İ" lower-cases to "i" and a combining dot, a letter too.
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},
        // Chinese letters and an Arabic-Indic digit are kept; a broken byte is not.
        {"\xE4\xB8\xAD\xE6\x96\x87 \xD9\xA3\xFF", "\xE4\xB8\xAD\xE6\x96\x87\xD9\xA3"},
        {" -_/. ", ""},
        {"GIMP", "gimp"},
        {"\xC2\xB5-Edit",
         "\xC2\xB5"
         "edit"},  // µ-Edit
    };
    for (const auto& c : cases) EXPECT_EQ(app_name_key(c.name), c.key) << c.name;
}

TEST(LinkHost, TakesOffOnlyHttpsAndStopsAtThePath) {
    const struct {
        std::string_view url;
        std::string_view host;
    } cases[] = {
        {"https://example.org/a?b#c", "example.org"},
        {"https://example.org?q", "example.org"},
        {"https://example.org#top", "example.org"},
        {"https://Example.ORG:8443", "Example.ORG:8443"},
        {"http://example.org/x", "http:"},
        {"https:/", "https:"},
        {"https://", ""},
        {"HTTPS://example.org", "HTTPS:"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(link_host(c.url), c.host) << c.url;
}

}  // namespace
}  // namespace quillon::ai
