#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/browse/browse_host.h"
#include "app/browse/info_facts.h"
#include "core/entry.h"
#include "fs/network_mount.h"
#include "uikit/fwd.h"

// What the quick view shows of an item, as its loader fills it and its cards read it.
namespace quillon::app::browse {

// How many of a folder's children its card lists.
inline constexpr std::size_t kPeekChildLimit = 5;

// One child of a peeked folder.
struct PeekChild {
    std::string name;  // the file name's bytes, as stored
    bool is_file = false;
    bool operator==(const PeekChild&) const = default;
};

// How far the size of a peeked folder's contents is known.
enum class PeekSizeState : std::uint8_t {
    exact = 0,
    at_least = 1,  // still counting: the size is a lower bound
    pending = 2,   // not counted yet
};

// A folder shown in the quick view. The loader starts with the size pending and refines
// size and state while the same folder is shown; a folder that cannot be listed has no
// children and a total of 0.
struct FolderPeek {
    std::vector<PeekChild> children;   // the first entries, folders first, at most kPeekChildLimit
    std::uint64_t total = 0;           // how many entries the folder holds
    std::optional<FileTime> modified;  // none when it could not be read
    std::uint64_t size = 0;            // bytes of the contents, as far as known
    PeekSizeState size_state = PeekSizeState::pending;
    bool operator==(const FolderPeek&) const = default;
};

// One info field of a peeked file: `key` names its label in the catalogue's [edit_info]
// section ("title", "artist", "date_taken", ...).
struct PeekMetadataEntry {
    std::string key;
    std::string value;
    bool operator==(const PeekMetadataEntry&) const = default;
};

// A picture's own size in pixels, before any scaling.
struct PeekPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PeekPixels&) const = default;
};

// An item that is not a folder, as the file peek shows it: its facts, its info fields in
// the order the loader found them, and for pictures a decoded thumbnail and the size.
struct PeekFacts {
    InfoFacts info;
    std::vector<PeekMetadataEntry> metadata;
    std::shared_ptr<const uikit::Image> thumbnail;  // none: the kind tile stands in
    std::optional<PeekPixels> pixels;
};

// What the quick view's loader made of the shown item.
struct QuickViewLoading {};  // nothing loaded yet
struct QuickViewPicture {
    std::shared_ptr<const uikit::Image> image;
};
struct QuickViewText {
    std::string text;  // the start of the file
};
struct QuickViewPlain {};  // no preview: icon, kind and size
using QuickViewContent =
    std::variant<QuickViewLoading, QuickViewPicture, QuickViewText, QuickViewPlain, FolderPeek, PeekFacts>;

// ---- The loader. It runs on the background executor and touches no window state; the
// window's quick view record is filled on the main thread by the updates below, each of
// which drops a result whose item the view no longer shows.

// How much of a file the text preview reads.
inline constexpr std::size_t kQuickViewTextBytes = 65'536;
// The largest picture file read whole for the plain view, and for the detailed one.
inline constexpr std::uint64_t kPlainPictureBytes = 41'943'040;
inline constexpr std::uint64_t kDetailedPictureBytes = 12'582'912;
// The side of the square an SVG picture is drawn to fit.
inline constexpr std::int32_t kSvgPictureSide = 1024;

// The picture formats the quick view draws, known by the name's extension.
enum class ViewableFormat : std::uint8_t { Png, Jpeg, Webp, Gif, Svg, Bmp, Tiff };

// The format of the last component's extension, its ASCII letters lower-cased; none for
// other extensions, one that is not UTF-8, ".." and a name whose only dot comes first.
std::optional<ViewableFormat> viewable_picture_format(const std::filesystem::path& path);

// A picture file as the quick view reads it: the size its header declares, and the
// picture to draw when it was asked for and may be decoded.
struct PictureFile {
    std::optional<PeekPixels> pixels;           // none: no readable header
    std::shared_ptr<const uikit::Image> image;  // none: not asked for, unreadable or refused
};

// Reads the header of the picture at `path`, `file_size` bytes long. When `format` is
// given and the file holds at most `max_bytes`, the whole file becomes the picture to
// draw, unless its header does not read or declares more than kMaxDecodedPixels: such a
// picture is never handed on to be decoded. An SVG is drawn here to fit kSvgPictureSide.
PictureFile decode_image_file(const std::filesystem::path& path, std::optional<ViewableFormat> format,
                              std::uint64_t file_size, std::uint64_t max_bytes);

// A loader's result: what to show, and the item's size for the plain placeholder.
struct QuickViewResult {
    QuickViewContent content;
    std::optional<std::uint64_t> size;
};

// Loads the item for the plain view (a picture, the start of a text or the placeholder)
// or the detailed one (its facts). Folders give their peek in both. None only in the
// detailed view, when the item is gone (neither it nor a link by its name is there).
std::optional<QuickViewResult> load_quick_view(const std::filesystem::path& path, bool detailed);

// The peek of the folder at `path`: its visible children counted, folders first then in
// natural name order, the first kPeekChildLimit kept; none and 0 when it cannot be listed.
// The size is still to be counted.
FolderPeek list_folder_peek(const std::filesystem::path& path, std::optional<FileTime> modified);

// Counts everything below the folder at `path`, within the walk's time budget on `clock`.
ContentsSummary count_peek_contents(const std::filesystem::path& path);
ContentsSummary count_peek_contents(const std::filesystem::path& path, const fs::MonotonicClock& clock);

// Opens the quick view on `path`, plain or `detailed`, and starts its load. A plain
// request for the item already shown changes nothing, nor does a detailed one while the
// item is shown or loading in detail; a detailed request on a plainly shown item reloads it.
void open_quick_view(BrowseHost& host, const std::filesystem::path& path, bool detailed);

// The load's hand-backs. Each acts only while the view shows `path`: stores the result
// in the record (answering whether it did), stores a folder's counted size while it still
// shows the peek, or, the window's step, closes the view saying the item is no longer there.
bool store_quick_view(BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx, const std::filesystem::path& path,
                      QuickViewResult result);
void store_quick_view_total(BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx, const std::filesystem::path& path,
                            const ContentsSummary& total);
void quick_view_gone(BrowseHost& host, const std::filesystem::path& path);

}  // namespace quillon::app::browse
