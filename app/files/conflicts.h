#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/channel.h"
#include "fs/transfer_records.h"
#include "uikit/exec/channel.h"

// Name conflicts of the user's transfers: the resolver that asks the window from the
// job's worker, the listener that queues the questions in the window, and the window's
// steps that show them one at a time and send the answers back.
namespace quillon::app::files {

class FilesHost;
class FilesLink;

// The one answer to a question: the choice, and whether it holds for every later taken
// name of the same transfer.
struct ConflictReply {
    fs::ConflictChoice choice = fs::ConflictChoice::KeepBoth;
    bool for_all = false;
};

// One question on its way to the window and waiting there. Dropping it unanswered
// closes `reply`, which the asking worker reads as "stop".
struct ConflictRequest {
    Sender<ConflictReply> reply;
    std::filesystem::path arriving;
    std::filesystem::path existing;
    bool arriving_is_folder = false;
    bool existing_is_folder = false;
};

// The interactive resolver of one transfer: sends each taken name to the window and
// blocks the worker until the answer comes. A question that cannot be asked, or that is
// closed unanswered, stops the job and answers skip.
class AskConflict final : public fs::ConflictResolver {
public:
    AskConflict(Sender<ConflictRequest> requests, std::shared_ptr<fs::JobControl> control);

    fs::ConflictChoice resolve(const fs::ConflictFacts& facts) override;
    // The answer given for every name, if any.
    std::optional<fs::ConflictChoice> remembered() const;

private:
    Sender<ConflictRequest> requests_;
    std::shared_ptr<fs::JobControl> control_;
    // Held only to read or store, never while a question is open.
    mutable std::mutex mutex_;
    std::optional<fs::ConflictChoice> remembered_;
};

// Receives one transfer's questions and queues each in the window; ends when the
// channel closes (the job ended or was dropped) or the window is gone, in which case the
// question it holds is dropped unanswered.
uikit::Task<void> conflict_listener(FilesLink window, uikit::Receiver<ConflictRequest> requests);

// ---- The window's side.

// Appends the question to the window's queue and opens the next one.
void queue_conflict(FilesHost& host, ConflictRequest request);
// Opens the oldest waiting question when the dialog slot is empty.
void show_next_conflict(FilesHost& host);
// The buttons of the question shown under the slot's `serial` (FilesHost::dialog_serial):
// each does nothing once the slot holds anything else, a newer question included.
// Keep Both, Skip, Replace and Merge Folders: sends the answer with the tick's state and
// opens the next question.
void answer_conflict(FilesHost& host, std::uint64_t serial, fs::ConflictChoice choice);
// Stop: drops the open question unanswered, which stops its transfer, and opens the next.
void stop_conflict(FilesHost& host, std::uint64_t serial);
// The tick row: flips "for every name" of the open question.
void toggle_conflict_for_all(FilesHost& host, std::uint64_t serial);
// Sends the one answer; a worker that no longer waits loses it silently.
void send_conflict_answer(Sender<ConflictReply>& reply, fs::ConflictChoice choice, bool for_all);
// "{size} · modified {date}" of one item, read now without following a final link;
// "—" for what cannot be read and for a folder's size.
std::string conflict_facts(FilesHost& host, const std::filesystem::path& path);

}  // namespace quillon::app::files
