/*
 * Reads and writes state.toml as a whole TOML table, so a one-key change is a cycle of loading the
 * table, replacing the entry and storing everything. Writers run that cycle under one process-wide
 * lock, and a file that is not UTF-8 TOML is first handed to a set-aside callback so that its
 * bytes are kept before an empty table takes their place. Readers take no lock unless they have to
 * recover such a file. A per-thread cache can answer key look-ups between fill_state_cache and
 * clear_state_cache. The remaining helpers convert between paths and their stored text.
 */
#include "app/settings/state_file.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "app/settings/kept_aside.h"
#include "core/ascii.h"
#include "core/log.h"
#include "core/path.h"
#include "core/percent.h"
#include "core/sys/read_file.h"
#include "core/utf8.h"
#include "fs/own_files.h"

namespace quillon::app::settings {
namespace {

constexpr std::string_view kLog = "quillon::state_file";

// Not recursive: write_state_key and recover_state_file take it themselves, so neither may be
// called while a StateLock is held. load_state_for_write and store_state do not take it and leave
// that to their caller.
std::mutex state_mutex;

struct StateCache {
    std::optional<std::filesystem::path> path;
    std::optional<fs::TomlTable> document;  // nothing: the file had no usable document
};

// One cache per thread, so it needs no lock, and a fill on one thread is not seen by another.
thread_local StateCache state_cache;

// The file's bytes; nothing when it does not exist.
std::expected<std::optional<std::string>, SystemError> read_bytes(const std::filesystem::path& path) {
    auto bytes = read_file(path);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    // A missing file is a normal answer, not an error: load_state_for_write then starts from an
    // empty table, while a failure of another kind stops the write and leaves the file alone.
    if (bytes.error().kind == ErrorKind::NotFound) return std::optional<std::string>();
    return std::unexpected(std::move(bytes.error()));
}

// Whether the bytes are a document: UTF-8 text that parses as a TOML table.
bool is_state_document(std::string_view bytes) {
    return is_valid_utf8(bytes) && fs::parse_toml(bytes).has_value();
}

}  // namespace

std::optional<std::filesystem::path> own_file_beside_settings(const std::optional<std::filesystem::path>& settings,
                                                              std::string_view file_name) {
    if (!settings || settings->empty()) return std::nullopt;
    const std::filesystem::path parent = settings->parent_path();
    // A bare "settings.toml" has an empty parent, and "/" is its own parent but has an empty
    // relative path; both give nothing. "/cfg/settings.toml" passes and, for "state.toml", gives
    // "/cfg/state.toml".
    if (parent.empty() || settings->relative_path().empty()) return std::nullopt;
    // "/a/" names the folder /a itself: its parent_path() would be "/a".
    if (!settings->has_filename()) return std::nullopt;
    return parent / std::string(file_name);
}

std::optional<std::filesystem::path> state_path_for(const std::optional<std::filesystem::path>& settings) {
    return own_file_beside_settings(settings, "state.toml");
}

std::optional<fs::TomlTable> read_toml_file(const std::filesystem::path& path) {
    auto bytes = read_bytes(path);
    if (!bytes || !*bytes || !is_valid_utf8(**bytes)) return std::nullopt;
    auto table = fs::parse_toml(**bytes);
    if (!table) return std::nullopt;
    return std::move(*table);
}

std::optional<fs::TomlValue> state_value(const std::filesystem::path& state_path, std::string_view key) {
    const auto answer = [&](const fs::TomlTable& table) -> std::optional<fs::TomlValue> {
        const auto found = table.find(key);
        if (found == table.end()) return std::nullopt;
        return found->second;
    };
    // While the cache holds this path the disk is not consulted, so a write made after the fill
    // shows up only once the cache is filled again or cleared.
    if (state_cache.path && same_path(*state_cache.path, state_path)) {
        if (!state_cache.document) return std::nullopt;
        return answer(*state_cache.document);
    }
    const auto document = read_toml_file(state_path);
    if (!document) return std::nullopt;
    return answer(*document);
}

SetAsideFile default_set_aside() {
    return
        [](const std::filesystem::path& path, std::string_view bytes) { return fs::set_aside_bad_file(path, bytes); };
}

std::optional<std::filesystem::path> read_state_file(const std::filesystem::path& state_path,
                                                     const SetAsideFile& set_aside) {
    auto bytes = read_bytes(state_path);
    if (!bytes || !*bytes) return std::nullopt;
    if (is_state_document(**bytes)) return std::nullopt;
    return set_aside(state_path, **bytes);
}

std::optional<fs::TomlTable> recover_state_file(const std::filesystem::path& state_path,
                                                const SetAsideFile& set_aside) {
    // Held from the read to the store, so no one-key writer can slip in between and have its key
    // overwritten by the empty document. The file is read again here because the caller's read
    // happened without the lock, and another thread may have replaced it since.
    StateLock lock;
    auto bytes = read_bytes(state_path);
    if (!bytes || !*bytes || is_state_document(**bytes)) return std::nullopt;
    const auto kept = set_aside(state_path, **bytes);
    if (!kept) {
        QLOG_WARN(kLog, "quillon: state.toml is not UTF-8 TOML and no copy could be kept, so it is left as it is");
        return std::nullopt;
    }
    QLOG_WARN(kLog, "quillon: state.toml is not UTF-8 TOML; kept it as {}", lossy_utf8(kept->native()));
    // Replaced at once: a later read would otherwise keep a second copy and tell it again.
    const fs::TomlTable empty;
    // A failed store is only logged: the copy already exists, so the caller still gets the empty
    // document and the note is still made.
    if (auto stored = store_state(state_path, empty); !stored)
        QLOG_WARN(kLog, "quillon: state.toml could not be replaced: {}", stored.error().text);
    note_kept_aside(KeptAsideFile::state, *kept);
    return empty;
}

std::optional<fs::TomlTable> read_state_document(const std::filesystem::path& state_path) {
    if (auto document = read_toml_file(state_path)) return document;
    return recover_state_file(state_path);
}

StateLock::StateLock() {
    state_mutex.lock();
}
StateLock::~StateLock() {
    state_mutex.unlock();
}

std::expected<fs::TomlTable, SystemError> load_state_for_write(const std::filesystem::path& state_path,
                                                               const SetAsideFile& set_aside) {
    auto bytes = read_bytes(state_path);
    if (!bytes) return std::unexpected(bytes.error());
    if (!*bytes) return fs::TomlTable{};
    if (is_valid_utf8(**bytes))
        if (auto table = fs::parse_toml(**bytes)) return std::move(*table);

    // Reads the file once more by itself. Nothing comes back when keeping failed, and then the
    // write must fail too, or the only copy of the bytes would be lost.
    const auto kept = read_state_file(state_path, set_aside);
    if (!kept) {
        return std::unexpected(
            SystemError::make(ErrorKind::InvalidInput, "state.toml does not parse and could not be set aside"));
    }
    QLOG_WARN(kLog, "quillon: state.toml did not parse; kept it as {}", lossy_utf8(kept->native()));
    return fs::TomlTable{};
}

std::expected<void, SystemError> store_state(const std::filesystem::path& state_path, const fs::TomlTable& table) {
    // Serialised before the file is touched, so a table that cannot be written leaves the old file
    // in place.
    auto text = fs::write_toml(table);
    if (!text) return std::unexpected(SystemError::make(ErrorKind::InvalidInput, text.error().message));
    return fs::write_file_atomically(state_path, *text);
}

std::expected<void, SystemError> write_state_key(const std::filesystem::path& state_path, std::string_view key,
                                                 fs::TomlValue value, const SetAsideFile& set_aside) {
    StateLock lock;
    // Loads every key, not just the one to change, because store_state replaces the whole file.
    auto table = load_state_for_write(state_path, set_aside);
    if (!table) return std::unexpected(table.error());
    (*table)[std::string(key)] = std::move(value);
    return store_state(state_path, *table);
}

void fill_state_cache(const std::filesystem::path& state_path, std::optional<fs::TomlTable> document) {
    state_cache.path = state_path;
    state_cache.document = std::move(document);
}

void clear_state_cache() {
    state_cache = {};
}

std::vector<std::string> string_elements(const fs::TomlValue* value) {
    std::vector<std::string> strings;
    const fs::TomlArray* array = value ? value->get_if<fs::TomlArray>() : nullptr;
    if (!array) return strings;
    for (const fs::TomlValue& element : *array) {
        if (const std::string* text = element.get_if<std::string>()) strings.push_back(*text);
    }
    return strings;
}

std::string path_to_state_text(const std::filesystem::path& path) {
    if (is_valid_utf8(path.native())) return path.native();
    return file_uri_from_path(path);
}

std::optional<std::filesystem::path> path_from_state_text(std::string_view text) {
    if (!text.starts_with("file://")) return std::filesystem::path(text);
    auto bytes = path_from_file_uri(text);
    if (!bytes) return std::nullopt;
    return std::filesystem::path(std::move(*bytes));
}

// Judges by the name alone and does not open the file. "/a/photo.JPG/" loses its slash, gives
// "JPG", then "jpg", and is true. ".png" is false because its only dot comes first, "photo."
// because nothing follows the dot, and "a.tar.gz" because only "gz" counts.
bool file_extension(const std::filesystem::path& path) {
    std::string_view text = path.native();
    while (text.size() > 1 && text.ends_with('/')) text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view extension = name.substr(dot + 1);
    if (extension.empty() || !is_valid_utf8(extension)) return false;
    const std::string lower = ascii_lower(extension);
    static constexpr std::array<std::string_view, 9> kPictures = {"png", "jpg",  "jpeg", "gif", "bmp",
                                                                  "tif", "tiff", "ico",  "webp"};
    return std::ranges::find(kPictures, lower) != kPictures.end();
}

}  // namespace quillon::app::settings
