/*
 * Tests moving and copying single items into a folder on a real file system: taken names,
 * same-folder transfers, renames, and moves between drives. A typical test lays out files, scripts
 * the answers to name conflicts, calls transfer_item or run_file_job, and then checks the returned
 * path, the TransferOutcome lists, the progress counters and what is left on disk. TransferFixture
 * supplies the folders and the trash, and AcrossDrives adds a source on another drive. Failures
 * are provoked in three ways: by swapping system calls (FillingDrive), by hooks that run between
 * copy steps, and by real limits such as a small tmpfs or missing read permission.
 */
#include "fs/transfer_item.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fs/copy_file.h"
#include "fs/file_job.h"
#include "fs/system_calls.h"
#include "fs/tests/support/fs_test_support.h"
#include "fs/tests/transfer_test_support.h"
#include "fs/trash.h"

namespace quillon::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::names_in;
using testing::read_file;
using testing::ScriptedResolver;
using testing::TempDir;
using testing::write_file;

using Choice = ConflictChoice;

// Uses lstat, so a symbolic link gives its own inode and not its target's. A failed call gives 0,
// so take the first reading while the file is known to be there. An equal inode before and after
// shows that a file was renamed or left alone rather than copied.
ino_t inode_of(const stdfs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A source folder and a destination folder in one temporary folder, with a home trash
// on the same drive.
struct TransferFixture : ::testing::Test {
    // Must stay the first member: the paths below are built from it, and members are initialised
    // in the order they are declared.
    TempDir dir;
    stdfs::path src = dir / "src";
    stdfs::path dst = dir / "dst";
    stdfs::path home_trash = dir / "home-trash";
    std::shared_ptr<TrashFacility> trash = std::make_shared<FreedesktopTrash>(home_trash);

    // Makes just the two working folders. home_trash is no more than a path at this point.
    void SetUp() override {
        stdfs::create_directories(src);
        stdfs::create_directories(dst);
    }

    // The flag handed on is true for Move and false for Copy, so pass the same operation here as
    // to transfer_item.
    TransferContext context_for(std::shared_ptr<ScriptedResolver> resolver, TransferOperation operation) {
        return testing::make_transfer_context(std::move(resolver), trash, operation == TransferOperation::Move);
    }

    // In the freedesktop trash layout the trashed items themselves lie under "files", so this
    // lists their names inside the trash, which can differ from the names they had before.
    std::vector<std::string> trashed() const { return names_in(home_trash / "files"); }
};

using ConflictAnswers = TransferFixture;

// Both copies run against one destination. The first finds photo.jpg taken and becomes "photo
// copy.jpg"; the second finds that name taken too and becomes "photo copy 2.jpg". The question
// still names photo.jpg as the existing item in the first request, not the copy name that was
// picked afterwards.
TEST_F(ConflictAnswers, KeepBothTwiceGivesNumberedCopyNamesAndAsksWithTheFacts) {
    write_file(src / "photo.jpg", "new");
    write_file(dst / "photo.jpg", "old");
    auto resolver = std::make_shared<ScriptedResolver>(std::vector{Choice::KeepBoth, Choice::KeepBoth});
    auto context = context_for(resolver, TransferOperation::Copy);
    TransferOutcome outcome;

    auto first = transfer_item(context, TransferOperation::Copy, src / "photo.jpg", dst, outcome);
    auto second = transfer_item(context, TransferOperation::Copy, src / "photo.jpg", dst, outcome);

    // The result has two layers: the outer one is empty on failure, the inner one when nothing was
    // put in place under a single path. Both must be checked before the double dereference below,
    // and error() may be read only if the outer layer holds no value.
    ASSERT_TRUE(first && *first) << (first ? "" : first.error().text);
    ASSERT_TRUE(second && *second) << (second ? "" : second.error().text);
    EXPECT_EQ(**first, dst / "photo copy.jpg");
    EXPECT_EQ(**second, dst / "photo copy 2.jpg");
    EXPECT_EQ(read_file(dst / "photo.jpg"), "old");
    EXPECT_EQ(read_file(dst / "photo copy 2.jpg"), "new");
    ASSERT_EQ(resolver->asked.size(), 2u);
    EXPECT_EQ(resolver->asked[0].source, src / "photo.jpg");
    EXPECT_EQ(resolver->asked[0].existing, dst / "photo.jpg");
    EXPECT_FALSE(resolver->asked[0].source_is_folder);
    EXPECT_FALSE(resolver->asked[0].existing_is_folder);
}

// Skipping leaves both trees as they were, which is why the second pass can use the same files
// without writing them again.
TEST_F(ConflictAnswers, SkipListsTheSourceAndCountsItsBytesAsDone) {
    write_file(src / "a" / "one", "12345");
    write_file(src / "a" / "two", "678");
    write_file(dst / "a" / "kept", "x");
    for (const auto operation : {TransferOperation::Copy, TransferOperation::Move}) {
        auto context = context_for(std::make_shared<ScriptedResolver>(std::vector{Choice::Skip}), operation);
        TransferOutcome outcome;
        auto result = transfer_item(context, operation, src / "a", dst, outcome);
        ASSERT_TRUE(result) << result.error().text;
        // A skip is a success without a target: the outer layer holds a value and the inner one is
        // empty.
        EXPECT_FALSE(*result);
        EXPECT_EQ(outcome.skipped, std::vector<stdfs::path>{src / "a"});
        // "12345" and "678" make 5 + 3 = 8 bytes. They count as done although nothing was copied,
        // so a total that includes them can still be reached, while the item counter stays at 0.
        // Finding 8 again in the second pass also shows that the new context started from zero.
        EXPECT_EQ(context.progress->done_bytes.load(), 8u);
        EXPECT_EQ(context.progress->done_items.load(), 0u);
        EXPECT_EQ(names_in(dst / "a"), std::vector<std::string>{"kept"});
        EXPECT_EQ(names_in(src / "a"), (std::vector<std::string>{"one", "two"}));
    }
}

// The copy pass runs first and the move pass second. Both files are written anew in each pass, so
// the item that goes to the trash holds "old" both times, and not the "new" that the first pass
// left there.
TEST_F(ConflictAnswers, ReplaceSendsTheExistingItemToTheTrash) {
    for (const auto operation : {TransferOperation::Copy, TransferOperation::Move}) {
        SCOPED_TRACE(static_cast<int>(operation));
        write_file(src / "report.txt", "new");
        write_file(dst / "report.txt", "old");
        auto context = context_for(std::make_shared<ScriptedResolver>(std::vector{Choice::Replace}), operation);
        TransferOutcome outcome;
        auto result = transfer_item(context, operation, src / "report.txt", dst, outcome);
        ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
        EXPECT_EQ(**result, dst / "report.txt");
        EXPECT_EQ(read_file(dst / "report.txt"), "new");
        EXPECT_EQ(outcome.replaced, std::vector<stdfs::path>{dst / "report.txt"});
        // The source outlives a copy but not a move.
        EXPECT_EQ(stdfs::exists(src / "report.txt"), operation == TransferOperation::Copy);
    }
    // Two items named report.txt were trashed, so the second had to take another name,
    // report.2.txt. It is listed first because '2' sorts before 't'.
    EXPECT_EQ(trashed(), (std::vector<std::string>{"report.2.txt", "report.txt"}));
    EXPECT_EQ(read_file(home_trash / "files" / "report.txt"), "old");
}

// Replace has to get the existing item into the trash before the new one takes its name. If that
// step fails, the error is handed up unchanged and both files keep their contents; with the order
// reversed, "old" would be lost by the time the trash refused.
TEST_F(ConflictAnswers, AFailingTrashFailsTheItemAndTouchesNothing) {
    write_file(src / "report.txt", "new");
    write_file(dst / "report.txt", "old");
    // Built by hand because context_for would put in the fixture's working trash. The final true
    // is what context_for passes for a move.
    auto context = testing::make_transfer_context(std::make_shared<ScriptedResolver>(std::vector{Choice::Replace}),
                                                  std::make_shared<testing::RefusingTrash>(), true);
    TransferOutcome outcome;
    auto result = transfer_item(context, TransferOperation::Move, src / "report.txt", dst, outcome);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), SystemError::make(ErrorKind::Other, "the trash is not available"));
    EXPECT_EQ(read_file(dst / "report.txt"), "old");
    EXPECT_EQ(read_file(src / "report.txt"), "new");
    EXPECT_TRUE(outcome.replaced.empty());
}

