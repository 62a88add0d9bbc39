/*
 * Checks the built-in catalogue of apps and the steps that turn it into suggestions for a file
 * extension. parse_apps_catalog reads the text into an AppCatalog, apply_apps_refresh lays a
 * user's overlay over the built-in entries, and apps_for_type filters and sorts the merged list
 * for one extension. The expected values are spelled out here, so a change to the catalogue text
 * has to be matched in the entry table, the totals, the per-extension counts and the lookups it
 * affects. The tests share no state: each builds its own lists, so they can run in any order.
 */
#include "ai/apps/catalog.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace quillon::ai {
namespace {

// Reduces a result to its names in the same order, so one vector comparison checks both which apps
// came back and how they were sorted.
std::vector<std::string> names_of(const std::vector<App>& apps) {
    std::vector<std::string> names;
    for (const auto& app : apps) names.push_back(app.name);
    return names;
}

// Splits on a comma followed by a space, so "avi, mov, mp4" gives three items. A comma without the
// space would stay inside an item, and an empty list gives an empty vector.
std::vector<std::string> split_list(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        std::size_t comma = list.find(", ");
        out.emplace_back(list.substr(0, comma));
        // Without a further separator, substr(0, npos) above has already taken the whole rest, and
        // the empty view set here ends the loop. Otherwise the view moves on by two, past the
        // comma and the space.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
    }
    return out;
}

// Parses the catalogue text by itself, without going through apply_apps_refresh, so the tests that
// use it see the entries before any overlay logic. It hands on just the app list; the removed list
// is checked separately.
std::vector<App> builtin() {
    return parse_apps_catalog(builtin_apps_catalog_text()).app;
}

// One expected row. The table fills it by position, so the fields must keep this order. There is
// no field for the address, which the test checks by form instead. Empty platforms mean that the
// app is offered everywhere, and nullopt for the license means that the catalogue states none.
struct Expected {
    std::string name;
    AppKind kind;
    std::string description;
    std::vector<std::string> platforms;
    std::optional<std::string> license;
    std::vector<std::string> types;
};

