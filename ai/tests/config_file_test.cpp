/*
 * Checks that the AI settings survive a trip through their TOML file and that a file which cannot
 * be used is not lost. A damaged file is renamed to a numbered .bad copy and the defaults are
 * returned. A file that cannot be read, or cannot be renamed, stays where it is, and later writes
 * to its path are refused until a read succeeds. That refusal is remembered between calls, so the
 * order of reads and writes matters in these tests.
 */
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ai/config.h"
#include "ai/tests/test_support.h"
#include "core/log.h"
#include "fs/tests/support/fs_test_support.h"

namespace quillon::ai {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The log target under which the warnings about the settings file are expected.
constexpr std::string_view kLog = "quillon_ai::config";

// The whole file for a record of defaults. Values that are not set, such as default_provider and
// cleanup_ack, get no line at all, while empty lists do.
constexpr std::string_view kDefaultText =
    "version = 1\n"
    "providers = []\n"
    "privacy_mode = false\n"
    "folder_rules = []\n"
    "knowledge = []\n"
    "knowledge_skip = []\n"
    "knowledge_default = false\n"
    "mcp = false\n"
    "humanize = true\n"
    "tarnwel_offer_dismissed = false\n";

// All names in the folder as a set, so that the order of reading does not matter. Comparing the
// whole set also reveals a leftover temporary file or an unexpected .bad copy.
std::set<std::string> names_in(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

class AiSettingsFile : public ::testing::Test {
protected:
    TempDir dir;
    // Members are initialised in the order they are declared, so dir has to stay above this one.
    std::filesystem::path file = dir / "ai.toml";
    // Catches warnings from before the test body on, so a test can also show that none were
    // logged.
    log::ScopedLogCapture log{log::Level::Warn};
};

TEST_F(AiSettingsFile, NoFileGivesTheDefaultsSilently) {
    const AiSettings settings = read_ai_settings(file);
    EXPECT_EQ(settings, AiSettings{});
    EXPECT_TRUE(settings.humanize);
    EXPECT_EQ(settings.version, 1u);
    EXPECT_TRUE(log.records().empty());
    EXPECT_TRUE(names_in(dir.path()).empty());
    // Nothing was marked: the first change creates the file.
    ASSERT_TRUE(write_ai_settings(file, settings));
    EXPECT_EQ(read_file(file), kDefaultText);
}

TEST_F(AiSettingsFile, AnEmptyFileGivesTheDefaultsAndIsNotSetAside) {
    // Empty text is valid TOML without any keys, so this is neither damage nor worth a warning.
    write_file(file, "");
    EXPECT_EQ(read_ai_settings(file), AiSettings{});
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"ai.toml"});
    EXPECT_TRUE(log.records().empty());
}

TEST_F(AiSettingsFile, TheDefaultRecordWritesTenLinesInOrder) {
    ASSERT_TRUE(write_ai_settings(file, AiSettings{}));
    EXPECT_EQ(read_file(file), kDefaultText);
    EXPECT_EQ(read_ai_settings(file), AiSettings{});
}

TEST_F(AiSettingsFile, AFullRecordWritesSectionsAfterTheTopLevelLinesAndReadsBackEqual) {
    AiSettings settings;
    // A version other than the default is kept and written back, not reset to 1.
    settings.version = 7;
    // The providers differ in their optional fields. One that is not set gets no line, while an
    // empty text is written as "", so the two are still different after reading back.
    settings.providers = {
        {"local", ProviderKind::Ollama, std::nullopt, "llama3", "nomic-embed-text"},
        {"work", ProviderKind::OpenAi, "https://proxy.example/v1", "gpt-4o", std::nullopt},
        {"plain", ProviderKind::Gemini, std::nullopt, "gemini-pro", std::nullopt},
        {"empty-url", ProviderKind::LmStudio, "", "qwen", ""},
    };
    settings.default_provider = "work";
    settings.privacy_mode = true;
    settings.folder_rules = {{"/home/u/private", FolderAccess::Never}, {"/home/u/notes", FolderAccess::LocalOnly}};
    settings.knowledge = {"/home/u/notes", "/home/u/papers"};
    settings.knowledge_skip = {"/home/u/notes/old"};
    settings.knowledge_default = true;
    settings.mcp = true;
    settings.humanize = false;
    settings.cleanup_ack = "1";
    settings.tarnwel_offer_dismissed = true;

    ASSERT_TRUE(write_ai_settings(file, settings));
    // In TOML a key after a [[providers]] heading belongs to that table, so the plain lines must
    // all come before the first section. Lists that have sections get no line of their own at the
    // top.
    EXPECT_EQ(
        read_file(file),
        "version = 7\n"
        "default_provider = \"work\"\n"
        "privacy_mode = true\n"
        "knowledge = [\"/home/u/notes\", \"/home/u/papers\"]\n"
        "knowledge_skip = [\"/home/u/notes/old\"]\n"
        "knowledge_default = true\n"
        "mcp = true\n"
        "humanize = false\n"
        "cleanup_ack = \"1\"\n"
        "tarnwel_offer_dismissed = true\n"
        "\n[[providers]]\nid = \"local\"\nkind = \"ollama\"\nmodel = \"llama3\"\nembed_model = \"nomic-embed-text\"\n"
        "\n[[providers]]\nid = \"work\"\nkind = \"open-ai\"\nbase_url = \"https://proxy.example/v1\"\n"
        "model = \"gpt-4o\"\n"
        "\n[[providers]]\nid = \"plain\"\nkind = \"gemini\"\nmodel = \"gemini-pro\"\n"
        "\n[[providers]]\nid = \"empty-url\"\nkind = \"lm-studio\"\nbase_url = \"\"\nmodel = \"qwen\"\n"
        "embed_model = \"\"\n"
        "\n[[folder_rules]]\npath = \"/home/u/private\"\nrule = \"never\"\n"
        "\n[[folder_rules]]\npath = \"/home/u/notes\"\nrule = \"local-only\"\n");
    EXPECT_EQ(read_ai_settings(file), settings);
    EXPECT_TRUE(log.records().empty());
}

