// Applying an accepted organize plan over real temporary trees: the moves, the stay-here
// renames and the skips, a destination taken between its check and its rename, the
// clean-up after a reorganize, and, in a main window on the test platform, the result
// line, the one undo step (undone for real) and a window that closes meanwhile.
#include "app/ai/organize/apply.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/ai/assistant_record.h"
#include "app/ai/hub/hub.h"
#include "app/ai/hub/task_slot.h"
#include "app/files/files_record.h"
#include "app/files/history/undo_redo.h"
#include "app/tests/test_support.h"
#include "app/tests/window_fixture.h"
#include "app/window/hosts/ai_host.h"
#include "app/window/hosts/files_host.h"
#include "app/window/state.h"
#include "fs/copy_file.h"
#include "fs/system_calls.h"
#include "lumenforge-core/lf-providers/stop_signal.h"

namespace quillon::app::ai::organize {
namespace {

namespace stdfs = std::filesystem;
using app::testing::read_file;
using app::testing::write_file;
using app::window::QuillonWindow;
using ::quillon::ai::PlanGroup;
using ::quillon::ai::PlanMove;

// Clears the rename hook when a test ends, whatever it set.
struct ApplyHookReset {
    // The hook is set through a free function and so outlives the test that set it. The hooks
    // below capture locals of the test body by reference, and one left in place would be called
    // later with dead references.
    ~ApplyHookReset() { testing::set_organize_rename_hook(nullptr); }
};

// The names in a folder, sorted; ".." and "." left out.
std::vector<std::string> listing_of(const stdfs::path& folder) {
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with literal lists. The sort goes by bytes, capitals first: "Docs" comes before "finder".
    // Hidden names such as ".DS_Store" are listed too.
    std::vector<std::string> names;
    for (const auto& entry : stdfs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Calls apply_organize_moves directly, with no window. The organized folder sits one level below
// the temporary folder, which leaves room beside it for an "outside" folder that the moves must
// not reach.
class OrganizeBody : public ::testing::Test {
protected:
    void SetUp() override { stdfs::create_directories(org()); }
    stdfs::path org() const { return dir.path() / "org"; }
    // Builds a planned move without touching the disk. An empty `into` makes the folder itself the
    // target, which is a stay-here rename: with "a.txt", "" and "b.txt" the result is {org/a.txt,
    // org, "b.txt"}.
    PlannedMove move(const std::string& item, const std::string& into, const std::string& name) const {
        return {org() / item, into.empty() ? org() : org() / into, name};
    }

    app::testing::TempDir dir;
    ApplyHookReset hook_reset;
};

// The moves run in plan order, and each sees what the ones before it did. "a.txt" takes "x.txt";
// "b.txt" finds that taken and falls back to its own name; "c.txt" finds both "x.txt" and "c.txt"
// taken in "Docs" and stays where it was.
TEST_F(OrganizeBody, TwoItemsGivenOneNameInOneFolder) {
    // Each file holds its own name as its text, so the checks below can tell which item landed
    // under a name.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_file(org() / name, name);
    stdfs::create_directory(org() / "Docs");
    write_file(org() / "Docs/c.txt", "already there");
    const OrganizeOutcome out = apply_organize_moves(
        org(), {move("a.txt", "Docs", "x.txt"), move("b.txt", "Docs", "x.txt"), move("c.txt", "Docs", "x.txt")}, false);
    // The pairs hold where an item really landed, not the name the plan gave it, since an undo has
    // to find it there. The skipped "c.txt" has no pair.
    EXPECT_EQ(out.moved, (files::undo::PathPairs{{org() / "a.txt", org() / "Docs/x.txt"},
                                                 {org() / "b.txt", org() / "Docs/b.txt"}}));
    // "Docs" was there before the call, so it does not count as created and an undo must not take
    // it away.
    EXPECT_TRUE(out.created_folders.empty());
    EXPECT_EQ(read_file(org() / "Docs/x.txt"), "a.txt");
    EXPECT_EQ(read_file(org() / "Docs/b.txt"), "b.txt");
    EXPECT_EQ(read_file(org() / "c.txt"), "c.txt") << "both its names are taken: it stays";
    EXPECT_EQ(read_file(org() / "Docs/c.txt"), "already there");
}

TEST_F(OrganizeBody, MovesThatCannotBeMadeSafelyAreLeftOut) {
    // One refused plan: `prepare` builds the tree it meets, and the moves must then leave that
    // tree as it was. The paths in `moves` are put together before the tree exists, so they must
    // not depend on what `prepare` does.
    struct Case {
        const char* what;
        std::function<void(const stdfs::path& org, const stdfs::path& outside)> prepare;
        std::vector<PlannedMove> moves;  // below "org"
        bool reorganize;
    };
    const stdfs::path o = org();
    const stdfs::path outside = dir.path() / "outside";
    const auto file = [](const stdfs::path& at) { write_file(at, at.filename().string()); };
    const Case cases[] = {
        {"a proposed folder taken by a file",
         [&](const stdfs::path& r, const stdfs::path&) {
             file(r / "a.txt");
             write_file(r / "Docs", "a file");
         },
         {{o / "a.txt", o / "Docs", "a.txt"}},
         false},
        {"a proposed folder that is a link to a folder",
         [&](const stdfs::path& r, const stdfs::path& out) {
             file(r / "a.txt");
             stdfs::create_directory(out);
             // The link leads to a real folder, so a check that followed links would take it for a
             // usable target and carry the file out of the tree. The case tries the old name and a
             // new one, so that neither way of moving gets past the link.
             stdfs::create_directory_symlink(out, r / "Docs");
         },
         {{o / "a.txt", o / "Docs", "a.txt"}, {o / "a.txt", o / "Docs", "b.txt"}},
         false},
        {"a folder moved into a proposed folder of its own name",
         [&](const stdfs::path& r, const stdfs::path&) { stdfs::create_directory(r / "Docs"); },
         {{o / "Docs", o / "Docs", "Docs"}},
         false},
        {"not directly in the folder, without reorganize",
         [&](const stdfs::path& r, const stdfs::path&) {
             // Without reorganize an item must lie directly in the folder, and "sub/a.txt" is one
             // level too deep. With the flag set such an item is moved, as "Old/deep/a.txt" is in
             // a later test.
             stdfs::create_directory(r / "sub");
             file(r / "sub/a.txt");
         },
         {{o / "sub/a.txt", o / "Docs", "a.txt"}},
         false},
        {"a stay-here rename in a reorganize",
         [&](const stdfs::path& r, const stdfs::path&) { file(r / "a.txt"); },
         {{o / "a.txt", o, "b.txt"}},
         true},
        {"final names with a backslash or only dots and spaces",
         [&](const stdfs::path& r, const stdfs::path&) { file(r / "a.txt"); },
         {{o / "a.txt", o / "Docs", "a\\b.txt"}, {o / "a.txt", o / "Docs", ". .."}, {o / "a.txt", o, "a\\b.txt"}},
         false},
        {"an item that is not there",
         [&](const stdfs::path&, const stdfs::path&) {},
         {{o / "gone.txt", o / "Docs", "gone.txt"}},
         false},
        {"an item or a target outside the folder",
         [&](const stdfs::path& r, const stdfs::path& out) {
             // One move would lead out of the folder through ".." and the other would bring a file
             // in the same way. The case sets reorganize, so the rule against deeper items is not
             // what refuses them.
             file(r / "a.txt");
             stdfs::create_directory(out);
             file(out / "b.txt");
         },
         {{o / "a.txt", o / "../outside", "a.txt"}, {o / "../outside/b.txt", o / "Docs", "b.txt"}},
         true},
        {"an item below a link that leads out of the folder",
         [&](const stdfs::path& r, const stdfs::path& out) {
             // By its text "org/link/b.txt" lies below the folder, but it resolves to
             // "outside/b.txt". Comparing path prefixes alone would let this one through.
             stdfs::create_directory(out);
             file(out / "b.txt");
             stdfs::create_directory_symlink(out, r / "link");
         },
         {{o / "link/b.txt", o / "Docs", "b.txt"}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases reuse the same names, so both folders are wiped before each round. remove_all
        // deletes a link itself and does not follow it to its target.
        stdfs::remove_all(o);
        stdfs::remove_all(outside);
        stdfs::create_directory(o);
        c.prepare(o, outside);
        // Taken after `prepare`, so the comparison below shows what the call changed and not what
        // the case set up.
        const std::vector<std::string> before = listing_of(o);
        // Several cases make no outside folder, and iterating over a missing one would throw; an
        // empty list stands in for it.
        const std::vector<std::string> outside_before =
            stdfs::is_directory(outside) ? listing_of(outside) : std::vector<std::string>{};
        const OrganizeOutcome out = apply_organize_moves(o, c.moves, c.reorganize);
        // A target folder must not be made before its item has passed the checks. Otherwise a plan
        // for the missing "gone.txt" would leave an empty "Docs" behind.
        EXPECT_TRUE(out.created_folders.empty());
        EXPECT_TRUE(out.moved.empty());
        EXPECT_TRUE(out.renamed.empty());
        EXPECT_TRUE(out.removed_folders.empty());
        EXPECT_EQ(listing_of(o), before);
        if (stdfs::is_directory(outside)) {
            EXPECT_EQ(listing_of(outside), outside_before) << "nothing went in or out";
        }
    }
}

TEST_F(OrganizeBody, ANameTakenBetweenItsCheckAndItsRenameIsNeverReplaced) {
    // One planned move whose destination is filled by someone else at the last moment. `lands` is
    // where the item must be found afterwards, and `moved` tells whether the outcome must list it.
    struct Case {
        const char* what;
        PlannedMove move;
        bool reorganize;
        stdfs::path lands;  // where the item is afterwards
        bool moved;
    };
    const stdfs::path o = org();
    const Case cases[] = {
        {"the stay-here rename", {o / "a.txt", o, "b.txt"}, false, o / "a.txt", false},
        {"the move to the final name", {o / "a.txt", o / "Docs", "b.txt"}, false, o / "Docs/a.txt", true},
        {"a reorganize's plain move", {o / "old/a.txt", o / "Docs", "b.txt"}, true, o / "Docs/a.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(o);
        // Makes the organized folder again along with "old", which the third case needs for its
        // source. "Docs" is left for the call to make.
        stdfs::create_directories(o / "old");
        write_file(c.move.source, "item");
        std::vector<stdfs::path> raced;
        testing::set_organize_rename_hook([&](const stdfs::path& destination) {
            // The hook gets the destination after it was found free and before the rename, so a
            // file written here wins the race. It does so on the first call alone: the later try
            // under the item's old name has to find its place free. The test for an empty list
            // must come before the push.
            if (raced.empty()) write_file(destination, "arrived meanwhile");
            raced.push_back(destination);
        });
        const OrganizeOutcome out = apply_organize_moves(o, {c.move}, c.reorganize);
        // Stops here if the hook never ran, because front() on an empty vector is undefined.
        ASSERT_FALSE(raced.empty());
        // The three cases all ask for the name "b.txt", so this is the contested place in each
        // round.
        const stdfs::path destination = c.move.target_folder / "b.txt";
        EXPECT_EQ(raced.front(), destination);
        EXPECT_EQ(read_file(destination), "arrived meanwhile");
        // A stay-here rename that loses the race leaves the item as "a.txt". A move into a folder
        // falls back to the old name there: planned as "Docs/b.txt", the item ends up as
        // "Docs/a.txt".
        EXPECT_EQ(read_file(c.lands), "item");
        // Holds for the stay-here case too: a rename that did not happen must not be recorded, or
        // an undo would try to take it back.
        EXPECT_TRUE(out.renamed.empty());
        if (c.moved) {
            EXPECT_EQ(out.moved, (files::undo::PathPairs{{c.move.source, c.lands}}));
        } else {
            EXPECT_TRUE(out.moved.empty());
        }
    }
}

// A kill may land between any two steps: right before each rename the item must still be
// where it was, never in its new folder under its old name.
TEST_F(OrganizeBody, AnItemGivenANewNameIsAtItsOldPlaceOrItsNewOneAtEveryStep) {
    struct Case {
        const char* what;
        PlannedMove move;
        bool reorganize;
    };
    const stdfs::path o = org();
    const Case cases[] = {
        {"a file into a new folder", {o / "a.txt", o / "Docs", "b.txt"}, false},
        {"a file into a folder that is there", {o / "a.txt", o / "Old", "b.txt"}, false},
        {"a folder into a new folder", {o / "sub", o / "Docs", "Notes"}, false},
        {"a reorganize's file", {o / "Old/deep/a.txt", o / "Docs", "b.txt"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(o);
        // The whole tree is built anew in each round, since the cases draw on different sources in
        // it: "a.txt", "sub" and "Old/deep/a.txt".
        stdfs::create_directories(o / "Old/deep");
        stdfs::create_directories(o / "sub");
        write_file(o / "a.txt", "item");
        write_file(o / "sub/a.txt", "inside");
        write_file(o / "Old/deep/a.txt", "deep item");
        // The halfway place, such as "Docs/a.txt" for a file going to "Docs/b.txt". A move that
        // first changed the folder and then the name would pass through it, and a kill in between
        // would leave the item there.
        const stdfs::path under_old_name = c.move.target_folder / c.move.source.filename();
        std::vector<stdfs::path> seen;
        testing::set_organize_rename_hook([&](const stdfs::path& destination) {
            seen.push_back(destination);
            // symlink_status looks at the entry itself, so even a link with no target would count
            // as present.
            EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(c.move.source)));
            EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(under_old_name)));
        });
        const OrganizeOutcome out = apply_organize_moves(o, {c.move}, c.reorganize);
        const stdfs::path destination = c.move.target_folder / c.move.name;
        // Exactly one rename, straight to the final name. A second entry would mean the move was
        // made in steps.
        EXPECT_EQ(seen, std::vector<stdfs::path>{destination});
        EXPECT_EQ(out.moved, (files::undo::PathPairs{{c.move.source, destination}}));
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(c.move.source)));
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(under_old_name)));
        EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(destination)));
    }
}