// Entry i of the parsed list is compared with row i, so order matters as well as content: an entry
// added in the middle of the text needs its row at the same place here.
TEST(BuiltinAppsCatalog, HoldsTheThirtyEightEntriesInOrder) {
    const Expected table[] = {
        {"LibreOffice",
         AppKind::OpenSource,
         "Full office suite for documents, spreadsheets and presentations.",
         {},
         "MPL-2.0",
         {"doc", "docx", "odt", "rtf", "xls", "xlsx", "ods", "csv", "ppt", "pptx", "odp"}},
        {"ONLYOFFICE Desktop Editors",
         AppKind::OpenSource,
         "Office editors with strong Microsoft Office format support.",
         {},
         std::nullopt,
         {"docx", "xlsx", "pptx", "odt", "ods", "odp", "pdf"}},
        {"Microsoft 365",
         AppKind::Paid,
         "Word, Excel and PowerPoint, with a subscription.",
         {"macos", "windows"},
         std::nullopt,
         {"doc", "docx", "xls", "xlsx", "csv", "ppt", "pptx"}},
        {"Pages",
         AppKind::Free,
         "Apple's word processor and page layout app.",
         {"macos"},
         std::nullopt,
         {"pages", "doc", "docx", "rtf"}},
        {"Numbers",
         AppKind::Free,
         "Apple's spreadsheet app.",
         {"macos"},
         std::nullopt,
         {"numbers", "xls", "xlsx", "csv"}},
        {"Keynote", AppKind::Free, "Apple's presentation app.", {"macos"}, std::nullopt, {"key", "ppt", "pptx"}},
        {"Okular",
         AppKind::OpenSource,
         "PDF and document viewer from KDE, with annotations.",
         {"linux", "windows"},
         std::nullopt,
         {"pdf", "epub", "djvu", "tif", "tiff"}},
        {"SumatraPDF",
         AppKind::OpenSource,
         "Small, fast reader for PDF, ePub and comics.",
         {"windows"},
         std::nullopt,
         {"pdf", "epub", "djvu", "cbz", "cbr"}},
        {"Skim",
         AppKind::OpenSource,
         "PDF reader and note-taker for research papers.",
         {"macos"},
         std::nullopt,
         {"pdf"}},
        {"Adobe Acrobat Reader",
         AppKind::Free,
         "Adobe's free PDF reader with forms and comments.",
         {"macos", "windows"},
         std::nullopt,
         {"pdf"}},
        {"Adobe Acrobat Pro",
         AppKind::Paid,
         "Create, edit, sign and combine PDF files.",
         {"macos", "windows"},
         std::nullopt,
         {"pdf"}},
        {"Xournal++", AppKind::OpenSource, "Handwriting notes and PDF annotation.", {}, std::nullopt, {"pdf", "xopp"}},
        {"GIMP",
         AppKind::OpenSource,
         "Image editor for photos and graphics.",
         {},
         "GPL-3.0-or-later",
         {"png", "jpg", "jpeg", "gif", "tif", "tiff", "webp", "bmp", "xcf", "psd", "heic"}},
        {"Krita",
         AppKind::OpenSource,
         "Painting and illustration app.",
         {},
         std::nullopt,
         {"kra", "png", "jpg", "jpeg", "psd", "tif", "tiff", "webp"}},
        {"Inkscape",
         AppKind::OpenSource,
         "Vector graphics editor for SVG.",
         {},
         std::nullopt,
         {"svg", "pdf", "eps", "ai"}},
        {"Adobe Photoshop",
         AppKind::Paid,
         "Professional photo editing and compositing.",
         {"macos", "windows"},
         std::nullopt,
         {"psd", "png", "jpg", "jpeg", "tif", "tiff", "webp", "heic"}},
        {"darktable",
         AppKind::OpenSource,
         "Raw photo developer and library.",
         {},
         std::nullopt,
         {"cr2", "cr3", "nef", "arw", "dng", "raf", "orf", "rw2"}},
        {"RawTherapee",
         AppKind::OpenSource,
         "Raw photo converter with detailed controls.",
         {},
         std::nullopt,
         {"cr2", "cr3", "nef", "arw", "dng", "raf", "orf", "rw2"}},
        {"VLC media player",
         AppKind::OpenSource,
         "Plays almost any audio and video format.",
         {},
         "GPL-2.0-or-later",
         {"mp4", "mkv", "mov", "avi", "webm", "mp3", "flac", "wav", "ogg", "m4a"}},
        {"mpv",
         AppKind::OpenSource,
         "Minimal, scriptable video player.",
         {},
         std::nullopt,
         {"mp4", "mkv", "mov", "avi", "webm", "mp3", "flac"}},
        {"HandBrake",
         AppKind::OpenSource,
         "Converts video between formats.",
         {},
         std::nullopt,
         {"mp4", "mkv", "mov", "avi", "webm"}},
        {"Shotcut",
         AppKind::OpenSource,
         "Cross-platform video editor.",
         {},
         std::nullopt,
         {"mp4", "mkv", "mov", "avi", "webm"}},
        {"Kdenlive",
         AppKind::OpenSource,
         "Multi-track video editor from KDE.",
         {},
         std::nullopt,
         {"mp4", "mkv", "mov", "avi", "webm"}},
        {"DaVinci Resolve",
         AppKind::Freemium,
         "Video editing, colour grading and audio in one app.",
         {},
         std::nullopt,
         {"mp4", "mov", "mxf", "avi"}},
        {"Audacity",
         AppKind::OpenSource,
         "Audio recorder and editor.",
         {},
         std::nullopt,
         {"mp3", "wav", "flac", "ogg", "m4a", "aiff"}},
        {"Visual Studio Code",
         AppKind::Free,
         "Popular code editor with extensions.",
         {},
         std::nullopt,
         {"txt", "md", "json", "yaml", "yml",  "toml", "xml", "html", "css", "js",
          "ts",  "py", "rs",   "go",   "java", "c",    "cpp", "sh",   "csv", "log"}},
        {"VSCodium",
         AppKind::OpenSource,
         "Community build of VS Code without Microsoft telemetry.",
         {},
         "MIT",
         {"txt", "md", "json", "yaml", "yml", "toml", "xml", "html", "css", "js", "ts", "py", "rs", "go", "java", "c",
          "cpp", "sh", "log"}},
        {"Sublime Text",
         AppKind::Paid,
         "Fast text and code editor.",
         {},
         std::nullopt,
         {"txt", "md", "json", "yaml", "yml", "toml", "xml", "html", "css", "js", "ts", "py", "rs", "go", "log"}},
        {"Zed",
         AppKind::OpenSource,
         "High-performance code editor with collaboration.",
         {"macos", "linux", "windows"},
         std::nullopt,
         {"txt", "md", "json", "toml", "yaml", "yml", "rs", "py", "js", "ts", "go", "c", "cpp"}},
        {"Obsidian", AppKind::Free, "Markdown notes linked into a knowledge base.", {}, std::nullopt, {"md"}},
        {"Typora", AppKind::Paid, "Markdown editor that shows the result as you type.", {}, std::nullopt, {"md"}},
        {"MarkText", AppKind::OpenSource, "Simple, real-time Markdown editor.", {}, "MIT", {"md"}},
        {"7-Zip",
         AppKind::OpenSource,
         "Open and create ZIP, 7z and many other archives.",
         {"windows"},
         std::nullopt,
         {"7z", "zip", "rar", "tar", "gz", "xz", "bz2", "iso"}},
        {"PeaZip",
         AppKind::OpenSource,
         "Archive manager for many formats, with encryption.",
         {},
         std::nullopt,
         {"7z", "zip", "rar", "tar", "gz", "xz", "bz2", "zst"}},
        {"Keka",
         AppKind::Free,
         "Archive utility for macOS with many formats.",
         {"macos"},
         std::nullopt,
         {"7z", "zip", "rar", "tar", "gz", "xz", "bz2"}},
        {"The Unarchiver",
         AppKind::Free,
         "Opens a wide range of archive formats on macOS.",
         {"macos"},
         std::nullopt,
         {"rar", "7z", "zip", "tar", "gz", "xz", "bz2", "iso"}},
        {"calibre",
         AppKind::OpenSource,
         "E-book library, reader and converter.",
         {},
         std::nullopt,
         {"epub", "mobi", "azw3", "pdf", "fb2"}},
        {"Blender",
         AppKind::OpenSource,
         "3D modelling, animation and rendering.",
         {},
         std::nullopt,
         {"blend", "obj", "fbx", "stl", "gltf", "glb"}},
    };
    auto apps = builtin();
    // Has to be an ASSERT: the loop indexes table by positions in apps, and a longer app list
    // would read past its end if the test went on.
    ASSERT_EQ(apps.size(), std::size(table));
    for (std::size_t i = 0; i < apps.size(); ++i) {
        const auto& app = apps[i];
        const auto& want = table[i];
        EXPECT_EQ(app.name, want.name) << i;
        EXPECT_EQ(app.kind, want.kind) << want.name;
        EXPECT_EQ(app.description, want.description) << want.name;
        EXPECT_EQ(app.platforms, want.platforms) << want.name;
        EXPECT_EQ(app.license, want.license) << want.name;
        EXPECT_EQ(app.types, want.types) << want.name;
        EXPECT_TRUE(app.url.starts_with("https://") && app.url.size() > 12) << want.name << " " << app.url;
    }
    // The built-in text may not name removals; that list is for overlays.
    EXPECT_TRUE(parse_apps_catalog(builtin_apps_catalog_text()).removed.empty());
}

