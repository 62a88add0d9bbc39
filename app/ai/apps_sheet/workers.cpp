/*
 * Does the sheet's blocking work on files, theme icons and site icons; each worker takes its input
 * by value, touches no sheet and returns a result. Two of them share the icons folder:
 * app_icons_worker leaves a picture or an empty ".miss" file there per name key, and
 * installed_apps_worker loads the cached pictures for a newly opened sheet. apps_catalogue_worker
 * reads the overlay, lays the chosen changes on it, writes it back and returns the kind's new
 * list.
 */
#include "app/ai/apps_sheet/workers.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <mutex>
#include <set>
#include <span>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>

#include "ai/apps/name_key.h"
#include "core/utf8.h"
#include "fs/own_files.h"
#include "linux/app_icon.h"
#include "linux/default_apps.h"
#include "linux/mime_glob.h"
#include "tools/picture_codecs.h"

namespace quillon::app::ai::apps_sheet {
namespace {

namespace stdfs = std::filesystem;
using ::quillon::ai::App;
using ::quillon::ai::AppCatalog;
using ::quillon::ai::AppChange;

// Has to list every extension icon_extension can give: keep_icon clears a key's old pictures by
// this list, and one left out would stay beside the new file.
constexpr std::array<std::string_view, 5> kIconExtensions = {"png", "jpg", "gif", "webp", "ico"};

// Gives an empty text for a value outside the enumerators; app_icons_worker then does not write
// that icon to the folder.
std::string_view icon_extension(hub::IconImageKind kind) {
    switch (kind) {
        case hub::IconImageKind::Png:
            return "png";
        case hub::IconImageKind::Jpeg:
            return "jpg";
        case hub::IconImageKind::WebP:
            return "webp";
        case hub::IconImageKind::Gif:
            return "gif";
        case hub::IconImageKind::Ico:
            return "ico";
    }
    return {};
}

// Appends to the key instead of replacing an extension, so "a.b" gives "a.b.miss" and not
// "a.miss". The key becomes a file name, so callers check it with is_icon_cache_name first.
stdfs::path miss_marker(const stdfs::path& folder, const std::string& key) {
    return folder / (key + ".miss");
}

// Whether a miss marker for `key` holds its site back at `now`: it exists, its time is
// readable and not in the future, and under seven days have passed since.
bool held_back(const stdfs::path& folder, const std::string& key, std::chrono::system_clock::time_point now) {
    struct stat info {};
    // Any failure of stat, not only a missing file, counts as no marker, and the site is asked.
    if (::stat(miss_marker(folder, key).c_str(), &info) != 0) return false;
    const std::int64_t now_seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::int64_t marked = info.st_mtim.tv_sec;
    // Without this, a marker dated ahead of the clock would have a negative age, which is below
    // the limit, and would hold the site back for longer than the seven days.
    if (marked > now_seconds) return false;
    return now_seconds - marked < kIconMissHoldSeconds;
}

void make_folder(const stdfs::path& folder) {
    std::error_code ignored;
    stdfs::create_directories(folder, ignored);
}

void keep_icon(const stdfs::path& folder, const hub::FetchedIcon& icon) {
    std::error_code ignored;
    // Goes over all extensions because the kind may have changed: when a WebP follows a PNG,
    // "key.png" has to go before "key.webp" is written. Errors are ignored, as the downloaded icon
    // reaches the sheet without the folder.
    for (std::string_view extension : kIconExtensions)
        stdfs::remove(folder / (icon.name + "." + std::string(extension)), ignored);
    stdfs::remove(miss_marker(folder, icon.name), ignored);
    make_folder(folder);
    (void)fs::write_file_atomically(folder / (icon.name + "." + std::string(icon_extension(icon.kind))), icon.bytes);
}

std::vector<std::uint8_t> as_bytes(std::string_view bytes) {
    return {bytes.begin(), bytes.end()};
}

// One reviewed change laid onto the overlay; names compared as exact bytes.
void apply_change(AppCatalog& catalog, const AppChange& change) {
    const auto drop_app = [&](const std::string& name) {
        std::erase_if(catalog.app, [&](const App& app) { return app.name == name; });
    };
    // Together with the removal branch below this keeps a changed name in one list only: an app
    // put in leaves `removed`, and a removed one leaves `app`. An app put in moves to the end of
    // the list.
    const auto put = [&](const App& app) {
        drop_app(app.name);
        std::erase(catalog.removed, app.name);
        catalog.app.push_back(app);
    };
    std::visit(
        [&](const auto& c) {
            using Change = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Change, ::quillon::ai::app_change::Added>) {
                put(c.app);
            } else if constexpr (std::is_same_v<Change, ::quillon::ai::app_change::Updated>) {
                put(c.replacement);
            } else {
                drop_app(c.app.name);
                // The name is noted even when the overlay had no such app, since it may come from
                // the built-in list; the search keeps it from being noted twice.
                if (std::ranges::find(catalog.removed, c.app.name) == catalog.removed.end())
                    catalog.removed.push_back(c.app.name);
            }
        },
        change);
}

// Two windows may save at once; each save reads the file the one before it wrote.
std::mutex& overlay_save_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

AppIconsResult app_icons_worker(AppIconsInput input) {
    AppIconsResult result;
    result.tried_keys.reserve(input.requests.size());
    // Copied before the loop below moves requests away. Held-back keys are included, so the sheet
    // counts them as asked too.
    for (const hub::AppSite& request : input.requests) result.tried_keys.push_back(request.name);

    const auto now = input.now ? input.now() : std::chrono::system_clock::now();
    std::vector<hub::AppSite> sent;
    for (hub::AppSite& request : input.requests) {
        const bool skip = !input.forced && input.icons_folder && hub::is_icon_cache_name(request.name) &&
                          held_back(*input.icons_folder, request.name, now);
        if (!skip) sent.push_back(std::move(request));
    }
    // A fetch that throws is treated like one that brought nothing, so it leaves no miss markers.
    if (!sent.empty() && input.fetch) {
        try {
            result.downloads = input.fetch(sent);
        } catch (...) {
            result.downloads.clear();
        }
    }
    if (!input.icons_folder) return result;
    const stdfs::path& folder = *input.icons_folder;

    std::set<std::string, std::less<>> answered;
    for (const hub::FetchedIcon& icon : result.downloads) {
        answered.insert(icon.name);
        if (!icon_extension(icon.kind).empty() && hub::is_icon_cache_name(icon.name)) keep_icon(folder, icon);
    }
    // A run that reached no site at all says nothing about the sites.
    if (result.downloads.empty()) return result;
    // With a, b and c sent and only a answered, b and c get markers. The file stays empty because
    // held_back reads only its modification time.
    for (const hub::AppSite& request : sent) {
        if (answered.contains(request.name) || !hub::is_icon_cache_name(request.name)) continue;
        make_folder(folder);
        (void)fs::write_file_atomically(miss_marker(folder, request.name), "");
    }
    return result;
}

// For an ICO only the frame picked by ico_largest is used, and only if it is marked as PNG;
// otherwise the result is null, which callers skip.
std::shared_ptr<const uikit::Image> icon_file_image(hub::IconImageKind kind, const std::string& bytes) {
    if (kind != hub::IconImageKind::Ico) return uikit::Image::encoded(as_bytes(bytes));
    const auto largest = tools::codecs::ico_largest(bytes);
    if (!largest || !largest->png) return nullptr;
    return uikit::Image::encoded(as_bytes(largest->data));
}

InstalledAppsResult installed_apps_worker(InstalledAppsInput input) {
    InstalledAppsResult result;
    try {
        if (const auto mime = quillon_linux::guess_mime_type(input.file)) {
            for (const stdfs::path& entry : quillon_linux::desktop_files_for_mime(*mime, input.env)) {
                if (!entry.has_filename()) continue;
                const std::string stem = lossy_utf8(entry.stem().native());
                // Of two entries whose stems give the same key, the later one in the list stays.
                result.installed.insert_or_assign(::quillon::ai::app_name_key(stem), entry);
            }
        }
        for (const auto& [key, entry] : result.installed) {
            // Asks find_app_by_key with a map of just this entry, so theme icons are searched for
            // and decoded only for entries that match one of the sheet's apps.
            const bool wanted = std::ranges::any_of(input.app_names, [&](const std::string& name) {
                const auto match = find_app_by_key(InstalledApps{{key, entry}}, name);
                return match.has_value();
            });
            if (!wanted) continue;
            const auto icon = quillon_linux::find_app_icon(entry, input.env);
            if (!icon) continue;
            std::shared_ptr<const uikit::Image> image;
            if (icon->format == quillon_linux::IconFormat::Png) {
                image = uikit::Image::encoded(as_bytes(icon->bytes));
            } else {
                const auto* data = reinterpret_cast<const std::uint8_t*>(icon->bytes.data());
                // An SVG is drawn at 64 by 64; if that fails, `image` stays null and the entry
                // simply has no theme icon.
                if (auto svg = uikit::svg_image(std::span(data, icon->bytes.size()), {64, 64})) image = *svg;
            }
            if (image) result.system_icons.emplace(key, std::move(image));
        }
        if (input.icons_folder) {
            std::vector<std::string> keys;
            keys.reserve(input.app_names.size());
            for (const std::string& name : input.app_names) keys.push_back(::quillon::ai::app_name_key(name));
            for (const CachedIconFile& file : cached_icon_files(keys, *input.icons_folder)) {
                if (auto image = icon_file_image(file.kind, file.bytes))
                    result.cached_icons.emplace_back(file.key, std::move(image));
            }
        }
    } catch (...) {
        // What was found before the failure stands; the rest stays empty.
    }
    return result;
}

std::expected<std::vector<App>, std::string> apps_catalogue_worker(AppsSaveInput input) {
    try {
        // Held until the function returns, so reading, changing and writing are one step; a save
        // coming in between would have its changes overwritten by this one's older copy.
        std::lock_guard hold(overlay_save_lock());
        const auto text = fs::read_file_with_retry(input.overlay);
        if (!text) return std::unexpected(text.error().text);
        AppCatalog catalog;
        // A read that succeeds without a text starts from an empty overlay.
        if (*text) {
            // Text that is not UTF-8 or not a readable catalogue ends the save before anything is
            // written, so the file keeps its content instead of being replaced by the new changes
            // alone.
            if (!is_valid_utf8(**text)) return std::unexpected(std::string("the file is not valid UTF-8 text"));
            auto read = ::quillon::ai::read_app_catalog(**text);
            if (!read) return std::unexpected(std::move(read.error()));
            catalog = std::move(*read);
        }
        // Order matters for changes of one name: added and then removed, it ends up only in
        // `removed`.
        for (const AppChange& change : input.changes) apply_change(catalog, change);
        const auto written = ::quillon::ai::write_app_catalog(catalog);
        if (!written) return std::unexpected(written.error());
        if (auto saved = fs::write_file_atomically(input.overlay, *written); !saved)
            return std::unexpected(std::move(saved.error().text));
        // Only the overlay was written; the merged catalogue serves just to return the list the
        // sheet shows next.
        const AppCatalog merged = ::quillon::ai::apply_apps_refresh(catalog);
        return ::quillon::ai::apps_for_type(merged.app, input.ext);
    } catch (const std::exception& error) {
        // Turned into the error text, so an exception takes the same way back to the review as a
        // failed read or write.
        return std::unexpected(std::string(error.what()));
    } catch (...) {
        return std::unexpected(std::string("the changes could not be saved"));
    }
}

}  // namespace quillon::app::ai::apps_sheet
