/*
 * Turns a picture into a private copy named by its content and builds the calls that make a
 * desktop show it. Control runs in one order: the folder is resolved, the picture is read and
 * hashed, a copy is written or reused, its time is refreshed, older copies are removed, and only
 * then is the copy's URI given to the desktop's tools. No state is held in memory between calls:
 * the folder is the cache, with the file name as content key and the modification time as last
 * use.
 */
#include "app/desktop/wallpaper.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "app/settings/copy.h"
#include "core/log.h"
#include "core/sys/unique_fd.h"
#include "linux/desktop_entry.h"
#include "tools/digest.h"
#include "tools/output.h"
#include "tools/picture_convert.h"

namespace quillon::app::desktop {
namespace {

namespace stdfs = std::filesystem;

// Compared with the lower-cased result of extension_of, so entries must be in lower case. Pictures
// with these extensions become PNG; the rest are copied byte for byte.
constexpr std::array<std::string_view, 6> kConverted = {"qoi", "ico", "avif", "heic", "heif", "webp"};

std::string system_text(int error_number) {
    return SystemError::from_errno(error_number).text;
}

// The lower-cased extension of a file name: after the last dot, unless the dot starts it.
std::string extension_of(const stdfs::path& path) {
    const std::string name = path.filename().native();
    if (name == "..") return {};
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    // "Photo.JPG" gives "jpg". A name ending in a dot gives an empty text, which the caller treats
    // like a name without a dot.
    std::string ext = name.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// Marks a copy as used now. Without this a reused copy would keep its old time, and clean_folder
// would soon count it among the oldest. A failure is ignored, since the copy itself is still good.
void touch(const stdfs::path& path) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd) return;
    // The first entry is the access time, left as it is; the second is the modification time, set
    // to now.
    const std::array<timespec, 2> times = {timespec{0, UTIME_OMIT}, timespec{0, UTIME_NOW}};
    (void)::futimens(fd.get(), times.data());
}

// Keeps `target` and the two most recently modified other copies. The folder is opened
// without following a link and only regular files are removed, so a folder that was
// replaced by a link never has its target cleaned.
void clean_folder(const stdfs::path& folder, const stdfs::path& target) {
    const int dir_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir_fd < 0) return;
    // From here the stream owns dir_fd and closedir closes it; only the failure branch closes it
    // by hand.
    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return;
    }
    struct Entry {
        timespec mtime;
        std::string name;
    };
    std::vector<Entry> entries;
    const std::string target_name = target.filename().native();
    while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The target is left out of the list, so it does not use up one of the two kept places.
        // The dot test also drops "." and "..".
        if (name.starts_with('.') || name == target_name) continue;
        struct stat st {};
        // The entry itself is examined, not what a link leads to, so a link is no regular file
        // here and stays.
        if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        entries.push_back({st.st_mtim, name});
    }
    // Newest first; the nanoseconds decide between copies of the same second.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.mtime.tv_sec != b.mtime.tv_sec ? a.mtime.tv_sec > b.mtime.tv_sec : a.mtime.tv_nsec > b.mtime.tv_nsec;
    });
    // With five other copies, those at 2, 3 and 4 go, which leaves three files counting the
    // target.
    for (std::size_t i = 2; i < entries.size(); ++i) (void)::unlinkat(dir_fd, entries[i].name.c_str(), 0);
    ::closedir(dir);
}

// The URI ends up inside a single-quoted script string, so a backslash or a quote in it must be
// escaped or it would end or change that string: it's becomes it\'s.
std::string kde_script(std::string_view uri) {
    std::string escaped;
    for (char c : uri) {
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\'')
            escaped += "\\'";
        else
            escaped += c;
    }
    return "desktops().forEach(d => { d.wallpaperPlugin = 'org.kde.image'; d.currentConfigGroup = ['Wallpaper', "
           "'org.kde.image', 'General']; d.writeConfig('Image', '" +
           escaped + "'); })";
}

// Fills the first placeholder only, and the inserted item is not searched again. A text without
// one comes back unchanged.
std::string with_item(std::string text, std::string_view item) {
    constexpr std::string_view kItem = "{item}";
    if (auto at = text.find(kItem); at != std::string::npos) text.replace(at, kItem.size(), item);
    return text;
}

}  // namespace

std::expected<stdfs::path, std::string> wallpaper_folder() {
    // With no home folder there is no private place for the copies: a fixed name in the
    // shared temporary folder could be made or linked by another user.
    stdfs::path data = quillon_linux::xdg_data_dirs().data_home;
    // A relative path is refused as well, since it would depend on the process's working
    // directory.
    if (data.empty() || !data.native().starts_with('/')) return std::unexpected(std::string("no home folder"));
    return data / "Quillon" / "wallpaper";
}

