/*
 * Builds small folder trees in temporary folders and checks which files the index walk yields from
 * them, then checks the ignore matcher on its own. The walk tests mostly go through one helper
 * that drains a walk into a sorted set of relative paths, so they pin down what is found but not
 * the order; one test reads the walk directly for that. The matcher tests run the same pattern
 * text through IgnoreFile and through a real git process and expect the same answer for each path.
 * They need a git program in /usr/bin or /bin.
 */
#include "lumenforge-core/lf-kb/walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "fs/tests/support/fs_test_support.h"
#include "kb_test_support.h"
#include "lumenforge-core/lf-kb/ignore_rules.h"

namespace {

namespace fs = std::filesystem;
using kb_test::TempDir;
using kb_test::write_file;
using lumenforge::kb::IgnoreFile;
using lumenforge::kb::IgnoreMatch;
using lumenforge::kb::walk_index_files;
using lumenforge::kb::WalkSettings;
using lumenforge::providers::FolderAccess;
using lumenforge::providers::PrivacyPolicy;

// The files a walk yields, as paths relative to `root`, sorted.
std::set<std::string> walked(const fs::path& root, PrivacyPolicy policy = {}, std::vector<fs::path> excluded = {},
                             WalkSettings settings = {}) {
    // A set hides the order of the walk, which follows the order the file system lists names in,
    // and it would also hide a file yielded twice.
    std::set<std::string> out;
    auto walk = walk_index_files(root, std::move(policy), std::move(excluded), std::move(settings));
    while (auto item = walk.next()) out.insert(item->path.lexically_relative(root).string());
    return out;
}

// ftruncate sets the length without writing the content, so files of some 20 million bytes cost
// almost no time. The ASSERT macros return from this function only; the calling test goes on after
// a failure here.
void make_sized(const fs::path& path, off_t size) {
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

TEST(IndexWalk, SizeLimitIsInclusive) {
    TempDir dir;
    make_sized(dir / "root/at-limit.txt", 20'971'520);
    // One byte larger than the file above. The walk drops a file only when its size is greater
    // than the limit, so the first file stays and this one goes.
    make_sized(dir / "root/over-limit.txt", 20'971'521);
    EXPECT_EQ(walked(dir / "root"), (std::set<std::string>{"at-limit.txt"}));
}

TEST(IndexWalk, SkippedNamesAtAnyDepthButNotTheRoot) {
    TempDir dir;
    // The root itself carries a skipped name. The walk tests the names of entries it finds inside
    // folders, not the name of the folder it was started on, so keep.md must still come out.
    const fs::path root = dir / "build";
    write_file(root / "keep.md", "x");
    for (const char* name : {"node_modules", "target", "build", "dist", ".venv", "__pycache__"}) {
        write_file(root / name / "inside.md", "x");
        write_file(root / "deep/er" / name / "inside.md", "x");
        // The name test comes before the walk looks at whether an entry is a folder, so a plain
        // file called "target" is dropped like a folder of that name.
        write_file(root / "files" / name, "a file with a skipped name");
    }
    write_file(root / "deep/er/fine.md", "x");
    EXPECT_EQ(walked(root), (std::set<std::string>{"keep.md", "deep/er/fine.md"}));
}

TEST(IndexWalk, HiddenNamesOnlyThroughANegatedPattern) {
    TempDir dir;
    // A hidden folder above the root must not matter, for the same reason as a skipped name of the
    // root: only entries below it are tested.
    const fs::path root = dir / ".hidden-parent/root";
    write_file(root / ".env", "SECRET=1");
    write_file(root / ".notes.md", "x");
    // No pattern names .config, so the folder is not entered and settings.md is lost with it,
    // although its own name is not hidden.
    write_file(root / ".config/settings.md", "x");
    write_file(root / ".shown.md", "x");
    write_file(root / ".ignore", "!.shown.md\n!.env\n");
    write_file(root / "plain.md", "x");
    // ".env" passes the hidden test through the negation but stays a secret file.
    EXPECT_EQ(walked(root), (std::set<std::string>{"plain.md", ".shown.md"}));
}

TEST(IndexWalk, LinksAreNotFollowed) {
    TempDir dir;
    write_file(dir / "outside/doc.md", "x");
    write_file(dir / "root/real.md", "x");
    // Both links are listed as links, neither folder nor regular file, so the walk passes over
    // them. Following them would bring in link.md and linked-folder/doc.md.
    fs::create_symlink(dir / "outside/doc.md", dir / "root/link.md");
    fs::create_directory_symlink(dir / "outside", dir / "root/linked-folder");
    EXPECT_EQ(walked(dir / "root"), (std::set<std::string>{"real.md"}));
    // A root that is itself a link to a folder is followed.
    fs::create_directory_symlink(dir / "outside", dir / "root-link");
    EXPECT_EQ(walked(dir / "root-link"), (std::set<std::string>{"doc.md"}));
}

TEST(IndexWalk, GitignoreOnlyInsideARepository) {
    TempDir dir;
    // The same three files under each root; only the repository marker made below differs. "plain"
    // gives its result only while no folder above the temporary one holds .git or .jj, since the
    // walk also looks upwards.
    for (const char* root : {"plain", "repo", "jj-repo"}) {
        write_file(dir / root / ".gitignore", "*.log\n");
        write_file(dir / root / "sub/a.log", "x");
        write_file(dir / root / "sub/a.md", "x");
    }
    // An empty .git folder is enough: the walk checks that the entry exists, not that git would
    // accept it as a repository.
    fs::create_directories(dir / "repo/.git/info");
    fs::create_directories(dir / "jj-repo/.jj");
    EXPECT_EQ(walked(dir / "plain"), (std::set<std::string>{"sub/a.log", "sub/a.md"}));
    EXPECT_EQ(walked(dir / "repo"), (std::set<std::string>{"sub/a.md"}));
    EXPECT_EQ(walked(dir / "jj-repo"), (std::set<std::string>{"sub/a.md"}));
    // The root below a repository's top still gets the top's rules.
    EXPECT_EQ(walked(dir / "repo/sub"), (std::set<std::string>{"a.md"}));

    // The repository's exclude file and the global excludes apply inside it only.
    write_file(dir / "repo/.git/info/exclude", "*.md\n");
    // The two sources add up: .gitignore takes a.log and the exclude file takes a.md, which leaves
    // nothing.
    EXPECT_EQ(walked(dir / "repo"), (std::set<std::string>{}));
    write_file(dir / "global-ignore", "*.md\n");
    EXPECT_EQ(walked(dir / "plain", {}, {}, WalkSettings{dir / "global-ignore"}),
              (std::set<std::string>{"sub/a.log", "sub/a.md"}));
    // The .jj folder alone makes this a repository, so the global excludes apply here while the
    // same settings left "plain" untouched.
    EXPECT_EQ(walked(dir / "jj-repo", {}, {}, WalkSettings{dir / "global-ignore"}), (std::set<std::string>{}));
}

TEST(IndexWalk, DotIgnoreAnywhereAlsoAboveTheRoot) {
    TempDir dir;
    // A pattern with a slash in the middle is tied to the folder of its ignore file.
    // "root/anchored.md" therefore hits top/root/anchored.md but not top/root/sub/anchored.md,
    // while "*.log" works at any depth.
    write_file(dir / "top/.ignore", "*.log\nroot/anchored.md\n");
    write_file(dir / "top/root/a.log", "x");
    write_file(dir / "top/root/anchored.md", "x");
    write_file(dir / "top/root/sub/anchored.md", "x");
    write_file(dir / "top/root/b.md", "x");
    EXPECT_EQ(walked(dir / "top/root"), (std::set<std::string>{"b.md", "sub/anchored.md"}));

    // The first source with a match decides: a .ignore negation beats a .gitignore match.
    write_file(dir / "top/root/.gitignore", "b.md\nc.md\n");
    write_file(dir / "top/root/c.md", "x");
    write_file(dir / "top/root/.ignore", "!b.md\n");
    // Without this folder the .gitignore would not be read at all and c.md would come out.
    // Starting a repository here does not cut off top/.ignore: a.log and anchored.md are still
    // dropped by it.
    fs::create_directories(dir / "top/root/.git");
    EXPECT_EQ(walked(dir / "top/root"), (std::set<std::string>{"b.md", "sub/anchored.md"}));
}

TEST(IndexWalk, ExcludedFoldersComparedByComponent) {
    TempDir dir;
    const fs::path root = dir / "root";
    write_file(root / "Docs/a.md", "x");
    write_file(root / "Docs/deeper/b.md", "x");
    // "Docs2" begins with the text "Docs", so comparing the paths as plain strings would wrongly
    // drop c.md too.
    write_file(root / "Docs2/c.md", "x");
    EXPECT_EQ(walked(root, {}, {root / "Docs"}), (std::set<std::string>{"Docs2/c.md"}));
}

TEST(IndexWalk, NeverVerdictDropsLocalOnlyPasses) {
    TempDir dir;
    const fs::path root = dir / "root";
    write_file(root / "private/a.md", "x");
    write_file(root / "local/b.md", "x");
    // No folder rule covers this file, and its name is neither hidden nor skipped, so only the
    // policy's verdict on the path itself can keep it out.
    write_file(root / "id_rsa", "key");
    PrivacyPolicy policy;
    policy.folder_rules = {{root / "private", FolderAccess::Never}, {root / "local", FolderAccess::LocalOnly}};
    EXPECT_EQ(walked(root, policy), (std::set<std::string>{"local/b.md"}));
}

TEST(IndexWalk, MissingEmptyAndFoldersOnlyRootsYieldNothing) {
    TempDir dir;
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "folders/a/b/c");
    // A root that cannot be opened ends the walk on the first call, and the caller can't tell it
    // from an empty one.
    EXPECT_TRUE(walked(dir / "missing").empty());
    EXPECT_TRUE(walked(dir / "empty").empty());
    EXPECT_TRUE(walked(dir / "folders").empty());
}

TEST(IndexWalk, UnreadableFolderIsPassedOver) {
    TempDir dir;
    // Other users get the right to pass through the temporary folder, which the unprivileged run
    // needs to reach root/ at all.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    write_file(dir / "root/closed/a.md", "x");
    write_file(dir / "root/open/b.md", "x");
    fs::permissions(dir / "root/closed", fs::perms::none);
    // Walked by an unprivileged user, whom the permission binds even when the tests run as
    // the superuser.
    const std::string failure = quillon::fs::testing::run_unprivileged([&]() -> std::string {
        std::string found;
        for (const std::string& path : walked(dir / "root")) found += path + ";";
        // The text carries the outcome back: empty means success, otherwise it names what was
        // walked. A walk that stopped at the closed folder could miss open/b.md and would show
        // here.
        return found == "open/b.md;" ? "" : "walked " + found;
    });
    EXPECT_EQ(failure, "");
}

TEST(IndexWalk, ListsDepthFirst) {
    TempDir dir;
    write_file(dir / "root/a/one.md", "x");
    write_file(dir / "root/a/b/two.md", "x");
    write_file(dir / "root/c/three.md", "x");
    std::vector<std::string> order;
    auto walk = walk_index_files(dir / "root", {}, {}, {});
    while (auto item = walk.next()) order.push_back(item->path.lexically_relative(dir / "root").string());
    // Stops here when a file is missing, so that the position check below speaks about three
    // entries.
    ASSERT_EQ(order.size(), 3u);
    // Everything below "a" comes together, before or after "c"'s file, never around it.
    const auto three = std::find(order.begin(), order.end(), "c/three.md") - order.begin();
    // Position 1 would mean c/three.md came between a/one.md and a/b/two.md. Positions 0 and 2 are
    // both right, because the file system decides whether "a" or "c" is listed first.
    EXPECT_TRUE(three == 0 || three == 2);
}

// --- The matcher against git's own check-ignore ------------------------------------------

struct IgnoreCase {
    // Used twice: written as the .gitignore that git reads, and parsed directly by IgnoreFile.
    const char* gitignore;
    std::vector<const char*> paths;  // a trailing "/" makes a folder
};

// Whether `relative` is ignored, a folder of it being ignored included, as a walk sees it.
bool ignored_by(const IgnoreFile& rules, const fs::path& repo, const std::string& relative) {
    std::string prefix;
    std::stringstream parts(relative);
    std::vector<std::string> components;
    for (std::string part; std::getline(parts, part, '/');) components.push_back(part);
    for (std::size_t i = 0; i < components.size(); ++i) {
        prefix += (i ? "/" : "") + components[i];
        // The kind is read from disk without following links, because a pattern such as "build/"
        // matches folders only.
        const bool folder = fs::is_directory(fs::symlink_status(repo / prefix));
        if (rules.match(prefix, folder) == IgnoreMatch::Ignored) return true;
    }
    return false;
}

TEST(IgnoreRules, AgreeWithGitCheckIgnore) {
    // Each set aims at one rule: negation, anchoring by a slash, folder-only patterns, "**" in its
    // different places, character classes, escapes and trailing spaces, and letter case. No
    // expected answers are listed; git supplies them.
    const std::vector<IgnoreCase> cases = {
        {"*.log\n!keep.log\n", {"a.log", "keep.log", "sub/b.log", "sub/keep.log", "x.txt", "log"}},
        {"/root.txt\nsub/anchored.txt\n", {"root.txt", "sub/root.txt", "sub/anchored.txt", "other/sub/anchored.txt"}},
        {"build/\n", {"build/", "build/a.txt", "src/build/y.txt", "other/build", "build2"}},
        {"**/logs\n", {"logs/a", "deep/x/logs/b", "logsx", "deep/logs"}},
        {"a/**/b\n", {"a/b", "a/x/b", "a/x/y/b", "ab", "c/a/x/b"}},
        {"docs/**\n", {"docs/a", "docs/x/y", "docs", "other/docs/z"}},
        {"foo/**/\n", {"foo/bar/", "foo/bar/file", "foo/file"}},
        {"*.[oa]\n[!x]y.txt\nfile?.md\n[a-c]z\n[[:digit:]]n\n",
         {"a.o", "b.a", "c.c", "ay.txt", "xy.txt", "file1.md", "file10.md", "bz", "dz", "5n", "xn"}},
        {"\\#hash\n\\!bang\n# comment\ntrail   \nesc\\ \n", {"#hash", "!bang", "# comment", "trail", "esc "}},
        {"*.TXT\n", {"a.txt", "B.TXT"}},
        {"dir/*\n!dir/keep/\n", {"dir/a", "dir/keep/", "dir/keep/b", "dir/other/c"}},
        {"*\n!*/\n!*.md\n", {"a.md", "b.txt", "sub/c.md", "sub/d.txt"}},
        {"a**b\n***/x\n", {"ab", "aXb", "a/b", "q/x", "x"}},
        {"sub/*.md\n", {"sub/a.md", "sub/deeper/b.md", "other/sub/c.md"}},
        {"/*.md\n!/keep.md\n", {"a.md", "keep.md", "sub/a.md"}},
    };
    std::size_t ignored_by_git = 0;
    for (const IgnoreCase& c : cases) {
        TempDir dir;
        const fs::path repo = dir / "repo";
        fs::create_directories(repo);
        write_file(repo / ".gitignore", c.gitignore);
        std::string list;
        std::vector<std::string> names;
        for (const char* raw : c.paths) {
            std::string path = raw;
            if (path.ends_with('/')) {
                // The slash only says what to create. Both sides get the bare name and have to
                // find out from the disk that it is a folder.
                path.pop_back();
                fs::create_directories(repo / path);
            } else {
                write_file(repo / path, "x");
            }
            names.push_back(path);
            list += path + "\n";
        }
        // The list lies beside the repository, not inside it, and holds one path per line as
        // --stdin expects.
        write_file(dir / "list", list);
        const std::string command =
            "cd '" + repo.string() + "' && env -i PATH=/usr/bin:/bin HOME='" + dir.path().string() +
            "' GIT_CONFIG_NOSYSTEM=1 git init -q . && env -i PATH=/usr/bin:/bin HOME='" + dir.path().string() +
            "' GIT_CONFIG_NOSYSTEM=1 git check-ignore --no-index --stdin < '" + (dir / "list").string() + "'";
        // The cleared environment, the temporary HOME and GIT_CONFIG_NOSYSTEM keep the machine's
        // own git settings and global excludes from changing the answers.
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::set<std::string> by_git;
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string text = line;
            // Only the line end is removed. Trimming more would turn "esc " into "esc" and break
            // the comparison for the escaped trailing space.
            if (!text.empty() && text.back() == '\n') text.pop_back();
            by_git.insert(text);
        }
        ::pclose(pipe);
        ignored_by_git += by_git.size();

        const IgnoreFile rules = IgnoreFile::parse(c.gitignore);
        for (const std::string& name : names)
            EXPECT_EQ(ignored_by(rules, repo, name), by_git.contains(name)) << "pattern file:\n"
                                                                            << c.gitignore << "path: " << name;
    }
    // A git that is absent or fails just prints nothing, and the paths that are not ignored would
    // then still agree. The total over all cases shows that real answers came back.
    EXPECT_GT(ignored_by_git, 20u) << "git check-ignore did not run";
}

TEST(IgnoreRules, WildmatchEdges) {
    using lumenforge::kb::wildmatch;
    EXPECT_TRUE(wildmatch("*.md", "a.md"));
    // A single star stops at a slash.
    EXPECT_FALSE(wildmatch("*.md", "a/b.md"));
    EXPECT_TRUE(wildmatch("**/b.md", "b.md"));
    EXPECT_TRUE(wildmatch("**/b.md", "a/c/b.md"));
    EXPECT_TRUE(wildmatch("a/**", "a/b/c"));
    EXPECT_FALSE(wildmatch("a/**", "a"));
    EXPECT_TRUE(wildmatch("\\*", "*"));
    EXPECT_FALSE(wildmatch("\\*", "x"));
    // A class that is not closed matches nothing, not even its own text.
    EXPECT_FALSE(wildmatch("[a", "a"));
    // A "]" directly after the opening, or after the "!", is a member of the class and does not
    // close it.
    EXPECT_TRUE(wildmatch("[]]", "]"));
    EXPECT_TRUE(wildmatch("[!]]", "a"));
}

}  // namespace
