// The archive commands in a main window on the test platform, over real archives in a
// temporary folder made by the program's own writer (and by hand where an archive must be
// odd): what opening an item does, extraction and compression as jobs with their result
// lines and selections, the password and incomplete-archive dialogs, and the compress
// dialog with its remembered choices.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/tabs.h"
#include "app/files/archive_actions.h"
#include "app/files/jobs.h"
#include "app/scan/navigation.h"
#include "app/settings/command_table.h"
#include "app/settings/keybindings.h"
#include "app/settings/settings.h"
#include "app/ui/components/text_input.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "archive/compress.h"
#include "archive/extract.h"
#include "archive/tests/archive_test_support.h"
#include "core/log.h"
#include "core/sys/system_error.h"
#include "overlay_window.h"
#include "uikit/frame/frame.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using archive::ArchiveFormat;
using archive::CompressLevel;
using testing::read_file;
using testing::write_file;
using uikit::ElementId;
using window::QuillonWindow;

// Bytes that no compressor shrinks, so that a cut at a given offset falls where it is meant to.
std::string noise(std::size_t size, std::uint32_t seed) {
    // Each step multiplies and adds with unsigned wrap-around and keeps only the top byte, because
    // the low bits of such a generator repeat soon. The same size and seed give the same bytes, so
    // a test can build the expected content again instead of keeping it.
    std::string out(size, '\0');
    for (char& c : out) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return out;
}

