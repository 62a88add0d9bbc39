/*
 * Checks how git heads, status records and last commits are parsed, and how a separate reader
 * program answers for real repositories. The parsing tests feed fixed texts to the parsers. The
 * reader tests build repositories in temporary directories with the git helper, then call
 * read_git_status with the tools from tools(), or run the reader directly and set its counts
 * against git's own. Later tests plant scripts, pipes and devices in a repository to show that
 * reading it starts none of its programs and ends within a limit.
 */
#include "app/places/git.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/tests/support/test_paths.h"
#include "git_repo.h"
#include "test_support.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using app::testing::TempDir;
using app::testing::write_file;

// The path comes from a macro that the build must define, so the tests do not look for the reader
// on PATH.
const stdfs::path kReader = QUILLON_GIT_READER;
using testing::git;
using testing::make_repo;

// The callback reports no path as a network mount, so reading goes ahead everywhere. Tests that
// need another answer change one field of the returned value.
GitReadTools tools(std::chrono::milliseconds limit = kGitReadLimit) {
    return GitReadTools{kReader, [](const stdfs::path&) { return false; }, limit};
}

// The counts git itself gives for the working copy.
GitStatusFields git_counts(const stdfs::path& root) {
    // With -z each record ends in a NUL, so unusual file names arrive unquoted. The untracked mode
    // is spelled out because a user's status.showUntrackedFiles setting would otherwise change the
    // counts.
    return parse_git_status(git(root, {"status", "--porcelain=v2", "--branch", "-z", "--untracked-files=normal"}));
}

GitStatusFields reader_counts(const stdfs::path& root) {
    // The deadline is a point on the steady clock, so a change of the wall clock does not shorten
    // or stretch it.
    const auto out = run_git(kReader, root, {"status"}, std::chrono::steady_clock::now() + kGitReadLimit);
    EXPECT_TRUE(out.has_value());
    // EXPECT_TRUE does not end the function, so a missing answer is parsed as empty text instead
    // of dereferencing an empty optional.
    return parse_git_status(out.value_or(""));
}

TEST(GitHeadTest, HeadTextsGiveTheirHeads) {
    // A ref under refs/heads/ loses that prefix, while any other ref keeps its full name. Text
    // without "ref: " is a detached head cut to seven characters, so 0123456789... gives 0123456
    // and the shorter "abc" stays whole.
    const struct {
        std::string_view text;
        GitHead head;
    } cases[] = {
        {"ref: refs/heads/main\n", GitHead::branch("main")},
        {"ref: refs/heads/", GitHead::branch("")},
        {"ref: refs/remotes/origin/main", GitHead::branch("refs/remotes/origin/main")},
        {"0123456789abcdef0123456789abcdef01234567\n", GitHead::detached("0123456")},
        {"", GitHead::detached("")},
        {"abc", GitHead::detached("abc")},
    };
    // All rows share this one line, so the text is printed to tell which row failed.
    for (const auto& c : cases) EXPECT_EQ(parse_head(c.text), c.head) << c.text;
}

TEST(GitHeadTest, GitFilesPointAtTheirGitDirectory) {
    TempDir dir;
    write_file(dir / "wt/.git", "gitdir: ../x\n");
    // A relative pointer is joined to the folder holding the .git file, without its newline. Paths
    // compare by their parts, so the expected value keeps the ".." unresolved.
    EXPECT_EQ(resolve_git_dir(dir / "wt"), dir / "wt" / "../x");
    write_file(dir / "abs/.git", "gitdir: /somewhere/else");
    EXPECT_EQ(resolve_git_dir(dir / "abs"), stdfs::path("/somewhere/else"));
    write_file(dir / "plain/.git", "not a pointer");
    EXPECT_EQ(resolve_git_dir(dir / "plain"), std::nullopt);
    stdfs::create_directories(dir / "real/.git");
    EXPECT_EQ(resolve_git_dir(dir / "real"), dir / "real/.git");
    // resolve_git_dir gives the git directory itself, but find_git_dir gives the folder that holds
    // it. From real/deep/er it climbs past two folders without .git and stops at real.
    EXPECT_EQ(find_git_dir(dir / "real"), dir / "real");
    stdfs::create_directories(dir / "real/deep/er");
    EXPECT_EQ(find_git_dir(dir / "real/deep/er"), dir / "real");
}

