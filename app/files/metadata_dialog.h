#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/dialogs.h"
#include "tools/info.h"
#include "tools/meta.h"
#include "uikit/app.h"

// Edit Info: the dialog that shows the info the selected pictures, songs and office
// documents share, reads their values in the background, asks once more before the files
// are rewritten, and the job that rewrites them. All of it runs on the UI thread but the
// reading, which runs on the background executor, and the job's worker.
namespace quillon::app::files {

class FilesHost;

// A file's kind for its info, by its name's extension; none for every other file.
inline std::optional<tools::InfoKind> metadata_kind_of(const std::filesystem::path& path) {
    return tools::info_kind_of(path);
}

// The values of one file: only the fields it holds.
using InfoValues = std::map<tools::InfoField, std::string>;
// One file's reading: its values, or none when it could not be read.
using InfoReading = std::optional<InfoValues>;

// The editable info a file holds, or why it could not be read.
std::expected<InfoValues, tools::ToolError> read_metadata_fields(const std::filesystem::path& path);
// The readings of the paths one after the other, one per path in their order.
std::vector<InfoReading> read_info_batch(const std::vector<std::filesystem::path>& paths);
// The values of one field, one per path whose kind holds it, in path order: the reading's
// text, or the empty text when the reading failed or lacks the field.
std::vector<std::string> field_values(const std::vector<std::filesystem::path>& paths,
                                      const std::vector<InfoReading>& readings, tools::InfoField field);

// The field's key in the catalogue's [edit_info], which is also its label's.
std::string_view info_field_key(tools::InfoField field);

// The field rows for the kinds: each kind's fields in its order, kinds ascending, each
// field once.
std::vector<tools::InfoField> edit_info_fields(const std::vector<tools::InfoKind>& kinds);

// Opens the dialog on the paths when at least one has a kind (nothing happens otherwise),
// replacing any open dialog, and starts reading the files' values.
void open_edit_info_dialog(FilesHost& host, std::vector<std::filesystem::path> paths);

// The reading's hand-back: fills the open dialog when it is still the one on `paths`;
// drops the readings otherwise.
void apply_info_reading(FilesHost& host, const std::vector<std::filesystem::path>& paths,
                        const std::vector<InfoReading>& readings);

// The "Remove location" row: flips the tick and withdraws a confirmation that showed.
void toggle_remove_location(FilesHost& host);

// Whether the open dialog is edit info showing its rewrite confirmation.
bool edit_info_confirming(FilesHost& host);

// The changes the rows hold, from their fields' current texts, with the tick.
tools::FileInfo edit_info_edits(const EditInfoDialog& dialog, const uikit::App& app);

// Apply, with the dialog already out of the slot: the first press puts it back asking
// for confirmation; the second closes it and starts the rewrite, or says that nothing
// was changed.
void start_edit_info_job(FilesHost& host, EditInfo dialog, uikit::Window& window);

// The job's completion: the result line, the outcome log and the active tab read again.
void edit_info_done(FilesHost& host, std::uint64_t job, tools::EditInfoReport report);

}  // namespace quillon::app::files
