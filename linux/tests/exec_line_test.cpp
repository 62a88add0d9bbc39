/*
 * Compares the commands that expand_exec_line builds from an Exec line and a list of files with
 * tables of expected results; no program is started. One test covers splitting, quoting and field
 * codes, one covers file names that must pass through byte for byte, and one covers names placed
 * inside a shell script, where the quoting depends on the spot.
 */
#include <gtest/gtest.h>

#include "linux/desktop_launch.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// Leaves the command's own variables empty, so comparing whole commands also checks that expansion
// adds none.
LaunchCommand command(std::string program, Args args) {
    return {std::move(program), std::move(args), {}};
}

struct LineCase {
    const char* exec;
    std::vector<fs::path> files;
    std::vector<LaunchCommand> expected;
};

// A per-file code such as %f yields one command per file, while %F puts all files into one. With
// both in a line, each command gets the full list plus its own file: /x and /y give two commands
// that differ in the last argument. A word made only of %i, %c or %k disappears, but "--icon=%i"
// stays as "--icon=".
TEST(ExecLine, ExpandsFieldCodesAndQuoting) {
    const LineCase cases[] = {
        {R"(app --name "My Files" %U)", {"/a/f1", "/b/f2"}, {command("app", {"--name", "My Files", "/a/f1", "/b/f2"})}},
        {"viewer %f",
         {"/1", "/2", "/3"},
         {command("viewer", {"/1"}), command("viewer", {"/2"}), command("viewer", {"/3"})}},
        {"viewer %f", {}, {}},
        {"viewer --all %F --one %f",
         {"/x", "/y"},
         {command("viewer", {"--all", "/x", "/y", "--one", "/x"}),
          command("viewer", {"--all", "/x", "/y", "--one", "/y"})}},
        {"tool %i %c %k", {"/x"}, {command("tool", {})}},
        {"tool %F", {}, {command("tool", {})}},
        {"tool --icon=%i 100%% end%", {}, {command("tool", {"--icon=", "100%", "end"})}},
        {"tool %%f", {"/x", "/y"}, {command("tool", {"%f"}), command("tool", {"%f"})}},
        {"tool --uri=%u", {"/a b"}, {command("tool", {"--uri=/a b"})}},
        {R"(a "" b)", {}, {command("a", {"", "b"})}},
        {"a\\ b", {}, {command("a\\", {"b"})}},
        {R"(a "x\"y" "c\\d" "tab	in")", {}, {command("a", {"x\"y", "c\\d", "tab\tin"})}},
        {"a  \t b", {}, {command("a", {"b"})}},
        {"a\"b c\"d", {}, {command("ab cd", {})}},
        {"a \"open", {}, {command("a", {"open"})}},
        {"a \"x\\", {}, {command("a", {"x"})}},
        {" \t ", {"/x"}, {}},
        {"", {}, {}},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(expand_exec_line(c.exec, c.files), c.expected) << c.exec;
    }
}

TEST(ExecLine, InsertsFileBytesUnchangedOutsideShellScripts) {
    // The last byte, 0xff, is never valid UTF-8, so converting the name through text would change
    // it.
    const std::vector<fs::path> files = {fs::path("/tmp/a'b$(touch PWNED)\"c\xff")};
    EXPECT_EQ(expand_exec_line("tool --file=%f", files),
              std::vector<LaunchCommand>{command("tool", {"--file=" + files[0].native()})});
    // The file as an argument after the script is not read as shell code.
    EXPECT_EQ(expand_exec_line(R"(sh -c "cat \"\$1\"" sh %f)", files),
              std::vector<LaunchCommand>{command("sh", {"-c", "cat \"$1\"", "sh", files[0].native()})});
    // Not a shell, so not quoted.
    EXPECT_EQ(expand_exec_line(R"x(python3 -c "open('%f')")x", files),
              std::vector<LaunchCommand>{command("python3", {"-c", "open('" + files[0].native() + "')"})});
}

// The expected list holds the program first and then its arguments.
struct ScriptCase {
    const char* exec;
    const char* file;
    Args expected;
};

TEST(ExecLine, QuotesFilesForTheShellState) {
    const ScriptCase cases[] = {
        {R"(sh -c "cat %f")", "/t/a'b", {"sh", "-c", R"(cat '/t/a'\''b')"}},
        {R"(sh -c "cat '%f'")", "/t/a'b", {"sh", "-c", R"(cat '/t/a'\''b')"}},
        {R"(sh -c "cat \"%f\"")", "/t/$`\"\\x", {"sh", "-c", R"(cat "/t/\$\`\"\\x")"}},
        {R"(/bin/bash -ec "cat %u")", "/t/x", {"/bin/bash", "-ec", "cat '/t/x'"}},
        {R"(env -u X A=1 dash -o errexit -c "cat %f" name)",
         "/t/x",
         {"env", "-u", "X", "A=1", "dash", "-o", "errexit", "-c", "cat '/t/x'", "name"}},
        {R"(sh -c "echo $%f")", "/t/x", {"sh", "-c", R"(echo \$'/t/x')"}},
        {R"(sh -c "echo \\%f")", "/t/x", {"sh", "-c", "echo '/t/x'"}},
        {R"(sh -c "echo 100%% # %f")", "/t/a\nb", {"sh", "-c", "echo 100% # /t/a b"}},
        {R"x(sh -c "echo \"$(cat %f)\"")x", "/t/x", {"sh", "-c", R"x(echo "$(cat '/t/x')")x"}},
        {R"(sh -c "echo `cat %f`")", "/t/$x", {"sh", "-c", R"(echo `cat '/t/\$x'`)"}},
        {R"(sh -c "cat %f %f")", "/x", {"sh", "-c", "cat '/x' '/x'"}},
    };
    for (const ScriptCase& c : cases) {
        const std::vector<fs::path> files = {fs::path(c.file)};
        const auto commands = expand_exec_line(c.exec, files);
        ASSERT_EQ(commands.size(), 1u) << c.exec;
        // Joining program and arguments shows that words before the shell, such as env and its
        // options, stay in place.
        Args words{commands[0].program};
        words.insert(words.end(), commands[0].args.begin(), commands[0].args.end());
        EXPECT_EQ(words, c.expected) << c.exec;
    }
}

}  // namespace
}  // namespace quillon_linux
