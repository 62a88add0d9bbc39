// Copy, move and duplicate as jobs of a main window on the test platform, over real temp
// trees through the file engine: the labels, the refusals of pane transfers, and the
// conflict questions of one or several transfers shown one at a time in their dialog,
// driven by element ids and keys.
#include "app/files/transfers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/files/conflicts.h"
#include "app/files/files_record.h"
#include "app/files/job_endings.h"
#include "app/files/tests/job_test_host.h"
#include "app/files/undo/undo_redo.h"
#include "app/places/pins.h"
#include "app/scan/navigation.h"
#include "app/settings/keybindings.h"
#include "app/tests/window_fixture.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/state.h"
#include "core/log.h"
#include "fs/partial_owner.h"
#include "uikit/frame/frame.h"
#include "uikit/tests/support/fixed_text_system.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
using app::testing::write_file;
using fs::ConflictChoice;
using testing::eventually;
using window::ConflictPrompt;
using window::QuillonWindow;

// Reads the bytes in binary mode until the stream ends. A file that can't be opened gives an empty
// string, just as an empty file does, so the tests below write and expect texts that aren't empty.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One source is named by its last path part and several are counted, so three paths give "3
// items". The place is the destination's last part too. A duplicate stays in its folder, so its
// label names no place.
TEST(TransferLabel, NamesTheItemOrTheCountAndThePlace) {
    const settings::CopyCatalog& catalog = testing::catalog();
    struct Case {
        TransferOp op;
        std::vector<stdfs::path> sources;
        stdfs::path destination;
        std::string label;
    };
    // The paths in this table don't exist. The label is made from their text alone, so the cases
    // need no temp folder.
    const std::vector<stdfs::path> three{"/w/a", "/w/b", "/w/c"};
    // Two destinations have no plain last part: "/home/u/Docs/" ends in a slash and must still
    // read "Docs", and "/" has no name and is shown as it is.
    for (const Case& c : {
             Case{TransferOp::copy, {"/w/report.pdf"}, "/home/u/Docs", "Copying report.pdf to Docs"},
             Case{TransferOp::copy, three, "/home/u/Docs/", "Copying 3 items to Docs"},
             Case{TransferOp::move, {"/w/report.pdf"}, "/home/u/Docs", "Moving report.pdf to Docs"},
             Case{TransferOp::move, three, "/home/u/Docs", "Moving 3 items to Docs"},
             Case{TransferOp::duplicate, {"/w/report.pdf"}, "/w", "Duplicating report.pdf"},
             Case{TransferOp::duplicate, three, "/w", "Duplicating 3 items"},
             Case{TransferOp::copy, {"/etc"}, "/", "Copying etc to /"},
         }) {
        EXPECT_EQ(transfer_label(catalog, c.op, c.sources, c.destination), c.label);
    }
}

TEST(ItemsEchoText, NamesOneItemOrCountsMany) {
    // The expected lines are filled from the same catalog, so rewording a text there doesn't break
    // this test. What is checked is which of the two keys is taken and what fills its placeholder.
    const settings::CopyCatalog& catalog = testing::catalog();
    EXPECT_EQ(items_echo_text(catalog, "copied_one", "copied_many", 1, "/w/a.txt"),
              settings::fill_placeholder(settings::copy_text(catalog, "echo", "copied_one"), "{item}", "a.txt"));
    // With a count of 4 the line takes the second key and the number. The path is passed along too
    // but doesn't appear in it.
    EXPECT_EQ(items_echo_text(catalog, "copied_one", "copied_many", 4, "/w/a.txt"),
              settings::fill_placeholder(settings::copy_text(catalog, "echo", "copied_many"), "{count}", "4"));
}

TEST(ExportBody, KeepsBothItemsWhereANameIsTakenWithoutAsking) {
    app::testing::TempDir dir;
    write_file(dir.path() / "src" / "notes.txt", "new");
    write_file(dir.path() / "dst" / "notes.txt", "old");
    auto progress = std::make_shared<fs::JobProgress>();
    auto control = std::make_shared<fs::JobControl>();
    // The job's body is called directly on the test's thread, with no window that could show a
    // question. The taken name is settled by renaming the arriving file: notes.txt becomes "notes
    // copy.txt", with the word before the extension.
    const fs::TransferOutcome outcome =
        export_job_thread({dir.path() / "src" / "notes.txt"}, dir.path() / "dst", progress, control);
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(read_text(dir.path() / "dst" / "notes.txt"), "old");
    EXPECT_EQ(read_text(dir.path() / "dst" / "notes copy.txt"), "new");
}

