// Open With over a desktop of its own: fixture desktop files, mimeapps.list and globs2 in
// temporary XDG folders, small scripts as the launched applications and as a failing
// xdg-mime, Debian's real xdg-mime where a default must read back, and main windows on
// the test platform for the menus, the dialog slot and the result line.
#include "app/desktop/open_with.h"
#include "app/settings/command_table.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/secondary/open_with_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../../tests/window_fixture.h"
#include "app/files/history/undo_redo.h"
#include "app/settings/settings_ops.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/dialogs/dialog_actions.h"

#include "app/desktop/desktop_record.h"
#include "app/files/files_record.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "app/window/hosts/files_host.h"
#include "core/log.h"
#include "linux/default_apps.h"
#include "linux/desktop_entry.h"
#include "linux/mime_glob.h"

namespace quillon::app::window {
namespace {

using namespace quillon::app::desktop;

namespace stdfs = std::filesystem;
using window::commands::command_call;
namespace payload = window::commands::payload;
using window::QuillonWindow;
using window::commands::CommandCall;
using window::commands::OverlayMenu;
using window::commands::OverlayMenuItem;
using WindowCx = window::commands::MenuWindowCx;

// Read, write and run for the owner. stdfs::permissions replaces the mode by default, so group and
// others end up with nothing; read stays in because the shell has to read a script to run it.
constexpr auto kExecutable = stdfs::perms::owner_all;

// Flattens menu rows into one line so a test can compare a whole popup at once. A title, a
// separator and "Other…" become "Open with | -- | Other…", and a checked row gets " [x]".
// Commands, icons and the anchor are left out, so tests check those on the items themselves.
std::string labels(const std::vector<commands::OverlayMenuItem>& rows) {
    std::string out;
    for (const commands::OverlayMenuItem& row : rows) {
        if (!out.empty()) out += " | ";
        out += row.kind == commands::OverlayMenuItem::Kind::Separator ? "--" : row.label;
        if (row.checked) out += " [x]";
    }
    return out;
}

// Success becomes "(none)", so a launch that should have failed shows up as a readable mismatch.
// The branch is needed: error() may not be called on a result that holds a value.
std::string failure(const std::expected<void, std::string>& result) {
    return result ? std::string("(none)") : result.error();
}

// A file that cannot be opened reads as empty text, the same as an empty file, so a caller that
// needs to tell them apart has to wait for the file first, as note_of() does.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Waits for a started child to leave its note; false after 20 s.
bool note_appears(const stdfs::path& note) {
    // The steady clock keeps the limit right when the wall clock is changed. The loop polls every
    // 5 ms and does not run the window's own work meanwhile, so the launch must have been started
    // before the wait begins.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!stdfs::exists(note)) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Keeps desktop lookups inside temporary folders by changing this process's environment, which
// launched children inherit. A test writes its entries and defaults first and then either calls
// the desktop functions directly or calls open_main() and sends commands. Started scripts prove
// they ran by leaving notes; the window's answers are read from the popup, the result line, the
// settings and the undo history.
class OpenWith : public app::testing::WindowFixture {
protected:
    // The old values are saved before the base SetUp and before any setenv here, so they are those
    // from before the test. They are copied into strings because a pointer from getenv may stop
    // being valid once the variable is set again.
    void SetUp() override {
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP"}) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        WindowFixture::SetUp();
        // bin() goes first on PATH, so a script placed there hides a system program of the same
        // name, while /usr/bin still supplies the others. The data and config variables name one
        // temporary folder apiece, which keeps the machine's own applications out of the lists.
        // XDG_CURRENT_DESKTOP is unset because a desktop's name would bring its own
        // "<desktop>-mimeapps.list" into the search.
        for (const stdfs::path& folder : {bin(), config(), user_apps(), system_apps(), notes()})
            stdfs::create_directories(folder);
        ::setenv("PATH", (bin().native() + ":/usr/bin:/bin").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config().c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (dir.path() / "etc").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() / "sys").c_str(), 1);
        ::unsetenv("XDG_CURRENT_DESKTOP");
        // A line reads weight:type:pattern. These three patterns are the whole table in this data
        // folder, so .pdf, .md and .txt have a type while a name such as data.xyz has none, which
        // the test of a type without MIME type relies on.
        app::testing::write_file(dir.path() / "data/mime/globs2",
                                 "50:application/pdf:*.pdf\n50:text/markdown:*.md\n50:text/plain:*.txt\n");
        // Both lookups keep what they have read. They are emptied after the folders, variables and
        // globs2 are in place, so the first lookup of the test reads these files and not those of
        // an earlier test in the same process.
        quillon_linux::reset_mime_globs_for_testing();
        quillon_linux::clear_desktop_entry_cache_for_testing();
    }
    // The base is torn down while the variables still point to the temporary folders; after that
    // the saved ones are put back.
    void TearDown() override {
        WindowFixture::TearDown();
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // Emptied again once the variables are back, or the next user of these lookups in the
        // process would be answered from this test's folders.
        quillon_linux::reset_mime_globs_for_testing();
        quillon_linux::clear_desktop_entry_cache_for_testing();
    }

    stdfs::path bin() const { return dir.path() / "bin"; }
    // XDG_CONFIG_HOME of the test, where set_defaults() writes mimeapps.list and where the real
    // xdg-mime records a changed default.
    stdfs::path config() const { return dir.path() / "xdg-config"; }
    // The "applications" folder under XDG_DATA_HOME. system_apps() is its counterpart under
    // XDG_DATA_DIRS. Both folders end in the same name, which shows in the popup when two
    // applications share a title.
    stdfs::path user_apps() const { return dir.path() / "data/applications"; }
    stdfs::path system_apps() const { return dir.path() / "sys/applications"; }
    stdfs::path notes() const { return dir.path() / "notes"; }

    // A desktop file named `id` in `folder`.
    stdfs::path entry(const stdfs::path& folder, const std::string& id, const std::string& name,
                      const std::string& mime_types, const std::string& exec = "rec %f",
                      const std::string& extra = "") {
        // `extra` goes in after the MimeType line as it is, so it needs its own line ends, as in
        // "NoDisplay=true\n". Writing an `id` a second time replaces the entry, but a copy already
        // read stays cached until the entry cache is cleared.
        const stdfs::path path = folder / id;
        app::testing::write_file(path, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec +
                                           "\nMimeType=" + mime_types + "\n" + extra);
        return path;
    }
    // Takes lines such as "text/plain=editor.desktop\n", naming the entry by its id and not by its
    // path. The whole file is written anew, so one call has to carry all the defaults a test
    // wants.
    void set_defaults(const std::string& lines) {
        app::testing::write_file(config() / "mimeapps.list", "[Default Applications]\n" + lines);
    }
    void program(const stdfs::path& path, const std::string& text) {
        app::testing::write_file(path, text);
        stdfs::permissions(path, kExecutable);
    }
    // A program that notes its arguments, one a line, in notes()/`name` once it has run.
    stdfs::path recorder(const std::string& name, const stdfs::path& where) {
        // The script writes to "<name>.part" and renames it when done, so a note that exists is
        // complete and the waiting test cannot read half of it. Arguments "--open" and "/w/a
        // b.pdf" give "--open\n/w/a b.pdf\n", which shows that the space did not split the path.
        // The note's name is separate from the script's own file name.
        const std::string note = (notes() / name).native();
        program(where, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >'" + note +
                           ".part' && /usr/bin/mv '" + note + ".part' '" + note + "'\n");
        return where;
    }
    // EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns a
    // value. After a timeout the failure is recorded and the text comes back empty.
    std::string note_of(const std::string& name) {
        EXPECT_TRUE(note_appears(notes() / name)) << name;
        return read_text(notes() / name);
    }

    // Has to run before w(), window(), act() or run(), which use the handles set here. It returns
    // a result for the test to ASSERT on, since an ASSERT inside a helper would leave the helper
    // and let the test go on. Waiting for the scan to end keeps the first folder load from mixing
    // with the test's own steps.
    [[nodiscard]] ::testing::AssertionResult open_main() {
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        if (!t.run_until([&] { return !w().tab.scanning; }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_main: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }
    // read() gives a const window and the cast removes that. The tests look at state through w()
    // but make their changes inside act(), so that they pass through update() and the work they
    // cause is run.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    uikit::Window& window() { return *t.app().window(handle.id()); }
    // Runs `fn` inside an update of the main window and then lets the loop work until nothing is
    // ready. Results that come later from a background lookup or a child process are not covered;
    // those need run_until or a note.
    template <typename Fn>
    void act(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }
    // Sends the command through the same dispatch a context menu row uses. `c` is moved out inside
    // the lambda, which is fine because act() calls it once.
    void run(commands::CommandCall c) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            window::commands::dispatch_command(win, std::move(c), app::settings::CommandFrom::context_menu, window(),
                                               cx);
        });
    }
    // Goes through save_settings rather than writing to win.settings, so the change also reaches
    // the settings store and the settings file that later checks read.
    void settings(const std::function<void(settings::Settings&)>& change) {
        act([&](QuillonWindow& win, WindowCx&) { settings::save_settings(win, change); });
    }
    // Null when the modal slot is empty or holds something else, such as the confirmation dialog.
    // The pointer looks into the slot, so it is fetched anew after each command instead of being
    // kept.
    const commands::OverlayMenu* popup() { return w().modal->get<commands::OverlayMenu>(); }
    std::string popup_labels() { return popup() ? labels(popup()->items) : "(none)"; }
    // Waits for the result line of a change of the desktop's default.
    [[nodiscard]] ::testing::AssertionResult wait_for_default_change() {
        // Matches the success line ("… everywhere on this computer") as well as the refusal ("The
        // desktop did not change …"), so a refused change ends the wait at once and not after 30
        // s. A line left from an earlier change would match too, so a test that makes several has
        // to clear the line first.
        const auto shown = [&] {
            return w().echo().find("everywhere") != std::string::npos ||
                   w().echo().find("did not change") != std::string::npos;
        };
        if (t.run_until(shown, std::chrono::seconds(30))) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "no result line of the default's change; it reads \"" << w().echo() << "\"";
    }
    // The Open With popup of `item` as the action opens it for the selected item.
    std::string open_with_popup(const stdfs::path& item) {
        // Passing the item as payload opens the popup without any selection in the listing, so the
        // file need not exist in the folder.
        run(window::commands::command_call("show_open_with", window::commands::payload::Items{{item}}));
        return filled_popup_labels();
    }
    // The popup's rows once its background lookup has filled them in.
    std::string filled_popup_labels() {
        // The popup opens with a "Looking…" row and gets its real rows later; reading it too early
        // would compare the placeholder. It throws because it has to return a string; gtest
        // reports the exception as a failure of the test.
        if (!t.run_until([&] { return popup() && popup_labels().find("Looking") == std::string::npos; },
                         std::chrono::seconds(30)))
            throw std::runtime_error("the popup's rows were not filled in 30 s");
        return popup_labels();
    }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;

private:
    // Variable name to its value before the test. An empty optional means it was unset, and
    // TearDown then unsets it again instead of leaving it set to an empty string, which getenv
    // would report differently.
    std::map<std::string, std::optional<std::string>> saved_;
};

// ---- Names, kinds and the program's own choice.

TEST_F(OpenWith, LowerExtensionTakesTheTextAfterTheLastDotOfTheName) {
    // A leading dot starts a hidden name and not an extension, so .bashrc has none, and neither
    // has "notes." with nothing after its dot. "/x/dir.d/" ends in a slash and so has no file name
    // to look at. The byte \xff is not valid UTF-8, and such an ending is refused rather than
    // passed on.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"a.tar.gz", "gz"},          {"README.MD", "md"},        {"/x/Photo.JpG", "jpg"}, {".bashrc", std::nullopt},
        {"Makefile", std::nullopt},  {"notes.", std::nullopt},   {"..", std::nullopt},    {"/", std::nullopt},
        {"/x/dir.d/", std::nullopt}, {"bad.\xff", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(lower_extension(name), expected) << name;
}

TEST_F(OpenWith, AnItemsKindComesFromItsNameAlone) {
    // Matching ignores case and uses the last extension: a.tar.gz is an archive because of "gz".
    // ".md" has no extension and so no kind, and an ending outside the known kinds, such as docx,
    // gives none rather than a fallback.
    const std::vector<std::pair<std::string, std::optional<AppKind>>> cases = {
        {"README.TXT", AppKind::text},
        {"a.text", AppKind::text},
        {"notes.md", AppKind::markdown},
        {"n.markdown", AppKind::markdown},
        {"r.PDF", AppKind::pdf},
        {"photo.JPG", AppKind::image},
        {"clip.mp4", AppKind::video},
        {"song.mp3", AppKind::audio},
        {"main.cpp", AppKind::code_editor},
        {"a.tar.gz", AppKind::archive},
        {"report.docx", std::nullopt},
        {".md", std::nullopt},
        {"/", std::nullopt},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(item_app_kind(name), expected) << name;
}

TEST_F(OpenWith, TheExtensionsChoiceComesBeforeTheKindsWhileItsFileExists) {
    const stdfs::path editor = entry(user_apps(), "editor.desktop", "Editor", "text/markdown");
    const stdfs::path viewer = entry(user_apps(), "viewer.desktop", "Viewer", "application/pdf");
    settings::Settings s;
    // An entry without a value is a choice too: it means the system's application and ends the
    // search. So notes.md gets nullopt although the markdown kind names the editor, while
    // notes.markdown, whose extension has no entry, falls through to the kind and gets it.
    s.default_types["md"] = std::nullopt;  // "system"
    s.default_apps["markdown"] = editor.native();
    // The file named for pdf does not exist, so the lookup passes over it and takes the kind's
    // viewer. Once the entry names an existing file, further down, it wins over the kind again. A
    // missing file at the kind's level leaves no choice at all.
    s.default_types["pdf"] = (dir.path() / "gone.desktop").native();
    s.default_apps["pdf"] = viewer.native();
    EXPECT_EQ(desktop::app_chosen_for(s, "/w/notes.md"), std::nullopt);
    EXPECT_EQ(desktop::app_chosen_for(s, "/w/notes.markdown"), editor);
    EXPECT_EQ(desktop::app_chosen_for(s, "/w/report.pdf"), viewer);
    s.default_types["pdf"] = editor.native();
    EXPECT_EQ(desktop::app_chosen_for(s, "/w/REPORT.PDF"), editor);
    s.default_apps["markdown"] = (dir.path() / "gone.desktop").native();
    EXPECT_EQ(desktop::app_chosen_for(s, "/w/notes.markdown"), std::nullopt);
    EXPECT_EQ(desktop::app_chosen_for(s, "/w/report.docx"), std::nullopt);
}

TEST_F(OpenWith, AnApplicationIsNamedByItsEntryElseByItsFile) {
    const stdfs::path viewer = entry(user_apps(), "viewer.desktop", "Paper Viewer", "application/pdf");
    const stdfs::path link = user_apps() / "link.desktop";
    app::testing::write_file(link, "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n");
    // The entry's Name counts for an entry of Type=Application. The link has a Name but the wrong
    // type, so it is called by its file name without the ending, as is a plain program. "/" has no
    // file name, and the path itself is returned rather than an empty label.
    EXPECT_EQ(desktop_app_name(viewer), "Paper Viewer");
    EXPECT_EQ(desktop_app_name(link), "link");
    EXPECT_EQ(desktop_app_name("/opt/Tool.AppImage"), "Tool");
    EXPECT_EQ(desktop_app_name("/"), "/");
}

// ---- Launching.

TEST_F(OpenWith, DesktopEntriesRunTheirExecLineForTheOneFile) {
    recorder("rec", bin() / "rec");
    const stdfs::path file = work() / "a b.pdf";
    struct Case {
        std::string exec;
        std::string args;
    };
    // With %U the item takes the place of the code, as a plain path. Without a field code the path
    // is added at the end. "%%f" stands for the literal text "%f" and so does not count as a field
    // code; the path is still added after it.
    const std::vector<Case> cases = {
        {"rec --open %U", "--open\n" + file.native() + "\n"},
        {"rec", file.native() + "\n"},
        {"rec %%f", "%f\n" + file.native() + "\n"},
    };
    for (const Case& c : cases) {
        // The note of the previous case has to go, or note_of() would find it at once and compare
        // old arguments.
        stdfs::remove(notes() / "rec");
        const stdfs::path app = entry(user_apps(), "rec.desktop", "Rec", "application/pdf", c.exec);
        // The loop rewrites the same rec.desktop with another Exec line; without clearing, the
        // launch could run the line read in the previous round.
        quillon_linux::clear_desktop_entry_cache_for_testing();
        ASSERT_TRUE(launch_with_app(app, file)) << c.exec;
        EXPECT_EQ(note_of("rec"), c.args) << c.exec;
    }
}

TEST_F(OpenWith, OtherApplicationFilesRunAsProgramsWithTheItemAsTheirArgument) {
    // An extension in capitals is not a desktop entry.
    const stdfs::path app = recorder("viewer", dir.path() / "Viewer.DESKTOP");
    // The script holds no [Desktop Entry] group, so if its path were taken for an entry there
    // would be nothing to launch and no note.
    ASSERT_TRUE(launch_with_app(app, work() / "r.pdf"));
    EXPECT_EQ(note_of("viewer"), (work() / "r.pdf").native() + "\n");
}

TEST_F(OpenWith, LaunchFailuresSayWhy) {
    // An entry with NoDisplay=true is refused here in the same words as one of another type,
    // although its Exec line could run. The link entry also has an Exec line, so it is the Type
    // that rules it out.
    const stdfs::path hidden =
        entry(user_apps(), "hidden.desktop", "Hidden", "text/plain", "rec %f", "NoDisplay=true\n");
    const stdfs::path link = user_apps() / "link.desktop";
    app::testing::write_file(link, "[Desktop Entry]\nType=Link\nName=Site\nExec=rec\n");
    // The Exec value is a single blank: the entry counts as an application, but splitting its line
    // leaves no program name.
    const stdfs::path blank = entry(user_apps(), "blank.desktop", "Blank", "text/plain", " ");
    const stdfs::path plain = dir.path() / "not-executable";
    app::testing::write_file(plain, "x");
    EXPECT_EQ(failure(launch_with_app(hidden, "/w/a")), "not an application");
    EXPECT_EQ(failure(launch_with_app(link, "/w/a")), "not an application");
    // System failures carry the error's text and number: 2 is ENOENT for the missing entry, 13 is
    // EACCES for a file without the execute bit.
    EXPECT_EQ(failure(launch_with_app(user_apps() / "missing.desktop", "/w/a")),
              "No such file or directory (os error 2)");
    EXPECT_EQ(failure(launch_with_app(plain, "/w/a")), "Permission denied (os error 13)");
    EXPECT_EQ(failure(launch_with_app(blank, "/w/a")), "nothing to run");
}

// ---- The desktop's default.

TEST_F(OpenWith, TheDesktopsDefaultChangesThroughXdgMimeAndIsReadBack) {
    const stdfs::path viewer = entry(user_apps(), "viewer.desktop", "Viewer", "application/pdf");
    // No script named xdg-mime is in bin() yet, so PATH leads to the installed one, which writes
    // into the temporary config folder. The second check reads that result independently of the
    // function's own answer.
    ASSERT_TRUE(set_system_default_app("application/pdf", viewer));
    EXPECT_EQ(quillon_linux::default_app_for_mime("application/pdf"), viewer);

    program(bin() / "xdg-mime", "#!/bin/sh\nexit 0\n");
    const stdfs::path other = entry(user_apps(), "other.desktop", "Other", "application/pdf");
    EXPECT_EQ(failure(set_system_default_app("application/pdf", other)), "the desktop kept its previous choice");
    program(bin() / "xdg-mime", "#!/bin/sh\nexit 1\n");
    EXPECT_EQ(failure(set_system_default_app("application/pdf", other)), "xdg-mime could not set the default");
}

// ---- The window: opening, picking, the result line.

TEST_F(OpenWith, AFailedStartShowsTheItemAndLogsTheReason) {
    ASSERT_TRUE(open_main());
    // The capture has to exist before the command runs, since it is to hold what the launch logs.
    // The result line names the item alone; the system's reason goes to the log.
    log::ScopedLogCapture logs{log::Level::Debug};
    run(window::commands::command_call(
        "open_with_app",
        window::commands::payload::Named{(user_apps() / "missing.desktop").native(), {work() / "report.pdf"}}));
    ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Could not open"); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Could not open report.pdf in another app");
    EXPECT_TRUE(logs.contains("open with: No such file or directory (os error 2)", "quillon::open_with"));

    // Clearing the line makes the last check meaningful: it stays empty after a start that worked.
    // The loop is run once more after the note has appeared, so that a late message would be seen.
    act([](QuillonWindow& win, WindowCx&) { win.status_message.clear(); });
    recorder("viewer", bin() / "viewer");
    run(window::commands::command_call(
        "open_with_app", window::commands::payload::Named{(bin() / "viewer").native(), {work() / "report.pdf"}}));
    EXPECT_EQ(note_of("viewer"), (work() / "report.pdf").native() + "\n");
    t.run_until_parked();
    EXPECT_EQ(w().echo(), "");
}

TEST_F(OpenWith, OtherUsesTheFirstChosenPathAndACancelDoesNothing) {
    ASSERT_TRUE(open_main());
    recorder("first", bin() / "first");
    recorder("second", bin() / "second");
    // The answer is queued before the command because the prompt takes it when it opens. Two paths
    // are given although the prompt asks for a single one, to show that the first is launched and
    // the rest ignored.
    t.platform().queue_path_answer(std::vector<stdfs::path>{bin() / "first", bin() / "second"});
    run(window::commands::command_call("pick_open_with_app", window::commands::payload::Items{{work() / "a.txt"}}));
    EXPECT_EQ(note_of("first"), (work() / "a.txt").native() + "\n");
    ASSERT_EQ(t.platform().path_prompts().size(), 1u);
    const uikit::PathPromptOptions& asked = t.platform().path_prompts().front();
    EXPECT_TRUE(asked.files);
    EXPECT_TRUE(asked.dirs);
    EXPECT_FALSE(asked.multiple);
    EXPECT_EQ(asked.prompt, "Open with");

    // A closed prompt can answer with nothing or with an empty list, and both must end quietly.
    // The count of three prompts below proves that both commands really asked and did not stop
    // earlier.
    t.platform().queue_path_answer(std::nullopt);
    run(window::commands::command_call("pick_open_with_app", window::commands::payload::Items{{work() / "b.txt"}}));
    t.platform().queue_path_answer(std::vector<stdfs::path>{});
    run(window::commands::command_call("pick_open_with_app", window::commands::payload::Items{{work() / "c.txt"}}));
    EXPECT_EQ(t.platform().path_prompts().size(), 3u);
    EXPECT_EQ(w().echo().find("Could not open"), std::string::npos) << w().echo();
    EXPECT_FALSE(stdfs::exists(notes() / "second"));
}

// ---- The Open With popup.

TEST_F(OpenWith, ThePopupListsTheDesktopsApplicationsWithSharedNamesTold) {
    // Two applications with the same name get the name of their entry's folder added. Here both
    // folders are called "applications", so the two labels differ just by the "(default)" mark,
    // which comes from mimeapps.list.
    entry(user_apps(), "editor.desktop", "Text Editor", "text/plain");
    entry(system_apps(), "gedit.desktop", "Text Editor", "text/plain");
    set_defaults("text/plain=editor.desktop\n");
    ASSERT_TRUE(open_main());
    EXPECT_EQ(open_with_popup(work() / "notes.txt"),
              "Open with | Text Editor (applications) (default) | Text Editor (applications) | -- | Other… | -- | "
              "Always Open .txt in Quillon With… | Make Default for .txt on This Computer…");
    ASSERT_TRUE(popup());
    // Row 0 is the title, so the first application is row 1. Its command carries the full path of
    // the desktop file and not the id, which tells apart two entries that look alike in the list.
    EXPECT_EQ(popup()->items[1].command,
              commands::CommandCall(window::commands::command_call(
                  "open_with_app", window::commands::payload::Named{(user_apps() / "editor.desktop").native(),
                                                                    {work() / "notes.txt"}})));
    ASSERT_TRUE(popup()->items[1].icon);
    EXPECT_EQ(std::get<window::commands::MenuImage>(*popup()->items[1].icon).path, user_apps() / "editor.desktop");

    // No MIME type, no extension: only "Other…".
    EXPECT_EQ(open_with_popup(work() / ".bashrc"), "Open with | -- | Other…");
    // The capital ending still finds the pdf type and is shown in lower case. No entry here
    // handles that type, so the rows for applications are missing while the two rows for the
    // extension remain.
    EXPECT_EQ(open_with_popup(work() / "REPORT.PDF"),
              "Open with | -- | Other… | -- | Always Open .pdf in Quillon With… | "
              "Make Default for .pdf on This Computer…");
}

TEST_F(OpenWith, TheProgramsOwnChoiceComesFirstAndCanBeStopped) {
    entry(user_apps(), "viewer.desktop", "Viewer", "application/pdf");
    // Lies outside both application folders and claims image/png, so a lookup by type cannot find
    // it. It appears for the .pdf file because the settings name it.
    const stdfs::path own = entry(dir.path() / "elsewhere", "paper.desktop", "Paper", "image/png");
    entry(user_apps(), "editor.desktop", "Editor", "text/markdown");
    entry(user_apps(), "writer.desktop", "Writer", "text/markdown");
    set_defaults("text/markdown=writer.desktop\n");
    ASSERT_TRUE(open_main());
    // For pdf the own choice leads the list, takes the "(default)" mark and adds the "Stop Using"
    // row. For md the empty entry asks for the system's application and hides the kind's choice,
    // so Writer from mimeapps.list leads and there is nothing to stop.
    settings([&](settings::Settings& s) {
        s.default_types["pdf"] = own.native();
        s.default_types["md"] = std::nullopt;
        s.default_apps["markdown"] = own.native();
    });
    EXPECT_EQ(open_with_popup(work() / "report.pdf"),
              "Open with | Paper (default) | Viewer | -- | Other… | -- | Always Open .pdf in Quillon With… | "
              "Make Default for .pdf on This Computer… | Stop Using Paper for .pdf");
    EXPECT_EQ(open_with_popup(work() / "notes.md"),
              "Open with | Writer (default) | Editor | -- | Other… | -- | Always Open .md in Quillon With… | "
              "Make Default for .md on This Computer…");
}

TEST_F(OpenWith, TheActionOpensThePopupForOneFileAtItsPlace) {
    app::testing::write_file(work() / "a.txt", "a");
    app::testing::write_file(work() / "b.txt", "b");
    stdfs::create_directories(work() / "sub");
    ASSERT_TRUE(open_main());
    // The action waits while the folder loads: until its sorted listing is shown.
    ASSERT_TRUE(
        t.run_until([&] { return w().tab.model.has_entry("sub") && !w().tab.load_started; }, std::chrono::seconds(30)));
    // Clears the modal slot first, because a popup left from the last call would look like a new
    // one. The names replace the selection, and the command goes without a payload, as from a key,
    // so it has to work from the selection. No popup comes back as nullopt, which is right for a
    // folder and for two files.
    const auto show = [&](std::vector<std::string> names) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            win.modal->clear();
            win.tab.model.clear_selection();
            win.tab.model.select_names(names);
            window::commands::dispatch_command(win, settings::command_named("show_open_with"),
                                               settings::CommandFrom::key, window(), cx);
        });
        return popup() ? std::optional(popup()->anchor) : std::nullopt;
    };
    EXPECT_EQ(show({"sub"}), std::nullopt);
    EXPECT_EQ(show({"a.txt", "b.txt"}), std::nullopt);
    EXPECT_EQ(show({"a.txt"}), (uikit::Point<float>{380, 140}));
    EXPECT_EQ(labels({popup()->items.front()}), "Open with");
    // The place follows the sidebar: at a width of 200 the popup stands at x = 360, 160 further
    // right, while y stays 140.
    act([](QuillonWindow& win, WindowCx&) { win.settings.sidebar_width = 200; });
    EXPECT_EQ(show({"a.txt"}), (uikit::Point<float>{360, 140}));
    // A remembered place belongs to the item stored with it. a.txt ignores the one kept for b.txt
    // and uses the usual place, and b.txt then still finds its own.
    act([&](QuillonWindow& win, WindowCx&) {
        win.desktop->open_with_anchor = std::pair{work() / "b.txt", uikit::Point<float>{500, 300}};
    });
    EXPECT_EQ(show({"a.txt"}), (uikit::Point<float>{360, 140}));
    EXPECT_EQ(show({"b.txt"}), (uikit::Point<float>{500, 300}));
}

