// The shape of app/: the entry point alone at its root beside one folder per area, no
// sources at the root of the views, no file beside a folder of its name, areas that never
// reach into the views, and every source's namespace named after its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/tests/support/test_paths.h"

namespace {

namespace stdfs = std::filesystem;

stdfs::path app_folder() {
    return stdfs::weakly_canonical(stdfs::path(QUILLON_TEST_SOURCE_DIR) / "..");
}

std::string read_file(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool is_source(const stdfs::path& path) {
    return path.extension() == ".h" || path.extension() == ".cpp";
}

// Every C++ source below app/, as paths relative to it, in order.
std::vector<stdfs::path> app_sources() {
    std::vector<stdfs::path> found;
    const stdfs::path root = app_folder();
    for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && is_source(entry.path())) found.push_back(stdfs::relative(entry.path(), root));
    std::ranges::sort(found);
    return found;
}

bool in_tests(const stdfs::path& relative) {
    return std::ranges::any_of(relative, [](const stdfs::path& part) { return part == "tests"; });
}

std::string list(const std::vector<std::string>& items) {
    std::string shown;
    for (const std::string& item : items) shown += "\n  " + item;
    return shown;
}

TEST(AppLayout, TheRootHoldsTheEntryPointBesideAreaFoldersAndTheViewsRootHoldsNoSources) {
    std::vector<std::string> stray;
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator(app_folder())) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_directory() && name != "CMakeLists.txt" && name != "main.cpp") stray.push_back(name);
    }
    for (const stdfs::directory_entry& entry : stdfs::directory_iterator(app_folder() / "ui"))
        if (entry.is_regular_file() && is_source(entry.path()))
            stray.push_back("ui/" + entry.path().filename().string());
    std::ranges::sort(stray);
    EXPECT_TRUE(stray.empty()) << "files outside an area's or a view's folder:" << list(stray);
}

TEST(AppLayout, NoFileStandsBesideAFolderOfItsName) {
    std::vector<std::string> clashes;
    const stdfs::path root = app_folder();
    std::vector<stdfs::path> folders = {root};
    for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(root))
        if (entry.is_directory()) folders.push_back(entry.path());
    for (const stdfs::path& folder : folders) {
        std::set<std::string> subfolders;
        std::vector<stdfs::path> files;
        for (const stdfs::directory_entry& entry : stdfs::directory_iterator(folder)) {
            if (entry.is_directory())
                subfolders.insert(entry.path().filename().string());
            else if (is_source(entry.path()))
                files.push_back(entry.path());
        }
        for (const stdfs::path& file : files)
            if (subfolders.contains(file.stem().string())) clashes.push_back(stdfs::relative(file, root).string());
    }
    std::ranges::sort(clashes);
    EXPECT_TRUE(clashes.empty()) << "files beside a folder of the same name:" << list(clashes);
}

// The views an area may name: the text model every field edits (and its forward
// declaration), which lives with the components that draw it, each window entity's
// top-level render (the main window's, the About window's and the assistant window's).
bool view_include_allowed(const stdfs::path& relative, std::string_view header) {
    if (header == "app/ui/components/text_input.h" || header == "app/ui/components/fwd.h") return true;
    if (relative == stdfs::path("window/state.cpp")) return header == "app/ui/window/window_render.h";
    if (relative == stdfs::path("window/secondary/about.cpp")) return header == "app/ui/about/about_window.h";
    if (relative == stdfs::path("ai/window/ai_window.cpp")) return header == "app/ui/ai_window/pages/pages.h";
    return false;
}

