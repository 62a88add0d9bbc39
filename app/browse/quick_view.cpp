/*
 * Loads what the quick view shows for a file or folder and keeps the result in the window's
 * record. open_quick_view resets the record to a loading state and starts a task, which reads the
 * disk on the background executor and hands the result back through the link. Nothing cancels a
 * load, so a result is stored only while the record still shows the path it was made for. Folders
 * take a second pass: the listing is stored first with its size pending, then the counted total is
 * filled in.
 */
#include "app/browse/quick_view.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "app/browse/browse_events.h"
#include "app/browse/browse_record.h"
#include "app/settings/copy.h"
#include "core/log.h"
#include "core/ordering.h"
#include "core/path.h"
#include "core/svg.h"
#include "core/sys/read_file.h"
#include "core/sys/unique_fd.h"
#include "core/utf8.h"
#include "fs/dir_fd.h"
#include "tools/facts.h"
#include "tools/info.h"
#include "tools/meta.h"
#include "tools/picture.h"
#include "uikit/app.h"
#include "uikit/assets/assets.h"

namespace quillon::app::browse {

namespace stdfs = std::filesystem;

namespace {

constexpr std::string_view kLog = "quillon::quick_view";

// How much of a picture that is not read whole is read for its header: far more than the
// metadata blocks that may come before a JPEG's frame header.
constexpr std::size_t kHeaderBytes = std::size_t{1} << 20;

std::optional<FileTime> modified_of(const struct stat& st) {
    return FileTime::from_parts(st.st_mtim.tv_sec, static_cast<std::uint64_t>(st.st_mtim.tv_nsec));
}

// At most `limit` bytes from the start of the file. Opened without blocking, so a pipe
// with no writer or a device answers at once; only regular files are read.
std::optional<std::string> read_head(const stdfs::path& path, std::size_t limit) {
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) return std::nullopt;
    // Checks the descriptor already open, not the path again, so the file tested is the file read
    // even if the name is replaced in between.
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    std::string bytes(limit, '\0');
    std::size_t filled = 0;
    // One read may return less than asked: with a limit of 10, reads of 4 and then 6 bytes fill
    // it. A return of 0 is the end of the file, and the buffer is then cut to what arrived.
    while (filled < limit) {
        const ssize_t got = ::read(file.get(), bytes.data() + filled, limit - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

// The text of the first bytes: all of them when they are UTF-8, the valid part when only
// a character cut off at the very end is incomplete; none for any other bytes or a NUL.
std::optional<std::string> text_of(std::string bytes) {
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const DecodedChar c = decode_utf8(bytes, pos);
        if (c.valid) {
            pos += c.length;
            continue;
        }
        // The bytes E2 82 at the end are the start of a three-byte character: rest is 2, the
        // decoder covers both, and the text is kept up to them. A lone FF also covers its rest but
        // is no lead byte, so the whole content counts as not text.
        const std::size_t rest = bytes.size() - pos;
        const auto lead = static_cast<unsigned char>(bytes[pos]);
        // A valid start cut short covers the whole rest as one maximal subpart.
        const bool cut_short = rest < 4 && c.length == rest && lead >= 0xC2 && lead <= 0xF4;
        if (!cut_short) return std::nullopt;
        bytes.resize(pos);
        break;
    }
    return bytes;
}

// Draws the SVG at a fixed scale: the longer side of its box becomes kSvgPictureSide and the other
// keeps the proportion, so a 200 by 100 box comes out half as high as wide. The positive-size test
// comes first because the scale divides by the longer side.
std::shared_ptr<const uikit::Image> svg_picture(std::string_view document) {
    const std::optional<SvgBox> box = svg_document_box(document);
    if (!box || box->width <= 0 || box->height <= 0) return nullptr;
    const double scale = kSvgPictureSide / std::max(box->width, box->height);
    // Adding 0.5 rounds to the nearest pixel; the lower bound of 1 keeps a very thin drawing from
    // getting a side of zero.
    const uikit::Size<std::int32_t> size{std::max(1, static_cast<std::int32_t>(box->width * scale + 0.5)),
                                         std::max(1, static_cast<std::int32_t>(box->height * scale + 0.5))};
    auto image =
        uikit::svg_image(std::span(reinterpret_cast<const std::uint8_t*>(document.data()), document.size()), size);
    if (!image) return nullptr;
    return std::move(*image);
}

std::optional<PeekPixels> pixels_of(std::string_view bytes) {
    const auto size = tools::picture_size(bytes);
    if (!size) return std::nullopt;
    return PeekPixels{static_cast<std::uint32_t>(size->width), static_cast<std::uint32_t>(size->height)};
}

bool is_folder_child(const PeekChild& child) {
    return !child.is_file;
}

// Tries folder, picture, text and then the plain form, and always gives a result: a path that
// cannot be examined is plain without a size.
QuickViewResult plain_view(const stdfs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {QuickViewPlain{}, std::nullopt};
    if (S_ISDIR(st.st_mode)) return {list_folder_peek(path, modified_of(st)), std::nullopt};

    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (S_ISREG(st.st_mode)) {
        const std::optional<ViewableFormat> format = viewable_picture_format(path);
        // A picture too large or not decodable falls through to the text attempt, so an SVG that
        // cannot be drawn may show its source.
        if (format && size <= kPlainPictureBytes) {
            PictureFile picture = decode_image_file(path, format, size, kPlainPictureBytes);
            if (picture.image) return {QuickViewPicture{std::move(picture.image)}, size};
        }
    }
    // Pipes and devices get here too; read_head refuses them, which leaves the plain form.
    std::optional<std::string> head = read_head(path, kQuickViewTextBytes);
    if (!head) return {QuickViewPlain{}, size};
    std::optional<std::string> text = text_of(std::move(*head));
    if (!text) return {QuickViewPlain{}, size};
    return {QuickViewText{std::move(*text)}, size};
}

std::vector<PeekMetadataEntry> metadata_of(const stdfs::path& path) {
    const std::optional<tools::InfoKind> kind = tools::info_kind_of(path);
    if (!kind) return {};
    const auto info = tools::read_file_info(path);
    if (!info) return {};
    const auto& values = info->fields;
    std::vector<PeekMetadataEntry> out;
    for (tools::InfoFact& fact : tools::metadata_facts(tools::fields_of_kind(*kind), values))
        out.push_back({std::string(fact.key), std::move(fact.value)});
    return out;
}

// None only when neither the target nor the link itself can be examined. The lstat fallback lets a
// dangling link still show its own facts.
std::optional<QuickViewResult> detailed_view(const stdfs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && ::lstat(path.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return QuickViewResult{list_folder_peek(path, modified_of(st)), std::nullopt};

    PeekFacts peek;
    peek.info = file_times(path);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::optional<ViewableFormat> format = viewable_picture_format(path);
    // Without a format decode_image_file only tries the header, and read_head turns away anything
    // but a regular file.
    if (peek.info.is_dir || !S_ISREG(st.st_mode)) format.reset();
    PictureFile picture = decode_image_file(path, format, size, kDetailedPictureBytes);
    peek.pixels = picture.pixels;
    peek.thumbnail = std::move(picture.image);
    peek.metadata = metadata_of(path);
    return QuickViewResult{std::move(peek), size};
}

// The test for a stale result: false when no view is open or when it has moved to another item.
bool shows(const BrowseRecord& record, const stdfs::path& path) {
    return record.quick_view.path && same_path(*record.quick_view.path, path);
}

bool shows(BrowseHost& host, const stdfs::path& path) {
    return shows(host.record(), path);
}

// The path is taken by value because the coroutine outlives the call that started it.
uikit::Task<void> load_quick_view_task(BrowseLink link, stdfs::path path, bool detailed) {
    // Made outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto load = link.app().background().spawn([path, detailed] { return load_quick_view(path, detailed); });
    std::optional<QuickViewResult> result = co_await std::move(load);
    if (!result) {
        // Closing the view and the result line are the window's.
        (void)link.update([&](BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx) {
            if (shows(record, path)) cx.emit(BrowseEvent{browse_event::QuickViewGone{path}});
        });
        co_return;
    }
    // Noted now, since the content is moved into the record below.
    const bool folder = std::holds_alternative<FolderPeek>(result->content);
    bool stored = false;
    (void)link.update([&](BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx) {
        // A request of the other form for the same item came later: its load holds.
        if (shows(record, path) && record.quick_view.detailed != detailed) return;
        // Stays false when the update does not run or the view has moved on, and then no folder is
        // counted for nobody.
        stored = store_quick_view(record, cx, path, std::move(*result));
    });
    if (!stored || !folder) co_return;

    // Counting walks the contents and can take long, so it runs after the listing is already on
    // show.
    auto count = link.app().background().spawn([path] { return count_peek_contents(path); });
    const ContentsSummary total = co_await std::move(count);
    (void)link.update(
        [&](BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx) { store_quick_view_total(record, cx, path, total); });
}

}  // namespace

// Judges by the name alone, without opening the file: "photo.JPG" is Jpeg, while ".png" is a
// hidden file without an extension and gives none.
std::optional<ViewableFormat> viewable_picture_format(const stdfs::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string extension = name.substr(dot + 1);
    if (!is_valid_utf8(extension)) return std::nullopt;
    // Lowers ASCII letters only, so the match does not depend on the locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    struct Known {
        std::string_view extension;
        ViewableFormat format;
    };
    static constexpr Known kKnown[] = {
        {"png", ViewableFormat::Png},   {"jpg", ViewableFormat::Jpeg}, {"jpeg", ViewableFormat::Jpeg},
        {"webp", ViewableFormat::Webp}, {"gif", ViewableFormat::Gif},  {"svg", ViewableFormat::Svg},
        {"bmp", ViewableFormat::Bmp},   {"tif", ViewableFormat::Tiff}, {"tiff", ViewableFormat::Tiff},
    };
    for (const Known& known : kKnown)
        if (known.extension == extension) return known.format;
    return std::nullopt;
}

// Image and pixel size are filled independently: either can be missing while the other is set. An
// SVG gets no pixel size.
PictureFile decode_image_file(const stdfs::path& path, std::optional<ViewableFormat> format, std::uint64_t file_size,
                              std::uint64_t max_bytes) {
    PictureFile out;
    if (format && file_size <= max_bytes) {
        auto bytes = read_file(path, static_cast<std::size_t>(max_bytes));
        if (!bytes) return out;
        if (*format == ViewableFormat::Svg) {
            out.image = svg_picture(*bytes);
            return out;
        }
        // Measured before the limits are checked, so a picture refused for its dimensions can
        // still report them.
        out.pixels = pixels_of(*bytes);
        if (const auto checked = tools::check_picture_limits(*bytes); !checked) {
            QLOG_DEBUG(kLog, "{} is not drawn: {}", shown(path), checked.error().text());
            return out;
        }
        out.image = uikit::Image::encoded(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        return out;
    }
    // Reached without a known format or above max_bytes. Only the first part of the file is read,
    // enough for the dimensions but not for an image.
    if (const std::optional<std::string> head = read_head(path, kHeaderBytes)) out.pixels = pixels_of(*head);
    return out;
}

// A folder that cannot be opened comes back without children and with its size still pending.
FolderPeek list_folder_peek(const stdfs::path& path, std::optional<FileTime> modified) {
    FolderPeek peek;
    peek.modified = modified;
    peek.size_state = PeekSizeState::pending;
    auto dir = fs::open_dir_at(AT_FDCWD, path.c_str(), fs::FollowLinks::Yes);
    if (!dir) return peek;
    std::vector<PeekChild> children;
    for (tools::FolderChild& child : tools::folder_children(std::move(*dir)))
        children.push_back({std::move(child.name), child.kind != EntryKind::directory});
    // Taken before the list is cut, so a folder with five entries over kPeekChildLimit still
    // reports all of them.
    peek.total = children.size();
    // Folders come first, then names in natural order, where "file2" precedes "file10". Sorting
    // before the cut means the entries kept are the first in this order, not the first read.
    std::ranges::stable_sort(children, [](const PeekChild& a, const PeekChild& b) {
        if (is_folder_child(a) != is_folder_child(b)) return is_folder_child(a);
        return compare_names_natural(a.name, b.name) < 0;
    });
    if (children.size() > kPeekChildLimit) children.resize(kPeekChildLimit);
    peek.children = std::move(children);
    return peek;
}

ContentsSummary count_peek_contents(const stdfs::path& path) {
    return count_folder_contents(path);
}

ContentsSummary count_peek_contents(const stdfs::path& path, const fs::MonotonicClock& clock) {
    return count_folder_contents(path, clock);
}

// Reads the disk, so it belongs on the background executor. Only the detailed form can return
// none, which the task reports as the item being gone.
std::optional<QuickViewResult> load_quick_view(const stdfs::path& path, bool detailed) {
    if (detailed) return detailed_view(path);
    return plain_view(path);
}

void open_quick_view(BrowseHost& host, const stdfs::path& path, bool detailed) {
    QuickViewRecord& view = host.record().quick_view;
    if (shows(host, path)) {
        // A plain request for the item already shown changes nothing, even if the detailed form is
        // open. A detailed request reloads a plain view, but not one that is detailed and still
        // loading or already holding a folder or facts.
        if (!detailed) return;
        const bool settled_in_detail = std::holds_alternative<QuickViewLoading>(view.content) ||
                                       std::holds_alternative<FolderPeek>(view.content) ||
                                       std::holds_alternative<PeekFacts>(view.content);
        if (view.detailed && settled_in_detail) return;
    }
    // The path must be set before the task starts, since results are matched against it. The new
    // scroll handle and rail keep the last item's scroll position from carrying over.
    view.path = path;
    view.content = QuickViewLoading{};
    view.size.reset();
    view.is_folder = false;
    view.detailed = detailed;
    view.scroll = uikit::ScrollHandle();
    view.rail = uikit::ScrollbarRail();
    host.redraw();
    if (!host.tabs().self.is_valid()) return;
    load_quick_view_task(host.link(), path, detailed).start_on(host.app().foreground()).detach();
}

bool store_quick_view(BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx, const stdfs::path& path,
                      QuickViewResult result) {
    if (!shows(record, path)) {
        QLOG_DEBUG(kLog, "the quick view moved on from {}: its load is dropped", shown(path));
        return false;
    }
    QuickViewRecord& view = record.quick_view;
    // Read before the content is moved out of the result on the next line.
    view.is_folder = std::holds_alternative<FolderPeek>(result.content);
    view.content = std::move(result.content);
    view.size = result.size;
    cx.notify();
    return true;
}

// Drops the total if the view shows another item, or if its content is no longer a folder listing,
// such as after a reopening put it back to loading.
void store_quick_view_total(BrowseRecord& record, uikit::Ctx<BrowseRecord>& cx, const stdfs::path& path,
                            const ContentsSummary& total) {
    if (!shows(record, path)) return;
    auto* peek = std::get_if<FolderPeek>(&record.quick_view.content);
    if (!peek) return;
    peek->size = total.bytes;
    // A count that stopped early is marked as a lower bound, not as the exact size.
    peek->size_state = total.at_least ? PeekSizeState::at_least : PeekSizeState::exact;
    cx.notify();
}

void quick_view_gone(BrowseHost& host, const stdfs::path& path) {
    if (!shows(host, path)) return;
    host.close_quick_view();
    const std::string_view name = last_path_name(path.native());
    // A path with no last name, such as the root, is shown whole. File names may hold bytes that
    // are not UTF-8, hence the lossy conversion for the status line.
    const std::string item = lossy_utf8(name.empty() ? std::string_view(path.native()) : name);
    host.tabs().status_message =
        settings::fill_placeholder(settings::copy_str(host.catalog(), "peek", "gone"), "{item}", item);
    host.redraw();
}

}  // namespace quillon::app::browse
