// Exporting a workspace as a real folder: the folder's name as a table, the plan over real
// trees in a temporary folder, and the whole export in a main window on the test
// platform, whose folder picker records what it was asked and answers from the test's
// queue, with the copy running as a real job.
#include "app/places/workspace_export.h"
#include "app/files/job_lists.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/places/workspace_view.h"
#include "app/places/workspaces.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/places_host.h"
#include "app/window/state.h"
#include "core/log.h"
#include "window_fixture.h"

namespace quillon::app::places {
namespace {

namespace stdfs = std::filesystem;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// Each row pairs a workspace name with the folder name it must give. Every character a file system
// may refuse becomes one dash, spaces and dots at the ends are trimmed, a name left empty falls
// back to "Workspace", and a length limit applies last but for a final trim.
TEST(ExportFolderName, KeepsWhatAnyFileSystemCanHold) {
    const std::string long_name = std::string(119, 'x') + "é  tail";  // "é" holds bytes 120 and 121
    // Bytes 119, 120 and 121 are the space, the dot and the z. A cut after byte 120 leaves " ." at
    // the end, so the trim has to run after the cut as well, giving 118 y.
    const std::string spaced = std::string(118, 'y') + " .z";
    struct Case {
        std::string name;
        std::string folder;
    };
    // The two bytes c2 85 are one control character and give one dash, not two. A reserved device
    // name is matched without regard to case and only on the part before the first dot, while the
    // underscore goes on the end of the whole name: "NUL.txt" gives "NUL.txt_". COM10, LPT0,
    // CONSOLE and aux-files only resemble reserved names and pass through unchanged.
    const Case cases[] = {
        {"Photos: 2024/25?", "Photos- 2024-25-"},
        {"a\"b*c<d>e\\f|g", "a-b-c-d-e-f-g"},
        {"tab\there\x7f", "tab-here-"},
        {"bell\xc2\x85", "bell-"},
        {". . ..", "Workspace"},
        {"...Report...", "Report"},
        {"\xe3\x80\x80 Notes \xc2\xa0", "Notes"},
        {"a.b", "a.b"},
        {"nul", "nul_"},
        {"NUL.txt", "NUL.txt_"},
        {"Lpt9.old", "Lpt9.old_"},
        {"con", "con_"},
        {"Com1.notes", "Com1.notes_"},
        {"COM10", "COM10"},
        {"CONSOLE", "CONSOLE"},
        {"aux-files", "aux-files"},
        {"LPT0", "LPT0"},
        {long_name, std::string(119, 'x')},
        {spaced, std::string(118, 'y')},
    };
    for (const Case& c : cases) EXPECT_EQ(export_folder_name(c.name), c.folder) << c.name;
}

// The plan looks at the real disk, so each test builds its tree under a temporary folder of its
// own. The helpers return the full path of what they made, ready to be used as a workspace item.
class ExportPlanTest : public ::testing::Test {
protected:
    stdfs::path root() const { return dir.path(); }
    stdfs::path file(const std::string& relative) {
        testing::write_file(root() / relative, "x");
        return root() / relative;
    }
    stdfs::path folder(const std::string& relative) {
        stdfs::create_directories(root() / relative);
        return root() / relative;
    }
    testing::TempDir dir;
};

TEST_F(ExportPlanTest, ItemsInsideAFolderItemGoWithItAndTheFolderIsMade) {
    const stdfs::path b = folder("a/b");
    const stdfs::path c = file("a/b/c.txt");
    // This path begins with the text of a/b but lies beside that folder, not in it. It must stay
    // in the plan, so "inside" has to be decided by whole path components and not by a string
    // prefix.
    const stdfs::path bc = file("a/bc");
    const stdfs::path out = folder("out");
    // Planning already creates the destination folder on disk. That is why the second plan below,
    // asking for the same name, finds it taken.
    const ExportPlan plan = export_plan({"My Things", {b, c, bc}, out});
    const ExportReady* ready = std::get_if<ExportReady>(&plan);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->items, (std::vector<stdfs::path>{b, bc}));
    EXPECT_TRUE(ready->missing.empty());
    EXPECT_EQ(ready->folder, out / "My Things");
    EXPECT_TRUE(stdfs::is_directory(out / "My Things"));

