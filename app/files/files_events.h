#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/files/archive_actions.h"
#include "app/files/batch_rename.h"
#include "app/files/batch_rename_job.h"
#include "app/files/checksum_dialog.h"
#include "app/files/copy_list.h"
#include "app/files/dialogs.h"
#include "app/files/dnd.h"
#include "app/files/files_host.h"
#include "app/files/files_record.h"
#include "app/files/metadata_dialog.h"
#include "app/files/new_folder.h"
#include "app/files/rename.h"
#include "app/files/trash.h"
#include "app/files/undo/undo_steps.h"
#include "core/sys/system_error.h"
#include "fs/erase.h"
#include "linux/tags.h"
#include "tools/hash.h"
#include "uikit/app.h"

// What the file operations' background work asks of the window once it is back: the
// record entity emits one of these from the update that took the result, and the window
// turns it into the area's own function run with the window's host (result lines,
// dialogs, tabs, the other areas' services).
namespace quillon::app::files {

namespace files_event {

// ---- The trash.
// An emptying ended (with its failure, if any): the result line, a rescan of a shown
// trash and the status read again.
struct TrashEmptied {
    std::optional<SystemError> failure;
    bool count_known = false;
    std::uint64_t count = 0;
};
// The files and bytes of the trash were counted: the open empty-trash dialog shows them.
struct TrashMeasured {
    std::optional<EmptyTrash::Facts> facts;
};
// The trash was counted again for Empty Trash: the dialog opens, or the result line says
// it is empty.
struct TrashRecounted {
    TrashCount counted;
};
// One item was put back from the trash, or not: its result line and the status read again.
struct ItemPutBack {
    std::filesystem::path item;
    std::expected<std::filesystem::path, SystemError> restored;
};

// ---- The copy list and name conflicts.
// The copy list's items were checked: their states stored, gone ones pruned and saved.
struct CopyListChecked {
    CopyListStates states;
    bool prune = false;
};
// A transfer's name conflict joined the waiting ones: the next one is shown when the slot
// is free.
struct ConflictQueued {};

// ---- Drags.
// The hovered spring target's delay ran out during its drag: the window opens it.
struct SpringTargetOpened {
    SpringTarget target;
};

// ---- Dialogs' progress.
// The checksum dialog's files are large: the window starts the checksum job of `run`.
struct ChecksumJobAsked {
    std::vector<std::filesystem::path> paths;
    tools::ChecksumAlgorithm algorithm{};
    std::shared_ptr<std::atomic<bool>> cancel;
    ChecksumRun run;
};
// One file of a checksum run was hashed: row `index` of the dialog of `run` shows it.
struct ChecksumRowHashed {
    std::size_t index = 0;
    ChecksumRun run;
    tools::DigestResult outcome;
};
// The search beside `path` for an expected checksum found one, or only a file too large.
struct ExpectedChecksumSearched {
    std::filesystem::path path;
    tools::ChecksumSearch result;
};
// What the secure-erase confirmation will erase was counted: the dialog of `paths` shows it.
struct EraseCounted {
    std::vector<std::filesystem::path> paths;
    fs::EraseSurvey survey;
};
// The Edit Info dialog's files were read: the dialog of `paths` shows their values.
struct InfoRead {
    std::vector<std::filesystem::path> paths;
    std::vector<InfoReading> readings;
};
// A background answer for the batch-rename dialog: the dialog it was made for keeps it.
// The window, this event's one subscriber, takes the answer.
struct BatchRenameAnswered {
    mutable BatchRenameAnswer answer;
};

// ---- Renames and new items.
// A rename's file work ended: the tab it started in shows the outcome while the platform
// window `window` is open.
struct RenameFinished {
    uikit::WindowId window;
    RenameResult result;
};
// A new folder, file or move into a new folder ended: the tab it started in shows the
// outcome while the platform window `window` is open.
struct NewItemFinished {
    uikit::WindowId window;
    NewRequest request;
    NewItemResult result;
};
// A small batch rename's file work ended: its result line, undo step and selection, or
// the dialog back. The window, this event's one subscriber, takes the outcome.
struct SmallBatchRenamed {
    mutable BatchRenameOutcome outcome;
};

// ---- Archives.
// What an incomplete extraction recovered was kept beside it, or not: the result line and
// the kept folder shown in tab `tab`.
struct IncompleteKept {
    std::uint64_t tab = 0;
    std::string item;
    std::expected<std::filesystem::path, archive::ArchiveError> kept;
};
// Extract To's folder was chosen: the extraction job of `archive` into `folder` starts.
struct ExtractFolderChosen {
    std::filesystem::path archive;
    std::filesystem::path folder;
};

// ---- Undo and redo.
// A step's file work ended: the window's records put back and the outcome shown in its tab.
struct UndoStepApplied {
    undo::UndoDirection direction{};
    std::optional<undo::UndoRestore> restore;
    undo::StepRecord record;
    undo::UndoOutcome outcome;
};
// The tags of items an undo put back were read from the items: the window shows them
// unless their lists changed meanwhile.
struct TagsReadBack {
    std::vector<undo::ShownTags> shown;
    std::vector<std::vector<quillon_linux::Tag>> read;
};

}  // namespace files_event

using FilesEvent =
    std::variant<files_event::TrashEmptied, files_event::TrashMeasured, files_event::TrashRecounted,
                 files_event::ItemPutBack, files_event::CopyListChecked, files_event::ConflictQueued,
                 files_event::SpringTargetOpened, files_event::ChecksumJobAsked, files_event::ChecksumRowHashed,
                 files_event::ExpectedChecksumSearched, files_event::EraseCounted, files_event::InfoRead,
                 files_event::BatchRenameAnswered, files_event::RenameFinished, files_event::NewItemFinished,
                 files_event::SmallBatchRenamed, files_event::IncompleteKept, files_event::ExtractFolderChosen,
                 files_event::UndoStepApplied, files_event::TagsReadBack>;

// Hands `event` to the window through an update of the file operations' record; false
// when the window is gone.
inline bool emit_to_window(const FilesLink& link, FilesEvent event) {
    return link.update([&](FilesRecord&, uikit::Ctx<FilesRecord>& cx) { cx.emit(std::move(event)); });
}

}  // namespace quillon::app::files
