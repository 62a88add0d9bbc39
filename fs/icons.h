#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/entry.h"
#include "core/sys/system_error.h"

// The program's one set of pictograms: their names, their SVG documents, the icon of a
// file, and tinted raster copies of the documents.
namespace quillon::fs {

// Every pictogram the program draws. The value is stored (one byte); the name is used as
// written in asset paths ("icons/HardDrive-Regular.svg").
enum class Icon : std::uint8_t {
    Folder,
    File,
    Image,
    HardDrive,
    House,
    ArrowLeft,
    ArrowRight,
    Stack,
    SortAscending,
    Terminal,
    List,
    SquaresFour,
    Rows,
    Moon,
    Sun,
    FilePdf,
    FileDoc,
    FileXls,
    FilePpt,
    FileZip,
    FileImage,
    FileAudio,
    FileVideo,
    FileCode,
    FileText,
    Eye,
    EyeSlash,
    PencilSimple,
    Trash,
    Copy,
    GoogleDriveLogo,
    DropboxLogo,
    OneDriveLogo,
    ICloudLogo,
    BoxLogo,
    Gear,
    MagnifyingGlass,
    Code,
    FolderPlus,
    CaretDown,
    Check,
    ArrowUp,
    ArrowDown,
    Desktop,
    DownloadSimple,
    AppWindow,
    ArrowsOutSimple,
    ArrowsInSimple,
    Broadcast,
    Network,
    ClockCounterClockwise,
    UsersThree,
    Users,
    ShareNetwork,
    HardDrives,
    Usb,
    ClockClockwise,
    Disc,
    Eject,
    X,
    ArrowClockwise,
    ArrowCounterClockwise,
    SpinnerGap,
    LockSimple,
    TerminalWindow,
    SdCard,
    Columns,
    Plus,
    GitBranch,
    Tray,
    Info,
    EyeClosed,
    Keyboard,
    Sparkle,
    Brain,
    Pause,
    Play,
    ArrowsLeftRight,
    FileTxt,
    FileMd,
    FileCsv,
    FileIni,
    FileLock,
    FileSql,
    FileSvg,
    FileHtml,
    FileCss,
    FileJs,
    FileJsx,
    FileTs,
    FileTsx,
    FilePy,
    FileRs,
    FileC,
    FileCpp,
    FileCSharp,
    FileVue,
    FilePng,
    FileJpg,
    BracketsCurly,
    Scroll,
    TextAa,
    Database,
    Key,
    Certificate,
    Calendar,
    AddressBook,
    BookOpen,
    Cube,
    Subtitles,
    Package,
    MicrosoftWordLogo,
    MicrosoftExcelLogo,
    MicrosoftPowerpointLogo,
    MicrosoftOutlookLogo,
    EnvelopeSimple,
    Notebook,
    Coffee,
    GearSix,
    LinkSimple,
    TreeStructure,
    PenNib,
    FileWindows,
    FileApple,
    FileLinux,
    FileAndroid,
};

inline constexpr std::size_t kIconCount = 126;

// The drawing of an icon: thin, regular or solid. Stored as one byte.
enum class IconWeight : std::uint8_t { Light = 0, Regular = 1, Fill = 2 };

inline constexpr std::size_t kIconWeightCount = 3;

// The icon's name as written in the enumeration ("HardDrive").
std::string_view icon_name(Icon icon);

// "Light", "Regular" or "Fill".
std::string_view icon_weight_name(IconWeight weight);

// The stored, lower-case name: words split before capitals and joined with "-"
// ("hard-drive", "file-c-sharp"), except "googledrive-logo", "onedrive-logo" and
// "icloud-logo". Workspaces keep their icon under this name.
std::string_view icon_asset_name(Icon icon);

// The icon's path among the UI's assets, "icons/{name}-{weight}.svg".
std::string icon_asset_path(Icon icon, IconWeight weight);

// The icon's SVG document, carried in the program as UTF-8 text. Every icon is painted
// in one colour only (currentColor, or no colour at all for the brand marks), so it is
// tinted by setting that colour. Brand marks have one document for all three weights.
std::string_view icon_svg(Icon icon, IconWeight weight);

// The icon of a folder item from its name and kind: folders are `Folder`; files by a
// table of extensions (ASCII case folded), then a few exact names (".gitignore",
// "README"), then by their category. A path may be given: only its last component
// counts. Never fails: `File` at worst.
Icon icon_for_path(std::string_view name, EntryKind kind);

// The icons a workspace may carry, in the order they are offered.
inline constexpr std::array<Icon, 28> kWorkspaceIcons = {
    Icon::Stack,  Icon::Folder,     Icon::House,     Icon::Notebook, Icon::BookOpen,       Icon::Calendar,
    Icon::Code,   Icon::Terminal,   Icon::GitBranch, Icon::Cube,     Icon::Package,        Icon::Database,
    Icon::Image,  Icon::FileAudio,  Icon::FileVideo, Icon::FilePdf,  Icon::FileText,       Icon::EnvelopeSimple,
    Icon::Coffee, Icon::PenNib,     Icon::Users,     Icon::Desktop,  Icon::DownloadSimple, Icon::Tray,
    Icon::Key,    Icon::LockSimple, Icon::Network,   Icon::Disc,
};

// A workspace's stored icon name read back: the icon when the name is the asset name of
// one of the workspace icons, otherwise none.
std::optional<Icon> workspace_icon_from_asset_name(std::string_view asset_name);

// Whose artwork the icons are and under which licences, for the program's notices.
std::string_view icon_artwork_notice();

// What a tinted raster copy of an icon is made for.
struct IconRasterKey {
    Icon icon = Icon::File;
    IconWeight weight = IconWeight::Regular;
    std::uint8_t variant = 0;  // the caller's own distinction; does not change the drawing
    std::uint32_t color = 0;   // the tint, 0xRRGGBB in the low 24 bits
    std::uint8_t size_step = 0;

    bool operator==(const IconRasterKey&) const = default;
};

struct IconRasterKeyHash {
    std::size_t operator()(const IconRasterKey& key) const noexcept;
};

// The side of a raster in pixels: 20 × (size_step + 1).
constexpr std::uint32_t icon_raster_side(std::uint8_t size_step) {
    return 20u * (static_cast<std::uint32_t>(size_step) + 1u);
}

// A square tinted copy of an icon: straight-alpha RGBA bytes, rows top-down, no padding.
struct IconRaster {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// Where the raster cache takes the documents from: `icon_svg`, or a test's own.
using IconDocumentSource = std::string_view (*)(Icon, IconWeight);

// The rasters made so far, each shared read-only, keyed by the whole key (so the same
// icon in another colour, weight, size or variant is another raster). Not thread-safe:
// one owner fills and reads it.
class IconRasterCache {
public:
    IconRasterCache() = default;
    explicit IconRasterCache(IconDocumentSource documents) : documents_(documents) {}

    // Makes the raster of every key not yet held, in order. Stops at the first document
    // the renderer refuses ("invalid icon SVG: {renderer's message}") or pixel buffer
    // that cannot be had ("icon pixel allocation failed"); the rasters made before it
    // stay and the keys after it are not rendered.
    std::expected<void, SystemError> rasterize(std::span<const IconRasterKey> keys);

    // The raster made for the key, if any.
    std::shared_ptr<const IconRaster> find(const IconRasterKey& key) const;

    std::size_t size() const { return rasters_.size(); }

private:
    IconDocumentSource documents_ = icon_svg;
    std::unordered_map<IconRasterKey, std::shared_ptr<const IconRaster>, IconRasterKeyHash> rasters_;
};

}  // namespace quillon::fs
