// The texts the settings page composes without a window: the diagnostics text over log
// files in a temporary folder, the anchor's step as a table, and the open-source notices
// checked against the packages the build installs and the assets it embeds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/settings/settings_types.h"
#include "app/ui/settings_view/about_section.h"
#include "app/ui/settings_view/diagnostics_text.h"
#include "app/ui/settings_view/section_anchor.h"
#include "core/tests/support/test_paths.h"
#include "test_support.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using ui::settings_view::AnchorPlace;
using ui::settings_view::RevealStep;

const stdfs::path kRepoRoot =
    stdfs::path(QUILLON_TEST_SOURCE_DIR).parent_path().parent_path().parent_path().parent_path();

std::string numbered(std::string_view name, int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += std::string(name) + " " + std::to_string(i) + "\n";
    return text;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class DiagnosticsText : public ::testing::Test {
protected:
    void SetUp() override { env.set("HOME", dir.path()); }
    stdfs::path logs() const { return dir.path() / "state" / "logs"; }
    // The text's lines after the report: the heading of the log part and the log lines.
    std::vector<std::string> log_part(const std::optional<stdfs::path>& folder) {
        const std::string text = ui::settings_view::diagnostics_text_in(settings::Settings{}, folder);
        std::vector<std::string> lines = lines_of(text);
        EXPECT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Quillon diagnostics");
        EXPECT_TRUE(text.ends_with('\n'));
        // The report's lines up to its settings line, which comes last.
        const auto settings_line =
            std::ranges::find_if(lines, [](const std::string& line) { return line.starts_with("settings: view="); });
        EXPECT_NE(settings_line, lines.end());
        return {settings_line + 1, lines.end()};
    }

    ScopedEnv env;
    TempDir dir;
};

TEST_F(DiagnosticsText, TheLatest300LinesOfTheLogAndTheOneBeforeIt) {
    std::filesystem::create_directories(logs());
    write_file(logs() / "quillon.log", numbered("now", 120));
    write_file(logs() / "quillon.1.log", numbered("before", 500));
    std::vector<std::string> part = log_part(logs());
    ASSERT_EQ(part.size(), 301u);
    EXPECT_EQ(part[0], "--- last 300 log lines (~/state/logs) ---");
    EXPECT_EQ(part[1], "before 321");
    EXPECT_EQ(part[180], "before 500");
    EXPECT_EQ(part[181], "now 1");
    EXPECT_EQ(part[300], "now 120");

    // A current log of 300 lines is enough: the one before is not read.
    write_file(logs() / "quillon.log", numbered("now", 300));
    part = log_part(logs());
    ASSERT_EQ(part.size(), 301u);
    EXPECT_EQ(part[1], "now 1");

    // An empty log and none before it: the heading counts nothing and ends the text.
    write_file(logs() / "quillon.log", "");
    stdfs::remove(logs() / "quillon.1.log");
    EXPECT_EQ(log_part(logs()), std::vector<std::string>{"--- last 0 log lines (~/state/logs) ---"});

    // No log file this run.
    EXPECT_EQ(log_part(std::nullopt), std::vector<std::string>{"(no log file this run)"});
}

TEST(ReadLogLines, LinesLoseTheirEndsAndTheReadingStopsAtTheFirstLineThatIsNotText) {
    TempDir dir;
    const stdfs::path file = dir.path() / "quillon.log";
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    };
    // A line longer than the read buffer crosses its edge.
    const std::string long_line(20000, 'x');
    for (const Case& c : {
             Case{"", {}},
             Case{"one\ntwo\n", {"one", "two"}},
             Case{"one\r\ntwo", {"one", "two"}},
             Case{"\n\nthree\n", {"", "", "three"}},
             Case{"kept\nbad \xff byte\nafter\n", {"kept"}},
             Case{"caf\xc3\xa9\n" + long_line + "\nend\n", {"caf\xc3\xa9", long_line, "end"}},
         }) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        write_file(file, c.bytes);
        EXPECT_EQ(ui::settings_view::read_log_lines(file), c.lines);
    }
    EXPECT_TRUE(ui::settings_view::read_log_lines(dir.path() / "missing.log").empty());
}

TEST(SectionAnchor, EachFrameLowersTheCountAndTheFirstMeasuredOneScrollsAndEnds) {
    struct Case {
        std::uint8_t count;
        std::optional<AnchorPlace> place;
        RevealStep step;
    };
    for (const Case& c : {
             Case{4, std::nullopt, {3, std::nullopt, true}},
             Case{2, std::nullopt, {1, std::nullopt, true}},
             // The fourth frame without a layout is the last: nothing more is asked.
             Case{1, std::nullopt, {0, std::nullopt, false}},
             Case{4, AnchorPlace{640, 900}, {0, 640.0f, true}},
             // Kept within the range the area scrolls.
             Case{3, AnchorPlace{1200, 900}, {0, 900.0f, true}},
             Case{3, AnchorPlace{-8, 900}, {0, 0.0f, true}},
             Case{1, AnchorPlace{300, 0}, {0, 0.0f, true}},
         }) {
        SCOPED_TRACE(static_cast<int>(c.count));
        EXPECT_EQ(ui::settings_view::reveal_step(c.count, c.place), c.step);
    }
}

