/*
 * Checks what happens to settings, session and state files that cannot be read: a copy is kept
 * beside each under a .bad name, and the opening line tells the user. The session and state copies
 * are remembered process-wide until opening_result_line reports them, so each test calls it once
 * to clear that record before it starts. The second test covers a copy that cannot be made, where
 * the user's file has to survive even a later save.
 */
#include <gtest/gtest.h>

#include "app/settings/copy.h"
#include "app/settings/kept_aside.h"
#include "app/settings/session.h"
#include "app/settings/settings.h"
#include "app/settings/state_file.h"
#include "app/tests/test_support.h"
#include "core/log.h"

namespace quillon::app::settings {
namespace {

namespace stdfs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Replaces the step that makes the copy and always reports failure, so the no-copy path is reached
// without any real file error.
const SetAsideFile kNoCopyKept = [](const stdfs::path&, std::string_view) -> std::optional<stdfs::path> {
    return std::nullopt;
};

std::string kept_text(const CopyCatalog& catalog, std::string_view key, std::string_view copy) {
    return fill_placeholder(copy_str(catalog, "errors", key), "{file}", copy);
}

TEST(KeptAside, TheOpeningLineTellsEachKeptFileOnceAfterTheSettings) {
    const CopyCatalog catalog = load_copy_catalog();
    (void)opening_result_line(catalog, std::nullopt);  // what other tests of this process kept
    TempDir dir;
    // An older copy is in the way: the line names the copy made now.
    write_file(dir / "settings.toml.bad", "older");
    write_file(dir / "settings.toml", "this is = = not toml");
    const SettingsDocument settings = read_settings_document(dir / "settings.toml");
    // settings.toml.bad is taken, so the new copy gets the suffix -1 and the older one is not
    // overwritten.
    ASSERT_EQ(settings.set_aside_copy, dir / "settings.toml.bad-1");
    write_file(dir / "session.toml", "panes = [ [");
    write_file(dir / "state.toml.bad", "older");
    // The byte E9 alone is not UTF-8, so this text is refused although its shape is that of valid
    // TOML.
    write_file(dir / "state.toml", "tour = \"caf\xE9\"");
    EXPECT_EQ(restore_session(dir / "session.toml"), std::nullopt);
    EXPECT_EQ(read_state_document(dir / "state.toml"), fs::TomlTable{});
    // The copy holds the original bytes unchanged, while the state file itself now reads as an
    // empty table.
    EXPECT_EQ(read_file(dir / "state.toml.bad-1"), "tour = \"caf\xE9\"");
    EXPECT_EQ(read_toml_file(dir / "state.toml"), fs::TomlTable{});

    // The settings copy is handed in by the caller; the other two come from the remembered ones,
    // session before state, as they were read above.
    EXPECT_EQ(opening_result_line(catalog, settings.set_aside_copy),
              "Settings could not be read, so defaults are on. The old file is kept as settings.toml.bad-1. " +
                  kept_text(catalog, "session_unreadable", "session.toml.bad") + ". " +
                  kept_text(catalog, "state_unreadable", "state.toml.bad-1"));
    EXPECT_EQ(opening_result_line(catalog, std::nullopt), copy_text(catalog, "echo", "ready"));

    // Read again, the emptied files keep no second copy and tell nothing.
    EXPECT_EQ(restore_session(dir / "session.toml"), std::nullopt);
    EXPECT_EQ(read_state_document(dir / "state.toml"), fs::TomlTable{});
    EXPECT_EQ(opening_result_line(catalog, std::nullopt), copy_text(catalog, "echo", "ready"));
    EXPECT_FALSE(stdfs::exists(dir / "session.toml.bad-1"));
    EXPECT_FALSE(stdfs::exists(dir / "state.toml.bad-2"));
}

// Without a copy the file is the user's only one: it stays as it is and no save replaces it.
TEST(KeptAside, AFileOfWhichNoCopyCanBeKeptIsLeftAsItIs) {
    const CopyCatalog catalog = load_copy_catalog();
    (void)opening_result_line(catalog, std::nullopt);
    TempDir dir;
    write_file(dir / "session.toml", "panes = [ [");
    write_file(dir / "state.toml", "pins = [");
    // Has to exist before the calls below, as their messages are looked up in it at the end.
    log::ScopedLogCapture capture;
    EXPECT_EQ(restore_session(dir / "session.toml", kNoCopyKept), std::nullopt);
    EXPECT_EQ(recover_state_file(dir / "state.toml", kNoCopyKept), std::nullopt);
    // This session is well formed, but its target still holds text of which no copy exists, so the
    // save is refused and logged.
    write_session(dir / "session.toml", Session{{{{dir.path()}, 0}}, 0, 0.5f});

    EXPECT_EQ(read_file(dir / "session.toml"), "panes = [ [");
    EXPECT_EQ(read_file(dir / "state.toml"), "pins = [");
    EXPECT_TRUE(
        capture.contains("session save " + (dir / "session.toml").string() + ": " + std::string(session_left_as_is),
                         "quillon::session"));
    EXPECT_TRUE(
        capture.contains("quillon: state.toml is not UTF-8 TOML and no copy could be kept, so it is left as it is",
                         "quillon::state_file"));
    EXPECT_EQ(opening_result_line(catalog, std::nullopt), copy_text(catalog, "echo", "ready"));
}

}  // namespace
}  // namespace quillon::app::settings