// The root depends only on a .git entry being there, not on where it leads. So the root is set
// although the head is unknown and the reader gets no answer.
TEST(GitHeadTest, GitFileWithoutPointerStillReadsTheStatus) {
    TempDir dir;
    write_file(dir / "odd/.git", "no pointer here");
    const GitState state = read_git_status(dir / "odd", tools());
    EXPECT_EQ(state.root, dir / "odd");
    EXPECT_EQ(state.head.kind, GitHead::Kind::unknown);
    EXPECT_TRUE(state.unanswered);  // the reader ran and could not open it
}

TEST(GitParseTest, StatusRecordsAreCounted) {
    using namespace std::string_literals;
    // The s suffix keeps the whole text; as a plain C string it would end at the first NUL.
    // Records beginning with a digit start a new literal, because \0 directly followed by 1 or 2
    // would be read as one longer octal escape.
    const auto fields = parse_git_status(
        "# branch.oid abc\0# branch.upstream origin/main  \0# branch.ab +3 -0\0"
        "2 R. N... 1 2 3 4 5 R100 new\0old\0? a\0"
        "1 .M N... x\0"
        "1 MM N... y\0u UU N... z\0! ignored\0\0"s);
    EXPECT_EQ(fields.ahead_behind, std::pair(3u, 0u));
    // The spaces after the upstream name in the input are trimmed.
    EXPECT_EQ(fields.upstream, "origin/main");
    // Five records count: R., ?, .M, MM and UU. The old name after the rename belongs to the
    // rename's record, and the header, ignored and empty records add nothing.
    EXPECT_EQ(fields.entries, 5u);
    // The order is staged, unstaged, untracked, conflicted. MM counts as both staged and unstaged,
    // so R. and MM give 2, .M and MM give 2, and the sum of 6 exceeds the 5 entries.
    EXPECT_EQ(fields.changes, (GitChangeCounts{2, 2, 1, 1}));
    // Both numbers must be readable; one bad or missing number drops the pair instead of leaving
    // half of it.
    EXPECT_EQ(parse_git_status("# branch.ab +x -0").ahead_behind, std::nullopt);
    EXPECT_EQ(parse_git_status("# branch.ab +1").ahead_behind, std::nullopt);
    // The last record counts even without a closing NUL.
    EXPECT_EQ(parse_git_status("? a").changes, (GitChangeCounts{0, 0, 1, 0}));
}

TEST(GitParseTest, LastCommitNeedsAllThreeParts) {
    using namespace std::string_literals;
    // The parts are subject, short hash and time in seconds, separated by NULs. The time may carry
    // either sign, so one before 1970 stays negative, and the final newline is ignored.
    EXPECT_EQ(parse_last_commit("Fix it\0abc1234\0-12\n"s), (GitCommit{"Fix it", "abc1234", -12}));
    EXPECT_EQ(parse_last_commit("Fix it\0abc1234\0+1700000000\n"s), (GitCommit{"Fix it", "abc1234", 1700000000}));
    // A time that is no number drops the whole commit, just as a missing time does.
    EXPECT_EQ(parse_last_commit("Fix it\0abc1234\0soon"s), std::nullopt);
    EXPECT_EQ(parse_last_commit("Fix it\0abc1234"s), std::nullopt);
}