// A real window stands open on `src()`, with `docs()` as the usual destination. Tests change the
// window through `act`, read it through `w()`, and use `wait_for` for what job workers deliver
// later. Clicks and keys go in through the test platform, so they take the same way as a user's.
class Transfers : public app::testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The state file and both folders are written before the window opens, so it finds them
        // from its first read.
        write_file(state_file(), "tour = \"done\"\n");
        t.app().set_text_system(std::make_shared<uikit::testing::FixedTextSystem>());
        stdfs::create_directories(docs());
        stdfs::create_directories(src());
        main = open(src());
        // `main` names the window, while this handle names the root object inside it. `w()` needs
        // the second to read the state without an update.
        handle = *uikit::AnyWindowHandle(main.id()).root<QuillonWindow>(t.app());
    }
    void TearDown() override {
        // Questions still open are dropped with the window, which stops their workers.
        WindowFixture::TearDown();
    }

    stdfs::path src() const { return work() / "src"; }
    stdfs::path docs() const { return work() / "Docs"; }

    // Runs `fn` inside an update of the window, then lets the loop run until nothing is left to
    // do. Effects that the loop would change again, such as a job's short stay in a list, must be
    // read inside `fn`, since they may be over when `act` returns.
    template <typename F>
    void act(F&& fn) {
        (void)main.update(t.app(), [&](QuillonWindow& w, uikit::Window& window, uikit::Ctx<QuillonWindow>& cx) {
            // The two flags taken after this call are dropped on purpose: the notify below comes
            // whether or not `fn` asked for a redraw.
            fn(w, window);
            (void)w.take_redraw();
            (void)w.take_jobs_changed();
            cx.notify();
        });
        // Runs what `fn` queued. Work on other threads may still be going on after this, which is
        // why file results are awaited with `wait_for`.
        t.run_until_parked();
    }
    // Reads the state afresh at each call. Take values from it again after an `act`, a click or a
    // key rather than keeping a reference across them.
    const QuillonWindow& w() { return t.app().read(handle); }

    // Runs the loop until `done` holds, with a safety net for a hang.
    [[nodiscard]] bool wait_for(const std::function<bool()>& done) {
        // The loop runs before each check, because what a worker sends reaches the window only
        // when the loop handles it. The result is false when the time runs out, so callers assert
        // on it.
        return eventually([&] {
            t.run_until_parked();
            return done();
        });
    }
    // Null when no dialog is open and also when the open one is of another kind. The pointer leads
    // into the live modal, which an answer replaces, so tests call this again after each step.
    const ConflictPrompt* prompt() { return w().modal->get<ConflictPrompt>(); }
    // The jobs panel's row of a finished job.
    const JobOutcome* outcome_of(std::uint64_t id) {
        // Takes the first outcome with the id. Tests that end several made-up jobs under one id
        // read the newest from the back of the list instead.
        for (const JobOutcome& outcome : w().jobs->lists.outcomes)
            if (outcome.id == id) return &outcome;
        return nullptr;
    }
    // Waits until a question about `existing` is on screen.
    void wait_question(const stdfs::path& existing) {
        // Checks the path of the existing item, so a question about another item doesn't count. A
        // failed assert leaves this helper, not the test that called it; the failure is still
        // recorded.
        ASSERT_TRUE(wait_for([&] { return prompt() && prompt()->request.existing == existing; }))
            << "no question about " << existing;
    }
    // A transfer that waits for an answer stays in the running list, so questions must be answered
    // or stopped before this is called, or it runs into the time limit.
    bool all_jobs_done() {
        return wait_for([&] { return w().jobs->lists.running.empty() && w().jobs->lists.waiting.empty(); });
    }
    std::uint64_t start(TransferOp op, std::vector<stdfs::path> sources, stdfs::path destination,
                        std::vector<stdfs::path> gone = {}) {
        std::uint64_t id = 0;
        act([&](QuillonWindow& w, uikit::Window&) {
            // The id is read before the start, as starting a job uses up the next id. Both happen
            // in one update, so no other job can take the number between them.
            id = w.jobs->next_job_id;
            // `gone` carries items already found missing when the transfer was asked for. They
            // aren't among the sources, yet they count as problems at the end.
            start_transfer(app::window::hosts::files_host(w).ref(), op, std::move(sources), std::move(destination),
                           std::move(gone));
        });
        return id;
    }
    // Answers without the buttons, for tests that aren't about clicking. The serial is that of the
    // dialog open at this moment, so a question must be on screen.
    void answer(ConflictChoice choice) {
        act([&](QuillonWindow& w, uikit::Window&) {
            answer_conflict(app::window::hosts::files_host(w).ref(), w.modal->serial(), choice);
        });
    }

    // Asks for a new frame and runs the loop so that it is drawn. Drawing also has an effect the
    // tests rely on: a question held back by a dialog closed with Escape opens on the next frame.
    const uikit::Frame& frame() {
        uikit::Window* window = t.app().window(main.id());
        window->request_frame();
        t.run_until_parked();
        return window->frame();
    }
    // Draws a new frame at each call, so elements are looked up as they are now. Null means that
    // the id isn't in that frame.
    const uikit::FoundElement* find(std::string_view id) { return frame().find(uikit::ElementId(id)); }
    void click(std::string_view id) {
        const uikit::FoundElement* element = find(id);
        ASSERT_NE(element, nullptr) << id;
        // The press and the release both go to the middle of the element, and the loop doesn't run
        // between them, so nothing can take the element's place in the middle of a click.
        const auto b = element->bounds;
        const uikit::Point<float> at{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
        t.platform().input(main.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
        t.platform().input(main.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
        t.run_until_parked();
    }
    void press(std::string key) {
        // Goes in through the platform, so the window decides what the key means for the dialog
        // that is open. Only the key going down is sent.
        t.platform().input(main.id(), uikit::KeyDownEvent{std::move(key), {}, std::nullopt, false});
        t.run_until_parked();
    }
    // The ids of the dialog's buttons, left to right.
    std::vector<std::string> buttons() {
        // Pairs sort by their first part, the left edge, so the result follows the layout and not
        // the order of the ids in the loop. A button that isn't drawn is left out, which is how a
        // missing "merge" shows.
        std::vector<std::pair<float, std::string>> found;
        for (const char* id : {"stop", "replace", "skip", "merge", "keep-both"})
            if (const uikit::FoundElement* e = find(id)) found.emplace_back(e->bounds.origin.x, id);
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [x, id] : found) out.push_back(id);
        return out;
    }
    // The dialog's title, which names it.
    std::string dialog_title() {
        const uikit::FoundElement* e = find("conflict-dialog");
        // Empty when no conflict dialog is drawn, so comparing with a title fails cleanly instead
        // of reading through null.
        return e ? e->accessible_name : std::string();
    }

    window::MainWindowHandle main;
    uikit::Handle<QuillonWindow> handle;
    // Lives as long as the test and catches lines down to Debug, which lets the trash test look
    // for the failures it logs.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// ---- Pane transfers.

TEST_F(Transfers, PaneTransfersAreRefusedWithTheirReasons) {
    act([](QuillonWindow& w, uikit::Window&) {
        // With a single pane there is nowhere to copy to. The line tells which keys split the
        // window and takes them from the bindings in force, as the next steps show.
        transfer_across(app::window::hosts::files_host(w).ref(), TransferOp::copy);
    });
    EXPECT_EQ(w().echo(), "Only one panel. Split with Ctrl+Alt+S to copy across");
    act([](QuillonWindow& w, uikit::Window&) {
        // "cmd-shift-k" in the bindings is shown as "Ctrl+Shift+K". Had the hint been a fixed
        // text, it would still name Ctrl+Alt+S here.
        w.bindings = settings::effective_bindings({{"toggle_split", {"cmd-shift-k"}}});
    });
    act([](QuillonWindow& w, uikit::Window&) {
        transfer_across(app::window::hosts::files_host(w).ref(), TransferOp::move);
    });
    EXPECT_EQ(w().echo(), "Only one panel. Split with Ctrl+Shift+K to copy across");
    // An action with an empty list of keys has no shortcut to name, so the next line must do
    // without the hint.
    act([](QuillonWindow& w, uikit::Window&) { w.bindings = settings::effective_bindings({{"toggle_split", {}}}); });
    act([](QuillonWindow& w, uikit::Window&) {
        transfer_to_other_pane(app::window::hosts::files_host(w).ref(), 1, TransferOp::copy);
    });
    EXPECT_EQ(w().echo(), "Only one panel");

    // Two panes on the same folder; the right one focused.
    act([&](QuillonWindow& w, uikit::Window&) {
        // With one pane this opens a second and moves the focus to it, which the two asserts below
        // make sure of before pane numbers are used.
        browse::open_in_other_pane(app::window::hosts::browse_host(w).ref(), src());
    });
    ASSERT_EQ(w().panes.size(), 2u);
    ASSERT_EQ(w().focused_pane, 1u);
    act([](QuillonWindow& w, uikit::Window&) {
        // The number is the pane that should receive the items. Pane 1 has the focus, so source
        // and target are the same pane, and the reason differs from that of two panes on one
        // folder, tested next.
        transfer_to_other_pane(app::window::hosts::files_host(w).ref(), 1, TransferOp::copy);
    });
    EXPECT_EQ(w().echo(), "Already in this panel. Use the other one");
    act([](QuillonWindow& w, uikit::Window&) {
        transfer_across(app::window::hosts::files_host(w).ref(), TransferOp::copy);
    });
    EXPECT_EQ(w().echo(), "Both panels show this folder. Open another in one of them");

    // The left pane shows Recents, then search results over subfolders.
    const std::uint64_t left = w().panes[0].tabs[w().panes[0].active];
    // An entry here is enough to make the tab count as a virtual view, which has no folder that
    // could take the items.
    act([&](QuillonWindow& w, uikit::Window&) { w.browse->virtual_views[left] = browse::VirtualView{}; });
    act([](QuillonWindow& w, uikit::Window&) {
        transfer_to_other_pane(app::window::hosts::files_host(w).ref(), 0, TransferOp::move);
    });
    EXPECT_EQ(w().echo(), "The other panel shows no folder. Open one there first");
    act([&](QuillonWindow& w, uikit::Window&) {
        // The virtual view has to go first, or it alone would explain the refusal. A query over
        // subfolders lists items of many folders, so it gives no single destination either.
        w.browse->virtual_views.erase(left);
        w.settings.search_scope = settings::SearchScope::subfolders;
        (void)scan::update_tab(w, left, [](scan::TabHost& host) { host.tab.query = "report"; });
    });
    // The next refusal has the same words as the last one. Without clearing the line, the old text
    // would pass for the new.
    act([](QuillonWindow& w, uikit::Window&) { w.status_message.clear(); });
    act([](QuillonWindow& w, uikit::Window&) {
        transfer_to_other_pane(app::window::hosts::files_host(w).ref(), 0, TransferOp::copy);
    });
    EXPECT_EQ(w().echo(), "The other panel shows no folder. Open one there first");
    // Both lists are looked at after all the refusals, so a job started by one of them and left
    // waiting or running would show.
    EXPECT_TRUE(w().jobs->lists.waiting.empty());
    EXPECT_TRUE(w().jobs->lists.running.empty());
}

TEST_F(Transfers, NothingSelectedStartsNothingAndASelectionGoesToTheOtherPanesFolder) {
    write_file(src() / "report.pdf", "pdf");
    act([&](QuillonWindow& w, uikit::Window&) {
        // The file was written after the window had opened on the folder, so the list is read
        // again to have an entry to select.
        scan::rescan_folder(w);
        browse::open_in_other_pane(app::window::hosts::browse_host(w).ref(), docs());
        // Opening the other pane moved the focus there. Switching back makes `src` the source and
        // the Docs pane the target.
        browse::switch_pane(app::window::hosts::browse_host(w).ref());
    });
    ASSERT_EQ(w().focused_pane, 0u);
    ASSERT_TRUE(wait_for([&] { return w().tab.model.find_entry("report.pdf") != nullptr; }));
    act([](QuillonWindow& w, uikit::Window&) {
        w.status_message.clear();
        // Nothing is selected yet, so both calls must end without a job and without a line. The
        // status was cleared just before, so an empty echo proves that neither wrote one.
        duplicate_selection(app::window::hosts::files_host(w).ref());
        transfer_across(app::window::hosts::files_host(w).ref(), TransferOp::copy);
    });
    EXPECT_TRUE(w().echo().empty());
    EXPECT_TRUE(w().jobs->lists.waiting.empty());
    EXPECT_TRUE(w().jobs->lists.running.empty());

    // Read before the loop runs again: a copy this small may already be over after it.
    std::vector<std::string> started;
    act([&](QuillonWindow& w, uikit::Window&) {
        w.tab.model.select_only("report.pdf");
        transfer_across(app::window::hosts::files_host(w).ref(), TransferOp::copy);
        // The new job may be in either list, depending on whether it had to wait, so labels are
        // gathered from both.
        for (const auto* list : {&w.jobs->lists.waiting, &w.jobs->lists.running})
            for (const JobEntry& job : *list) started.push_back(job.label);
    });
    EXPECT_EQ(started, std::vector<std::string>{"Copying report.pdf to Docs"});
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(read_text(docs() / "report.pdf"), "pdf");

    // Duplicate puts the copy beside the item.
    act([](QuillonWindow& w, uikit::Window&) { duplicate_selection(app::window::hosts::files_host(w).ref()); });
    ASSERT_TRUE(all_jobs_done());
    // The source is still selected in the left pane, and duplicate uses that selection. The taken
    // name report.pdf gives "report copy.pdf".
    EXPECT_EQ(read_text(src() / "report copy.pdf"), "pdf");
}

// ---- Endings.

TEST_F(Transfers, ACopyOfThreeIsPastedSelectedAndUndoableAsCreatedItems) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(src() / name, name);
    act([](QuillonWindow& w, uikit::Window&) { scan::rescan_folder(w); });
    // Waits for the scan to end as well as for the last name, so that no late listing changes the
    // tab while the copy is checked.
    ASSERT_TRUE(wait_for([&] { return w().tab.model.has_entry("c.txt") && !w().tab.scanning; }));
    const std::uint64_t id = start(TransferOp::copy, {src() / "a.txt", src() / "b.txt", src() / "c.txt"}, docs());
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(w().echo(), "Pasted 3 items");
    ASSERT_TRUE(outcome_of(id));
    EXPECT_TRUE(outcome_of(id)->problems.empty());
    ASSERT_TRUE(w().files->undo_history.undo_top);
    // A copy is undone by taking the new items away, so the step keeps the paths at the
    // destination, in the order of the sources, and not where they came from.
    const auto* created = std::get_if<undo::CreatedItems>(&w().files->undo_history.undo_top->kind);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->paths, (std::vector<stdfs::path>{docs() / "a.txt", docs() / "b.txt", docs() / "c.txt"}));
    EXPECT_EQ(w().files->undo_history.undo_top_label, "Pasted 3 items");
    // The tab the paste came from shows no docs: it selects nothing, least of all the
    // originals of the same names.
    EXPECT_TRUE(w().tab.search.pending_select.empty());
    EXPECT_TRUE(w().tab.model.selection().empty());
}