// Cross-checks the same catalogue through totals. The four kinds add up to 38, the size of the
// table above, so a new entry changes one of them and usually several extension counts too.
TEST(BuiltinAppsCatalog, CountsOfKindsLicencesPlatformsAndExtensions) {
    auto apps = builtin();
    std::map<AppKind, int> kinds;
    int licences = 0;
    int not_on_linux = 0;
    std::map<std::string, int> listed;
    std::set<std::string> on_linux;
    for (const auto& app : apps) {
        ++kinds[app.kind];
        // has_value() is a bool and adds 0 or 1. The five licences belong to LibreOffice, GIMP,
        // VLC media player, VSCodium and MarkText.
        licences += app.license.has_value();
        EXPECT_TRUE(app.description.has_value()) << app.name;
        // Restates the platform rule that apps_for_type is held to: no platforms at all, or the
        // exact word "linux" among them. 7-Zip lists just "windows", so it counts towards
        // not_on_linux.
        bool offered = app.platforms.empty() || std::ranges::count(app.platforms, "linux") > 0;
        not_on_linux += !offered;
        for (const auto& type : app.types) {
            ++listed[type];
            // One app offered on Linux is enough to put the extension in this set. For example,
            // zip gets in through PeaZip although 7-Zip, Keka and The Unarchiver are not offered
            // there.
            if (offered) on_linux.insert(type);
        }
    }
    // operator[] inserts a zero for a kind that never occurred, so an absent kind shows up as a
    // plain mismatch with 0.
    EXPECT_EQ(kinds[AppKind::OpenSource], 24);
    EXPECT_EQ(kinds[AppKind::Free], 8);
    EXPECT_EQ(kinds[AppKind::Paid], 5);
    EXPECT_EQ(kinds[AppKind::Freemium], 1);
    EXPECT_EQ(licences, 5);
    EXPECT_EQ(not_on_linux, 12);

    // Extensions grouped by how many apps list them, whatever the platform. pdf stands at 9 here,
    // while the Linux lookup further down finds just five apps for it.
    const std::pair<int, std::string_view> by_count[] = {
        {9, "pdf"},
        {7, "md"},
        {6, "avi, mov, mp4"},
        {5, "mkv, webm"},
        {4,
         "7z, bz2, csv, docx, go, gz, js, json, pptx, py, rar, rs, tar, tif, tiff, toml, ts, txt, xlsx, xz, yaml, yml, "
         "zip"},
        {3, "c, cpp, css, doc, epub, flac, html, jpeg, jpg, log, mp3, png, ppt, psd, webp, xls, xml"},
        {2, "arw, cr2, cr3, djvu, dng, heic, iso, java, m4a, nef, odp, ods, odt, ogg, orf, raf, rtf, rw2, sh, wav"},
        {1,
         "ai, aiff, azw3, blend, bmp, cbr, cbz, eps, fb2, fbx, gif, glb, gltf, key, kra, mobi, mxf, numbers, obj, "
         "pages, stl, svg, xcf, xopp, zst"},
    };
    std::map<std::string, int> expected;
    for (const auto& [count, list] : by_count)
        for (const auto& type : split_list(list)) expected[type] = count;
    // An extension written in two rows would overwrite its first count and leave fewer than 92
    // keys, so this catches a slip in the table itself before the maps are compared.
    EXPECT_EQ(expected.size(), 92u);
    // Comparing whole maps also catches an extension that appears on one side alone, not just a
    // wrong count.
    EXPECT_EQ(listed, expected);

    // Extensions that appear in the catalogue but give a Linux user no app. iso is one: its two
    // apps are 7-Zip for Windows and The Unarchiver for macOS. std::map iterates in key order,
    // which is why the expected list is alphabetical.
    std::vector<std::string> without_linux_entry;
    for (const auto& [type, count] : listed)
        if (!on_linux.contains(type)) without_linux_entry.push_back(type);
    EXPECT_EQ(without_linux_entry, (std::vector<std::string>{"cbr", "cbz", "iso", "key", "numbers", "pages"}));
}