    // A trailing slash on the folder item changes nothing.
    const ExportPlan again = export_plan({"My Things", {stdfs::path(b.string() + "/"), c}, out});
    ASSERT_TRUE(std::holds_alternative<ExportReady>(again));
    EXPECT_EQ(std::get<ExportReady>(again).items.size(), 1u);
    EXPECT_EQ(std::get<ExportReady>(again).folder, out / "My Things 2") << "the name taken, the next free one";
}

// A link counts as itself and is not followed. Because it is no folder item, link/x.txt is not
// folded into it and both stay, in the order given. The dangling link exists although its target
// does not, so only gone.txt is missing.
TEST_F(ExportPlanTest, ALinkToAFolderIsNoFolderItemAndADanglingLinkIsThere) {
    const stdfs::path real = folder("real");
    file("real/x.txt");
    const stdfs::path link = root() / "link";
    stdfs::create_directory_symlink(real, link);
    const stdfs::path dangling = root() / "dangling";
    stdfs::create_symlink(root() / "nowhere", dangling);
    const stdfs::path gone = root() / "gone.txt";
    const ExportPlan plan = export_plan({"W", {link, link / "x.txt", gone, dangling}, folder("out")});
    const ExportReady* ready = std::get_if<ExportReady>(&plan);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->items, (std::vector<stdfs::path>{link, link / "x.txt", dangling}));
    EXPECT_EQ(ready->missing, (std::vector<stdfs::path>{gone}));
}

TEST_F(ExportPlanTest, NothingLeftMakesNoFolderAndNoFreeNameFails) {
    const stdfs::path out = folder("out");
    // Neither path was ever created, so both come back as missing and the destination must stay
    // empty: the items are checked before any folder is made.
    const ExportPlan nothing = export_plan({"W", {root() / "a", root() / "b"}, out});
    ASSERT_TRUE(std::holds_alternative<ExportNothing>(nothing));
    EXPECT_EQ(std::get<ExportNothing>(nothing).missing.size(), 2u);
    EXPECT_TRUE(stdfs::is_empty(out));

    folder("out/W");
    // Together with the plain "W" this takes 1000 names, up to "W 1000". "W 1001" would still be
    // free on disk, but the search gives up before it and reports an error instead.
    for (int n = 2; n <= 1000; ++n) folder("out/W " + std::to_string(n));
    const ExportPlan failed = export_plan({"W", {file("item.txt")}, out});
    ASSERT_TRUE(std::holds_alternative<ExportFailed>(failed));
    EXPECT_EQ(std::get<ExportFailed>(failed).error.kind, ErrorKind::AlreadyExists);
    EXPECT_EQ(std::get<ExportFailed>(failed).error.text, "no free folder name");
}

// ---- In a window.