TEST_F(AiSettingsFile, EmptyProvidersWithOneRuleKeepTheEmptyListAmongTheTopLevelLines) {
    AiSettings settings;
    settings.folder_rules = {{"/srv/data", FolderAccess::Allow}};
    ASSERT_TRUE(write_ai_settings(file, settings));
    const std::string text = read_file(file);
    // The empty providers list keeps its line, whereas folder_rules is missing between
    // privacy_mode and knowledge because it follows as a section.
    EXPECT_TRUE(text.starts_with("version = 1\nproviders = []\nprivacy_mode = false\nknowledge = []\n")) << text;
    EXPECT_TRUE(
        text.ends_with("tarnwel_offer_dismissed = false\n\n[[folder_rules]]\npath = \"/srv/data\"\n"
                       "rule = \"allow\"\n"))
        << text;
    EXPECT_EQ(read_ai_settings(file), settings);
}

TEST_F(AiSettingsFile, TextsNeedingEscapesRoundTrip) {
    AiSettings settings;
    settings.folder_rules = {{"/home/u/say \"hi\"\\there", FolderAccess::Never}};
    settings.knowledge = {"/home/u/tab\there", "/home/u/ünïcødé ✓", "/home/u/new\nline\x01\x7f"};
    settings.providers = {{"id \"q\"", ProviderKind::Xai, "http://h/\\", "m\r\b\f", std::nullopt}};
    ASSERT_TRUE(write_ai_settings(file, settings));
    const std::string text = read_file(file);
    EXPECT_NE(text.find(R"(path = "/home/u/say \"hi\"\\there")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("/home/u/new\nline\u0001\u007F")"), std::string::npos) << text;
    EXPECT_EQ(read_ai_settings(file), settings);
}

TEST_F(AiSettingsFile, UnknownKeysCommentsAndInlineTablesAreReadAndNotKept) {
    // Tables written inline mean the same as sections and are read the same way. Unknown keys are
    // passed over at each level, in the file itself, in a provider and in a rule.
    write_file(file,
               "# my notes\n"
               "version = 7\n"
               "future_switch = { deep = [1, 2.5] }\n"
               "providers = [ { id = \"a\", kind = \"mistral\", model = \"small\", colour = \"red\" } ]\n"
               "folder_rules = [ { path = \"/x\", rule = \"never\", note = 3 } ]\n"
               "mcp = true # shared\n");
    AiSettings expected;
    expected.version = 7;
    expected.providers = {{"a", ProviderKind::Mistral, std::nullopt, "small", std::nullopt}};
    expected.folder_rules = {{"/x", FolderAccess::Never}};
    expected.mcp = true;
    const AiSettings settings = read_ai_settings(file);
    EXPECT_EQ(settings, expected);

    ASSERT_TRUE(write_ai_settings(file, settings));
    const std::string text = read_file(file);
    EXPECT_TRUE(text.starts_with("version = 7\n")) << text;
    // Writing starts from the record and not from the old text, so comments and unknown keys are
    // gone after the first change.
    for (std::string_view gone : {"#", "future_switch", "colour", "note"})
        EXPECT_EQ(text.find(gone), std::string::npos) << gone << " in\n" << text;
    EXPECT_EQ(read_ai_settings(file), expected);
}

TEST_F(AiSettingsFile, ADamagedFileIsSetAsideAndGivesTheDefaultsNeverAPartOfIt) {
    struct Case {
        std::string_view what;
        std::string bytes;
    };
    // Several cases begin with a valid mcp = true. If the reader kept what it had read before the
    // fault, that value would show up in the result, which must equal the defaults. The version
    // has to fit 32 bits, and 4294967296 is the first number that does not.
    const Case cases[] = {
        {"capital kind", "mcp = true\n[[providers]]\nid = \"a\"\nkind = \"Ollama\"\nmodel = \"m\"\n"},
        {"capital rule", "mcp = true\n[[folder_rules]]\npath = \"/a\"\nrule = \"Never\"\n"},
        {"provider without model", "mcp = true\n[[providers]]\nid = \"a\"\nkind = \"ollama\"\n"},
        {"rule without path", "[[folder_rules]]\nrule = \"never\"\n"},
        {"negative version", "mcp = true\nversion = -1\n"},
        {"version above 32 bits", "mcp = true\nversion = 4294967296\n"},
        {"float version", "version = 1.0\n"},
        {"number for a boolean", "humanize = 1\n"},
        {"number in knowledge", "knowledge = [\"/a\", 2]\n"},
        {"providers not tables", "providers = [\"a\"]\n"},
        {"providers a table", "[providers]\nid = \"a\"\n"},
        {"numeric base_url", "[[providers]]\nid = \"a\"\nkind = \"ollama\"\nmodel = \"m\"\nbase_url = 1\n"},
        {"not TOML", "mcp = \n"},
        {"not UTF-8", std::string("mcp = true\nknowledge = [\"/a\xff\"]\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, so the .bad copy of one does not change the number
        // given to the next.
        TempDir here;
        const std::filesystem::path path = here / "ai.toml";
        write_file(path, c.bytes);
        log::ScopedLogCapture capture(log::Level::Warn);

        EXPECT_EQ(read_ai_settings(path), AiSettings{});
        // The damaged file was renamed, not copied: nothing is left under the old name, and the
        // next check finds its bytes unchanged.
        EXPECT_EQ(names_in(here.path()), std::set<std::string>{"ai.toml.bad"});
        EXPECT_EQ(read_file(here / "ai.toml.bad"), c.bytes);
        EXPECT_TRUE(capture.contains(fmt::format("ai: {} is damaged, set aside: ", path.native()), kLog));
        // The fresh file the first change writes.
        ASSERT_TRUE(write_ai_settings(path, AiSettings{}));
    }
}

TEST_F(AiSettingsFile, SetAsideCopiesAreNumberedAndThreeAreKept) {
    for (int i = 0; i < 4; ++i) {
        // The version is a quoted text and not a number, which counts as damage. The digit in it
        // tells the copies apart.
        write_file(file, "version = \"" + std::to_string(i) + "\"\n");
        EXPECT_EQ(read_ai_settings(file), AiSettings{});
    }
    const std::set<std::string> names = names_in(dir.path());
    // Four files were set aside and one copy was removed again. The number is picked while the
    // earlier copies are still there, which is why the last one gets -3 and not a name that has
    // become free.
    EXPECT_EQ(names.size(), 3u);
    EXPECT_FALSE(names.contains("ai.toml"));
    // The newest, written last, took the first free number after .bad, .bad-1 and .bad-2.
    ASSERT_TRUE(names.contains("ai.toml.bad-3"));
    EXPECT_EQ(read_file(dir / "ai.toml.bad-3"), "version = \"3\"\n");
}

TEST_F(AiSettingsFile, AnUnreadableFileIsNeverWrittenUntilItReadsAgain) {
    std::filesystem::create_directory(file);  // reading a folder fails, and not as "missing"
    EXPECT_EQ(read_ai_settings(file), AiSettings{});
    EXPECT_TRUE(log.contains(fmt::format("ai: cannot read {}: ", file.native()), kLog));

    AiSettings changed;
    changed.mcp = true;
    // Tried twice, because a refused write must not lift the block for the next one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto written = write_ai_settings(file, changed);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().text, "the AI settings file could not be read at start, so it is left as it is");
    }
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"ai.toml"});

    // The same path given with a trailing "/" is the same file.
    EXPECT_FALSE(write_ai_settings(dir.path() / "ai.toml/", changed));

    // The folder is empty, so remove can delete it and a real file can take its place.
    std::filesystem::remove(file);
    write_file(file, "humanize = false\n");
    AiSettings read_back;
    read_back.humanize = false;
    // This read succeeds and so lifts the block; without it the write below would still be
    // refused.
    EXPECT_EQ(read_ai_settings(file), read_back);
    ASSERT_TRUE(write_ai_settings(file, changed));
    EXPECT_EQ(read_ai_settings(file), changed);
}