std::expected<stdfs::path, std::string> prepare_wallpaper_copy(const stdfs::path& picture, const stdfs::path& folder) {
    std::error_code ec;
    stdfs::create_directories(folder, ec);
    if (ec) return std::unexpected(system_text(ec.value()));

    std::string bytes;
    {
        UniqueFd fd(::open(picture.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) return std::unexpected(system_text(errno));
        std::array<char, 65536> chunk;
        for (;;) {
            const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
            // A read interrupted by a signal is no failure and is tried again.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return std::unexpected(system_text(errno));
            if (got == 0) break;
            bytes.append(chunk.data(), static_cast<std::size_t>(got));
        }
    }

    tools::Digest digest(tools::DigestKind::Sha256);
    digest.update(std::string_view(bytes));
    // The same content gives the same name, so setting a picture again finds its copy, while
    // changed content gets a new path.
    const std::string key = std::move(digest).finish().substr(0, 16);

    const std::string ext = extension_of(picture);
    stdfs::path target;
    if (std::ranges::find(kConverted, ext) != kConverted.end()) {
        target = folder / (key + ".png");
        // With an error code given, exists does not throw; a failed check counts as "not there"
        // and the copy is made.
        if (!stdfs::exists(target, ec)) {
            if (auto converted = tools::write_converted_picture(picture, target, tools::PictureOptions{}); !converted)
                return std::unexpected(std::string(converted.error().text()));
        }
    } else {
        // The bytes stay as they are even when a picture without an extension gets the "png"
        // ending.
        target = folder / (key + "." + (ext.empty() ? std::string("png") : ext));
        if (!stdfs::exists(target, ec)) {
            // AlreadyExists counts as success: a file that appeared since the check carries the
            // name of the same content.
            if (auto written = tools::write_output_file(target, bytes);
                !written && written.error().kind != ErrorKind::AlreadyExists)
                return std::unexpected(written.error().text);
        }
    }
    touch(target);
    clean_folder(folder, target);
    return target;
}

std::vector<quillon_linux::ProgramCall> wallpaper_commands(quillon_linux::DesktopKind desktop, bool lock_screen,
                                                           std::string_view uri) {
    using quillon_linux::DesktopKind;
    const std::string u(uri);
    if (lock_screen) {
        if (desktop != DesktopKind::Kde) return {};
        // The repeated group options name nested groups, from the outermost inwards.
        return {{"kwriteconfig6",
                 {"--file", "kscreenlockerrc", "--group", "Greeter", "--group", "Wallpaper", "--group", "org.kde.image",
                  "--group", "General", "--key", "Image", u}}};
    }
    switch (desktop) {
        case DesktopKind::Gnome:
            // GNOME keeps separate pictures for the light and the dark style, so both keys are
            // set.
            return {{"gsettings", {"set", "org.gnome.desktop.background", "picture-uri", u}},
                    {"gsettings", {"set", "org.gnome.desktop.background", "picture-uri-dark", u}}};
        case DesktopKind::Kde:
            return {{"dbus-send",
                     {"--session", "--dest=org.kde.plasmashell", "--type=method_call", "/PlasmaShell",
                      "org.kde.PlasmaShell.evaluateScript", "string:" + kde_script(uri)}}};
        case DesktopKind::Other:
            break;
    }
    return {};
}

std::expected<void, SystemError> apply_wallpaper(const stdfs::path& copy, bool lock_screen) {
    const auto calls = wallpaper_commands(quillon_linux::current_desktop(), lock_screen, quillon_linux::file_uri(copy));
    return quillon_linux::run_commands(calls);
}

std::string wallpaper_report(const settings::CopyCatalog& catalog, std::string_view item, bool lock_screen,
                             const std::expected<void, std::string>& outcome, bool refused) {
    if (outcome)
        return with_item(settings::copy_text(catalog, "wallpaper", lock_screen ? "lock_done" : "desktop_done"), item);
    // This text names no item, and the refusal is not logged.
    if (lock_screen && refused) return settings::copy_text(catalog, "wallpaper", "lock_refused");
    QLOG_WARN("quillon::wallpaper", "wallpaper {}: {}", item, outcome.error());
    return with_item(settings::copy_text(catalog, "wallpaper", "failed"), item);
}

}  // namespace quillon::app::desktop
