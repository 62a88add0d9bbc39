// Secure Delete on a headless main window over real folders: the command's refusals, the
// confirmation it opens and the count that fills it; and the erase progress counted from
// several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/browse/browse_record.h"
#include "app/browse/tabs.h"
#include "app/files/files_record.h"
#include "app/files/jobs.h"
#include "app/files/secure_delete.h"
#include "app/scan/navigation.h"
#include "app/scan/tab.h"
#include "app/settings/command_table.h"
#include "app/ui/dialogs/frame.h"
#include "app/window/commands/action_dispatch.h"
#include "app/window/commands/command_dispatch.h"
#include "app/window/commands/commands.h"
#include "app/window/dialogs/dialog_actions.h"
#include "app/window/hosts/browse_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/modal.h"
#include "app/window/quit.h"
#include "app/window/state.h"
#include "core/log.h"
#include "fs/mounts.h"
#include "fs/network_mount.h"
#include "fs/path_key.h"
#include "fs/tree_walk.h"
#include "listing_settled.h"
#include "window_fixture.h"

namespace quillon::app::files {
namespace {

namespace stdfs = std::filesystem;
namespace dialogs = ui::dialogs;
using testing::read_file;
using testing::write_file;
using window::QuillonWindow;
using WindowCx = uikit::Ctx<QuillonWindow>;

// Each test starts with a window on "docs", which holds a.txt with 2048 bytes and b.txt with 2.
// The helpers enter the feature at different points: command() at the command with a made-up mount
// table, confirm_erase() at the dialog's confirmation, and some tests call the worker or its
// ending directly.
class SecureDelete : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // Written before the window is opened, so that it starts from this state.
        write_file(state_file(), "tour = \"done\"\n");
        // The two sizes return as sums in the tests: 2048 for a.txt alone, 2050 for both.
        write_file(folder() / "a.txt", std::string(2048, 'a'));
        write_file(folder() / "b.txt", "bb");
        main = open(folder());
        // Until the listing's hand-back: the key's command waits while the folder loads.
        ASSERT_TRUE(t.run_until(
            [this] { return w().tab.model.entries().size() == 2 && app::testing::listing_settled(w().tab); },
            std::chrono::seconds(30)));
    }

    stdfs::path folder() const { return work() / "docs"; }
    // The fixture gives out a const window, and some calls in the tests need a mutable one.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(window(main)); }

    template <typename F>
    void act(F&& fn) {
        // Marks the window as changed after the function and then runs the loop until it has
        // nothing left to do, so effects that don't wait for other threads are visible when act()
        // returns.
        main.update(t.app(), [&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            fn(win, ui, cx);
            cx.notify();
        });
        t.run_until_parked();
    }

    // A mount table whose mount at the folder has the type `type`.
    fs::MountTableCache mounts_with(std::string type) {
        // The root is on a local disk and the folder is a mount of its own, so `type` decides for
        // the files in it. path_key puts the folder into the form that the table uses for its
        // keys.
        fs::MountMap table{{"/", {"ext4", "/dev/sda1"}},
                           {fs::path_key(folder().native()), {std::move(type), "srv:/x"}}};
        // The table is captured by value and outlives this function. The second function answers
        // the same moment on each call, so no time passes for the cache.
        return fs::MountTableCache([table] { return table; }, [] { return std::chrono::steady_clock::time_point{}; });
    }