TEST_F(AiSettingsFile, AnUnreadableFileKeepsItsBytes) {
    const std::string bytes = "version = 3\nmcp = true\n";
    write_file(file, bytes);
    // With no permission bits set, opening the file fails for its owner too, but not for root.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    // Run without root rights, which would pass over the permission bits. The read and the write
    // both happen inside, as the write depends on what the read remembered. The result is a text
    // naming the first thing that went wrong, and an empty one means that all held.
    const std::string failure = quillon::fs::testing::run_unprivileged([&]() -> std::string {
        if (read_ai_settings(file) != AiSettings{}) return "the read gave something other than the defaults";
        AiSettings changed;
        changed.mcp = true;
        const auto written = write_ai_settings(file, changed);
        if (written) return "the write went through";
        if (written.error().text != "the AI settings file could not be read at start, so it is left as it is")
            return "wrong message: " + written.error().text;
        return {};
    });
    EXPECT_EQ(failure, "");
    // The file has to be made readable again before its bytes can be compared.
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    EXPECT_EQ(read_file(file), bytes);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"ai.toml"});
}

TEST_F(AiSettingsFile, ADamagedFileThatCannotBeSetAsideStaysAndIsNotOverwritten) {
    // The list is never closed, so this is not valid TOML, although the file itself can be read.
    const std::string bytes = "kind = [\n";
    write_file(file, bytes);
    // The reader owns the folder, which is closed for writing while it reads.
    ASSERT_EQ(::chown(dir.path().c_str(), ::geteuid() == 0 ? 65534 : ::geteuid(), -1), 0);
    // Renaming a file needs write permission on its folder, not on the file. With 0555 the file
    // can still be read and found damaged, but not set aside.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    const std::string failure = quillon::fs::testing::run_unprivileged([&]() -> std::string {
        log::ScopedLogCapture capture(log::Level::Warn);
        if (read_ai_settings(file) != AiSettings{}) return "the read gave something other than the defaults";
        if (!capture.contains("could not be set aside, so it is left as it is", kLog)) return "no warning";
        // Writable again, the folder still keeps the only copy of those bytes.
        if (::chmod(dir.path().c_str(), 0755) != 0) return "chmod failed";
        // The folder can be written again by now, so the refusal comes from the remembered failure
        // and not from the permissions.
        const auto written = write_ai_settings(file, AiSettings{});
        if (written) return "the write went through";
        if (written.error().text != "the AI settings file could not be read at start, so it is left as it is")
            return "wrong message: " + written.error().text;
        return {};
    });
    EXPECT_EQ(failure, "");
    EXPECT_EQ(read_file(file), bytes);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"ai.toml"});
}

