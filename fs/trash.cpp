#include "fs/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fmt/core.h>

#include "core/datetime.h"
#include "core/percent.h"
#include "core/sys/environment.h"
#include "core/sys/time.h"
#include "fs/path_key.h"
#include "fs/regular_file.h"
#include "fs/rename.h"
#include "fs/trash_dir.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view kInfoSuffix = ".trashinfo";
constexpr std::size_t kNameMax = 255;
constexpr int kMaxTrashNames = 10000;

TrashFailure os_failure(std::string_view what, int error_number) {
    return {fmt::format("{}: {}", what, SystemError::from_errno(error_number).text), error_number};
}

TrashFailure failure(std::string text) {
    return {std::move(text), 0};
}

// A trash folder ready for use: its "files" and "info" folders, and its drive.
struct TrashFolder {
    stdfs::path files;
    stdfs::path info;
    dev_t device = 0;
    // The folder the recorded paths are relative to; empty for absolute paths.
    stdfs::path top;
};

// Makes `path` a private folder when missing; answers whether a folder of ours (not a
// link, owned by this user) is there.
bool ensure_private_folder(const stdfs::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::optional<TrashFolder> ready_trash(const stdfs::path& root, stdfs::path top) {
    TrashFolder folder{root / "files", root / "info", 0, std::move(top)};
    if (!ensure_private_folder(root) || !ensure_private_folder(folder.files) || !ensure_private_folder(folder.info))
        return std::nullopt;
    struct stat st {};
    if (::lstat(folder.files.c_str(), &st) != 0) return std::nullopt;
    folder.device = st.st_dev;
    return folder;
}

std::optional<TrashFolder> ready_home_trash(const stdfs::path& home_trash) {
    std::error_code ignored;
    stdfs::create_directories(home_trash.parent_path(), ignored);
    return ready_trash(home_trash, {});
}

// The top folder of the drive holding `folder` (a canonical path on `device`).
stdfs::path top_of_drive(stdfs::path folder, dev_t device) {
    while (folder.has_relative_path()) {
        const stdfs::path up = folder.parent_path();
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        folder = up;
    }
    return folder;
}

// The drive's trash: $top/.Trash/$uid when .Trash is a real sticky folder, else
// $top/.Trash-$uid.
std::optional<TrashFolder> ready_drive_trash(const stdfs::path& top) {
    const uid_t uid = ::getuid();
    const stdfs::path shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        if (auto folder = ready_trash(shared / fmt::format("{}", uid), top)) return folder;
    }
    return ready_trash(top / fmt::format(".Trash-{}", uid), top);
}

// Cuts `name` to `size` bytes without leaving a character of several bytes cut in two.
std::string cut_name(std::string name, std::size_t size) {
    if (name.size() <= size) return name;
    name.resize(size);
    while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
    if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    return name;
}

// The name an item gets in the trash on its attempt `number`: its own name first, then
// "stem.N.ext", always short enough for its ".trashinfo" to be a valid name.
std::string trash_name(const std::string& name, int number) {
    const std::size_t limit = kNameMax - kInfoSuffix.size();
    if (number == 1 && name.size() <= limit) return name;
    std::string stem = name;
    std::string extension;
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    const std::string counter = number == 1 ? std::string() : fmt::format(".{}", number);
    if (extension.size() + counter.size() >= limit) {
        stem = name;
        extension.clear();
    }
    return cut_name(stem, limit - counter.size() - extension.size()) + counter + extension;
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// A trash folder as seen from an item lying directly in its "files" folder.
struct TrashOfItem {
    stdfs::path root;  // the folder holding "files" and "info"
    stdfs::path top;   // a drive's trash: the drive's top folder; the home trash: empty
};

// The trash `item` lies directly in: the home trash ("Trash"), a drive's ".Trash-$uid"
// or a drive's ".Trash/$uid"; none for any other place.
std::optional<TrashOfItem> trash_of_item(const stdfs::path& item) {
    const stdfs::path files = item.parent_path();
    if (!item.has_filename() || files.filename() != "files") return std::nullopt;
    const stdfs::path root = files.parent_path();
    const std::string root_name = root.filename().string();
    if (root_name.starts_with(".Trash-")) return TrashOfItem{root, root.parent_path()};
    if (root.parent_path().filename() == ".Trash") return TrashOfItem{root, root.parent_path().parent_path()};
    if (root_name == "Trash") return TrashOfItem{root, {}};
    return std::nullopt;
}

// The original path the "[Trash Info]" group of a record's text names, its escapes
// decoded; none without a Path line, or for one that decodes to nothing or to a zero byte.
std::optional<std::string> recorded_path(std::string_view text) {
    bool in_group = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('[')) {
            in_group = line == "[Trash Info]";
            continue;
        }
        if (!in_group || !line.starts_with("Path=")) continue;
        std::string path = percent_decode_bytes(line.substr(5));
        if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

}  // namespace

