#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// What tests of any folder share for work on real files: temporary folders, whole-file
// reads and writes, and forked children that run as another user or in a mount namespace
// of their own.
namespace quillon::fs::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Writes `bytes` to `path`, making its folders; a failure fails the test.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// The file's bytes, or "<missing>" when it cannot be opened.
std::string read_file(const std::filesystem::path& path);

// Makes this process, when it runs as root, the unprivileged user and group 65534 with no
// other groups, so that permission bits hold for it; for a forked child only, as there is
// no way back. Answers whether the process now runs unprivileged or was already.
bool become_unprivileged();

// Whether a forked child drops to the unprivileged user 65534 (when the tests run as
// root), so that permission bits hold for it.
enum class ChildUser { Same, Unprivileged };

// Runs `body` in a forked child, for what must not touch the test process (its current
// folder, its user, process-wide marks). `body` answers an empty text on success or a
// description of what went wrong, which is returned here.
std::string run_in_child(ChildUser user, const std::function<std::string()>& body);

std::string run_unprivileged(const std::function<std::string()>& body);

// Runs `body` in a forked child with its own mount namespace, where it may mount file
// systems unseen by the rest of the machine. Answers nothing when such a namespace
// cannot be made here (or `body` ends the child with `_exit(77)`), else what `body`
// answered (empty on success).
std::optional<std::string> run_in_mount_namespace(const std::function<std::string()>& body);

// Runs `body` in a mount namespace of its own with a fresh vfat file system (which
// ignores letter case) mounted at `at`/mnt, its image kept in `at`. Answers nothing when
// no such file system can be made or mounted here, else what `body` answered.
std::optional<std::string> with_case_insensitive_mount(
    const std::filesystem::path& at, const std::function<std::string(const std::filesystem::path&)>& body);

}  // namespace quillon::fs::testing