TEST_F(Transfers, AMoveEmptiesTheClipboardAndIsUndoneBackIntoPlace) {
    write_file(src() / "report.pdf", "pdf");
    write_file(src() / "kept.txt", "k");
    act([&](QuillonWindow& w, uikit::Window&) {
        // The second value marks the items as cut rather than copied. Only such a clipboard is
        // used up by pasting it.
        w.browse->row_data.clipboard = browse::ClipboardItems{{src() / "report.pdf"}, true};
        // One of the two entries isn't moved, so the check below tells apart dropping the moved
        // entry from emptying the whole list.
        w.files->copy_list.items = {src() / "report.pdf", src() / "kept.txt"};
    });
    start(TransferOp::move, {src() / "report.pdf"}, docs());
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(w().echo(), "Moved report.pdf");
    // The copy list drops the entry that moved away.
    ASSERT_TRUE(wait_for([&] { return w().files->copy_list.items == std::vector<stdfs::path>{src() / "kept.txt"}; }));
    EXPECT_FALSE(w().browse->row_data.clipboard) << "a cut pasted whole leaves nothing to paste again";
    ASSERT_TRUE(w().files->undo_history.undo_top);
    // A move needs the other kind of step: undoing it has to bring the item back, not remove it as
    // with a copy.
    ASSERT_TRUE(std::holds_alternative<undo::MovedItems>(w().files->undo_history.undo_top->kind));

    act([](QuillonWindow& w, uikit::Window&) { undo::undo_last(app::window::hosts::files_host(w).ref()); });
    // Undo also works on files away from the window, so its line is awaited. The files are checked
    // after that, when the move back is over.
    ASSERT_TRUE(wait_for([&] { return w().echo() == "Undone: Moved report.pdf"; })) << w().echo();
    EXPECT_EQ(read_text(src() / "report.pdf"), "pdf");
    EXPECT_FALSE(stdfs::exists(docs() / "report.pdf"));
}

TEST_F(Transfers, SkippedAndGoneItemsAreCountedAndKeptAsProblems) {
    write_file(src() / "a.txt", "new a");
    write_file(src() / "b.txt", "b");
    write_file(docs() / "a.txt", "old a");
    act([&](QuillonWindow& w, uikit::Window&) {
        w.browse->row_data.clipboard = browse::ClipboardItems{{src() / "a.txt", src() / "b.txt"}, true};
    });
    // Three items in all: b.txt goes through, a.txt meets a taken name and is skipped, and
    // missing.txt was gone from the start. That makes the line's "1 done, 2 skipped".
    const std::uint64_t id =
        start(TransferOp::move, {src() / "a.txt", src() / "b.txt"}, docs(), {src() / "missing.txt"});
    wait_question(docs() / "a.txt");
    answer(ConflictChoice::Skip);
    ASSERT_TRUE(all_jobs_done());
    // The line names the first problem's reason.
    EXPECT_EQ(w().echo(), "1 done, 2 skipped: Moved or deleted since it was copied");
    ASSERT_TRUE(outcome_of(id));
    const std::vector<Problem>& problems = outcome_of(id)->problems;
    // Gone items come before skipped ones in the list, and the line quotes the first entry. That
    // is why it gives the reason of missing.txt although a.txt was the one asked about.
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].path, src() / "missing.txt");
    EXPECT_EQ(problems[0].reason, "Moved or deleted since it was copied");
    EXPECT_EQ(problems[1].path, src() / "a.txt");
    EXPECT_EQ(problems[1].reason, "The name is taken there, so this item was left out");
    // a.txt is still in its old place, so the cut can be pasted again.
    EXPECT_TRUE(w().browse->row_data.clipboard) << "a partial cut stays on the clipboard";
}