// While one lives, a rename into `folder` from anywhere else fails as a rename between two
// drives does; renames within it go through.
class OtherDrive {
public:
    // The closing slash keeps a neighbour from matching: with "org/Docs/" as the prefix,
    // "org/Docs2/a" does not count as inside.
    explicit OtherDrive(const stdfs::path& folder) { inside() = folder.native() + "/"; }
    // With the prefix cleared, both names of a rename count as inside, so the replacement passes
    // calls straight on during the short time until seam_ is destroyed.
    ~OtherDrive() { inside().clear(); }
    // The folder is kept in one static string shared by the class. The destructor of a copy would
    // clear it while the first object still relies on it, so copying is ruled out, and two objects
    // must not live at once.
    OtherDrive(const OtherDrive&) = delete;
    OtherDrive& operator=(const OtherDrive&) = delete;

private:
    // The replacement is installed as a plain function pointer, which carries no object, so the
    // folder has to live in static storage.
    static std::string& inside() {
        static std::string path;
        return path;
    }
    // Compares the names as text and leaves the directory descriptors out of the decision, so it
    // counts on full paths. With "org/Docs" as the folder, "org/a.txt" to "org/Docs/b" fails,
    // while a rename from one name below "org/Docs" to another goes to the real call.
    static int rename(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
        if (std::string_view(new_name).starts_with(inside()) && !std::string_view(old_name).starts_with(inside())) {
            // A system call reports failure by returning -1 with errno set. EXDEV is the code for
            // a rename across file systems, the one on which a caller turns to copying.
            errno = EXDEV;
            return -1;
        }
        return ::renameat2(old_dir, old_name, new_dir, new_name, flags);
    }
    // Puts the replacement in place for the life of the object. As a member it is installed before
    // the constructor body runs and taken out after the destructor body has run.
    fs::ScopedSystemCall<decltype(fs::SystemCalls::renameat2)> seam_{&fs::SystemCalls::renameat2, &rename};
};

