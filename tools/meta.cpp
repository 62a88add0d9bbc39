/*
 * Applies one set of edits to many files of mixed kinds and reports how each handled file fared.
 * For each path it picks the fields that fit the file's kind, and rewrite_in_place runs the
 * matching writer on a copy that later takes the original's place. One file's failure is recorded
 * and the loop goes on. Progress goes out through the shared atomics while the loop runs.
 */
#include "tools/meta.h"

#include <algorithm>
#include <string_view>

#include "tools/audio_tags.h"
#include "tools/exif.h"
#include "tools/in_place.h"
#include "tools/office.h"

namespace quillon::tools {

namespace {

// Edits the picture `copy`; raises `location_elsewhere` when removing the location left
// a place named in its XMP.
std::expected<void, std::string> edit_picture(const std::filesystem::path& copy, const ExifEdit& edit,
                                              bool& location_elsewhere) {
    auto picture = can_hold_exif(copy);
    if (!picture) return std::unexpected(std::string(picture.error().text()));
    auto edited = edit_exif(*picture, edit);
    if (!edited) return std::unexpected(std::move(edited.error()));
    const std::string_view bytes(reinterpret_cast<const char*>(edited->bytes.data()), edited->bytes.size());
    if (auto written = replace_contents(copy, bytes); !written) return written;
    // Set only once the new bytes are in the copy, so a failed edit leaves the caller's flag
    // false.
    location_elsewhere = edited->location_elsewhere;
    return {};
}

}  // namespace

EditInfoReport edit_info_files(const std::vector<std::filesystem::path>& paths, const FileInfo& edits,
                               const std::atomic<bool>& stop, std::atomic<std::uint64_t>& done,
                               std::atomic<std::uint64_t>& total) {
    total = paths.size();
    EditInfoReport report;
    for (const auto& path : paths) {
        if (stop.load()) break;
        // The kind is taken from the original path, before any copy exists, because the copy's
        // name is not bound to keep the extension. Skipped files stay in `total` but add nothing
        // to `done`: five paths with two of no kind end at 3 of 5 when not stopped.
        const auto kind = info_kind_of(path);
        if (!kind) continue;

        // The edits that apply to this kind; a file without any is still read and
        // written back.
        std::map<InfoField, std::string> fields;
        const auto own = fields_of_kind(*kind);
        // With a title and an artist in the edits, a song gets both, a picture only the artist and
        // an office document only the title.
        for (const auto& [field, text] : edits.fields)
            if (std::find(own.begin(), own.end(), field) != own.end()) fields.emplace(field, text);

        bool location_elsewhere = false;
        const auto rewritten =
            rewrite_in_place(path, [&](const std::filesystem::path& copy) -> std::expected<void, std::string> {
                switch (*kind) {
                    case InfoKind::Picture:
                        return edit_picture(copy, ExifEdit{fields, edits.remove_location}, location_elsewhere);
                    case InfoKind::Audio:
                        return write_audio_tags(copy, fields);
                    case InfoKind::Office:
                        if (auto written = write_core_xml(copy, fields); !written)
                            return std::unexpected(std::string(written.error().text()));
                        return {};
                }
                return {};
            });
        if (rewritten) {
            ++report.updated;
            if (location_elsewhere) {
                // A note shares the list with the failures, so the failures number problems.size()
                // minus notes. Three files of which one fails and one gets a note give updated 2,
                // notes 1 and two problems.
                report.problems.emplace_back(path, std::string(kLocationElsewhereNote));
                ++report.notes;
            }
        } else {
            report.problems.emplace_back(path, rewritten.error());
        }
        done.fetch_add(1);
    }
    return report;
}

}  // namespace quillon::tools