// Merging needs a folder on both sides. When a file meets a folder, or a folder a file, the answer
// Merge falls back to a free name, so the existing item stays and the new one becomes "item copy".
TEST_F(ConflictAnswers, MergeOfAFileAndAFolderActsAsKeepBoth) {
    struct Case {
        bool source_is_folder;
        const char* expected;
    };
    for (const Case& c : {Case{false, "item copy"}, Case{true, "item copy"}}) {
        SCOPED_TRACE(c.source_is_folder ? "folder meets file" : "file meets folder");
        // A fresh folder for each case, since both cases use the name "item" with the file and
        // folder roles swapped.
        TempDir here;
        if (c.source_is_folder) {
            write_file(here / "src" / "item" / "inside", "in");
            write_file(here / "dst" / "item", "file");
        } else {
            write_file(here / "src" / "item", "file");
            write_file(here / "dst" / "item" / "inside", "in");
        }
        // One answer is enough: the fallback to a copy name must not lead to a second question,
        // which the count of 1 below confirms.
        auto resolver = std::make_shared<ScriptedResolver>(std::vector{Choice::Merge});
        auto context = context_for(resolver, TransferOperation::Copy);
        TransferOutcome outcome;
        auto result = transfer_item(context, TransferOperation::Copy, here / "src" / "item", here / "dst", outcome);
        ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
        EXPECT_EQ(**result, here / "dst" / c.expected);
        ASSERT_EQ(resolver->asked.size(), 1u);
        EXPECT_EQ(resolver->asked[0].source_is_folder, c.source_is_folder);
        EXPECT_EQ(resolver->asked[0].existing_is_folder, !c.source_is_folder);
    }
}