// Into a folder on another drive the item is copied straight under its final name: at no
// step does it stand there under its old name, and an item holding the old name there
// neither stops the move nor is touched.
TEST_F(OrganizeBody, IntoAFolderOnAnotherDriveAnItemLandsOnlyUnderItsFinalName) {
    struct Case {
        const char* what;
        const char* item;
        // Whether another file already holds the item's old name in the target folder. If so it
        // must be left alone, and the check that this name never appears during the copy cannot be
        // made.
        bool old_name_taken;
    };
    const stdfs::path o = org();
    const stdfs::path docs = o / "Docs";
    const Case cases[] = {
        {"a file", "a.txt", false},
        {"a folder", "sub", false},
        {"a file whose old name is taken there", "a.txt", true},
        {"a folder whose old name is taken there", "sub", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(o);
        stdfs::create_directories(docs);
        write_file(o / "a.txt", "item");
        write_file(o / "sub/inner.txt", "inside");
        const stdfs::path under_old_name = docs / c.item;
        if (c.old_name_taken) write_file(under_old_name, "other");
        const PlannedMove planned{o / c.item, docs, "b"};
        const stdfs::path destination = docs / "b";
        std::vector<stdfs::path> seen;
        // The copy step hook may be called from more than one thread, so `placed` is filled under
        // a lock.
        std::mutex placed_mutex;
        std::vector<stdfs::path> placed;
        testing::set_organize_rename_hook([&](const stdfs::path& at) {
            seen.push_back(at);
            // The source must still be whole when the hook runs: it may go only after its copy
            // stands under the final name.
            EXPECT_TRUE(stdfs::exists(stdfs::symlink_status(planned.source)));
        });
        // Declared outside the block so the outcome can be checked after the pretended drive is
        // gone and renames behave normally again.
        std::optional<OrganizeOutcome> out;
        {
            const OtherDrive other(docs);
            fs::set_copy_step_hook([&](fs::CopyStep step, const stdfs::path& at) {
                // Checked at every reported copy step, not just at the placing, so a copy that
                // passed through the old name for a moment would be caught.
                if (!c.old_name_taken) {
                    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(under_old_name)));
                }
                if (step != fs::CopyStep::BeforePlacing) return;
                const std::lock_guard lock(placed_mutex);
                placed.push_back(at);
            });
            out = apply_organize_moves(o, {planned}, false);
            // Cleared by hand: hook_reset looks after the rename hook alone, and this one refers
            // to locals of the current round.
            fs::set_copy_step_hook(nullptr);
        }
        EXPECT_EQ(seen, std::vector<stdfs::path>{destination});
        // Copied, not renamed: the whole copy takes the final name in one step.
        EXPECT_EQ(placed, std::vector<stdfs::path>{destination});
        EXPECT_EQ(out->moved, (files::undo::PathPairs{{planned.source, destination}}));
        // After a copy the source has to be deleted as a separate step, so its absence is not a
        // given as it is after a rename.
        EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(planned.source)));
        if (c.old_name_taken) {
            EXPECT_EQ(read_file(under_old_name), "other");
        } else {
            EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(under_old_name)));
        }
        // For "sub" the text lies one level down, in "b/inner.txt", which also shows that the
        // folder's content came along; for "a.txt" the item itself is the file "b".
        EXPECT_EQ(read_file(std::string(c.item) == "sub" ? destination / "inner.txt" : destination),
                  std::string(c.item) == "sub" ? "inside" : "item");
    }
}