// Looks at the raw text instead of the parsed entries, because a parser would accept the same
// fields in another order or spread over several lines.
TEST(BuiltinAppsCatalog, TextIsLaidOutOneFieldPerLineInFieldOrder) {
    std::string_view text = builtin_apps_catalog_text();
    // The three escaped bytes are the UTF-8 form of the "›" sign. The prefix runs on into the
    // first entry, so it also fixes the single blank line between the header and that entry.
    EXPECT_TRUE(
        text.starts_with("# Apps for kinds of files, shown by AI \xe2\x80\xba Find Apps for This Kind of File.\n"
                         "# Fields: name, kind (open-source, free, freemium, paid), url (https only),\n"
                         "# description (one short line, optional),\n"
                         "# platforms (macos, windows, linux; empty means all), license (only when\n"
                         "# known), types (extensions, lower case). Users' additions live in\n"
                         "# <data>/ai/apps-overlay.toml and replace entries with the same name.\n\n[[app]]\nname = "));
    // The text ends right after the last types array with a single newline. The slicing below
    // relies on that when it cuts one character off the last entry.
    EXPECT_TRUE(text.ends_with("\"]\n") && !text.ends_with("\n\n"));
    std::size_t entries = 0;
    std::size_t at = 0;
    while ((at = text.find("[[app]]\n", at)) != std::string_view::npos) {
        std::size_t end = text.find("\n\n", at);
        // An entry runs up to the blank line after it. The last one has none, so it runs to the
        // end of the text less the final newline. Either way the slice ends without a newline, and
        // its last line is closed by the end of the view.
        std::string_view entry = text.substr(at, end == std::string_view::npos ? text.size() - at - 1 : end - at);
        std::vector<std::string> keys;
        // Skips the "[[app]]" line, so that the keys start with the first field.
        std::size_t line_start = entry.find('\n') + 1;
        while (line_start < entry.size()) {
            std::size_t line_end = entry.find('\n', line_start);
            if (line_end == std::string_view::npos) line_end = entry.size();
            std::string_view line = entry.substr(line_start, line_end - line_start);
            // A line without " = " yields the whole line as its key, because find returns npos. A
            // types array wrapped over two lines would therefore add a false key and fail the
            // comparison below.
            keys.emplace_back(line.substr(0, line.find(" = ")));
            line_start = line_end + 1;
        }
        // The accepted shapes: platforms or license may be added at its fixed place, but not both
        // in one entry. An entry that needs both would call for a fourth list here.
        std::vector<std::string> plain{"name", "kind", "url", "description", "types"};
        std::vector<std::string> with_platforms{"name", "kind", "url", "description", "platforms", "types"};
        std::vector<std::string> with_license{"name", "kind", "url", "description", "license", "types"};
        EXPECT_TRUE(keys == plain || keys == with_platforms || keys == with_license) << entry;
        ++entries;
        // Moves off the current match; without this, find would return the same position again and
        // the loop would not end.
        at += 1;
    }
    EXPECT_EQ(entries, 38u);
}