// ---- Per-extension choices.

TEST_F(OpenWith, TheAlwaysSubmenuStoresTheExtensionsApplication) {
    const stdfs::path editor = entry(user_apps(), "editor.desktop", "Editor", "text/markdown");
    entry(user_apps(), "writer.desktop", "Writer", "text/markdown");
    ASSERT_TRUE(open_main());
    const stdfs::path item = work() / "Notes.MD";
    // false asks for the list of Quillon's own choice; true would ask for the computer's default,
    // as the test of the confirmed default does. Notes.MD is filed under the lower-case key "md".
    run(window::commands::command_call("pick_type_app", window::commands::payload::Choice{false, {item}}));
    EXPECT_EQ(filled_popup_labels(), "Open .md files in Quillon with | Editor | Writer");
    run(window::commands::command_call("set_type_app", window::commands::payload::Choice{0, {item}, editor.native()}));
    EXPECT_EQ(w().echo(), "Quillon opens .md files with Editor now");
    EXPECT_EQ(w().settings.default_types.at("md"), editor.native());
    EXPECT_EQ(settings::settings_store().settings().default_types.at("md"), editor.native());

    run(window::commands::command_call("pick_type_app", window::commands::payload::Choice{false, {item}}));
    EXPECT_EQ(filled_popup_labels(), "Open .md files in Quillon with | Editor [x] | Writer");
    // The same application is chosen a second time. With the line cleared first, the check shows
    // that the message is given even when the setting does not change.
    act([](QuillonWindow& win, WindowCx&) { win.status_message.clear(); });
    run(window::commands::command_call("set_type_app", window::commands::payload::Choice{0, {item}, editor.native()}));
    EXPECT_EQ(w().echo(), "Quillon opens .md files with Editor now");

    // No application removes the entry altogether. An entry with an empty value would instead mean
    // the system's application and would block the choice made for the kind.
    run(window::commands::command_call("set_type_app", window::commands::payload::Choice{0, {item}, std::nullopt}));
    EXPECT_EQ(w().echo(), "Quillon opens .md files as before");
    EXPECT_FALSE(w().settings.default_types.contains("md"));
    // Nothing to store for an item without extension.
    run(window::commands::command_call("pick_type_app",
                                       window::commands::payload::Choice{false, {work() / "Makefile"}}));
    run(window::commands::command_call("set_type_app",
                                       window::commands::payload::Choice{0, {work() / "Makefile"}, editor.native()}));
    EXPECT_EQ(w().echo(), "Quillon opens .md files as before");
}