// Each working copy's counts as the reader gives them equal those of git status.
TEST(GitReaderTest, CountsEqualThoseOfGit) {
    TempDir dir;
    std::vector<stdfs::path> roots;

    const stdfs::path changes = make_repo(dir / "changes");
    write_file(changes / "staged.txt", "new\n");
    git(changes, {"add", "staged.txt"});
    write_file(changes / "a.txt", "changed\n");
    // Git lists an untracked folder once in normal mode, so these two files must add a single
    // entry for loose/.
    write_file(changes / "loose/deep/file.txt", "x\n");
    write_file(changes / "loose/other.txt", "x\n");
    // The .gitignore is itself untracked and counts, while it keeps skip.log out of the counts.
    write_file(changes / ".gitignore", "*.log\n");
    write_file(changes / "skip.log", "x\n");
    git(changes, {"mv", "b.txt", "renamed.txt"});
    // This takes the file out of the index but leaves it on disk, so it turns from added to
    // untracked.
    git(changes, {"rm", "-q", "--cached", "staged.txt"});
    roots.push_back(changes);

    const stdfs::path conflict = make_repo(dir / "conflict");
    git(conflict, {"checkout", "-q", "-b", "side"});
    write_file(conflict / "a.txt", "side\n");
    git(conflict, {"commit", "-q", "-am", "side"});
    git(conflict, {"checkout", "-q", "main"});
    write_file(conflict / "a.txt", "main\n");
    git(conflict, {"commit", "-q", "-am", "main"});
    // Both branches rewrote a.txt, so the merge stops and leaves an unmerged record for it.
    git(conflict, {"merge", "-q", "side"});
    roots.push_back(conflict);

    const stdfs::path detached = make_repo(dir / "detached");
    git(detached, {"checkout", "-q", "--detach"});
    write_file(detached / "b.txt", "dirty\n");
    roots.push_back(detached);

    const stdfs::path empty = dir / "empty";
    stdfs::create_directories(empty);
    // A repository without commits: HEAD names a branch that does not exist yet.
    git(empty, {"init", "-q", "-b", "main"});
    write_file(empty / "new.txt", "x\n");
    roots.push_back(empty);

    const stdfs::path origin = make_repo(dir / "origin");
    git(dir.path(), {"clone", "-q", origin.string(), "clone"});
    const stdfs::path clone = dir / "clone";
    write_file(clone / "mine.txt", "x\n");
    git(clone, {"add", "mine.txt"});
    git(clone, {"commit", "-q", "-m", "mine"});
    write_file(origin / "theirs.txt", "x\n");
    git(origin, {"add", "theirs.txt"});
    git(origin, {"commit", "-q", "-m", "theirs"});
    // Fetching moves origin/main without merging, so the clone has one commit of its own and lacks
    // one: 1 ahead, 1 behind.
    git(clone, {"fetch", "-q"});
    roots.push_back(clone);

    git(dir.path(), {"clone", "-q", origin.string(), "gone"});
    // Only the remote-tracking ref goes. The branch's configuration still names its upstream, so
    // there is a name but nothing to count against.
    git(dir / "gone", {"branch", "-q", "-r", "-d", "origin/main"});
    roots.push_back(dir / "gone");

    // In a linked worktree .git is a file pointing into the origin's git directory, so the reader
    // has to follow it.
    git(origin, {"worktree", "add", "-q", (dir / "worktree").string()});
    write_file(dir / "worktree/a.txt", "worktree change\n");
    roots.push_back(dir / "worktree");

    const stdfs::path super = make_repo(dir / "super");
    // Git by default refuses to clone a submodule from a local path, so the file protocol is
    // allowed for this one command.
    git(super, {"-c", "protocol.file.allow=always", "submodule", "add", "-q", origin.string(), "sub"});
    git(super, {"commit", "-q", "-m", "sub"});
    // The change counts inside the submodule and also marks the submodule as modified in the outer
    // repository, so both roots are compared.
    write_file(super / "sub/a.txt", "inside\n");
    roots.push_back(super);
    roots.push_back(super / "sub");

    for (const stdfs::path& root : roots) EXPECT_EQ(reader_counts(root), git_counts(root)) << root;

    // Both sides of the comparison above pass through parse_git_status, so a mistake there could
    // cancel out. These fixed values would still show it.
    const GitStatusFields ahead = reader_counts(clone);
    EXPECT_EQ(ahead.ahead_behind, std::pair(1u, 1u));
    EXPECT_EQ(ahead.upstream, "origin/main");
    const GitStatusFields gone = reader_counts(dir / "gone");
    EXPECT_EQ(gone.upstream, "origin/main");
    EXPECT_EQ(gone.ahead_behind, std::nullopt);
}