// The mode is set after writing, since one given at creation would be cut down by the umask. A
// failed assertion leaves only this helper; the test itself goes on with the failure recorded.
void write_mode(const stdfs::path& path, std::string_view bytes, mode_t mode) {
    write_file(path, std::string(bytes));
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// Runs each test against a real main window that shows here(). Source material goes to src(),
// outside that folder, so that the folder shown holds just what a test puts there. Tests act
// through change(), open_path() and the input helpers, then let the loop run until a state holds,
// since jobs end on other threads and new files reach the listing later.
class ArchiveActions : public testing::OverlayWindow {
protected:
    void SetUp() override {
        // Comes first: the temporary folder and the environment used below belong to the base
        // fixture.
        OverlayWindow::SetUp();
        // No opener is installed: a default-application open fails at once and says so.
        stdfs::create_directories(dir.path() / "bin");
        // PATH names one empty folder, so an opener installed on the machine running the tests is
        // not found there.
        env.set("PATH", (dir.path() / "bin").native());
        window::commands::testing::set_exec_request_seams(
            {.xdg_open_watch = std::chrono::milliseconds(0), .fixed_dirs = {}});
        stdfs::create_directories(src());
        stdfs::create_directories(here() / "other");
        ASSERT_TRUE(start());
        // Clears whatever line start-up may have left, because many checks below take an empty
        // echo to mean that nothing was reported.
        change([](QuillonWindow& win, WindowCx&) { win.status_message.clear(); });
    }
    void TearDown() override {
        // The seams are set outside the fixture object and would carry over into the next test.
        archive::set_extract_seams({});
        window::commands::testing::set_exec_request_seams({});
        OverlayWindow::TearDown();
    }

    // The folder the window shows.
    stdfs::path here() const { return work() / "Documents"; }
    stdfs::path src() const { return dir.path() / "src"; }
    // Like act(), without the platform window, for steps that need just the window's state and its
    // context.
    template <typename Fn>
    void change(Fn fn) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx& cx) { fn(win, cx); });
    }
    // Calls the open command directly instead of clicking a row. `is_folder` is what the caller
    // believes, so a test can set it against the truth, as for a link that leads to a folder.
    void open_path(const stdfs::path& path, IsFolder is_folder = IsFolder::no) {
        change([&](QuillonWindow& win, WindowCx&) {
            open_item(app::window::hosts::files_host(win).ref(), path, is_folder);
        });
    }

    // The element in a frame drawn now.
    const uikit::FoundElement* drawn(const ElementId& id) {
        // Without a new frame and a drained loop, find() would look at elements drawn before the
        // last change. The answer is null when the element is not in the frame.
        window().request_frame();
        t.run_until_parked();
        return find(id);
    }
    // A missing element gives "(none)", so a comparison fails with a readable text instead of
    // reading through a null pointer.
    std::string name_of(const ElementId& id) {
        const uikit::FoundElement* found = drawn(id);
        return found ? found->accessible_name : "(none)";
    }
    // With the element missing, the assertion ends this helper and no click is sent.
    void click_on(const ElementId& id) {
        const uikit::FoundElement* found = drawn(id);
        ASSERT_TRUE(found) << id.name;
        click(testing::middle(found->bounds));
    }
    // Sends a key press without modifiers and without a release, to whatever has the keyboard at
    // that moment.
    void key(std::string name) { input(uikit::KeyDownEvent{std::move(name), {}, std::nullopt, false}); }
    // Replaces the whole text of the field, so an empty string clears it. It goes through the
    // field's model and needs no keyboard focus.
    void type(const uikit::Handle<ui::components::TextInput>& input, std::string text) {
        t.app().update(
            input, [&](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.set_text(text, icx); });
        t.run_until_parked();
    }

    // For what another process does, which wakes no loop: looks again until it holds.
    bool eventually(const std::function<bool()>& done) {
        // Drains the loop on every turn as well, so that the window keeps up while the test polls.
        // The steady clock keeps the limit independent of changes to the system time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            t.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // A new job can wait before it runs, so both lists count.
    bool jobs_listed() { return !w().jobs->lists.running.empty() || !w().jobs->lists.waiting.empty(); }
    // Waits for every job to end, and for the echo to be a new one when `from` is given.
    [[nodiscard]] ::testing::AssertionResult wait_for_jobs() {
        // Holds at once when no job is listed, so the job has to be registered before this is
        // called.
        if (t.run_until([this] { return !jobs_listed(); }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the jobs never ended";
    }
    [[nodiscard]] ::testing::AssertionResult wait_for_echo_change(const std::string& from) {
        // Both conditions are needed: the jobs must have ended and the line must have changed. A
        // job that ends in a dialog leaves the line alone and would run into the time limit here,
        // so such tests wait for the dialog instead.
        if (t.run_until([&] { return !jobs_listed() && w().echo() != from; }, std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the jobs never ended with a new status line; it reads \"" << w().echo() << "\"";
    }

    // An archive of the items made by the program's own writer, in `folder`.
    stdfs::path make_archive(const std::vector<stdfs::path>& items, const stdfs::path& folder, std::string name,
                             ArchiveFormat format, std::optional<std::string> password = std::nullopt) {
        // Works on the test's own thread, with a cancel flag that nobody sets. A failure is
        // reported and gives an empty path.
        archive::CompressProgress progress;
        std::atomic<bool> cancel{false};
        auto made = archive::create_archive({items, folder, std::move(name), format, CompressLevel::Fast, password},
                                            progress, cancel);
        EXPECT_TRUE(made) << made.error().message();
        return made.value_or(stdfs::path());
    }
    // photos.zip in the folder shown, with two pictures.
    stdfs::path photos_zip(std::optional<std::string> password = std::nullopt, std::string name = "photos") {
        // The pictures stay in src(); only the archive appears in the folder shown. They lie at
        // the archive's top level, and extraction gathers them in a folder named after it:
        // photos/a.jpg and photos/b.jpg.
        write_file(src() / "a.jpg", "picture a");
        write_file(src() / "b.jpg", "picture b");
        return make_archive({src() / "a.jpg", src() / "b.jpg"}, here(), std::move(name), ArchiveFormat::Zip,
                            std::move(password));
    }
    // photos.tar.gz cut after its first `whole` files of three (0: inside the first one).
    stdfs::path cut_photos_tar(int whole) {
        // The noise hardly shrinks, so offsets in the compressed file lie close to the plain ones:
        // the files end near 40'000, 80'000 and 280'000 bytes. A cut at 2'000 falls inside
        // one.raw; a cut at 150'000 falls inside three.raw and leaves the first two whole.
        write_file(src() / "one.raw", noise(40'000, 1));
        write_file(src() / "two.raw", noise(40'000, 2));
        write_file(src() / "three.raw", noise(200'000, 3));
        const stdfs::path made = make_archive({src() / "one.raw", src() / "two.raw", src() / "three.raw"}, here(),
                                              "photos", ArchiveFormat::TarGz);
        stdfs::resize_file(made, whole == 0 ? 2'000 : 150'000);
        return made;
    }

    // Null unless the modal slot holds this very dialog, which the waits below use as their
    // condition.
    window::ArchivePassword* password_dialog() { return w().modal->get<window::ArchivePassword>(); }
    window::Compress* compress_dialog() { return w().modal->get<window::Compress>(); }
    std::vector<std::string> selection() {
        const NameSet& set = w().tab.model.selection();
        return {set.begin(), set.end()};
    }
    // The names in the folder shown, hidden ones too.
    std::vector<std::string> names_here() {
        // Read from the disk and not from the window's listing, so a staging folder left behind
        // would show. Sorted, because a directory iterator gives no fixed order.
        std::vector<std::string> out;
        for (const auto& entry : stdfs::directory_iterator(here())) out.push_back(entry.path().filename().string());
        std::ranges::sort(out);
        return out;
    }

    // Captures from the lowest level, so the checks that something was not logged cover debug and
    // trace lines too.
    log::ScopedLogCapture logs{log::Level::Trace};
};

// ---- Opening items.

TEST_F(ArchiveActions, OpeningAnItemFollowsItsKind) {
    // The literal is split because a hex escape takes every hex digit that follows, and the E
    // would become part of it. The length 7 is given explicitly, and nine zero bytes bring the
    // header to 16.
    const std::string elf = std::string(
                                "\x7f"
                                "ELF\x02\x01\x01",
                                7) +
                            std::string(9, '\0');
    // Replaces bytes 8 to 10 and keeps the length of 16. "tool.bin" is recognised as an AppImage
    // by this content, "tool.AppImage" by its name although it holds the plain header.
    std::string appimage_head = elf;
    appimage_head.replace(8, 3, std::string("AI\x02", 3));
    // The application chosen for zip files: a program that notes what it was given.
    const stdfs::path recorder = dir.path() / "viewer";
    // Adds one line per start, so the later comparison with a single path and newline also shows
    // that the program ran exactly once.
    write_mode(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + (dir.path() / "viewed").native() + "\"\n", 0755);
    change([&](QuillonWindow& win, WindowCx&) { win.settings.default_types["zip"] = recorder.native(); });

    // A folder named like an archive: being a folder has to win over the extension, and over the
    // application chosen for zip files.
    stdfs::create_directories(here() / "album.zip");
    stdfs::create_directory_symlink(here() / "album.zip", here() / "album link");
    write_file(here() / "data.zip", "not read");
    write_mode(here() / "tool.AppImage", elf, 0755);
    write_mode(here() / "locked.AppImage", elf, 0644);
    write_mode(here() / "tool.bin", appimage_head, 0755);
    // 0654 lets the group execute but not the owner (6 is read and write, 5 read and execute, 4
    // read), so the file does not count as runnable for its owner.
    write_mode(here() / "group-only", elf, 0654);
    write_mode(here() / "run.sh", "#!/bin/sh\nexit 0\n", 0755);
    write_mode(here() / "notes.sh", "#!/bin/sh\nexit 0\n", 0644);
    // One byte is too short for the "#!" mark, so this is an ordinary file in spite of its mode;
    // the three bytes of "tiny" are enough for a script.
    write_mode(here() / "one", "#", 0755);
    write_mode(here() / "tiny", "#!x", 0755);

    // `asked` is the run question for a program that may already execute, `asked_allow` the one
    // for a program that needs the permission first. `default_app` ends in a failure line here, as
    // there is no opener.
    enum class Outcome { entered, chosen_app, ran, asked, asked_allow, default_app };
    const struct {
        const char* name;
        IsFolder is_folder;
        Outcome outcome;
        const char* log_line;  // the classification's debug line, when there is one
    } cases[] = {
        {"album.zip", IsFolder::yes, Outcome::entered, nullptr},
        // A link the caller took for a file, which leads to a folder.
        {"album link", IsFolder::no, Outcome::entered, nullptr},
        {"data.zip", IsFolder::no, Outcome::chosen_app, nullptr},
        {"tool.AppImage", IsFolder::no, Outcome::ran, "AppImage (runnable: true): "},
        {"locked.AppImage", IsFolder::no, Outcome::asked_allow, "AppImage (runnable: false): "},
        {"tool.bin", IsFolder::no, Outcome::asked, "AppImage (runnable: true): "},
        {"group-only", IsFolder::no, Outcome::default_app, nullptr},
        {"run.sh", IsFolder::no, Outcome::asked, "Script (runnable: true): "},
        {"notes.sh", IsFolder::no, Outcome::default_app, nullptr},
        {"one", IsFolder::no, Outcome::default_app, nullptr},
        {"tiny", IsFolder::no, Outcome::asked, "Script (runnable: true): "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const stdfs::path path = here() / c.name;
        logs.clear();
        // All cases share one window, so a dialog or a line from the case before must not be taken
        // for this one's.
        change([](QuillonWindow& win, WindowCx&) {
            win.modal->clear();
            win.status_message.clear();
        });
        // The `entered` cases leave the window inside another folder; the next case starts from
        // here() again.
        if (w().tab.folder != here()) change([&](QuillonWindow& win, WindowCx&) { scan::navigate_to(win, here()); });
        open_path(path, c.is_folder);
        EXPECT_FALSE(jobs_listed()) << "nothing here is extracted";
        if (c.log_line) {
            EXPECT_TRUE(logs.contains(std::string(c.log_line) + path.native(), kOpenLog));
        } else {
            EXPECT_FALSE(logs.contains("(runnable: ", kOpenLog));
        }
        // Null when no run question is open; the cases below rely on it both ways.
        const window::RunProgram* asked = w().modal->get<window::RunProgram>();
        switch (c.outcome) {
            case Outcome::entered:
                // For "album link" this is the path of the link itself and not that of the folder
                // it leads to.
                EXPECT_EQ(w().tab.folder, path);
                EXPECT_FALSE(logs.contains("chosen app"));
                break;
            case Outcome::chosen_app:
                EXPECT_TRUE(logs.contains("chosen app " + recorder.native() + " for " + path.native(), kOpenLog));
                ASSERT_TRUE(eventually([&] { return read_file(dir.path() / "viewed") == path.native() + "\n"; }));
                break;
            case Outcome::ran:
                EXPECT_EQ(asked, nullptr);
                EXPECT_TRUE(logs.contains("open run " + path.native(), "quillon::commands"));
                break;
            case Outcome::asked:
            case Outcome::asked_allow:
                ASSERT_NE(asked, nullptr);
                EXPECT_EQ(asked->path, path);
                EXPECT_EQ(asked->needs_allow, c.outcome == Outcome::asked_allow);
                break;
            case Outcome::default_app:
                EXPECT_EQ(asked, nullptr);
                EXPECT_TRUE(logs.contains("open external " + path.native(), "quillon::commands"));
                ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)));
                EXPECT_EQ(w().echo(), "Could not open " + std::string(c.name) + " in another app");
                break;
        }
    }
}

TEST_F(ArchiveActions, ConfirmingTheRunQuestionAllowsAndRunsTheProgram) {
    // The script starts without any execute permission, and all it does is create `mark`, so that
    // file proves both that the permission was given and that the program ran.
    const stdfs::path script = here() / "make-mark.sh";
    write_mode(script, "#!/bin/sh\n: > \"" + (dir.path() / "mark").native() + "\"\n", 0644);
    // The dialog is put straight into the slot, with the permission marked as needed, so just the
    // confirmation is tested here.
    change([&](QuillonWindow& win, WindowCx&) { *win.modal = window::RunProgram{script, true}; });
    key("enter");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(w().focus.is_focused(window()));
    ASSERT_TRUE(eventually([&] { return stdfs::exists(dir.path() / "mark"); }));
    // Looked at after `mark` exists: the script has run by then, so its permission must already
    // have changed.
    EXPECT_NE(stdfs::status(script).permissions() & stdfs::perms::owner_exec, stdfs::perms::none);
}

// ---- Extraction.

TEST_F(ArchiveActions, AnArchiveOpensAsAnExtractionWhoseResultIsSelected) {
    const stdfs::path zip = photos_zip();
    open_path(zip);
    ASSERT_TRUE(jobs_listed());
    // The job may still wait or already run, so the label comes from whichever list holds it.
    EXPECT_EQ(
        w().jobs->lists.waiting.empty() ? w().jobs->lists.running.front().label : w().jobs->lists.waiting.front().label,
        "Extracting photos.zip");
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(w().echo(), "Extracted photos.zip");
    EXPECT_EQ(read_file(here() / "photos" / "a.jpg"), "picture a");
    // The selection needs the new folder in the listing, which can come after the result line, so
    // it has a wait of its own.
    ASSERT_TRUE(
        t.run_until([&] { return selection() == std::vector<std::string>{"photos"}; }, std::chrono::seconds(30)));
    // Nothing of the extraction is logged.
    EXPECT_TRUE(w().jobs->lists.outcomes.empty());
}

TEST_F(ArchiveActions, ResultLinesOfFinishedExtractions) {
    // Two named pipes and a file: the pipes stay out.
    write_file(here() / "x.tar", archive::testing::tar_file("x/keep.txt", "kept") +
                                     archive::testing::tar_header("x/pipe-1", '6') +
                                     archive::testing::tar_header("x/pipe-2", '6') + archive::testing::tar_end());
    // One pipe here against two above: the pair covers the singular and the plural wording.
    write_file(here() / "y.tar", archive::testing::tar_file("y/keep.txt", "kept") +
                                     archive::testing::tar_header("y/pipe", '6') + archive::testing::tar_end());
    // The member's name climbs out of the folder it is extracted to, and the whole archive is
    // refused for it.
    write_file(here() / "escape.tar", archive::testing::tar_file("../evil.txt", "out") + archive::testing::tar_end());
    write_file(here() / "notes.zip", "this is no zip");
    const stdfs::path zip = photos_zip();

    const struct {
        stdfs::path archive;
        // Without a value the result goes beside the archive. The last case names a folder that
        // does not exist, and the failed job must not create it.
        std::optional<stdfs::path> destination;
        std::string echo;
    } cases[] = {
        {here() / "x.tar", std::nullopt, "Extracted x.tar. 2 special items were left out"},
        {here() / "y.tar", std::nullopt, "Extracted y.tar. 1 special item was left out"},
        {here() / "escape.tar", std::nullopt, "escape.tar was not extracted: it tries to write outside its folder"},
        {here() / "notes.zip", std::nullopt, "notes.zip is not an archive this app can read"},
        {zip, here() / "gone", "Can't write here. Use Extract To and choose another folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.echo);
        change([&](QuillonWindow& win, WindowCx&) {
            // Emptied for each case; otherwise the wait below would be satisfied by the line of
            // the case before.
            win.status_message.clear();
            start_extract_job(app::window::hosts::files_host(win).ref(), c.archive, c.destination, std::nullopt, 0);
        });
        ASSERT_TRUE(wait_for_echo_change(""));
        EXPECT_EQ(w().echo(), c.echo);
    }
    EXPECT_FALSE(stdfs::exists(dir.path() / "evil.txt"));
    EXPECT_FALSE(stdfs::exists(here() / "gone"));
}

TEST_F(ArchiveActions, FailureTextsByKind) {
    using archive::ArchiveError;
    // Errors that mean the same to the user share one line: both password errors do, and so do too
    // little space and a suspicious ratio.
    const struct {
        ArchiveError error;
        const char* text;
    } cases[] = {
        {ArchiveError::needs_password(), "a.zip was not extracted: the password was not accepted"},
        {ArchiveError::wrong_password(), "a.zip was not extracted: the password was not accepted"},
        {ArchiveError::not_an_archive(), "a.zip is not an archive this app can read"},
        {ArchiveError::cant_write("/ro"), "Can't write here. Use Extract To and choose another folder"},
        {ArchiveError::no_space(10, 1), "a.zip was not extracted: it would grow too large to be safe"},
        {ArchiveError::suspicious_ratio(2000), "a.zip was not extracted: it would grow too large to be safe"},
        {ArchiveError::outside_destination("../x"), "a.zip was not extracted: it tries to write outside its folder"},
        {ArchiveError::cancelled(), "Stopped. Nothing from a.zip was kept"},
        {ArchiveError::truncated(),
         "a.zip ends early, so nothing could be taken out. It's probably an unfinished download: download it again"},
    };
    // No job runs here: the text is a function of the catalog, the archive's name and the error
    // alone.
    for (const auto& c : cases) EXPECT_EQ(archive_failure_text(w().catalog, "a.zip", c.error), c.text);
    // The reason is the error's own sentence.
    for (const ArchiveError& error : {ArchiveError::damaged("bad data"), ArchiveError::unsupported("RAR 5 volumes"),
                                      ArchiveError::from_io(SystemError::from_errno(EIO))})
        EXPECT_EQ(archive_failure_text(w().catalog, "a.zip", error), "a.zip could not be finished: " + error.message());
}

TEST_F(ArchiveActions, StoppingAnExtractionKeepsNothing) {
    const stdfs::path zip = photos_zip();
    // The worker waits after its first member until the test has pressed Stop.
    std::promise<void> stopped;
    // Shared, so that the seam can hold its own copy of the future while the test keeps the
    // promise.
    std::shared_future<void> go = stopped.get_future().share();
    std::atomic<bool> reached{false};
    uikit::App* app = &t.app();
    archive::ExtractSeams seams;
    // Runs on the worker's thread after each member. The first call announces itself and blocks;
    // the exchange lets later calls return at once, so the worker is held up just one time.
    seams.after_zip_member = [&, go, app](const stdfs::path&, std::string_view) {
        if (reached.exchange(true)) return;
        // An empty task that wakes the main loop: setting the atomic alone would not make
        // run_until look at it again.
        app->post([] {});
        go.wait();
    };
    archive::set_extract_seams(std::move(seams));
    change([&](QuillonWindow& win, WindowCx&) {
        start_extract_job(app::window::hosts::files_host(win).ref(), zip, std::nullopt, std::nullopt, 0);
    });
    ASSERT_TRUE(t.run_until([&] { return reached.load(); }, std::chrono::seconds(30)));
    // The worker is blocked between two members now, so the job is surely still running.
    ASSERT_EQ(w().jobs->lists.running.size(), 1u);
    change([](QuillonWindow& win, WindowCx&) { cancel_job(win, win.jobs->lists.running.front().id); });
    // Let go only after the stop was requested. The other way round, the extraction could finish
    // before it saw the stop.
    stopped.set_value();
    ASSERT_TRUE(wait_for_echo_change(""));
    EXPECT_EQ(w().echo(), "Stopped. Nothing from photos.zip was kept");
    EXPECT_FALSE(stdfs::exists(here() / "photos"));
    // Hidden names are listed too, so a leftover staging folder would fail this. a.txt is not made
    // by this test; it comes with the folder the base fixture prepares.
    EXPECT_EQ(names_here(), (std::vector<std::string>{"a.txt", "other", "photos.zip"}));
}

TEST_F(ArchiveActions, AJobFromAnotherTabIsSelectedThereNotInTheTabShown) {
    const stdfs::path zip = photos_zip();
    const std::uint64_t first = w().tab.id;
    // The job belongs to the tab that was active when it was made.
    change([&](QuillonWindow& win, WindowCx&) {
        // Both calls share one step, so the loop cannot deliver the end of the job before the
        // other tab is open.
        start_extract_job(app::window::hosts::files_host(win).ref(), zip, std::nullopt, std::nullopt, 0);
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), here() / "other");
    });
    ASSERT_NE(w().tab.id, first);
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(w().echo(), "Extracted photos.zip");
    EXPECT_EQ(w().tab.folder, here() / "other");
    EXPECT_TRUE(selection().empty());
    auto first_tab_selects = [&] {
        // The tab shown is held apart from these, so the first tab has to be looked up here by its
        // id.
        for (const scan::TabState& tab : w().other_tabs)
            if (tab.id == first) return tab.model.selection().contains("photos");
        return false;
    };
    ASSERT_TRUE(t.run_until(first_tab_selects, std::chrono::seconds(30)));
    // Going back to the tab must keep the selection it got while it was in the background.
    change([&](QuillonWindow& win, WindowCx&) {
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), first);
    });
    EXPECT_EQ(w().tab.folder, here());
    EXPECT_EQ(selection(), std::vector<std::string>{"photos"});
}

TEST_F(ArchiveActions, ExtractToAsksForOneFolderAndADismissedPromptStartsNothing) {
    const stdfs::path zip = photos_zip();
    // Answers are used in the order queued: a dismissed prompt, a chooser that failed, then a
    // folder. The loop takes the first two and the last dispatch the third.
    t.platform().queue_path_answer(uikit::PathPromptAnswer(std::nullopt));
    t.platform().queue_path_answer(std::unexpected(std::string("no chooser")));
    t.platform().queue_path_answer(uikit::PathPromptAnswer(std::vector<stdfs::path>{here() / "other"}));
    for (int i = 0; i < 2; ++i) {
        change([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(
                win, window::commands::command_call("extract_to", window::commands::payload::Entry{zip, true}),
                app::settings::CommandFrom::context_menu, window(), cx);
        });
        // Neither a dismissed prompt nor a failed one leaves a job or a line behind.
        EXPECT_FALSE(jobs_listed());
        EXPECT_EQ(w().echo(), "");
    }
    // Each command asked exactly once, without a second prompt after the failure.
    ASSERT_EQ(t.platform().path_prompts().size(), 2u);
    const uikit::PathPromptOptions& asked = t.platform().path_prompts().front();
    EXPECT_FALSE(asked.files);
    EXPECT_TRUE(asked.dirs);
    EXPECT_FALSE(asked.multiple);
    EXPECT_EQ(asked.prompt, "Extract here");

    change([&](QuillonWindow& win, WindowCx& cx) {
        window::commands::dispatch_command(
            win, window::commands::command_call("extract_to", window::commands::payload::Entry{zip, true}),
            app::settings::CommandFrom::context_menu, window(), cx);
    });
    ASSERT_TRUE(jobs_listed());
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(w().echo(), "Extracted photos.zip");
    // The chosen folder takes the place of the archive's own, and inside it the contents still get
    // a folder named after the archive.
    EXPECT_TRUE(stdfs::exists(here() / "other" / "photos" / "b.jpg"));
    EXPECT_FALSE(stdfs::exists(here() / "photos"));
}

// ---- Passwords.

TEST_F(ArchiveActions, ALockedArchiveAsksFiveTimesAndNoLogHoldsThePassword) {
    // A text that would not turn up by chance, because the end of the test searches the logs and
    // files for it.
    const std::string wrong = "wrong-Horse-41";
    const stdfs::path zip = photos_zip("Correct-Staple-99", "secret");
    open_path(zip);
    ASSERT_TRUE(t.run_until([&] { return password_dialog() != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "") << "the first request for a password is no error";
    EXPECT_FALSE(password_dialog()->password_error);
    EXPECT_EQ(password_dialog()->attempts, 0);
    // Drawing the card is also what lets the field take the keyboard, so this has to come before
    // the focus check.
    EXPECT_EQ(name_of("dialog-card"), "This archive is locked");
    // The field takes the keyboard on the frame after the dialog opened.
    EXPECT_TRUE(t.app().read(password_dialog()->password_input).focus_handle.is_focused(window()));
    EXPECT_TRUE(t.app().read(password_dialog()->password_input).masked);

    // The dialog counts the refusals: after tries 1 to 4 it is back with that number and an error
    // under the field. After the fifth it stays closed and the result line tells the failure.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        ASSERT_NE(password_dialog(), nullptr);
        type(password_dialog()->password_input, wrong);
        key("enter");
        // Enter closes the dialog at once and starts a job; the dialog seen on the next turn was
        // opened by that job's failure.
        EXPECT_TRUE(w().modal->empty());
        ASSERT_TRUE(jobs_listed()) << "each password is a new job";
        // Waits for the jobs alone, since the first four refusals leave the echo empty.
        ASSERT_TRUE(t.run_until([&] { return !jobs_listed(); }, std::chrono::seconds(30)));
        if (attempt < 5) {
            ASSERT_NE(password_dialog(), nullptr);
            EXPECT_EQ(password_dialog()->password_error, "That password did not work. Try again.");
            EXPECT_EQ(password_dialog()->attempts, attempt);
            EXPECT_EQ(w().echo(), "");
        }
    }
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "secret.zip was not extracted: the password was not accepted");
    EXPECT_FALSE(stdfs::exists(here() / "secret"));

    // The capture starts at trace level, so lines that a normal log would leave out are searched
    // as well.
    for (const log::CapturedRecord& record : logs.records())
        EXPECT_EQ(record.message.find(wrong), std::string::npos) << record.target << ": " << record.message;
    // Nor does any file written meanwhile.
    for (const auto& entry : stdfs::recursive_directory_iterator(dir.path())) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(read_file(entry.path()).find(wrong), std::string::npos) << entry.path();
    }
}

TEST_F(ArchiveActions, TheRightPasswordExtractsAndCancelLeavesNothing) {
    const stdfs::path zip = photos_zip("Correct-Staple-99", "secret");
    open_path(zip);
    ASSERT_TRUE(t.run_until([&] { return password_dialog() != nullptr; }, std::chrono::seconds(30)));
    // The request is cancelled first and the same archive started again below, which shows that a
    // cancelled request does not get in the way of a new one.
    key("escape");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_FALSE(jobs_listed());
    EXPECT_EQ(w().echo(), "");

    change([&](QuillonWindow& win, WindowCx&) {
        start_extract_job(app::window::hosts::files_host(win).ref(), zip, std::nullopt, std::nullopt, 0);
    });
    ASSERT_TRUE(t.run_until([&] { return password_dialog() != nullptr; }, std::chrono::seconds(30)));
    type(password_dialog()->password_input, "Correct-Staple-99");
    // Confirmed with the button here, where the test before uses Enter.
    click_on("dialog-confirm");
    ASSERT_TRUE(wait_for_echo_change(""));
    EXPECT_EQ(w().echo(), "Extracted secret.zip");
    EXPECT_EQ(read_file(here() / "secret" / "b.jpg"), "picture b");
    // The accepted password must stay out of the log just like the refused one.
    for (const log::CapturedRecord& record : logs.records())
        EXPECT_EQ(record.message.find("Correct-Staple-99"), std::string::npos) << record.message;
}

// ---- Incomplete archives.

TEST_F(ArchiveActions, KeepingWhatATruncatedArchiveGaveNamesItBesideTheArchive) {
    const stdfs::path archive = cut_photos_tar(2);
    // A folder of the first name already there is never written over.
    stdfs::create_directories(here() / "photos (incomplete)");
    open_path(archive);
    // The job ends in a question and not in a result line, so the wait is on the kind of dialog in
    // the slot.
    ASSERT_TRUE(t.run_until([&] { return w().modal->kind() == window::ModalKind::ArchiveIncomplete; },
                            std::chrono::seconds(30)));
    const window::ArchiveIncomplete& asked = *w().modal->get<window::ArchiveIncomplete>();
    EXPECT_EQ(asked.item, "photos.tar.gz");
    EXPECT_EQ(asked.whole_count, 2u);
    // A copy, because Enter below empties the slot that `asked` refers into.
    const stdfs::path staging = asked.output;
    EXPECT_EQ(staging.parent_path(), here());
    EXPECT_EQ(w().echo(), "");

    key("enter");
    ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)));
    // "photos (incomplete)" is taken, so the next free name gets a 2, and the folder already there
    // stays empty.
    EXPECT_EQ(w().echo(), "Kept what was recovered in photos (incomplete) 2");
    EXPECT_FALSE(stdfs::exists(staging));
    EXPECT_TRUE(stdfs::is_empty(here() / "photos (incomplete)"));
    // The expected bytes are made again from the size and seed that cut_photos_tar used for
    // two.raw.
    EXPECT_EQ(read_file(here() / "photos (incomplete) 2" / "two.raw"), noise(40'000, 2));
    ASSERT_TRUE(t.run_until([&] { return selection() == std::vector<std::string>{"photos (incomplete) 2"}; },
                            std::chrono::seconds(30)));
}

TEST_F(ArchiveActions, DiscardingATruncatedArchiveRemovesItsStagingFolderQuietly) {
    const stdfs::path archive = cut_photos_tar(2);
    open_path(archive);
    ASSERT_TRUE(t.run_until([&] { return w().modal->kind() == window::ModalKind::ArchiveIncomplete; },
                            std::chrono::seconds(30)));
    // Copied out of the dialog before Escape closes it.
    const stdfs::path staging = w().modal->get<window::ArchiveIncomplete>()->output;
    ASSERT_TRUE(stdfs::is_directory(staging));
    key("escape");
    EXPECT_TRUE(w().modal->empty());
    // The dialog is gone before the folder is, so the removal needs its own wait.
    ASSERT_TRUE(t.run_until([&] { return !stdfs::exists(staging); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "");
    EXPECT_EQ(names_here(), (std::vector<std::string>{"a.txt", "other", "photos.tar.gz"}));
    // A discard that works logs nothing; the next test waits for the line written when it does
    // not.
    EXPECT_FALSE(logs.contains("discarding", kArchiveLog));

    // An archive that ends before anything came out whole only says so.
    stdfs::remove(archive);
    // Cut at 2'000 bytes, inside one.raw: the count of whole files is 0, so there is nothing a
    // dialog could offer to keep.
    const stdfs::path early = cut_photos_tar(0);
    open_path(early);
    ASSERT_TRUE(wait_for_echo_change(""));
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(),
              "photos.tar.gz ends early, so nothing could be taken out. It's probably an unfinished download: "
              "download it again");
}

TEST_F(ArchiveActions, DiscardLeavesAnythingButAStagingFolderAndWarns) {
    // An ordinary folder in the place of the staging folder: the discard has to refuse it although
    // the dialog names it.
    stdfs::create_directories(here() / "keep-me");
    change([&](QuillonWindow& win, WindowCx&) {
        *win.modal = window::ArchiveIncomplete{here() / "keep-me", "x.zip", 1};
    });
    key("escape");
    EXPECT_TRUE(w().modal->empty());
    // The log line proves that the discard was tried. Looking at the folder right after Escape
    // could pass before anything had run.
    ASSERT_TRUE(
        t.run_until([&] { return logs.contains("discarding " + (here() / "keep-me").native() + ": ", kArchiveLog); },
                    std::chrono::seconds(30)));
    EXPECT_TRUE(stdfs::is_directory(here() / "keep-me"));
    EXPECT_EQ(w().echo(), "");
}

// ---- Compression.

TEST_F(ArchiveActions, CompressToZipNamesTheArchiveAfterItsItems) {
    write_file(here() / "report.pdf", "report");
    write_file(here() / "b.txt", "b");
    write_file(here() / "c.txt", "c");
    // The commands work on the listing, which learns of new files only as the loop runs; a name
    // selected too early might have no entry yet.
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.has_entry("c.txt"); }, std::chrono::seconds(30)));
    const std::string settings_before = read_file(settings_file());

    KeyModifiers ctrl_alt;
    ctrl_alt.ctrl = true;
    ctrl_alt.alt = true;
    // The command is looked up through the key table, so the test also covers that Ctrl+Alt+Z is
    // bound to it.
    const std::optional<settings::CommandId> found = settings::binding_for(w().bindings, "z", ctrl_alt, false);
    ASSERT_TRUE(found);
    const settings::CommandId zip_key = *found;
    change([&](QuillonWindow& win, WindowCx& cx) {
        window::commands::dispatch_command(win, zip_key, settings::CommandFrom::key, window(),
                                           cx);  // nothing selected: nothing happens
        win.tab.model.select_only("report.pdf");
        window::commands::dispatch_command(win, zip_key, settings::CommandFrom::key, window(), cx);
    });
    // The job must be listed at this point; otherwise the wait below would succeed at once with
    // nothing done.
    ASSERT_TRUE(jobs_listed());
    ASSERT_TRUE(wait_for_jobs());
    // A single item gives its whole name, extension included, and ".zip" is added to it.
    EXPECT_EQ(w().echo(), "Made report.pdf.zip");
    EXPECT_TRUE(stdfs::is_regular_file(here() / "report.pdf.zip"));
    ASSERT_TRUE(t.run_until([&] { return selection() == std::vector<std::string>{"report.pdf.zip"}; },
                            std::chrono::seconds(30)));

    // Several items have no name in common, so the archive is called "Archive"; the second round
    // finds that name taken and gets a 2.
    const std::vector<std::string> three = {"report.pdf", "b.txt", "c.txt"};
    for (const char* expected : {"Made Archive.zip", "Made Archive 2.zip"}) {
        change([&](QuillonWindow& win, WindowCx& cx) {
            // The job before selected its own archive, which must not be among the items of the
            // next one.
            win.tab.model.clear_selection();
            win.tab.model.select_names(three);
            window::commands::dispatch_command(win, zip_key, settings::CommandFrom::key, window(), cx);
        });
        ASSERT_TRUE(wait_for_jobs());
        EXPECT_EQ(w().echo(), expected);
    }
    EXPECT_TRUE(stdfs::is_regular_file(here() / "Archive 2.zip"));
    EXPECT_EQ(read_file(settings_file()), settings_before) << "the dialog's remembered choices are left alone";
}

TEST_F(ArchiveActions, TheCompressDialogOffersItsChoicesAndRemembersThemOnConfirm) {
    write_file(here() / "report.pdf", "report");
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.has_entry("report.pdf"); }, std::chrono::seconds(30)));
    change([](QuillonWindow& win, WindowCx&) {
        // The dialog has no button for tar.bz2, so this remembered format falls back to zip, while
        // the level next to it is still taken over.
        win.settings.compress_format = "tar.bz2";
        win.settings.compress_level = "fast";
        win.tab.model.select_only("report.pdf");
    });
    change([&](QuillonWindow& win, WindowCx& cx) {
        window::commands::dispatch_command(win, window::commands::command_call("compress_with_options"),
                                           app::settings::CommandFrom::context_menu, window(), cx);
    });
    ASSERT_NE(compress_dialog(), nullptr);
    EXPECT_EQ(compress_dialog()->items, std::vector<stdfs::path>{here() / "report.pdf"});
    EXPECT_EQ(static_cast<ArchiveFormat>(compress_dialog()->format), ArchiveFormat::Zip);
    EXPECT_EQ(static_cast<CompressLevel>(compress_dialog()->level), CompressLevel::Fast);
    EXPECT_EQ(t.app().read(compress_dialog()->name_input).text, "report.pdf");
    // The name field takes the keyboard when a frame with the dialog is drawn, so the focus is
    // checked only after this.
    drawn("dialog-card");
    EXPECT_TRUE(t.app().read(compress_dialog()->name_input).focus_handle.is_focused(window()));
    for (const char* id :
         {"compress-format-zip", "compress-format-7z", "compress-format-tar.gz", "compress-format-tar.xz",
          "compress-format-tar.zst", "compress-level-None", "compress-level-Fast", "compress-level-Normal",
          "compress-level-Small", "compress-level-Smallest"})
        EXPECT_TRUE(drawn(id)) << id;
    EXPECT_FALSE(drawn("compress-format-tar.bz2"));
    // Counts the text fields of a frame drawn now: name and password give 2, and a format without
    // passwords leaves 1.
    auto fields = [&] {
        drawn("dialog-card");
        return window().frame().find_all("dialog-field").size();
    };

    click_on("compress-format-7z");
    EXPECT_EQ(static_cast<ArchiveFormat>(compress_dialog()->format), ArchiveFormat::SevenZ);
    EXPECT_EQ(fields(), 2u);
    type(compress_dialog()->password_input, "k");
    // The note belongs to a zip with a password: it is missing for 7z in spite of the password,
    // and it goes away for zip once the password is cleared.
    EXPECT_FALSE(drawn("compress-zip-note"));
    click_on("compress-format-zip");
    EXPECT_EQ(name_of("compress-zip-note"), "Opens in Quillon, File Roller or 7-Zip.");
    type(compress_dialog()->password_input, "");
    EXPECT_FALSE(drawn("compress-zip-note"));
    EXPECT_EQ(fields(), 2u);

    click_on("compress-format-7z");
    click_on("compress-level-Small");
    type(compress_dialog()->password_input, "Seven-Secret-7");
    click_on("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(w().focus.is_focused(window()));
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(w().echo(), "Made report.pdf.7z");
    const settings::Settings saved = settings::read_settings_document(settings_file()).settings;
    EXPECT_EQ(saved.compress_format, "7z");
    // The button called Small stands for the level whose setting name is "best".
    EXPECT_EQ(saved.compress_level, "best");
    EXPECT_EQ(read_file(settings_file()).find("Seven-Secret-7"), std::string::npos);
    // The password went into the archive: it cannot be read without one.
    archive::ExtractProgress progress;
    std::atomic<bool> cancel{false};
    auto locked = archive::extract_archive(here() / "report.pdf.7z", src(), {}, progress, cancel);
    ASSERT_FALSE(locked);
    // This exact kind of error, and not just a failure, shows that the archive is readable and
    // merely locked.
    EXPECT_EQ(locked.error().kind, archive::ArchiveErrorKind::NeedsPassword);
}

