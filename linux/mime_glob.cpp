#include "linux/mime_glob.h"

#include <sys/stat.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <mutex>

#include "core/ascii.h"
#include "core/path.h"
#include "core/utf8.h"
#include "linux/desktop_entry.h"

namespace quillon_linux {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kDefaultWeight = 50;

std::uint32_t read_weight(std::string_view field) {
    if (field.starts_with('+')) field.remove_prefix(1);
    std::uint32_t weight = 0;
    const char* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars(field.data(), end, weight);
    if (field.empty() || error != std::errc() || stop != end) return kDefaultWeight;
    return weight;
}

struct Weighted {
    std::string mime_type;
    std::uint32_t weight = 0;
};

// The "*.ext" patterns of one globs2 text, by key.
std::unordered_map<std::string, Weighted> read_globs2(std::string_view text) {
    std::unordered_map<std::string, Weighted> patterns;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) continue;

        const std::size_t first = line.find(':');
        if (first == std::string_view::npos) continue;
        const std::size_t second = line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        const std::size_t third = line.find(':', second + 1);
        const std::string_view weight = line.substr(0, first);
        const std::string_view mime_type = line.substr(first + 1, second - first - 1);
        const std::string_view pattern =
            line.substr(second + 1, third == std::string_view::npos ? std::string_view::npos : third - second - 1);

        if (!pattern.starts_with("*.")) continue;
        const std::string_view extension = pattern.substr(2);
        if (extension.find_first_of("*?[") != std::string_view::npos) continue;

        Weighted candidate{std::string(mime_type), read_weight(weight)};
        const auto [slot, inserted] = patterns.try_emplace(quillon::ascii_lower(extension), candidate);
        if (!inserted && candidate.weight > slot->second.weight) slot->second = std::move(candidate);
    }
    return patterns;
}

std::optional<std::string_view> extension_of(std::string_view name) {
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Built once under the lock and then read without it.
std::atomic<const MimeGlobTable*> g_table{nullptr};
std::mutex g_table_lock;

const MimeGlobTable& mime_table() {
    if (const MimeGlobTable* table = g_table.load(std::memory_order_acquire)) return *table;
    const std::lock_guard guard(g_table_lock);
    if (const MimeGlobTable* table = g_table.load(std::memory_order_acquire)) return *table;
    const auto* table = new MimeGlobTable(load_mime_globs());
    g_table.store(table, std::memory_order_release);
    return *table;
}

}  // namespace

MimeGlobTable load_mime_globs(const EnvironmentView& env) {
    const XdgDataDirs dirs = xdg_data_dirs(env);
    std::vector<fs::path> visit(dirs.data_dirs.rbegin(), dirs.data_dirs.rend());
    visit.push_back(dirs.data_home);

    MimeGlobTable table;
    for (const fs::path& dir : visit) {
        const auto text = read_utf8_file(dir / "mime/globs2");
        if (!text) continue;
        for (auto& [key, weighted] : read_globs2(*text)) table.insert_or_assign(key, std::move(weighted.mime_type));
    }
    return table;
}

std::optional<std::string> guess_mime_type(const fs::path& path) {
    const MimeGlobTable& table = mime_table();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::string("inode/directory");

    const auto extension = extension_of(quillon::last_path_name(path.native()));
    if (!extension || !quillon::is_valid_utf8(*extension)) return std::nullopt;
    const auto found = table.find(quillon::ascii_lower(*extension));
    if (found == table.end()) return std::nullopt;
    return found->second;
}

void reset_mime_globs_for_testing() {
    const std::lock_guard guard(g_table_lock);
    delete g_table.exchange(nullptr, std::memory_order_acq_rel);
}

}  // namespace quillon_linux
