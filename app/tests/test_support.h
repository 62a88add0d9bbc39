#pragma once

#include <gtest/gtest.h>

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace quillon::app::testing {

// A fresh folder under the temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
    // Made inside `base` instead of the temporary folder.
    explicit TempDir(const std::filesystem::path& base) {
        std::string pattern = (base / "quillon-app-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
        const std::lock_guard hold(live_lock());
        live().emplace(this, ::getpid());
    }
    ~TempDir() {
        {
            const std::lock_guard hold(live_lock());
            live().erase(this);
        }
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Removes the folders this very process made that are still there, for a process
    // about to end without running destructors: a test re-run in a child of its own
    // makes its fixture's folders anew, and would leave them behind. A forked child's
    // folders are its parent's, which removes them.
    static void remove_those_made_here() {
        const std::lock_guard hold(live_lock());
        for (const auto& [dir, made_by] : live()) {
            std::error_code ignored;
            if (made_by == ::getpid()) std::filesystem::remove_all(dir->path_, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    static std::map<const TempDir*, pid_t>& live() {
        static std::map<const TempDir*, pid_t> dirs;
        return dirs;
    }
    static std::mutex& live_lock() {
        static std::mutex lock;
        return lock;
    }

    std::filesystem::path path_;
};

// Environment variables changed for one test. Every name it sets, unsets or keeps gets
// back the value it had when first named, on `restore` or when the object ends.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv() { restore(); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Remembers the variable without changing it, for a test that changes it itself.
    void keep(const std::string& name) {
        if (saved_.contains(name)) return;
        const char* value = std::getenv(name.c_str());
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    void set(const std::string& name, const std::string& value) {
        keep(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        keep(name);
        ::unsetenv(name.c_str());
    }
    void restore() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        saved_.clear();
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

inline void write_file(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Why the file system of `folder` takes no user extended attributes (a probe file gets
// one), or nothing when it takes them. Tests of tags skip where it says why.
inline std::optional<std::string> user_attributes_missing(const std::filesystem::path& folder) {
    const std::filesystem::path probe = folder / ".probe";
    write_file(probe, "x");
    const int rc = ::lsetxattr(probe.c_str(), "user.probe", "1", 1, 0);
    const int error = errno;
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    if (rc != 0) return std::generic_category().message(error);
    return std::nullopt;
}

// Runs `body` in a child process, where environment changes and process-wide cells
// cannot leak into other tests; the test fails when an expectation in the child fails.
// QUILLON_TEST_INLINE=1 runs it in the test process instead, to see the failure itself.
template <typename Body>
void expect_in_child(Body body) {
    if (std::getenv("QUILLON_TEST_INLINE")) return body();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves without running static destructors: the window's worker threads
    // are still running then, and tearing statics down under them can crash the child
    // after every expectation passed.
    EXPECT_EXIT(
        {
            body();
            const int code = ::testing::Test::HasFailure() ? 1 : 0;
            TempDir::remove_those_made_here();
            std::fflush(nullptr);
            std::_Exit(code);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace quillon::app::testing