    // Selects the names and runs the command against `mounts`.
    void command(const std::vector<std::string>& names, fs::MountTableCache& mounts,
                 const std::function<void(QuillonWindow&)>& before = {}) {
        // `before` runs after the selection is made and right before the command, in the same
        // update, so nothing else can react to the state it sets. The command is called directly
        // because the dispatch takes no mount table.
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.tab.model.clear_selection();
            win.tab.model.select_names(names);
            if (before) before(win);
            secure_delete_selection(app::window::hosts::files_host(win).ref(), mounts);
        });
    }

    // Confirms a ticked dialog for `paths` as its confirm button does.
    // Answers how many jobs the confirmation started, counted before the loop runs again:
    // an erase this small may already be over after it.
    std::size_t confirm_erase(std::vector<stdfs::path> paths) {
        std::size_t started = 0;
        act([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            // The dialog is built by hand, so no count runs for it and no survey is set; the
            // confirmation works from the paths and the tick.
            window::SecureErase erase;
            erase.state->paths = std::move(paths);
            erase.state->understood = true;
            *win.modal = std::move(erase);
            window::dialogs::confirm_modal(win, ui, cx);
            // A job may be queued or already running, so both lists count. They have to be empty
            // beforehand for the sum to be the jobs started here.
            started = win.jobs->lists.waiting.size() + win.jobs->lists.running.size();
        });
        return started;
    }
    // Both lists have to be empty, as a job still waiting would start after the running ones.
    [[nodiscard]] ::testing::AssertionResult wait_for_jobs() {
        if (t.run_until([this] { return w().jobs->lists.running.empty() && w().jobs->lists.waiting.empty(); },
                        std::chrono::seconds(30)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the jobs never ended";
    }
    // The scan generation of the tab `id`, active or not.
    std::uint64_t generation_of(std::uint64_t id) {
        // The active tab is kept apart from the others, so a tab moves between the two places when
        // another one is activated.
        if (w().tab.id == id) return w().tab.scan_generation;
        for (const scan::TabState& tab : w().other_tabs)
            if (tab.id == id) return tab.scan_generation;
        // Records the failure without ending the test; the 0 is there just to return something.
        ADD_FAILURE() << "no tab " << id;
        return 0;
    }

    // Null when no dialog or another kind is open. The pointer leads into the open dialog's state,
    // so it is fetched again after each step and not kept: replacing the dialog may free it.
    const window::SecureEraseConfirm* dialog() {
        const window::SecureErase* open = w().modal->get<window::SecureErase>();
        return open ? open->state.get() : nullptr;
    }

    window::MainWindowHandle main;
    // Captures from the start of the test, debug lines included.
    log::ScopedLogCapture logs{log::Level::Debug};
};

// Holds the erase worker at its first file until opened; the hook goes with it.
class FileGate {
public:
    // The hook is shared by the whole process, so one gate at a time can be in place.
    FileGate() {
        fs::set_walk_step_hook([this](fs::WalkStep step, int, const char*) {
            // Other steps pass freely, so the worker gets as far as its first checked file before
            // it stops.
            if (step != fs::WalkStep::FileChecked) return;
            std::unique_lock lock(mutex_);
            reached_ = true;
            changed_.notify_all();
            // Waiting releases the mutex, so the test can call reached() and open() meanwhile. The
            // condition on `open_` also covers a gate that was opened before the worker came to
            // it.
            changed_.wait(lock, [this] { return open_; });
        });
    }
    ~FileGate() {
        // Opened before the hook is taken away, so that a test that ends early does not leave the
        // worker blocked.
        open();
        fs::set_walk_step_hook({});
    }
    void open() {
        std::lock_guard lock(mutex_);
        // Not set back anywhere, so files after the first pass without a stop.
        open_ = true;
        changed_.notify_all();
    }
    // Called from the test's loop while the worker sits in the hook, hence the lock.
    bool reached() {
        std::lock_guard lock(mutex_);
        return reached_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

TEST_F(SecureDelete, RefusalsAreResultLinesOnlyAndComeInTheirOrder) {
    // Marks the active tab as showing a virtual view, which has no folder of its own to erase
    // from.
    const auto search_view = [](QuillonWindow& win) { win.browse->virtual_views[win.tab.id] = browse::VirtualView{}; };
    const auto settings_page = [](QuillonWindow& win) { win.settings_open = true; };
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::function<void(QuillonWindow&)> before;
        std::string type;
        std::string echo;
    };
    // The rows combine several grounds for refusal to pin their order. With nothing selected the
    // echo stays "before" even on nfs4 or in a search view, so that check comes first and is
    // silent. On nfs4 the search view and the settings page still get the folder message, so the
    // network check comes last.
    const std::vector<Case> cases = {
        {"nothing selected", {}, {}, "nfs4", "before"},
        {"nothing selected in a search view", {}, search_view, "ext4", "before"},
        // The folder refusal comes before the network one.
        {"search view", {"a.txt"}, search_view, "nfs4", "Open a folder to erase from"},
        {"settings page", {"a.txt"}, settings_page, "nfs4", "Open a folder to erase from"},
        {"nfs4", {"a.txt"}, {}, "nfs4", "Not on a network drive. The server decides what stays on its disks"},
        {"gvfs",
         {"a.txt"},
         {},
         "fuse.gvfsd-fuse",
         "Not on a network drive. The server decides what stays on its disks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type is fixed when the table is built, so each case has its own.
        fs::MountTableCache mounts = mounts_with(c.type);
        // Removes what the case before has set up, and puts a known text into the status line so
        // that an unchanged echo can be recognised.
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
            win.status_message = "before";
            win.browse->virtual_views.clear();
            win.settings_open = false;
        });
        command(c.selected, mounts, c.before);
        EXPECT_EQ(w().echo(), c.echo);
        // A refusal ends in the status line; no dialog opens for it.
        EXPECT_TRUE(w().modal->empty());
    }
}

TEST_F(SecureDelete, OpensTheConfirmationOverAnyDialogAndTheCountFillsIt) {
    fs::MountTableCache mounts = mounts_with("ext4");
    // A dialog of another kind is open beforehand, and the command replaces it instead of giving
    // up.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { *win.modal = window::TagPicker{}; });
    command({"b.txt", "a.txt"}, mounts);
    ASSERT_NE(dialog(), nullptr);
    // In the selection's order, which is the names' byte order.
    EXPECT_EQ(dialog()->paths, (std::vector<stdfs::path>{folder() / "a.txt", folder() / "b.txt"}));
    // The dialog opens at once with the tick unset, and the count is still to come from the
    // background.
    EXPECT_FALSE(dialog()->understood);
    EXPECT_FALSE(dialog()->understood_needed);
    // The condition asks for the dialog each time, since it runs repeatedly while the loop changes
    // the window.
    ASSERT_TRUE(t.run_until([this] { return dialog() && dialog()->survey.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(dialog()->survey->files, 2u);
    // 2048 bytes of a.txt and 2 of b.txt.
    EXPECT_EQ(dialog()->survey->bytes, 2050u);
    EXPECT_FALSE(dialog()->survey->stopped);
}

TEST_F(SecureDelete, TheKeyAndTheFileCommandBothAsk) {
    // Two ways into the same command: by its entry in the command table with a key as the origin,
    // and by a command call as the context menu makes it. Neither passes a mount table, so the
    // window's own is used here.
    const std::vector<std::pair<const char*, std::function<void(QuillonWindow&, uikit::Window&, WindowCx&)>>> routes = {
        {"key",
         [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
             window::commands::dispatch_command(win, settings::command_named("secure_delete"),
                                                settings::CommandFrom::key, ui, cx);
         }},
        {"file command",
         [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
             window::commands::dispatch_command(win, window::commands::command_call("secure_delete"),
                                                app::settings::CommandFrom::context_menu, ui, cx);
         }},
    };
    for (const auto& [name, route] : routes) {
        SCOPED_TRACE(name);
        act([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
            // Closes the dialog of the first route, so that the second has to open its own.
            win.modal->clear();
            win.tab.model.select_only("b.txt");
            route(win, ui, cx);
        });
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(dialog()->paths, std::vector<stdfs::path>{folder() / "b.txt"});
    }
}

TEST_F(SecureDelete, ACountFillsOnlyTheDialogOfItsOwnPathsAndOnlyWhenItRanToTheEnd) {
    const std::vector<stdfs::path> shown = {folder() / "a.txt"};
    fs::EraseSurvey survey;
    survey.files = 1;
    survey.bytes = 2048;
    fs::EraseSurvey stopped = survey;
    // Has the same numbers as the good count and differs in this flag alone, so a refusal can only
    // come from the flag.
    stopped.stopped = true;

    // Starts as true, so that the first false is known to come from the call.
    bool stored = true;
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        stored = apply_erase_count(app::window::hosts::files_host(win).ref(), shown, survey);
    });
    EXPECT_FALSE(stored) << "no dialog open";
    EXPECT_TRUE(w().modal->empty());

    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // Opened by hand without a count of its own, so that a survey in it can only come from the
        // calls below.
        window::SecureErase open;
        open.state->paths = shown;
        *win.modal = std::move(open);
        // A count may arrive late, after the user has opened the dialog for something else; its
        // numbers would then describe the wrong files.
        stored = apply_erase_count(app::window::hosts::files_host(win).ref(), {folder() / "b.txt"}, survey);
    });
    EXPECT_FALSE(stored) << "a count for another selection";
    // The list starts with the path that is shown, so comparing just the beginning would wrongly
    // accept it.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        stored = apply_erase_count(app::window::hosts::files_host(win).ref(), {folder() / "a.txt", folder() / "b.txt"},
                                   survey);
    });
    EXPECT_FALSE(stored) << "a count for a longer selection";
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        stored = apply_erase_count(app::window::hosts::files_host(win).ref(), shown, stopped);
    });
    EXPECT_FALSE(stored) << "a stopped count";
    // None of the refused counts has left anything in the dialog.
    EXPECT_FALSE(dialog()->survey.has_value());

    // Paths are compared by their components.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // The doubled slash makes a different string, but std::filesystem::path compares it as
        // equal to folder() / "a.txt".
        stored = apply_erase_count(app::window::hosts::files_host(win).ref(),
                                   {stdfs::path(folder().native() + "//a.txt")}, survey);
    });
    EXPECT_TRUE(stored);
    ASSERT_TRUE(dialog()->survey.has_value());
    EXPECT_EQ(dialog()->survey->bytes, 2048u);
}