// One merge meets three situations. The names album, a.jpg, sub and c.jpg are taken and asked
// about; b.jpg and d.jpg are free and move without a question. The answer Merge for album does not
// carry over to sub, which gets a question of its own.
TEST_F(ConflictAnswers, MergingFoldersAsksAgainForEveryTakenChild) {
    write_file(src / "album" / "a.jpg", "new a");
    write_file(src / "album" / "b.jpg", "new b");
    write_file(src / "album" / "sub" / "c.jpg", "new c");
    write_file(src / "album" / "sub" / "d.jpg", "new d");
    write_file(dst / "album" / "a.jpg", "old a");
    write_file(dst / "album" / "sub" / "c.jpg", "old c");
    // Merge the folders, skip a.jpg, keep both of c.jpg.
    auto resolver = std::make_shared<ScriptedResolver>([](const ConflictFacts& facts) {
        // Answers go by name and not by position, so the script holds in whatever order the
        // children are visited. Both folders, album and sub, fall through to Merge.
        const auto name = facts.source.filename();
        if (name == "a.jpg") return Choice::Skip;
        if (name == "c.jpg") return Choice::KeepBoth;
        return Choice::Merge;
    });
    auto context = context_for(resolver, TransferOperation::Move);
    TransferOutcome outcome;

    auto result = transfer_item(context, TransferOperation::Move, src / "album", dst, outcome);

    ASSERT_TRUE(result) << result.error().text;
    // No single path stands for this merge, so the inner layer is empty although three files
    // moved. Their old and new paths are in outcome.done.
    EXPECT_FALSE(*result);
    std::vector<stdfs::path> asked;
    for (const auto& facts : resolver->asked) asked.push_back(facts.existing);
    // Sorted because the rule under test is which items are asked about, not in what order. The
    // same goes for the done list below.
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<stdfs::path>{dst / "album", dst / "album" / "a.jpg", dst / "album" / "sub",
                                               dst / "album" / "sub" / "c.jpg"}));
    EXPECT_EQ(names_in(dst / "album"), (std::vector<std::string>{"a.jpg", "b.jpg", "sub"}));
    EXPECT_EQ(names_in(dst / "album" / "sub"), (std::vector<std::string>{"c copy.jpg", "c.jpg", "d.jpg"}));
    EXPECT_EQ(read_file(dst / "album" / "a.jpg"), "old a");
    EXPECT_EQ(read_file(dst / "album" / "sub" / "c copy.jpg"), "new c");
    EXPECT_EQ(outcome.skipped, std::vector<stdfs::path>{src / "album" / "a.jpg"});
    auto done = outcome.done;
    std::sort(done.begin(), done.end());
    EXPECT_EQ(done, (std::vector<std::pair<stdfs::path, stdfs::path>>{
                        {src / "album" / "b.jpg", dst / "album" / "b.jpg"},
                        {src / "album" / "sub" / "c.jpg", dst / "album" / "sub" / "c copy.jpg"},
                        {src / "album" / "sub" / "d.jpg", dst / "album" / "sub" / "d.jpg"}}));
    // The emptied subfolder went; the folder still holding the skipped item stays.
    EXPECT_EQ(names_in(src / "album"), std::vector<std::string>{"a.jpg"});
    // A source folder that stays because of a skipped child is the expected result of the skip and
    // is not reported as a problem.
    EXPECT_TRUE(outcome.problems.empty());
}

// The stop arrives while the question is open, and the answer that comes back is Replace. The stop
// has to be looked at after the answer and before acting on it, or the old report.txt would
// already be in the trash. The second source, later.txt, must not be started either.
TEST_F(ConflictAnswers, AStopWhileAnsweringFailsTheItemWhateverTheAnswer) {
    write_file(src / "report.txt", "new");
    write_file(src / "later.txt", "later");
    write_file(dst / "report.txt", "old");
    auto resolver = std::make_shared<ScriptedResolver>(std::vector{Choice::Replace});
    auto control = std::make_shared<JobControl>();
    // The resolver and the job share one JobControl, so a stop raised inside the question is seen
    // by the job that asked it.
    resolver->stop_when_asked = control;

    const TransferOutcome outcome =
        run_file_job(TransferOperation::Move, {src / "report.txt", src / "later.txt"}, dst,
                     std::make_shared<JobProgress>(), control, resolver, {.trash = trash, .mounts = nullptr});

    // A stop has its own flag and adds nothing to problems, so a caller can tell it from a
    // failure.
    EXPECT_TRUE(outcome.stopped);
    EXPECT_TRUE(outcome.problems.empty());
    EXPECT_TRUE(outcome.done.empty());
    EXPECT_TRUE(outcome.replaced.empty());
    EXPECT_EQ(read_file(dst / "report.txt"), "old");
    EXPECT_EQ(names_in(src), (std::vector<std::string>{"later.txt", "report.txt"}));
    EXPECT_TRUE(trashed().empty());
}

