/*
 * Checks how the settings record is read from TOML, written back, shared between windows and
 * compared with the choices a settings view offers. Reading is lenient value by value: one bad
 * entry falls back by its own rule and the rest of the file still counts. A file that cannot be
 * read or parsed gives the defaults, and read_settings_document then either keeps a copy of it or
 * makes write_settings refuse that path until a later careful read succeeds. load_settings gives
 * the same defaults but does neither. SettingsStore sits on top, with one record that it saves and
 * passes to its observers at each update.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings/keybindings.h"
#include "app/settings/logging/diagnostics.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/settings/start_paths.h"
#include "app/tests/test_support.h"
#include "core/log.h"
#include "core/tests/support/test_paths.h"
#include "fs/own_files.h"
#include "fs/toml.h"

namespace quillon::app::settings {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Goes straight from text to record without touching the disk, so the read rules can be tested
// apart from the file handling.
settings::Settings parsed(const std::string& text) {
    auto document = fs::parse_toml(text);
    // EXPECT and not ASSERT, because ASSERT can only leave a function that returns void. Text that
    // does not parse is reported and then read as an empty table.
    EXPECT_TRUE(document.has_value()) << text;
    settings::Settings settings;
    settings.theme = settings::Theme::dark;  // parse_settings replaces the whole record
    settings::parse_settings(settings, document.value_or(fs::TomlTable{}));
    return settings;
}

// A piece of TOML and the check to run on the record read from it.
struct ReadCase {
    const char* toml;
    std::function<void(const settings::Settings&)> check;
};

// A wrong type, an unknown word or a number out of range does not fail the read; the field falls
// back and its neighbours are still taken. Words are matched by case, so "Dark" leaves the theme
// light.
TEST(SettingsRead, ValuesFromTheFileFollowTheirRules) {
    // grid_size and show_hidden are only fallbacks. With icon_size.grid = 48 present, grid_size =
    // "large" is ignored, and show_hidden counts when hidden is missing or holds no known word:
    // "all" is none, so show_hidden = true gives show.
    const std::vector<ReadCase> cases = {
        {"", [](const settings::Settings& s) { EXPECT_EQ(s, settings::Settings::defaults()); }},
        {"theme = \"Dark\"", [](const settings::Settings& s) { EXPECT_EQ(s.theme, settings::Theme::light); }},
        {"theme = \"dark\"", [](const settings::Settings& s) { EXPECT_EQ(s.theme, settings::Theme::dark); }},
        {"sort = \"size\"",
         [](const settings::Settings& s) {
             // No direction is given, so the sort key chooses: size starts with the largest.
             EXPECT_EQ(s.sort, SortKey::size);
             EXPECT_TRUE(s.sort_descending);
         }},
        {"sort = \"kind\"\nsort_direction = \"down\"",
         [](const settings::Settings& s) {
             // "down" is no known direction, so kind keeps its own, which is ascending.
             EXPECT_EQ(s.sort, SortKey::kind);
             EXPECT_FALSE(s.sort_descending);
         }},
        {"sort = \"modified\"\nsort_direction = \"ascending\"",
         [](const settings::Settings& s) { EXPECT_FALSE(s.sort_descending); }},
        {"icon_size = { grid = 112, details = 23, compact = -5, preview = 52 }",
         [](const settings::Settings& s) {
             // The fields are compact, details, preview and grid. Details 23 snaps to 20 and grid
             // 112, midway between 96 and 128, goes to the lower step. The −5 is not snapped,
             // which would give the smallest compact step, 16; it is dropped and the field stays
             // at 20.
             EXPECT_EQ(s.icon_size, (settings::IconSizes{20, 20, 52, 96}));
         }},
        {"icon_size = { compact = 70000, grid = \"large\" }",
         [](const settings::Settings& s) { EXPECT_EQ(s.icon_size, settings::IconSizes{}); }},
        {"grid_size = \"large\"\nicon_size = { grid = 48 }",
         [](const settings::Settings& s) { EXPECT_EQ(s.icon_size.grid, 48); }},
        {"grid_size = \"small\"", [](const settings::Settings& s) { EXPECT_EQ(s.icon_size.grid, 48); }},
        {"grid_size = \"huge\"", [](const settings::Settings& s) { EXPECT_EQ(s.icon_size.grid, 64); }},
        {"sidebar_width = 250.5\nterminal_height = 1000000000",
         [](const settings::Settings& s) {
             // Fractions are rounded, so 250.5 becomes 251, and a length too large for 16 bits is
             // capped at 65535. Negative numbers, strings, inf and nan leave the length unset
             // instead, as the next cases show.
             EXPECT_EQ(s.sidebar_width, 251);
             EXPECT_EQ(s.terminal_height, 65535);
         }},
        {"sidebar_width = -1", [](const settings::Settings& s) { EXPECT_FALSE(s.sidebar_width); }},
        {"sidebar_width = \"250\"", [](const settings::Settings& s) { EXPECT_FALSE(s.sidebar_width); }},
        {"sidebar_width = inf", [](const settings::Settings& s) { EXPECT_FALSE(s.sidebar_width); }},
        {"sidebar_width = nan", [](const settings::Settings& s) { EXPECT_FALSE(s.sidebar_width); }},
        {"column_widths = { name = 300.4, size = -2, kind = \"x\", date = 80 }",
         [](const settings::Settings& s) {
             // Each column stands alone: 300.4 is rounded to 300, while the negative width and the
             // string drop out without taking the others along.
             EXPECT_EQ(s.column_widths, (std::map<std::string, std::uint16_t>{{"date", 80}, {"name", 300}}));
         }},
        {"convert_quality = 0", [](const settings::Settings& s) { EXPECT_FALSE(s.convert_quality); }},
        {"convert_quality = 101", [](const settings::Settings& s) { EXPECT_FALSE(s.convert_quality); }},
        {"convert_quality = 85.0", [](const settings::Settings& s) { EXPECT_FALSE(s.convert_quality); }},
        {"convert_quality = 100", [](const settings::Settings& s) { EXPECT_EQ(s.convert_quality, 100); }},
        {"window = { x = 1, width = 800, height = 600 }", [](const settings::Settings& s) { EXPECT_FALSE(s.window); }},
        {"window = { x = 1, y = 2, width = 99.5, height = 600 }",
         [](const settings::Settings& s) { EXPECT_FALSE(s.window); }},
        {"window = { x = 1, y = 2.5, width = 1e300, height = 600 }",
         [](const settings::Settings& s) { EXPECT_FALSE(s.window); }},
        {"window = { x = 1, y = 2.5, width = 800, height = 600, state = \"minimized\" }",
         [](const settings::Settings& s) {
             // An unknown state only falls back to windowed. The geometry is stricter: without y,
             // with a width of 99.5 or with one of 1e300 there is no window at all, whereas
             // exactly 100 by 100 is accepted.
             ASSERT_TRUE(s.window);
             EXPECT_EQ(*s.window, (settings::WindowGeometry{1, 2.5f, 800, 600, settings::WindowState::windowed}));
         }},
        {"window = { x = 1, y = 2, width = 100, height = 100, state = \"fullscreen\" }",
         [](const settings::Settings& s) { EXPECT_EQ(s.window->state, settings::WindowState::fullscreen); }},
        {"recent_servers = [\"a\",\"b\",\"c\",\"d\",\"e\",\"f\",\"g\",\"h\",\"i\",\"j\",\"k\",\"l\"]",
         [](const settings::Settings& s) {
             // The first ten of the twelve servers are kept, in the order of the file.
             EXPECT_EQ(s.recent_servers, (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}));
         }},
        {"dock_places = \"home\"", [](const settings::Settings& s) { EXPECT_TRUE(s.dock_places.empty()); }},
        {"hidden_places = [\"music\", 3, \"trash\"]",
         [](const settings::Settings& s) {
             EXPECT_EQ(s.hidden_places, (std::vector<std::string>{"music", "trash"}));
             // A missing key gives the default places, but a key of the wrong type, as in the case
             // before, gives an empty list.
             EXPECT_EQ(s.dock_places, settings::Settings::defaults().dock_places);
             EXPECT_EQ(s.dock_places.size(), 5u);
         }},
        {"tags = [{ color = \"red\" }, { name = \"A\", color = \"Blue\", used = -4 }, 7,"
         " { name = \"B\", color = \"green\", used = 12 }]",
         [](const settings::Settings& s) {
             // An entry needs to be a table with a name, so the first and the third are dropped.
             // "Blue" is no colour word because of its capital and becomes none, and the count of
             // −4 becomes 0.
             EXPECT_EQ(s.tags, (std::vector<settings::TagEntry>{{"A", TagColor::none, 0}, {"B", TagColor::green, 12}}));
         }},
        {"default_types = { PDF = \"system\", txt = \"gedit\", Txt = \"kate\" }",
         [](const settings::Settings& s) {
             // "Txt" sorts before "txt", so the later "txt" wins.
             EXPECT_EQ(s.default_types,
                       (std::map<std::string, std::optional<std::string>>{{"pdf", std::nullopt}, {"txt", "gedit"}}));
         }},
        {"keys = { go_back = \"cmd-[\", copy = [\"ctrl-c\", 1, \"ctrl-insert\"], bad = 3 }",
         [](const settings::Settings& s) {
             // A lone string is read as a list of one key. Inside a list the entries that are not
             // strings are skipped, and a row whose value is neither string nor list is left out.
             EXPECT_EQ(s.keys, (settings::KeyOverrides{{"copy", {"ctrl-c", "ctrl-insert"}}, {"go_back", {"cmd-["}}}));
         }},
        {"hidden = \"only\"\nshow_hidden = true",
         [](const settings::Settings& s) { EXPECT_EQ(s.hidden, settings::HiddenMode::only); }},
        {"hidden = \"all\"\nshow_hidden = true",
         [](const settings::Settings& s) { EXPECT_EQ(s.hidden, settings::HiddenMode::show); }},
        {"editor = \"\"\nname_order = \"native\"\nenter_key = \"open\"\naliases = { \"/srv\" = \"Server\", \"/x\" = 1 "
         "}",
         [](const settings::Settings& s) {
             // An empty string is a value of its own here and must not turn into an unset editor.
             EXPECT_EQ(s.editor, "");
             EXPECT_FALSE(s.natural_names);
             EXPECT_EQ(s.enter_key, settings::EnterKeyAction::open);
             EXPECT_EQ(s.aliases, (std::map<std::string, std::string>{{"/srv", "Server"}}));
         }},
    };
    for (const ReadCase& c : cases) {
        // Names the TOML text in a failure, since all the cases share the same few lines.
        SCOPED_TRACE(c.toml);
        c.check(parsed(c.toml));
    }
}

// gtest makes a new fixture for every test, so each starts with its own folder and no settings
// file in it.
struct SettingsFiles : ::testing::Test {
    TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    stdfs::path path = dir / "quillon/settings.toml";
};

TEST_F(SettingsFiles, DefaultRecordRoundTripsAndEveryFieldSurvives) {
    // Nothing has been written in the folder yet, so this save also has to create the quillon
    // folder.
    ASSERT_TRUE(settings::write_settings(settings::Settings::defaults(), path));
    EXPECT_EQ(settings::read_settings_document(path).settings, settings::Settings::defaults());

    // Many of these values sit on an edge where a careless writer or reader would lose them: the
    // smallest and largest lengths, a quality of 1, empty strings, an empty list and a repeated
    // place.
    settings::Settings full;
    full.theme = settings::Theme::dark;
    full.view = settings::ViewMode::grid;
    full.icon_size = {28, 32, 64, 128};
    full.sort = SortKey::created;
    full.sort_descending = false;
    full.group = GroupMode::initial;
    full.natural_names = false;
    full.hidden = settings::HiddenMode::only;
    full.time_format = settings::TimeFormat::twelve_hour;
    // Zero is a width that was set, and it must not read back as no width.
    full.sidebar_width = 0;
    full.terminal_height = 65535;
    full.convert_quality = 1;
    full.column_widths = {{"name", 320}};
    full.window = settings::WindowGeometry{-10.5f, 20, 1280, 800, settings::WindowState::maximized};
    full.hidden_places = {"music", "music"};
    // The empty list has to be written out, because a file without the key would read back as the
    // five default places.
    full.dock_places = {};
    full.tags = {{"Work", TagColor::orange, 3}};
    full.compress_format = "zip";
    full.compress_level = "";
    full.editor = "zed";
    full.terminal = "kitty";
    full.terminal_shell = "/bin/zsh";
    full.aliases = {{"/mnt/nas", "NAS"}};
    full.default_apps = {{"image", "gimp"}};
    // An entry without a name stands for the system's own application and is stored as the word
    // "system". Left out of the file, it would be lost on the next read.
    full.default_types = {{"pdf", std::nullopt}, {"txt", "kate"}};
    full.keys = {{"go_back", {"alt-left"}}};
    full.search_scope = settings::SearchScope::home;
    full.info_key = settings::InfoKey::command;
    ASSERT_TRUE(settings::write_settings(full, path));
    EXPECT_EQ(settings::read_settings_document(path).settings, full);
}

TEST_F(SettingsFiles, WriterBuildsTheFileFromTheRecordAlone) {
    // A file with a comment, an unknown key, fallback keys, a capital in a file type and two
    // servers too many. Only what reached the record may appear after the save.
    write_file(path,
               "# my notes\nzzz_unknown = 1\ngrid_size = \"large\"\nshow_hidden = true\n"
               "default_types = { PDF = \"system\" }\nkeys = { go_back = \"cmd-[\" }\n"
               "recent_servers = [\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\",\"11\",\"12\"]\n");
    settings::Settings settings = settings::read_settings_document(path).settings;
    // TOML integers are signed 64-bit, so a count this large cannot be stored as it is. The writer
    // caps it at the largest signed value, as checked below.
    settings.tags = {{"big", TagColor::red, std::numeric_limits<std::uint64_t>::max()}};
    ASSERT_TRUE(settings::write_settings(settings, path));

    const std::string text = read_file(path);
    for (const char* gone : {"my notes", "zzz_unknown", "grid_size", "show_hidden", "PDF"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone;
    const auto document = fs::parse_toml(text);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->at("default_types"), fs::TomlValue(fs::TomlTable{{"pdf", "system"}}));
    // The override was read from a lone string but is written as a list.
    EXPECT_EQ(document->at("keys"), fs::TomlValue(fs::TomlTable{{"go_back", fs::TomlArray{"cmd-["}}}));
    EXPECT_EQ(document->at("recent_servers").get_if<fs::TomlArray>()->size(), 10u);
    const auto& tag = document->at("tags").get_if<fs::TomlArray>()->at(0).get_if<fs::TomlTable>()->at("used");
    EXPECT_EQ(tag, fs::TomlValue(std::numeric_limits<std::int64_t>::max()));

    // Keys in byte order, plain values before the tables they sit beside.
    const auto at = [&text](const char* key) { return text.find(std::string("\n") + key); };
    // Looked for without the line break, because at() finds no key that stands on the first line
    // of the file.
    EXPECT_LT(text.find("ai_enabled"), at("auto_update"));
    EXPECT_LT(at("auto_update"), at("debug_mode"));
    EXPECT_LT(at("view"), text.find("[aliases]"));
    EXPECT_LT(text.find("[aliases]"), text.find("[default_apps]"));
}

TEST_F(SettingsFiles, EmptyMapsAndOptionalFieldsAreWrittenAsTheirRules) {
    ASSERT_TRUE(settings::write_settings(settings::Settings::defaults(), path));
    const auto document = fs::parse_toml(read_file(path));
    ASSERT_TRUE(document);
    // Some empty maps are left out and others are written as empty tables: keys and column_widths
    // belong to the first kind, aliases and default_apps to the second. Optional fields without a
    // value are left out as well.
    EXPECT_FALSE(document->contains("keys"));
    EXPECT_FALSE(document->contains("column_widths"));
    EXPECT_FALSE(document->contains("editor"));
    EXPECT_FALSE(document->contains("window"));
    EXPECT_EQ(document->at("aliases"), fs::TomlValue(fs::TomlTable{}));
    EXPECT_EQ(document->at("default_apps"), fs::TomlValue(fs::TomlTable{}));
    EXPECT_EQ(document->at("sort_direction"), fs::TomlValue("ascending"));
    EXPECT_EQ(document->at("name_order"), fs::TomlValue("natural"));
    EXPECT_EQ(document->at("time_format"), fs::TomlValue("24h"));
}

TEST_F(SettingsFiles, EmptyAndMissingFilesGiveDefaultsAndKeepNothing) {
    log::ScopedLogCapture capture(log::Level::Warn);
    // No file exists yet at this point. A first start is normal, so it must leave no warning in
    // the capture.
    EXPECT_EQ(settings::read_settings_document(path).settings, settings::Settings::defaults());
    write_file(path, "");
    const settings::SettingsDocument document = settings::read_settings_document(path);
    EXPECT_EQ(document.settings, settings::Settings::defaults());
    EXPECT_FALSE(document.set_aside_copy);
    EXPECT_FALSE(stdfs::exists(path.string() + ".bad"));
    EXPECT_TRUE(capture.records().empty());
}

TEST_F(SettingsFiles, UnparsableFileIsKeptAsideAndReplacedAtTheNextSave) {
    // The second text is well-formed apart from two bytes that are not UTF-8, so both ways of
    // failing to parse go through the same steps.
    for (const std::string& bad : {std::string("theme = = dark"), std::string("theme = \"\xff\xfe\"")}) {
        SCOPED_TRACE(bad);
        write_file(path, bad);
        log::ScopedLogCapture capture(log::Level::Warn);
        const settings::SettingsDocument document = settings::read_settings_document(path);
        EXPECT_EQ(document.settings, settings::Settings::defaults());
        EXPECT_TRUE(
            capture.contains("settings parse " + path.string() + ": invalid UTF-8 or TOML", "quillon::settings"));
        // The next line reads through the optional, so the test has to stop here when no copy was
        // kept.
        ASSERT_TRUE(document.set_aside_copy);
        EXPECT_EQ(read_file(*document.set_aside_copy), bad);
        // The careful read only makes the copy. The file itself stays as it was until the save
        // below replaces it.
        EXPECT_EQ(read_file(path), bad);

        settings::Settings changed;
        changed.theme = settings::Theme::dark;
        ASSERT_TRUE(settings::write_settings(changed, path));
        EXPECT_EQ(settings::read_settings_document(path).settings, changed);
    }
    // The second round found .bad taken and used .bad-1, so an earlier copy is not overwritten by
    // a later one.
    EXPECT_TRUE(stdfs::exists(path.string() + ".bad"));
    EXPECT_TRUE(stdfs::exists(path.string() + ".bad-1"));
}

TEST_F(SettingsFiles, UnreadableFileRefusesEveryWriteUntilACarefulReadSucceeds) {
    stdfs::create_directories(path);  // a directory cannot be read as a file, even by root
    log::ScopedLogCapture capture(log::Level::Warn);
    EXPECT_EQ(settings::read_settings_document(path).settings, settings::Settings::defaults());
    EXPECT_TRUE(capture.contains("settings load " + path.string() + ": ", "quillon::settings"));

    // The careful read came back with plain defaults, and saving those would wipe out whatever the
    // path holds. The failed read is therefore remembered for the path, and the write is refused
    // with a fixed text.
    const auto refused = settings::write_settings(settings::Settings::defaults(), path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, settings::settings_left_as_is);

    // The plain reader neither marks nor clears.
    settings::Settings plain;
    // A value unlike the default, so that the check below shows the record was really reset.
    plain.theme = settings::Theme::dark;
    settings::load_settings(plain, path);
    EXPECT_EQ(plain, settings::Settings::defaults());
    EXPECT_FALSE(settings::write_settings(settings::Settings::defaults(), path));

    // The directory gives way to a readable file. It is the careful read that follows which lifts
    // the refusal, not the change on disk.
    stdfs::remove(path);
    write_file(path, "theme = \"dark\"\n");
    EXPECT_EQ(settings::read_settings_document(path).settings.theme, settings::Theme::dark);
    EXPECT_TRUE(settings::write_settings(settings::Settings::defaults(), path));
}

TEST_F(SettingsFiles, UnparsableFileWithoutACopyIsNeverOverwritten) {
    write_file(path, "not toml [");
    // Plays a copy that could not be kept by returning no path. The reader takes this function as
    // an argument, so the failure needs no trick with the file system.
    const settings::SetAsideFile failing = [](const stdfs::path&, std::string_view) {
        return std::optional<stdfs::path>();
    };
    const settings::SettingsDocument document = settings::read_settings_document(path, failing);
    EXPECT_EQ(document.settings, settings::Settings::defaults());
    EXPECT_FALSE(document.set_aside_copy);

    const auto refused = settings::write_settings(settings::Settings::defaults(), path);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text, settings::settings_left_as_is);
    // With no copy anywhere this is the only place the user's text exists, so it must be unchanged
    // byte for byte.
    EXPECT_EQ(read_file(path), "not toml [");

    // Once a copy can be kept, the next careful read lifts the refusal.
    EXPECT_TRUE(settings::read_settings_document(path).set_aside_copy);
    EXPECT_TRUE(settings::write_settings(settings::Settings::defaults(), path));
}

TEST_F(SettingsFiles, PlainReaderLogsAndFallsBackToDefaults) {
    write_file(path, "theme = = 1");
    log::ScopedLogCapture capture(log::Level::Warn);
    settings::Settings settings;
    // Set first, so that a reader which leaves the record alone on failure would be caught.
    settings.theme = settings::Theme::dark;
    settings::load_settings(settings, path);
    EXPECT_EQ(settings, settings::Settings::defaults());
    EXPECT_TRUE(capture.contains("settings parse " + path.string() + ": "));
    // This reader only reports; keeping a copy is left to read_settings_document.
    EXPECT_FALSE(stdfs::exists(path.string() + ".bad"));

    // The same record is filled again from a good file, so an earlier failure does not stick.
    write_file(path, "view = \"grid\"\n");
    settings::load_settings(settings, path);
    EXPECT_EQ(settings.view, settings::ViewMode::grid);

    // Bytes that are not UTF-8 are a file that does not parse, for both readers alike.
    write_file(path, "theme = \"\xff\"\n");
    settings::load_settings(settings, path);
    EXPECT_EQ(settings, settings::Settings::defaults());
    EXPECT_TRUE(capture.contains("settings parse " + path.string() + ": the file is not UTF-8 text"));
    EXPECT_FALSE(stdfs::exists(path.string() + ".bad"));
}

// The bindings a file's key overrides gave, as data/key_overrides_bindings.txt lays them
// out: each row's kept keys, the warnings in order and, for each key of the key map
// ("window ctrl-k"), the row that bound it and the command the key ran.
struct RecordedBindings {
    struct Bound {
        std::string row;
        // Written out beside the row because the two can differ: a row may be a second key for
        // another row's command.
        std::string command;
    };
    // A row that was left without keys is still listed here, with an empty list.
    std::map<std::string, std::vector<std::string>> kept;
    std::vector<std::string> warnings;
    std::map<std::string, Bound> bound;
};

// Each line is read by its first word. Lines that are empty or start with # are passed over, and
// any other word fails the test, so that a misspelt line cannot drop out unnoticed.
RecordedBindings recorded_bindings(const std::string& text) {
    RecordedBindings out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "keys") {
            std::string row, key;
            words >> row;
            // The brackets create the entry even when no key follows on the line. That is how a
            // row without keys gets its empty list.
            std::vector<std::string>& keys = out.kept[row];
            while (words >> key) keys.push_back(key);
        } else if (kind == "warning") {
            // The rest of the line is taken as it stands, blanks included, from the character
            // after "warning ". Reading it word by word would lose its spacing.
            out.warnings.push_back(line.substr(kind.size() + 1));
        } else if (kind == "bound") {
            std::string scope, key;
            RecordedBindings::Bound bound;
            words >> scope >> key >> bound.row >> bound.command;
            EXPECT_FALSE(bound.command.empty()) << line;
            // Joined as scope and stroke, "window ctrl-k", the same form the test builds from
            // today's key map.
            out.bound[scope + " " + key] = bound;
        } else {
            EXPECT_TRUE(kind.empty() || kind.starts_with('#')) << line;
        }
    }
    return out;
}

// Gives the word the recorded file uses for a scope, so the two key maps can be compared as text.
const char* scope_word(BindingScope scope) {
    switch (scope) {
        case BindingScope::Window:
            return "window";
        case BindingScope::FileList:
            return "list";
        case BindingScope::SearchField:
            return "search";
    }
    return "?";
}

// data/key_overrides_settings.toml holds the bytes the version whose key table numbered its
// commands wrote for a record of key overrides: rebound window and list keys, a second key,
// actions left without one, a key freed by one override and taken by another, keys that
// clash, are reserved or are no keys, a search-field row, names no row has (among them a
// palette label and a command without default keys), numbered rows and the rows that are
// another key of a command. Read today, the file must bind exactly what that version made
// of it, warnings included.
TEST_F(SettingsFiles, KeyOverridesOfAnOlderFileBindAsTheyDidWhenWritten) {
    const stdfs::path data = stdfs::path(QUILLON_TEST_SOURCE_DIR) / "data";
    const std::string bytes = read_file(data / "key_overrides_settings.toml");
    const RecordedBindings then = recorded_bindings(read_file(data / "key_overrides_bindings.txt"));
    // Empty or cut-off data would let the loops below pass without comparing anything, so the test
    // stops here first.
    ASSERT_FALSE(bytes.empty());
    ASSERT_EQ(then.kept.size(), 127u);
    ASSERT_FALSE(then.bound.empty());
    // The test works on a copy in its own folder, and the file under data stays as it is.
    write_file(path, bytes);

    const settings::SettingsDocument document = settings::read_settings_document(path);
    EXPECT_FALSE(document.set_aside_copy);
    EXPECT_EQ(document.settings.keys.size(), 22u);
    const settings::EffectiveBindings now = settings::effective_bindings(document.settings.keys);

    // Equal sizes, together with every recorded row being found below, mean that neither side has
    // a row the other lacks.
    EXPECT_EQ(now.action_map.size(), then.kept.size());
    for (const auto& [row, keys] : then.kept) {
        const auto found = now.action_map.find(row);
        ASSERT_TRUE(found != now.action_map.end()) << row;
        EXPECT_EQ(found->second, keys) << row;
    }
    // Compared as a whole list, so the order of the warnings counts too.
    EXPECT_EQ(now.warnings, then.warnings);

    // Turns today's key map into the recorded form: scope word and stroke as the key, the name of
    // the command's row as the value.
    std::map<std::string, std::string> runs_now;
    for (const auto& [key, command] : now.key_map)
        runs_now[std::string(scope_word(key.scope)) + " " + key.stroke.to_string()] =
            settings::command_row(command).name;
    for (const auto& [key, bound] : then.bound) {
        const auto found = runs_now.find(key);
        // A recorded key that is bound to nothing now shows up as a plain mismatch and not as a
        // read through end().
        const std::string runs = found == runs_now.end() ? "nothing" : found->second;
        // A key of the map now carries the command its row runs, so the rows that are
        // another key of a command (go_back_key, delete_key) show as that command (go_back,
        // delete_selection), as their numbers did; every other row runs itself.
        const settings::CommandRow* row = settings::find_default_binding(bound.row);
        ASSERT_NE(row, nullptr) << bound.row;
        EXPECT_EQ(runs, settings::command_row(row->runs()).name) << key << " bound by " << bound.row;
        EXPECT_EQ(runs, bound.command) << key << " bound by " << bound.row;
    }
    // The other direction: a key bound now that was not bound then would pass the loop above and
    // is caught here.
    for (const auto& [key, command] : runs_now) EXPECT_TRUE(then.bound.contains(key)) << key << " runs " << command;
}

TEST_F(SettingsFiles, StoreSharesOneRecordBetweenWindows) {
    settings::SettingsStore store;
    // The store gets both the path and the record already read. It saves later updates to that
    // path.
    store.fill(path, settings::read_settings_document(path).settings);
    settings::Settings first_seen, second_seen;
    // The returned object holds the observation, so it has to be kept for as long as the window
    // wants to hear of changes.
    auto first = store.observe([&](const settings::Settings& s) { first_seen = s; });
    auto second = store.observe([&](const settings::Settings& s) { second_seen = s; });

    // Three updates as if from different windows. Each works on the result of the one before, so
    // the tag outlives the change of theme; a window saving a copy of its own would have dropped
    // it.
    ASSERT_TRUE(store.update([](settings::Settings& s) { s.tags = {{"Work", TagColor::none, 1}}; }));
    ASSERT_TRUE(store.update([](settings::Settings& s) { s.theme = settings::Theme::dark; }));
    ASSERT_TRUE(store.update([](settings::Settings& s) { s.tags[0].color = TagColor::blue; }));
    EXPECT_EQ(first_seen, store.settings());
    EXPECT_EQ(second_seen, store.settings());

    const settings::Settings on_disk = settings::read_settings_document(path).settings;
    EXPECT_EQ(on_disk.theme, settings::Theme::dark);
    EXPECT_EQ(on_disk.tags, (std::vector<settings::TagEntry>{{"Work", TagColor::blue, 1}}));

    // A window opened later takes the store's record without reading the file again.
    write_file(path, "theme = \"light\"\n");
    // The file now says light, but the store's record is good and stays in charge, so opening a
    // window changes nothing.
    EXPECT_FALSE(store.window_opening());
    EXPECT_EQ(store.settings().theme, settings::Theme::dark);
    EXPECT_EQ(store.settings().tags, on_disk.tags);

    // An ended observation hears nothing more.
    first = {};
    ASSERT_TRUE(store.update([](settings::Settings& s) { s.view = settings::ViewMode::grid; }));
    // The first observer still has the view from before the update, while the second has the new
    // one.
    EXPECT_EQ(first_seen.view, settings::ViewMode::details);
    EXPECT_EQ(second_seen.view, settings::ViewMode::grid);
}

TEST_F(SettingsFiles, StoreRetriesAnUnreadableFileWhenAWindowOpens) {
    stdfs::create_directories(path);
    settings::SettingsStore store;
    // A directory stands at the path, so the read fails and the store starts from defaults that it
    // may not save.
    store.fill(path, settings::read_settings_document(path).settings);
    int told = 0;
    auto observation = store.observe([&](const settings::Settings&) { ++told; });

    log::ScopedLogCapture capture(log::Level::Warn);
    const auto failed = store.update([](settings::Settings& s) { s.theme = settings::Theme::dark; });
    ASSERT_FALSE(failed);
    EXPECT_TRUE(capture.contains("settings save " + path.string() + ": " + std::string(settings::settings_left_as_is),
                                 "quillon::state"));
    // The change stays in the shared record although it was not saved, so the windows go on
    // showing what the user chose.
    EXPECT_EQ(store.settings().theme, settings::Theme::dark);
    EXPECT_TRUE(stdfs::is_directory(path));

    store.window_opening();  // still unreadable: the store keeps its record
    EXPECT_EQ(store.settings().theme, settings::Theme::dark);

    stdfs::remove(path);
    write_file(path, "view = \"grid\"\n");
    // Cleared here so that only what this window opening sends out is counted.
    told = 0;
    store.window_opening();
    EXPECT_EQ(told, 1);
    EXPECT_EQ(store.settings().view, settings::ViewMode::grid);
    // Once the file can be read, its record replaces the one in memory as a whole. The dark theme
    // that could not be saved is gone, and light comes from the default because the file names no
    // theme.
    EXPECT_EQ(store.settings().theme, settings::Theme::light);
    ASSERT_TRUE(store.update([](settings::Settings& s) { s.theme = settings::Theme::dark; }));
    // The save after the retry builds on the file's own record, so its view is still there.
    EXPECT_EQ(settings::read_settings_document(path).settings.view, settings::ViewMode::grid);
}

TEST(SettingsPath, FirstSaveCreatesTheConfigurationFolder) {
    TempDir home;
    // The environment belongs to the whole process, so it is changed in a child and the other
    // tests keep theirs.
    testing::expect_in_child([&home] {
        setenv("HOME", home.path().c_str(), 1);
        // This folder does not exist yet, and the save has to create it together with quillon
        // inside it.
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        const auto path = settings::settings_path();
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, home / "config/quillon/settings.toml");
        settings::Settings settings;
        settings.view = settings::ViewMode::preview;
        ASSERT_TRUE(settings::write_settings(settings, *path));
        EXPECT_EQ(settings::read_settings_document(*path).settings, settings);
    });
}

TEST(SettingHasValue, ChoicesCompareWithTheRecordAndTheLiveValues) {
    settings::Settings settings;
    settings.hidden_places = {"music", "music"};
    // Starts with the record's values; the test then changes the two apart to see which one
    // answers.
    settings::LiveSettingValues live = settings::LiveSettingValues::of(settings);
    // Takes both by reference, so each later change to settings or live counts in the calls that
    // follow.
    const auto has = [&](settings::SettingId id, std::uint8_t value, bool on = false,
                         std::optional<std::string> text = std::nullopt) {
        return settings::setting_has_value(settings, live, settings::SettingChoice{id, value, on, std::move(text)});
    };

    // For a place the number says which one and the flag whether it is shown, so a hidden place
    // matches the choice with the flag off. Its being listed twice makes no difference.
    EXPECT_TRUE(has(settings::SettingId::sidebar_place, 6, false));  // music is hidden
    EXPECT_FALSE(has(settings::SettingId::sidebar_place, 6, true));
    EXPECT_FALSE(has(settings::SettingId::sidebar_place, 2, false));  // home is shown
    EXPECT_TRUE(has(settings::SettingId::sidebar_place, 2, true));
    settings.hidden_places = {"music"};
    EXPECT_TRUE(has(settings::SettingId::sidebar_place, 6, false));
    EXPECT_TRUE(has(settings::SettingId::dock_place, 2, true));
    EXPECT_FALSE(has(settings::SettingId::dock_place, 12, true));

    // A choice without text means that no editor is set, and it matches only an unset field. After
    // editor = "" it no longer matches, and the choice with an empty text does.
    EXPECT_TRUE(has(settings::SettingId::editor, 0));
    EXPECT_FALSE(has(settings::SettingId::editor, 0, false, "zed"));
    settings.editor = "";
    EXPECT_FALSE(has(settings::SettingId::editor, 0));
    EXPECT_TRUE(has(settings::SettingId::editor, 0, false, ""));

    // As long as it is not known which file manager is the default, none of the choices may appear
    // as chosen.
    for (std::uint8_t value : {0, 1, 2}) EXPECT_FALSE(has(settings::SettingId::default_file_manager, value));
    live.default_file_manager = 1;
    EXPECT_TRUE(has(settings::SettingId::default_file_manager, 1));
    EXPECT_FALSE(has(settings::SettingId::default_file_manager, 0));

    // The live values answer, not the record, before anything is saved.
    live.theme = settings::Theme::dark;
    live.sort_descending = true;
    live.hidden = settings::HiddenMode::only;
    // The record itself still has the light theme, so this can only come from the live value.
    EXPECT_TRUE(has(settings::SettingId::theme, 1));
    EXPECT_TRUE(has(settings::SettingId::sort_direction, 1));
    EXPECT_TRUE(has(settings::SettingId::hidden, 2));
    EXPECT_TRUE(has(settings::SettingId::view, 1));
    EXPECT_TRUE(has(settings::SettingId::icon_style, 1));
    EXPECT_TRUE(has(settings::SettingId::git_status, 1));
    live.ai_privacy_mode = 1;
    EXPECT_TRUE(has(settings::SettingId::ai_privacy_mode, 1));
}

TEST(IconSizes, StepsSnapToTheNearestAndMoveOneAtATime) {
    settings::IconSizes sizes;
    // 22 is midway between 20 and 24, and a tie goes to the smaller step. In the same way 26
    // becomes 24 and grid 112 becomes 96.
    settings::snap_icon_size(sizes, settings::ViewMode::compact, 22);
    EXPECT_EQ(sizes.compact, 20);
    settings::snap_icon_size(sizes, settings::ViewMode::compact, 26);
    EXPECT_EQ(sizes.compact, 24);
    settings::snap_icon_size(sizes, settings::ViewMode::details, 26);
    // Each view has its own steps: 26 is one of them for details, though it is none for compact.
    EXPECT_EQ(sizes.details, 26);
    settings::snap_icon_size(sizes, settings::ViewMode::grid, 112);
    EXPECT_EQ(sizes.grid, 96);

    sizes.compact = 28;
    // At the largest and the smallest step the size stays where it is and does not wrap round.
    EXPECT_EQ(settings::next_icon_size(sizes, settings::ViewMode::compact, true), 28);
    sizes.compact = 16;
    EXPECT_EQ(settings::next_icon_size(sizes, settings::ViewMode::compact, false), 16);
    sizes.compact = 22;
    // A size between steps is snapped first and then moved: 22 counts as 20, so one step up is 24
    // and one step down is 16.
    EXPECT_EQ(settings::next_icon_size(sizes, settings::ViewMode::compact, true), 24);
    EXPECT_EQ(settings::next_icon_size(sizes, settings::ViewMode::compact, false), 16);
}

TEST(SettingWords, EveryWordReadsBackAsItsValue) {
    for (auto theme : {settings::Theme::light, settings::Theme::dark})
        EXPECT_EQ(settings::setting_from_word<settings::Theme>(settings::setting_word(theme)), theme);
    EXPECT_EQ(settings::setting_word(settings::TimeFormat::twelve_hour), "12h");
    EXPECT_EQ(settings::setting_from_word<settings::SearchScope>("subfolders"), settings::SearchScope::subfolders);
    // Words match exactly, so a capital letter makes it no word at all and the result is empty.
    EXPECT_FALSE(settings::setting_from_word<settings::ViewMode>("Grid"));
    const settings::logging::DiagnosticsSettings report =
        settings::diagnostics_settings(settings::Settings::defaults());
    // The report uses names meant for display, "Details" with a capital, and not the lower-case
    // words of the settings file.
    EXPECT_EQ(report.view, "Details");
    EXPECT_EQ(report.scope, "Subfolders");
    EXPECT_EQ(report.icons, "Glass");
}

}  // namespace
}  // namespace quillon::app::settings
