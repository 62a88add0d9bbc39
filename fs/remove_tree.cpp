/*
 * Opens the folder, checks its device and lets empty_folder do the walk, with RemoveVisitor
 * supplying the unlinking, the note of kept mount points and the answer to failures.
 */
#include "fs/remove_tree.h"

#include <fcntl.h>
#include <unistd.h>

#include "fs/dir_fd.h"
#include "fs/tree_walk.h"

namespace quillon::fs {
namespace {

class RemoveVisitor final : public TreeVisitor {
public:
    std::expected<bool, SystemError> remove_entry(int folder, const char* name, const struct stat&,
                                                  const std::string&) override {
        // Without AT_REMOVEDIR this refuses to remove a folder, and a link is unlinked itself.
        if (::unlinkat(folder, name, 0) != 0) return std::unexpected(SystemError::last_os_error());
        return true;
    }
    void kept_mount_point(const std::string&) override { kept = true; }
    WalkFailure failed(const std::string&, const SystemError&) override { return WalkFailure::Abort; }

    bool kept = false;
};

}  // namespace

std::expected<bool, SystemError> remove_tree_on_device(const std::filesystem::path& folder, dev_t device) {
    auto opened = open_dir_at(AT_FDCWD, folder.c_str(), FollowLinks::No);
    if (!opened) return std::unexpected(opened.error());
    // Asked of the open descriptor that empty_folder also gets, so a later change of the path
    // cannot separate the check from the removal.
    auto st = stat_fd(opened->get());
    if (!st) return std::unexpected(st.error());
    // A drive mounted on the folder itself since the caller looked at it.
    if (st->st_dev != device) return true;
    RemoveVisitor visitor;
    auto emptied = empty_folder(opened->get(), folder.native(), device, visitor);
    if (!emptied) return std::unexpected(emptied.error());
    return visitor.kept;
}

}  // namespace quillon::fs