TEST_F(Transfers, NothingPastedOrAMoveIntoItsOwnFolderRecordsNoStep) {
    write_file(src() / "a.txt", "a");
    write_file(docs() / "a.txt", "old");
    start(TransferOp::copy, {src() / "a.txt"}, docs());
    wait_question(docs() / "a.txt");
    answer(ConflictChoice::Skip);
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(w().echo(), "Nothing was pasted: The name is taken there, so this item was left out");
    EXPECT_FALSE(w().files->undo_history.undo_top);

    // Moving an item into the folder it is in already asks nothing and moves nothing. That is no
    // failure, so the line counts 0 items and there is still nothing to undo.
    start(TransferOp::move, {src() / "a.txt"}, src());
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(w().echo(), "Moved 0 items");
    EXPECT_FALSE(w().files->undo_history.undo_top);
}

TEST_F(Transfers, NothingPastedSaysWhyInTheWordsOfTheFirstProblem) {
    struct Case {
        std::vector<Problem> problems;
        std::vector<stdfs::path> gone;
        std::vector<stdfs::path> skipped;
        std::string line;
    };
    const stdfs::path item = src() / "big.iso";
    // The cases fix the order of reasons: problems the engine reported come first, then gone
    // items, then skipped ones. The first case has both a problem and a skipped item and names the
    // problem; the fifth has a gone and a skipped item and names the gone one.
    for (const Case& c : {
             Case{{{docs(), "needs 2147 MB but only 314 MB are free there"}},
                  {},
                  {item},
                  "Nothing was pasted: needs 2147 MB but only 314 MB are free there"},
             Case{{{item, "Permission denied (os error 13)"}, {src() / "b", "the name is taken"}},
                  {},
                  {},
                  "Nothing was pasted: Permission denied (os error 13)"},
             Case{{{item,
                    "1 item could not be copied, so the original was kept: No space left on device (os "
                    "error 28)"}},
                  {},
                  {},
                  "Nothing was pasted: 1 item could not be copied, so the original was kept: No space left on "
                  "device (os error 28)"},
             Case{{{docs(), "No such device (os error 19)"}},
                  {},
                  {},
                  "Nothing was pasted: No such device (os error 19)"},
             Case{{}, {item}, {src() / "b"}, "Nothing was pasted: Moved or deleted since it was copied"},
             Case{{}, {}, {item}, "Nothing was pasted: The name is taken there, so this item was left out"},
         }) {
        // A move that moved nothing says so in its own word.
        for (const TransferOp kind : {TransferOp::copy, TransferOp::move}) {
            const std::string pasted = "Nothing was pasted";
            // Swaps the opening words and keeps the rest. "Nothing was pasted" has 18 characters,
            // so the part from the colon on is reused for the move.
            const std::string line =
                kind == TransferOp::move ? "Nothing was moved" + c.line.substr(pasted.size()) : c.line;
            // The result is made by hand and no job runs, so errors such as a full disk can be
            // tested without causing them.
            TransferResult result;
            result.kind = kind;
            result.problems = c.problems;
            result.gone = c.gone;
            result.skipped = c.skipped;
            result.destination = docs();
            result.job_id = 91;
            act([&](QuillonWindow& w, uikit::Window&) {
                paste_result(app::window::hosts::files_host(w).ref(), std::move(result));
            });
            EXPECT_EQ(w().echo(), line);
            // The Jobs list keeps every reason, the one the line names first.
            ASSERT_TRUE(outcome_of(91)) << line;
            // Each round ends under id 91 again, so the list holds several outcomes with it. The
            // last one belongs to this round.
            const std::vector<Problem>& logged = w().jobs->lists.outcomes.back().problems;
            // No reason may be lost in favour of the one shown. In the fifth case there are 0
            // problems, 1 gone and 1 skipped item, so 2 entries are kept.
            EXPECT_EQ(logged.size(), c.problems.size() + c.gone.size() + c.skipped.size()) << line;
            EXPECT_EQ(w().jobs->lists.outcomes.back().label, line);
        }
    }
}

TEST_F(Transfers, AWindowSweepsTheUnfinishedCopiesADeadRunLeftInItsFolders) {
    const stdfs::path dead = docs() / ".photos.quillon-partial";
    // Has the same ending as the dead run's folder but no claim beside it. The name alone mustn't
    // be enough to delete something, so this file has to survive.
    const stdfs::path unmarked = docs() / ".notes.txt.quillon-partial";
    write_file(dead / "a.jpg", "half");
    write_file(unmarked, "the user's own");
    struct stat made {};
    // The claim is written together with the folder's own file status, so the status is read after
    // the folder is made and before the claim.
    ASSERT_EQ(::lstat(dead.c_str(), &made), 0);
    // Using the live process id leaves the boot as the telling difference. A check of the process
    // id alone would take the dead run for a running one and keep its folder.
    const std::optional<fs::PartialOwner> self = fs::PartialOwner::current();
    ASSERT_TRUE(self);
    // The same process id in another boot: a run that ended abruptly before a restart.
    ASSERT_TRUE(fs::write_partial_owner(dead, made, {"00000000-0000-0000-0000-000000000000", self->pid, 1}));

    // Opening a window on the folder is what starts the sweep. The fixture's own window shows
    // `src`, so it doesn't look in here.
    [[maybe_unused]] const auto docs_window = open(docs());
    // The claim goes last, after the partial: its going is the sweep's end.
    ASSERT_TRUE(eventually([&] {
        t.run_until_parked();
        return !stdfs::exists(fs::owner_file_for(dead));
    })) << "the dead run's claim stayed";
    EXPECT_FALSE(stdfs::exists(dead));
    EXPECT_EQ(read_text(unmarked), "the user's own");
}

TEST_F(Transfers, TheOutcomeLandsInTheTabShowingTheDestinationWhichIsReadAgain) {
    write_file(src() / "a.txt", "a");
    std::uint64_t origin = 0;
    std::uint64_t docs_tab = 0;
    act([&](QuillonWindow& w, uikit::Window&) {
        // `w.tab` is the tab in front, and opening a new one changes it. So one id is read before
        // that and the other after, and then the first tab is brought back.
        origin = w.tab.id;
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), docs());
        docs_tab = w.tab.id;
        browse::activate_tab(app::window::hosts::browse_host(w).ref(), origin);
    });
    ASSERT_NE(origin, docs_tab);
    start(TransferOp::copy, {src() / "a.txt"}, docs());
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(w().tab.id, origin);
    // The tab that started the copy shows `src`, where an a.txt exists too. Selecting by name
    // there would mark the original instead of the copy.
    EXPECT_TRUE(w().tab.search.pending_select.empty());
    // The docs tab, stored, took the selection and is listed again with the copy in it.
    act([&](QuillonWindow& w, uikit::Window&) {
        browse::activate_tab(app::window::hosts::browse_host(w).ref(), docs_tab);
    });
    // The entry and the selection are awaited one after the other: an item can't be selected
    // before the list has it.
    ASSERT_TRUE(wait_for([&] { return w().tab.model.find_entry("a.txt") != nullptr; }));
    ASSERT_TRUE(wait_for([&] { return w().tab.model.selection().contains("a.txt"); }));
}