TEST_F(SecureDelete, CancellingReplacingOrConfirmingTheDialogStopsItsCount) {
    fs::MountTableCache mounts = mounts_with("ext4");
    // Four ways for a dialog to go away while its count may still run. The confirmation has to
    // stay last: it really erases a.txt, which the other three need.
    const std::vector<std::pair<const char*, std::function<void(QuillonWindow&, uikit::Window&, WindowCx&)>>> closes = {
        {"cancel", [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { dialogs::cancel_dialog(win, ui, cx); }},
        {"replace", [](QuillonWindow& win, uikit::Window&, WindowCx&) { *win.modal = window::TagPicker{}; }},
        {"another erase",
         [&](QuillonWindow& win, uikit::Window&, WindowCx&) {
             // a.txt is still selected, so the same command opens a fresh dialog over the old one.
             secure_delete_selection(app::window::hosts::files_host(win).ref(), mounts);
         }},
        {"confirm",
         [](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) {
             win.modal->get<window::SecureErase>()->state->understood = true;
             window::dialogs::confirm_modal(win, ui, cx);
         }},
    };
    for (const auto& [name, close] : closes) {
        SCOPED_TRACE(name);
        command({"a.txt"}, mounts);
        ASSERT_NE(dialog(), nullptr);
        // The flag is shared, and this copy keeps it alive after the dialog that owned it is gone.
        const std::shared_ptr<std::atomic<bool>> stop = dialog()->count_stop.flag();
        EXPECT_FALSE(stop->load());
        act([&](QuillonWindow& win, uikit::Window& ui, WindowCx& cx) { close(win, ui, cx); });
        EXPECT_TRUE(stop->load());
        // Closes whatever the round has left open, such as the tag picker or the second erase
        // dialog.
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.modal->clear(); });
    }
    // The last round has started a real job, which has to end before the test does.
    ASSERT_TRUE(wait_for_jobs());
}

