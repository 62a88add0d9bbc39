#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/files/conflicts.h"
#include "app/files/fwd.h"
#include "fs/erase.h"
#include "uikit/element/list.h"
#include "uikit/entity/entity.h"

namespace quillon::app::ui::components {
class TextInput;
}  // namespace quillon::app::ui::components
namespace quillon::tools {
enum class InfoField : std::uint8_t;
enum class InfoKind : std::uint8_t;
}  // namespace quillon::tools

// The dialogs of the file operations, as the window's dialog slot holds them
// (app/window/modal.h): the file operations fill them, the views draw them. Paths are
// bytes as the system gave them.
namespace quillon::app::files {

struct DeleteImmediately {
    std::vector<std::filesystem::path> items;  // absolute paths, in the selection's order
};
struct DeleteFromTrash {
    std::filesystem::path path;  // one item inside the Trash
};
// Items a trash job left where they were because their paths are too long for the Trash.
struct TrashTooLong {
    std::vector<std::filesystem::path> items;
};
// Items a cloud provider would not let go to the Trash.
struct TrashRefused {
    std::vector<std::filesystem::path> items;
    std::string provider;  // its display name
};
// The stop flag of the secure-erase dialog's count, shared with the count while it runs.
// The holder stores true in it when it goes, so a count still running for a dialog that
// was cancelled, replaced or confirmed stops at its next check.
class CountStop {
public:
    CountStop() = default;
    CountStop(const CountStop&) = delete;
    CountStop& operator=(const CountStop&) = delete;
    ~CountStop() { flag_->store(true); }

    const std::shared_ptr<std::atomic<bool>>& flag() const { return flag_; }

private:
    std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};
// The secure-erase confirmation: what it erases, what the count found, and the tick.
struct SecureEraseConfirm {
    std::vector<std::filesystem::path> paths;  // the selection's full paths, in its order
    std::optional<fs::EraseSurvey> survey;     // none while the count runs
    CountStop count_stop;
    bool understood = false;         // the "I understand this can't be undone" tick
    bool understood_needed = false;  // the "Tick the box to continue" hint is showing
};
struct SecureErase {
    std::unique_ptr<SecureEraseConfirm> state = std::make_unique<SecureEraseConfirm>();
};
struct RunProgram {
    std::filesystem::path path;
    bool needs_allow = false;  // not executable yet: running it marks it so first
};
struct EmptyTrash {
    struct Facts {
        std::uint64_t files = 0;
        std::uint64_t bytes = 0;
    };
    std::optional<std::uint64_t> item_count;  // none: the Trash could not be counted
    std::optional<Facts> facts;
    bool counting = false;  // the count of files and bytes is still running
};
struct ArchiveIncomplete {
    std::filesystem::path output;  // the folder holding what came out whole
    std::string item;              // the archive's display name
    std::uint64_t whole_count = 0;
};
// The picture quality of conversions: its field, and the refusal of the value last typed.
struct ConvertOptions {
    std::optional<std::string> quality_error;
    uikit::Handle<ui::components::TextInput> quality_input;
};
// One field of the edit-info dialog: the value every file shares as read (none before the
// reading arrives, and for a field the files differ in), its text field, and whether the
// files hold different values.
struct InfoRow {
    std::optional<std::string> read_value;
    uikit::Handle<ui::components::TextInput> input;
    bool mixed = false;
    tools::InfoField field{};
};
// The edit-info dialog's state: the paths it was opened on, the distinct kinds among them
// (ascending), one row per field they can hold, the "Remove location" tick, whether the
// files' values are still being read and whether the rewrite confirmation shows.
struct EditInfoDialog {
    std::vector<std::filesystem::path> paths;
    std::vector<tools::InfoKind> kinds;
    std::vector<InfoRow> rows;
    bool remove_location = false;
    bool reading = true;
    bool confirming = false;
};
struct EditInfo {
    std::unique_ptr<EditInfoDialog> state = std::make_unique<EditInfoDialog>();
};
// Pictures to clean of their hidden info, and how many of them (the JPEG, PNG and WebP
// ones) can be cleaned in place; the rest only get a clean JPEG copy.
struct StripRequest {
    std::vector<std::filesystem::path> items;
    std::size_t in_place_count = 0;
};
struct StripMetadata {
    std::unique_ptr<StripRequest> request = std::make_unique<StripRequest>();
};
// One file's line of the checksum dialog: still being hashed, its digest, or why it has
// none.
struct ChecksumRow {
    enum class State : std::uint8_t { Computing, Value, Failed };
    State state = State::Computing;
    std::string text;  // the digest, or the reason
    bool operator==(const ChecksumRow&) const = default;
};
// The checksum dialog's state. Going away raises the cancel flag of the run it started,
// so every task and worker still hashing for it stops at its next check.
struct ChecksumDialog {
    ChecksumDialog() = default;
    ChecksumDialog(const ChecksumDialog&) = delete;
    ChecksumDialog& operator=(const ChecksumDialog&) = delete;
    ~ChecksumDialog() { cancel->store(true); }

    std::vector<std::filesystem::path> paths;  // the files, folders left out, in the command's order
    std::vector<ChecksumRow> rows;             // one per path
    std::optional<std::string> source_note;    // where the expected value was read from
    uikit::Handle<ui::components::TextInput> expected_input;
    std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    std::uint64_t generation = 0;  // of the run the rows belong to
    std::uint8_t algorithm = 2;    // MD5 0, SHA-1 1, SHA-256 2, SHA-512 3, BLAKE3 4, CRC32 5
    uikit::ScrollHandle values_scroll;
};
struct Checksum {
    std::unique_ptr<ChecksumDialog> state = std::make_unique<ChecksumDialog>();
};
// A locked archive's password. The field starts masked; the reveal link flips it.
struct ArchivePassword {
    std::filesystem::path archive;
    std::filesystem::path destination;
    std::optional<std::string> password_error;
    uikit::Handle<ui::components::TextInput> password_input;
    bool password_shown = false;
    std::uint8_t attempts = 0;  // passwords already tried for this extraction
};
// The name-conflict question on screen: the waiting request, the facts lines of both
// items as read when it opened, and the "for every name" tick.
struct ConflictPrompt {
    ConflictRequest request;
    std::string arriving_line;
    std::string existing_line;
    bool for_all = false;
};
// The compress dialog: what it compresses (in the command's order), its fields, and the
// chosen format and level by the numbers of the archive engine's enumerations.
struct Compress {
    std::vector<std::filesystem::path> items;
    uikit::Handle<ui::components::TextInput> name_input;
    uikit::Handle<ui::components::TextInput> password_input;
    std::uint8_t format = 0;
    std::uint8_t level = 0;
};
// The batch-rename dialog's whole state; the record is defined with the dialog's model
// (app/files/batch_rename.h), which also destroys it.
struct BatchRenameStateDeleter {
    void operator()(BatchRenameState* state) const;
};
struct BatchRename {
    std::unique_ptr<BatchRenameState, BatchRenameStateDeleter> state;
};

}  // namespace quillon::app::files