// The two jobs build on each other. The copy leaves src/note.txt in place and puts "note copy.txt"
// beside the old file; the move then meets dst/note.txt a second time and is skipped, so the
// source is still there at the end.
TEST_F(ConflictAnswers, FixedResolversKeepBothOrSkip) {
    write_file(src / "note.txt", "new");
    write_file(dst / "note.txt", "old");
    auto progress = std::make_shared<JobProgress>();
    auto control = std::make_shared<JobControl>();
    const auto kept = run_file_job(TransferOperation::Copy, {src / "note.txt"}, dst, progress, control,
                                   std::make_shared<KeepBothResolver>());
    EXPECT_EQ(kept.done, (std::vector<std::pair<stdfs::path, stdfs::path>>{{src / "note.txt", dst / "note copy.txt"}}));
    const auto skipped = run_file_job(TransferOperation::Move, {src / "note.txt"}, dst, progress, control,
                                      std::make_shared<SkipResolver>());
    EXPECT_EQ(skipped.skipped, std::vector<stdfs::path>{src / "note.txt"});
    EXPECT_EQ(read_file(src / "note.txt"), "new");
    EXPECT_EQ(read_file(dst / "note.txt"), "old");
}

using SameFolder = TransferFixture;

// Here the item that holds the name is the source itself, so there is nothing to decide and a copy
// name is taken at once. The resolver's script is empty because no question is expected.
TEST_F(SameFolder, CopyingIntoItsOwnFolderTakesACopyNameWithoutAsking) {
    write_file(src / "photo.jpg", "bytes");
    auto resolver = std::make_shared<ScriptedResolver>(std::vector<Choice>{});
    auto context = context_for(resolver, TransferOperation::Copy);
    TransferOutcome outcome;
    auto result = transfer_item(context, TransferOperation::Copy, src / "photo.jpg", src, outcome);
    ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
    EXPECT_EQ(**result, src / "photo copy.jpg");
    EXPECT_EQ(read_file(src / "photo copy.jpg"), "bytes");
    EXPECT_TRUE(resolver->asked.empty());
}

// The item is already where it should go, so the move succeeds and returns the unchanged path. The
// equal inode rules out a copy followed by a delete, which would leave the same name and contents.
TEST_F(SameFolder, MovingIntoItsOwnFolderChangesNothing) {
    write_file(src / "photo.jpg", "bytes");
    const ino_t before = inode_of(src / "photo.jpg");
    auto resolver = std::make_shared<ScriptedResolver>(std::vector<Choice>{});
    auto context = context_for(resolver, TransferOperation::Move);
    TransferOutcome outcome;
    // Spelled differently, it is still its own folder.
    auto result = transfer_item(context, TransferOperation::Move, src / "photo.jpg", dir / "src/", outcome);
    ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
    EXPECT_EQ(**result, src / "photo.jpg");
    EXPECT_EQ(inode_of(src / "photo.jpg"), before);
    EXPECT_EQ(names_in(src), std::vector<std::string>{"photo.jpg"});
    // The 5 bytes of "bytes" count as done although no data moved.
    EXPECT_EQ(context.progress->done_bytes.load(), 5u);
    EXPECT_TRUE(resolver->asked.empty());
}

// Copying a folder into itself would keep finding its own output, and a move would cut the folder
// off from its parent. Both are turned down before anything is created.
TEST_F(SameFolder, AFolderCannotGoIntoItselfOrBelowItself) {
    write_file(src / "tree" / "sub" / "file", "x");
    ::symlink((src / "tree" / "sub").c_str(), (dir / "link-to-sub").c_str());
    for (const auto operation : {TransferOperation::Copy, TransferOperation::Move}) {
        // The third destination is a link whose own path does not lie below src/tree, though it
        // leads to src/tree/sub. Comparing path texts would miss it; the link has to be resolved
        // first.
        for (const stdfs::path& into : {src / "tree", src / "tree" / "sub", dir / "link-to-sub"}) {
            SCOPED_TRACE(into.string());
            auto context = context_for(std::make_shared<ScriptedResolver>(std::vector<Choice>{}), operation);
            TransferOutcome outcome;
            auto result = transfer_item(context, operation, src / "tree", into, outcome);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(),
                      SystemError::make(ErrorKind::InvalidInput, "a folder cannot be copied or moved into itself"));
        }
    }
    // A copy begun before the check would have left a "tree" in here.
    EXPECT_EQ(names_in(src / "tree" / "sub"), std::vector<std::string>{"file"});
}