TEST_F(ArchiveActions, ATarFormatDropsThePasswordAndABadNameStartsNothing) {
    write_file(here() / "report.pdf", "report");
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.has_entry("report.pdf"); }, std::chrono::seconds(30)));
    const std::string settings_before = read_file(settings_file());
    // Every round needs a new dialog, because Enter closes it even when the name is refused.
    auto open_dialog = [&] {
        change([&](QuillonWindow& win, WindowCx&) {
            open_compress_dialog(app::window::hosts::files_host(win).ref(), {here() / "report.pdf"});
        });
        ASSERT_NE(compress_dialog(), nullptr);
    };
    // Nothing left after trimming, a slash, the name of the parent folder, and a backslash between
    // blanks.
    for (const char* name : {"   ", "a/b", "..", " x\\y "}) {
        SCOPED_TRACE(name);
        open_dialog();
        type(compress_dialog()->name_input, name);
        key("enter");
        EXPECT_TRUE(w().modal->empty());
        EXPECT_TRUE(w().focus.is_focused(window()));
        EXPECT_FALSE(jobs_listed());
    }
    EXPECT_EQ(read_file(settings_file()), settings_before) << "nothing is remembered";

    open_dialog();
    // Typed while the field is still shown. Choosing a tar format then hides it, and the text must
    // not reach the job.
    type(compress_dialog()->password_input, "typed-before");
    // Puts the keyboard into the field that is about to disappear.
    window().focus(t.app().read(compress_dialog()->password_input).focus_handle);
    click_on("compress-format-tar.gz");
    drawn("dialog-card");
    EXPECT_EQ(window().frame().find_all("dialog-field").size(), 1u);
    // The hidden field's keyboard went to the name field, where Enter still confirms.
    EXPECT_TRUE(t.app().read(compress_dialog()->name_input).focus_handle.is_focused(window()));
    // The blanks around the name are trimmed, so the archive becomes Photos.tar.gz.
    type(compress_dialog()->name_input, "  Photos  ");
    key("enter");
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(w().echo(), "Made Photos.tar.gz");
    archive::ExtractProgress progress;
    std::atomic<bool> cancel{false};
    // Opening it without a password shows that the typed one was dropped. The test wrote
    // report.pdf to here() and not to src(), so the copy read below can only come from the
    // archive.
    auto opened = archive::extract_archive(here() / "Photos.tar.gz", src(), {}, progress, cancel);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(read_file(src() / "report.pdf"), "report");
}

