#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/dialogs.h"
#include "app/files/job_lists.h"
#include "app/settings/copy.h"
#include "tools/document.h"
#include "tools/scrub.h"
#include "uikit/fwd.h"

// Convert to… and Remove All Metadata…: the targets a selection can be converted to, the
// picture quality dialog, and the conversion and cleaning jobs with their endings. Everything runs on the UI thread but
// the workers, which run on the jobs' threads and touch only the files.
namespace quillon::app::files {

class FilesHost;

// ---- Targets.

enum class ConvertKind : std::uint8_t { picture = 0, document = 1 };

// One format to convert to: a picture format or a document target by its code.
struct ConvertTarget {
    ConvertKind kind = ConvertKind::picture;
    std::uint8_t code = 0;  // a tools::PictureFormat or a tools::DocumentTarget

    static ConvertTarget picture(tools::PictureFormat format) {
        return {ConvertKind::picture, static_cast<std::uint8_t>(format)};
    }
    static ConvertTarget document(tools::DocumentTarget target) {
        return {ConvertKind::document, static_cast<std::uint8_t>(target)};
    }
    tools::PictureFormat picture_format() const { return static_cast<tools::PictureFormat>(code); }
    tools::DocumentTarget document_target() const { return static_cast<tools::DocumentTarget>(code); }
    bool operator==(const ConvertTarget&) const = default;
};

// The targets that suit every item, picture targets first; none for an empty selection,
// one with a HEIC picture, or one that mixes pictures and documents.
std::vector<ConvertTarget> convert_targets_for(const std::vector<std::filesystem::path>& items);

// "PNG", "JPEG", … for pictures; the catalogue's label for documents ("Word (DOCX)").
std::string convert_target_label(const settings::CopyCatalog& catalog, ConvertTarget target);
// The extension of the files it makes ("png", "jpg", "docx", …).
std::string_view convert_target_extension(ConvertTarget target);

// The target a convert command names by its extension and kind (none for one that names
// no target).
std::optional<ConvertTarget> convert_target_of(std::string_view format, std::uint8_t option);

// ---- Picture quality.

// A typed quality that is not empty and not a number from 1 to 100.
struct QualityRefused {};

// The quality typed into the options field, white space around it ignored: none for an
// empty field (each format's own quality), the number for 1 to 100 (decimal digits after
// an optional "+").
std::expected<std::optional<std::uint8_t>, QualityRefused> read_convert_quality(std::string_view text);

// Opens the picture quality dialog, its field holding the current quality, replacing
// whatever the slot holds; the field takes the keyboard.
void open_convert_options(FilesHost& host);

// Save, with the dialog out of the slot: a readable quality is kept in the settings and
// said on the result line; a refused one puts the dialog back with its message.
void apply_convert_options(FilesHost& host, ConvertOptions dialog, uikit::Window& window);

// ---- The conversion job.

// What a conversion made: the files in item order, the items that failed with why, and
// whether its stop ended it.
struct ConvertResult {
    std::vector<std::filesystem::path> outputs;
    std::vector<Problem> problems;
    bool stopped = false;
};

// The conversion job's body: converts the items one after the other into new files
// beside them (the sources are never changed), setting `total` first and adding 1 to
// `done` after each item tried. A raised `stop` ends it before the next item; an item
// that failed once it was raised is left out.
ConvertResult convert_worker(const std::vector<std::filesystem::path>& items, ConvertTarget target,
                             std::optional<std::uint8_t> quality, const std::atomic<bool>& stop,
                             std::atomic<std::uint64_t>& done, std::atomic<std::uint64_t>& total,
                             const tools::Converter& converter = {});

// Registers the job "Converting …" for the items at the window's picture quality; it
// waits for the drives of the folders it writes into.
void start_convert_job(FilesHost& host, std::vector<std::filesystem::path> items, ConvertTarget target);

// The job's ending: the result line, one undo step for the files made, the starting tab
// read again when it shows their folder, and the outcome logged.
void convert_done(FilesHost& host, std::uint64_t job, ConvertResult result, std::string format,
                  std::uint64_t origin_tab);

// ---- Removing the hidden info.

// Opens the cleaning dialog on the paths, replacing whatever the slot holds; nothing for
// no paths.
void open_strip_metadata_dialog(FilesHost& host, std::vector<std::filesystem::path> paths);

// Registers the cleaning job for the paths: copies beside them, or the JPEG, PNG and WebP
// originals rewritten. Nothing for no paths.
void start_strip_metadata(FilesHost& host, std::vector<std::filesystem::path> paths, bool replace_originals);

// The job's ending: the result line, one undo step for the copies, the starting tab read
// again when it still shows the job's folder, and the outcome logged.
void strip_metadata_done(FilesHost& host, std::uint64_t job, tools::StripReport report,
                         std::optional<std::filesystem::path> folder, std::uint64_t origin_tab);

}  // namespace quillon::app::files