// ---- The job.

TEST_F(SecureDelete, TheJobIsLabelledHoldsItsDrivesCountsAsAnEraseAndStopsFromTheJobsList) {
    // In place before the job starts, so that the worker cannot get past its first file unseen.
    FileGate gate;
    confirm_erase({folder() / "a.txt"});
    EXPECT_TRUE(w().modal->empty());
    EXPECT_EQ(w().echo(), "Erasing securely");
    ASSERT_TRUE(t.run_until([&] { return gate.reached(); }, std::chrono::seconds(30)));
    // The worker is held now; this lets the loop take in what it has reported so far.
    t.run_until_parked();
    ASSERT_EQ(w().jobs->lists.running.size(), 1u);
    // Refers into the running list, which the job leaves when it ends. The id is copied for the
    // checks after that.
    const JobEntry& entry = w().jobs->lists.running.front();
    const std::uint64_t id = entry.id;
    EXPECT_EQ(entry.label, "Securely erasing a.txt");
    EXPECT_TRUE(w().jobs->erase_jobs.contains(id));
    ASSERT_EQ(w().jobs->lists.claims.size(), 1u);
    // While it runs, the job claims the drives of its paths, by the same keys that the function
    // gives for them.
    EXPECT_EQ(w().jobs->lists.claims.front().keys, drive_keys_for_paths({folder() / "a.txt"}));
    // The worker counted before its first file.
    EXPECT_EQ(entry.progress.total(), 2048u);
    // The gate stands before the first overwrite, so nothing is done yet although the total is
    // known.
    EXPECT_EQ(entry.progress.done(), 0u);
    EXPECT_TRUE(window::busy_work(w()).erasing);

    // The stop is set while the worker is still held. Opened first, the gate could let it erase
    // the file before the stop arrived.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { cancel_job(win, id); });
    gate.open();
    ASSERT_TRUE(wait_for_jobs());
    EXPECT_EQ(w().echo(), "Stopped. 0 files erased, the rest kept. One may be partly overwritten");
    // Checks every byte, as the file could also exist with its contents partly overwritten.
    EXPECT_EQ(read_file(folder() / "a.txt"), std::string(2048, 'a'));
    ASSERT_EQ(w().jobs->lists.outcomes.size(), 1u);
    // The file that was not reached gets a line of its own with the reason, so the user can see
    // what was kept.
    ASSERT_EQ(w().jobs->lists.outcomes.front().problems.size(), 1u);
    EXPECT_EQ(w().jobs->lists.outcomes.front().problems.front().reason,
              "stopped before it was touched, and it was kept");
    EXPECT_TRUE(w().jobs->erase_jobs.contains(id)) << "the id stays, only the running list matters";
    // The id is still in erase_jobs, so the answer also has to depend on the job being in the
    // running list.
    EXPECT_FALSE(window::busy_work(w()).erasing);
}

