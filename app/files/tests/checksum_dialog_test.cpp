// The checksum dialog in a main window on the test platform over real files: opening it
// for a selection, expected values from the clipboard and beside the file, the verdict
// and hint, switching algorithms, the job from 1 GiB on with its Stop, closing mid-run,
// copying, and results arriving for their dialog and run or not. A hook of the hashing
// counts the chunks read per file and can hold the reading of one file, so that stopping
// is seen without timing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/files/checksum_dialog.h"
#include "app/files/jobs.h"
#include "app/ui/components/text_input.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "overlay_window.h"
#include "tools/hash.h"
#include "uikit/platform/clipboard.h"

namespace quillon::app::testing {
namespace {

namespace stdfs = std::filesystem;
using files::ChecksumVerdict;
using tools::ChecksumAlgorithm;
using window::Checksum;
using window::ChecksumDialog;
using window::ChecksumRow;
using State = ChecksumRow::State;

// Digests of "abc".
constexpr std::string_view kMd5 = "900150983cd24fb0d6963f7d28e17f72";
constexpr std::string_view kSha1 = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr std::string_view kSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Chunks read per file, and one file whose chunks wait until released. It lives
// for the whole program: runs of an earlier test may still end on other threads.
class ReadGate {
public:
    // `wake` is called when the held chunk arrives, so that a loop waiting for it looks.
    void reset(std::string hold = {}, std::function<void()> wake = {}) {
        std::lock_guard lock(mutex_);
        reads_.clear();
        hold_ = std::move(hold);
        wake_ = std::move(wake);
        held_ = false;
        // Without a file to hold, the gate stands open and chunks are merely counted.
        open_ = hold_.empty();
        // Wakes a chunk still waiting since an earlier phase; it goes on if the gate is now open.
        cv_.notify_all();
    }
    void chunk(const stdfs::path& path) {
        std::unique_lock lock(mutex_);
        // Counted before the wait, so a file whose first chunk is held already shows one read.
        ++reads_[path.native()];
        // Only the named file waits. Chunks of other files pass, even while that one is held.
        if (open_ || path.native() != hold_) return;
        // Set before the wake-up, so that a loop which looks right away finds holding() true.
        held_ = true;
        // Runs with the mutex held, so the callback must not call back into the gate.
        if (wake_) wake_();
        // Waiting gives up the mutex, so release() and reads() can get in. The condition is
        // checked again after each wake-up, as a wait may end without cause.
        cv_.wait(lock, [&] { return open_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        // Stays open until the next reset, so the later chunks of the same file no longer stop.
        open_ = true;
        cv_.notify_all();
    }
    bool holding() {
        std::lock_guard lock(mutex_);
        // `held_` remains true after a release, so both flags are needed to tell that a chunk is
        // waiting now.
        return held_ && !open_;
    }
    int reads(const stdfs::path& path) {
        std::lock_guard lock(mutex_);
        const auto at = reads_.find(path.native());
        // Uses find so that asking about a file that was not read gives 0 without adding an entry.
        return at == reads_.end() ? 0 : at->second;
    }

private:
    // Guards all the fields below: chunks arrive on hashing threads while the test asks from its
    // own.
    std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::string, int> reads_;
    std::string hold_;
    std::function<void()> wake_;
    bool held_ = false;
    bool open_ = true;
};

// The first call creates the gate and installs the hook, once even with several threads. The
// object is never deleted, so the pointer captured by the hook stays valid to the end of the
// program.
ReadGate& gate() {
    static ReadGate* const gate = [] {
        auto* made = new ReadGate;
        tools::set_hash_chunk_hook([made](const stdfs::path& path) { made->chunk(path); });
        return made;
    }();
    return *gate;
}

std::string upper(std::string_view text) {
    std::string out(text);
    // The cast matters: toupper is undefined for negative values, which a plain char can have.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// resize_file needs an existing file, hence the empty write first. Growing it leaves a hole that
// reads as zeros, so a file of nearly a gibibyte takes hardly any disk space where the file system
// supports holes.
void sparse_file(const stdfs::path& path, std::uintmax_t size) {
    write_file(path, "");
    stdfs::resize_file(path, size);
}

class ChecksumWindow : public OverlayWindow {
protected:
    void SetUp() override {
        OverlayWindow::SetUp();
        // Comes before the window starts, so the hook is in place and the gate open before
        // anything can be hashed.
        gate().reset();
        ASSERT_TRUE(start());
        // Opening for a single file reads the clipboard, so a value left there would fill the
        // expected field.
        t.platform().write_clipboard_text("");
    }
    void TearDown() override {
        // Opens the gate before the window goes away. If a test ended early at a failed ASSERT, a
        // hashing thread could otherwise stay blocked.
        gate().reset();
        OverlayWindow::TearDown();
    }

    stdfs::path docs() { return work() / "Documents"; }
    // The default text is "abc", whose digests are the constants above.
    stdfs::path file(const std::string& name, const std::string& text = "abc") {
        write_file(docs() / name, text);
        return docs() / name;
    }

    void open_for(std::vector<stdfs::path> items) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::open_checksum_dialog(app::window::hosts::files_host(win).ref(), items);
        });
    }
    // Null when the slot is empty or holds another kind of dialog. Opening again replaces the
    // dialog, so the pointer is fetched anew for each use.
    ChecksumDialog* dialog() {
        const Checksum* checksum = w().modal->get<Checksum>();
        return checksum ? checksum->state.get() : nullptr;
    }
    bool computing() {
        const ChecksumDialog* d = dialog();
        // No dialog counts as not computing, so settle() returns at once after a close instead of
        // running into its time limit.
        if (!d) return false;
        for (const ChecksumRow& row : d->rows)
            if (row.state == State::Computing) return true;
        return false;
    }
    // Waits until every row of the open dialog has its outcome, then draws.
    [[nodiscard]] ::testing::AssertionResult settle() {
        if (!t.run_until([&] { return !computing(); }, std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "settle: the wait did not end in 30 s";
        // The outcome is in the rows before it is on screen; without this frame text_of would
        // still find the old text.
        draw();
        return ::testing::AssertionSuccess();
    }
    void draw() {
        window().request_frame();
        t.run_until_parked();
    }
    std::string field() { return t.app().read(dialog()->expected_input).text; }
    // Replaces the whole text of the field rather than adding to it.
    void type(const std::string& text) {
        act([&](QuillonWindow&, uikit::Window&, WindowCx&) {
            t.app().update(
                dialog()->expected_input,
                [&](ui::components::TextInput& in, ui::components::TextInput::Cx& icx) { in.set_text(text, icx); });
        });
    }
    std::string text_of(const uikit::ElementId& id) { return found(id).accessible_name; }
    // Returns a copy, so a list saved before a delivery can be compared with the rows after it.
    std::vector<ChecksumRow> rows() { return dialog()->rows; }
    // Clicks the middle of the element as last drawn, so it has to be part of the current frame.
    void click_id(const uikit::ElementId& id) { click(middle(found(id).bounds)); }
};

// ---- Opening.

TEST_F(ChecksumWindow, FoldersAreLeftOutAndOnlyFoldersOpenNothing) {
    stdfs::create_directories(docs() / "Photos");
    open_for({docs() / "Photos"});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "Checksums are for files. Select a file to verify it.");

    const stdfs::path iso = file("report.iso");
    // From a mixed selection only the file is kept, and the title and button then speak of one
    // file.
    open_for({docs() / "Photos", iso});
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->paths, std::vector<stdfs::path>{iso});
    EXPECT_EQ(text_of("checksum-dialog"), "Checksum of report.iso");
    EXPECT_EQ(text_of("checksum-copy"), "Copy");
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows(), (std::vector<ChecksumRow>{{State::Value, std::string(kSha256)}}));
    EXPECT_EQ(text_of(uikit::ElementId("checksum-row", 0)), kSha256);
    EXPECT_TRUE(find("checksum-expected"));
    // The expected field takes the keys.
    EXPECT_TRUE(t.app().read(dialog()->expected_input).focus_handle.is_focused(window()));
}

TEST_F(ChecksumWindow, SeveralFilesReadNoClipboardSearchNothingAndShowNoVerification) {
    const std::vector<stdfs::path> three = {file("a.bin"), file("b.bin", "b"), file("c.bin", "c")};
    // A list that names a.bin and an MD5 value on the clipboard are both on offer. With a single
    // file either could fill the field, and the MD5 value would also change the algorithm.
    write_file(docs() / "SHA256SUMS", std::string(kSha256) + "  a.bin\n");
    t.platform().write_clipboard_text(std::string(kMd5));
    open_for(three);
    EXPECT_EQ(text_of("checksum-dialog"), "Checksums of 3 files");
    EXPECT_EQ(text_of("checksum-copy"), "Copy All");
    ASSERT_TRUE(settle());
    // Index 2 is SHA-256, used when nothing picks another; 0 is MD5 and 1 is SHA-1.
    EXPECT_EQ(dialog()->algorithm, 2);
    // A first and only run: nothing was found that made the hashing start over.
    EXPECT_EQ(dialog()->generation, 1u);
    EXPECT_FALSE(dialog()->source_note);
    EXPECT_EQ(field(), "");
    EXPECT_FALSE(find("checksum-expected"));
    EXPECT_FALSE(find("dialog-field"));
    EXPECT_EQ(text_of(uikit::ElementId("checksum-name", 1)), "b.bin");
}

TEST_F(ChecksumWindow, TheCheckKeyOpensTheDialogForTheSelectedFile) {
    const stdfs::path iso = file("report.iso");
    // The file was just created, so it can be selected only once the window's listing has caught
    // up.
    ASSERT_TRUE(t.run_until([&] { return w().tab.model.entries().contains("report.iso"); }, std::chrono::seconds(30)));
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.tab.model.select_only("report.iso"); });
    uikit::Modifiers held;
    held.ctrl = held.alt = held.shift = true;
    input(uikit::KeyDownEvent{"k", held, std::nullopt, false});
    ASSERT_TRUE(t.run_until([&] { return dialog() != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(dialog()->paths, std::vector<stdfs::path>{iso});
}

// ---- Expected values.

TEST_F(ChecksumWindow, AValueOnTheClipboardFillsTheFieldAndPicksItsAlgorithm) {
    const stdfs::path iso = file("report.iso");
    t.platform().write_clipboard_text("  " + upper(kSha256) + "\n");
    open_for({iso});
    // The field shows the normalised value, in lower case and without the blanks and line break,
    // not the text as copied.
    EXPECT_EQ(field(), kSha256);
    EXPECT_EQ(text_of("checksum-note"), "Read from the clipboard");
    ASSERT_TRUE(settle());
    EXPECT_EQ(text_of("checksum-verdict"), "Match");
    EXPECT_FALSE(find("checksum-hint"));

    // A 32-digit value: MD5 from the start, and only MD5.
    t.platform().write_clipboard_text(std::string(kMd5));
    open_for({iso});
    // Checked before the wait, so the choice was made on opening and not after a first run.
    EXPECT_EQ(dialog()->algorithm, 0);
    ASSERT_TRUE(settle());
    EXPECT_EQ(dialog()->generation, 1u);
    EXPECT_EQ(rows().front().text, kMd5);
    EXPECT_EQ(text_of("checksum-verdict"), "Match");

    // Text that is no checksum fills nothing.
    t.platform().write_clipboard_text("hello there");
    open_for({iso});
    EXPECT_EQ(field(), "");
    EXPECT_FALSE(find("checksum-note"));
    // The MD5 chosen for the dialog before is not carried over.
    EXPECT_EQ(dialog()->algorithm, 2);
}

TEST_F(ChecksumWindow, AValueBesideTheFileFillsAnEmptyFieldOfTheSameFileOnly) {
    const stdfs::path iso = file("report.iso");
    // The line is picked by file name, so the first entry is passed over. The asterisk before the
    // name is the binary mark of such lists and not part of the name.
    write_file(docs() / "SHA256SUMS", "0000  other.iso\n" + std::string(kSha256) + " *report.iso\n");
    open_for({iso});
    // The search beside the file runs apart from the hashing. Waiting for the rows alone could end
    // before the value is in the field.
    ASSERT_TRUE(t.run_until([&] { return dialog()->source_note.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(settle());
    EXPECT_EQ(field(), kSha256);
    EXPECT_EQ(text_of("checksum-note"), "Read from SHA256SUMS");
    EXPECT_EQ(text_of("checksum-verdict"), "Match");

    // A list of another algorithm switches to it and starts again.
    stdfs::remove(docs() / "SHA256SUMS");
    write_file(docs() / "MD5SUMS", std::string(kMd5) + "  report.iso\n");
    open_for({iso});
    ASSERT_TRUE(t.run_until([&] { return dialog()->source_note.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(settle());
    EXPECT_EQ(dialog()->algorithm, 0);
    // Run 1 began with SHA-256 on opening, and the MD5 value found afterwards started run 2. A
    // value on the clipboard is known before the first run and needs no second one.
    EXPECT_EQ(dialog()->generation, 2u);
    EXPECT_EQ(rows().front().text, kMd5);

    // Built by hand and passed in directly, so the test chooses the moment when the search result
    // arrives.
    const tools::ExpectedChecksum found{ChecksumAlgorithm::Sha1, std::string(kSha1), "report.iso.sha1"};
    // Typed before the search ended: the found value stays out.
    stdfs::remove(docs() / "MD5SUMS");
    open_for({iso});
    ASSERT_TRUE(settle());
    type("mine");
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::apply_expected_found(app::window::hosts::files_host(win).ref(), iso, found);
    });
    EXPECT_EQ(field(), "mine");
    // The refusal is complete: no note and no change of algorithm either, so the run on screen
    // stays valid.
    EXPECT_FALSE(dialog()->source_note);
    EXPECT_EQ(dialog()->algorithm, 2);

    // Found for report.iso while a dialog for another file is open: dropped.
    const stdfs::path other = file("other.iso");
    open_for({other});
    ASSERT_TRUE(settle());
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::apply_expected_found(app::window::hosts::files_host(win).ref(), iso, found);
    });
    EXPECT_EQ(field(), "");
    EXPECT_EQ(dialog()->algorithm, 2);

    // For the file shown, with its field empty: taken.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::apply_expected_found(app::window::hosts::files_host(win).ref(), other, found);
    });
    // This is the same result that was refused twice above. It is taken now because the path
    // matches the dialog and the field is empty.
    EXPECT_EQ(field(), kSha1);
    EXPECT_EQ(dialog()->source_note, "Read from report.iso.sha1");
    EXPECT_EQ(dialog()->algorithm, 1);
}

// A checksum file too large to read is not passed over in silence: the note names it.
TEST_F(ChecksumWindow, ASidecarTooLargeToReadIsNamedInTheNote) {
    const stdfs::path iso = file("report.iso");
    write_file(docs() / "report.iso.sha256", std::string(kSha256) + "  report.iso\n");
    // One byte over the limit. The valid line at the start is still there, so the size alone keeps
    // the value out.
    stdfs::resize_file(docs() / "report.iso.sha256", tools::kChecksumFileLimit + 1);
    open_for({iso});
    ASSERT_TRUE(t.run_until([&] { return dialog()->source_note.has_value(); }, std::chrono::seconds(30)));
    ASSERT_TRUE(settle());
    EXPECT_EQ(field(), "");
    EXPECT_EQ(text_of("checksum-note"), "report.iso.sha256 is too large to read, so its checksum is not filled in");
}

// ---- Verdict and hint.

TEST(ChecksumVerdicts, CompareNormalisedValuesWithTheChosenDigest) {
    const std::vector<ChecksumRow> sha256{{State::Value, std::string(kSha256)}};
    const std::vector<ChecksumRow> sha1{{State::Value, std::string(kSha1)}};
    struct Case {
        std::string expected;
        std::uint8_t algorithm;
        std::vector<ChecksumRow> rows;
        std::optional<ChecksumVerdict> verdict;
    };
    // There is a verdict only with some expected text and exactly one row that has a digest. From
    // then on it is one or the other, so text that can't be read as a checksum counts as no match
    // rather than as no verdict.
    const Case cases[] = {
        {"", 2, sha256, std::nullopt},
        {std::string(kSha256), 2, {{State::Computing, ""}}, std::nullopt},
        {std::string(kSha256), 2, {{State::Failed, "Stopped"}}, std::nullopt},
        {std::string(kSha256), 2, sha256, ChecksumVerdict::Match},
        {"  0x" + upper(kSha256) + "  ", 2, sha256, ChecksumVerdict::Match},
        {"SHA256 (report.iso) = " + std::string(kSha256), 2, sha256, ChecksumVerdict::Match},
        {std::string(kSha256) + "  report.iso", 2, sha256, ChecksumVerdict::Match},
        {std::string(kSha1), 2, sha256, ChecksumVerdict::NoMatch},
        {std::string(kSha1), 1, sha1, ChecksumVerdict::Match},
        {"not a checksum", 2, sha256, ChecksumVerdict::NoMatch},
        // A 64-digit value under BLAKE3 is compared with the BLAKE3 digest.
        {std::string(kSha256), 4, sha256, ChecksumVerdict::Match},
        {std::string(kSha256), 2, {{State::Value, "a"}, {State::Value, "b"}}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(files::checksum_verdict(c.expected, c.algorithm, c.rows), c.verdict)
            << c.expected << " " << int(c.algorithm);

    // The hint goes by length: 40 digits suggest SHA-1, unless that is already the choice.
    EXPECT_EQ(files::checksum_hint(kSha1, 2), ChecksumAlgorithm::Sha1);
    EXPECT_EQ(files::checksum_hint(kSha1, 1), std::nullopt);
    // 64 digits fit both SHA-256 and BLAKE3. Under BLAKE3 there is nothing to suggest, while under
    // an algorithm of another length the hint names SHA-256.
    EXPECT_EQ(files::checksum_hint(kSha256, 4), std::nullopt);
    EXPECT_EQ(files::checksum_hint(kSha256, 3), ChecksumAlgorithm::Sha256);
    // Eight digits after the prefix point to CRC-32.
    EXPECT_EQ(files::checksum_hint("0x1234abcd", 0), ChecksumAlgorithm::Crc32);
    EXPECT_EQ(files::checksum_hint("nothing", 0), std::nullopt);
}

TEST_F(ChecksumWindow, ATypedValueOfAnotherLengthHintsItsAlgorithmUntilThatOneIsChosen) {
    open_for({file("report.iso")});
    ASSERT_TRUE(settle());
    // This is the right SHA-1 for the file's content, so the mismatch comes from the algorithm
    // alone and goes away with the switch, without typing again.
    type(std::string(kSha1));
    EXPECT_EQ(text_of("checksum-verdict"), "No match");
    EXPECT_EQ(text_of("checksum-hint"), "That looks like a SHA-1 checksum");

    click_id(uikit::ElementId("checksum-algo", 1));
    EXPECT_EQ(dialog()->algorithm, 1);
    ASSERT_TRUE(settle());
    EXPECT_EQ(text_of("checksum-verdict"), "Match");
    EXPECT_FALSE(find("checksum-hint"));
}

// ---- Runs.

TEST_F(ChecksumWindow, SwitchingTheAlgorithmMidRunShowsNoOutcomeOfTheOldOne) {
    // Three chunks, so the run is still in the middle of the file while the first one is held.
    const stdfs::path big = file("big.bin", std::string(3 * tools::kHashChunkBytes, 'x'));
    const stdfs::path small = file("small.bin");
    // The chunk is held on a hashing thread, so the test's loop has to be woken to look at
    // holding() again.
    gate().reset(big.native(), [this] { t.platform().wake(); });
    open_for({big, small});
    ASSERT_TRUE(t.run_until([&] { return gate().holding(); }, std::chrono::seconds(30)));

    click_id(uikit::ElementId("checksum-algo", 0));
    EXPECT_EQ(dialog()->algorithm, 0);
    // Both rows start over right after the click, the small file too, even if its first digest had
    // already come in.
    EXPECT_EQ(text_of(uikit::ElementId("checksum-row", 0)), "Calculating…");
    EXPECT_EQ(text_of(uikit::ElementId("checksum-row", 1)), "Calculating…");
    // Only now can the old run go on, so anything it still hands back comes after the switch and
    // must not show.
    gate().release();
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows()[1], (ChecksumRow{State::Value, std::string(kMd5)}));
    EXPECT_EQ(rows()[0].state, State::Value);
    // 32 digits is the length of an MD5 value; the length is enough to rule out a digest left by
    // the SHA-256 run.
    EXPECT_EQ(rows()[0].text.size(), 32u);
}

TEST_F(ChecksumWindow, FromOneGibibyteTheFilesAreAJobWhoseStopEndsEveryFileLeft) {
    const stdfs::path big = docs() / "big.iso";
    // Three bytes short, and "abc" in the second file fills them. The sizes add up to exactly the
    // limit, so it is the total that makes a job.
    sparse_file(big, files::kChecksumJobBytes - 3);
    const stdfs::path later = file("later.txt");
    gate().reset(big.native(), [this] { t.platform().wake(); });
    const std::string echo_before = w().echo();
    open_for({big, later});
    ASSERT_TRUE(t.run_until([&] { return gate().holding(); }, std::chrono::seconds(30)));
    ASSERT_EQ(w().jobs->lists.running.size(), 1u);
    EXPECT_EQ(w().jobs->lists.running.front().label, "Checking big.iso");
    // Cancelled while the first chunk is held and released only afterwards, so the hashing sees
    // the stop before it reads a second chunk.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        files::cancel_job(win, win.jobs->lists.running.front().id);
    });
    gate().release();
    ASSERT_TRUE(settle());
    const ChecksumRow stopped{State::Failed, "Stopped"};
    // The file that was not started yet gets the same outcome, so no row is left computing.
    EXPECT_EQ(rows(), (std::vector<ChecksumRow>{stopped, stopped}));
    EXPECT_EQ(text_of(uikit::ElementId("checksum-row", 1)), "Could not read it: Stopped");
    EXPECT_EQ(gate().reads(big), 1);
    // The stop covers the whole list and not just the file being read.
    EXPECT_EQ(gate().reads(later), 0);
    EXPECT_TRUE(w().jobs->lists.running.empty());
    // Stopping leaves the status message as it was; the rows alone tell the outcome.
    EXPECT_EQ(w().echo(), echo_before);
}

TEST_F(ChecksumWindow, OneByteUnderAGibibyteIsHashedFileByFileAndClosingStopsIt) {
    const stdfs::path big = docs() / "big.iso";
    sparse_file(big, files::kChecksumJobBytes - 1);
    // Empty, so the total stays one byte under the limit and no job is listed.
    const stdfs::path later = file("later.txt", "");
    gate().reset(big.native(), [this] { t.platform().wake(); });
    open_for({big, later});
    ASSERT_TRUE(t.run_until([&] { return gate().holding(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(w().jobs->lists.running.empty());
    // A shared copy of the flag, since closing takes the dialog away and the flag could not be
    // read through it.
    const std::shared_ptr<std::atomic<bool>> cancel = dialog()->cancel;

    click_id("dialog-cancel");
    EXPECT_TRUE(w().modal->empty());
    EXPECT_TRUE(cancel->load());
    gate().release();
    // A run that follows, while the stopped one may still be handing its outcome back.
    open_for({file("next.txt")});
    ASSERT_TRUE(settle());
    // Just the held chunk was read: after its release the run found the flag set and went no
    // further.
    EXPECT_EQ(gate().reads(big), 1);
    EXPECT_EQ(gate().reads(later), 0);
}

TEST_F(ChecksumWindow, AFileThatCannotBeReadFailsAloneAndDoneCloses) {
    // Never created, so opening it fails with error 2, while the files before and after it still
    // get their digests.
    const stdfs::path gone = docs() / "gone.bin";
    open_for({file("a.bin"), gone, file("c.bin")});
    ASSERT_TRUE(settle());
    EXPECT_EQ(rows()[0], (ChecksumRow{State::Value, std::string(kSha256)}));
    EXPECT_EQ(rows()[1].state, State::Failed);
    EXPECT_EQ(text_of(uikit::ElementId("checksum-row", 1)),
              "Could not read it: No such file or directory (os error 2)");
    EXPECT_EQ(rows()[2], (ChecksumRow{State::Value, std::string(kSha256)}));

    click_id("dialog-confirm");
    EXPECT_TRUE(w().modal->empty());
}

// ---- Copying.

TEST_F(ChecksumWindow, CopyPutsTheReadyDigestsOnTheClipboard) {
    open_for({file("report.iso")});
    ASSERT_TRUE(settle());
    click_id("checksum-copy");
    // For a single file the digest is copied alone, without the name.
    EXPECT_EQ(uikit::clipboard(t.app()).read_text(), kSha256);
    EXPECT_EQ(w().echo(), "Copied the checksum");

    open_for({file("a.bin"), file("b.bin", "b"), file("c.bin")});
    ASSERT_TRUE(settle());
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // A row reset to its default has no digest to copy, so b.bin is left out and the message
        // counts 2.
        win.modal->get<Checksum>()->state->rows[1] = ChecksumRow{};
        win.status_message.clear();
    });
    click_id("checksum-copy");
    EXPECT_EQ(uikit::clipboard(t.app()).read_text(),
              std::string(kSha256) + "  a.bin\n" + std::string(kSha256) + "  c.bin");
    EXPECT_EQ(w().echo(), "Copied 2 checksums");

    // A marker text: with no digest ready, the click must leave both the clipboard and the message
    // alone.
    t.platform().write_clipboard_text("before");
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
        for (ChecksumRow& row : win.modal->get<Checksum>()->state->rows) row = ChecksumRow{};
        win.status_message.clear();
    });
    click_id("checksum-copy");
    EXPECT_EQ(uikit::clipboard(t.app()).read_text(), "before");
    EXPECT_EQ(w().echo(), "");
}

// ---- The results.

TEST_F(ChecksumWindow, ResultsReachOnlyTheDialogOfTheirRun) {
    open_for({file("a.bin"), file("b.bin")});
    ASSERT_TRUE(settle());
    // A run is named by the slot's serial and the generation within the dialog; both have to match
    // for results to be taken.
    const files::ChecksumRun current{w().modal->serial(), dialog()->generation};
    // Made-up texts that can't be mistaken for digests: a value, a failure, and one more than the
    // dialog has rows. The extra one must be ignored.
    const std::vector<tools::DigestResult> results = {std::string("x"), std::unexpected(std::string("Stopped")),
                                                      std::string("beyond")};
    const auto deliver = [&](const files::ChecksumRun& run) {
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::checksum_done(app::window::hosts::files_host(win).ref(), run, results);
        });
    };
    const std::vector<ChecksumRow> before = rows();
    // The right dialog but an earlier run, as after a switch of the algorithm.
    deliver({current.slot, current.generation - 1});
    EXPECT_EQ(rows(), before);

    deliver(current);
    EXPECT_EQ(rows(), (std::vector<ChecksumRow>{{State::Value, "x"}, {State::Failed, "Stopped"}}));

    // A dialog opened afterwards numbers its runs from one again, but the old run's
    // results, whole or a row at a time, are still not its own.
    open_for({file("a.bin"), file("b.bin")});
    ASSERT_TRUE(settle());
    // Makes sure that the generations are equal, so the serial is the only thing left to tell the
    // runs apart.
    ASSERT_EQ(dialog()->generation, current.generation);
    const std::vector<ChecksumRow> own = rows();
    deliver(current);
    EXPECT_EQ(rows(), own);
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        EXPECT_FALSE(
            files::apply_checksum_row(app::window::hosts::files_host(win).ref(), 0, current, std::string("x")));
    });
    EXPECT_EQ(rows(), own);

    // Another dialog, or none: dropped without harm.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { *win.modal = window::EditInfo{}; });
    deliver(current);
    EXPECT_EQ(w().modal->kind(), window::ModalKind::EditInfo);
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });
    deliver(current);
    EXPECT_TRUE(w().modal->empty());
}

}  // namespace
}  // namespace quillon::app::testing