// The target is the destination plus the last part of the source, so that part must be a real
// name. "/" has an empty one and the other two end in "..", which would make the target dst/..,
// the folder above the destination.
TEST_F(SameFolder, ASourceWithoutANameFails) {
    for (const stdfs::path& source : {stdfs::path("/"), src / "..", dir / "src" / "." / ".."}) {
        SCOPED_TRACE(source.string());
        auto context = context_for(std::make_shared<ScriptedResolver>(std::vector<Choice>{}), TransferOperation::Copy);
        TransferOutcome outcome;
        auto result = transfer_item(context, TransferOperation::Copy, source, dst, outcome);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), SystemError::make(ErrorKind::InvalidInput, "no name"));
    }
}

// dir/alias is a link to src, so alias/file is the source itself under another path. Taking it for
// a conflict and answering Replace would put the only copy in the trash. The script therefore
// holds Replace answers, which would make a wrongly asked question do visible damage.
TEST_F(SameFolder, TheSourceReachedThroughALinkedFolderIsNeverAskedAboutNorTrashed) {
    write_file(src / "file", "precious");
    write_file(src / "folder" / "inside", "precious too");
    ASSERT_EQ(::symlink(src.c_str(), (dir / "alias").c_str()), 0);
    for (const char* name : {"file", "folder"}) {
        SCOPED_TRACE(name);
        auto resolver = std::make_shared<ScriptedResolver>(std::vector{Choice::Replace, Choice::Replace});
        auto move = context_for(resolver, TransferOperation::Move);
        TransferOutcome outcome;
        auto moved = transfer_item(move, TransferOperation::Move, src / name, dir / "alias", outcome);
        ASSERT_TRUE(moved && *moved) << (moved ? "" : moved.error().text);
        // The move returns the path the source was given by, while the copy below returns one
        // spelled through the alias, as the destination was.
        EXPECT_EQ(**moved, src / name);

        // The copy can use the same item because the move before it changed nothing. Both share
        // the resolver and the outcome, so the two emptiness checks below cover them together.
        auto copy = context_for(resolver, TransferOperation::Copy);
        auto copied = transfer_item(copy, TransferOperation::Copy, src / name, dir / "alias", outcome);
        ASSERT_TRUE(copied && *copied) << (copied ? "" : copied.error().text);
        EXPECT_EQ(**copied, dir / "alias" / (std::string(name) + " copy"));
        EXPECT_TRUE(resolver->asked.empty());
        EXPECT_TRUE(outcome.replaced.empty());
    }
    EXPECT_EQ(read_file(src / "file"), "precious");
    EXPECT_EQ(read_file(src / "folder" / "inside"), "precious too");
    EXPECT_TRUE(trashed().empty());
}

// A hard link has the same device and inode as the source but is a separate entry in another
// folder. Telling "the same item" by inode alone would mistake this for a transfer into its own
// folder, as in the tests above; here the name is really taken and the question must be asked.
TEST_F(SameFolder, AHardLinkElsewhereIsAConflictOfItsOwn) {
    write_file(src / "file", "shared");
    ASSERT_EQ(::link((src / "file").c_str(), (dst / "file").c_str()), 0);
    auto resolver = std::make_shared<ScriptedResolver>(std::vector{Choice::KeepBoth});
    auto context = context_for(resolver, TransferOperation::Copy);
    TransferOutcome outcome;
    auto result = transfer_item(context, TransferOperation::Copy, src / "file", dst, outcome);
    ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
    EXPECT_EQ(**result, dst / "file copy");
    EXPECT_EQ(resolver->asked.size(), 1u);
}

// Moving a/x/x into a aims at a/x, the folder that holds the source. Trashing a/x to make room
// would take the source along with it, so after the answer Replace the item fails and a/x stays
// where it is.
TEST_F(SameFolder, ReplacingAFolderThatHoldsTheSourceFailsAndTrashesNothing) {
    write_file(dir / "a" / "x" / "x" / "keep", "data");
    auto resolver = std::make_shared<ScriptedResolver>(std::vector{Choice::Replace});
    auto context = context_for(resolver, TransferOperation::Move);
    TransferOutcome outcome;
    auto result = transfer_item(context, TransferOperation::Move, dir / "a" / "x" / "x", dir / "a", outcome);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              SystemError::make(ErrorKind::InvalidInput, "an item cannot replace a folder that holds it"));
    EXPECT_EQ(resolver->asked.size(), 1u);
    EXPECT_EQ(read_file(dir / "a" / "x" / "x" / "keep"), "data");
    EXPECT_TRUE(trashed().empty());
}

using Moves = TransferFixture;