// ---- The kind chooser.

TEST_F(OpenWith, TheKindChooserOffersTheKindsApplications) {
    const stdfs::path vim = entry(user_apps(), "vim.desktop", "Vim", "text/plain");
    entry(user_apps(), "pad.desktop", "Pad", "text/plain");
    ASSERT_TRUE(open_main());
    // Opens the chooser directly at a given point and reads its rows without waiting for a lookup,
    // unlike the popup for an item.
    const auto chooser = [&](AppKind kind) {
        act([&](QuillonWindow& win, WindowCx& cx) { secondary::open_with_app_items(win, kind, {40, 50}, cx); });
        return popup_labels();
    };
    EXPECT_EQ(chooser(AppKind::archive), "Quillon extracts them [x]");
    EXPECT_EQ(popup()->anchor, (uikit::Point<float>{40, 50}));
    EXPECT_EQ(chooser(AppKind::pdf), "System default [x]");
    // The name after "System default" comes from the window's record of system defaults, filled by
    // hand here; mimeapps.list is not written in this test.
    act([&](QuillonWindow& win, WindowCx&) { win.desktop->system_default_apps[AppKind::pdf] = vim; });
    EXPECT_EQ(chooser(AppKind::pdf), "System default: Vim [x]");

    // The first field carries the kind as a number and the list of items stays empty, since the
    // choice is for a kind and not for a file.
    run(window::commands::command_call(
        "set_kind_app", window::commands::payload::Choice{static_cast<std::uint8_t>(AppKind::text), {}, vim.native()}));
    EXPECT_EQ(w().echo(), "Quillon opens Plain text with Vim now");
    // The mark moves from the system's row to Vim. Code files offer the same two applications, as
    // both kinds use text/plain, but keep a mark of their own: choosing for one kind does not
    // choose for the other.
    EXPECT_EQ(chooser(AppKind::text), "System default | -- | Pad | Vim [x]");
    EXPECT_EQ(chooser(AppKind::code_editor), "System default [x] | -- | Pad | Vim");

    run(window::commands::command_call(
        "set_kind_app",
        window::commands::payload::Choice{static_cast<std::uint8_t>(AppKind::markdown), {}, vim.native()}));
    EXPECT_EQ(w().echo(), "Quillon opens Markdown with Vim now");
    // Choosing the system's default erases the kind's key from the store, and the entry for text
    // stays as it was.
    run(window::commands::command_call(
        "set_kind_app",
        window::commands::payload::Choice{static_cast<std::uint8_t>(AppKind::markdown), {}, std::nullopt}));
    EXPECT_EQ(w().echo(), "Quillon opens Markdown with the system default again");
    EXPECT_FALSE(settings::settings_store().settings().default_apps.contains("markdown"));
    EXPECT_EQ(settings::settings_store().settings().default_apps.at("text"), vim.native());
}