class WorkspaceExport : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        main = open();
    }

    // Runs the call inside a window update, then lets the work it posted settle, so a test can
    // read the window's state straight afterwards. A copy job may need longer, which is what
    // export_to waits for.
    void act(const std::function<void(QuillonWindow&, uikit::Window&, WindowCx&)>& fn) {
        main.update(t.app(), [&](QuillonWindow& w, uikit::Window& ui, WindowCx& cx) { fn(w, ui, cx); });
        t.run_until_parked();
    }
    const QuillonWindow& w() { return window(main); }

    std::uint64_t make(const std::string& name, std::vector<stdfs::path> items) {
        std::uint64_t id = 0;
        act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
            // The change is made on a copy of the list and then stored as a whole. The items must
            // be set before the copy is moved away.
            WorkspaceList next = workspace_list();
            id = *push_workspace(next, name);
            next.find(id)->items = std::move(items);
            store_workspaces(app::window::hosts::places_host(win, cx).ref(), std::move(next), "made");
        });
        return id;
    }
    // Asks to export with the picker answering `answer`, and waits for the job's end
    // when one was queued.
    [[nodiscard]] ::testing::AssertionResult export_to(std::uint64_t id, uikit::PathPromptAnswer answer) {
        // The answer has to be in the queue before the export asks for a folder.
        t.platform().queue_path_answer(std::move(answer));
        act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
            ask_export_workspace(app::window::hosts::places_host(win, cx).ref(), id);
        });
        // Empty job lists alone would not prove the end: they are also empty while the plan is
        // still running and no job is registered. The wait therefore also needs the plan to have
        // shown a result.
        if (!t.run_until(
                [&] {
                    const auto& lists = w().jobs->lists;
                    return lists.running.empty() && lists.waiting.empty() && !plan_pending();
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "export_to: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    // The plan runs between the picker's answer and the job's registration; its end shows
    // as a result line or a job. (Old outcome rows age out meanwhile, so a new job is
    // known by its number, not by the count of rows.)
    bool plan_pending() { return w().echo() == before_echo && w().jobs->next_job_id == first_new_job; }
    // Call this before each export_to. With values left from an earlier export, the echo and the
    // job number would already differ, and the wait could end before the new plan had finished.
    void expect_change() {
        before_echo = w().echo();
        first_new_job = w().jobs->next_job_id;
    }

    stdfs::path item(const std::string& relative) {
        // The content is the file's own relative path, so two files with the same name in
        // different folders still differ.
        testing::write_file(work() / relative, relative);
        return work() / relative;
    }

    window::MainWindowHandle main;
    std::string before_echo;
    std::uint64_t first_new_job = 0;
    // Capturing starts when the fixture is built, before the window opens, and Debug lets
    // lower-level lines through as well as warnings.
    log::ScopedLogCapture logs{log::Level::Debug};
};

TEST_F(WorkspaceExport, AnEmptyWorkspaceSaysSoWithoutAPickerAndAnUnknownOneDoesNothing) {
    const std::uint64_t id = make("Empty", {});
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        ask_export_workspace(app::window::hosts::places_host(win, cx).ref(), id);
    });
    EXPECT_EQ(w().echo(), "Nothing to export yet. Add items to the workspace first");
    act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) {
        // A marker text: if it is still there afterwards, the call neither wrote a message nor
        // cleared the old one.
        win.status_message = "kept";
        ask_export_workspace(app::window::hosts::places_host(win, cx).ref(), id + 7);
    });
    EXPECT_EQ(w().echo(), "kept");
    EXPECT_TRUE(t.platform().path_prompts().empty());
}

TEST_F(WorkspaceExport, TheCommandAsksForOneFolderAndADismissedPickerEndsSilently) {
    const std::uint64_t id = make("Asked", {item("a.txt")});
    // The three ways a picker can end without a folder: no answer, an empty selection and an
    // error. All of them must leave the status line alone.
    for (uikit::PathPromptAnswer answer :
         {uikit::PathPromptAnswer(std::nullopt), uikit::PathPromptAnswer(std::vector<stdfs::path>{}),
          uikit::PathPromptAnswer(std::unexpected(std::string("no chooser")))}) {
        t.platform().queue_path_answer(std::move(answer));
        act([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            win.status_message = "kept";
            // Goes through the command dispatcher, not straight to ask_export_workspace, so the
            // command's name and its numbered payload are covered too.
            window::commands::dispatch_command(
                win, window::commands::command_call("export_workspace", window::commands::payload::Numbered{id}),
                app::settings::CommandFrom::context_menu, ui, cx);
        });
        EXPECT_EQ(w().echo(), "kept");
    }
    ASSERT_EQ(t.platform().path_prompts().size(), 3u);
    const uikit::PathPromptOptions& asked = t.platform().path_prompts().front();
    EXPECT_FALSE(asked.files);
    EXPECT_TRUE(asked.dirs);
    EXPECT_FALSE(asked.multiple);
    EXPECT_EQ(asked.prompt, "Export here");
    EXPECT_FALSE(stdfs::exists(work() / "Asked"));
}