TEST_F(Transfers, AClosedOriginTabWithNoTabOnTheDestinationEndsSilently) {
    write_file(src() / "a.txt", "a");
    write_file(docs() / "a.txt", "old");
    const std::uint64_t id = start(TransferOp::copy, {src() / "a.txt"}, docs());
    // The open question holds the transfer still, so the tab can be closed while the job is surely
    // not over.
    wait_question(docs() / "a.txt");
    act([&](QuillonWindow& w, uikit::Window&) {
        const std::uint64_t origin = w.tab.id;
        // The new tab opens first so that the window still has one when the origin closes. It
        // shows the parent folder and not Docs, so no tab is left to take the outcome.
        browse::open_in_new_tab(app::window::hosts::browse_host(w).ref(), work());
        (void)browse::close_tab(app::window::hosts::browse_host(w).ref(), origin);
        // Stands in for an earlier line. If the transfer's end wrote one of its own, this text
        // would be gone.
        w.status_message = "before";
    });
    answer(ConflictChoice::KeepBoth);
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(w().echo(), "before");
    EXPECT_FALSE(outcome_of(id));
    EXPECT_FALSE(w().files->undo_history.undo_top);
    // Silence concerns the window only: the copy itself is carried out, under a new name as
    // answered, with no entry in the Jobs list and no undo step.
    EXPECT_TRUE(stdfs::exists(docs() / "a copy.txt"));
}

TEST_F(Transfers, AnExportEndsWithItsCountsItsProblemsAndAnUndoStepOfTheFolder) {
    struct Case {
        std::size_t copied;
        std::size_t gone;
        bool stopped;
        std::string line;
        bool folder_stays;
    };
    // In the first case 8 copied and 2 gone give both numbers. With 0 copied the export counts as
    // failed and the empty folder is removed, and a stop with 2 copied keeps what is there.
    for (const Case& c : {
             Case{8, 2, false, "Exported 8 to Export. 2 could not be copied", true},
             Case{3, 0, false, "Exported 3 items to Export", true},
             Case{0, 2, false, "Couldn’t export the workspace", false},
             Case{2, 0, true, "Stopped. 2 items were exported", true},
         }) {
        const stdfs::path destination = work() / "Export";
        stdfs::create_directories(destination);
        ExportResult result{destination, {}, {}};
        for (std::size_t i = 0; i < c.copied; ++i) {
            const stdfs::path copy = destination / ("f" + std::to_string(i));
            write_file(copy, "x");
            // The pairs are source and copy. The sources are never made, since the ending works
            // from this report; the copies are real, so the folder isn't empty when it should
            // stay.
            result.report.done.emplace_back(src() / ("f" + std::to_string(i)), copy);
        }
        for (std::size_t i = 0; i < c.gone; ++i) result.gone.push_back(src() / ("gone" + std::to_string(i)));
        result.report.stopped = c.stopped;
        act([&](QuillonWindow& w, uikit::Window&) {
            // Cleared in each round, or the step of an earlier case would still be there in the
            // case that must record none.
            w.files->undo_history = {};
            export_done(app::window::hosts::files_host(w).ref(), 77, std::move(result));
        });
        EXPECT_EQ(w().echo(), c.line);
        ASSERT_TRUE(outcome_of(77)) << c.line;
        EXPECT_EQ(w().jobs->lists.outcomes.back().problems.size(), c.gone) << c.line;
        if (c.gone) {
            EXPECT_EQ(w().jobs->lists.outcomes.back().problems.front().reason, "Moved or deleted since it was copied");
        }
        EXPECT_EQ(w().files->undo_history.undo_top.has_value(), c.copied > 0) << c.line;
        if (c.copied) {
            // The step holds the export folder itself and not the files in it, so one undo takes
            // the whole export away.
            EXPECT_EQ(std::get<undo::CreatedItems>(w().files->undo_history.undo_top->kind).paths,
                      std::vector<stdfs::path>{destination});
        }
        EXPECT_EQ(stdfs::exists(destination), c.folder_stays) << c.line;
        stdfs::remove_all(destination);
    }
}

// The outcome of one trashed item: moved to `trashed`, or failed with the error number.
fs::TrashOutcome trashed_into(std::string name, const stdfs::path& trashed) {
    // Puts in the place where the item landed, which is the part of the record the tests below
    // read back from the undo step.
    return {std::move(name), fs::TrashRecord{trashed, {}, {}}};
}
fs::TrashOutcome not_trashed(std::string name, int error_number) {
    // Builds the error from an errno value, so cases can tell a refused permission from a name
    // that is too long without causing either on disk.
    return {std::move(name), std::unexpected(SystemError::from_errno(error_number))};
}

TEST_F(Transfers, ATrashJobWithOneFailureMovesTwoKeepsOneProblemAndIsUndoable) {
    const stdfs::path trash = work() / "home-trash" / "files";
    const stdfs::path other = work() / "drive" / ".Trash-0" / "files";
    act([&](QuillonWindow& w, uikit::Window&) {
        // The ending is called with a made-up result, and none of these files exist. Both
        // successes went to the same folder outside the home trash, so that folder has to be noted
        // once and not twice.
        TrashJobResult result{src(),
                              {trashed_into("a.txt", other / "a.txt"), not_trashed("b.txt", EACCES),
                               trashed_into("c.txt", other / "c.txt")},
                              w.tab.id,
                              false};
        trash_job_done(app::window::hosts::files_host(w).ref(), 40, std::move(result));
        // Set at once; the status read that follows finds this test's trash folders empty
        // and lets them go again.
        EXPECT_TRUE(w.files->trash.has_items);
        // The other drive's trash is kept once, however many items went there.
        EXPECT_EQ(w.files->trash.extra_folders, std::vector<stdfs::path>{other});
    });
    EXPECT_EQ(w().echo(), "Moved 2 items, 1 failed");
    ASSERT_TRUE(outcome_of(40));
    ASSERT_EQ(outcome_of(40)->problems.size(), 1u);
    EXPECT_EQ(outcome_of(40)->problems.front().path, src() / "b.txt");
    // The window shows counts, while the log names the failed path. Both the line for the item and
    // the one with the totals are looked for.
    EXPECT_TRUE(logs.contains("trash " + (src() / "b.txt").string() + ": ", "quillon::dialog_actions"));
    EXPECT_TRUE(logs.contains("trash_selection: moved 2, failed 1", "quillon::dialog_actions"));
    ASSERT_TRUE(w().files->undo_history.undo_top);
    const auto& pairs = std::get<undo::MovedItems>(w().files->undo_history.undo_top->kind).pairs;
    ASSERT_EQ(pairs.size(), 2u);
    // Failed items leave no pair, so the second pair is c.txt and not b.txt. Each pair holds the
    // old place first and the place in the trash second, as undo needs both.
    EXPECT_EQ(pairs[1], (std::pair<stdfs::path, stdfs::path>{src() / "c.txt", other / "c.txt"}));
}

// The pins are checked again when a trash job ends: a pinned folder that went to the
// trash shows as gone and leaves the dock menu's folders at once.
TEST_F(Transfers, ATrashedPinnedFolderCountsAsGoneOnceTheJobEnds) {
    stdfs::create_directories(src() / "pinned");
    act([&](QuillonWindow&, uikit::Window&) {
        // Pinned while the folder exists, so the store first counts it as present. It is removed
        // by hand afterwards and no trash job runs; only the job's ending is called, which must
        // cause the new check.
        places::pin_store().set({places::Pin{src() / "pinned", std::nullopt}});
    });
    stdfs::remove(src() / "pinned");
    act([&](QuillonWindow& w, uikit::Window&) {
        trash_job_done(app::window::hosts::files_host(w).ref(), 41,
                       TrashJobResult{src(), {trashed_into("pinned", work() / "trash" / "pinned")}, w.tab.id, false});
    });
    ASSERT_TRUE(wait_for([&] { return places::holds_path(places::pin_store().gone_pins(), src() / "pinned"); }));
    EXPECT_FALSE(places::holds_path(places::pin_store().pinned_folders(), src() / "pinned"));
    // The store isn't part of the window and isn't taken down with it, so the pins are emptied for
    // the tests that follow.
    places::pin_store().set({});
}