TEST(AppLayout, AreasIncludeNoViews) {
    const std::regex include(R"re(^\s*#\s*include\s+"(app/ui/[^"]+)")re");
    std::vector<std::string> found;
    for (const stdfs::path& relative : app_sources()) {
        if (*relative.begin() == "ui" || in_tests(relative)) continue;
        std::istringstream in(read_file(app_folder() / relative));
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (std::regex_search(line, match, include) && !view_include_allowed(relative, match[1].str()))
                found.push_back(relative.string() + ":" + std::to_string(number) + ": " + match[1].str());
        }
    }
    EXPECT_TRUE(found.empty()) << "areas that include a view:" << list(found);
}

// The namespace a source's folder names: app/browse/outline/ is quillon::app::browse::outline.
// A test folder's sources belong to the folder the tests are beside.
std::string folder_namespace(const stdfs::path& relative) {
    std::string name = "quillon::app";
    for (const stdfs::path& part : relative.parent_path()) {
        if (part == "tests") break;
        name += "::" + part.string();
    }
    return name;
}

std::string without_comments(const std::string& text) {
    static const std::regex comments(R"(//[^\n]*|/\*[\s\S]*?\*/)");
    return std::regex_replace(text, comments, "");
}

// Whether a block's body only declares names made elsewhere (`class X;`, `struct Y;`,
// `enum class Z : int;`, each perhaps after a template head).
bool declares_only(const std::string& body) {
    static const std::regex declaration(
        R"(^\s*(template\s*<[^;{}]*>\s*)?(class|struct|union|enum(\s+class|\s+struct)?)\s+\w+(\s*:\s*[\w:]+)?\s*;)");
    std::string rest = without_comments(body);
    std::smatch match;
    while (std::regex_search(rest, match, declaration, std::regex_constants::match_continuous))
        rest = match.suffix().str();
    return rest.find_first_not_of(" \t\r\n") == std::string::npos;
}

struct NamespaceBlock {
    std::string name;
    std::string body;
    int line = 0;
};

// Where the brace opened at `open` closes: the index of its `}`, or npos. Comments, string
// and character literals (raw strings included) are skipped.
std::size_t closing_brace(const std::string& text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            i = text.find('\n', i);
            if (i == std::string::npos) return i;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            i = text.find("*/", i + 2);
            if (i == std::string::npos) return i;
            ++i;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"') {
            const std::size_t paren = text.find('(', i + 2);
            if (paren == std::string::npos) return paren;
            const std::string end = ")" + text.substr(i + 2, paren - i - 2) + "\"";
            i = text.find(end, paren);
            if (i == std::string::npos) return i;
            i += end.size() - 1;
        } else if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// The outermost named namespace blocks of a source, with their bodies.
std::vector<NamespaceBlock> top_blocks(const std::string& text) {
    static const std::regex open(R"(^namespace ([A-Za-z_][\w:]*) \{)", std::regex::multiline);
    std::vector<NamespaceBlock> blocks;
    std::size_t covered = 0;  // the end of the last outermost block
    for (std::sregex_iterator it(text.begin(), text.end(), open), end; it != end; ++it) {
        const std::size_t at = static_cast<std::size_t>(it->position());
        if (at < covered) continue;
        const std::size_t brace = at + it->length() - 1;
        const std::size_t close = closing_brace(text, brace);
        covered = close == std::string::npos ? text.size() : close;
        const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
        blocks.push_back({(*it)[1].str(), text.substr(brace + 1, covered - brace - 1), line});
    }
    return blocks;
}

bool within(const std::string& name, const std::string& outer) {
    return name == outer || name.starts_with(outer + "::");
}

// What is wrong with one block of a source, if anything.
std::optional<std::string> namespace_fault(const stdfs::path& relative, const NamespaceBlock& block) {
    const std::string own = folder_namespace(relative);
    if (within(block.name, own)) return std::nullopt;
    // The shared test fixtures' namespace, open to every test folder.
    if (in_tests(relative) && within(block.name, "quillon::app::testing")) return std::nullopt;
    // The embedded assets' generated namespace, which sources declare to read them.
    if (within(block.name, "quillon::app::assets") && block.body.find('{') == std::string::npos) return std::nullopt;
    if (declares_only(block.body)) return std::nullopt;
    return "namespace " + block.name + " in a folder of " + own;
}

TEST(AppLayout, EverySourcesNamespaceIsItsFolders) {
    std::vector<std::string> faults;
    for (const stdfs::path& relative : app_sources()) {
        for (const NamespaceBlock& block : top_blocks(read_file(app_folder() / relative)))
            if (const auto fault = namespace_fault(relative, block))
                faults.push_back(relative.string() + ":" + std::to_string(block.line) + ": " + *fault);
    }
    EXPECT_TRUE(faults.empty()) << "sources whose namespace is not their folder's:" << list(faults);
}

TEST(AppLayout, TheNamespaceRuleReadsFoldersAndForwardDeclarations) {
    EXPECT_EQ(folder_namespace("browse/outline/outline.h"), "quillon::app::browse::outline");
    EXPECT_EQ(folder_namespace("places/tests/pins_test.cpp"), "quillon::app::places");
    EXPECT_EQ(folder_namespace("main.cpp"), "quillon::app");
    EXPECT_TRUE(
        declares_only("\nclass QuillonWindow;\ntemplate <typename T>\nclass Ctx;\nenum class Kind : std::uint8_t;\n"));
    EXPECT_FALSE(declares_only("\nstruct Row {};\n"));
    EXPECT_FALSE(declares_only("\nvoid open(int);\n"));

    const std::string source =
        "namespace quillon::uikit {\nclass Window;\n}\n\n"
        "namespace quillon::app::window {\nnamespace detail {\nvoid g(char c = '}');\n}\n"
        "const char* s = \"}\"; // }\nvoid f();\n}  // namespace quillon::app::window\n";
    const std::vector<NamespaceBlock> blocks = top_blocks(source);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_NE(blocks[1].body.find("void f();"), std::string::npos);
    EXPECT_FALSE(namespace_fault("window/quit.h", blocks[0]));
    EXPECT_FALSE(namespace_fault("window/quit.h", blocks[1]));
    EXPECT_TRUE(namespace_fault("settings/theme.h", blocks[1]));
    EXPECT_FALSE(namespace_fault("settings/tests/theme_test.cpp", {"quillon::app::testing", "void f();", 1}));
    EXPECT_TRUE(namespace_fault("settings/theme.cpp", {"quillon::app::testing", "void f();", 1}));
}

}  // namespace