std::string trash_info_text(std::string_view path_bytes, std::int64_t deleted_at) {
    const UtcOffset offset = local_utc_offset(deleted_at, UtcOffset{});
    const DateTime local = utc_datetime_of(deleted_at + offset.total_seconds()).value_or(DateTime{});
    return fmt::format("[Trash Info]\nPath={}\nDeletionDate={:04}-{:02}-{:02}T{:02}:{:02}:{:02}\n",
                       percent_encode(path_bytes, kUriPathBytes), local.year, local.month, local.day, local.hour,
                       local.minute, local.second);
}

FreedesktopTrash FreedesktopTrash::for_user() {
    return FreedesktopTrash(trash_files_dir(home_folder().value_or("/")).parent_path());
}

TrashFacility::Moved FreedesktopTrash::move_all(const std::vector<stdfs::path>& paths) {
    Moved moved;
    for (const stdfs::path& path : paths) {
        auto record = move_one(path);
        if (!record) {
            moved.failure = std::move(record.error());
            break;
        }
        moved.records.push_back(std::move(*record));
    }
    return moved;
}

std::expected<TrashRecord, TrashFailure> FreedesktopTrash::move_one(const stdfs::path& path) {
    const std::string name(final_component(path.native()));
    if (name.empty()) return std::unexpected(failure("only an item inside a folder can be moved to the trash"));
    std::error_code error;
    const stdfs::path folder = stdfs::canonical(stdfs::absolute(path).parent_path(), error);
    if (error) return std::unexpected(os_failure("could not find the item's folder", error.value()));
    const stdfs::path original = folder / name;
    struct stat item {};
    struct stat parent {};
    if (::lstat(original.c_str(), &item) != 0) return std::unexpected(os_failure("could not read the item", errno));
    if (::stat(folder.c_str(), &parent) != 0)
        return std::unexpected(os_failure("could not read the item's folder", errno));

    // The item can only be renamed into a trash on its folder's drive.
    std::optional<TrashFolder> trash = ready_home_trash(home_trash_);
    if (!trash || trash->device != parent.st_dev) trash = ready_drive_trash(top_of_drive(folder, parent.st_dev));
    if (!trash || trash->device != parent.st_dev)
        return std::unexpected(failure("there is no trash on this item's drive"));

    const std::string recorded =
        trash->top.empty() ? original.native() : original.lexically_relative(trash->top).native();
    const std::string info_text = trash_info_text(recorded, static_cast<std::int64_t>(std::time(nullptr)));

    for (int number = 1; number <= kMaxTrashNames; ++number) {
        const std::string stored = trash_name(name, number);
        const stdfs::path info = trash->info / (stored + std::string(kInfoSuffix));
        // The record is made first, exclusively, which reserves the name against any
        // other program trashing an item of the same name at the same moment.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::unexpected(os_failure("could not write the trash record", errno));
        }
        const bool written = write_all(fd, info_text);
        const int write_error = errno;
        ::close(fd);
        if (!written) {
            ::unlink(info.c_str());
            return std::unexpected(os_failure("could not write the trash record", write_error));
        }
        const stdfs::path trashed = trash->files / stored;
        auto moved = rename_no_replace(original, trashed);
        if (moved) return TrashRecord{trashed, original, info};
        ::unlink(info.c_str());
        // A file left in the trash without its record holds this name.
        if (moved.error().kind == ErrorKind::AlreadyExists) continue;
        return std::unexpected(TrashFailure{
            fmt::format("could not move the item into the trash: {}", moved.error().text), moved.error().os_error});
    }
    return std::unexpected(failure("no free name in the trash"));
}

bool prepare_home_trash(const stdfs::path& home_trash) {
    return ready_home_trash(home_trash).has_value();
}

SystemError trash_error_to_io(const TrashFailure& failure) {
    return SystemError{ErrorKind::Other, failure.os_error, failure.description};
}