// Renaming the top folder carries everything below it along, which the unchanged inode of "a"
// shows.
TEST_F(Moves, OnOneDriveAMoveIsOneRenameCountedWhole) {
    write_file(src / "tree" / "a", "1234");
    write_file(src / "tree" / "sub" / "b", "56");
    const ino_t before = inode_of(src / "tree" / "a");
    auto context = context_for(std::make_shared<ScriptedResolver>(std::vector<Choice>{}), TransferOperation::Move);
    TransferOutcome outcome;
    auto result = transfer_item(context, TransferOperation::Move, src / "tree", dst, outcome);
    ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
    EXPECT_EQ(inode_of(dst / "tree" / "a"), before);
    EXPECT_FALSE(stdfs::exists(src / "tree"));
    // The rename is a single step, yet the whole tree is counted: tree, a, sub and b make 4 items,
    // and "1234" and "56" make 6 bytes.
    EXPECT_EQ(context.progress->done_items.load(), 4u);
    EXPECT_EQ(context.progress->done_bytes.load(), 6u);
}

// A move onto a drive that fills up: renames out of `from` report another drive, and a
// file of kNoRoomFrom bytes or more finds no room where it is copied to.
class FillingDrive {
public:
    // The limit applies to the size of the file being read, not to how much has been written so
    // far. A file of 65535 bytes is copied, one of 65536 fails on its first call.
    static constexpr off_t kNoRoomFrom = 64 * 1024;

    explicit FillingDrive(const stdfs::path& from) : saved_(save(from)) {}
    // The path and the saved calls are static and thus shared by all instances, so keep just one
    // FillingDrive alive at a time.
    ~FillingDrive() { crossing().clear(); }

private:
    // Runs before the seams below take their places.
    static bool save(const stdfs::path& from) {
        // The closing slash limits the match to items below the folder: with /t/src, the path
        // /t/src/a matches but /t/src-2/a does not.
        crossing() = from.native() + "/";
        real_rename() = system_calls().renameat2;
        real_copy() = system_calls().copy_file_range;
        return true;
    }
    // This and the two functions below keep their state in statics because the replacement calls
    // are plain functions, with no object to hold it.
    static std::string& crossing() {
        static std::string path;
        return path;
    }
    static decltype(SystemCalls::renameat2)& real_rename() {
        static decltype(SystemCalls::renameat2) call = nullptr;
        return call;
    }
    static decltype(SystemCalls::copy_file_range)& real_copy() {
        static decltype(SystemCalls::copy_file_range) call = nullptr;
        return call;
    }
    static int rename(int old_dir, const char* old_name, int new_dir, const char* new_name, unsigned flags) {
        // EXDEV is what the kernel reports for a rename between file systems, so it sends the move
        // down its copying path. Old names that do not start with the watched path, such as those
        // of items already in the destination, reach the real call.
        if (std::string_view(old_name).starts_with(crossing())) {
            errno = EXDEV;
            return -1;
        }
        return real_rename()(old_dir, old_name, new_dir, new_name, flags);
    }
    // Cloning is turned off because a clone would duplicate a big file in one go, without passing
    // through the size check in copy().
    static int no_clone(int, int) {
        errno = EOPNOTSUPP;
        return -1;
    }
    static ssize_t copy(int in, off_t* in_offset, int out, off_t* out_offset, std::size_t length, unsigned flags) {
        struct stat st {};
        if (::fstat(in, &st) == 0 && st.st_size >= kNoRoomFrom) {
            errno = ENOSPC;
            return -1;
        }
        return real_copy()(in, in_offset, out, out_offset, length, flags);
    }

    // Its value is not used; it exists so that save() runs while the real calls are still in
    // place. Members are initialised in declaration order, so below the seams it would store the
    // replacements as the real calls, and rename() would then call itself without end.
    bool saved_;
    ScopedSystemCall<decltype(SystemCalls::renameat2)> rename_seam_{&SystemCalls::renameat2, &rename};
    ScopedSystemCall<decltype(SystemCalls::clone_file)> clone_seam_{&SystemCalls::clone_file, &no_clone};
    ScopedSystemCall<decltype(SystemCalls::copy_file_range)> copy_seam_{&SystemCalls::copy_file_range, &copy};
};

// The folder fails on a file deep inside it after others may have been copied, the single file on
// itself. Both must end alike: nothing under the destination, the original whole, and one error
// for the item.
TEST_F(Moves, AcrossDrivesACopyThatRunsOutOfRoomNeverTakesTheName) {
    for (int i = 0; i < 40; ++i) write_file(src / "tree" / ("small-" + std::to_string(i)), "s");
    // 4 * 65536 = 262144 bytes, well over the limit, while the one-byte files pass.
    const std::string big(4 * FillingDrive::kNoRoomFrom, 'b');
    write_file(src / "tree" / "sub" / "big.bin", big);
    write_file(src / "single.bin", big);
    const FillingDrive full(src);
    for (const char* name : {"tree", "single.bin"}) {
        SCOPED_TRACE(name);
        auto context = context_for(std::make_shared<ScriptedResolver>(std::vector<Choice>{}), TransferOperation::Move);
        TransferOutcome outcome;
        auto result = transfer_item(context, TransferOperation::Move, src / name, dst, outcome);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text,
                  "1 item could not be copied, so the original was kept: No space left on device (os error 28)");
        EXPECT_TRUE(outcome.problems.empty());
        // Neither a half copy under the real name nor its staging folder stays.
        EXPECT_EQ(names_in(dst), std::vector<std::string>{});
    }
    // 40 small files and the folder "sub" make 41 entries.
    EXPECT_EQ(names_in(src / "tree").size(), 41u);
    EXPECT_EQ(read_file(src / "tree" / "sub" / "big.bin"), big);
    EXPECT_EQ(read_file(src / "single.bin"), big);
}