TEST_F(Transfers, TrashJobEndingsWordTheirLine) {
    struct Case {
        std::vector<fs::TrashOutcome> items;
        bool stopped;
        std::vector<std::string> keys;
        std::string line;
    };
    const stdfs::path t = work() / "t";
    // The second and third cases differ only in the key for deleting at once: with one bound the
    // line offers it, without one the hint is left out. A stop before the first item still gives a
    // count, which is 0.
    const std::vector<Case> cases{
        {{trashed_into("a", t / "a"), trashed_into("b", t / "b")},
         false,
         {"cmd-alt-backspace"},
         "Moved 2 items to Trash"},
        {{not_trashed("a", EACCES)},
         false,
         {"cmd-alt-backspace"},
         "Could not move to Trash — nothing was deleted. Ctrl+Alt+Backspace deletes immediately"},
        {{not_trashed("a", EACCES)}, false, {}, "Could not move to Trash — nothing was deleted"},
        {{}, true, {"cmd-alt-backspace"}, "Stopped. Moved 0 items to Trash"},
    };
    for (const Case& c : cases) {
        act([&](QuillonWindow& w, uikit::Window&) {
            w.bindings = settings::effective_bindings({{"delete_immediately", c.keys}});
            // The step and the trash mark are reset so that each case shows what its own ending
            // sets.
            w.files->undo_history = {};
            w.files->trash.has_items = false;
            trash_job_done(app::window::hosts::files_host(w).ref(), 41,
                           TrashJobResult{src(), c.items, w.tab.id, c.stopped});
            // Read inside the update, because a later look at the real trash folders may change
            // the mark again. The line stands for the one case where something was trashed.
            EXPECT_EQ(w.files->trash.has_items, c.line == "Moved 2 items to Trash") << c.line;
        });
        EXPECT_EQ(w().echo(), c.line);
        EXPECT_EQ(w().files->undo_history.undo_top.has_value(), c.line == "Moved 2 items to Trash") << c.line;
    }
}

TEST_F(Transfers, PathsTooLongForTheTrashAskOnlyWhenNoDialogIsOpen) {
    // One failure of each kind: the dialog for long paths has to list the first and leave out the
    // second, which failed for another reason.
    const std::vector<fs::TrashOutcome> items{not_trashed("long", ENAMETOOLONG), not_trashed("other", EACCES)};
    act([&](QuillonWindow& w, uikit::Window&) {
        *w.modal = window::DeleteImmediately{};
        // A dialog is open already, and the ending mustn't replace it. The failure is then told by
        // the general line instead of the question.
        trash_job_done(app::window::hosts::files_host(w).ref(), 42, TrashJobResult{src(), items, w.tab.id, false});
    });
    EXPECT_EQ(w().modal->kind(), window::ModalKind::DeleteImmediately);
    EXPECT_TRUE(w().echo().starts_with("Could not move to Trash"));

    act([&](QuillonWindow& w, uikit::Window&) {
        *w.modal = {};
        trash_job_done(app::window::hosts::files_host(w).ref(), 43, TrashJobResult{src(), items, w.tab.id, false});
    });
    EXPECT_EQ(w().echo(), "Some paths are too long for the Trash. Nothing was deleted");
    ASSERT_TRUE(w().modal->get<window::TrashTooLong>());
    // With no dialog in the way the question opens and holds the full path of the item, joined
    // from the folder of the job and its name.
    EXPECT_EQ(w().modal->get<window::TrashTooLong>()->items, std::vector<stdfs::path>{src() / "long"});
    EXPECT_EQ(outcome_of(43)->label, "Some paths are too long for the Trash. Nothing was deleted");
}

// ---- Questions and answers.

TEST_F(Transfers, AQuestionOpensOnceTheJobRunsAndItsAnswerIsCarriedOut) {
    write_file(src() / "report.pdf", "new");
    write_file(docs() / "report.pdf", "old");
    const std::uint64_t id = start(TransferOp::copy, {src() / "report.pdf"}, docs());
    wait_question(docs() / "report.pdf");
    // The question comes from the running job, which waits for the answer and so stays in the
    // running list.
    EXPECT_NE(find_running(w().jobs->lists, id), nullptr);
    EXPECT_EQ(prompt()->request.arriving, src() / "report.pdf");
    EXPECT_FALSE(prompt()->for_all);

    click("keep-both");
    // The dialog closes with the click, before the job is done. The files are checked only after
    // the job has ended.
    EXPECT_EQ(prompt(), nullptr);
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(read_text(docs() / "report.pdf"), "old");
    EXPECT_EQ(read_text(docs() / "report copy.pdf"), "new");
    ASSERT_TRUE(outcome_of(id));
    // The line names the item as it is called now, "report copy.pdf", since the name it came with
    // belongs to the older file.
    EXPECT_EQ(outcome_of(id)->label, "Pasted report copy.pdf");
}

TEST_F(Transfers, KeepBothForEveryNameOnTheFirstOfAHundredAsksOnce) {
    std::vector<stdfs::path> sources;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "n" + std::to_string(i) + ".txt";
        write_file(src() / name, "new");
        write_file(docs() / name, "old");
        sources.push_back(src() / name);
    }
    start(TransferOp::copy, sources, docs());
    // The items are taken in the order given, so the first question is about n0.txt.
    wait_question(docs() / "n0.txt");
    // The tick alone answers nothing: the dialog stays open, and the choice made with the next
    // button is the one that holds for the other 99.
    click("conflict-for-all");
    ASSERT_TRUE(prompt());
    EXPECT_TRUE(prompt()->for_all);
    // Counts the question already on screen. Were more to come, the loop below would answer and
    // count them, so the test would fail on the number rather than wait until the time runs out.
    int questions = 1;
    click("keep-both");
    ASSERT_TRUE(wait_for([&] {
        if (prompt()) {
            ++questions;
            answer(ConflictChoice::KeepBoth);
        }
        return w().jobs->lists.running.empty();
    }));
    EXPECT_EQ(questions, 1);
    // n99 is the last source, so its copy shows that the answer reached the end of the list.
    EXPECT_EQ(read_text(docs() / "n99 copy.txt"), "new");
}

TEST_F(Transfers, SkipForEveryNameHoldsForItsTransferOnlyAndALaterTransferAsksOnceItRuns) {
    for (const char* name : {"a.txt", "b.txt"}) {
        write_file(src() / name, "new");
        write_file(docs() / name, "old");
    }
    start(TransferOp::copy, {src() / "a.txt", src() / "b.txt"}, docs());
    // Both transfers bring b.txt to Docs. The second one is there to show that the first one's
    // answer for all names isn't passed on to it.
    const std::uint64_t second = start(TransferOp::move, {src() / "b.txt"}, docs());
    wait_question(docs() / "a.txt");
    // The second transfer waits for the drive: no question of it can come yet.
    ASSERT_TRUE(wait_for([&] { return w().jobs->pending.empty(); }));
    EXPECT_NE(find_waiting(w().jobs->lists, second), nullptr);
    EXPECT_TRUE(w().files->pending_conflicts.empty());

    click("conflict-for-all");
    click("skip");
    wait_question(docs() / "b.txt");
    // Tells whose question this is. Had the first transfer asked about b.txt in spite of the tick,
    // the dialog would look the same, but the second would still be waiting.
    EXPECT_NE(find_running(w().jobs->lists, second), nullptr);
    EXPECT_EQ(prompt()->request.arriving, src() / "b.txt");
    click("stop");
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(read_text(docs() / "a.txt"), "old");
    EXPECT_EQ(read_text(docs() / "b.txt"), "old");
    EXPECT_TRUE(stdfs::exists(src() / "b.txt"));
    EXPECT_FALSE(stdfs::exists(docs() / "a copy.txt"));
}