std::vector<TrashOutcome> move_to_trash(const stdfs::path& folder, const std::vector<std::string>& names,
                                        TrashFacility& trash) {
    struct Sorted {
        std::optional<stdfs::path> path;  // none: not one name
        bool missing = false;
        std::optional<std::size_t> present;  // position in the facility's list
    };
    std::vector<Sorted> sorted(names.size());
    std::vector<stdfs::path> present;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto name = one_directory_relative_name(names[i]);
        if (!name) continue;
        sorted[i].path = folder / *name;
        struct stat st {};
        if (::lstat(sorted[i].path->c_str(), &st) != 0) {
            sorted[i].missing = true;
            continue;
        }
        sorted[i].present = present.size();
        present.push_back(*sorted[i].path);
    }

    TrashFacility::Moved batch;
    if (!present.empty()) batch = trash.move_all(present);

    const auto gone = [] { return SystemError::make(ErrorKind::NotFound, "the item is no longer there"); };
    std::vector<TrashOutcome> outcomes;
    outcomes.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        TrashOutcome outcome{names[i], std::unexpected(gone())};
        const Sorted& item = sorted[i];
        if (!item.path) {
            outcome.result = std::unexpected(SystemError::make(ErrorKind::InvalidInput, std::string(kNotOneNameText)));
        } else if (item.missing) {
            outcome.result = std::unexpected(gone());
        } else if (*item.present < batch.records.size()) {
            outcome.result = batch.records[*item.present];
        } else {
            // The call ended before this item: try it alone, unless it vanished meanwhile.
            struct stat st {};
            if (::lstat(item.path->c_str(), &st) == 0) {
                auto moved = trash.move_one(*item.path);
                if (moved)
                    outcome.result = std::move(*moved);
                else
                    outcome.result = std::unexpected(trash_error_to_io(moved.error()));
            }
        }
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

std::vector<TrashOutcome> move_to_trash(const stdfs::path& folder, const std::vector<std::string>& names) {
    FreedesktopTrash trash = FreedesktopTrash::for_user();
    return move_to_trash(folder, names, trash);
}

std::expected<stdfs::path, SystemError> restore_from_trash(const stdfs::path& given) {
    const auto refused = [](ErrorKind kind, std::string text) {
        return std::unexpected(SystemError::make(kind, std::move(text)));
    };
    const stdfs::path item = stdfs::absolute(given);
    const std::optional<TrashOfItem> trash = trash_of_item(item);
    if (!trash) return refused(ErrorKind::InvalidInput, "the item is not in a trash");
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) {
        if (errno == ENOENT) return refused(ErrorKind::NotFound, "the item is no longer in the trash");
        return std::unexpected(SystemError::last_os_error());
    }

    const stdfs::path info = trash->root / "info" / (item.filename().native() + std::string(kInfoSuffix));
    const auto text = read_regular_file(info, kSmallFileLimit, OverLimit::refuse);
    if (!text) {
        if (text.error() == ENOENT)
            return refused(ErrorKind::NotFound, "the trash has no record of where it came from");
        const SystemError error = SystemError::from_errno(text.error());
        return std::unexpected(
            SystemError{error.kind, error.os_error, "could not read its trash record: " + error.text});
    }
    const std::optional<std::string> recorded = recorded_path(*text);
    const stdfs::path where = recorded ? stdfs::path(*recorded) : stdfs::path();
    // A relative path belongs to a drive's trash and stays on that drive: a record that
    // climbs out with ".." is not followed.
    const bool climbs = std::ranges::any_of(where, [](const stdfs::path& part) { return part == ".."; });
    if (!where.has_filename() || climbs || (where.is_relative() && trash->top.empty()))
        return refused(ErrorKind::InvalidInput, "its trash record names no place to go back to");
    const stdfs::path original = where.is_absolute() ? where : trash->top / where;

    constexpr std::string_view kTaken = "an item of that name is already there";
    if (::lstat(original.c_str(), &st) == 0) return refused(ErrorKind::AlreadyExists, std::string(kTaken));
    std::error_code made;
    stdfs::create_directories(original.parent_path(), made);
    if (made) {
        const SystemError error = SystemError::from_errno(made.value());
        return std::unexpected(
            SystemError{error.kind, error.os_error, "could not make the folder it came from: " + error.text});
    }
    auto moved = rename_no_replace(item, original);
    if (!moved) {
        if (moved.error().kind == ErrorKind::AlreadyExists)
            return refused(ErrorKind::AlreadyExists, std::string(kTaken));
        if (moved.error().is_os_error(EXDEV))
            return refused(ErrorKind::CrossesDevices, "the folder it came from is on another drive");
        return std::unexpected(moved.error());
    }
    (void)::unlink(info.c_str());
    return original;
}

void forget_trash_record(const stdfs::path& item) {
    const std::optional<TrashOfItem> trash = trash_of_item(item);
    if (!trash) return;
    const stdfs::path info = trash->root / "info" / (item.filename().native() + std::string(kInfoSuffix));
    (void)::unlink(info.c_str());
}

}  // namespace quillon::fs
