// The secure-erase confirmation: what it says from its payload, and its tick and hint as
// the dialog host draws them on the test platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/dialogs/erase_dialog.h"
#include "dialog_host_fixture.h"

namespace quillon::app::ui::dialogs {
namespace {

namespace stdfs = std::filesystem;
using app::window::SecureErase;
using app::window::SecureEraseConfirm;

// The catalogue is loaded on the first call and kept in a function-local static, so the tests here
// share one copy and the reference stays good until the program ends.
const settings::CopyCatalog& catalog() {
    static const settings::CopyCatalog loaded = settings::load_copy_catalog();
    return loaded;
}

// Builds n distinct paths, /w/item0 up to /w/item(n-1). Nothing is created on disk; the wording is
// worked out from the payload.
std::vector<stdfs::path> paths_named(std::size_t n) {
    std::vector<stdfs::path> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back("/w/item" + std::to_string(i));
    return out;
}

// Fills in the counts alone. The cloud flag keeps its default, so a test that wants a synced
// folder sets it on the returned survey.
fs::EraseSurvey survey_of(std::uint64_t files, std::uint64_t folders, std::uint64_t bytes, std::uint64_t linked = 0) {
    fs::EraseSurvey survey;
    survey.files = files;
    survey.folders = folders;
    survey.bytes = bytes;
    survey.linked_files = linked;
    return survey;
}

TEST(EraseDialogText, TitleAndNamesFollowTheSelection) {
    SecureEraseConfirm one;
    one.paths = {"/w/docs/report.pdf"};
    dialogs::EraseDialogText said = dialogs::erase_dialog_text(one, catalog());
    EXPECT_EQ(said.title, "Securely erase “report.pdf”?");
    EXPECT_EQ(said.names, std::vector<std::string>{"report.pdf"});

    // Five names are listed and the rest become one closing line: 7 items give item0 to item4 and
    // then 7 - 5 = 2 more, six entries in all.
    SecureEraseConfirm seven;
    seven.paths = paths_named(7);
    said = dialogs::erase_dialog_text(seven, catalog());
    EXPECT_EQ(said.title, "Securely erase 7 items?");
    EXPECT_EQ(said.names, (std::vector<std::string>{"item0", "item1", "item2", "item3", "item4", "…and 2 more"}));

    // Five is the boundary: the names still fit, so no closing line is added and the size is 5,
    // not 6.
    SecureEraseConfirm five;
    five.paths = paths_named(5);
    EXPECT_EQ(dialogs::erase_dialog_text(five, catalog()).names.size(), 5u);

    // A path without a last name shows whole in the list and as nothing in the title.
    SecureEraseConfirm root;
    root.paths = {"/"};
    said = dialogs::erase_dialog_text(root, catalog());
    EXPECT_EQ(said.title, "Securely erase “”?");
    EXPECT_EQ(said.names, std::vector<std::string>{"/"});
}

TEST(EraseDialogText, StatusKeptLineAndCloudNoteFollowTheCount) {
    // An empty survey stands for a count that is still running. An empty kept means the dialog has
    // no such line, which is not the same as a line with no text.
    struct Case {
        const char* name;
        std::optional<fs::EraseSurvey> survey;
        std::string status;
        std::optional<std::string> kept;
    };
    // 1536 bytes are 1.5 KiB. The flag must be set before the table below copies this survey into
    // its last row.
    fs::EraseSurvey synced = survey_of(3, 1, 1536);
    synced.on_cloud_storage = true;
    // The sizes sit on the edges of the rounding and the units. 1280 / 1024 is exactly 1.25, a tie
    // that goes to the even digit and reads 1.2; 1023 stays in bytes; 1,048,576 is 1024 * 1024 and
    // reads 1.0 MiB. Folders never enter the status, yet a selection of empty folders reads as 0
    // files, while one with nothing but hard-linked files gets the sentence that nothing can be
    // erased.
    const std::vector<Case> cases = {
        {"counting", std::nullopt, "Counting files…", std::nullopt},
        {"one file", survey_of(1, 0, 2048), "1 file · 2.0 KiB", std::nullopt},
        {"many files, a tie to the even digit", survey_of(1234, 3, 1280), "1,234 files · 1.2 KiB", std::nullopt},
        {"under a KiB", survey_of(2, 0, 1023), "2 files · 1023 B", std::nullopt},
        {"a MiB", survey_of(2, 0, 1'048'576), "2 files · 1.0 MiB", std::nullopt},
        {"only empty folders", survey_of(0, 2, 0), "0 files · 0 B", std::nullopt},
        {"only hard-linked files", survey_of(0, 0, 0, 1), "Nothing in this selection can be erased safely.",
         "1 can't be erased safely and will be kept."},
        {"some hard-linked", survey_of(2, 1, 4096, 3), "2 files · 4.0 KiB",
         "3 can't be erased safely and will be kept."},
        {"synced", synced, "3 files · 1.5 KiB", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecureEraseConfirm payload;
        payload.paths = {"/w/a", "/w/b"};
        payload.survey = c.survey;
        const dialogs::EraseDialogText said = dialogs::erase_dialog_text(payload, catalog());
        EXPECT_EQ(said.status, c.status);
        EXPECT_EQ(said.kept, c.kept);
        // The survey is tested first because the counting row has none to read the flag from.
        const bool note = c.survey && c.survey->on_cloud_storage;
        // This has to stop the test on a mismatch, since the lines below read points[4] and the
        // last entry.
        ASSERT_EQ(said.points.size(), note ? 6u : 5u);
        EXPECT_EQ(said.points.front(),
                  "This can't be undone. The items skip the Trash, and nothing can bring them back.");
        EXPECT_EQ(said.points[4],
                  "Files with other hard links, and files kept only in the cloud, are skipped and listed afterwards.");
        // The cloud note is appended after the five fixed points, so the hard-link point keeps
        // index 4 with or without it.
        if (note) {
            EXPECT_EQ(said.points.back(),
                      "This folder is kept in step with a cloud service, which keeps its own copy and history.");
        }
    }
    // The cloud note is the count's finding: while counting there is none, even for a
    // folder the count would find synced.
    SecureEraseConfirm counting;
    counting.paths = {"/home/u/Dropbox/a"};
    EXPECT_EQ(dialogs::erase_dialog_text(counting, catalog()).points.size(), 5u);
}

// Walks through three states of the two flags: neither set, the tick asked for, and the tick asked
// for and given. In the last one understood_needed is still true, so the tick alone is enough to
// take the hint away.
TEST(EraseDialogText, TheHintShowsOnlyWhileTheTickIsAskedForAndNotSet) {
    SecureEraseConfirm payload;
    payload.paths = {"/w/a"};
    EXPECT_EQ(dialogs::erase_dialog_text(payload, catalog()).understood, "I understand this can't be undone");
    EXPECT_EQ(dialogs::erase_dialog_text(payload, catalog()).hint, std::nullopt);
    payload.understood_needed = true;
    EXPECT_EQ(dialogs::erase_dialog_text(payload, catalog()).hint, "Tick the box to continue");
    payload.understood = true;
    EXPECT_EQ(dialogs::erase_dialog_text(payload, catalog()).hint, std::nullopt);
}

// ---- In the dialog host.

using namespace quillon::uikit;
using dialogs::host_tests::DialogHost;
using dialogs::host_tests::near;

class EraseDialogHost : public DialogHost {
protected:
    // The state is filled in through the payload's pointer before the payload is moved into the
    // window. Passing no survey opens the dialog as it looks while the count runs.
    void store_erase(std::optional<fs::EraseSurvey> survey, settings::Theme theme = settings::Theme::light) {
        SecureErase erase;
        erase.state->paths = {"/w/report.pdf"};
        erase.state->survey = survey;
        store(std::move(erase), theme);
    }
    // Dereferences the open dialog without a check, so it may be called only while a SecureErase
    // is the window's modal. It reads the live state, so each call sees what the last click or key
    // did.
    const SecureEraseConfirm& payload() { return *w().modal->get<SecureErase>()->state; }
};

TEST_F(EraseDialogHost, ConfirmWithoutTheTickAsksForItAndKeepsTheCount) {
    store_erase(survey_of(1, 0, 2048));
    EXPECT_EQ(found("dialog-card").accessible_name, "Securely erase “report.pdf”?");
    EXPECT_FALSE(find("secure-delete-understood-needed"));
    EXPECT_TRUE(key("enter", true));
    // Enter must leave the dialog open. The check comes before payload(), which would otherwise
    // dereference null.
    ASSERT_NE(w().modal->get<SecureErase>(), nullptr);
    EXPECT_TRUE(payload().understood_needed);
    ASSERT_TRUE(payload().survey.has_value());
    EXPECT_EQ(payload().survey->bytes, 2048u);
    EXPECT_TRUE(find("secure-delete-understood-needed"));
    // The survey has no hard-linked files, so the line about kept files is not drawn.
    EXPECT_TRUE(find("secure-delete-kept") == nullptr);
}

TEST_F(EraseDialogHost, TheTickRowTicksAndUnticksAndTheHintStaysAway) {
    // The colours the tick box should have in one theme: its fill when ticked and its border when
    // not.
    struct Look {
        settings::Theme theme;
        std::uint32_t ticked;
        std::uint32_t unticked_border;
    };
    // Each round stores a new payload, so the tick of the light round does not carry over into the
    // dark one.
    for (const Look& look :
         {Look{settings::Theme::light, 0x3D6B55, 0xE3E0DA}, Look{settings::Theme::dark, 0x9FBFAE, 0x35312B}}) {
        store_erase(std::nullopt, look.theme);
        // Sets the flag directly instead of pressing Enter. A frame has to be drawn afterwards,
        // because the lookups below read what was drawn.
        t.app().update(main, [](app::window::QuillonWindow& win, dialogs::WindowCx&) {
            win.modal->get<SecureErase>()->state->understood_needed = true;
        });
        frame();
        EXPECT_TRUE(find("secure-delete-understood-needed"));
        // Guards the front() calls that follow, which need at least one quad.
        ASSERT_FALSE(found("secure-delete-understood-box").quads.empty());
        EXPECT_TRUE(near(found("secure-delete-understood-box").quads.front().border_color,
                         to_hsla(rgb8(look.unticked_border))));

        // One click does two things: it sets the tick and withdraws the request for it.
        click("secure-delete-understood");
        EXPECT_TRUE(payload().understood);
        EXPECT_FALSE(payload().understood_needed);
        EXPECT_FALSE(find("secure-delete-understood-needed"));
        EXPECT_TRUE(
            near(found("secure-delete-understood-box").quads.front().background.solid, to_hsla(rgb8(look.ticked))));

        // The second click clears only the tick. The request was withdrawn by the first click and
        // does not come back, so the empty box shows no hint until a confirm asks again.
        click("secure-delete-understood");
        EXPECT_FALSE(payload().understood);
        EXPECT_FALSE(payload().understood_needed);
        EXPECT_FALSE(find("secure-delete-understood-needed"));
    }
}

}  // namespace
}  // namespace quillon::app::ui::dialogs