// Follows folders that become empty in turn. "y" loses "c.txt" and "empty", then "x" loses "d.txt"
// and "y", and then "deep" has nothing left. "kept" stays for its "notes.txt", and "finder"
// because its ".DS_Store" is a folder with a file in it.
TEST_F(OrganizeBody, AReorganizeRemovesTheFoldersItEmptiedDeepestFirst) {
    const stdfs::path o = org();
    for (const char* path : {"old/a.txt", "old/.DS_Store", "kept/b.txt", "kept/notes.txt", "deep/x/y/c.txt",
                             "deep/x/d.txt", "finder/.DS_Store/e.txt", "finder/f.txt", "top.txt"}) {
        // Each file holds its path below the folder as its text, so the last check can tell which
        // "c.txt" arrived in "Docs". For "top.txt" the parent is the folder itself, which is
        // already there.
        stdfs::create_directories((o / path).parent_path());
        write_file(o / path, path);
    }
    // An empty folder that is itself a planned item: it must be moved to "Docs/empty" and not be
    // cleaned up as a leftover.
    stdfs::create_directories(o / "deep/x/y/empty");
    const OrganizeOutcome out = apply_organize_moves(o,
                                                     {
                                                         {o / "old/a.txt", o / "Docs", "a.txt"},
                                                         {o / "kept/b.txt", o / "Docs", "b.txt"},
                                                         {o / "deep/x/y/c.txt", o / "Docs", "c.txt"},
                                                         {o / "deep/x/y/empty", o / "Docs", "empty"},
                                                         {o / "deep/x/d.txt", o / "Docs", "d.txt"},
                                                         {o / "finder/f.txt", o / "Docs", "f.txt"},
                                                         {o / "top.txt", o / "Docs", "top.txt"},
                                                     },
                                                     true);
    EXPECT_EQ(out.moved.size(), 7u);
    // Seven moves share the target, yet it is listed once.
    EXPECT_EQ(out.created_folders, std::vector<stdfs::path>{o / "Docs"});
    // "y" before "x" before "deep", whatever order the moves came in.
    const std::vector<stdfs::path> removed{o / "deep/x/y", o / "old", o / "deep/x", o / "deep"};
    // The sizes must match before front() and back() are used, since both need a vector that is
    // not empty.
    ASSERT_EQ(out.removed_folders.size(), removed.size());
    // Order is pinned where it matters: "y" goes first and "deep" last, because a folder can be
    // removed only after those in it. How "old" and "deep/x" fall in between is left open, so the
    // full lists are compared sorted.
    EXPECT_EQ(out.removed_folders.front(), o / "deep/x/y");
    EXPECT_EQ(out.removed_folders.back(), o / "deep");
    const std::vector<stdfs::path> got_sorted = [&] {
        auto v = out.removed_folders;
        std::ranges::sort(v);
        return v;
    }();
    std::vector<stdfs::path> want_sorted = removed;
    std::ranges::sort(want_sorted);
    EXPECT_EQ(got_sorted, want_sorted);
    EXPECT_FALSE(stdfs::exists(o / "old")) << "its .DS_Store went with it";
    EXPECT_EQ(listing_of(o / "kept"), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(listing_of(o / "finder"), std::vector<std::string>{".DS_Store"}) << "a folder of that name stays";
    EXPECT_EQ(listing_of(o), (std::vector<std::string>{"Docs", "finder", "kept"}));
    EXPECT_EQ(read_file(o / "Docs/c.txt"), "deep/x/y/c.txt");
}

// ---- In the window.

class OrganizeApply : public app::testing::WindowFixture {
protected:
    using WindowCx = uikit::Ctx<QuillonWindow>;

    // The base class goes first, since work() and the test app come from it. The window opens on
    // the parent of the organized folder. `handle` names the window and `main` its root view,
    // which w() reads.
    void SetUp() override {
        WindowFixture::SetUp();
        stdfs::create_directories(org());
        handle = open(work());
        main = *uikit::AnyWindowHandle(handle.id()).root<QuillonWindow>(t.app());
    }

    stdfs::path org() const { return work() / "org"; }
    // The app hands out a const view, and the cast lets the checks reach members that need a
    // mutable one. Changes to the window go through act() or handle.update(), not through this
    // reference.
    QuillonWindow& w() { return const_cast<QuillonWindow&>(t.app().read(main)); }
    // Dereferences the lookup by id, so it may be called only while the window is open.
    uikit::Window& ui() { return *t.app().window(handle.id()); }

    void act(const std::function<void(QuillonWindow&, uikit::Window&, WindowCx&)>& fn) {
        (void)handle.update(t.app(), [&](QuillonWindow& win, uikit::Window& window, WindowCx& cx) {
            // Runs `fn` inside an update of the window, asks for a repaint, and then lets the
            // queued work settle. Moves made in the background may still be running when act()
            // returns, so the tests wait for their result separately.
            fn(win, window, cx);
            cx.notify();
        });
        t.run_until_parked();
    }

    // Leaves `task` and the unchosen sets as they are by default: a plan tied to no request, with
    // everything in it ticked. Tests that need more set those fields themselves.
    OrganizePlan plan(std::vector<PlanGroup> folders, bool reorganize = false) const {
        OrganizePlan out;
        out.folder = org();
        out.folders = std::move(folders);
        out.reorganize = reorganize;
        return out;
    }

    // Confirms the plan as the sheet's confirm does, and waits for its result line.
    [[nodiscard]] ::testing::AssertionResult apply(OrganizePlan p) {
        // Without this a result line left by an earlier apply would end the wait below at once,
        // before the new moves are made.
        act([&](QuillonWindow& win, uikit::Window&, WindowCx&) { win.status_message.clear(); });
        act([&](QuillonWindow& win, uikit::Window& window, WindowCx& cx) {
            apply_organize_plan(window::hosts::ai_host(win, cx).ref(), std::move(p), window);
        });
        // Accepts the lines for moves made and for none made. A plan that only creates a folder
        // reports "Created …", which matches neither, so the test of that plan does its own
        // waiting.
        if (!t.run_until(
                [&] { return w().echo().starts_with("Moved ") || w().echo().starts_with("Nothing was moved"); },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "apply: the wait did not end in 30 s";
        return ::testing::AssertionSuccess();
    }

    // Takes the newest step back and waits until it is done whole.
    [[nodiscard]] ::testing::AssertionResult undo() {
        // Read before the undo, which takes the step off the history and its label with it.
        const std::string label = w().files->undo_history.undo_top_label;
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) {
            files::history::undo_last(app::window::hosts::files_host(win).ref());
        });
        // The line reads "Undoing: …" while the step runs as a job: wait for its outcome.
        if (!t.run_until(
                [&] {
                    // The step's label is the result line still on show when the undo starts, so
                    // seeing it, or an empty line, means the outcome has yet to come. Any other
                    // line ends the wait, and the check below then decides whether it is the right
                    // one.
                    const std::string now = w().echo();
                    return !now.empty() && now != label && !now.starts_with("Undoing");
                },
                std::chrono::seconds(30)))
            return ::testing::AssertionFailure() << "undo: the wait did not end in 30 s";
        EXPECT_EQ(w().echo(), "Undone: " + label);
        return ::testing::AssertionSuccess();
    }

    // Starts an organize task in the window's hub, as a request would.
    std::shared_ptr<lumenforge::providers::StopSignal> start_hub_task() {
        // The hub and the caller share the signal, so a test can still ask whether it was stopped
        // after the hub has dropped the task.
        auto token = lumenforge::providers::StopSignal::create();
        hub::on_organize_started(t.app(), *w().assistant->hub, hub::FolderTaskKind::Organize, org(), token);
        return token;
    }
    bool hub_has_task() { return t.app().read(*w().assistant->hub).task.has_value(); }

    window::MainWindowHandle handle;
    uikit::Handle<QuillonWindow> main;
    ApplyHookReset hook_reset;
};

TEST_F(OrganizeApply, TheResultLineCountsWhatWasDoneAndOneStepTakesItBack) {
    struct Case {
        const char* what;
        std::vector<const char*> files;
        std::vector<PlanGroup> folders;
        const char* line;
        int step;  // -1 none, else the step's kind: 3 renamed, 7 a group, 8 moved into folders
    };
    const Case cases[] = {
        {"five items into two new folders",
         {"a.txt", "b.txt", "c.jpg", "d.jpg", "e.jpg"},
         {{"Docs", {{"a.txt", std::nullopt}, {"b.txt", "B.txt"}}},
          {"Pictures", {{"c.jpg", std::nullopt}, {"d.jpg", std::nullopt}, {"e.jpg", std::nullopt}}}},
         "Moved 5 items into 2 new folders.",
         8},
        {"three stay-here renames",
         {"a.txt", "b.txt", "c.txt"},
         {{"", {{"a.txt", "A.txt"}, {"b.txt", "B.txt"}, {"c.txt", "C.txt"}}}},
         "Moved 3 items into 0 new folders.",
         3},
        {"moves and renames together",
         {"a.txt", "b.txt"},
         {{"Docs", {{"a.txt", std::nullopt}}}, {"", {{"b.txt", "B.txt"}}}},
         "Moved 2 items into 1 new folder.",
         7},
        {"every move skipped",
         {},
         {{"Docs", {{"gone.txt", std::nullopt}}}},
         "Nothing was moved: the planned items are no longer in this folder.",
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(org());
        stdfs::create_directory(org());
        for (const char* name : c.files) write_file(org() / name, name);
        // Empties the history, so that a step found on top afterwards comes from this round. The
        // last case depends on it, as it expects no step.
        act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.files->undo_history = {}; });
        ASSERT_TRUE(apply(plan(c.folders)));
        EXPECT_EQ(w().echo(), c.line);
        const auto& top = w().files->undo_history.undo_top;
        // Nothing moved means nothing to undo, so no step is recorded.
        if (c.step < 0) {
            EXPECT_FALSE(top);
            EXPECT_FALSE(stdfs::exists(org() / "Docs")) << "no folder made before its item was found";
            continue;
        }
        ASSERT_TRUE(top);
        EXPECT_EQ(static_cast<int>(top->kind.index()), c.step);
        EXPECT_EQ(w().files->undo_history.undo_top_label, c.line);
        // Moves and stay-here renames are taken back differently, so a plan with both is recorded
        // as one group: the moves first, the renames second. One undo covers the two, and the line
        // counts them together as 2 items.
        if (const auto* group = std::get_if<files::undo::StepGroup>(&top->kind)) {
            ASSERT_EQ(group->steps.size(), 2u);
            const auto& moved = std::get<files::undo::MoveToNewFolder>(group->steps[0].kind);
            EXPECT_EQ(moved.remove_after, std::vector<stdfs::path>{org() / "Docs"});
            EXPECT_EQ(moved.pairs, (files::undo::PathPairs{{org() / "a.txt", org() / "Docs/a.txt"}}));
            EXPECT_EQ(std::get<files::undo::RenamePaths>(group->steps[1].kind).pairs,
                      (files::undo::PathPairs{{org() / "b.txt", org() / "B.txt"}}));
        }
        if (const auto* moved = std::get_if<files::undo::MoveToNewFolder>(&top->kind)) {
            // Undo removes these two folders after the items have left them. They are listed in
            // the plan's order, as are the pairs: index 1 is the second item of "Docs", the one
            // that was also renamed.
            EXPECT_EQ(moved->remove_after, (std::vector<stdfs::path>{org() / "Docs", org() / "Pictures"}));
            EXPECT_EQ(moved->pairs.size(), 5u);
            EXPECT_EQ(moved->pairs[1], std::make_pair(org() / "b.txt", org() / "Docs/B.txt"));
            // No folder is removed without reorganize, so there is none to make again before an
            // undo.
            EXPECT_TRUE(moved->create_first.empty());
        }

        // One undo puts everything back.
        ASSERT_TRUE(undo());
        // The names each round began with. An equal listing shows both that the items are back
        // under their old names and that the new folders are gone.
        std::vector<std::string> want(c.files.begin(), c.files.end());
        std::ranges::sort(want);
        EXPECT_EQ(listing_of(org()), want);
    }
}