TEST_F(SecureDelete, ErasesFilesAndFoldersKeepsHardLinkedFilesAndRescansTheFolder) {
    write_file(folder() / "sub" / "f.txt", std::string(10, 'f'));
    write_file(folder() / "e.txt", "e");
    write_file(folder() / "c.txt", std::string(100, 'c'));
    write_file(folder() / "d.txt", std::string(50, 'd'));
    stdfs::create_directories(work() / "elsewhere");
    // A second name outside the folder for the same data. Overwriting c.txt would destroy what is
    // read through "elsewhere/c".
    stdfs::create_hard_link(folder() / "c.txt", work() / "elsewhere" / "c");
    stdfs::create_hard_link(folder() / "d.txt", work() / "elsewhere" / "d");
    const std::uint64_t before = w().tab.scan_generation;
    // Leads to e.txt in the same folder, but is written with "..", and is refused for that
    // spelling.
    const stdfs::path refused = folder() / ".." / "docs" / "e.txt";
    // Six paths go into one job.
    EXPECT_EQ(confirm_erase({folder() / "a.txt", folder() / "b.txt", folder() / "c.txt", folder() / "d.txt",
                             folder() / "sub", refused}),
              1u);
    ASSERT_TRUE(wait_for_jobs());

    // The three erased files are a.txt, b.txt and sub/f.txt; the folder "sub" is not counted as a
    // file. The three kept are c.txt, d.txt and the path with "..".
    EXPECT_EQ(w().echo(), "Securely erased 3 files. 3 kept, see the job list for why");
    for (const char* gone : {"a.txt", "b.txt", "sub"}) EXPECT_FALSE(stdfs::exists(folder() / gone)) << gone;
    EXPECT_TRUE(stdfs::exists(folder() / "e.txt"));
    EXPECT_EQ(read_file(work() / "elsewhere" / "c"), std::string(100, 'c'));
    EXPECT_EQ(read_file(folder() / "d.txt"), std::string(50, 'd'));
    ASSERT_EQ(w().jobs->lists.outcomes.size(), 1u);
    const JobOutcome& outcome = w().jobs->lists.outcomes.front();
    // The job list shows the same sentence as the status line.
    EXPECT_EQ(outcome.label, w().echo());
    // The problems stand in the order in which the paths were given.
    ASSERT_EQ(outcome.problems.size(), 3u);
    EXPECT_EQ(outcome.problems[0].path, folder() / "c.txt");
    EXPECT_EQ(outcome.problems[0].reason, "kept: it has other hard links, and overwriting it would change them too");
    EXPECT_EQ(outcome.problems[1].path, folder() / "d.txt");
    EXPECT_EQ(outcome.problems[2].path, refused);
    EXPECT_EQ(outcome.problems[2].reason, fs::kNotErasableText);
    EXPECT_TRUE(
        logs.contains("secure erase: 3 files, 1 folders and links, 3 kept, stopped: false", "quillon::secure_delete"));
    // A changed generation shows that the folder was scanned again after the removal.
    EXPECT_NE(w().tab.scan_generation, before);
    // Erased data cannot be brought back, so the job must not offer to undo it.
    EXPECT_FALSE(w().files->undo_history.undo_top.has_value()) << "no undo step";
}