TEST_F(WorkspaceExport, ItemsNamedAlikeAreBothCopiedIntoTheFirstChosenFolder) {
    const std::vector<stdfs::path> items = {item("one/notes.txt"), item("two/notes.txt")};
    const std::uint64_t id = make("Notes: all", items);
    // A copy by value, so that the comparison after the export is against the state before it.
    const Workspace before = *workspace_list().find(id);
    stdfs::create_directories(work() / "out");
    stdfs::create_directories(work() / "other");

    expect_change();
    // Two folders are answered though the picker was asked for one. Only the first is used, and
    // "other" must stay empty.
    ASSERT_TRUE(export_to(id, std::vector<stdfs::path>{work() / "out", work() / "other"}));
    // Read from the log because the status line has already moved on to the final result when the
    // wait ends.
    EXPECT_TRUE(logs.contains("Exporting 2 items to Notes- all"));
    EXPECT_EQ(w().echo(), "Exported 2 items to Notes- all");
    const stdfs::path made = work() / "out" / "Notes- all";
    ASSERT_TRUE(stdfs::is_directory(made));
    std::vector<std::string> names;
    for (const auto& child : stdfs::directory_iterator(made)) names.push_back(child.path().filename().string());
    // Directory order is unspecified. After sorting, the renamed copy is expected first, as it
    // would be with a space after "notes", since a space sorts before the dot of "notes.txt".
    std::ranges::sort(names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1], "notes.txt");
    EXPECT_NE(names[0], "notes.txt");
    EXPECT_TRUE(stdfs::is_empty(work() / "other"));
    EXPECT_EQ(*workspace_list().find(id), before) << "the workspace is unchanged";

    // Again into the same place: the name followed by 2.
    expect_change();
    ASSERT_TRUE(export_to(id, std::vector<stdfs::path>{work() / "out"}));
    EXPECT_EQ(w().echo(), "Exported 2 items to Notes- all 2");
}

TEST_F(WorkspaceExport, MissingItemsAreReportedAndAllGoneMakesNoFolder) {
    const stdfs::path kept = item("kept.txt");
    const stdfs::path gone = item("gone.txt");
    const std::uint64_t id = make("Half", {kept, gone});
    // Deleted only after the workspace was stored, so the list still holds a path that is no
    // longer on disk.
    stdfs::remove(gone);
    stdfs::create_directories(work() / "out");

    expect_change();
    ASSERT_TRUE(export_to(id, std::vector<stdfs::path>{work() / "out"}));
    EXPECT_EQ(w().echo(), "Exported 1 to Half. 1 could not be copied");
    ASSERT_FALSE(w().jobs->lists.outcomes.empty());
    // The path the plan found missing ends up among the problems of the finished job, next to the
    // one item that was copied.
    const auto& problems = w().jobs->lists.outcomes.back().problems;
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].path, gone);
    EXPECT_EQ(problems[0].reason, "Moved or deleted since it was copied");

    stdfs::remove(kept);
    expect_change();
    ASSERT_TRUE(export_to(id, std::vector<stdfs::path>{work() / "out"}));
    EXPECT_EQ(w().echo(), "None of the items are there any more, so nothing was exported");
    // "Half" exists from the first export, so a folder made by mistake would have been named "Half
    // 2".
    EXPECT_FALSE(stdfs::exists(work() / "out" / "Half 2"));
}

TEST_F(WorkspaceExport, NoFreeFolderNameIsLoggedAndReported) {
    const std::uint64_t id = make("Full", {item("a.txt")});
    stdfs::create_directories(work() / "out" / "Full");
    for (int n = 2; n <= 1000; ++n) stdfs::create_directories(work() / "out" / ("Full " + std::to_string(n)));

    expect_change();
    ASSERT_TRUE(export_to(id, std::vector<stdfs::path>{work() / "out"}));
    // The user sees a general message, while the precise reason goes to the log.
    EXPECT_EQ(w().echo(), "Couldn’t export the workspace");
    bool warned = false;
    // Level, target and text must all match in the same record, so a line with the right text from
    // another source does not count.
    for (const log::CapturedRecord& record : logs.records())
        if (record.level == log::Level::Warn && record.target == kWorkspaceExportLog &&
            record.message == "export: no free folder name")
            warned = true;
    EXPECT_TRUE(warned);
}

}  // namespace
}  // namespace quillon::app::places