// A proposed folder whose name is taken by a link (or a file) takes nothing in: the line
// says why nothing moved instead of counting none.
TEST_F(OrganizeApply, ALinkUnderAProposedFoldersNameIsNamedWhenNothingMoved) {
    write_file(org() / "a.txt", "a");
    // The link's target is a real folder inside the organized one, so it is the link itself that
    // is refused and not a place outside. The last check makes sure the file did not go through
    // it.
    stdfs::create_directories(org() / "elsewhere");
    stdfs::create_directory_symlink(org() / "elsewhere", org() / "Docs");
    ASSERT_TRUE(apply(plan({{"Docs", {{"a.txt", std::nullopt}}}})));
    EXPECT_EQ(w().echo(), "Nothing was moved: “Docs” here is a link or a file, not a folder, so nothing went into it.");
    EXPECT_FALSE(w().files->undo_history.undo_top);
    EXPECT_EQ(read_file(org() / "a.txt"), "a");
    EXPECT_FALSE(stdfs::exists(org() / "elsewhere/a.txt"));
}

TEST_F(OrganizeApply, AFolderMadeForAnItemThatMeetsATakenNameStaysUnrecorded) {
    stdfs::create_directories(org() / "old");
    write_file(org() / "old/a.txt", "item");
    testing::set_organize_rename_hook([](const stdfs::path& destination) {
        // Fills whatever destination is tried. The item keeps its name, so there is no other name
        // to fall back to and it stays in "old". The guard keeps a further call for the same place
        // from writing over the file.
        if (!stdfs::exists(destination)) write_file(destination, "arrived meanwhile");
    });
    ASSERT_TRUE(apply(plan({{"Docs", {{"old/a.txt", std::nullopt}}}}, true)));
    // The folder was made before the race was lost, so the line counts it with 0 items. No undo
    // step is recorded, as there is no move to take back.
    EXPECT_EQ(w().echo(), "Moved 0 items into 1 new folder.");
    EXPECT_FALSE(w().files->undo_history.undo_top);
    EXPECT_EQ(read_file(org() / "old/a.txt"), "item");
    EXPECT_EQ(read_file(org() / "Docs/a.txt"), "arrived meanwhile");
}

