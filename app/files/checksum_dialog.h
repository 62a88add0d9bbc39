#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/files/dialogs.h"
#include "tools/digest.h"
#include "tools/hash.h"

// The checksum dialog's model: opening it for a selection, running its computation file
// by file in the background or as a job, taking the results and a value found beside
// the file, the verdict and hint under the expected field, and copying the digests.
namespace quillon::app::files {

class FilesHost;

// From this many bytes in all, the files are hashed as a job with progress and Stop.
inline constexpr std::uint64_t kChecksumJobBytes = 1024ull * 1024 * 1024;

// The algorithm a dialog's stored number stands for; numbers past CRC32 are MD5.
tools::ChecksumAlgorithm checksum_algorithm_of(std::uint8_t number);

// Opens the checksum dialog for the items that are not folders and starts hashing them.
// With only folders the result line says so and nothing opens. For one file an expected
// value is taken from the clipboard, else looked for beside the file.
void open_checksum_dialog(FilesHost& host, const std::vector<std::filesystem::path>& items);

// A run of the checksum dialog: the serial of the slot's dialog it was started for and
// its number among that dialog's runs. Every dialog numbers its runs from one, so the
// number alone would let a run of a dialog closed meanwhile fill the rows of the next.
struct ChecksumRun {
    std::uint64_t slot = 0;
    std::uint64_t generation = 0;
};

// Registers the checksum job "Checking {item}" and starts it at once (it claims no
// drive): the files are hashed on its worker thread with the dialog's cancel flag and
// the job's own stop flag, and the results go to the dialog of `run`.
void start_checksum_job(FilesHost& host, std::vector<std::filesystem::path> paths, tools::ChecksumAlgorithm algorithm,
                        std::shared_ptr<std::atomic<bool>> cancel, ChecksumRun run);

// The search beside a file for its expected checksum ended: the value found or the file
// too large goes to the open dialog of exactly that file.
void apply_expected_search(FilesHost& host, const std::filesystem::path& searched_for,
                           const tools::ChecksumSearch& result);

// Starts the open checksum dialog's computation again: the running one is cancelled,
// every row goes back to calculating, and the results of the old run are refused.
void start_checksum_task(FilesHost& host);

// Writes one file's outcome into row `index` of the open dialog when it still shows
// `run`; answers whether the run should go on.
bool apply_checksum_row(FilesHost& host, std::size_t index, const ChecksumRun& run, const tools::DigestResult& outcome);

// A value found beside `searched_for`: fills the open dialog's empty field when that
// dialog shows exactly that file, switching to the value's algorithm; dropped otherwise.
void apply_expected_found(FilesHost& host, const std::filesystem::path& searched_for,
                          const tools::ExpectedChecksum& found);

// Nothing found beside `searched_for` but the file `name`, too large to be read: the open
// dialog of exactly that file says so in its note, unless its note tells something already.
void apply_expected_too_large(FilesHost& host, const std::filesystem::path& searched_for, std::string_view name);

// The checksum job's results: written into the open dialog's rows in order when it still
// shows `run`; dropped otherwise.
void checksum_done(FilesHost& host, const ChecksumRun& run, const std::vector<tools::DigestResult>& results);

// The Copy button: the digest alone for one file, else "digest  name" lines of the ready
// rows; nothing when no row is ready.
void copy_checksums(FilesHost& host);

// What the field's text says against the one computed digest; none while the field is
// empty or the digest is not there.
enum class ChecksumVerdict : std::uint8_t { Match, NoMatch };
std::optional<ChecksumVerdict> checksum_verdict(std::string_view expected, std::uint8_t algorithm,
                                                const std::vector<ChecksumRow>& rows);

// The algorithm the field's text looks like when its length is not the chosen one's.
std::optional<tools::ChecksumAlgorithm> checksum_hint(std::string_view expected, std::uint8_t algorithm);

}  // namespace quillon::app::files
