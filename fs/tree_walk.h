#pragma once

#include <sys/stat.h>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "core/sys/system_error.h"

// The one walk that takes a folder tree apart: permanent removal, secure erase and the
// transfer engine's removal of a source all run on it. It moves by descriptors only:
// each folder is opened relative to its parent and never through a link, each entry is
// read without following links and removed relative to its folder, so an entry that is
// swapped for a link while the walk runs can never lead it outside the tree. Folders of
// another drive (mount points) are never entered.
namespace quillon::fs {

// Whether a failure ends the walk or leaves the item in place and goes on.
enum class WalkFailure : std::uint8_t { Continue, Abort };

// What a walk does with the entries it meets.
class TreeVisitor {
public:
    virtual ~TreeVisitor() = default;

    // Read before every entry; true ends the folder's loop, and the folder stays.
    virtual bool should_stop() { return false; }

    // An entry that is not a folder (a file, a link, a special file), read without
    // following links: answers whether it is gone, or an error that ends the walk.
    virtual std::expected<bool, SystemError> remove_entry(int folder, const char* name, const struct stat& st,
                                                          const std::string& path) = 0;

    // A folder on another drive, left untouched.
    virtual void kept_mount_point(const std::string& path) = 0;

    // A failure at `path`; Continue leaves the item in place and goes on.
    virtual WalkFailure failed(const std::string& path, const SystemError& error) = 0;

    // A folder emptied and removed.
    virtual void folder_removed(const std::string&) {}
};

// Takes the entry `name` of the open folder `folder` apart, `st` being its status read
// without following links: a folder on `device` is emptied and removed, anything else
// goes to the visitor. Answers whether the entry is gone, or the error that ended the
// walk.
std::expected<bool, SystemError> remove_entry_tree(int folder, const char* name, const struct stat& st,
                                                   const std::string& path, dev_t device, TreeVisitor& visitor);

// Takes apart everything in the open folder `folder` (at `path`) that lies on `device`;
// the folder itself stays. Answers whether it is now empty.
std::expected<bool, SystemError> empty_folder(int folder, const std::string& path, dev_t device, TreeVisitor& visitor);

// The path of an entry below a folder's path.
std::string join_path(std::string_view folder, std::string_view name);

// Where a walk may be interrupted by a test, to change the tree between two steps.
enum class WalkStep : std::uint8_t {
    EntryRead,    // an entry's status was read, before it is opened or removed
    FileChecked,  // a file to be overwritten was checked, before it is opened
};

// Called at every step with the folder's descriptor and the entry's name; for tests.
void set_walk_step_hook(std::function<void(WalkStep, int folder, const char* name)> hook);
void run_walk_step_hook(WalkStep step, int folder, const char* name);

}  // namespace quillon::fs
