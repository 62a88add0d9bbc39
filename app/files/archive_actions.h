#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/dialogs.h"
#include "app/settings/copy.h"
#include "archive/compress.h"
#include "archive/error.h"
#include "archive/extract_records.h"
#include "uikit/fwd.h"

// The archive commands of the window: what opening an item means, Extract Here, Extract
// To…, Compress… and Compress to Zip as file jobs, the jobs' completions, and the actions
// of the password, incomplete-archive and compress dialogs. Everything runs on the UI
// thread but the two job workers and the file work of keeping or discarding what an
// incomplete archive gave, which runs on the background executor.
namespace quillon::app::files {

inline constexpr std::string_view kArchiveLog = "quillon::archive_actions";
inline constexpr std::string_view kOpenLog = "quillon::open";

class FilesHost;

// At most this many passwords are tried for one archive.
inline constexpr std::uint8_t kPasswordAttempts = 5;

// What the caller of `open_item` knows of the item.
enum class IsFolder : std::uint8_t { no, yes };

// Opens one item: a folder is entered; a chosen application for its type wins; a program
// (an ELF file, an AppImage, an executable "#!" script) asks first, except that an
// executable file named *.AppImage runs at once; an archive is extracted as a job; any
// other file opens in the desktop's default application.
void open_item(FilesHost& host, const std::filesystem::path& path, IsFolder is_folder);

// The last component of the path when it is a plain name, else the whole path; invalid
// UTF-8 shown replaced.
std::string item_display_name(const std::filesystem::path& path);

// The result line for a failed archive job on `item`.
std::string archive_failure_text(const settings::CopyCatalog& catalog, std::string_view item,
                                 const archive::ArchiveError& error);

// ---- Jobs.

// Registers and queues one extraction of `archive` into `destination` (none: beside the
// archive) with the password typed for its attempt number `attempts` (0: none asked yet).
void start_extract_job(FilesHost& host, const std::filesystem::path& archive,
                       std::optional<std::filesystem::path> destination, std::optional<std::string> password,
                       std::uint8_t attempts);
// Extract To…: asks for one folder and extracts there; a dismissed or failed prompt does
// nothing.
void extract_to_chosen_folder(FilesHost& host, const std::filesystem::path& archive);
// Registers and queues one compression into `destination`.
void start_compress_job(FilesHost& host, std::vector<std::filesystem::path> items, std::filesystem::path destination,
                        std::string name, archive::ArchiveFormat format, archive::CompressLevel level,
                        std::optional<std::string> password);
// Compress to Zip: one zip of the items in the active tab's folder, named after the one
// item or "Archive"; the remembered choices of the compress dialog are left alone.
void compress_to_zip(FilesHost& host, std::vector<std::filesystem::path> items);

// What an extraction's completion knows besides the worker's result.
struct ExtractJob {
    std::string item;  // the archive's display name
    std::filesystem::path archive;
    std::optional<std::filesystem::path> destination;
    std::uint64_t tab = 0;  // the tab that was active when the job was made
    std::uint8_t attempts = 0;
};
using ExtractResult = std::expected<archive::ExtractOutcome, archive::ArchiveError>;
// The extraction's own work inside its completion frame: the result shown in the tab
// that started it and one result line, or the password or incomplete-archive dialog.
void extract_done(FilesHost& host, std::uint64_t job, const ExtractJob& done, ExtractResult result);

// What a compression's completion knows besides the worker's result.
struct CompressJob {
    std::string item;  // the name given to the job
    std::uint64_t tab = 0;
};
using CompressResult = std::expected<std::filesystem::path, archive::ArchiveError>;
void compress_done(FilesHost& host, std::uint64_t job, const CompressJob& done, CompressResult result);

// Shows a job's new item in the tab that started it: revealed in the active tab; in
// another tab that shows its folder, selected once it is listed there, without bringing
// the tab to the front; nothing for a closed tab or one that moved elsewhere.
void refresh_pane_by_id(FilesHost& host, std::uint64_t tab, const std::filesystem::path& path);
// What an incomplete extraction of `item` recovered was kept (at the path), or not: the
// result line, and the kept folder shown in tab `tab`.
void incomplete_kept(FilesHost& host, std::uint64_t tab, const std::string& item,
                     const std::expected<std::filesystem::path, archive::ArchiveError>& kept);

// ---- The dialogs' actions.

// The password dialog's confirm, the dialog already out of the slot: a new extraction
// with the field's text as typed and one attempt more.
void confirm_archive_password(FilesHost& host, ArchivePassword dialog, uikit::Window& window);
// Keep Recovered Files: the staging folder becomes "{stem} (incomplete)" (or the next free
// name) beside itself, in the background, and is shown in the tab `tab`.
void keep_recovered_items(FilesHost& host, std::uint64_t tab, std::filesystem::path staging, std::string item);
// Discard: when the incomplete-archive dialog is open it closes and its staging folder is
// removed in the background; answers whether it was open. Nothing else changes.
bool discard_recovered_items(FilesHost& host);

// Compress…: the compress dialog for the items, with the remembered format and level;
// nothing for no items.
void open_compress_dialog(FilesHost& host, std::vector<std::filesystem::path> items);
// The compress dialog's confirm, the dialog already out of the slot: a valid name starts
// the job and remembers the format and level; any other name ends it silently.
void confirm_compress_dialog(FilesHost& host, Compress dialog, uikit::Window& window);
// Stores the format and the level as `compress_format` and `compress_level` and saves.
void remember_compress_choice(FilesHost& host, archive::ArchiveFormat format, archive::CompressLevel level);

// The formats the compress dialog offers, in its order; plain tar, tar.bz2 and the
// single-file forms stay out, and RAR is never made.
inline constexpr std::array<archive::ArchiveFormat, 5> kCompressFormats = {
    archive::ArchiveFormat::Zip, archive::ArchiveFormat::SevenZ, archive::ArchiveFormat::TarGz,
    archive::ArchiveFormat::TarXz, archive::ArchiveFormat::TarZst};
inline constexpr std::array<archive::CompressLevel, 5> kCompressLevels = {
    archive::CompressLevel::Store, archive::CompressLevel::Fast, archive::CompressLevel::Normal,
    archive::CompressLevel::Best, archive::CompressLevel::Ultra};

// The settings' names of formats ("zip", "7z", "tar.gz", ..., "rar") and levels ("store",
// "fast", "normal", "best", "ultra").
std::string_view format_setting_name(archive::ArchiveFormat format);
std::string_view level_setting_name(archive::CompressLevel level);
// What the compress dialog opens with for these settings: one of its five formats, else
// zip; a known level, else normal.
archive::ArchiveFormat compress_format_from_setting(const std::optional<std::string>& value);
archive::CompressLevel compress_level_from_setting(const std::optional<std::string>& value);

// Whether the format takes a password: zip and 7z.
bool format_takes_password(archive::ArchiveFormat format);

}  // namespace quillon::app::files