// Looks extensions up in the built-in list as merged with an empty overlay. Open source comes
// first, then free, freemium and paid apps, and names are sorted without regard to case inside
// each kind.
TEST(AppsForType, OffersLinuxEntriesOpenSourceFirstThenByName) {
    struct Case {
        std::string_view extension;
        std::vector<std::string> names;
    };
    // "PDF" gives the same answer as "pdf", so the query's case does not matter. For mp4, DaVinci
    // Resolve comes last in spite of its name because it is freemium. key and iso are in the
    // catalogue, but without an app for Linux, and so give the same empty result as the unknown
    // xyz and the empty extension.
    const Case cases[] = {
        {"pdf", {"calibre", "Inkscape", "Okular", "ONLYOFFICE Desktop Editors", "Xournal++"}},
        {"PDF", {"calibre", "Inkscape", "Okular", "ONLYOFFICE Desktop Editors", "Xournal++"}},
        {"md", {"MarkText", "VSCodium", "Zed", "Obsidian", "Visual Studio Code", "Sublime Text", "Typora"}},
        {"mp4", {"HandBrake", "Kdenlive", "mpv", "Shotcut", "VLC media player", "DaVinci Resolve"}},
        {"7z", {"PeaZip"}},
        {"key", {}},
        {"iso", {}},
        {"xyz", {}},
        {"", {}},
    };
    auto apps = apply_apps_refresh({}).app;
    for (const auto& c : cases) EXPECT_EQ(names_of(apps_for_type(apps, c.extension)), c.names) << c.extension;
}