// The same on a real small drive, filled up by someone else while the folder is being
// copied, where a mount namespace can be made.
TEST_F(Moves, AcrossDrivesATmpfsThatFillsUpMidwayKeepsTheOriginalWhole) {
    const stdfs::path drive = dir / "drive";
    stdfs::create_directories(drive);
    for (int i = 0; i < 200; ++i) write_file(src / "tree" / ("small-" + std::to_string(i)), "small");
    write_file(src / "tree" / "zz-big.bin", std::string(512 * 1024, 'b'));
    // The callback is written to run in a process of its own: it may leave through _exit, and it
    // returns its finding as text, empty for success, instead of using test assertions. Without a
    // result the test is skipped.
    auto result = testing::run_in_mount_namespace([&]() -> std::string {
        if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, "size=1m") != 0) _exit(77);
        bool filled = false;
        testing::StepHook hook([&](CopyStep step, const stdfs::path&) {
            // Waits for the first finished file, so the drive still has room when the copying
            // starts and runs out partway. The flag makes the filling happen once.
            if (step != CopyStep::FileCopied || filled) return;
            filled = true;
            const int fd = ::open((drive / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            const std::string block(64 * 1024, 'f');
            // Writes until the drive takes no more bytes. With a size of 1 MiB that is at most 16
            // blocks of 64 KiB.
            while (::write(fd, block.data(), block.size()) > 0) {
            }
            ::close(fd);
        });
        auto context = context_for(std::make_shared<ScriptedResolver>(std::vector<Choice>{}), TransferOperation::Move);
        // With a single worker the files are copied one after another, so the filling falls
        // between two files and the plain bool above is not shared by several copying threads.
        context.copy_workers = 1;
        TransferOutcome outcome;
        auto moved = transfer_item(context, TransferOperation::Move, src / "tree", drive, outcome);
        std::string problem;
        // The order of these checks matters. If the drive was never filled, the later findings
        // mean nothing, and error() may be read only once success is ruled out.
        if (!filled)
            problem = "the drive was never filled";
        else if (moved)
            problem = "the move succeeded";
        else if (moved.error().text.find("No space left on device (os error 28)") == std::string::npos)
            problem = "wrong error: " + moved.error().text;
        else if (names_in(drive) != std::vector<std::string>{"filler"})
            problem = "a half copy was left on the drive";
        else if (names_in(src / "tree").size() != 201u)
            problem = "the original lost items";
        ::umount2(drive.c_str(), MNT_DETACH);
        return problem;
    });
    if (!result) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(*result, "");
}

// Moves from /dev/shm into the temporary folder, which lie on different drives.
struct AcrossDrives : TransferFixture {
    // Stays empty until SetUp has found a folder on another drive. If there is none, the skip in
    // SetUp keeps the test body from running, so the tests can use from without checking.
    std::optional<testing::RemovedAtEnd> other;
    stdfs::path from;

    void SetUp() override {
        TransferFixture::SetUp();
        auto made = testing::OtherDriveDir::make(dir);
        if (!made) GTEST_SKIP() << "/dev/shm is missing or on the same drive as the temporary folder";
        other.emplace(*made);
        from = other->path();
    }

    // Moves one source into dst with no answers scripted, so the target names should be free. The
    // context goes out after the transfer, which lets a caller read its progress counters.
    std::expected<std::optional<stdfs::path>, SystemError> move(const stdfs::path& source, TransferOutcome& outcome,
                                                                TransferContext* context_out = nullptr) {
        auto context = context_for(std::make_shared<ScriptedResolver>(std::vector<Choice>{}), TransferOperation::Move);
        auto result = transfer_item(context, TransferOperation::Move, source, dst, outcome);
        if (context_out) *context_out = context;
        return result;
    }
};