TEST_F(AiSettingsFile, APathOrTextThatIsNotUtf8FailsTheWriteAndLeavesTheFile) {
    const std::string before = "version = 5\n";
    // Linux allows such a byte in a path, but a TOML file must be UTF-8, so the path cannot be
    // written as it is.
    const std::filesystem::path bad = std::string("/home/u/caf\xe9");
    struct Case {
        std::string_view what;
        AiSettings settings;
        std::string_view message;
    };
    AiSettings in_knowledge;
    // The good path comes first, so the check has to reach beyond the first entry.
    in_knowledge.knowledge = {"/ok", bad};
    AiSettings in_skip;
    in_skip.knowledge_skip = {bad};
    AiSettings in_rule;
    in_rule.folder_rules = {{bad, FolderAccess::Never}};
    AiSettings in_model;
    // The byte c3 opens a two-byte character whose second byte is missing.
    in_model.providers = {{"a", ProviderKind::Ollama, std::nullopt, std::string("m\xc3"), std::nullopt}};
    const Case cases[] = {
        {"knowledge", in_knowledge, "path contains invalid UTF-8 characters"},
        {"knowledge_skip", in_skip, "path contains invalid UTF-8 characters"},
        {"folder rule", in_rule, "path contains invalid UTF-8 characters"},
        {"model", in_model, "text contains invalid UTF-8 characters"},
    };
    // The file is written afresh for each case. Afterwards it must hold the same bytes and stand
    // alone in its folder, so a failed write leaves no half-written file behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file, before);
        const auto written = write_ai_settings(file, c.settings);
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().text, c.message);
        EXPECT_EQ(read_file(file), before);
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"ai.toml"});
    }
}

}  // namespace
}  // namespace quillon::ai