TEST_F(OrganizeApply, UndoAfterAReorganizeMakesTheRemovedFoldersAgainFirst) {
    for (const char* path : {"old/deep/a.txt", "old/b.txt"}) {
        stdfs::create_directories((org() / path).parent_path());
        write_file(org() / path, path);
    }
    ASSERT_TRUE(apply(plan({{"Docs", {{"old/deep/a.txt", std::nullopt}, {"old/b.txt", std::nullopt}}}}, true)));
    EXPECT_EQ(w().echo(), "Moved 2 items into 1 new folder.");
    // "old" and "old/deep" were emptied by the two moves and removed, so "Docs" is all that is
    // left.
    EXPECT_EQ(listing_of(org()), std::vector<std::string>{"Docs"});
    const auto& step = std::get<files::undo::MoveToNewFolder>(w().files->undo_history.undo_top->kind);
    // The removed folders, deepest first as they were removed. They must exist again before the
    // files can go back: "old/deep/a.txt" has no place to return to until "old/deep" is there.
    EXPECT_EQ(step.create_first, (std::vector<stdfs::path>{org() / "old/deep", org() / "old"}));
    ASSERT_TRUE(undo());
    EXPECT_EQ(read_file(org() / "old/deep/a.txt"), "old/deep/a.txt");
    EXPECT_EQ(read_file(org() / "old/b.txt"), "old/b.txt");
    EXPECT_EQ(listing_of(org()), std::vector<std::string>{"old"});
}

