// Copy, cut and paste in a main window on the test platform over real files, with the
// fake program as wl-copy, xclip and wl-paste on a private PATH: what is published and
// how, the fallback to the framework clipboard, calling off a cut, the sources of a paste,
// Copy Name and Copy Path, and the Paste entry of the folder menu.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/folder_menu.h"
#include "app/files/clipboard.h"
#include "app/files/job_lists.h"
#include "app/files/transfers.h"
#include "app/scan/navigation.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "core/tests/support/test_paths.h"
#include "listing_settled.h"
#include "support/fake_system.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;
namespace stdfs = std::filesystem;

using quillon_linux::testing::FakeRun;

// Each test gets a window open on a work folder with four small files, and a PATH holding one
// private folder that starts out empty. A test therefore chooses which clipboard tools exist by
// calling install(), and one that installs nothing exercises the path without any tool.
class ClipboardWindow : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        for (const char* name : {"WAYLAND_DISPLAY", "FAKE_LOG", "FAKE_STDIN_LOG", "FAKE_STDOUT", "FAKE_EXIT"})
            env.keep(name);
        // As the program does at its start: a writer that went away gives EPIPE, not a signal.
        old_pipe_handler_ = std::signal(SIGPIPE, SIG_IGN);
        stdfs::create_directories(bin());
        ::setenv("PATH", bin().c_str(), 1);
        ::setenv("FAKE_LOG", (dir.path() / "fake.log").c_str(), 1);
        ::setenv("FAKE_STDIN_LOG", stdin_file().c_str(), 1);
        ::unsetenv("FAKE_STDOUT");
        ::unsetenv("FAKE_EXIT");
        ::setenv("WAYLAND_DISPLAY", "wayland-0", 1);
        // Each file holds its own name. "a b" and "x%y" are there because a URI must change them:
        // the space becomes %20 and the percent sign %25.
        for (const char* name : {"a.txt", "a b", "x%y", "notes.txt"}) write_file(work() / name, name);
        stdfs::create_directories(work() / "into");
        // A fatal failure here makes the test framework skip the test body, so the bodies can
        // count on a settled listing.
        ASSERT_TRUE(open_at(work()));
    }

    // This runs even when SetUp stopped at its assertion, so it must not rely on the folder having
    // been listed.
    void TearDown() override {
        std::signal(SIGPIPE, old_pipe_handler_);
        stop_background_work();
        WindowFixture::TearDown();
    }

    // Sets handle and main, then waits for the folder's listing. w() reads through main, so it
    // must not be called before this has set it. The result is returned rather than asserted here,
    // so that the caller can stop on it.
    [[nodiscard]] ::testing::AssertionResult open_at(const stdfs::path& folder) {
        handle = open(folder);
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        if (!t.run_until([&] { return listing_settled(w().tab); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "open_at: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }

    stdfs::path bin() const { return dir.path() / "bin"; }
    stdfs::path stdin_file() const { return dir.path() / "stdin.txt"; }

    // The same fake binary plays every tool; the file name it is copied under decides which one
    // the code under test finds on PATH, and runs() reports that name back. The owner needs the
    // execute bit for the copy to start.
    void install(const std::string& name) {
        const stdfs::path to = bin() / name;
        stdfs::copy_file(stdfs::path(QUILLON_FAKE_PROGRAM), to, stdfs::copy_options::overwrite_existing);
        stdfs::permissions(to, stdfs::perms::owner_all);
    }

    // Casts away the const of read() so that tests can set state such as the selection or
    // status_message directly. Those changes bypass update(), so use act() for anything that needs
    // a context.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }

    // Runs fn inside an update and then lets queued work run until nothing is ready, so
    // expectations can follow at once. Work that depends on a child process or a file transfer can
    // take longer; the tests wait for that with run_until.
    template <typename Fn>
    void act(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, WindowCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }
    // Replaces the selection instead of adding to it, so an empty list leaves nothing selected.
    void select(const std::vector<std::string>& names) {
        w().tab.model.clear_selection();
        w().tab.model.select_names(names);
    }
    void copy(bool cut) {
        act([&](QuillonWindow& win, WindowCx& cx) {
            files::copy_to_clipboard(win, win.browse->row_data.clipboard, win.catalog, cut, cx.app());
        });
    }
    // The flag is the command's own wish to move (Move Items Here). A plain Paste passes false and
    // can still move when the items were cut.
    void paste(bool move) {
        act([&](QuillonWindow& win, WindowCx&) {
            files::paste_items(app::window::hosts::files_host(win).ref(), move);
        });
    }

    // The fake program's starts so far.
    std::vector<FakeRun> runs() const { return quillon_linux::testing::read_fake_log(dir.path() / "fake.log"); }

    // What the writer read on its standard input, once it has read all of it.
    std::string writer_input() const {
        // Polls for the file to appear, at most 500 times 10 ms, so about 5 s. A file left from an
        // earlier round would end the wait at once, so a test that publishes twice has to remove
        // it in between.
        for (int i = 0; i < 500 && !stdfs::exists(stdin_file()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return read_file(stdin_file());
    }

    std::optional<std::string> framework_text() { return t.platform().read_clipboard_text(); }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    log::ScopedLogCapture logs{log::Level::Debug};

private:
    // Starts as SIG_DFL so that TearDown has a valid handler to put back even if SetUp ended
    // before the swap.
    void (*old_pipe_handler_)(int) = SIG_DFL;
};

// ---- Publishing.

TEST(ClipboardText, TheUriListEncodesEveryByteOutsideTheUnreservedSet) {
    struct Case {
        std::string path;
        std::string line;
    };
    // Encoding works on bytes, not characters: é in UTF-8 is two bytes and gives %C3%A9, while a
    // lone \xe9, which is not valid UTF-8, still gives %E9. The slash stays as the separator, and
    // # and ? must be encoded because they would otherwise begin a fragment or a query.
    for (const Case& c : {Case{"/tmp/a b", "file:///tmp/a%20b\r\n"}, Case{"/tmp/x%y", "file:///tmp/x%25y\r\n"},
                          Case{"/h/\xc3\xa9", "file:///h/%C3%A9\r\n"}, Case{"/h/\xe9", "file:///h/%E9\r\n"},
                          Case{"/h/A-z_0.9~#?", "file:///h/A-z_0.9~%23%3F\r\n"}}) {
        EXPECT_EQ(files::uri_list_payload({c.path}), c.line) << c.path;
    }
    // Every entry ends in CRLF, the last one included, unlike paths_as_text, which puts a newline
    // only between paths.
    EXPECT_EQ(files::uri_list_payload({"/tmp/a b", "/tmp/x%y"}), "file:///tmp/a%20b\r\nfile:///tmp/x%25y\r\n");
}

TEST(ClipboardText, PlainTextNamesOnlyAbsolutePathsThatExist) {
    TempDir tmp;
    write_file(tmp / "here.txt", "x");
    // A link whose target is missing still counts as existing, because the link itself can be
    // copied or moved. A check that follows links would lose it.
    stdfs::create_symlink(tmp / "nowhere", tmp / "dangling");
    const std::string here = (tmp / "here.txt").string();
    const std::string dangling = (tmp / "dangling").string();
    EXPECT_EQ(files::clipboard_text_paths(here + "\r\r\n\nrelative\n/missing/file\nfile://" + here + "\n" + dangling),
              (std::vector<stdfs::path>{here, dangling}));
    // Going the other way nothing is checked or escaped: neither path has to exist, and the space
    // stays as it is.
    EXPECT_EQ(files::paths_as_text({"/a", "/b c"}), "/a\n/b c");
}

TEST_F(ClipboardWindow, CopyPublishesAUriListThroughTheWriterOfTheSession) {
    install("wl-copy");
    install("xclip");
    struct Case {
        const char* wayland;
        std::vector<std::string> writer;
    };
    // Both tools are installed in both rounds, so only WAYLAND_DISPLAY can decide between them.
    // Set but empty counts as no Wayland session and leads to xclip.
    for (const Case& c : {Case{"wayland-0", {"wl-copy", "--type", "text/uri-list"}},
                          Case{"", {"xclip", "-selection", "clipboard", "-t", "text/uri-list", "-i"}}}) {
        SCOPED_TRACE(c.wayland);
        ::setenv("WAYLAND_DISPLAY", c.wayland, 1);
        // The log and the input file are removed so that the second round neither counts the first
        // writer's start nor reads its input.
        stdfs::remove(dir.path() / "fake.log");
        stdfs::remove(stdin_file());
        // Emptied first, so that finding it still empty later proves the copy did not write here.
        t.platform().write_clipboard_text("");
        select({"a b", "x%y"});
        copy(false);
        // Only the two names are spelled encoded, so this holds as long as the path of work() has
        // no byte that needs encoding. Waiting for the input also means the writer has started
        // before the log is read.
        EXPECT_EQ(writer_input(),
                  "file://" + (work() / "a%20b").string() + "\r\nfile://" + (work() / "x%25y").string() + "\r\n");
        const std::vector<FakeRun> started = runs();
        // Must be fatal, since started[0] is read next.
        ASSERT_EQ(started.size(), 1u);
        std::vector<std::string> line{started[0].program};
        line.insert(line.end(), started[0].args.begin(), started[0].args.end());
        EXPECT_EQ(line, c.writer);
        EXPECT_EQ(framework_text(), "") << "a published list leaves the framework clipboard alone";
        EXPECT_EQ(w().echo(), "Copied 2 items");
        ASSERT_TRUE(w().browse->row_data.clipboard.has_value());
        EXPECT_EQ(w().browse->row_data.clipboard->paths, (std::vector<stdfs::path>{work() / "a b", work() / "x%y"}));
        EXPECT_FALSE(w().browse->row_data.clipboard->cut);
    }
}

TEST_F(ClipboardWindow, WithoutAWriterThePathsGoToTheFrameworkClipboardAsText) {
    select({"a b", "a.txt"});
    copy(false);
    // The fallback is plain text: bare paths with the space unescaped, a newline between them and
    // none at the end.
    EXPECT_EQ(framework_text(), (work() / "a b").string() + "\n" + (work() / "a.txt").string());
    EXPECT_EQ(w().echo(), "Copied 2 items");
    ASSERT_TRUE(w().browse->row_data.clipboard.has_value());
    EXPECT_EQ(w().browse->row_data.clipboard->paths.size(), 2u);

    select({"a.txt"});
    copy(true);
    // One item is named in the message, several are counted.
    EXPECT_EQ(w().echo(), "Cut a.txt");
    select({"a.txt", "notes.txt"});
    copy(true);
    EXPECT_EQ(w().echo(), "Cut 2 items");
    EXPECT_TRUE(w().browse->row_data.clipboard->cut);

    // Nothing selected: nothing changes.
    w().status_message = "before";
    // Copying with an empty selection must not wipe the earlier cut, so both its items and its cut
    // flag are expected to survive.
    select({});
    copy(false);
    EXPECT_EQ(w().echo(), "before");
    ASSERT_TRUE(w().browse->row_data.clipboard.has_value());
    EXPECT_TRUE(w().browse->row_data.clipboard->cut);
}

TEST_F(ClipboardWindow, AWriterThatEndsBeforeReadingFallsBackToText) {
    install("wl-copy");
    ::setenv("FAKE_STDIN_LOG", "", 1);
    ::setenv("FAKE_EXIT", "1", 1);
    // More than a pipe holds, so the write cannot finish before the writer has gone.
    std::vector<std::string> names;
    // Each name has 241 to 243 characters, below the usual limit of 255 bytes. Every # grows to
    // %23, so the 240 of them take 720 bytes per name and about 216,000 for the 300 names, well
    // over the 64 KiB a Linux pipe holds by default.
    for (int i = 0; i < 300; ++i) {
        names.push_back(std::to_string(i) + std::string(240, '#'));
        write_file(work() / "many" / names.back(), "x");
    }
    // The files were made after the window opened and in another folder, so the window has to go
    // there and list them before they can be selected.
    act([&](QuillonWindow& win, WindowCx&) { scan::navigate_to(win, work() / "many"); });
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.has_entry(names.back()) && listing_settled(w().tab); },
                            std::chrono::seconds(30)));
    select(names);
    copy(false);
    // One start shows that the writer was tried and failed, rather than passed over.
    ASSERT_EQ(runs().size(), 1u);
    ASSERT_TRUE(w().browse->row_data.clipboard.has_value());
    // The expected text is built from the window's own items, so the check does not depend on the
    // order in which 300 names are listed.
    EXPECT_EQ(framework_text(), files::paths_as_text(w().browse->row_data.clipboard->paths));
    EXPECT_EQ(w().echo(), "Copied 300 items");
}

// ---- Calling off a cut.

TEST_F(ClipboardWindow, EscapeClearsASelectionOfSeveralThenCallsOffACut) {
    select({"a.txt", "a b", "notes.txt"});
    copy(true);
    w().status_message.clear();
    // The same call does one of two things. With three items selected it clears the selection and
    // stops, leaving the cut and the message alone.
    act([](QuillonWindow& win, WindowCx&) { files::cancel_cut(win, win.browse->row_data.clipboard, win.catalog); });
    EXPECT_TRUE(w().tab.model.selection().empty());
    EXPECT_TRUE(w().browse->row_data.clipboard.has_value()) << "only the selection was cleared";
    EXPECT_EQ(w().echo(), "");

    // Now nothing is selected, so the second call reaches the cut, drops the items and says so.
    act([](QuillonWindow& win, WindowCx&) { files::cancel_cut(win, win.browse->row_data.clipboard, win.catalog); });
    EXPECT_FALSE(w().browse->row_data.clipboard.has_value());
    EXPECT_EQ(w().echo(), "Cut called off. Nothing will move");

    // A copy is not called off.
    select({"a.txt"});
    copy(false);
    w().status_message.clear();
    act([](QuillonWindow& win, WindowCx&) { files::cancel_cut(win, win.browse->row_data.clipboard, win.catalog); });
    EXPECT_TRUE(w().browse->row_data.clipboard.has_value());
    EXPECT_EQ(w().echo(), "");
}

TEST_F(ClipboardWindow, OtherTextOnTheClipboardDropsTheWindowsItems) {
    struct Case {
        bool cut;
        std::optional<std::string> text;  // on the framework clipboard at the check
        bool kept;
        std::string echo;
    };
    // This is the text the copy itself leaves on the framework clipboard, as no writer is
    // installed.
    const std::string own = (work() / "a.txt").string();
    // Empty text and the window's own path say nothing about another copy, so the items stay.
    // Different text means something else was copied since, and they are dropped. Only a lost cut
    // is announced, because the user was expecting a move; a lost copy goes quietly.
    for (const Case& c :
         {Case{true, std::nullopt, true, ""}, Case{true, "", true, ""}, Case{true, own, true, ""},
          Case{true, "something else", false, "Cut called off. Something else was copied, so nothing will move"},
          Case{false, "something else", false, ""}}) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        select({"a.txt"});
        copy(c.cut);
        w().status_message.clear();
        // Written after the copy, which has just put its own path there. This plays another
        // program taking over the clipboard.
        t.platform().write_clipboard_text(c.text.value_or(""));
        act([](QuillonWindow& win, WindowCx& cx) {
            files::clear_cut_marks(win, win.browse->row_data.clipboard, win.catalog, cx.app());
        });
        EXPECT_EQ(w().browse->row_data.clipboard.has_value(), c.kept);
        EXPECT_EQ(w().echo(), c.echo);
    }
}

// ---- Paste.

TEST_F(ClipboardWindow, PasteRefusesSearchResultsAndReadsNoClipboard) {
    // Installed so that a read would show up in the log; without the tool an empty log would prove
    // nothing.
    install("wl-paste");
    // An entry under the tab's id marks it as showing a virtual view instead of a folder. The
    // refusal has to come before any clipboard is read.
    w().browse->virtual_views[w().tab.id] = browse::VirtualView{};
    paste(false);
    EXPECT_EQ(w().echo(), "Open a folder to paste into. Search results and Recents are not folders");
    EXPECT_TRUE(runs().empty());
    // With the entry gone the tab is a folder again, and the same paste goes on to ask the
    // desktop.
    w().browse->virtual_views.clear();

    paste(false);
    EXPECT_EQ(w().echo(), "Nothing to paste yet");
    // Copied files, a URI list, then plain text the framework does not read.
    ASSERT_EQ(runs().size(), 3u);
    // The order is the order of preference, and each kind is asked for only after the one before
    // gave nothing usable. The type is the last argument of each start.
    const std::vector<std::string> asked = {"x-special/gnome-copied-files", "text/uri-list", "text/plain"};
    for (std::size_t i = 0; i < asked.size(); ++i) {
        EXPECT_EQ(runs()[i].program, "wl-paste");
        EXPECT_EQ(runs()[i].args.back(), asked[i]);
    }
}

TEST_F(ClipboardWindow, PasteLeavesOutGoneItemsAndDropsTheClipboardWhenAllAreGone) {
    select({"a.txt", "notes.txt"});
    copy(false);
    stdfs::remove(work() / "a.txt");
    stdfs::remove(work() / "notes.txt");
    paste(false);
    EXPECT_EQ(w().echo(), "Nothing to paste. The items were moved or deleted since they were copied");
    EXPECT_FALSE(w().browse->row_data.clipboard.has_value());

    // Some gone: the others are pasted, the gone ones handed on.
    write_file(dir.path() / "else" / "kept.txt", "kept");
    act([&](QuillonWindow& win, WindowCx&) {
        // The items are set by hand: one file that exists outside the work folder, and one that
        // was removed above.
        win.browse->row_data.clipboard =
            browse::ClipboardItems{{dir.path() / "else" / "kept.txt", work() / "a.txt"}, false};
    });
    // The framework clipboard still holds the two paths from the first copy. It is brought in step
    // with the new items, as a copy without a writer would leave it, so that it does not look like
    // someone else's text.
    t.platform().write_clipboard_text(files::paths_as_text(w().browse->row_data.clipboard->paths));
    // Transfers end in the background, so the count is taken before the paste and the wait looks
    // for it to grow. The pastes below use the same pattern.
    const std::size_t ended = w().jobs->lists.outcomes.size();
    paste(false);
    ASSERT_TRUE(t.run_until([&] { return w().jobs->lists.outcomes.size() > ended; }, std::chrono::seconds(30)));
    EXPECT_TRUE(stdfs::exists(work() / "kept.txt"));
    EXPECT_TRUE(stdfs::exists(dir.path() / "else" / "kept.txt")) << "a copy";
    // A gone item does not stop the paste; it is reported as a problem in the outcome of the job
    // that copied the other one.
    ASSERT_EQ(w().jobs->lists.outcomes.back().problems.size(), 1u);
    EXPECT_EQ(w().jobs->lists.outcomes.back().problems.front().path, work() / "a.txt") << "the gone item";
}

TEST_F(ClipboardWindow, PasteTakesTheDesktopsUriListThenPlainText) {
    const stdfs::path other = dir.path() / "else";
    write_file(other / "listed.txt", "l");
    write_file(other / "typed.txt", "t");
    install("wl-paste");
    ::setenv("FAKE_STDOUT", ("file://" + (other / "listed.txt").string() + "\r\n").c_str(), 1);
    std::size_t ended = w().jobs->lists.outcomes.size();
    paste(false);
    // Waits for the outcome as well as the file, since the file can appear before the job has
    // ended and the next count must include this job.
    ASSERT_TRUE(
        t.run_until([&] { return stdfs::exists(work() / "listed.txt") && w().jobs->lists.outcomes.size() > ended; },
                    std::chrono::seconds(30)));
    EXPECT_TRUE(stdfs::exists(other / "listed.txt"));

    // No URI list: the plain text's existing absolute paths only.
    ::unsetenv("FAKE_STDOUT");
    logs.clear();
    // Of the four lines only the first is an absolute path that exists, so one file is moved and
    // the rest are ignored.
    t.platform().write_clipboard_text((other / "typed.txt").string() + "\r\n\nrelative\n/missing/path");
    ended = w().jobs->lists.outcomes.size();
    paste(true);
    ASSERT_TRUE(t.run_until([&] { return w().jobs->lists.outcomes.size() > ended; }, std::chrono::seconds(30)));
    EXPECT_TRUE(stdfs::exists(work() / "typed.txt"));
    EXPECT_FALSE(stdfs::exists(other / "typed.txt")) << "Move Items Here moves";
    EXPECT_FALSE(stdfs::exists(work() / "relative"));
}

TEST_F(ClipboardWindow, MoveItemsHereMovesACopyAndPasteMovesACut) {
    const stdfs::path other = dir.path() / "else";
    write_file(other / "one.txt", "1");
    write_file(other / "two.txt", "2");
    struct Case {
        const char* name;
        bool cut;
        bool move;
    };
    // Either flag is enough to move: the first case is a copy pasted with the move command, the
    // second a cut pasted plainly. In both the file must leave its old folder.
    for (const Case& c : {Case{"one.txt", false, true}, Case{"two.txt", true, false}}) {
        SCOPED_TRACE(c.name);
        logs.clear();
        act([&](QuillonWindow& win, WindowCx&) {
            win.browse->row_data.clipboard = browse::ClipboardItems{{other / c.name}, c.cut};
        });
        // Empty text does not count as another copy, so the items set by hand are the ones pasted.
        t.platform().write_clipboard_text("");
        const std::size_t ended = w().jobs->lists.outcomes.size();
        paste(c.move);
        ASSERT_TRUE(t.run_until([&] { return w().jobs->lists.outcomes.size() > ended; }, std::chrono::seconds(30)));
        EXPECT_TRUE(stdfs::exists(work() / c.name));
        EXPECT_FALSE(stdfs::exists(other / c.name));
    }
}

// ---- Copy Name and Copy Path.

TEST_F(ClipboardWindow, CopyNameAndPathPutTextsOnTheClipboard) {
    using files::PathTextKind;
    // Relative texts are worked out from the folder of the tab. None of the paths below needs to
    // exist, as they are handled purely as text.
    const stdfs::path u = w().tab.folder;
    struct Case {
        std::vector<stdfs::path> paths;
        PathTextKind kind;
        std::string text;
        std::string echo;
    };
    // The edge cases are in the second path of each pair. "/" has no last part, so its name is "/"
    // itself; /etc/b lies outside the folder, so its relative form stays absolute instead of
    // climbing with "..". Several results are joined by newlines, and the message does not count
    // them.
    const Case cases[] = {
        {{u / "docs/a.txt"}, PathTextKind::path, (u / "docs/a.txt").string(), "Path copied"},
        {{u / "docs/a.txt", "/"}, PathTextKind::name, "a.txt\n/", "Name copied"},
        {{u / "docs/a.txt", "/etc/b"}, PathTextKind::parent, (u / "docs").string() + "\n/etc", "Path copied"},
        {{u / "docs/a.txt", "/etc/b"}, PathTextKind::relative, "docs/a.txt\n/etc/b", "Path copied"},
    };
    for (const Case& c : cases) {
        w().status_message.clear();
        act([&](QuillonWindow& win, WindowCx& cx) {
            files::copy_name_or_path(win, win.catalog, c.paths, c.kind, cx.app());
        });
        EXPECT_EQ(framework_text(), c.text);
        EXPECT_EQ(w().echo(), c.echo);
    }
    // An empty list changes nothing: the clipboard keeps the text of the last case above, and no
    // message appears.
    w().status_message.clear();
    act([&](QuillonWindow& win, WindowCx& cx) {
        files::copy_name_or_path(win, win.catalog, {}, PathTextKind::path, cx.app());
    });
    EXPECT_EQ(framework_text(), "docs/a.txt\n/etc/b");
    EXPECT_EQ(w().echo(), "");
}

// ---- The folder menu's Paste.

TEST_F(ClipboardWindow, TheFolderMenuEnablesPasteOnceAUriListIsFound) {
    install("wl-paste");
    ::setenv("FAKE_STDOUT", ("file://" + (work() / "a.txt").string() + "\r\n").c_str(), 1);
    const uikit::Point<float> at{100, 300};
    // Returns a pointer into the open menu's items, or null when no such menu is open or it has no
    // Paste entry. The pointer does not outlast the menu, so look it up again for each use rather
    // than keeping it.
    auto paste_entry = [&]() -> const window::commands::OverlayMenuItem* {
        const window::commands::OverlayMenu* menu = w().modal->get<window::commands::OverlayMenu>();
        if (!menu) return nullptr;
        for (const window::commands::OverlayMenuItem& item : menu->items)
            if (item.is_entry() && item.command == window::commands::command_call("paste_items")) return &item;
        return nullptr;
    };
    act([&](QuillonWindow& win, WindowCx&) {
        browse::folder_background_menu(app::window::hosts::browse_host(win).ref(), at);
    });
    ASSERT_TRUE(t.run_until([&] { return paste_entry() && paste_entry()->enabled; }, std::chrono::seconds(30)));
    // The menu stops once the URI list has answered; a third start would mean plain text was asked
    // for as well.
    EXPECT_EQ(runs().size(), 2u) << "copied files first, then the URI list";

    // A menu closed before the answer is left alone.
    act([&](QuillonWindow& win, WindowCx&) {
        // The menu is opened and closed within one update, so the answers to its two reads find no
        // menu. They must neither fail nor bring it back.
        browse::folder_background_menu(app::window::hosts::browse_host(win).ref(), at);
        *win.modal = {};
    });
    // Both reads of the second menu end before it is looked at.
    ASSERT_TRUE(t.run_until([&] { return runs().size() == 4; }, std::chrono::seconds(30)));
    // Four logged starts, two for each menu, show that the reads began. This lets their answers be
    // handled before the check.
    t.run_until_parked();
    EXPECT_EQ(paste_entry(), nullptr);
}

}  // namespace
}  // namespace quillon::app::testing