TEST_F(SecureDelete, TheWorkersTotalCountsOnlyWhatItOverwritesAndKeptFilesStillAddTheirSize) {
    write_file(folder() / "linked.txt", std::string(300, 'l'));
    stdfs::create_hard_link(folder() / "linked.txt", work() / "other-name");
    auto counters = std::make_shared<JobCounters>();
    const std::atomic<bool> stop = false;
    // Runs the worker directly on the test's thread, without a window or a job, so its report and
    // counters are final when it returns.
    const EraseReport report = run_secure_erase(
        {folder() / "a.txt", folder() / "linked.txt", stdfs::path(folder().native() + "/../docs/b.txt")}, counters,
        stop);
    // Of the three paths a.txt alone counts towards the total: linked.txt has a second link and
    // will be kept.
    EXPECT_EQ(counters->total.load(), 2048u) << "the path with \"..\" is not counted either";
    // The 300 bytes of the kept file are added as it is passed over, so the sum is 2348 and goes
    // beyond the total of 2048.
    EXPECT_EQ(counters->done.load(), 2048u + 300u);
    EXPECT_EQ(counters->extra.load(), 2u);
    EXPECT_EQ(report.files_erased, 1u);
    EXPECT_FALSE(report.stopped);
    // The linked file comes first and the path with ".." second, following the order of the paths.
    ASSERT_EQ(report.problems.size(), 2u);
    EXPECT_EQ(report.problems[1].reason, fs::kNotErasableText);
    EXPECT_TRUE(stdfs::exists(folder() / "b.txt"));

    // Stopped before the worker finished counting: nothing is touched.
    const std::atomic<bool> stopped = true;
    auto untouched = std::make_shared<JobCounters>();
    const EraseReport none = run_secure_erase({folder() / "b.txt"}, untouched, stopped);
    EXPECT_TRUE(none.stopped);
    EXPECT_EQ(none.files_erased, 0u);
    // A stop this early gives no line per file. In the job test above the stop came after the
    // count, and there the untouched file was listed with a reason.
    EXPECT_TRUE(none.problems.empty());
    EXPECT_EQ(untouched->total.load(), 0u);
    EXPECT_TRUE(stdfs::exists(folder() / "b.txt"));
}

