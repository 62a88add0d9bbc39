/*
 * Tests the environment logic without starting a process: a case builds an environment block in
 * memory, host_command works out its changes from it, child_environment applies them, and the
 * outcome is compared. Search folders, file addresses and the name matching of EnvironmentView are
 * checked the same way, on given values. No test sets a variable of the process itself.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/exec.h"

namespace quillon_linux {
namespace {

// An environment block built from "NAME=value" entries.
class Block {
public:
    Block(std::initializer_list<std::string> entries) : Block(std::vector<std::string>(entries)) {}
    explicit Block(std::vector<std::string> entries) : entries_(std::move(entries)) {
        // The pointers lead into the strings of entries_, so entries_ must not change after this.
        // A copied Block would still point into the strings of the first one, hence the deleted
        // copy operations.
        for (const std::string& e : entries_) pointers_.push_back(e.c_str());
        pointers_.push_back(nullptr);
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    EnvironmentView view() const { return EnvironmentView(pointers_.data()); }
    const std::vector<std::string>& entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
    std::vector<const char*> pointers_;
};

using Env = std::map<std::string, std::string>;

// Splits at the first "=", so a value may contain more of them. A name that comes twice keeps its
// last value, so the map hides duplicates as well as order.
Env as_map(const std::vector<std::string>& entries) {
    Env env;
    for (const std::string& e : entries) env[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
    return env;
}

// The environment the child of host_command would receive from `block`.
Env child_env(const Block& block) {
    return as_map(child_environment(host_command("viewer", block.view()), block.view()));
}

TEST(HostCommand, UndoesTheAppImageEnvironment) {
    struct Case {
        const char* what;
        std::vector<std::string> entries;
        Env expected;
    };
    const std::vector<std::string> image = {"APPIMAGE=/home/u/Quillon.AppImage", "ARGV0=Quillon", "OWD=/home/u",
                                            "HOME=/home/u"};
    const auto with_image = [&](std::vector<std::string> more) {
        more.insert(more.end(), image.begin(), image.end());
        return more;
    };
    // HOME is the one variable in image meant to survive. In the first case
    // "/media/.mount_ab/./usr/lib" counts as inside the image despite its "." component, and
    // LD_LIBRARY_PATH, left without entries, is absent from the expected map. With an empty APPDIR
    // even the relative "bin" and the empty XDG_DATA_DIRS go.
    const Case cases[] = {
        {"image folders leave the lists, by whole components",
         with_image({"APPDIR=/media/.mount_ab", "PATH=/media/.mount_ab/usr/bin:/usr/bin::/bin",
                     "LD_LIBRARY_PATH=/media//.mount_ab/:/media/.mount_ab/./usr/lib",
                     "XDG_DATA_DIRS=/media/.mount_abc/share:/media/.mount_ab/usr/share:/usr/share"}),
         {{"HOME", "/home/u"}, {"PATH", "/usr/bin::/bin"}, {"XDG_DATA_DIRS", "/media/.mount_abc/share:/usr/share"}}},
        {"a trailing slash on APPDIR and relative entries",
         with_image({"APPDIR=/media/.mount_ab/", "PATH=usr/bin:/media/.mount_ab:bin",
                     "GSETTINGS_SCHEMA_DIR=/media/.mount_ab/usr/share/glib-2.0/schemas"}),
         {{"HOME", "/home/u"}, {"PATH", "usr/bin:bin"}}},
        {"an empty APPDIR holds every entry",
         with_image({"APPDIR=", "PATH=/usr/bin:bin", "LD_LIBRARY_PATH=/lib",
                     "XDG_DATA_DIRS=", "GSETTINGS_SCHEMA_DIR=/usr/share/glib-2.0/schemas"}),
         {{"HOME", "/home/u"}}},
        {"an empty APPIMAGE still marks an image",
         {"APPDIR=/media/.mount_ab", "APPIMAGE=", "PATH=/media/.mount_ab/bin:/bin"},
         {{"PATH", "/bin"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(child_env(Block(c.entries)), c.expected) << c.what;
    }
}

TEST(HostCommand, LeavesTheEnvironmentAloneWithoutBothImageVariables) {
    const Block only_dir{"APPDIR=/media/.mount_ab", "PATH=/media/.mount_ab/bin:/bin", "ARGV0=x"};
    const Block only_image{"APPIMAGE=/q.AppImage", "PATH=/media/.mount_ab/bin:/bin", "OWD=/home"};
    for (const Block* block : {&only_dir, &only_image}) {
        const Command command = host_command("viewer", block->view());
        EXPECT_TRUE(command.env.empty());
        // Compared as a list, not through as_map, so the order of the entries must be kept too.
        EXPECT_EQ(child_environment(command, block->view()), block->entries());
    }
}

TEST(HostCommand, KeepsAnAbsentListAbsent) {
    const Block block{"APPDIR=/media/.mount_ab", "APPIMAGE=/q.AppImage"};
    const Command command = host_command("viewer", block.view());
    // A list the block lacks gets no change at all; setting it would give the child a variable
    // that the program does not have.
    EXPECT_FALSE(command.env_change("PATH").has_value());
    EXPECT_FALSE(command.env_change("GSETTINGS_SCHEMA_DIR").has_value());
    EXPECT_EQ(child_env(block), Env{});
}

TEST(ChildEnvironment, AppliesTheLastChangeOfEachName) {
    const Block block{"A=1", "B=2", "C=3"};
    Command command("x");
    command.set_env("A", "one")
        .remove_env("B")
        .set_env("B", "two")
        .set_env("D", "4")
        .remove_env("C")
        .set_env("A", "uno");
    // The last change of a name decides both its value and its place: A was set first but again at
    // the end, so it follows B and D. The last change of C is its removal.
    EXPECT_EQ(child_environment(command, block.view()), (std::vector<std::string>{"B=two", "D=4", "A=uno"}));
}

TEST(ProgramSearchDirs, AddsTheHomeFoldersWhenHomeIsSet) {
    const Block with_home{"HOME=/home/u"};
    const Block without_home{"PATH=/bin"};
    const std::vector<std::filesystem::path> fixed = {"/snap/bin", "/usr/local/bin", "/var/lib/flatpak/exports/bin"};
    std::vector<std::filesystem::path> expected = fixed;
    expected.push_back("/home/u/.local/bin");
    expected.push_back("/home/u/.local/share/flatpak/exports/bin");
    EXPECT_EQ(program_search_dirs(with_home.view()), expected);
    EXPECT_EQ(program_search_dirs(without_home.view()), fixed);
    const std::string_view other[] = {"/opt/bin"};
    // A list passed in takes the place of the three fixed folders.
    EXPECT_EQ(program_search_dirs(without_home.view(), other), std::vector<std::filesystem::path>{"/opt/bin"});
}

TEST(FileUri, EncodesTheRawBytesOfThePath) {
    EXPECT_EQ(file_uri("/home/a b/c#d"), "file:///home/a%20b/c%23d");
    // Encoding works byte by byte: the lone E9 is not valid UTF-8 and still gives "%E9", while the
    // two bytes C3 A9 below give "%C3%A9".
    EXPECT_EQ(file_uri("/home/u/caf\xE9"), "file:///home/u/caf%E9");
    EXPECT_EQ(file_uri("/home/u/caf\xC3\xA9~_-.x"), "file:///home/u/caf%C3%A9~_-.x");
}

TEST(EnvironmentView, FindsWholeNamesOnly) {
    // PATHX stands first, so matching by prefix would answer "1" for PATH. "EMPTY=" is set and
    // gives an empty string, unlike an absent name.
    const Block block{"PATHX=1", "PATH=/bin", "EMPTY="};
    EXPECT_EQ(block.view().get("PATH"), "/bin");
    EXPECT_EQ(block.view().get("EMPTY"), "");
    EXPECT_FALSE(block.view().get("PAT").has_value());
    EXPECT_FALSE(block.view().get("").has_value());
}

}  // namespace
}  // namespace quillon_linux