TEST(CompressSettings, NamesOfFormatsAndLevelsGoBothWays) {
    EXPECT_EQ(format_setting_name(ArchiveFormat::Zip), "zip");
    EXPECT_EQ(format_setting_name(ArchiveFormat::SevenZ), "7z");
    // tar.bz2 and rar have setting names although they cannot be chosen for compressing; read
    // back, both give zip.
    EXPECT_EQ(format_setting_name(ArchiveFormat::TarBz2), "tar.bz2");
    EXPECT_EQ(format_setting_name(ArchiveFormat::Rar), "rar");
    EXPECT_EQ(level_setting_name(CompressLevel::Best), "best");
    // A choice offered by the dialog has to survive being written and read, or it would not be
    // remembered.
    for (const ArchiveFormat format : kCompressFormats)
        EXPECT_EQ(compress_format_from_setting(std::string(format_setting_name(format))), format);
    // Unknown or missing values fall back to zip here and to the normal level below, so a settings
    // file with other text still gives the dialog a valid choice.
    for (const char* other : {"tar", "tar.bz2", "gz", "rar", "ZIP", ""})
        EXPECT_EQ(compress_format_from_setting(std::string(other)), ArchiveFormat::Zip) << other;
    EXPECT_EQ(compress_format_from_setting(std::nullopt), ArchiveFormat::Zip);
    for (const CompressLevel level : kCompressLevels)
        EXPECT_EQ(compress_level_from_setting(std::string(level_setting_name(level))), level);
    EXPECT_EQ(compress_level_from_setting(std::string("max")), CompressLevel::Normal);
    EXPECT_EQ(compress_level_from_setting(std::nullopt), CompressLevel::Normal);
}

}  // namespace
}  // namespace quillon::app::files