// Two transfers that both ask at once: the second is started beside the first.
class TwoQuestions : public Transfers {
protected:
    // Leaves both transfers with a question, the one about a.txt first. It waits until that one
    // has arrived, either on screen or queued behind another dialog, and only then lets the second
    // run; otherwise the order of the two would be left to chance.
    void start_both() {
        for (const char* name : {"a.txt", "b.txt"}) {
            write_file(src() / name, "new");
            write_file(docs() / name, "old");
        }
        first = start(TransferOp::move, {src() / "a.txt"}, docs());
        second = start(TransferOp::copy, {src() / "b.txt"}, docs());
        // The first question reaches the window before the second transfer runs.
        ASSERT_TRUE(
            wait_for([&] { return w().jobs->pending.empty() && (prompt() || !w().files->pending_conflicts.empty()); }));
        // Without help the second would start only when the first is over, and there would never
        // be two questions at once. So it must still be waiting here to be started out of turn.
        ASSERT_NE(find_waiting(w().jobs->lists, second), nullptr);
        act([&](QuillonWindow& w, uikit::Window&) { ASSERT_TRUE(start_waiting_job_now(w, second)); });
    }
    std::uint64_t first = 0;
    std::uint64_t second = 0;
};

TEST_F(TwoQuestions, QuestionsWaitForAnOpenDialogThenOpenOneAtATimeInOrder) {
    // A dialog that has nothing to do with the transfers. Neither question may push it aside, so
    // both have to queue.
    act([&](QuillonWindow& w, uikit::Window&) { *w.modal = window::DeleteImmediately{{src() / "x"}}; });
    start_both();
    ASSERT_TRUE(wait_for([&] { return w().files->pending_conflicts.size() == 2; }));
    EXPECT_EQ(w().modal->kind(), window::ModalKind::DeleteImmediately);
    EXPECT_EQ(w().files->pending_conflicts.front().existing, docs() / "a.txt");

    press("escape");
    // Escape closes the dialog without opening the next one. The queue is looked at when the
    // window draws, so a frame is needed before the question shows.
    frame();
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->request.existing, docs() / "a.txt");
    click("replace");
    // After an answer the next question is there at once, with no extra frame asked for.
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->request.existing, docs() / "b.txt");
    click("skip");
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(read_text(docs() / "a.txt"), "new");
    EXPECT_FALSE(stdfs::exists(src() / "a.txt"));
    EXPECT_EQ(read_text(docs() / "b.txt"), "old");
}

// A press on the first question's button, released once the second took its place under
// the same button, answers nothing; the functions of the buttons hold to their question.
TEST_F(TwoQuestions, AClickBegunOnOneQuestionDoesNotAnswerTheNextOne) {
    start_both();
    // One question is on screen and one in the queue, so the answer to the first is sure to bring
    // up the second.
    ASSERT_TRUE(wait_for([&] { return prompt() && w().files->pending_conflicts.size() == 1; }));
    EXPECT_EQ(prompt()->request.existing, docs() / "a.txt");
    // Kept from the first question, to be used after it has been answered.
    const std::uint64_t first_serial = w().modal->serial();
    const uikit::FoundElement* replace = find("replace");
    ASSERT_NE(replace, nullptr);
    const auto b = replace->bounds;
    const uikit::Point<float> at{b.origin.x + b.size.width / 2, b.origin.y + b.size.height / 2};
    // The press comes without its release. The point was worked out beforehand, since the frames
    // drawn in between may belong to another question.
    t.platform().input(main.id(), uikit::MouseDownEvent{uikit::MouseButton::Left, at, {}, 1});
    t.run_until_parked();
    press("enter");  // keeps both of the first
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->request.existing, docs() / "b.txt");
    ASSERT_NE(find("replace"), nullptr);
    // The release lands on the same point, now on the second question. It mustn't count as a
    // click, because the press belonged to the first one.
    t.platform().input(main.id(), uikit::MouseUpEvent{uikit::MouseButton::Left, at, {}, 1});
    t.run_until_parked();
    ASSERT_TRUE(prompt()) << "the late click answered the second question";
    EXPECT_EQ(prompt()->request.existing, docs() / "b.txt");

    act([&](QuillonWindow& w, uikit::Window&) {
        // Calls the three actions with the serial of the answered question. They must all do
        // nothing, though a question of the same kind is open: it stays up and its tick stays off.
        answer_conflict(app::window::hosts::files_host(w).ref(), first_serial, ConflictChoice::Replace);
        stop_conflict(app::window::hosts::files_host(w).ref(), first_serial);
        toggle_conflict_for_all(app::window::hosts::files_host(w).ref(), first_serial);
    });
    ASSERT_TRUE(prompt());
    EXPECT_FALSE(prompt()->for_all);
    click("skip");
    ASSERT_TRUE(all_jobs_done());
    // The first transfer kept to its own answer from the Enter key, and the second skipped.
    // Neither the late click nor the late calls replaced a file.
    EXPECT_EQ(read_text(docs() / "a copy.txt"), "new");
    EXPECT_EQ(read_text(docs() / "b.txt"), "old");
}

TEST_F(TwoQuestions, StopEndsItsTransferUntouchedAndTheNextQuestionOpensAtOnce) {
    start_both();
    ASSERT_TRUE(wait_for([&] { return prompt() && w().files->pending_conflicts.size() == 1; }));
    EXPECT_EQ(prompt()->request.existing, docs() / "a.txt");
    click("stop");
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->request.existing, docs() / "b.txt");
    // The dialog moves on at once, but the stopped transfer ends a little later, so its outcome is
    // awaited.
    ASSERT_TRUE(wait_for([&] { return find_running(w().jobs->lists, first) == nullptr; }));
    ASSERT_TRUE(outcome_of(first));
    // A stop is worded by what had arrived by then. The only item was still being asked about, so
    // the count is 0.
    EXPECT_EQ(outcome_of(first)->label, "Stopped. 0 items were already in place and stay there");
    EXPECT_EQ(read_text(docs() / "a.txt"), "old");
    EXPECT_EQ(read_text(src() / "a.txt"), "new");
    answer(ConflictChoice::KeepBoth);
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(read_text(docs() / "b copy.txt"), "new");
}

TEST_F(TwoQuestions, EscapeStopsLikeStopAndTheNextQuestionOpensOnTheNextFrame) {
    start_both();
    ASSERT_TRUE(wait_for([&] { return prompt() && w().files->pending_conflicts.size() == 1; }));
    press("escape");
    frame();
    ASSERT_TRUE(prompt());
    EXPECT_EQ(prompt()->request.existing, docs() / "b.txt");
    answer(ConflictChoice::Skip);
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(read_text(docs() / "a.txt"), "old");
    EXPECT_EQ(read_text(src() / "a.txt"), "new");
}

