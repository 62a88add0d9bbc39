/*
 * Checks how installed desktop entries are matched to listed apps, how the list is ordered, where
 * the overlay file and the icon folder stand, and which cached icon files are taken. Matching and
 * ordering run on values built in memory, while the path and icon cases use a temporary folder.
 * matched_key and sorted_names reduce results to keys and names, so that a case fits on one line.
 * The byte constants carry image signatures, which the icon cases pair with right and wrong
 * extensions.
 */
#include "app/ai/apps_sheet/files.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/apps/catalog.h"
#include "app/ai/hub/hub.h"
#include "app/tests/test_support.h"

namespace quillon::app::ai::apps_sheet {
namespace {

using ::quillon::ai::App;
using ::quillon::ai::AppKind;

// Reduces a match to its key, after checking that the path handed back is the one stored under
// that key. A key that is not in the map makes at() throw, which fails the test as well.
std::optional<std::string> matched_key(const InstalledApps& installed, std::string_view name) {
    auto found = find_app_by_key(installed, name);
    if (!found) return std::nullopt;
    EXPECT_EQ(found->second, installed.at(found->first));
    return found->first;
}

// Each key gets a path of its own, so matched_key can notice a path that belongs to another key.
// Nothing is created on disk.
InstalledApps installed_of(std::initializer_list<std::string_view> keys) {
    InstalledApps installed;
    for (std::string_view key : keys)
        installed.emplace(key, "/usr/share/applications/" + std::string(key) + ".desktop");
    return installed;
}

// "LibreOffice" is compared as "libreoffice", which begins "libreofficewriter". "vi" and "vim"
// fail both ways round because the shorter has two bytes, and "krita" fails because it stands
// inside "orgkdekrita" and not at its start.
TEST(FindAppByKey, TheShorterKeyOfAtLeastThreeBytesMustBeginTheLonger) {
    const struct {
        std::initializer_list<std::string_view> installed;
        std::string_view app;
        std::optional<std::string> key;
    } cases[] = {
        {{"libreofficewriter"}, "LibreOffice", "libreofficewriter"},
        {{"gimp"}, "GIMP", "gimp"},
        {{"vim"}, "vi", std::nullopt},
        {{"vi"}, "Vim", std::nullopt},
        {{"orgkdekrita"}, "Krita", std::nullopt},
        {{"code"}, "Visual Studio Code", std::nullopt},
        // The installed key begins the app's.
        {{"gim"}, "GIMP Portable", "gim"},
        {{"gi"}, "GIMP", std::nullopt},
        // No preference for the exact key: the first in byte order that qualifies.
        {{"inkscape", "ink"}, "Inkscape", "ink"},
        {{"libreofficewriter", "libreofficecalc", "abiword"}, "LibreOffice", "libreofficecalc"},
        // An app whose name has no letters or digits matches only an empty key.
        {{"gimp"}, "++", std::nullopt},
        {{"", "gimp"}, "--", ""},
        {{}, "GIMP", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(matched_key(installed_of(c.installed), c.app), c.key) << c.app;
}

// All three keys begin with "libreoffice", so each qualifies, and "libreofficecalc" comes first in
// byte order.
TEST(FindAppByKey, TheSameEntryWinsWhateverOrderTheMapWasFilledIn) {
    const InstalledApps one = installed_of({"libreofficewriter", "libreofficecalc", "libreofficedraw"});
    const InstalledApps other = installed_of({"libreofficedraw", "libreofficecalc", "libreofficewriter"});
    for (int run = 0; run < 3; ++run) {
        EXPECT_EQ(matched_key(one, "LibreOffice"), "libreofficecalc");
        EXPECT_EQ(matched_key(other, "LibreOffice"), "libreofficecalc");
    }
}

App sheet_app(std::string name, AppKind kind) {
    App app;
    app.name = std::move(name);
    app.kind = kind;
    app.url = "https://example.org";
    app.types = {"txt"};
    return app;
}

// Sorts indices, leaving the apps untouched. The sort is stable, so apps that compare equal keep
// their list order; app_display_order must be a strict weak ordering, false for two equal apps.
std::vector<std::string> sorted_names(const std::vector<App>& apps, const InstalledApps& installed) {
    std::vector<std::size_t> order(apps.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(
        order, [&](std::size_t a, std::size_t b) { return app_display_order(apps[a], apps[b], installed); });
    std::vector<std::string> names;
    for (std::size_t i : order) names.push_back(apps[i].name);
    return names;
}

// In the second case "zed" lifts Zed above Abiword, while "abc" does not begin "abiword" and lifts
// nothing. Yak is not installed and still leads by its kind.
TEST(AppDisplayOrder, KindThenInstalledThenLowerCasedNameBytes) {
    EXPECT_EQ(sorted_names({sheet_app("Paid", AppKind::Paid), sheet_app("Open", AppKind::OpenSource),
                            sheet_app("Free", AppKind::Free), sheet_app("Freemium", AppKind::Freemium)},
                           {}),
              (std::vector<std::string>{"Open", "Free", "Freemium", "Paid"}));

    // Within a kind an installed app first whatever its name; a kind still goes first.
    EXPECT_EQ(sorted_names({sheet_app("Abiword", AppKind::Free), sheet_app("Zed", AppKind::Free),
                            sheet_app("Yak", AppKind::OpenSource)},
                           installed_of({"zed", "abc"})),
              (std::vector<std::string>{"Yak", "Zed", "Abiword"}));

    // Lower-cased UTF-8 bytes, not letters: é (C3 A9) sorts after every ASCII letter.
    const std::string lower_e =
        "\xC3\xA9"  // é
        "diteur";
    // The literal is split because a hex escape takes every hex digit after it: directly before
    // "diteur", \x89 would swallow the d.
    const std::string capital_e =
        "\xC3\x89"  // É
        "diteur";
    // "eagle" goes before "eagle2" as its prefix, and z (7A) before C3. That holds for unsigned
    // bytes; as signed values C3 would be negative and come first.
    EXPECT_EQ(sorted_names({sheet_app(lower_e, AppKind::Free), sheet_app("editor", AppKind::Free),
                            sheet_app(capital_e, AppKind::Paid), sheet_app("eagle", AppKind::Paid),
                            sheet_app("Zebra", AppKind::Paid), sheet_app("EAGLE2", AppKind::Paid)},
                           {}),
              (std::vector<std::string>{"editor", lower_e, "eagle", "EAGLE2", "Zebra", capital_e}));

    // Equal in all three: the list order stays.
    EXPECT_EQ(sorted_names({sheet_app("Same", AppKind::Free), sheet_app("SAME", AppKind::Free)}, {}),
              (std::vector<std::string>{"Same", "SAME"}));
}

hub::AiHub hub_with_settings(std::optional<std::filesystem::path> settings_path) {
    hub::AiHubStart start;
    start.settings_path = std::move(settings_path);
    return hub::make_ai_hub(std::move(start));
}

TEST(AppsSheetPaths, BothStandInTheAiFolderBesideTheSettingsFile) {
    const testing::TempDir dir;
    const hub::AiHub hub = hub_with_settings(dir / "settings.toml");
    EXPECT_EQ(apps_overlay_path(hub), dir.path() / "ai" / "apps-overlay.toml");
    EXPECT_EQ(app_icons_folder(hub), dir.path() / "ai" / "app-icons");

    // Four settings paths that give no folder to use: none, the root, an empty path and a bare
    // file name. The root needs its own case, since std::filesystem gives "/" as its own parent,
    // not an empty path.
    for (const auto& settings :
         {std::optional<std::filesystem::path>(), std::optional<std::filesystem::path>("/"),
          std::optional<std::filesystem::path>(""), std::optional<std::filesystem::path>("settings.toml")}) {
        const hub::AiHub without = hub_with_settings(settings);
        EXPECT_EQ(apps_overlay_path(without), std::nullopt) << settings.value_or("none");
        EXPECT_EQ(app_icons_folder(without), std::nullopt) << settings.value_or("none");
    }
}

const std::string kPng = "\x89PNG\r\n\x1A\n png";
const std::string kJpeg = "\xFF\xD8\xFF\xE0 jpeg";
const std::string kGif = "GIF89a gif";
// The length is spelled out because the literal holds zero bytes; without it the string would end
// after five. Four groups of four bytes make the 16.
const std::string kWebP = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
const std::string kIco = std::string("\0\0\1\0\1\0 ico", 10);

TEST(CachedIconFiles, TheFirstFileWhoseBytesShowItsExtensionsFormat) {
    const testing::TempDir dir;
    const std::filesystem::path folder = dir / "app-icons";
    testing::write_file(folder / "gimp.png", kJpeg);  // named png, holds a JPEG
    testing::write_file(folder / "gimp.jpg", kJpeg);
    testing::write_file(folder / "gimp.gif", kGif);
    testing::write_file(folder / "krita.ico", kIco);
    testing::write_file(folder / "krita.webp", kWebP);
    testing::write_file(folder / "inkscape.gif", kGif);
    testing::write_file(folder / "inkscape.png", kPng);
    testing::write_file(folder / "blank.png", "");
    testing::write_file(folder / "blank.miss", "");
    // The signature is right, so size alone rules this file out: 12 bytes of kPng plus the filler
    // come to 12 over the limit.
    testing::write_file(folder / "huge.png", kPng + std::string(kCachedIconFileLimit, 'x'));
    testing::write_file(folder / "huge.ico", kIco);
    std::filesystem::create_directories(folder / "dir.png");
    testing::write_file(folder / "dir.jpg", kJpeg);

    // Results follow the order of these keys, and a key without a usable file leaves no gap: seven
    // keys give five icons.
    const std::vector<std::string> keys = {"krita", "gimp", "missing", "blank", "inkscape", "huge", "dir"};
    EXPECT_EQ(cached_icon_files(keys, folder), (std::vector<CachedIconFile>{
                                                   {"krita", hub::IconImageKind::WebP, kWebP},
                                                   {"gimp", hub::IconImageKind::Jpeg, kJpeg},
                                                   {"inkscape", hub::IconImageKind::Png, kPng},
                                                   {"huge", hub::IconImageKind::Ico, kIco},
                                                   {"dir", hub::IconImageKind::Jpeg, kJpeg},
                                               }));
}

// The first three keys each have a file that plain joining with the folder would reach,
// "../outside" even above it, so the rule on keys is what keeps them out.
TEST(CachedIconFiles, AKeyThatCannotNameACacheFileGivesNothing) {
    const testing::TempDir dir;
    const std::filesystem::path folder = dir / "app-icons";
    const std::string long_key(81, 'a');
    testing::write_file(folder / (long_key + ".png"), kPng);
    testing::write_file(folder / ".png", kPng);
    testing::write_file(dir / "outside.png", kPng);
    const std::vector<std::string> keys = {long_key, "", "../outside", "a b"};
    EXPECT_TRUE(cached_icon_files(keys, folder).empty());

    // Eighty bytes still name one.
    const std::string longest(80, 'a');
    testing::write_file(folder / (longest + ".png"), kPng);
    const std::vector<std::string> fits = {longest};
    EXPECT_EQ(cached_icon_files(fits, folder).size(), 1U);
    // A folder that does not exist gives nothing.
    EXPECT_TRUE(cached_icon_files(fits, dir / "none").empty());
}

}  // namespace
}  // namespace quillon::app::ai::apps_sheet