TEST(AppsForType, MatchesTypesExactlyAndPlatformsByTheExactWordLinux) {
    // Fills App by position with a fixed address and neither description nor license. Only the
    // fields that take part in matching and sorting vary.
    auto app = [](std::string name, AppKind kind, std::vector<std::string> platforms, std::vector<std::string> types) {
        return App{std::move(name),      kind,         "https://example.org/", std::nullopt,
                   std::move(platforms), std::nullopt, std::move(types)};
    };
    // Upper and Capital must drop out: the query is folded to lower case, but the entry's "PNG" is
    // not, and "Linux" is not the word "linux". The other six test the order.
    const std::vector<App> apps = {
        app("Upper", AppKind::OpenSource, {}, {"PNG"}),
        app("Capital", AppKind::OpenSource, {"Linux"}, {"png"}),
        app("\xc3\x89lan", AppKind::Free, {}, {"png"}),  // É folds to é, after every ASCII letter
        app("zed", AppKind::Free, {"linux"}, {"png"}),
        app("Zed", AppKind::Free, {}, {"png"}),
        app("Ab", AppKind::Paid, {}, {"png"}),
        app("a", AppKind::Paid, {}, {"png"}),
        app("Any", AppKind::Freemium, {"macos", "linux"}, {"png"}),
    };
    // zed and Zed fold to the same name and keep their order in the list; by bytes, Zed would come
    // first. Folding also puts a before Ab, which byte order would reverse. The kind outranks the
    // name, so Any, a freemium app, stands between the free and the paid ones.
    EXPECT_EQ(names_of(apps_for_type(apps, "Png")),
              (std::vector<std::string>{"zed", "Zed", "\xc3\x89lan", "Any", "a", "Ab"}));
}

TEST(ParseAppsCatalog, ReadsTheFormatAndDropsEntriesWithoutAnHttpsAddress) {
    auto catalog = parse_apps_catalog(R"(
title = "ignored"
removed = ["GIMP", "gimp"]

[[app]]
name = "Plain"
kind = "paid"
url = "https://"
types = []
homepage = "ignored too"

[[app]]
name = "Insecure"
kind = "free"
url = "http://example.org/"
types = ["txt"]

[[app]]
name = "Shouting"
kind = "free"
url = "HTTPS://example.org/"
types = ["txt"]

[[app]]
name = "Spaced"
kind = "free"
url = " https://example.org/"
types = ["txt"]

[[app]]
name = ""
kind = "freemium"
url = "https://example.org/"
description = "d"
platforms = ["linux"]
license = "MIT"
types = ["TXT", "txt"]
)");
    AppCatalog want;
    // Both spellings are kept as written; parsing neither folds case nor merges near-duplicates.
    // The same goes for "TXT" and "txt" in the types further down.
    want.removed = {"GIMP", "gimp"};
    // The bare scheme passes because the parser looks at the prefix alone, and an empty types
    // array is valid as long as the key is there. The next entry shows that an empty name is
    // accepted too.
    want.app.push_back({"Plain", AppKind::Paid, "https://", std::nullopt, {}, std::nullopt, {}});
    want.app.push_back({"", AppKind::Freemium, "https://example.org/", "d", {"linux"}, "MIT", {"TXT", "txt"}});
    EXPECT_EQ(catalog, want);
}

