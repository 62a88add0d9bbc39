// Files on the clipboard of an X server, exchanged with another program (xclip standing
// in for a file manager): what a window copies or cuts reads back
// in the file managers' form, as a URI list and as text; what the other program copies or
// cuts in its file-manager form, or offers as plain text, the window pastes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/files/clipboard.h"
#include "app/files/job_lists.h"
#include "app/files/transfers.h"
#include "app/window/hosts/files_host.h"
#include "linux/exec.h"
#include "linux/process.h"
#include "linux/system.h"
#include "linux/tests/support/own_x_server.h"
#include "linux/x11_clipboard.h"
#include "listing_settled.h"
#include "window_fixture.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using window::QuillonWindow;
using PeerCx = uikit::Ctx<QuillonWindow>;
using quillon_linux::testing::OwnXServer;

std::string peer_reads(const std::string& target) {
    return quillon_linux::run_capture("xclip", {"-selection", "clipboard", "-t", target, "-o"}).value_or("(none)");
}

class PeerClipboard : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (!OwnXServer::installed()) GTEST_SKIP() << "Xvfb is not installed (scripts/packages.txt lists it)";
        ASSERT_TRUE(x.start());
        env.set("DISPLAY", x.display());
        for (const char* name : {"a b.txt", "c.txt"}) write_file(work() / name, name);
        write_file(other() / "cut.txt", "cut");
        write_file(other() / "typed.txt", "typed");
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
        ASSERT_TRUE(t.run_until([&] { return listing_settled(w().tab) && w().tab.model.has_entry("c.txt"); },
                                std::chrono::seconds(30)));
    }
    void TearDown() override {
        // The other program's offers end with the test that made them, so none of them
        // holds or gives up the clipboard while a later test counts on it.
        for (Peer& peer : peers_) {
            (void)peer.child.kill();
            (void)peer.child.wait();
        }
        peers_.clear();
        // Whatever still holds the clipboard lets it go.
        quillon_linux::offer_x11_clipboard({{"text/plain", "done"}});
        quillon_linux::withdraw_x11_clipboard();
        WindowFixture::TearDown();
        EXPECT_TRUE(x.stop()) << "Xvfb did not end when asked";
    }

    stdfs::path other() const { return dir.path() / "else"; }
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    template <typename Fn>
    void act(Fn fn) {
        t.app().update(main, [&](QuillonWindow& win, PeerCx& cx) { fn(win, cx); });
        t.run_until_parked();
    }
    // The other program takes the clipboard for `bytes` as `target` and holds it until
    // something else is copied or the test ends. xclip stays in the foreground, so the
    // process the test started is the one that owns the selection.
    ::testing::AssertionResult peer_offers(const std::string& target, const std::string& bytes) {
        quillon_linux::Command command("xclip");
        for (const char* arg : {"-selection", "clipboard", "-t"}) command.arg(arg);
        command.arg(target).arg("-i").arg("-quiet");
        command.in = quillon_linux::Stdio::Pipe;
        command.out = quillon_linux::Stdio::Null;
        command.err = quillon_linux::Stdio::Pipe;
        auto child = quillon_linux::spawn(command);
        if (!child) return ::testing::AssertionFailure() << "xclip did not start: " << child.error().text;
        auto input = child->take_stdin();
        const bool written = ::write(input.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        input.reset();
        // Its messages are read only once it has ended; until then the pipe stays open, as
        // xclip writes a line for each request it answers.
        auto messages = child->take_stderr();
        Peer& peer = peers_.emplace_back(Peer{std::move(*child), std::move(messages)});
        if (!written) return ::testing::AssertionFailure() << "xclip did not take its input";
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const std::string read = peer_reads(target);
            if (read == bytes) return ::testing::AssertionSuccess();
            // An offer that ended never comes back: say how it ended rather than wait.
            const auto ended = peer.child.try_wait();
            if (!ended || *ended) {
                ::testing::AssertionResult failure = ::testing::AssertionFailure();
                failure << "xclip offering " << target << " ended";
                if (ended && (*ended)->code) failure << " with exit code " << *(*ended)->code;
                if (ended && (*ended)->signal) failure << " on signal " << *(*ended)->signal;
                return failure << "; the clipboard reads " << read
                               << "; xclip said: " << quillon_linux::read_to_end(std::move(peer.messages));
            }
            if (std::chrono::steady_clock::now() >= give_up)
                return ::testing::AssertionFailure()
                       << "xclip still runs but the clipboard reads " << read << " as " << target << " after 20 s";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Pastes and waits for `arrives` and the paste's outcome; a paste that never starts
    // fails here instead of leaving the test waiting.
    ::testing::AssertionResult paste_and_wait(const stdfs::path& arrives) {
        const std::size_t ended = w().jobs->lists.outcomes.size();
        act([](QuillonWindow& win, PeerCx&) { files::paste_items(app::window::hosts::files_host(win).ref(), false); });
        if (t.run_until([&] { return stdfs::exists(arrives) && w().jobs->lists.outcomes.size() > ended; },
                        std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << arrives << " did not arrive; the window says \"" << w().echo() << "\"";
    }

    OwnXServer x;
    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    struct Peer {
        quillon_linux::Child child;
        quillon_linux::UniqueFd messages;
    };
    std::vector<Peer> peers_;
};

TEST_F(PeerClipboard, ACopyOrCutReadsBackInTheFileManagersFormAsAUriListAndAsText) {
    const std::string a = (work() / "a b.txt").string();
    const std::string c = (work() / "c.txt").string();
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        act([&](QuillonWindow& win, PeerCx& cx) {
            win.tab.model.select_names(std::vector<std::string>{"a b.txt", "c.txt"});
            files::copy_to_clipboard(win, win.browse->row_data.clipboard, win.catalog, cut, cx.app());
        });
        EXPECT_EQ(w().echo(), cut ? "Cut 2 items" : "Copied 2 items");
        EXPECT_EQ(peer_reads("x-special/gnome-copied-files"),
                  std::string(cut ? "cut" : "copy") + "\nfile://" + (work() / "a%20b.txt").string() + "\nfile://" + c);
        EXPECT_EQ(peer_reads("text/uri-list"),
                  "file://" + (work() / "a%20b.txt").string() + "\r\nfile://" + c + "\r\n");
        EXPECT_EQ(peer_reads("text/plain"), a + "\n" + c);
        EXPECT_EQ(peer_reads("UTF8_STRING"), a + "\n" + c);
        const std::string targets = peer_reads("TARGETS");
        for (const char* target : {"x-special/gnome-copied-files", "text/uri-list", "text/plain", "UTF8_STRING"})
            EXPECT_NE(targets.find(target), std::string::npos) << target << " missing from " << targets;
        EXPECT_EQ(quillon_linux::x11_clipboard_held(), true);
    }
}

TEST_F(PeerClipboard, FilesAnotherProgramCutOrOffersAsTextArePasted) {
    // A cut in the file managers' form moves the files here.
    ASSERT_TRUE(peer_offers("x-special/gnome-copied-files", "cut\nfile://" + (other() / "cut.txt").string()));
    ASSERT_EQ(quillon_linux::read_clipboard_files(), (quillon_linux::ClipboardFiles{{other() / "cut.txt"}, true}));
    ASSERT_TRUE(paste_and_wait(work() / "cut.txt"));
    EXPECT_FALSE(stdfs::exists(other() / "cut.txt")) << "a cut moves";

    // After the window's own copy, a program that offers plain text only is pasted too.
    act([](QuillonWindow& win, PeerCx& cx) {
        win.tab.model.select_names(std::vector<std::string>{"c.txt"});
        files::copy_to_clipboard(win, win.browse->row_data.clipboard, win.catalog, false, cx.app());
    });
    ASSERT_TRUE(peer_offers("text/plain", (other() / "typed.txt").string() + "\n"));
    EXPECT_EQ(quillon_linux::x11_clipboard_held(), false) << "the other program took the clipboard";
    ASSERT_TRUE(paste_and_wait(work() / "typed.txt"));
    EXPECT_TRUE(stdfs::exists(other() / "typed.txt")) << "text is copied";
    EXPECT_FALSE(w().browse->row_data.clipboard.has_value()) << "the window's own copy was dropped";
}

TEST_F(PeerClipboard, APasteFromAProgramThatHoldsTheClipboardButNeverAnswersFailsAndPastesNothing) {
    ASSERT_TRUE(peer_offers("x-special/gnome-copied-files", "copy\nfile://" + (other() / "cut.txt").string()));
    // Stopped, it still owns the clipboard but answers no request again.
    ASSERT_EQ(::kill(peers_.back().child.pid(), SIGSTOP), 0);
    act([](QuillonWindow& win, PeerCx&) { files::paste_items(app::window::hosts::files_host(win).ref(), false); });
    EXPECT_EQ(w().echo(), "Nothing was pasted: the app holding the clipboard did not answer");
    EXPECT_TRUE(w().jobs->lists.running.empty() && w().jobs->lists.waiting.empty()) << "a paste was started";
    EXPECT_FALSE(stdfs::exists(work() / "cut.txt"));
}

}  // namespace
}  // namespace quillon::app::testing
