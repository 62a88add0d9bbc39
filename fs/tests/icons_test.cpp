/*
 * Checks the icon set from the choice of an icon for a path, through its names and SVG documents,
 * to the tinted rasters kept in a cache. The document tests sort icons into brand, outline and
 * filled ones with two local helpers, then read the SVG text by plain searching and render it to
 * look at the pixels. The raster tests drive the cache in two steps, first rasterizing a list of
 * keys and then finding them, and also cover a broken document and a missing decoder library. The
 * last test changes the renderer's settings, which outlive it, and so has to put them back itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/svg.h"
#include "fs/icons.h"
#include "fs/icons_table.h"

namespace {

using namespace quillon;
using namespace quillon::fs;

constexpr IconWeight kWeights[] = {IconWeight::Light, IconWeight::Regular, IconWeight::Fill};

// Casts each index to an icon, which relies on the enumeration running from 0 to kIconCount - 1
// without gaps.
std::vector<Icon> all_icons() {
    std::vector<Icon> icons;
    for (std::size_t i = 0; i < kIconCount; ++i) icons.push_back(static_cast<Icon>(i));
    return icons;
}

// ---------------------------------------------------------------------------------------
// The icon of a file

TEST(IconForPath, NameAndKindGiveTheIcon) {
    struct Case {
        std::string_view name;
        EntryKind kind;
        Icon expected;
    };
    // The cases follow the order of the lookup. "photos.JPG" is settled by the extension table,
    // and "archive.tar.gz" misses it and falls to the category. ".gitignore" has no extension, as
    // its only dot leads the name, so the exact names settle it. ".GITIGNORE" fails that
    // case-sensitive match and ends as FileCode.
    const Case cases[] = {
        // Folders, whatever their name; bundles too.
        {"photos.jpg", EntryKind::directory, Icon::Folder},
        {"Photos.app", EntryKind::directory, Icon::Folder},
        // The extension table, ASCII case folded.
        {"photos.JPG", EntryKind::file, Icon::FileJpg},
        {"Report.DOCX", EntryKind::file, Icon::MicrosoftWordLogo},
        {"Setup.EXE", EntryKind::file, Icon::FileWindows},
        {"run.sh", EntryKind::file, Icon::Terminal},
        {"main.c++", EntryKind::file, Icon::FileCpp},
        {"model.3MF", EntryKind::file, Icon::Cube},
        {"app.properties", EntryKind::file, Icon::FileIni},  // ten bytes: still looked up
        {"Tool.AppImage", EntryKind::file, Icon::FileLinux},
        {"link", EntryKind::symlink, Icon::File},
        {"notes.txt", EntryKind::symlink, Icon::FileTxt},
        {".eslintrc.json", EntryKind::file, Icon::BracketsCurly},
        // Not in the table: the category decides.
        {"archive.tar.gz", EntryKind::file, Icon::FileZip},
        {"picture.webp", EntryKind::file, Icon::FileImage},
        {"font.woff2", EntryKind::file, Icon::TextAa},
        {"disk.iso", EntryKind::file, Icon::Disc},
        {"clip.mkv", EntryKind::file, Icon::FileVideo},
        {"song.flac", EntryKind::file, Icon::FileAudio},
        {"notes.", EntryKind::file, Icon::File},
        // Exact names, case included, only when there is no extension.
        {".gitignore", EntryKind::file, Icon::FileIni},
        {".env", EntryKind::file, Icon::FileIni},
        {".bash_profile", EntryKind::file, Icon::FileIni},
        {".GITIGNORE", EntryKind::file, Icon::FileCode},
        {".DS_Store", EntryKind::file, Icon::File},
        {"Makefile", EntryKind::file, Icon::FileCode},
        {"README", EntryKind::file, Icon::FileTxt},
        {"LICENCE", EntryKind::file, Icon::FileTxt},
        {"Readme", EntryKind::file, Icon::File},
        {"README.md", EntryKind::file, Icon::FileMd},
        {"CONTRIBUTING", EntryKind::file, Icon::FileText},
        {"..", EntryKind::file, Icon::File},
        {"", EntryKind::file, Icon::File},
        // Only the last component of a path counts.
        {"/home/me/photos.jpg/README", EntryKind::file, Icon::FileTxt},
        {"src.d/Makefile", EntryKind::file, Icon::FileCode},
        {"/etc/.gitignore", EntryKind::file, Icon::FileIni},
        {"docs.pdf/notes", EntryKind::file, Icon::File},
        // An extension over ten bytes skips the table: "properties" would have hit it.
        {"x.propertiesx", EntryKind::file, Icon::File},
        {"x.provisionprofile", EntryKind::file, Icon::Certificate},
        // An extension that is not UTF-8 skips the table and the exact names.
        {"photo.jp\xff", EntryKind::file, Icon::File},
        {"README.\xc3", EntryKind::file, Icon::File},
        {"caf\xe9.txt", EntryKind::file, Icon::FileTxt},
    };
    // Comparing names instead of enumeration values makes a failure print which icon was chosen.
    for (const Case& c : cases)
        EXPECT_EQ(icon_name(icon_for_path(c.name, c.kind)), icon_name(c.expected)) << "name: " << c.name;
}

// ---------------------------------------------------------------------------------------
// Names

TEST(IconNames, AssetNamesSplitWordsWithThreeExceptions) {
    struct Case {
        Icon icon;
        std::string_view asset;
    };
    // A hyphen goes before each capital after the first, so FileCSharp becomes "file-c-sharp". The
    // exceptions are the Google Drive, OneDrive and iCloud logos: the rule alone would give
    // "google-drive-logo", "one-drive-logo" and "i-cloud-logo".
    const Case cases[] = {
        {Icon::HardDrive, "hard-drive"},
        {Icon::ClockCounterClockwise, "clock-counter-clockwise"},
        {Icon::FileCSharp, "file-c-sharp"},
        {Icon::TextAa, "text-aa"},
        {Icon::SdCard, "sd-card"},
        {Icon::X, "x"},
        {Icon::Folder, "folder"},
        {Icon::MicrosoftPowerpointLogo, "microsoft-powerpoint-logo"},
        {Icon::GoogleDriveLogo, "googledrive-logo"},
        {Icon::OneDriveLogo, "onedrive-logo"},
        {Icon::ICloudLogo, "icloud-logo"},
        {Icon::DropboxLogo, "dropbox-logo"},
    };
    for (const Case& c : cases) EXPECT_EQ(icon_asset_name(c.icon), c.asset) << icon_name(c.icon);

    // A set drops duplicates, so a size of kIconCount proves that no two icons share a name. Asset
    // names must be unique because they are also read back into icons.
    std::set<std::string_view> names, assets;
    for (const Icon icon : all_icons()) {
        names.insert(icon_name(icon));
        assets.insert(icon_asset_name(icon));
    }
    EXPECT_EQ(names.size(), kIconCount);
    EXPECT_EQ(assets.size(), kIconCount);
    // Pins the end of the enumeration: with values starting at 0, a last value of 125 makes 126
    // icons.
    EXPECT_EQ(icon_name(Icon::FileAndroid), "FileAndroid");  // the last value
    EXPECT_EQ(static_cast<int>(Icon::FileAndroid), 125);
}

TEST(IconNames, AssetPathsNameIconAndWeight) {
    // The path uses the enumeration's spelling, "HardDrive", and not the hyphenated asset name.
    EXPECT_EQ(icon_asset_path(Icon::HardDrive, IconWeight::Regular), "icons/HardDrive-Regular.svg");
    EXPECT_EQ(icon_asset_path(Icon::FileCSharp, IconWeight::Light), "icons/FileCSharp-Light.svg");
    EXPECT_EQ(icon_asset_path(Icon::X, IconWeight::Fill), "icons/X-Fill.svg");
}

TEST(IconNames, GeneratedTableFollowsTheEnumeration) {
    // Rows are looked up by the icon's numeric value, so a row out of order would hand one icon
    // the data of another.
    for (const Icon icon : all_icons())
        EXPECT_EQ(icons_table::rows[static_cast<std::size_t>(icon)].name, icon_name(icon));
}

TEST(IconNames, WorkspaceIconsReadBackByAssetName) {
    std::set<Icon> seen;
    for (const Icon icon : kWorkspaceIcons) {
        EXPECT_EQ(workspace_icon_from_asset_name(icon_asset_name(icon)), icon) << icon_name(icon);
        // Collecting into a set makes the later count one of distinct icons, so a repeated entry
        // cannot stand in for a missing one.
        seen.insert(icon);
    }
    EXPECT_EQ(seen.size(), 28u);
    EXPECT_EQ(kWorkspaceIcons.front(), Icon::Stack);
    EXPECT_EQ(kWorkspaceIcons.back(), Icon::Disc);
    // Matching is exact: a capital, a trailing space or a newline is refused. "trash", "gear" and
    // "googledrive-logo" name real icons, but ones outside the workspace list.
    for (std::string_view stored : {"trash", "Stack", "", "stack ", "gear", "googledrive-logo", "file-pdf\n"})
        EXPECT_EQ(workspace_icon_from_asset_name(stored), std::nullopt) << stored;
}

TEST(IconNames, ArtworkNoticeCarriesTheMitLicence) {
    const std::string_view notice = icon_artwork_notice();
    EXPECT_NE(notice.find("Phosphor"), std::string_view::npos);
    EXPECT_NE(notice.find("Permission is hereby granted, free of charge"), std::string_view::npos);
    EXPECT_NE(notice.find("CC0"), std::string_view::npos);
}

// ---------------------------------------------------------------------------------------
// Documents

bool is_outline(Icon icon) {
    // These fourteen icons are drawn with strokes. An icon that is neither listed here nor given a
    // brand title is held to the rules for filled icons, so a new outline icon has to be added
    // here.
    switch (icon) {
        case Icon::FilePdf:
        case Icon::FileDoc:
        case Icon::FileXls:
        case Icon::FilePpt:
        case Icon::FileZip:
        case Icon::FileImage:
        case Icon::FileAudio:
        case Icon::FileVideo:
        case Icon::FileCode:
        case Icon::FileText:
        case Icon::Eye:
        case Icon::EyeSlash:
        case Icon::PencilSimple:
        case Icon::Trash:
            return true;
        default:
            return false;
    }
}

// A non-empty title also serves as the test for a brand icon, and it is the text that the
// document's title element must hold.
std::string_view brand_title(Icon icon) {
    switch (icon) {
        case Icon::GoogleDriveLogo:
            return "Google Drive";
        case Icon::DropboxLogo:
            return "Dropbox";
        case Icon::OneDriveLogo:
            return "Microsoft OneDrive";
        case Icon::ICloudLogo:
            return "iCloud";
        case Icon::BoxLogo:
            return "Box";
        default:
            return {};
    }
}

std::string_view root_tag(std::string_view document) {
    const std::size_t start = document.find("<svg");
    if (start == std::string_view::npos) return {};
    // The tag is cut at the first '>', so this relies on no attribute value of the root holding
    // that character.
    return document.substr(start, document.find('>', start) - start + 1);
}

// The value of the first ` name="…"` in the text, or nothing.
std::optional<std::string_view> attribute(std::string_view text, std::string_view name) {
    // The leading space keeps a name from matching the tail of a longer one: a search for "width"
    // must not stop at "stroke-width". Only the form name="value", with double quotes and no space
    // around the equals sign, is found.
    const std::string needle = " " + std::string(name) + "=\"";
    const std::size_t at = text.find(needle);
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t begin = at + needle.size();
    return text.substr(begin, text.find('"', begin) - begin);
}

// Every value the document gives to a painting attribute.
std::vector<std::pair<std::string, std::string>> paints(std::string_view document) {
    std::vector<std::pair<std::string, std::string>> found;
    for (std::string_view name : {"fill", "stroke", "color", "stop-color", "flood-color", "lighting-color"}) {
        // As in attribute(), the space matters: without it, "color" would also match inside
        // "stop-color" and "flood-color".
        const std::string needle = " " + std::string(name) + "=\"";
        // The search resumes one character past the last match, so every use in the document is
        // collected and not just the one on the root.
        for (std::size_t at = document.find(needle); at != std::string_view::npos; at = document.find(needle, at + 1)) {
            const std::size_t begin = at + needle.size();
            found.emplace_back(name, std::string(document.substr(begin, document.find('"', begin) - begin)));
        }
    }
    return found;
}

// A failed render is recorded as a test failure and gives an empty raster, so callers must check
// the size before they index pixels.
SvgRaster render_icon(std::string_view document, std::uint32_t side, std::uint32_t tint) {
    auto raster = render_svg({document, tint, side, side, SvgPixels::Rgba});
    EXPECT_TRUE(raster.has_value()) << (raster ? "" : raster.error().message);
    return raster ? *raster : SvgRaster{};
}

// Every pixel is fully transparent or the tint itself, and some are not transparent.
void expect_only_tint(const SvgRaster& raster, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::string_view what) {
    // The pixels are four bytes each, with colour not premultiplied by alpha. A faint red edge
    // must therefore read 255,0,0 with a small alpha, not a darkened red. A fully transparent
    // pixel must have zero colour bytes.
    std::size_t painted = 0;
    for (std::size_t i = 0; i + 3 < raster.pixels.size(); i += 4) {
        const auto* p = &raster.pixels[i];
        if (p[3] == 0) {
            // A fatal assertion leaves only this function, which must return void for it to
            // compile; the caller carries on with its next document.
            ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 0) << what << " at byte " << i;
            continue;
        }
        ++painted;
        ASSERT_TRUE(p[0] == r && p[1] == g && p[2] == b)
            << what << " at byte " << i << ": " << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
    // Without this count, a blank or empty raster would pass, since the loop would find nothing to
    // object to.
    EXPECT_GT(painted, 0u) << what;
}

TEST(IconDocuments, EveryDocumentMeetsTheRulesOfTheSet) {
    std::size_t filled = 0, outlines = 0, brands = 0;
    for (const Icon icon : all_icons()) {
        const std::string_view title = brand_title(icon);
        // Gathers the root's stroke widths over the three weights of one icon. It is declared
        // outside the weight loop so that they can be compared after it.
        std::set<std::string_view> stroke_widths;
        for (const IconWeight weight : kWeights) {
            const std::string what = icon_asset_path(icon, weight);
            const std::string_view document = icon_svg(icon, weight);
            const std::string_view root = root_tag(document);
            ASSERT_FALSE(root.empty()) << what;
            EXPECT_TRUE(document.starts_with("<svg") && document.ends_with("</svg>")) << what;

            // One colour only: no colour of a document's own anywhere.
            for (const auto& [name, value] : paints(document))
                EXPECT_TRUE(value == "currentColor" || value == "none") << what << ": " << name << "=" << value;
            // These catch colours that the attribute search cannot see: hex and functional
            // notations, style attributes or elements, and references to gradients or patterns.
            for (std::string_view banned : {"#", "rgb(", "hsl(", "style", "url("})
                EXPECT_EQ(document.find(banned), std::string_view::npos) << what << " has " << banned;

            if (!title.empty()) {
                EXPECT_EQ(attribute(root, "viewBox"), "0 0 24 24") << what;
                EXPECT_EQ(attribute(root, "role"), "img") << what;
                EXPECT_NE(document.find("<title>" + std::string(title) + "</title>"), std::string_view::npos) << what;
                // A brand document names no paint at all, not even currentColor, so its colour
                // comes entirely from the tint given to the renderer.
                EXPECT_EQ(paints(document).size(), 0u) << what;
                // One document, the very same text, for all three weights.
                EXPECT_EQ(document.data(), icon_svg(icon, IconWeight::Regular).data()) << what;
            } else if (is_outline(icon)) {
                // Outline icons carry their paint on the root: the stroke takes the current colour
                // and the fill is off.
                EXPECT_EQ(attribute(root, "viewBox"), "0 0 256 256") << what;
                EXPECT_EQ(attribute(root, "stroke"), "currentColor") << what;
                EXPECT_EQ(attribute(root, "fill"), "none") << what;
                if (const auto width = attribute(root, "stroke-width")) stroke_widths.insert(*width);
            } else {
                EXPECT_EQ(attribute(root, "viewBox"), "0 0 256 256") << what;
                EXPECT_EQ(attribute(root, "fill"), "currentColor") << what;
            }

            // It parses, and tinted it is painted in the tint alone (red and black survive the
            // un-premultiplying exactly, even at the faintest edge).
            expect_only_tint(render_icon(document, 20, 0xff0000), 255, 0, 0, what);
        }
        if (!title.empty()) {
            ++brands;
        } else if (is_outline(icon)) {
            ++outlines;
            // Three distinct widths are needed: a weight that lacks the attribute or repeats
            // another's width leaves the set smaller.
            EXPECT_EQ(stroke_widths.size(), 3u) << icon_name(icon) << ": the weights differ in stroke width";
        } else {
            ++filled;
            EXPECT_NE(icon_svg(icon, IconWeight::Light), icon_svg(icon, IconWeight::Regular)) << icon_name(icon);
            EXPECT_NE(icon_svg(icon, IconWeight::Regular), icon_svg(icon, IconWeight::Fill)) << icon_name(icon);
        }
    }
    // The three groups add up to 107 + 14 + 5 = 126, the whole enumeration. An icon that is added
    // or moved to another group changes one of these numbers.
    EXPECT_EQ(filled, 107u);
    EXPECT_EQ(outlines, 14u);
    EXPECT_EQ(brands, 5u);
}

// The renderer lets a style sheet's fill win over the root's fill="none", so an outline
// whose elements only inherit "none" would be drawn filled once tinted.
TEST(IconDocuments, TintedOutlinesStayHollow) {
    struct Probe {
        Icon icon;
        std::uint32_t x, y;  // a point inside the outline, away from every stroke
    };
    // The points are in the units of the 256 by 256 view box. Rendering at side 256 makes one unit
    // one pixel, so they serve directly as pixel coordinates.
    const Probe probes[] = {
        {Icon::FilePdf, 72, 72},        {Icon::FileDoc, 72, 72},   {Icon::FileXls, 72, 72},   {Icon::FilePpt, 72, 72},
        {Icon::FileZip, 72, 72},        {Icon::FileImage, 72, 72}, {Icon::FileAudio, 72, 72}, {Icon::FileVideo, 72, 72},
        {Icon::FileCode, 72, 72},       {Icon::FileText, 72, 72},  {Icon::Eye, 52, 128},      {Icon::EyeSlash, 52, 128},
        {Icon::PencilSimple, 110, 140}, {Icon::Trash, 80, 136},
    };
    for (const Probe& probe : probes) {
        for (const IconWeight weight : kWeights) {
            const SvgRaster raster = render_icon(icon_svg(probe.icon, weight), 256, 0xff0000);
            // This has to be fatal, because the next line indexes the pixels and a failed render
            // gives none.
            ASSERT_EQ(raster.pixels.size(), 256u * 256u * 4u);
            // Reads the alpha byte of the probed pixel. For Eye at (52, 128) that is (128 * 256 +
            // 52) * 4 + 3 = 131283.
            EXPECT_EQ(raster.pixels[(probe.y * 256 + probe.x) * 4 + 3], 0) << icon_asset_path(probe.icon, weight);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Rasters

TEST(IconRasters, SideGrowsByTwentyPixelsPerStep) {
    IconRasterCache cache;
    // The last member of the key is the size step, and the side is 20 * (step + 1): step 0 gives
    // 20 pixels, step 2 gives 60 and step 255 gives 5120.
    const IconRasterKey small{Icon::Folder, IconWeight::Regular, 0, 0x000000, 0};
    const IconRasterKey large{Icon::Folder, IconWeight::Regular, 0, 0x000000, 2};
    const IconRasterKey keys[] = {small, large};
    ASSERT_TRUE(cache.rasterize(keys).has_value());
    const auto a = cache.find(small), b = cache.find(large);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, 20u);
    EXPECT_EQ(a->height, 20u);
    EXPECT_EQ(a->rgba.size(), 20u * 20u * 4u);
    EXPECT_EQ(b->width, 60u);
    EXPECT_EQ(b->height, 60u);
    EXPECT_EQ(b->rgba.size(), 60u * 60u * 4u);
    EXPECT_EQ(icon_raster_side(255), 5120u);
}

TEST(IconRasters, TintPaintsFilledOutlineAndBrandIconsAlike) {
    IconRasterCache cache;
    // One filled icon, one outline and two brands, because the three groups state their paint
    // differently in the SVG and must still come out in the same tint.
    for (const Icon icon : {Icon::Folder, Icon::Trash, Icon::DropboxLogo, Icon::OneDriveLogo}) {
        for (const IconWeight weight : kWeights) {
            const IconRasterKey key{icon, weight, 0, 0xff0000, 1};
            ASSERT_TRUE(cache.rasterize({&key, 1}).has_value());
            const auto raster = cache.find(key);
            ASSERT_TRUE(raster);
            // Wraps the cached pixels as a renderer result so that the same pixel check serves
            // both.
            expect_only_tint({raster->width, raster->height, SvgPixels::Rgba, raster->rgba}, 255, 0, 0,
                             icon_asset_path(icon, weight));
        }
    }
}

TEST(IconRasters, KeysShareRastersOnlyWhenWhole) {
    IconRasterCache cache;
    // The variant (third member) and the colour (fourth) are each changed alone below; the colour
    // differs by one in its blue byte.
    const IconRasterKey first{Icon::Gear, IconWeight::Fill, 1, 0x336699, 1};
    IconRasterKey other_variant = first;
    other_variant.variant = 2;
    IconRasterKey other_colour = first;
    other_colour.color = 0x336698;
    const IconRasterKey keys[] = {first, other_variant, first, other_colour};
    ASSERT_TRUE(cache.rasterize(keys).has_value());
    // Four keys were asked for, but the first appears twice, so three rasters are held.
    EXPECT_EQ(cache.size(), 3u);

    const auto a = cache.find(first), b = cache.find(other_variant);
    ASSERT_TRUE(a && b);
    // A different variant makes a separate raster even though the pixels are equal: the variant is
    // part of the key but does not change the drawing.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->rgba, b->rgba);

    // Asking again hands out the raster already made.
    ASSERT_TRUE(cache.rasterize({&first, 1}).has_value());
    EXPECT_EQ(cache.find(first).get(), a.get());
    EXPECT_EQ(cache.size(), 3u);
    // The final 2 is the size step and not the variant, so this key was never rasterized. find()
    // answers null for it instead of making the raster.
    EXPECT_EQ(cache.find({Icon::Gear, IconWeight::Fill, 1, 0x336699, 2}), nullptr);
}

// Stands in for the icon documents given to the cache. Gear gets a text that breaks off inside a
// path element, and the other icons keep their real documents.
std::string_view documents_with_a_broken_gear(Icon icon, IconWeight weight) {
    if (icon == Icon::Gear) return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 256 256\"><path";
    return icon_svg(icon, weight);
}

TEST(IconRasters, BrokenDocumentStopsTheListAndKeepsEarlierRasters) {
    IconRasterCache cache(documents_with_a_broken_gear);
    const IconRasterKey before{Icon::House, IconWeight::Regular, 0, 0x112233, 0};
    const IconRasterKey broken{Icon::Gear, IconWeight::Regular, 0, 0x112233, 0};
    const IconRasterKey after{Icon::Moon, IconWeight::Regular, 0, 0x112233, 0};
    // The order matters: the broken key sits in the middle, so the test can tell work done before
    // the failure from work never reached.
    const IconRasterKey keys[] = {before, broken, after};

    const auto result = cache.rasterize(keys);
    ASSERT_FALSE(result.has_value());
    const std::string_view prefix = "invalid icon SVG: ";
    EXPECT_TRUE(result.error().text.starts_with(prefix)) << result.error().text;
    // The text must be longer than the prefix alone, so an error that drops the reason also fails.
    EXPECT_GT(result.error().text.size(), prefix.size()) << "the renderer's own message follows";
    EXPECT_EQ(result.error().kind, ErrorKind::InvalidInput);

    EXPECT_NE(cache.find(before), nullptr);
    EXPECT_EQ(cache.find(broken), nullptr);
    // Moon has a sound document and is missing only because the list stopped at Gear.
    EXPECT_EQ(cache.find(after), nullptr);
    EXPECT_EQ(cache.size(), 1u);
}

TEST(IconRasters, DecodersThatCannotBeLoadedAreReportedAsSuchNotAsABrokenIcon) {
    // A renderer process that is already running has its decoders loaded, so new settings alone
    // would not bring about the failure. The short quiet time makes that process end, and the next
    // one starts with the absent library name.
    SvgRendererSettings absent;
    absent.quiet_time = std::chrono::milliseconds(1);
    absent.rsvg_library = "libquillon-absent-svg.so.0";
    configure_svg_renderer(absent);
    // The renderer already running ends within the quiet time; the next one lacks the decoders.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // Waits until no renderer process is reported, for a minute at most, so that a process that
    // never ends cannot hang the test.
    while (svg_renderer_process() != 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    IconRasterCache cache;
    const IconRasterKey key{Icon::House, IconWeight::Regular, 0, 0x112233, 0};
    const auto result = cache.rasterize({&key, 1});
    // Restores the default settings before the first assertion. A fatal failure returns at once
    // and would otherwise leave later tests with the absent library.
    configure_svg_renderer({});
    ASSERT_FALSE(result.has_value());
    // The text starts with the library's name and not with "invalid icon SVG: ", so a fault of the
    // machine is not blamed on the icon.
    EXPECT_TRUE(result.error().text.starts_with("libquillon-absent-svg.so.0 could not be loaded"))
        << result.error().text;
    EXPECT_EQ(cache.find(key), nullptr);

    // The same cache and key now succeed, which shows that the failure was not remembered in place
    // of a raster.
    ASSERT_TRUE(cache.rasterize({&key, 1}).has_value()) << "the decoders are found again";
    EXPECT_NE(cache.find(key), nullptr);
}

}  // namespace
