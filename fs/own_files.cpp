#include "fs/own_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <mutex>
#include <unordered_set>
#include <vector>

#include <fmt/core.h>

#include "core/sys/read_file.h"
#include "core/sys/unique_fd.h"
#include "fs/dir_fd.h"
#include "fs/path_key.h"

namespace quillon::fs {
namespace {

std::string join(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

bool is_directory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates `path` and every missing folder above it; an existing folder is no error.
std::expected<void, SystemError> create_folder_chain(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    const int error = errno;
    if (is_directory(path)) return {};
    if (error != ENOENT) return std::unexpected(SystemError::from_errno(error));
    const std::string_view parent = parent_part(path);
    if (parent.empty() || parent == path) return std::unexpected(SystemError::from_errno(error));
    if (auto made = create_folder_chain(std::string(parent)); !made) return made;
    if (::mkdir(path.c_str(), 0777) == 0 || is_directory(path)) return {};
    return std::unexpected(SystemError::last_os_error());
}

std::expected<void, SystemError> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(SystemError::last_os_error());
        }
        if (written == 0) return std::unexpected(SystemError::make(ErrorKind::Other, "failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// Sleeps the whole pause on the monotonic clock, resuming after signals.
void sleep_monotonic(std::chrono::milliseconds pause) {
    struct timespec deadline {};
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto total_ns = deadline.tv_nsec + static_cast<long long>(pause.count()) * 1'000'000LL;
    deadline.tv_sec += static_cast<time_t>(total_ns / 1'000'000'000LL);
    deadline.tv_nsec = static_cast<long>(total_ns % 1'000'000'000LL);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

std::atomic<std::uint64_t> temporary_counter{0};

// A number as the writer spells it: decimal digits without a leading zero.
template <typename Number>
std::optional<Number> plain_number(std::string_view text) {
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return std::nullopt;
    if (!std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// What a temporary name the writer gives tells: the target's name and the process that
// made it, when `entry` is exactly ".{name}.{pid}.{counter}.tmp". Read from the end, since
// a name may hold dots and numbers itself: a temporary of "x.1" names "x.1", never "x".
struct TemporaryName {
    std::string_view target;
    pid_t writer = 0;
};

std::optional<TemporaryName> temporary_name(std::string_view entry) {
    constexpr std::string_view ending = ".tmp";
    if (!entry.starts_with('.') || !entry.ends_with(ending)) return std::nullopt;
    std::string_view rest = entry.substr(1, entry.size() - 1 - ending.size());
    const std::size_t counter_dot = rest.rfind('.');
    if (counter_dot == std::string_view::npos || !plain_number<std::uint64_t>(rest.substr(counter_dot + 1)))
        return std::nullopt;
    rest = rest.substr(0, counter_dot);
    const std::size_t pid_dot = rest.rfind('.');
    if (pid_dot == std::string_view::npos || pid_dot == 0) return std::nullopt;
    const auto pid = plain_number<long long>(rest.substr(pid_dot + 1));
    if (!pid || *pid < 1 || *pid > INT_MAX) return std::nullopt;
    return TemporaryName{rest.substr(0, pid_dot), static_cast<pid_t>(*pid)};
}

// Whether no process runs under `pid`. One that cannot be signalled (another user's)
// still runs; one of another pid namespace is not seen here and counts as gone.
bool process_has_ended(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Removes what writers left in `folder` when they were killed between creating their
// temporary file and renaming it: only plain files named as this writer names them, for
// a target `is_target` accepts, whose writer no longer runs. This process's own are never
// touched, since another of its threads may be writing one. Best effort: a file that
// cannot be removed stays.
void remove_stale_temporaries(std::string_view folder, const std::function<bool(std::string_view)>& is_target) {
    auto dir = open_dir_at(AT_FDCWD, folder.empty() ? "." : std::string(folder).c_str(), FollowLinks::Yes);
    if (!dir) return;
    std::vector<std::string> stale;
    DirReader reader(dir->get());
    for (auto entry = reader.next(); entry && *entry; entry = reader.next()) {
        const auto found = temporary_name((*entry)->name);
        if (!found || !is_target(found->target)) continue;
        if (found->writer == ::getpid() || !process_has_ended(found->writer)) continue;
        stale.emplace_back((*entry)->name);
    }
    for (const std::string& file : stale) {
        const auto info = stat_at(dir->get(), file.c_str(), FollowLinks::No);
        if (info && S_ISREG(info->st_mode)) ::unlinkat(dir->get(), file.c_str(), 0);
    }
}

struct UnreadableFiles {
    std::mutex mutex;
    std::unordered_set<std::string> keys;
};

UnreadableFiles& unreadable_files() {
    static UnreadableFiles files;
    return files;
}

}  // namespace

std::expected<void, SystemError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes) {
    const std::string_view target = path.native();
    const std::string_view parent = parent_part(target);
    if (!parent.empty()) {
        if (auto made = create_folder_chain(std::string(parent)); !made) return made;
    }

    const std::string_view name = final_component(target);
    remove_stale_temporaries(parent, [name](std::string_view of) { return of == name; });
    const std::uint64_t counter = temporary_counter.fetch_add(1);
    const std::string temporary =
        join(parent, fmt::format(".{}.{}.{}.tmp", final_component(target), ::getpid(), counter));

    const auto fail = [&](SystemError error) {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(error));
    };

    {
        const UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!file) return fail(SystemError::last_os_error());
        if (auto written = write_all(file.get(), bytes); !written) return fail(std::move(written.error()));
        int synced;
        do synced = ::fsync(file.get());
        while (synced != 0 && errno == EINTR);
        if (synced != 0) return fail(SystemError::last_os_error());
    }
    if (::rename(temporary.c_str(), std::string(target).c_str()) != 0) return fail(SystemError::last_os_error());
    return {};
}

void remove_stale_temporaries_of(const std::filesystem::path& folder, std::span<const std::string_view> names) {
    if (names.empty()) return;
    remove_stale_temporaries(folder.native(),
                             [names](std::string_view of) { return std::ranges::find(names, of) != names.end(); });
}

void remove_stale_temporaries_in(const std::filesystem::path& folder) {
    remove_stale_temporaries(folder.native(), [](std::string_view) { return true; });
}

std::expected<std::optional<std::string>, SystemError> read_file_with_retry(const std::filesystem::path& path) {
    return read_file_with_retry(path, sleep_monotonic);
}

std::expected<std::optional<std::string>, SystemError> read_file_with_retry(const std::filesystem::path& path,
                                                                            const RetrySleep& sleep) {
    static constexpr std::chrono::milliseconds kPauses[] = {
        std::chrono::milliseconds(20), std::chrono::milliseconds(40), std::chrono::milliseconds(80)};
    for (std::size_t attempt = 0;; ++attempt) {
        auto bytes = read_file(path);
        if (bytes) return std::optional<std::string>(std::move(*bytes));
        if (bytes.error().kind == ErrorKind::NotFound) return std::optional<std::string>();
        if (attempt == std::size(kPauses)) return std::unexpected(std::move(bytes.error()));
        sleep(kPauses[attempt]);
    }
}

std::optional<std::filesystem::path> set_aside_bad_file(const std::filesystem::path& path, std::string_view bytes) {
    const std::string_view target = path.native();
    // Names are bytes: a name that is not UTF-8 keeps its own bytes in its copies' names
    // and matches only its own copies.
    const std::string name(final_component(target));
    if (name.empty()) return std::nullopt;
    const std::string_view parent = parent_part(target);

    const std::string base = name + ".bad";
    std::string candidate = join(parent, base);
    struct stat st {};
    for (std::uint64_t n = 1; ::stat(candidate.c_str(), &st) == 0; ++n) {
        candidate = join(parent, fmt::format("{}-{}", base, n));
    }

    {
        const UniqueFd file(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!file || !write_all(file.get(), bytes)) return std::nullopt;
    }

    if (!parent.empty()) {
        struct Copy {
            struct timespec modified;
            std::string path;
        };
        std::vector<Copy> copies;
        std::error_code ec;
        std::filesystem::directory_iterator it(std::filesystem::path(parent), ec);
        if (!ec) {
            const std::string numbered = base + "-";
            for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
                if (ec) break;
                const std::string entry = it->path().filename().native();
                if (entry != base && !entry.starts_with(numbered)) continue;
                struct stat entry_stat {};
                if (::lstat(it->path().c_str(), &entry_stat) != 0) continue;
                copies.push_back({entry_stat.st_mtim, it->path().native()});
            }
            if (!ec) {
                std::sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
                    if (a.modified.tv_sec != b.modified.tv_sec) return a.modified.tv_sec < b.modified.tv_sec;
                    if (a.modified.tv_nsec != b.modified.tv_nsec) return a.modified.tv_nsec < b.modified.tv_nsec;
                    return a.path < b.path;
                });
                for (std::size_t i = 0; i + 3 < copies.size(); ++i) ::unlink(copies[i].path.c_str());
            }
        }
    }
    return std::filesystem::path(candidate);
}

void note_unreadable_file(const std::filesystem::path& path) {
    UnreadableFiles& files = unreadable_files();
    std::string key = path_key(path.native());
    const std::lock_guard lock(files.mutex);
    files.keys.insert(std::move(key));
}

void clear_unreadable_file(const std::filesystem::path& path) {
    UnreadableFiles& files = unreadable_files();
    const std::string key = path_key(path.native());
    const std::lock_guard lock(files.mutex);
    files.keys.erase(key);
}

bool is_unreadable_file(const std::filesystem::path& path) {
    UnreadableFiles& files = unreadable_files();
    const std::string key = path_key(path.native());
    const std::lock_guard lock(files.mutex);
    return files.keys.contains(key);
}

}  // namespace quillon::fs