TEST(GitReaderTest, StateOfWorkingCopies) {
    TempDir dir;
    const stdfs::path repo = make_repo(dir / "repo");
    write_file(repo / "a.txt", "changed\n");
    stdfs::create_directories(repo / "inner");
    // Reading starts in a subfolder and must report the repository root. The empty inner folder
    // adds no entry, since git does not track folders.
    GitState state = read_git_status(repo / "inner", tools());
    EXPECT_EQ(state.root, repo);
    EXPECT_EQ(state.head, GitHead::branch("main"));
    EXPECT_EQ(state.dirty, true);
    EXPECT_EQ(state.entries, 1u);
    EXPECT_EQ(state.changes, (GitChangeCounts{0, 1, 0, 0}));
    ASSERT_TRUE(state.last_commit);
    EXPECT_EQ(state.last_commit->subject, "first commit");
    EXPECT_EQ(state.last_commit->time, 1700000000);
    // Git may abbreviate to more than seven characters and ends its output with a newline; the
    // state holds exactly seven.
    EXPECT_EQ(state.last_commit->short_hash, git(repo, {"log", "-1", "--format=%h"}).substr(0, 7));
    EXPECT_EQ(state.fetched_at, std::nullopt);
    EXPECT_FALSE(state.unanswered);

    // An empty FETCH_HEAD is enough for a fetch time, so its content does not matter.
    write_file(repo / ".git/FETCH_HEAD", "");
    EXPECT_TRUE(read_git_status(repo, tools()).fetched_at.has_value());

    const stdfs::path fresh = dir / "fresh";
    stdfs::create_directories(fresh);
    git(fresh, {"init", "-q", "-b", "main"});
    write_file(fresh / "x", "x");
    state = read_git_status(fresh, tools());
    EXPECT_EQ(state.entries, 1u);
    EXPECT_EQ(state.last_commit, std::nullopt);
    // A branch without commits is a complete answer with no last commit, not a failed read.
    EXPECT_FALSE(state.unanswered);

    // Without the reader: the root and head only.
    GitReadTools none = tools();
    none.reader.reset();
    state = read_git_status(repo, none);
    EXPECT_EQ(state.head, GitHead::branch("main"));
    EXPECT_EQ(state.entries, std::nullopt);
    // Having no reader is different from a reader that gave no answer, so the flag stays clear.
    EXPECT_FALSE(state.unanswered);

    // On a network mount nothing is read.
    GitReadTools network = tools();
    network.on_network_mount = [](const stdfs::path&) { return true; };
    EXPECT_EQ(read_git_status(repo, network), GitState{});
    // This needs the temporary directory to lie outside any working copy, since the search climbs
    // through the parent folders.
    EXPECT_EQ(read_git_status(dir.path(), tools()), GitState{});
}

// The repository's own programs never run: not its clean filter, not its signature
// program, and not the git program itself.
TEST(GitReaderTest, RepositoryProgramsNeverRun) {
    TempDir dir;
    const stdfs::path repo = make_repo(dir / "repo");
    const stdfs::path marker = dir / "ran";
    const stdfs::path script = dir / "script.sh";
    // The script passes its input through, as a filter must, and leaves a file behind as proof
    // that it ran.
    write_file(script, "#!/bin/sh\ntouch '" + marker.string() + "'\ncat\n");
    stdfs::permissions(script, stdfs::perms::owner_all);

    // A commit carrying a signature for the signature program to check.
    const std::string tree = git(repo, {"rev-parse", "HEAD^{tree}"}).substr(0, 40);
    // A raw commit object: header lines, an empty line, then the message. Lines that continue the
    // gpgsig header must begin with a space.
    const std::string commit_text = "tree " + tree +
                                    "\nauthor T <t@e> 1700000000 +0000\ncommitter T <t@e> 1700000000 +0000\n"
                                    "gpgsig -----BEGIN PGP SIGNATURE-----\n \n =abcd\n -----END PGP SIGNATURE-----\n\n"
                                    "signed\n";
    write_file(dir / "commit.txt", commit_text);
    // Writing the object directly needs no key and no signing program. The first 40 characters are
    // the id without its newline.
    const std::string signed_id =
        git(repo, {"hash-object", "-t", "commit", "-w", (dir / "commit.txt").string()}).substr(0, 40);
    git(repo, {"update-ref", "refs/heads/main", signed_id});
    // Brings the index in line with the commit that main now names. The filters are configured
    // only after this, so that no set-up command runs them.
    git(repo, {"reset", "-q"});
    git(repo, {"config", "filter.x.clean", script.string()});
    git(repo, {"config", "filter.x.smudge", script.string()});
    git(repo, {"config", "gpg.program", script.string()});
    git(repo, {"config", "log.showSignature", "true"});
    git(repo, {"config", "core.fsmonitor", script.string()});
    write_file(repo / ".gitattributes", "* filter=x\n");
    ASSERT_FALSE(stdfs::exists(marker)) << "set-up ran the script";

    // A touched file whose index data no longer matches.
    write_file(repo / "a.txt", "one\n");
    // Git compares a file's content, through the clean filter, when its time differs from the
    // index. Without the shift the index data might still match, and the filter would have no
    // occasion to run.
    const auto later = stdfs::last_write_time(repo / "a.txt") + std::chrono::seconds(5);
    stdfs::last_write_time(repo / "a.txt", later);

    // A fake git first on PATH records any start.
    const stdfs::path bin = dir / "bin";
    write_file(bin / "git", "#!/bin/sh\ntouch '" + (dir / "git-started").string() + "'\nexit 1\n");
    stdfs::permissions(bin / "git", stdfs::perms::owner_all);
    // PATH changes only in a child process, so later tests still find the real git.
    app::testing::expect_in_child([&] {
        ::setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);
        const GitState state = read_git_status(repo, tools());
        EXPECT_TRUE(state.entries.has_value());
        EXPECT_FALSE(state.unanswered);
        ASSERT_TRUE(state.last_commit);
        EXPECT_EQ(state.last_commit->subject, "signed");
    });
    // Files carry the evidence because they outlast the child process, whose memory this one does
    // not share.
    EXPECT_FALSE(stdfs::exists(marker));
    EXPECT_FALSE(stdfs::exists(dir / "git-started"));
}

