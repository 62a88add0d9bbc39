/*
 * Collects notes about files kept aside and turns them into the first result line of a window.
 * Notes are added from different threads to one mutex-guarded list, and building the line empties
 * that list.
 */
#include "app/settings/kept_aside.h"

#include <mutex>
#include <utility>
#include <vector>

#include "core/utf8.h"

namespace quillon::app::settings {
namespace {

struct KeptAsideCopy {
    KeptAsideFile file;
    std::filesystem::path copy;
};

struct KeptAsideNotes {
    std::mutex mutex;
    std::vector<KeptAsideCopy> copies;
};

KeptAsideNotes& kept_aside_notes() {
    static KeptAsideNotes notes;
    return notes;
}

std::string_view kept_aside_key(KeptAsideFile file) {
    switch (file) {
        case KeptAsideFile::session:
            return "session_unreadable";
        case KeptAsideFile::state:
            return "state_unreadable";
    }
    // Reached only by a value outside the enum; it keeps the function returning a usable key.
    return "state_unreadable";
}

}  // namespace

void note_kept_aside(KeptAsideFile file, const std::filesystem::path& copy) {
    KeptAsideNotes& notes = kept_aside_notes();
    const std::lock_guard lock(notes.mutex);
    notes.copies.push_back({file, copy});
}

std::string opening_result_line(const CopyCatalog& catalog, const std::optional<std::filesystem::path>& settings_copy) {
    std::vector<KeptAsideCopy> copies;
    {
        KeptAsideNotes& notes = kept_aside_notes();
        const std::lock_guard lock(notes.mutex);
        // Taking the whole list under the lock means two windows opening together cannot both tell
        // a note, and the text lookups below run without holding the mutex.
        copies = std::exchange(notes.copies, {});
    }
    const auto kept_as = [&](std::string_view key, const std::filesystem::path& copy) {
        return fill_placeholder(copy_str(catalog, "errors", key), "{file}", lossy_utf8(copy.filename().native()));
    };
    std::string line = settings_copy ? kept_as("settings_unreadable", *settings_copy) : std::string();
    for (const KeptAsideCopy& kept : copies) {
        // The separator goes in only between sentences: a settings text A and one session note B
        // give "A. B", while B alone stays "B".
        if (!line.empty()) line += ". ";
        line += kept_as(kept_aside_key(kept.file), kept.copy);
    }
    return line.empty() ? copy_text(catalog, "echo", "ready") : line;
}

}  // namespace quillon::app::settings
