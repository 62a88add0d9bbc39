/*
 * Makes this program the handler for folders, or hands that role back to another one. Turning on
 * makes sure a desktop entry exists, remembers the previous handler, sets the default, and then
 * writes a D-Bus activation file and claims the file manager name. Turning off picks another
 * installed handler, preferably the remembered one, and undoes the record, the activation file and
 * the claim. Both end by asking the system which handler is in force, and errors travel back as
 * text.
 */
#include "app/desktop/default_manager.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/ascii.h"
#include "core/log.h"
#include "core/utf8.h"
#include "embed/quillon_app_logo.h"
#include "fs/own_files.h"
#include "linux/default_apps.h"
#include "linux/desktop_entry.h"
#include "linux/file_manager_service.h"
#include "linux/process.h"

namespace quillon::app::desktop {
namespace {

namespace stdfs = std::filesystem;
using quillon_linux::kOwnDesktopId;

constexpr std::string_view kFolderType = "inode/directory";
constexpr std::string_view kNoHome = "no home folder";

// quillon_desktop_entry searches this text for "Exec=quillon " with its trailing space. If that
// line changes here without the search text, the real program path is no longer put in.
constexpr std::string_view kEntryTemplate =
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Quillon\n"
    "GenericName=File Manager\n"
    "Comment=Browse and organize your files\n"
    "Exec=quillon %U\n"
    "MimeType=inode/directory;\n"
    "Icon=quillon\n"
    "Terminal=false\n"
    "StartupNotify=true\n"
    "StartupWMClass=quillon\n"
    "Categories=System;FileTools;FileManager;\n"
    "Keywords=files;folders;browser;explorer;\n";

// The data home when it is usable: not empty and absolute.
std::optional<stdfs::path> data_folder() {
    // A relative data home would make the files land under whatever the current directory happens
    // to be, so it counts as none.
    stdfs::path home = quillon_linux::xdg_data_dirs().data_home;
    if (home.empty() || !home.native().starts_with('/')) return std::nullopt;
    return home;
}

std::string error_text(const SystemError& error) {
    return error.text;
}

std::expected<void, std::string> write_with_parents(const stdfs::path& path, std::string_view bytes) {
    std::error_code ec;
    stdfs::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(SystemError::from_errno(ec.value()).text);
    if (auto written = fs::write_file_atomically(path, bytes); !written)
        return std::unexpected(error_text(written.error()));
    return {};
}

bool has_control_character(std::string_view text) {
    // The bytes are read as unsigned: with a signed char, the bytes of non-ASCII UTF-8 would be
    // negative and count as below 0x20.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::expected<stdfs::path, std::string> install_desktop_entry() {
    std::optional<stdfs::path> data = data_folder();
    if (!data) return std::unexpected(std::string(kNoHome));
    auto program = program_path();
    if (!program) return std::unexpected(program.error());
    // Checked before anything is written: a refused path leaves no icon behind either.
    auto entry = quillon_desktop_entry(*program);
    if (!entry) return std::unexpected(entry.error());

    const EmbeddedFile* logo = assets::logo::embedded().find("logo.png");
    if (!logo) return std::unexpected(std::string("the application icon is missing"));
    const std::string_view icon = logo->text();
    // The icon goes in before the entry that names it, so a failure here leaves no entry pointing
    // to a missing icon.
    if (auto icon_written = write_with_parents(*data / "icons/hicolor/256x256/apps/quillon.png", icon); !icon_written)
        return std::unexpected(icon_written.error());

    const stdfs::path applications = *data / "applications";
    const stdfs::path desktop_file = applications / kOwnDesktopId;
    if (auto written = write_with_parents(desktop_file, *entry); !written) return std::unexpected(written.error());

    // The menu cache is a convenience: whether the tool exists or succeeds does not matter.
    quillon_linux::Command refresh("update-desktop-database");
    refresh.arg(applications.native());
    refresh.in = refresh.out = refresh.err = quillon_linux::Stdio::Null;
    // Waiting collects the finished child, which would otherwise remain as a zombie process.
    if (auto child = quillon_linux::spawn(refresh)) (void)child->wait();
    return desktop_file;
}

// A set call that succeeds is not taken as proof: the state is read back, and it must equal the
// requested one for the switch to count as done.
std::expected<void, std::string> final_check(bool on) {
    if (quillon_linux::is_default_file_manager() != on)
        return std::unexpected(std::string("the system kept its previous choice"));
    return {};
}

std::expected<void, std::string> turn_on() {
    stdfs::path desktop_file;
    // An entry that is already installed is used as it stands; files are written only when there
    // is none.
    if (auto own = quillon_linux::own_desktop_file()) {
        desktop_file = *own;
    } else {
        auto installed = install_desktop_entry();
        if (!installed) return std::unexpected(installed.error());
        desktop_file = *installed;
    }

    // This must happen before the default is set, since afterwards the same question would name
    // this program.
    if (auto previous = quillon_linux::default_app_for_mime(kFolderType)) {
        const std::string id = previous->filename().native();
        auto record = quillon_linux::previous_folder_handler_path();
        // When this program is already the default, the record is left alone, so turning on twice
        // does not overwrite the handler remembered the first time. Only the file name is kept,
        // which turn_off compares with the names of installed entries.
        if (id != kOwnDesktopId && record) {
            if (auto written = write_with_parents(*record, id); !written) return std::unexpected(written.error());
        }
    }

    if (auto set = quillon_linux::set_default_app(desktop_file, kFolderType); !set)
        return std::unexpected(error_text(set.error()));

    if (std::optional<stdfs::path> data = data_folder()) {
        auto program = program_path();
        if (!program) return std::unexpected(program.error());
        const stdfs::path service = *data / "dbus-1/services/org.freedesktop.FileManager1.service";
        // From here on, failing to write the file or to claim the name is only logged: the folder
        // default is already set, and final_check alone decides the result.
        if (auto written = write_with_parents(service, file_manager_activation_file(*program)); !written)
            QLOG_WARN("default_manager", "writing the activation file failed: {}", written.error());
    }

    // The reload comes after the write, so that the bus can pick up the new activation file.
    quillon_linux::reload_dbus_config();
    if (auto claimed = quillon_linux::claim_file_manager1(true); !claimed)
        QLOG_WARN("default_manager", "claiming org.freedesktop.FileManager1 failed: {}", claimed.error().message);
    return final_check(true);
}

std::expected<void, std::string> turn_off() {
    std::vector<stdfs::path> candidates;
    for (stdfs::path& file : quillon_linux::desktop_files_for_mime(kFolderType)) {
        if (file.has_filename() && file.filename() != kOwnDesktopId) candidates.push_back(std::move(file));
    }
    // With no other handler to switch to, nothing is changed and this program stays the default.
    if (candidates.empty()) return std::unexpected(std::string("no other file manager is installed"));

    // The first candidate is the fallback when no record can be read or the remembered program is
    // no longer installed. The pointer refers into candidates, which must not change from here on.
    const stdfs::path* chosen = &candidates.front();
    const std::optional<stdfs::path> record = quillon_linux::previous_folder_handler_path();
    if (record) {
        if (auto text = fs::read_file_with_retry(*record); text && *text) {
            // Trimming lets a record with a trailing newline still match a file name exactly.
            const std::string_view name = trim(**text);
            for (const stdfs::path& file : candidates) {
                if (file.filename().native() == name) {
                    chosen = &file;
                    break;
                }
            }
        }
    }
    if (auto set = quillon_linux::set_default_app(*chosen, kFolderType); !set)
        return std::unexpected(error_text(set.error()));

    std::error_code ignored;
    // The record is removed only after the new default was set, so a failed attempt keeps it for
    // the next one. A file that does not exist is no error here.
    if (record) stdfs::remove(*record, ignored);
    if (std::optional<stdfs::path> data = data_folder())
        stdfs::remove(*data / "dbus-1/services/org.freedesktop.FileManager1.service", ignored);

    quillon_linux::reload_dbus_config();
    if (auto released = quillon_linux::claim_file_manager1(false); !released)
        QLOG_WARN("default_manager", "releasing org.freedesktop.FileManager1 failed: {}", released.error().message);
    return final_check(false);
}

}  // namespace

// Inside an AppImage, /proc/self/exe points into a mount that goes away when the program ends, so
// the path of the image file itself is preferred.
std::expected<std::string, std::string> program_path() {
    // An image path that is not absolute cannot be started from elsewhere.
    if (const char* image = std::getenv("APPIMAGE"); image && *image == '/') return std::string(image);
    std::error_code ec;
    stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(SystemError::from_errno(ec.value()).text);
    return exe.native();
}

std::string quote_program_path(std::string_view path) {
    const std::string text = lossy_utf8(path);
    std::string out = "\"";
    for (char c : text) {
        // These four characters keep a special meaning inside double quotes, so each gets a
        // backslash: /opt/a$b becomes "/opt/a\$b".
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::expected<std::string, std::string> quillon_desktop_entry(std::string_view program_path) {
    // A line break in the path would end the Exec line and start a new one in the entry, so such a
    // path is refused rather than escaped.
    if (has_control_character(program_path))
        return std::unexpected(std::string("the program's path cannot be written into a desktop entry"));
    std::string exec;
    for (char c : quote_program_path(program_path)) {
        // Desktop entries undo backslash escapes in the value before the quoting is read, so each
        // backslash of the quoted path is doubled: "/opt/a\$b" is written as "/opt/a\\$b".
        if (c == '\\') exec += '\\';
        exec += c;
    }
    std::string text(kEntryTemplate);
    constexpr std::string_view kPlaceholder = "Exec=quillon ";
    for (std::size_t at = text.find(kPlaceholder); at != std::string::npos; at = text.find(kPlaceholder, at)) {
        const std::string replacement = "Exec=" + exec + " ";
        text.replace(at, kPlaceholder.size(), replacement);
        // The search goes on behind the inserted text, so a path that itself contains the
        // placeholder is not replaced again without end.
        at += replacement.size();
    }
    return text;
}

std::string file_manager_activation_file(std::string_view program_path) {
    // The quoted path goes in without the doubling used for the desktop entry. The added argument
    // sets a start by the bus apart from one through the entry.
    return "[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=" + quote_program_path(program_path) +
           " --dbus-service\n";
}

std::expected<void, std::string> make_default_file_manager(bool on) {
    return on ? turn_on() : turn_off();
}

bool can_offer_default_manager() {
    if (quillon_linux::is_default_file_manager()) return false;
    // Turning on needs either an entry that is already installed or a data folder to write one
    // into; without both, the offer could not be carried out.
    return quillon_linux::own_desktop_file().has_value() || data_folder().has_value();
}

}  // namespace quillon::app::desktop
