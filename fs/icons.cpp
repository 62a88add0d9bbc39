#include "fs/icons.h"

#include <algorithm>
#include <new>
#include <ranges>

#include <fmt/core.h>

#include "core/categories.h"
#include "core/svg.h"
#include "fs/icons_table.h"

namespace quillon::fs {
namespace {

constexpr std::string_view kIconNames[kIconCount] = {
    "Folder",
    "File",
    "Image",
    "HardDrive",
    "House",
    "ArrowLeft",
    "ArrowRight",
    "Stack",
    "SortAscending",
    "Terminal",
    "List",
    "SquaresFour",
    "Rows",
    "Moon",
    "Sun",
    "FilePdf",
    "FileDoc",
    "FileXls",
    "FilePpt",
    "FileZip",
    "FileImage",
    "FileAudio",
    "FileVideo",
    "FileCode",
    "FileText",
    "Eye",
    "EyeSlash",
    "PencilSimple",
    "Trash",
    "Copy",
    "GoogleDriveLogo",
    "DropboxLogo",
    "OneDriveLogo",
    "ICloudLogo",
    "BoxLogo",
    "Gear",
    "MagnifyingGlass",
    "Code",
    "FolderPlus",
    "CaretDown",
    "Check",
    "ArrowUp",
    "ArrowDown",
    "Desktop",
    "DownloadSimple",
    "AppWindow",
    "ArrowsOutSimple",
    "ArrowsInSimple",
    "Broadcast",
    "Network",
    "ClockCounterClockwise",
    "UsersThree",
    "Users",
    "ShareNetwork",
    "HardDrives",
    "Usb",
    "ClockClockwise",
    "Disc",
    "Eject",
    "X",
    "ArrowClockwise",
    "ArrowCounterClockwise",
    "SpinnerGap",
    "LockSimple",
    "TerminalWindow",
    "SdCard",
    "Columns",
    "Plus",
    "GitBranch",
    "Tray",
    "Info",
    "EyeClosed",
    "Keyboard",
    "Sparkle",
    "Brain",
    "Pause",
    "Play",
    "ArrowsLeftRight",
    "FileTxt",
    "FileMd",
    "FileCsv",
    "FileIni",
    "FileLock",
    "FileSql",
    "FileSvg",
    "FileHtml",
    "FileCss",
    "FileJs",
    "FileJsx",
    "FileTs",
    "FileTsx",
    "FilePy",
    "FileRs",
    "FileC",
    "FileCpp",
    "FileCSharp",
    "FileVue",
    "FilePng",
    "FileJpg",
    "BracketsCurly",
    "Scroll",
    "TextAa",
    "Database",
    "Key",
    "Certificate",
    "Calendar",
    "AddressBook",
    "BookOpen",
    "Cube",
    "Subtitles",
    "Package",
    "MicrosoftWordLogo",
    "MicrosoftExcelLogo",
    "MicrosoftPowerpointLogo",
    "MicrosoftOutlookLogo",
    "EnvelopeSimple",
    "Notebook",
    "Coffee",
    "GearSix",
    "LinkSimple",
    "TreeStructure",
    "PenNib",
    "FileWindows",
    "FileApple",
    "FileLinux",
    "FileAndroid",
};

constexpr std::string_view kWeightNames[kIconWeightCount] = {"Light", "Regular", "Fill"};

// Asset names, made from the icon names once at compile time.
struct AssetNames {
    static constexpr std::size_t kCapacity = 40;
    char text[kIconCount][kCapacity] = {};
    std::size_t size[kIconCount] = {};
};

constexpr std::string_view asset_name_exception(std::string_view name) {
    if (name == "GoogleDriveLogo") return "googledrive-logo";
    if (name == "OneDriveLogo") return "onedrive-logo";
    if (name == "ICloudLogo") return "icloud-logo";
    return {};
}

constexpr AssetNames make_asset_names() {
    // Written straight into the fixed buffers: a std::string here is not a constant
    // expression for every compiler the project builds with (clang with libstdc++ 12).
    AssetNames names;
    for (std::size_t i = 0; i < kIconCount; ++i) {
        std::size_t n = 0;
        const auto put = [&](char c) {
            if (n + 1 >= AssetNames::kCapacity) throw "asset name too long";
            names.text[i][n++] = c;
        };
        if (const std::string_view exception = asset_name_exception(kIconNames[i]); !exception.empty()) {
            for (const char c : exception) put(c);
        } else {
            for (const char c : kIconNames[i]) {
                if (c >= 'A' && c <= 'Z') {
                    if (n != 0) put('-');
                    put(static_cast<char>(c - 'A' + 'a'));
                } else {
                    put(c);
                }
            }
        }
        names.size[i] = n;
    }
    return names;
}

constexpr AssetNames kAssetNames = make_asset_names();

struct ExtensionIcon {
    std::string_view extension;  // lower case
    Icon icon;
};

constexpr ExtensionIcon kExtensionList[] = {
    {"bash", Icon::Terminal},
    {"command", Icon::Terminal},
    {"fish", Icon::Terminal},
    {"sh", Icon::Terminal},
    {"zsh", Icon::Terminal},
    {"pdf", Icon::FilePdf},
    {"odt", Icon::FileDoc},
    {"pages", Icon::FileDoc},
    {"rtf", Icon::FileDoc},
    {"wpd", Icon::FileDoc},
    {"numbers", Icon::FileXls},
    {"ods", Icon::FileXls},
    {"key", Icon::FilePpt},
    {"odp", Icon::FilePpt},
    {"bat", Icon::TerminalWindow},
    {"cmd", Icon::TerminalWindow},
    {"ps1", Icon::TerminalWindow},
    {"nfo", Icon::FileTxt},
    {"text", Icon::FileTxt},
    {"txt", Icon::FileTxt},
    {"adoc", Icon::FileMd},
    {"asciidoc", Icon::FileMd},
    {"markdown", Icon::FileMd},
    {"md", Icon::FileMd},
    {"mdown", Icon::FileMd},
    {"mdwn", Icon::FileMd},
    {"mdx", Icon::FileMd},
    {"mkd", Icon::FileMd},
    {"mkdn", Icon::FileMd},
    {"org", Icon::FileMd},
    {"qmd", Icon::FileMd},
    {"rmd", Icon::FileMd},
    {"rst", Icon::FileMd},
    {"textile", Icon::FileMd},
    {"wiki", Icon::FileMd},
    {"csv", Icon::FileCsv},
    {"tsv", Icon::FileCsv},
    {"cfg", Icon::FileIni},
    {"conf", Icon::FileIni},
    {"env", Icon::FileIni},
    {"ini", Icon::FileIni},
    {"plist", Icon::FileIni},
    {"properties", Icon::FileIni},
    {"toml", Icon::FileIni},
    {"yaml", Icon::FileIni},
    {"yml", Icon::FileIni},
    {"lock", Icon::FileLock},
    {"sql", Icon::FileSql},
    {"svg", Icon::FileSvg},
    {"svgz", Icon::FileSvg},
    {"htm", Icon::FileHtml},
    {"html", Icon::FileHtml},
    {"xhtml", Icon::FileHtml},
    {"css", Icon::FileCss},
    {"less", Icon::FileCss},
    {"sass", Icon::FileCss},
    {"scss", Icon::FileCss},
    {"cjs", Icon::FileJs},
    {"js", Icon::FileJs},
    {"mjs", Icon::FileJs},
    {"jsx", Icon::FileJsx},
    {"cts", Icon::FileTs},
    {"ts", Icon::FileTs},
    {"tsx", Icon::FileTsx},
    {"py", Icon::FilePy},
    {"pyi", Icon::FilePy},
    {"pyw", Icon::FilePy},
    {"rs", Icon::FileRs},
    {"c", Icon::FileC},
    {"h", Icon::FileC},
    {"c++", Icon::FileCpp},
    {"cc", Icon::FileCpp},
    {"cpp", Icon::FileCpp},
    {"cxx", Icon::FileCpp},
    {"hh", Icon::FileCpp},
    {"hpp", Icon::FileCpp},
    {"hxx", Icon::FileCpp},
    {"cs", Icon::FileCSharp},
    {"csx", Icon::FileCSharp},
    {"vue", Icon::FileVue},
    {"apng", Icon::FilePng},
    {"png", Icon::FilePng},
    {"jfif", Icon::FileJpg},
    {"jpe", Icon::FileJpg},
    {"jpeg", Icon::FileJpg},
    {"jpg", Icon::FileJpg},
    {"geojson", Icon::BracketsCurly},
    {"ipynb", Icon::BracketsCurly},
    {"json", Icon::BracketsCurly},
    {"json5", Icon::BracketsCurly},
    {"jsonc", Icon::BracketsCurly},
    {"jsonl", Icon::BracketsCurly},
    {"ndjson", Icon::BracketsCurly},
    {"log", Icon::Scroll},
    {"out", Icon::Scroll},
    {"accdb", Icon::Database},
    {"db", Icon::Database},
    {"db3", Icon::Database},
    {"mdb", Icon::Database},
    {"realm", Icon::Database},
    {"sqlite", Icon::Database},
    {"sqlite3", Icon::Database},
    {"asc", Icon::Key},
    {"gpg", Icon::Key},
    {"p12", Icon::Key},
    {"pem", Icon::Key},
    {"pfx", Icon::Key},
    {"ppk", Icon::Key},
    {"pub", Icon::Key},
    {"cer", Icon::Certificate},
    {"crt", Icon::Certificate},
    {"csr", Icon::Certificate},
    {"der", Icon::Certificate},
    {"ical", Icon::Calendar},
    {"ics", Icon::Calendar},
    {"ifb", Icon::Calendar},
    {"vcard", Icon::AddressBook},
    {"vcf", Icon::AddressBook},
    {"azw", Icon::BookOpen},
    {"azw3", Icon::BookOpen},
    {"djvu", Icon::BookOpen},
    {"epub", Icon::BookOpen},
    {"fb2", Icon::BookOpen},
    {"mobi", Icon::BookOpen},
    {"3mf", Icon::Cube},
    {"blend", Icon::Cube},
    {"dae", Icon::Cube},
    {"fbx", Icon::Cube},
    {"glb", Icon::Cube},
    {"gltf", Icon::Cube},
    {"obj", Icon::Cube},
    {"stl", Icon::Cube},
    {"usdz", Icon::Cube},
    {"ass", Icon::Subtitles},
    {"sbv", Icon::Subtitles},
    {"srt", Icon::Subtitles},
    {"ssa", Icon::Subtitles},
    {"sub", Icon::Subtitles},
    {"vtt", Icon::Subtitles},
    {"doc", Icon::MicrosoftWordLogo},
    {"docm", Icon::MicrosoftWordLogo},
    {"docx", Icon::MicrosoftWordLogo},
    {"dot", Icon::MicrosoftWordLogo},
    {"dotm", Icon::MicrosoftWordLogo},
    {"dotx", Icon::MicrosoftWordLogo},
    {"xlam", Icon::MicrosoftExcelLogo},
    {"xls", Icon::MicrosoftExcelLogo},
    {"xlsb", Icon::MicrosoftExcelLogo},
    {"xlsm", Icon::MicrosoftExcelLogo},
    {"xlsx", Icon::MicrosoftExcelLogo},
    {"xlt", Icon::MicrosoftExcelLogo},
    {"xltm", Icon::MicrosoftExcelLogo},
    {"xltx", Icon::MicrosoftExcelLogo},
    {"pot", Icon::MicrosoftPowerpointLogo},
    {"potm", Icon::MicrosoftPowerpointLogo},
    {"potx", Icon::MicrosoftPowerpointLogo},
    {"ppam", Icon::MicrosoftPowerpointLogo},
    {"pps", Icon::MicrosoftPowerpointLogo},
    {"ppsm", Icon::MicrosoftPowerpointLogo},
    {"ppsx", Icon::MicrosoftPowerpointLogo},
    {"ppt", Icon::MicrosoftPowerpointLogo},
    {"pptm", Icon::MicrosoftPowerpointLogo},
    {"pptx", Icon::MicrosoftPowerpointLogo},
    {"msg", Icon::MicrosoftOutlookLogo},
    {"ost", Icon::MicrosoftOutlookLogo},
    {"pst", Icon::MicrosoftOutlookLogo},
    {"eml", Icon::EnvelopeSimple},
    {"emlx", Icon::EnvelopeSimple},
    {"mbox", Icon::EnvelopeSimple},
    {"one", Icon::Notebook},
    {"onetoc2", Icon::Notebook},
    {"ear", Icon::Coffee},
    {"jar", Icon::Coffee},
    {"war", Icon::Coffee},
    {"dll", Icon::GearSix},
    {"dylib", Icon::GearSix},
    {"so", Icon::GearSix},
    {"sys", Icon::GearSix},
    {"desktop", Icon::LinkSimple},
    {"lnk", Icon::LinkSimple},
    {"url", Icon::LinkSimple},
    {"webloc", Icon::LinkSimple},
    {"vsd", Icon::TreeStructure},
    {"vsdm", Icon::TreeStructure},
    {"vsdx", Icon::TreeStructure},
    {"vssx", Icon::TreeStructure},
    {"vstx", Icon::TreeStructure},
    {"appx", Icon::FileWindows},
    {"exe", Icon::FileWindows},
    {"msi", Icon::FileWindows},
    {"msix", Icon::FileWindows},
    {"dmg", Icon::FileApple},
    {"ipa", Icon::FileApple},
    {"mpkg", Icon::FileApple},
    {"pkg", Icon::FileApple},
    {"xip", Icon::FileApple},
    {"appimage", Icon::FileLinux},
    {"deb", Icon::FileLinux},
    {"flatpak", Icon::FileLinux},
    {"rpm", Icon::FileLinux},
    {"run", Icon::FileLinux},
    {"aab", Icon::FileAndroid},
    {"apk", Icon::FileAndroid},
};

constexpr std::size_t kLongestExtension = 10;

constexpr auto kExtensionIcons = [] {
    std::array<ExtensionIcon, std::size(kExtensionList)> table{};
    std::ranges::copy(kExtensionList, table.begin());
    std::ranges::sort(table, {}, &ExtensionIcon::extension);
    return table;
}();

static_assert(std::ranges::adjacent_find(kExtensionIcons, {}, &ExtensionIcon::extension) == kExtensionIcons.end(),
              "an extension is listed twice");
static_assert(std::ranges::all_of(kExtensionIcons,
                                  [](const ExtensionIcon& entry) {
                                      return entry.extension.size() <= kLongestExtension;
                                  }),
              "a longer extension would be skipped before the lookup");

// Names without an extension whose icon is fixed, compared exactly (case included).
constexpr std::string_view kSettingsFileNames[] = {
    ".env",        ".npmrc",      ".nvmrc",        ".zshrc",        ".vimrc",        ".bashrc",
    ".profile",    ".inputrc",    ".eslintrc",     ".zprofile",     ".gitconfig",    ".gitignore",
    ".gitmodules", ".prettierrc", ".editorconfig", ".dockerignore", ".bash_profile", ".gitattributes",
};
constexpr std::string_view kPlainTextFileNames[] = {"README",  "NOTICE",  "LICENSE",  "LICENCE",
                                                    "COPYING", "AUTHORS", "CHANGELOG"};

// The table's keys are ASCII, so an extension that is not valid UTF-8 never matches.
std::optional<Icon> icon_of_extension(std::string_view extension) {
    if (extension.empty() || extension.size() > kLongestExtension) return std::nullopt;
    char folded[kLongestExtension];
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = extension[i];
        folded[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view key(folded, extension.size());
    const auto found = std::ranges::lower_bound(kExtensionIcons, key, {}, &ExtensionIcon::extension);
    if (found == kExtensionIcons.end() || found->extension != key) return std::nullopt;
    return found->icon;
}

std::optional<Icon> icon_of_exact_name(std::string_view name) {
    if (std::ranges::find(kSettingsFileNames, name) != std::end(kSettingsFileNames)) return Icon::FileIni;
    if (std::ranges::find(kPlainTextFileNames, name) != std::end(kPlainTextFileNames)) return Icon::FileTxt;
    return std::nullopt;
}

Icon icon_of_category(FileCategory category) {
    switch (category) {
        case FileCategory::folder:
        case FileCategory::application:
            return Icon::Folder;
        case FileCategory::document:
            return Icon::FileText;
        case FileCategory::image:
            return Icon::FileImage;
        case FileCategory::video:
            return Icon::FileVideo;
        case FileCategory::audio:
            return Icon::FileAudio;
        case FileCategory::code:
            return Icon::FileCode;
        case FileCategory::archive:
            return Icon::FileZip;
        case FileCategory::disk_image:
            return Icon::Disc;
        case FileCategory::font:
            return Icon::TextAa;
        case FileCategory::web:
            return Icon::FileHtml;
        case FileCategory::model_3d:
            return Icon::Cube;
        case FileCategory::design:
            return Icon::PenNib;
        case FileCategory::data:
            return Icon::Database;
        case FileCategory::subtitle:
            return Icon::Subtitles;
        case FileCategory::certificate:
            return Icon::Certificate;
        case FileCategory::other:
            break;
    }
    return Icon::File;
}

std::size_t index_of(Icon icon) {
    const auto index = static_cast<std::size_t>(icon);
    return index < kIconCount ? index : static_cast<std::size_t>(Icon::File);
}

std::size_t index_of(IconWeight weight) {
    const auto index = static_cast<std::size_t>(weight);
    return index < kIconWeightCount ? index : static_cast<std::size_t>(IconWeight::Regular);
}

}  // namespace

std::string_view icon_name(Icon icon) {
    return kIconNames[index_of(icon)];
}

std::string_view icon_weight_name(IconWeight weight) {
    return kWeightNames[index_of(weight)];
}

std::string_view icon_asset_name(Icon icon) {
    const std::size_t index = index_of(icon);
    return {kAssetNames.text[index], kAssetNames.size[index]};
}

std::string icon_asset_path(Icon icon, IconWeight weight) {
    return fmt::format("icons/{}-{}.svg", icon_name(icon), icon_weight_name(weight));
}

std::string_view icon_svg(Icon icon, IconWeight weight) {
    return icons_table::rows[index_of(icon)].documents[index_of(weight)];
}

Icon icon_for_path(std::string_view name, EntryKind kind) {
    if (kind == EntryKind::directory) return Icon::Folder;
    const std::string_view component = name_component(name);
    if (const auto extension = name_extension(component)) {
        if (const auto icon = icon_of_extension(*extension)) return *icon;
    } else if (const auto icon = icon_of_exact_name(component)) {
        return *icon;
    }
    return icon_of_category(category_of(component, kind));
}

std::optional<Icon> workspace_icon_from_asset_name(std::string_view asset_name) {
    for (const Icon icon : kWorkspaceIcons)
        if (icon_asset_name(icon) == asset_name) return icon;
    return std::nullopt;
}

std::string_view icon_artwork_notice() {
    return icons_table::artwork_notice;
}

std::size_t IconRasterKeyHash::operator()(const IconRasterKey& key) const noexcept {
    const std::uint64_t packed = static_cast<std::uint64_t>(key.icon) | static_cast<std::uint64_t>(key.weight) << 8 |
                                 static_cast<std::uint64_t>(key.variant) << 16 |
                                 static_cast<std::uint64_t>(key.size_step) << 24 |
                                 static_cast<std::uint64_t>(key.color) << 32;
    // The fields fill one word; a 64-bit finaliser spreads them over the buckets.
    std::uint64_t mixed = packed ^ (packed >> 30);
    mixed *= 0xbf58476d1ce4e5b9ull;
    mixed ^= mixed >> 27;
    mixed *= 0x94d049bb133111ebull;
    return static_cast<std::size_t>(mixed ^ (mixed >> 31));
}

std::expected<void, SystemError> IconRasterCache::rasterize(std::span<const IconRasterKey> keys) {
    for (const IconRasterKey& key : keys) {
        if (rasters_.contains(key)) continue;
        const std::uint32_t side = icon_raster_side(key.size_step);
        auto rendered = render_svg({documents_(key.icon, key.weight), key.color & 0xffffffu, side, side});
        if (!rendered) {
            if (rendered.error().kind == SvgErrorKind::AllocationFailed)
                return std::unexpected(SystemError::make(ErrorKind::Other, "icon pixel allocation failed"));
            if (rendered.error().kind == SvgErrorKind::Unavailable)
                return std::unexpected(SystemError::make(ErrorKind::Other, rendered.error().message));
            return std::unexpected(SystemError::make(ErrorKind::InvalidInput,
                                                     fmt::format("invalid icon SVG: {}", rendered.error().message)));
        }
        try {
            auto raster = std::make_shared<IconRaster>();
            raster->width = rendered->width;
            raster->height = rendered->height;
            raster->rgba = std::move(rendered->pixels);
            rasters_.insert_or_assign(key, std::move(raster));
        } catch (const std::bad_alloc&) {
            return std::unexpected(SystemError::make(ErrorKind::Other, "icon pixel allocation failed"));
        }
    }
    return {};
}

std::shared_ptr<const IconRaster> IconRasterCache::find(const IconRasterKey& key) const {
    const auto found = rasters_.find(key);
    return found == rasters_.end() ? nullptr : found->second;
}

}  // namespace quillon::fs