// In contrast to a refused address, an error of syntax, type or required key costs everything,
// including valid parts that come before it.
TEST(ParseAppsCatalog, AnyBreakOfTheFormatDiscardsTheWholeText) {
    const std::string_view good = "[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\n";
    // Establishes that the base text parses, so that the refusals below can be put down to the
    // change made in each case.
    ASSERT_EQ(parse_apps_catalog(good).app.size(), 1u);
    // Covers a required key left out, a kind that is not spelled exactly, values of the wrong
    // type, a wrong element inside an array, a broken table header and a byte that is not UTF-8.
    // The first case also has a valid removed list, which must be discarded along with the entry.
    const std::string_view bad[] = {
        "removed = [\"A\"]\n[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a.org/\"\n",
        "[[app]]\nname = \"A\"\nkind = \"Free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\n",
        "[[app]]\nname = \"A\"\nkind = \"open source\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\n",
        "[[app]]\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\n",
        "[[app]]\nname = \"A\"\nkind = \"free\"\ntypes = [\"a\"]\n",
        "[[app]]\nname = 1\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\n",
        "[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = \"a\"\n",
        "[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\", 1]\n",
        "[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\nplatforms = \"linux\"\n",
        "[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\nlicense = true\n",
        "[[app]]\nname = \"A\"\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\ndescription = 3\n",
        "removed = [\"A\", 2]\n",
        "removed = \"A\"\n",
        "app = \"A\"\n",
        "app = [1]\n",
        "[[app]\nname = \"A\"\n",
        "[[app]]\nname = \"A\xff\"\nkind = \"free\"\nurl = \"https://a.org/\"\ntypes = [\"a\"]\n",
    };
    for (std::string_view text : bad) EXPECT_EQ(parse_apps_catalog(text), AppCatalog{}) << text;
    // Empty text and comments alone give the same empty catalogue as broken text, so a caller
    // cannot tell these cases apart from the result.
    EXPECT_EQ(parse_apps_catalog(""), AppCatalog{});
    EXPECT_EQ(parse_apps_catalog("# only a comment\n\n# and another\n"), AppCatalog{});
}