// After the copy, the sources must be gone, including the things that hold no file data: a link
// and an empty folder.
TEST_F(AcrossDrives, SuccessRemovesTheSources) {
    write_file(from / "tree" / "a", "1234");
    write_file(from / "tree" / "sub" / "b", "56");
    ASSERT_EQ(::symlink("../a", (from / "tree" / "sub" / "link").c_str()), 0);
    stdfs::create_directories(from / "tree" / "empty");
    write_file(from / "single", "one");
    for (const char* name : {"tree", "single"}) {
        TransferOutcome outcome;
        auto result = move(from / name, outcome);
        ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
        EXPECT_EQ(**result, dst / name);
        EXPECT_TRUE(outcome.problems.empty());
    }
    EXPECT_TRUE(names_in(from).empty());
    EXPECT_EQ(read_file(dst / "tree" / "sub" / "b"), "56");
    // The link is recreated with its text unchanged, neither followed nor rewritten. Being
    // relative, it leads to the moved "a" in its new place.
    EXPECT_EQ(stdfs::read_symlink(dst / "tree" / "sub" / "link"), "../a");
    EXPECT_TRUE(stdfs::is_directory(dst / "tree" / "empty"));
    EXPECT_EQ(read_file(dst / "single"), "one");
}

// One unreadable file fails the whole folder: the readable part is not left at the target, and
// nothing is removed from the source.
TEST_F(AcrossDrives, AnUnreadableFileKeepsTheOriginal) {
    write_file(from / "tree" / "secret", "hidden");
    write_file(from / "tree" / "open", "visible");
    ASSERT_EQ(::chmod((from / "tree" / "secret").c_str(), 0), 0);
    // The unprivileged user may add and remove entries in these folders. That way the source
    // survives because the move keeps it, and not because the user lacked the right to delete it.
    for (const auto& folder : {from, from / "tree", dst}) ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);

    // Root can read a file with mode 0, so the refusal has to be tested with lower rights. The
    // finding comes back as text, empty when all is as expected.
    const std::string result = testing::run_unprivileged([&]() -> std::string {
        TransferOutcome outcome;
        auto moved = move(from / "tree", outcome);
        if (moved) return "the move succeeded";
        const std::string expected =
            "1 item could not be copied, so the original was kept: Permission denied (os error 13)";
        if (moved.error().text != expected) return "wrong error: " + moved.error().text;
        if (!names_in(dst).empty()) return "a copy without the unreadable file was left at the target";
        if (read_file(from / "tree" / "open") != "visible") return "the source lost a file";
        return "";
    });
    EXPECT_EQ(result, "");
    EXPECT_EQ(read_file(from / "tree" / "secret"), "hidden");
}

// The file "b" grows from 4 to 20 bytes between the copying and the comparison. Deleting the
// source now would lose the new contents, so the copy is dropped and the original kept.
TEST_F(AcrossDrives, ASizeChangedBeforeTheCheckKeepsTheOriginal) {
    write_file(from / "tree" / "a", "1234");
    write_file(from / "tree" / "b", "5678");
    testing::StepHook hook([&](CopyStep step, const stdfs::path&) {
        if (step == CopyStep::BeforeVerifying) write_file(from / "tree" / "b", "grown since the copy");
    });
    TransferOutcome outcome;
    auto result = move(from / "tree", outcome);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              SystemError::make(ErrorKind::Other, "the copy did not match the original, so the original was kept"));
    EXPECT_FALSE(stdfs::exists(dst / "tree"));
    EXPECT_EQ(names_in(from / "tree"), (std::vector<std::string>{"a", "b"}));
}

// "late" appears after the list of items to move was made, so it is neither copied nor deleted. It
// keeps its folder from being removed, and that folder keeps "tree", while "a" and the folder
// "empties" go. As everything planned did arrive, the item counts as moved and the leftover is
// reported as a problem.
TEST_F(AcrossDrives, AFileAddedAfterPlanningStaysBehindAndTheItemCountsAsMoved) {
    write_file(from / "tree" / "a", "1234");
    write_file(from / "tree" / "keeps" / "b", "56");
    write_file(from / "tree" / "empties" / "c", "78");
    testing::StepHook hook([&](CopyStep step, const stdfs::path&) {
        if (step == CopyStep::BeforeVerifying) write_file(from / "tree" / "keeps" / "late", "late");
    });
    TransferOutcome outcome;
    TransferContext context;
    auto result = move(from / "tree", outcome, &context);
    ASSERT_TRUE(result && *result) << (result ? "" : result.error().text);
    EXPECT_EQ(**result, dst / "tree");
    // One problem is recorded for the item as a whole, not one for each folder that stayed.
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_EQ(outcome.problems[0].path, from / "tree");
    EXPECT_EQ(outcome.problems[0].reason,
              "moved, but the original was left behind: it holds items that were not part of the move or could not "
              "be removed");
    EXPECT_EQ(names_in(from / "tree"), std::vector<std::string>{"keeps"});
    EXPECT_EQ(names_in(from / "tree" / "keeps"), std::vector<std::string>{"late"});
    EXPECT_EQ(names_in(dst / "tree"), (std::vector<std::string>{"a", "empties", "keeps"}));
    // The planned files make 4 + 2 + 2 = 8 bytes; the 4 bytes of "late" are not counted.
    EXPECT_EQ(context.progress->done_bytes.load(), 8u);
}

}  // namespace
}  // namespace quillon::fs