TEST_F(SecureDelete, EndingsPickTheirResultLineAndOnlyARemovalRescansTheStartingTab) {
    // The tab that the erase is said to have started from. It shows the folder but goes to the
    // background when the next tab opens.
    const std::uint64_t first = w().tab.id;
    stdfs::create_directories(work() / "other");
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::open_in_new_tab(app::window::hosts::browse_host(win).ref(), work() / "other");
    });
    ASSERT_NE(w().tab.id, first);
    // The paths need not exist, as the ending just reports them.
    const std::vector<Problem> two_kept = {{folder() / "x", "kept"}, {folder() / "y", "kept"}};
    struct Case {
        const char* name;
        EraseReport report;
        std::size_t count;
        std::string echo;
        std::string logged;
        bool rescans;
    };
    // A report lists its problems, the files erased, the folders and links removed, and whether it
    // was stopped. A rescan follows as soon as something was removed: {two_kept, 0, 4, false}
    // erased no file but still rescans, while {two_kept, 0, 0, false} reads "Nothing was erased"
    // and does not.
    const std::vector<Case> cases = {
        {"partial",
         {two_kept, 3, 0, false},
         5,
         "Securely erased 3 files. 2 kept, see the job list for why",
         "secure erase: 3 files, 0 folders and links, 2 kept, stopped: false",
         true},
        {"nothing erased",
         {two_kept, 0, 0, false},
         2,
         "Nothing was erased. 2 kept, see the job list for why",
         "secure erase: 0 files, 0 folders and links, 2 kept, stopped: false",
         false},
        {"nothing kept",
         {{}, 2, 1, false},
         3,
         "Securely erased 3 items",
         "secure erase: 2 files, 1 folders and links, 0 kept, stopped: false",
         true},
        {"only folders and links",
         {two_kept, 0, 4, false},
         6,
         "Securely erased 0 files. 2 kept, see the job list for why",
         "secure erase: 0 files, 4 folders and links, 2 kept, stopped: false",
         true},
        {"stopped",
         {two_kept, 0, 0, true},
         4,
         "Stopped. 0 files erased, the rest kept. One may be partly overwritten",
         "secure erase: 0 files, 0 folders and links, 2 kept, stopped: true",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the lines of the case before could be found in place of this one's.
        logs.clear();
        const std::uint64_t before = generation_of(first);
        const std::uint64_t active_before = w().tab.scan_generation;
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
            // Calls the ending directly, with 99 as a job id that can be looked for in the log.
            secure_erase_done(app::window::hosts::files_host(win).ref(), 99, c.report, folder(), c.count, first);
        });
        EXPECT_EQ(w().echo(), c.echo);
        // The starting tab is in the background here, so the rescan has to find it by its id.
        EXPECT_EQ(generation_of(first) != before, c.rescans);
        EXPECT_EQ(w().tab.scan_generation, active_before) << "the active tab shows another folder";
        // The info line comes before the outcome is logged.
        const std::vector<log::CapturedRecord> records = logs.records();
        const auto info = std::find_if(records.begin(), records.end(), [&](const log::CapturedRecord& r) {
            return r.message == c.logged && r.target == "quillon::secure_delete" && r.level == log::Level::Info;
        });
        const auto ended = std::find_if(records.begin(), records.end(), [&](const log::CapturedRecord& r) {
            return r.message.starts_with("job 99 ended: " + c.echo);
        });
        EXPECT_NE(info, records.end());
        // Both iterators point into the same list of records, so the smaller one was logged
        // earlier.
        EXPECT_LT(info, ended);
        // The outcomes of all cases pile up in the list, and the newest is at the end.
        EXPECT_EQ(w().jobs->lists.outcomes.back().problems.size(), c.report.problems.size());
    }

    // A starting tab that left the folder is not rescanned.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        browse::activate_tab(app::window::hosts::browse_host(win).ref(), first);
    });
    // The tab keeps its id but shows another folder now.
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { scan::navigate_to(win, work() / "other"); });
    // Read after the move, since going to another folder may itself change the generation.
    const std::uint64_t moved = generation_of(first);
    act([&](QuillonWindow& win, uikit::Window&, WindowCx&) {
        // One file erased would be reason enough for a rescan, so the unchanged generation comes
        // from the tab having left the folder.
        secure_erase_done(app::window::hosts::files_host(win).ref(), 100, {{}, 1, 0, false}, folder(), 1, first);
    });
    EXPECT_EQ(generation_of(first), moved);
}

TEST(EraseProgress, FourThreadsCountingAtOnceSumExactly) {
    auto counters = std::make_shared<JobCounters>();
    // Both functions write to the same counters and are shared by the four threads without a lock
    // around them.
    const auto bytes = erase_progress_bytes(counters);
    const auto items = erase_progress_items(counters);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            // Adds 3 bytes and one item per turn: 4 threads with 25,000 turns make 300,000 bytes
            // and 100,000 items. An update lost between threads would make a sum smaller.
            for (int i = 0; i < 25'000; ++i) {
                bytes(3);
                items();
            }
        });
    // The sums are read after all threads have ended, so they are final.
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(counters->done.load(), 300'000u);
    EXPECT_EQ(counters->extra.load(), 100'000u);
    // Neither function touches the total, which belongs to the count made beforehand.
    EXPECT_EQ(counters->total.load(), 0u);
}

}  // namespace
}  // namespace quillon::app::files
