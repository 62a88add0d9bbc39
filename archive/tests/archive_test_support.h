/*
 * Helps archive tests in three ways: it runs outside programs, builds tar bytes by hand, and sets
 * up a staged extraction. A test strings together headers, padded data and the closing blocks to
 * get an archive whose fields it controls exactly, without going through the program's own tar
 * writer. The staged run then owns the destination, the staging folder, the progress and the
 * cancel flag, and lends them to format code through one context.
 */
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "archive/extract_records.h"
#include "archive/staging.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::archive::testing {

using fs::testing::read_file;
using fs::testing::TempDir;
using fs::testing::write_file;

// Runs a program from an argument vector in `folder`, standard output to `out` when
// given; answers whether it exited with 0.
inline bool run_program(const std::filesystem::path& folder, std::vector<std::string> argv,
                        const std::filesystem::path& out = {}) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // The child leaves with _exit, so it neither runs the parent's exit handlers nor flushes
        // buffered output it inherited from the test process.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        if (!out.empty()) {
            // dup2 clears close-on-exec on descriptor 1, so standard output survives the exec
            // while the descriptor opened here closes by itself.
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
        }
        std::vector<char*> args;
        for (auto& arg : argv) args.push_back(arg.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal counts as a failure, as do exit codes 126 (setup failed) and 127
    // (exec failed).
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One 512-byte ustar header block with a correct checksum.
inline std::string tar_header(std::string_view name, char type, std::uint64_t size = 0, std::string_view link = {},
                              unsigned mode = 0644, std::uint64_t mtime = 1'700'000'000) {
    std::string block(512, '\0');
    const auto put = [&](std::size_t offset, std::string_view bytes) { block.replace(offset, bytes.size(), bytes); };
    // The width includes the closing NUL: octal(0644, 8) gives "0000644" and a NUL. A value must
    // fit in width - 1 digits, so the 12-byte size field holds less than 8 GiB.
    const auto octal = [](std::uint64_t value, int width) {
        char text[32];
        std::snprintf(text, sizeof text, "%0*llo", width - 1, static_cast<unsigned long long>(value));
        return std::string(text, static_cast<std::size_t>(width - 1)) + '\0';
    };
    put(0, name.substr(0, 100));
    put(100, octal(mode, 8));
    put(108, octal(0, 8));
    put(116, octal(0, 8));
    put(124, octal(size, 12));
    put(136, octal(mtime, 12));
    block[156] = type;
    put(157, link.substr(0, 100));
    // The literal holds a NUL, so its length is given. It is split because "\000" would be read as
    // one escape.
    put(257, std::string_view("ustar\0"
                              "00",
                              8));
    // The checksum is taken with its own field filled with spaces, so they must be in place before
    // the sum.
    put(148, "        ");
    unsigned sum = 0;
    // Bytes are added as unsigned; a signed char would subtract for values above 127.
    for (unsigned char c : block) sum += c;
    char checksum[8];
    std::snprintf(checksum, sizeof checksum, "%06o", sum);
    put(148, std::string_view(checksum, 6));
    block[154] = '\0';
    block[155] = ' ';
    return block;
}

// A member's data padded to whole blocks.
inline std::string tar_data(std::string_view bytes) {
    std::string out(bytes);
    // The outer remainder keeps whole blocks unchanged: 5 bytes gain 507 zeros, while 0 or 512
    // bytes gain none.
    out.append((512 - out.size() % 512) % 512, '\0');
    return out;
}

inline std::string tar_file(std::string_view name, std::string_view bytes, unsigned mode = 0644) {
    return tar_header(name, '0', bytes.size(), {}, mode) + tar_data(bytes);
}

inline std::string tar_end() {
    return std::string(1024, '\0');
}

// The staging folder of one run in a fresh destination, and the context handed to the
// format code.
class StagedRun {
public:
    explicit StagedRun(const std::filesystem::path& archive)
        : guard_(std::move(*create_staging_folder(dest_.path(), archive))), context_{archive,      guard_.staging(),
                                                                                     progress_,    cancel_,
                                                                                     std::nullopt, false} {}

    const std::filesystem::path& dest() const { return dest_.path(); }
    const std::filesystem::path& staging() const { return guard_.staging(); }
    std::filesystem::path operator/(std::string_view rel) const { return guard_.staging() / rel; }
    ExtractContext& context() { return context_; }
    ExtractProgress& progress() { return progress_; }
    std::atomic<bool>& cancel() { return cancel_; }

private:
    // Declaration order matters: the guard is made from dest_'s path, and the context from the
    // guard, progress and cancel flag. Destruction runs in reverse, so the guard goes before the
    // folder around it.
    TempDir dest_;
    StagingGuard guard_;
    ExtractProgress progress_;
    std::atomic<bool> cancel_{false};
    ExtractContext context_;
};

}  // namespace quillon::archive::testing