TEST(GitReaderTest, PipesAndDevicesNeverHang) {
    TempDir dir;
    const stdfs::path repo = make_repo(dir / "repo");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    // A pipe as the repository's config: the reader blocks and is killed at the deadline.
    stdfs::rename(repo / ".git/config", dir / "config");
    ASSERT_EQ(::mkfifo((repo / ".git/config").c_str(), 0600), 0);
    // Opening a pipe for reading waits for a writer that never comes, so a short limit keeps the
    // test quick.
    GitState state = read_git_status(repo, tools(std::chrono::milliseconds(300)));
    EXPECT_TRUE(state.unanswered);
    EXPECT_EQ(state.entries, std::nullopt);
    // The head does not come from the reader, so it is known even when the reader is killed.
    EXPECT_EQ(state.head, GitHead::branch("main"));
    // The real config goes back so that the next cases depend on HEAD alone.
    stdfs::remove(repo / ".git/config");
    stdfs::rename(dir / "config", repo / ".git/config");

    // A pipe or an endless device as HEAD: unknown at once.
    GitReadTools quick = tools();
    // Without the reader the result shows only how HEAD itself is read, and no child process waits
    // on the pipe.
    quick.reader.reset();
    stdfs::remove(repo / ".git/HEAD");
    ASSERT_EQ(::mkfifo((repo / ".git/HEAD").c_str(), 0600), 0);
    EXPECT_EQ(read_git_status(repo, quick).head.kind, GitHead::Kind::unknown);
    stdfs::remove(repo / ".git/HEAD");
    // /dev/zero never reaches an end, so reading HEAD to its end would never return.
    stdfs::create_symlink("/dev/zero", repo / ".git/HEAD");
    EXPECT_EQ(read_git_status(repo, quick).head.kind, GitHead::Kind::unknown);

    // The same for a ".git" file.
    stdfs::create_directories(dir / "linked");
    stdfs::create_symlink(dir / "fifo", dir / "linked/.git");
    EXPECT_EQ(resolve_git_dir(dir / "linked"), std::nullopt);
}

TEST(GitReaderTest, RepositoryFoldersAreThoseHoldingGit) {
    TempDir dir;
    stdfs::create_directories(dir / "repo/.git");
    stdfs::create_directories(dir / "plain");
    // The pointer leads nowhere, but the folder still counts: the .git entry matters, not its
    // target. The dangling link below follows the same rule.
    write_file(dir / "worktree/.git", "gitdir: elsewhere");
    stdfs::create_directories(dir / "dangling");
    stdfs::create_symlink(dir / "nowhere", dir / "dangling/.git");
    const auto answers = check_repository_folders({dir / "repo", dir / "plain", dir / "worktree", dir / "dangling"});
    const std::vector<std::pair<stdfs::path, bool>> expected = {
        {dir / "repo", true}, {dir / "plain", false}, {dir / "worktree", true}, {dir / "dangling", true}};
    // The answers come in the order of the question, one pair for each path.
    EXPECT_EQ(answers, expected);
    EXPECT_TRUE(is_in_repository(dir / "repo"));
    EXPECT_FALSE(is_in_repository(dir / "plain"));
}

}  // namespace
}  // namespace quillon::app::places