// ---- Making an application the desktop's default.

TEST_F(OpenWith, ATypeWithoutMimeTypeOpensNoDialog) {
    const stdfs::path viewer = entry(user_apps(), "viewer.desktop", "Viewer", "application/pdf");
    ASSERT_TRUE(open_main());
    // globs2 has no pattern for .xyz, so there is no type to set a default for, and the window
    // says so instead of opening the dialog. Makefile has no extension to name in such a message,
    // so the command ends without a word.
    run(window::commands::command_call("ask_system_default",
                                       window::commands::payload::Named{viewer.native(), {work() / "data.xyz"}}));
    EXPECT_EQ(w().echo(), "The system has no file type for .xyz to set a default for");
    EXPECT_TRUE(w().modal->empty());
    act([](QuillonWindow& win, WindowCx&) { win.status_message.clear(); });
    run(window::commands::command_call("ask_system_default",
                                       window::commands::payload::Named{viewer.native(), {work() / "Makefile"}}));
    EXPECT_EQ(w().echo(), "");
    EXPECT_TRUE(w().modal->empty());
}

TEST_F(OpenWith, AConfirmedDefaultIsSetKeptAndUndoable) {
    const stdfs::path viewer = entry(user_apps(), "viewer.desktop", "Viewer", "application/pdf");
    const stdfs::path reader = entry(user_apps(), "reader.desktop", "Reader", "application/pdf");
    set_defaults("application/pdf=reader.desktop\n");
    ASSERT_TRUE(open_main());
    // An own choice is set beforehand so that the change has something to replace; the undo step
    // must remember it.
    settings([&](settings::Settings& s) { s.default_types["pdf"] = viewer.native(); });
    run(window::commands::command_call("pick_type_app",
                                       window::commands::payload::Choice{true, {work() / "report.pdf"}}));
    EXPECT_EQ(filled_popup_labels(), "Default for .pdf files on this computer | Reader | Viewer");
    EXPECT_EQ(popup()->items[2].command,
              commands::CommandCall(window::commands::command_call(
                  "ask_system_default", window::commands::payload::Named{viewer.native(), {work() / "report.pdf"}})));

    run(window::commands::command_call("ask_system_default",
                                       window::commands::payload::Named{viewer.native(), {work() / "report.pdf"}}));
    // Points into the modal slot, so its fields are checked before confirm_modal acts on the
    // dialog. `previous` is the desktop's default at the time of asking, and `extra` holds the
    // extension whose own choice will be changed.
    const window::OpenWithSystem* asked = w().modal->get<window::OpenWithSystem>();
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->kind_label, ".pdf files");
    EXPECT_EQ(asked->mime_type, "application/pdf");
    EXPECT_EQ(asked->previous, std::optional(reader.native()));
    EXPECT_EQ(asked->extra, std::optional<std::string>("pdf"));

    act([&](QuillonWindow& win, WindowCx& cx) { window::dialogs::confirm_modal(win, window(), cx); });
    ASSERT_TRUE(wait_for_default_change());
    EXPECT_EQ(w().echo(), "Viewer now opens .pdf files everywhere on this computer");
    EXPECT_EQ(quillon_linux::default_app_for_mime("application/pdf"), viewer);
    // The own choice is now an entry without a value, so .pdf follows the new default of the
    // computer. Had the entry been erased, at() would throw and the test would fail.
    EXPECT_EQ(settings::settings_store().settings().default_types.at("pdf"), std::nullopt);
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::pdf), viewer);
    EXPECT_FALSE(w().desktop->system_default_apps.contains(AppKind::text));
    ASSERT_TRUE(w().files->undo_history.undo_top);
    // The step keeps both halves of what was replaced: the desktop's reader.desktop and the own
    // choice viewer.desktop, with the type and the key needed to put them back.
    const auto* step = std::get_if<files::undo::TypeDefaultApp>(&w().files->undo_history.undo_top->kind);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->type, "application/pdf");
    EXPECT_EQ(step->previous_system_default, reader);
    EXPECT_EQ(step->own_choice_key, std::optional<std::string>("pdf"));
    EXPECT_EQ(step->previous_own_choice, std::optional(viewer.native()));
}