TEST_F(Transfers, StoppingFromTheJobsListLeavesTheQuestionUpAndIgnoresItsAnswer) {
    write_file(src() / "a.txt", "new");
    write_file(docs() / "a.txt", "old");
    const std::uint64_t id = start(TransferOp::copy, {src() / "a.txt"}, docs());
    wait_question(docs() / "a.txt");
    // Stops the job from outside the dialog. The question isn't withdrawn, so the user can still
    // press a button that no longer has an effect.
    act([&](QuillonWindow& w, uikit::Window&) { cancel_job(w, id); });
    frame();
    ASSERT_TRUE(prompt());
    EXPECT_NE(find("conflict-dialog"), nullptr);
    click("replace");
    ASSERT_TRUE(all_jobs_done());
    // "Replace" was pressed after the stop, so the old file must be untouched: the stop wins over
    // an answer that comes later.
    EXPECT_EQ(read_text(docs() / "a.txt"), "old");
    // Nothing arrived and the transfer ended stopped.
    ASSERT_TRUE(outcome_of(id));
    EXPECT_EQ(outcome_of(id)->label, "Stopped. 0 items were already in place and stay there");
    EXPECT_FALSE(w().files->undo_history.undo_top);
}

TEST_F(Transfers, ATransferRemovedWhileWaitingNeverAsks) {
    for (const char* name : {"a.txt", "b.txt"}) {
        write_file(src() / name, "new");
        write_file(docs() / name, "old");
    }
    start(TransferOp::copy, {src() / "a.txt"}, docs());
    const std::uint64_t second = start(TransferOp::copy, {src() / "b.txt"}, docs());
    wait_question(docs() / "a.txt");
    // The second transfer is taken out before it has begun, while the first one's question holds
    // the queue. Once that is answered, nothing may ask about b.txt.
    act([&](QuillonWindow& w, uikit::Window&) { cancel_job(w, second); });
    click("skip");
    ASSERT_TRUE(all_jobs_done());
    EXPECT_EQ(prompt(), nullptr);
    EXPECT_TRUE(w().files->pending_conflicts.empty());
    EXPECT_FALSE(stdfs::exists(docs() / "b copy.txt"));
}

TEST_F(Transfers, AWindowClosedWhileAQuestionWaitsStopsTheTransfer) {
    write_file(src() / "a.txt", "new");
    write_file(docs() / "a.txt", "old");
    const std::uint64_t id = start(TransferOp::move, {src() / "a.txt"}, docs());
    wait_question(docs() / "a.txt");
    // Keeps a share in the job's control, so that the job can still be watched when the window and
    // its lists are gone.
    const std::shared_ptr<fs::JobControl> control = find_running(w().jobs->lists, id)->control.run();
    // The fixture's handle to the window's object is given up before the window closes. From here
    // on `w()` can't be used, so the checks rest on the control and the files.
    handle = {};
    act([](QuillonWindow&, uikit::Window& window) { window.remove(); });
    // A count of 1 means that this test is the last holder, so the worker has let go of the
    // control as well. Only then are the files looked at.
    ASSERT_TRUE(wait_for([&] { return control.use_count() == 1; }));
    EXPECT_TRUE(control->stopped.load());
    EXPECT_EQ(read_text(docs() / "a.txt"), "old");
    EXPECT_EQ(read_text(src() / "a.txt"), "new");
}

// ---- The dialog.

TEST_F(Transfers, TheDialogNamesTheItemAndOffersMergeForTwoFoldersOnly) {
    write_file(src() / "report.pdf" / "inner.txt", "x");  // a folder arriving on a file
    // 1536 bytes are 1.5 times 1024, which gives the "1.5 KiB" expected below.
    write_file(docs() / "report.pdf", std::string(1536, 'o'));
    write_file(src() / "Photos" / "p.jpg", "x");
    write_file(docs() / "Photos" / "q.jpg", "x");
    start(TransferOp::copy, {src() / "report.pdf", src() / "Photos"}, docs());
    wait_question(docs() / "report.pdf");
    EXPECT_EQ(dialog_title(), "“report.pdf” already exists in Docs");
    // Merging needs a folder on both sides. Here a folder meets a file of the same name, so the
    // button is missing and the other four keep their order.
    EXPECT_EQ(buttons(), (std::vector<std::string>{"stop", "replace", "skip", "keep-both"}));
    EXPECT_NE(find("conflict-note"), nullptr);
    // A folder has no size of its own to show, so a dash stands in its place. The existing file
    // has both facts, so its line has no dash at all.
    EXPECT_TRUE(prompt()->arriving_line.starts_with("— · modified "));
    EXPECT_TRUE(prompt()->existing_line.starts_with("1.5 KiB · modified "));
    EXPECT_EQ(prompt()->existing_line.find("—"), std::string::npos);

    // The tick clicked twice stays off.
    click("conflict-for-all");
    click("conflict-for-all");
    EXPECT_FALSE(prompt()->for_all);
    // Skips the first item only, since the tick is off. The question about Photos has to follow,
    // and as both sides are folders, merge is offered.
    click("skip");
    wait_question(docs() / "Photos");
    EXPECT_EQ(buttons(), (std::vector<std::string>{"stop", "replace", "skip", "merge", "keep-both"}));
    click("merge");
    ASSERT_TRUE(all_jobs_done());
    // Merging brings p.jpg in and keeps q.jpg, which replacing the folder would have removed.
    EXPECT_TRUE(stdfs::exists(docs() / "Photos" / "p.jpg"));
    EXPECT_TRUE(stdfs::exists(docs() / "Photos" / "q.jpg"));
}

TEST_F(Transfers, ALinkToAFolderIsDescribedByItselfAndOffersNoMerge) {
    write_file(src() / "Photos" / "p.jpg", "x");
    stdfs::create_directories(work() / "elsewhere");
    stdfs::create_symlink(work() / "elsewhere", docs() / "Photos");
    start(TransferOp::copy, {src() / "Photos"}, docs());
    wait_question(docs() / "Photos");
    // The link leads to a folder but is itself a link, so it doesn't count as one. Merging would
    // otherwise write into the folder it leads to, outside the destination.
    EXPECT_FALSE(prompt()->request.existing_is_folder);
    EXPECT_EQ(buttons(), (std::vector<std::string>{"stop", "replace", "skip", "keep-both"}));
    // The size of a symbolic link is the length of the path stored in it, so the expected number
    // is taken from that path and not from the folder behind it.
    const std::string link_size = std::to_string((work() / "elsewhere").native().size()) + " B · modified ";
    EXPECT_TRUE(prompt()->existing_line.starts_with(link_size)) << prompt()->existing_line;
}

TEST_F(Transfers, FactsOfWhatCannotBeReadAndATitleUnderTheRootFolder) {
    // The question is made by hand without a transfer. The test keeps the receiving end in the
    // worker's place, to see what a stop sends.
    auto [reply, answers] = make_channel<ConflictReply>(1);
    act([&](QuillonWindow& w, uikit::Window&) {
        // Neither the size nor the time of a missing item can be read, so each is shown as a dash
        // and the line keeps its form.
        EXPECT_EQ(conflict_facts(app::window::hosts::files_host(w).ref(), work() / "missing"), "— · modified —");
        // 1023 is the last size below 1 KiB, so it must still be given in bytes.
        write_file(work() / "1023", std::string(1023, 'x'));
        EXPECT_TRUE(
            conflict_facts(app::window::hosts::files_host(w).ref(), work() / "1023").starts_with("1023 B · modified "));
        *w.modal = ConflictPrompt{ConflictRequest{std::move(reply), "/tmp/x", "/x", false, false}, "a", "b", false};
    });
    EXPECT_EQ(dialog_title(), "“x” already exists in ");
    EXPECT_NE(find("conflict-note"), nullptr);
    act([](QuillonWindow& w, uikit::Window&) {
        stop_conflict(app::window::hosts::files_host(w).ref(), w.modal->serial());
    });
    // Stopping sends no reply: it lets go of the sending end, so the wait ends without a value. A
    // worker that waits here learns from this that it should stop.
    EXPECT_FALSE(answers.receive().has_value());
}

}  // namespace
}  // namespace quillon::app::files
