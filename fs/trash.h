#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sys/system_error.h"

// Moving items to the user's trash, laid out as the freedesktop.org trash: the home
// trash for items on its drive, else the trash at the top of the item's own drive.
// Nothing is ever copied across drives: an item without a trash on its drive stays.
namespace quillon::fs {

// Where a trashed item went and where it came from.
struct TrashRecord {
    std::filesystem::path trashed;   // the item inside the trash's "files" folder
    std::filesystem::path original;  // its former path, absolute
    std::filesystem::path info;      // its ".trashinfo" record
    bool operator==(const TrashRecord&) const = default;
};

// A failure of the trash facility, described in its own words.
struct TrashFailure {
    std::string description;
    int os_error = 0;
};

// The engine's way into a trash. Tests put a facility in front of the real one to make
// it fail at a chosen item.
class TrashFacility {
public:
    virtual ~TrashFacility() = default;

    // The answer of a move of several paths: the records of the paths moved, which are
    // the first ones in order, and the failure that ended the call, if any.
    struct Moved {
        std::vector<TrashRecord> records;
        std::optional<TrashFailure> failure;
    };

    virtual Moved move_all(const std::vector<std::filesystem::path>& paths) = 0;
    virtual std::expected<TrashRecord, TrashFailure> move_one(const std::filesystem::path& path) = 0;
};

// The trash on disk. The home trash is the folder holding "files" and "info".
class FreedesktopTrash final : public TrashFacility {
public:
    explicit FreedesktopTrash(std::filesystem::path home_trash) : home_trash_(std::move(home_trash)) {}

    // The user's home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
    static FreedesktopTrash for_user();

    Moved move_all(const std::vector<std::filesystem::path>& paths) override;
    std::expected<TrashRecord, TrashFailure> move_one(const std::filesystem::path& path) override;

private:
    std::filesystem::path home_trash_;
};

// The outcome for one name given to move_to_trash.
struct TrashOutcome {
    std::string name;  // as given
    std::expected<TrashRecord, SystemError> result;
};

// Moves the named items of `folder` to the trash, all in one call of the facility, and
// answers one exact outcome per name in the order given. Items moved stay moved when
// others fail.
std::vector<TrashOutcome> move_to_trash(const std::filesystem::path& folder, const std::vector<std::string>& names,
                                        TrashFacility& trash);
std::vector<TrashOutcome> move_to_trash(const std::filesystem::path& folder, const std::vector<std::string>& names);

// The engine error of a trash failure: kind other, the facility's description as text.
SystemError trash_error_to_io(const TrashFailure& failure);

// The text of a ".trashinfo" record: the original path (absolute for the home trash,
// relative to the drive's top folder otherwise) percent-encoded, and the local time.
std::string trash_info_text(std::string_view path_bytes, std::int64_t deleted_at);

// Makes the home trash folder `home_trash` (with its "files" and "info" folders) when
// missing, private to this user, as the first trashing would; answers whether it is ready.
bool prepare_home_trash(const std::filesystem::path& home_trash);

// Puts an item lying directly in a trash's "files" folder back where its ".trashinfo"
// record says it came from: the recorded path is absolute, or for a drive's trash
// relative to the drive's top folder. Never replaces an item already at that path and
// never copies: the item is renamed back, its missing folders made first, and its record
// removed. Answers the path it is back at; a clear reason when the item is not in a
// trash, has no usable record, or cannot go back.
std::expected<std::filesystem::path, SystemError> restore_from_trash(const std::filesystem::path& item);

// After an item lying directly in a trash's "files" folder was deleted for good: removes
// its ".trashinfo" record from the sibling "info" folder, so that the trash keeps no
// record of an item that is gone. Items elsewhere, and records already gone, are left
// alone.
void forget_trash_record(const std::filesystem::path& item);

}  // namespace quillon::fs