TEST_F(OpenWith, UndoingADefaultPutsBackTheDesktopsAndTheOwnChoice) {
    const stdfs::path viewer = entry(user_apps(), "viewer.desktop", "Viewer", "application/pdf");
    const stdfs::path reader = entry(user_apps(), "reader.desktop", "Reader", "application/pdf");
    set_defaults("application/pdf=reader.desktop\n");
    ASSERT_TRUE(open_main());
    using Choice = std::optional<std::optional<std::string>>;  // none: no entry; inner none: the system's
    struct Case {
        const char* what;
        Choice own_before;
    };
    // The three states a setting can be in. The last is an outer optional that holds an empty
    // inner one, so it is an entry without a value and differs from having no entry.
    for (const Case& c : {
             Case{"an application of its own", Choice(std::optional(viewer.native()))},
             Case{"no entry", std::nullopt},
             Case{"the system's", Choice(std::optional<std::string>())},
         }) {
        SCOPED_TRACE(c.what);
        // Erased first, since the previous round may have left an entry, and without this the "no
        // entry" case would start with one.
        settings([&](settings::Settings& s) {
            s.default_types.erase("pdf");
            if (c.own_before) s.default_types["pdf"] = *c.own_before;
        });
        run(window::commands::command_call("ask_system_default",
                                           window::commands::payload::Named{viewer.native(), {work() / "report.pdf"}}));
        // The line is cleared because after the first round it reads "Undone: … everywhere …",
        // which wait_for_default_change() would take for the new result before the change is made.
        act([&](QuillonWindow& win, WindowCx& cx) {
            win.status_message.clear();
            window::dialogs::confirm_modal(win, window(), cx);
        });
        ASSERT_TRUE(wait_for_default_change());
        ASSERT_EQ(quillon_linux::default_app_for_mime("application/pdf"), viewer);
        const std::string label = w().echo();

        act([](QuillonWindow& win, WindowCx&) {
            files::history::undo_last(app::window::hosts::files_host(win).ref());
        });
        ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Undone"); }, std::chrono::seconds(30)));
        EXPECT_EQ(w().echo(), "Undone: " + label);
        EXPECT_EQ(quillon_linux::default_app_for_mime("application/pdf"), reader);
        // Keeps a missing entry apart from one without a value; wrapping found->second makes the
        // outer optional hold something even when the inner is empty. It is used on the window's
        // settings and on those read from the file on disk, so undo has to have saved as well.
        const auto own = [](const settings::Settings& s) {
            const auto found = s.default_types.find("pdf");
            return found == s.default_types.end() ? Choice() : Choice(found->second);
        };
        EXPECT_EQ(own(w().settings), c.own_before);
        EXPECT_EQ(own(settings::read_settings_document(settings_file()).settings), c.own_before);
    }
}