TEST_F(OrganizeApply, TheConfirmEndsTheAssistantsTaskAndWithNothingChosenDoesNothingMore) {
    write_file(org() / "a.txt", "a");
    auto token = start_hub_task();
    ASSERT_TRUE(hub_has_task());
    // A marker: if the line still reads "before" at the end, the confirm reported nothing.
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.status_message = "before"; });
    OrganizePlan nothing = plan({{"Docs", {{"a.txt", std::nullopt}}}});
    nothing.task = token;
    // The pair stands for group 0, item 0. That is the plan's single item, so nothing is left to
    // move.
    nothing.unchosen.insert({0, 0});
    act([&](QuillonWindow& win, uikit::Window& window, WindowCx& cx) {
        // Takes the focus away first, so the check below shows that the confirm itself gives it
        // back to the window's root view.
        window.blur();
        apply_organize_plan(window::hosts::ai_host(win, cx).ref(), std::move(nothing), window);
    });
    EXPECT_EQ(ui().focused(), w().focus.id());
    EXPECT_FALSE(hub_has_task());
    EXPECT_TRUE(token->is_stopped());
    EXPECT_EQ(w().echo(), "before");
    EXPECT_FALSE(w().files->undo_history.undo_top);
    EXPECT_EQ(listing_of(org()), std::vector<std::string>{"a.txt"});

    // With an item chosen, the task ends at the confirm, before any move is made.
    token = start_hub_task();
    // Starts as true, so the check can pass only if the read inside the update found the task
    // gone.
    bool task_after_confirm = true;
    OrganizePlan chosen = plan({{"Docs", {{"a.txt", "b.txt"}}}});
    chosen.task = token;
    act([&](QuillonWindow& win, uikit::Window& window, WindowCx& cx) {
        apply_organize_plan(window::hosts::ai_host(win, cx).ref(), std::move(chosen), window);
        // Read in the same update, directly after the confirm returns. The file is still at its
        // old place at that point, which shows that the task ends first and the moves come later.
        task_after_confirm = cx.app().read(*win.assistant->hub).task.has_value();
        EXPECT_TRUE(stdfs::exists(org() / "a.txt"));
    });
    EXPECT_FALSE(task_after_confirm);
    EXPECT_TRUE(token->is_stopped());
    ASSERT_TRUE(t.run_until([&] { return w().echo().starts_with("Moved "); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Moved 1 item into 1 new folder.");
}

TEST_F(OrganizeApply, APlanThatOnlyMakesAFolderMakesItAndOneStepTakesItBack) {
    act([](QuillonWindow& win, uikit::Window&, WindowCx&) { win.status_message.clear(); });
    act([&](QuillonWindow& win, uikit::Window& window, WindowCx& cx) {
        // A group with no items asks for the folder alone. The result line was cleared in the step
        // before, so the first line to appear is the outcome.
        apply_organize_plan(window::hosts::ai_host(win, cx).ref(), plan({{"Reports", {}}}), window);
    });
    ASSERT_TRUE(t.run_until([&] { return !w().echo().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(w().echo(), "Created Reports");
    EXPECT_TRUE(stdfs::is_directory(org() / "Reports"));
    ASSERT_TRUE(undo());
    EXPECT_FALSE(stdfs::exists(org() / "Reports"));

    // An unticked one is not made, and nothing else happens.
    OrganizePlan unticked = plan({{"Reports", {}}});
    // An empty group has no item to untick, so it is left out by its group index, here 0.
    unticked.unchosen_empty.insert(0);
    act([&](QuillonWindow& win, uikit::Window& window, WindowCx& cx) {
        win.status_message = "before";
        apply_organize_plan(window::hosts::ai_host(win, cx).ref(), std::move(unticked), window);
    });
    EXPECT_EQ(w().echo(), "before");
    EXPECT_EQ(listing_of(org()), std::vector<std::string>{});
}

// A task started after the plan was shown (or a plan no request made) is not the plan's
// to end: its confirm moves the items and leaves that task running.
TEST_F(OrganizeApply, TheConfirmLeavesATaskThatIsNotThePlansOwn) {
    for (const bool from_a_request : {true, false}) {
        SCOPED_TRACE(from_a_request ? "a superseded request's plan" : "a plan of the chat");
        stdfs::remove_all(org());
        stdfs::create_directory(org());
        write_file(org() / "a.txt", "a");
        OrganizePlan shown = plan({{"Docs", {{"a.txt", std::nullopt}}}});
        // Must come before the next line: starting the second task replaces this one in the hub,
        // and the plan is left holding the signal of a request that has been superseded.
        if (from_a_request) shown.task = start_hub_task();
        const auto running = start_hub_task();
        ASSERT_TRUE(apply(std::move(shown)));
        EXPECT_EQ(w().echo(), "Moved 1 item into 1 new folder.");
        EXPECT_TRUE(hub_has_task());
        // The confirm has to compare the plan's signal with that of the hub's task. Stopping
        // whatever task is there would end work that the plan has nothing to do with.
        EXPECT_FALSE(running->is_stopped());
    }
}

TEST_F(OrganizeApply, AWindowClosedWhileTheMovesRunGetsNothingButTheDiskKeepsThem) {
    write_file(org() / "a.txt", "a");
    // Holds the move at the rename hook until the window is closed. The hook waits on the shared
    // future, and the test lets it go through the promise.
    std::promise<void> closed;
    std::shared_future<void> closed_seen = closed.get_future().share();
    // Written by the thread that makes the moves and read by the test's thread, hence atomic.
    std::atomic<bool> moving{false};
    testing::set_organize_rename_hook([&](const stdfs::path&) {
        moving = true;
        closed_seen.wait();
    });
    (void)handle.update(t.app(), [&](QuillonWindow& win, uikit::Window& window, WindowCx& cx) {
        apply_organize_plan(window::hosts::ai_host(win, cx).ref(), plan({{"Docs", {{"a.txt", "b.txt"}}}}), window);
    });
    // Closing earlier could come before the moves began; from here on a move is known to be
    // waiting at its rename.
    ASSERT_TRUE(t.run_until([&] { return moving.load(); }, std::chrono::seconds(30)));
    t.platform().close_from_system(handle.id());
    t.run_until_parked();
    // Counted while the move is still held, but checked only after the release: a failed ASSERT
    // returns at once and would leave the hook waiting on locals of this body.
    const std::size_t open_windows = main_window_count();
    closed.set_value();
    ASSERT_EQ(open_windows, 0u);
    t.run_until_parked();
    // There is no window left to show a result line to wait for, so the background work is ended
    // before the disk is read.
    stop_background_work();
    // The move was finished although its window had gone: the file stands under its new name and
    // the old one is free.
    EXPECT_EQ(read_file(org() / "Docs/b.txt"), "a");
    EXPECT_FALSE(stdfs::exists(org() / "a.txt"));
}

}  // namespace
}  // namespace quillon::app::ai::organize