// ---- The open-source notices.

// The Debian packages of scripts/packages.txt that the program is built from: the
// libraries outside the toolchain and the tests' own group.
std::vector<std::string> linked_debian_packages() {
    std::ifstream in(kRepoRoot / "scripts" / "packages.txt");
    std::vector<std::string> out;
    std::string group;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("# ")) {
            group = line.substr(2);
            continue;
        }
        if (line.empty() || line.starts_with('#')) continue;
        if (group == "toolchain" || group == "tests and benchmarks") continue;
        if (line.starts_with("lib") || line.ends_with("-dev")) out.push_back(line);
    }
    return out;
}

bool has_line_with(const std::string& text, const std::vector<std::string>& parts) {
    for (const std::string& line : lines_of(text))
        if (std::ranges::all_of(parts, [&](const std::string& part) { return line.find(part) != std::string::npos; }))
            return true;
    return false;
}

TEST(Notices, NameEveryLibraryAndAssetTheProgramIsBuiltFromWithItsLicence) {
    const std::string notices = ui::settings_view::third_party_notices();
    const std::vector<std::string> debian = linked_debian_packages();
    // The list is read at all: the libraries of its groups are dozens.
    EXPECT_GT(debian.size(), 30u);
    for (const std::string& package : debian) {
        SCOPED_TRACE(package);
        EXPECT_TRUE(has_line_with(notices, {"(Debian package " + package + ")", "licence "}));
    }

    std::ifstream lock_file(kRepoRoot / "package-lock.json");
    const nlohmann::json lock = nlohmann::json::parse(lock_file);
    // Only the tests run the tool server's client; nothing of it ships.
    const std::set<std::string> test_only = {"@modelcontextprotocol/sdk"};
    const nlohmann::json& assets = lock.at("packages").at("").at("dependencies");
    EXPECT_GE(assets.size(), 6u);
    for (const auto& [name, wanted] : assets.items()) {
        if (test_only.contains(name)) continue;
        SCOPED_TRACE(name);
        const nlohmann::json& entry = lock.at("packages").at("node_modules/" + name);
        EXPECT_TRUE(has_line_with(notices, {"(npm package " + name + " " + entry.at("version").get<std::string>() + ")",
                                            "licence " + entry.at("license").get<std::string>()}));
    }
    // The icons' own notice, and licence texts after the list.
    EXPECT_NE(notices.find("Phosphor Icons (@phosphor-icons/core"), std::string::npos);
    for (const char* licence : {"GNU LESSER GENERAL PUBLIC LICENSE", "Apache License", "SIL OPEN FONT LICENSE",
                                "Mozilla Public License", "The FreeType Project LICENSE"})
        EXPECT_NE(notices.find(licence), std::string::npos) << licence;
}

TEST(Notices, GoIntoTheUserDataFolderWrittenAfresh) {
    struct Case {
        std::optional<std::string> xdg_data_home;
        std::optional<std::string> home;
        std::optional<std::string> tmpdir;
        stdfs::path folder;
    };
    for (const Case& c : {
             Case{"/data", "/home/ann", "/var/tmp", "/data/Quillon"},
             Case{"relative/data", "/home/ann", std::nullopt, "/home/ann/.local/share/Quillon"},
             Case{"", "/home/ann", std::nullopt, "/home/ann/.local/share/Quillon"},
             Case{std::nullopt, std::nullopt, "/var/tmp", "/var/tmp/Quillon"},
             Case{std::nullopt, "", std::nullopt, "/tmp/Quillon"},
         }) {
        SCOPED_TRACE(c.folder.string());
        EXPECT_EQ(ui::settings_view::notices_folder_from(c.xdg_data_home, c.home, c.tmpdir), c.folder);
    }

    TempDir dir;
    const stdfs::path folder = dir.path() / "data" / "Quillon";
    const auto written = ui::settings_view::write_notices(folder);
    ASSERT_TRUE(written.has_value()) << written.error();
    EXPECT_EQ(*written, folder / "THIRD_PARTY_NOTICES.txt");
    write_file(*written, "edited");
    ASSERT_TRUE(ui::settings_view::write_notices(folder).has_value());
    EXPECT_EQ(read_file(*written), ui::settings_view::third_party_notices());

    // A file where the folder should be.
    write_file(dir.path() / "blocked", "");
    const auto refused = ui::settings_view::write_notices(dir.path() / "blocked" / "Quillon");
    ASSERT_FALSE(refused.has_value());
    EXPECT_NE(refused.error().find("blocked"), std::string::npos);
}

}  // namespace
}  // namespace quillon::app::testing