TEST_F(OpenWith, ADefaultTheDesktopKeepsChangesNothing) {
    const stdfs::path viewer = entry(user_apps(), "viewer.desktop", "Viewer", "application/pdf");
    // Exits with 0 and changes nothing, so the refusal comes from reading the default back. The
    // result line is the window's sentence followed by that reason, and the own choice, the record
    // of defaults and the undo history all stay as they were.
    program(bin() / "xdg-mime", "#!/bin/sh\nexit 0\n");
    ASSERT_TRUE(open_main());
    settings([&](settings::Settings& s) { s.default_types["pdf"] = viewer.native(); });
    run(window::commands::command_call("ask_system_default",
                                       window::commands::payload::Named{viewer.native(), {work() / "report.pdf"}}));
    act([&](QuillonWindow& win, WindowCx& cx) { window::dialogs::confirm_modal(win, window(), cx); });
    ASSERT_TRUE(wait_for_default_change());
    EXPECT_EQ(w().echo(), "The desktop did not change the default. the desktop kept its previous choice");
    EXPECT_EQ(settings::settings_store().settings().default_types.at("pdf"), std::optional(viewer.native()));
    EXPECT_TRUE(w().desktop->system_default_apps.empty());
    EXPECT_FALSE(w().files->undo_history.undo_top);
}

TEST_F(OpenWith, AKindsChangeWithoutPreviousDefaultRecordsNoUndoStep) {
    const stdfs::path pad = entry(user_apps(), "pad.desktop", "Pad", "text/plain");
    ASSERT_TRUE(open_main());
    // Skips the dialog and passes its record straight in: label, type, application, previous
    // default and extension. The last two are empty, as for a whole kind on a computer where no
    // default was set.
    act([&](QuillonWindow& win, WindowCx& cx) {
        secondary::apply_system_default(
            win, window::OpenWithSystem{"Code files", "text/plain", pad.native(), std::nullopt, std::nullopt}, cx);
    });
    ASSERT_TRUE(wait_for_default_change());
    EXPECT_EQ(w().echo(), "Pad now opens Code files everywhere on this computer");
    // The record is updated by type and not by the label: text/plain serves code files and plain
    // text alike, so both kinds now show Pad. Without a previous default there is nothing to go
    // back to, so no undo step is made.
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::code_editor), pad);
    EXPECT_EQ(w().desktop->system_default_apps.at(AppKind::text), pad);
    EXPECT_FALSE(w().files->undo_history.undo_top);
}

}  // namespace
}  // namespace quillon::app::window
