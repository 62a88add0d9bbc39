// The git status of a generated working copy (50,000 files in 500 folders, 500 changed,
// no file-system monitor) read three ways, alternating, median of the runs: git itself
// (the outside baseline), a bare libgit2 floor, and our reader quillon-git-read. Entry
// counts must agree. Goals: the reader within 1.2 times the floor and within the read's
// 2 s limit; the reader-to-git ratio is printed only (libgit2's status is single-threaded).
//
//   git_status_bench [--files N] [--folders N] [--changed N] [--runs N] [FOLDER]

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux/process.h"

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Defaults for a run without arguments. main refuses files, folders or runs of zero or less, while
// changed may be 0, which leaves the working copy clean.
struct Options {
    int files = 50'000;
    int folders = 500;
    int changed = 500;
    int runs = 5;
    // Parent of the temporary working copy; when unset, the system's temporary folder is used.
    std::optional<stdfs::path> folder;
};

// A default Ran, with no output and ok false, is also what run returns when the program could not
// be started.
struct Ran {
    double seconds = 0;
    std::string out;
    bool ok = false;
};

// Runs one program in dir and times it from before the spawn until its exit is collected, so
// process start and reading the output are part of the figure.
Ran run(const std::string& program, std::vector<std::string> args, const stdfs::path& dir) {
    quillon_linux::Command command(program);
    command.args = std::move(args);
    command.working_dir = dir;
    // Keeps the machine's and the user's git settings out of the measurement. With those configs
    // shut off, the commit in generate gets its identity from the variables below.
    command.set_env("GIT_CONFIG_NOSYSTEM", "1").set_env("GIT_CONFIG_GLOBAL", "/dev/null");
    command.set_env("GIT_AUTHOR_NAME", "Bench").set_env("GIT_AUTHOR_EMAIL", "bench@example.org");
    command.set_env("GIT_COMMITTER_NAME", "Bench").set_env("GIT_COMMITTER_EMAIL", "bench@example.org");
    command.in = quillon_linux::Stdio::Null;
    command.out = quillon_linux::Stdio::Pipe;
    command.err = quillon_linux::Stdio::Null;
    const auto start = Clock::now();
    auto child = quillon_linux::spawn(command);
    if (!child) return {};
    Ran ran;
    // Output is drained before the wait: a child that fills the pipe blocks until someone reads,
    // so waiting first could hang on a long listing.
    ran.out = quillon_linux::read_to_end(child->take_stdout());
    const auto status = child->wait();
    ran.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ran.ok = status && status->success();
    return ran;
}

// Entry records of a NUL-separated porcelain v2 listing.
std::size_t count_entries(std::string_view out) {
    std::size_t count = 0;
    // Set after a rename or copy record, whose original path follows as a NUL-terminated piece of
    // its own.
    bool skip = false;
    std::size_t at = 0;
    while (at < out.size()) {
        std::size_t end = out.find('\0', at);
        // A last piece without a NUL runs to the end of the text; at then passes the size and the
        // loop stops.
        if (end == std::string_view::npos) end = out.size();
        const std::string_view piece = out.substr(at, end - at);
        at = end + 1;
        if (piece.empty()) continue;
        if (skip) {
            skip = false;
            continue;
        }
        // Branch headers start with '#' and ignored files with "! "; neither is a status entry.
        if (piece.starts_with('#') || piece.starts_with("! ")) continue;
        ++count;
        // For example, a "2 " record, its old path and then a "1 " record are three pieces but
        // count as 2.
        skip = piece.starts_with("2 ");
    }
    return count;
}