TEST(ApplyAppsRefresh, LaysTheOverlayOverTheBuiltInList) {
    // Runs an overlay through the merge and the png lookup. Its result shows at once whether an
    // entry was removed, replaced, added or left alone.
    auto png = [](const AppCatalog& overlay) {
        return names_of(apps_for_type(apply_apps_refresh(overlay).app, "png"));
    };
    const auto builtin_png = png({});
    // Later checks compare against this value to show that an overlay had no effect, so the test
    // stops here if it is wrong.
    ASSERT_EQ(builtin_png, (std::vector<std::string>{"GIMP", "Krita"}));

    // Removal wants the exact name: "gimp" and " GIMP" below differ in case or by a space and
    // remove nothing.
    EXPECT_EQ(png(parse_apps_catalog("removed = [\"GIMP\"]\n")), (std::vector<std::string>{"Krita"}));
    EXPECT_EQ(png(parse_apps_catalog("removed = [\"gimp\"]\n")), builtin_png);
    EXPECT_EQ(png(parse_apps_catalog("removed = [\" GIMP\"]\n")), builtin_png);

    // A replacement stands at the end of the list with the overlay's fields.
    auto merged = apply_apps_refresh(
        parse_apps_catalog("[[app]]\nname = \"Okular\"\nkind = \"open-source\"\nurl = \"https://okular.kde.org/\"\n"
                           "types = [\"pdf\", \"xps\"]\n"));
    // Still 38, since the built-in Okular goes (37) and the overlay's is appended (38). Its fields
    // are not merged: the new types replace the old ones completely.
    ASSERT_EQ(merged.app.size(), 38u);
    EXPECT_EQ(merged.app.back().name, "Okular");
    EXPECT_EQ(merged.app.back().types, (std::vector<std::string>{"pdf", "xps"}));
    EXPECT_EQ(std::ranges::count(names_of(merged.app), "Okular"), 1);
    EXPECT_EQ(names_of(apps_for_type(merged.app, "xps")), (std::vector<std::string>{"Okular"}));
    // calibre remains as the one app for epub, because SumatraPDF lists it too but is for Windows.
    EXPECT_TRUE(apps_for_type(merged.app, "epub").size() == 1) << "the built-in Okular's epub is gone";

    // Names match byte for byte: a lower-case "gimp" stands beside GIMP, which sorts first.
    EXPECT_EQ(png(parse_apps_catalog("[[app]]\nname = \"gimp\"\nkind = \"open-source\"\nurl = \"https://gimp.org/\"\n"
                                     "types = [\"png\"]\n")),
              (std::vector<std::string>{"GIMP", "gimp", "Krita"}));

    // An entry dropped for its address replaces nothing.
    for (std::string_view url : {"http://www.gimp.org/", "HTTPS://www.gimp.org/"}) {
        auto overlay = parse_apps_catalog("[[app]]\nname = \"GIMP\"\nkind = \"paid\"\nurl = \"" + std::string(url) +
                                          "\"\ntypes = [\"png\"]\n");
        // Had the entry been accepted, GIMP would have turned into a paid app. Comparing whole
        // catalogues would show that, whereas the png names alone might not.
        EXPECT_EQ(apply_apps_refresh(overlay), apply_apps_refresh({})) << url;
    }

    // One bad entry: the built-in catalogue alone.
    auto broken = parse_apps_catalog(
        "removed = [\"GIMP\"]\n[[app]]\nname = \"New\"\nkind = \"free\"\nurl = \"https://new.org/\"\ntypes = "
        "[\"png\"]\n"
        "[[app]]\nname = \"Bad\"\nkind = \"gratis\"\nurl = \"https://bad.org/\"\ntypes = [\"png\"]\n");
    // "gratis" is not a kind, so the removal of GIMP and the valid entry New are lost along with
    // Bad.
    EXPECT_EQ(apply_apps_refresh(broken), apply_apps_refresh({}));

    // Removal touches built-in entries only; the later of two overlay entries wins.
    auto both = apply_apps_refresh(parse_apps_catalog(
        "removed = [\"Krita\"]\n"
        "[[app]]\nname = \"Krita\"\nkind = \"paid\"\nurl = \"https://krita.org/\"\ntypes = [\"png\"]\n"
        "[[app]]\nname = \"Krita\"\nkind = \"free\"\nurl = \"https://krita.org/\"\ntypes = [\"png\"]\n"
        "[[app]]\nname = \"Tux Paint\"\nkind = \"open-source\"\nurl = \"https://tuxpaint.org/\"\n"
        "platforms = [\"Linux\"]\ntypes = [\"png\"]\n"
        "[[app]]\nname = \"Pinta\"\nkind = \"open-source\"\nurl = \"https://www.pinta-project.com/\"\n"
        "platforms = []\ntypes = [\"png\"]\n"));
    // Krita comes back from the overlay although the same overlay removes it, and being free it
    // now follows the open-source apps. Tux Paint is left out because its platform is written
    // "Linux", while Pinta's empty platforms mean all.
    EXPECT_EQ(names_of(apps_for_type(both.app, "png")), (std::vector<std::string>{"GIMP", "Pinta", "Krita"}));
    // 38 less the built-in Krita is 37; one Krita, Tux Paint and Pinta make 40. Tux Paint counts
    // here even though the lookup does not offer it.
    EXPECT_EQ(both.app.size(), 40u);
    EXPECT_EQ(names_of(both.app).back(), "Pinta");
    // The last three entries are Krita, Tux Paint and Pinta. Free is the kind given by the second
    // Krita entry, not the first.
    EXPECT_EQ(both.app[both.app.size() - 3].kind, AppKind::Free);
    // The merged catalogue does not carry the removal names on; they have already been applied.
    EXPECT_TRUE(both.removed.empty());
}

}  // namespace
}  // namespace quillon::ai