// Takes a copy, so the caller's order stays. With an even number of values it picks the upper
// middle one: index 2 of 4. The list must not be empty.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void write(const stdfs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Commits all files first and rewrites some afterwards, so the rewritten ones show up as unstaged
// modifications.
bool generate(const Options& o, const stdfs::path& repo) {
    stdfs::create_directories(repo);
    for (int f = 0; f < o.files; ++f) {
        const stdfs::path dir = repo / fmt::format("folder{:03}", f % o.folders);
        // The first o.folders files each land in a different folder, so every folder is made once,
        // before a later file needs it.
        if (f < o.folders) stdfs::create_directories(dir);
        write(dir / fmt::format("file{:05}.txt", f), fmt::format("line of file {}\n", f));
    }
    if (!run("git", {"init", "-q"}, repo).ok) return false;
    if (!run("git", {"config", "core.fsmonitor", "false"}, repo).ok) return false;
    if (!run("git", {"add", "-A"}, repo).ok) return false;
    if (!run("git", {"commit", "-q", "-m", "generated"}, repo).ok) return false;
    for (int f = 0; f < o.changed; ++f) {
        // Spreads the changes evenly over the file numbers: 50,000 / 500 gives a step of 100, so
        // files 0, 100, 200 up to 49,900. The path below must follow the same formula as above, or
        // new untracked files would appear instead of changes.
        const int index = f * (o.files / std::max(o.changed, 1));
        const stdfs::path file =
            repo / fmt::format("folder{:03}", index % o.folders) / fmt::format("file{:05}.txt", index);
        // This text is as long as the committed one, so the file size alone does not reveal the
        // change.
        write(file, fmt::format("changed file {}\n", index));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Consumes the following argument by advancing i. A missing or non-numeric value becomes
        // 0, which the check after the loop rejects for files, folders and runs.
        const auto number = [&] { return i + 1 < argc ? std::atoi(argv[++i]) : 0; };
        if (arg == "--files")
            o.files = number();
        else if (arg == "--folders")
            o.folders = number();
        else if (arg == "--changed")
            o.changed = number();
        else if (arg == "--runs")
            o.runs = number();
        else
            o.folder = stdfs::path(arg);
    }
    // Zero folders would divide by zero in generate, and zero runs would leave median with empty
    // lists.
    if (o.files <= 0 || o.folders <= 0 || o.runs <= 0) return 2;
    // mkdtemp replaces the X's in place, so base holds the real folder name afterwards.
    std::string base = ((o.folder ? *o.folder : stdfs::temp_directory_path()) / "git-status-bench-XXXXXX").string();
    if (!::mkdtemp(base.data())) return 1;
    const stdfs::path repo = stdfs::path(base) / "repo";
    std::printf("generating %d files in %d folders, %d changed...\n", o.files, o.folders, o.changed);
    if (!generate(o, repo)) {
        std::fprintf(stderr, "could not make the working copy with git\n");
        return 1;
    }

    std::vector<double> git_times, floor_times, reader_times;
    std::size_t git_count = 0, floor_count = 0, reader_count = 0;
    for (int r = 0; r < o.runs; ++r) {
        for (int k = 0; k < 3; ++k) {
            // Rotates the starting reader: round 0 goes 0, 1, 2, round 1 goes 1, 2, 0 and round 2
            // goes 2, 0, 1, so none always follows the same cache state.
            switch ((r + k) % 3) {
                case 0: {
                    // Without optional locks, git status does not write a refreshed index back,
                    // which would change the work left for the other readers.
                    const Ran ran = run("git",
                                        {"--no-optional-locks", "status", "--porcelain=v2", "--branch", "-z",
                                         "--untracked-files=normal"},
                                        repo);
                    git_times.push_back(ran.seconds);
                    git_count = count_entries(ran.out);
                    break;
                }
                case 1: {
                    const Ran ran = run(GIT_STATUS_FLOOR, {}, repo);
                    floor_times.push_back(ran.seconds);
                    // The floor program prints a plain number, unlike the other two, whose
                    // listings go through count_entries.
                    floor_count = static_cast<std::size_t>(std::strtoull(ran.out.c_str(), nullptr, 10));
                    break;
                }
                default: {
                    const Ran ran = run(QUILLON_GIT_READER, {"status"}, repo);
                    reader_times.push_back(ran.seconds);
                    reader_count = count_entries(ran.out);
                    break;
                }
            }
        }
    }
    std::error_code ignored;
    stdfs::remove_all(base, ignored);

    const double git = median(git_times), floor = median(floor_times), reader = median(reader_times);
    std::printf("entries: git %zu, floor %zu, reader %zu\n", git_count, floor_count, reader_count);
    std::printf("median of %d: git %.3f s, floor %.3f s, quillon-git-read %.3f s\n", o.runs, git, floor, reader);
    std::printf("reader / floor: %.2f (goal <= 1.2); reader within 2 s: %s; reader / git: %.2f\n", reader / floor,
                reader < 2.0 ? "yes" : "no", reader / git);
    const bool agree = git_count == floor_count && floor_count == reader_count;
    if (!agree) std::printf("entry counts differ\n");
    // The exit status reports the goals: 0 needs equal counts, a ratio within 1.2 and a reader
    // median under 2 s. A reader at 0.30 s against a floor of 0.26 s passes at about 1.15; the
    // ratio to git has no say.
    return agree && reader / floor <= 1.2 && reader < 2.0 ? 0 : 1;
}
