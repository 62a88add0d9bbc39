#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "uikit/fwd.h"

// The updater: the release feed and the check for a newer release that fits how this
// copy was installed, and the names and fingerprints of downloaded release files.
namespace quillon::app::desktop {

// The build's constants as the release service knows them.
inline constexpr std::string_view kUpdateProduct = "quillon";
inline constexpr std::string_view kUpdatePlatform = "linux";
inline constexpr std::string_view kUpdateArchitecture = "x86_64";

// The text of a check whose answer was too long or not a valid release feed.
inline constexpr std::string_view kUpdateInvalidDataText = "The update service sent data that could not be read";

// One downloadable file of a release, as the release feed describes it.
struct ReleaseFile {
    std::string version;  // a "-" marks a pre-release
    std::string platform;
    std::string architecture;  // or "universal"
    std::string url;
    std::string sha256;  // published fingerprint, hexadecimal
    std::optional<std::uint64_t> size;
    std::string notes;
    std::string variant;  // empty for the ordinary build
    std::string package;  // "appimage", "deb", "rpm", "tar", …

    friend bool operator==(const ReleaseFile&, const ReleaseFile&) = default;
};

namespace update {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
};
struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};
struct Available {
    ReleaseFile release;
    friend bool operator==(const Available&, const Available&) = default;
};
struct Downloading {
    std::string version;
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0: unknown
    friend bool operator==(const Downloading&, const Downloading&) = default;
};
struct Ready {
    std::string version;
    std::filesystem::path file;
    friend bool operator==(const Ready&, const Ready&) = default;
};
struct Installed {
    std::string version;
    friend bool operator==(const Installed&, const Installed&) = default;
};
struct Failed {
    std::string text;  // finished, shown as it is
    friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace update

// What the updater is doing and what it found.
using UpdateState = std::variant<update::Idle, update::Checking, update::UpToDate, update::Available,
                                 update::Downloading, update::Ready, update::Installed, update::Failed>;

// How this copy was installed, which decides the package kinds that may update it.
struct InstallKind {
    enum class Kind : std::uint8_t { AppImage, Deb, Rpm, Tarball };
    Kind kind = Kind::Tarball;
    std::filesystem::path appimage;  // for AppImage only

    friend bool operator==(const InstallKind&, const InstallKind&) = default;
};

// The package kinds that may update `kind`, preferred first.
std::span<const std::string_view> accepted_packages(const InstallKind& kind);

// What the install kind is decided from; the real values come from the process.
struct InstallProbe {
    std::optional<std::string> appimage_env;          // $APPIMAGE
    std::optional<std::filesystem::path> executable;  // the resolved program file
    std::filesystem::path root = "/";                 // where /var/lib and /usr/lib are looked up
};

InstallKind update_install_kind_from(const InstallProbe& probe);
// From this process's environment and the real file system.
InstallKind update_install_kind();

// Versions such as "v1.8", "1.10.0" and "1.8.0-rc1"; a release sorts after its pre-releases.
std::strong_ordering compare_versions(std::string_view a, std::string_view b);

// The release files that may update this copy, in feed order.
std::vector<ReleaseFile> release_candidates(std::span<const ReleaseFile> releases, std::string_view architecture,
                                            std::span<const std::string_view> accepted,
                                            std::string_view current_version);

// The release feed's answer body read strictly; a text saying what was wrong.
std::expected<std::vector<ReleaseFile>, std::string> parse_release_feed(std::string_view body);

// Where the updater talks to; the build's own values by default, loopback servers in tests.
struct UpdateEndpoints {
    std::string service_base;       // https, ending in "/api/v1/"
    std::string download_base;      // https, ending in "/"
    std::string site_host;          // named in the "offline" text
    std::string resolver_first;     // DNS over HTTPS, asked at "/dns-query"
    std::string resolver_second;    // asked at "/resolve" when the first finds nothing
    std::filesystem::path ca_file;  // tests only: the authority to trust instead of the system's
    std::string current_version;
    std::optional<std::filesystem::path> download_dir;
    std::optional<std::filesystem::path> check_stamp;  // the "update-check" marker beside settings.toml

    static UpdateEndpoints build_defaults();
};

// The file name of a release file, none when it breaks the name or address rule.
std::optional<std::string> release_file_name(const ReleaseFile& release, std::string_view download_base);
// The fingerprint in lower case when it is exactly 64 hexadecimal digits.
std::optional<std::string> normalized_sha256(std::string_view text);
// The lower-case hexadecimal SHA-256 of the whole file, or the system's description.
std::expected<std::string, std::string> file_sha256(const std::filesystem::path& path);

// The [update] text of `key` with the product name filled in.
std::string update_text(std::string_view key);
// The offline text naming `host`.
std::string update_offline_text(std::string_view host);

// The process-wide state and busy flag behind one lock; readers draw from a copy.
UpdateState current_update_state();
void set_update_state(UpdateState state);
// Sets the busy flag; false when a check or download already holds it.
bool try_begin_update_work();
void end_update_work();

// The download folder: the user's configured download folder, else "quillon" in the cache
// folder ($XDG_CACHE_HOME when absolute, else ~/.cache); none without a home folder.
std::optional<std::filesystem::path> update_download_dir_for(const std::optional<std::filesystem::path>& home,
                                                             const std::optional<std::filesystem::path>& configured,
                                                             const std::optional<std::string>& xdg_cache_home);
std::optional<std::filesystem::path> update_download_dir();

// The largest release file the updater accepts.
inline constexpr std::uint64_t kUpdateSizeCap = 536'870'912;

// Bytes written so far and the expected total (0 when unknown), after every piece.
using UpdateProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Downloads one release file into the download folder, proving its size and fingerprint
// while it streams through a partial file; the verified file's path, or a user text.
// A verified file already there is returned without a request.
std::expected<std::filesystem::path, std::string> download_update(const ReleaseFile& release,
                                                                  const UpdateEndpoints& endpoints,
                                                                  const UpdateProgress& progress,
                                                                  std::uint64_t cap = kUpdateSizeCap);

// The Install button: from Ready only. An AppImage copy is replaced in place (then
// Installed, or Failed with the reason and the download shown); a package is opened with
// the desktop's default application; any other copy has the download shown.
void install_update(uikit::App& app, const InstallKind& kind);
void install_update(uikit::App& app);

// The Restart to Update button: the program quits and starts again once it has ended,
// as the replaced AppImage for an AppImage copy, else as the running executable. A restart
// that cannot be arranged is logged and the program keeps running.
void restart_to_update(uikit::App& app, const InstallKind& kind);
void restart_to_update(uikit::App& app);

// The marker beside `settings_file`; none without one.
std::optional<std::filesystem::path> update_check_stamp_for(const std::optional<std::filesystem::path>& settings_file);
std::optional<std::filesystem::path> update_check_stamp();

// Whether the marker's text (none: missing or unreadable) makes a check due at `now`
// (Unix seconds): a day since it, no number, or a time after now.
bool update_check_due(const std::optional<std::string>& marker, std::int64_t now);
// Whether the automatic loop starts a check now.
bool automatic_check_wanted(const std::optional<std::filesystem::path>& settings_file, bool auto_update,
                            const std::optional<std::string>& marker, std::int64_t now);

// What an update downloaded on its own tells the main windows open then: its notice,
// which becomes their result line. The window gives it when one opens; without it the
// notice reaches no window. Main thread only.
using UpdateNotice = std::function<void(uikit::App& app, const std::string& text)>;
void set_update_notice(UpdateNotice notice);

// Starts a check unless a check or download runs: the state becomes Checking, the marker
// is written, and the check runs on the background executor. An automatic check
// downloads what it found and announces it in every main window.
void start_update_check(uikit::App& app, bool automatic, UpdateEndpoints endpoints, InstallKind kind);
void start_update_check(uikit::App& app, bool automatic);
// The Download button: from Available only, and never while a check or download runs.
void start_download(uikit::App& app, UpdateEndpoints endpoints);
void start_download(uikit::App& app);
// Once a minute after the start, then hourly, starts a check when one is due and
// automatic updates are on.
void auto_update_loop(uikit::App& app);
// The same loop checking at `endpoints` for a copy installed as `kind`; the marker is
// still the one beside the settings file.
void auto_update_loop(uikit::App& app, UpdateEndpoints endpoints, InstallKind kind);

// What the update section shows for a state: a status line and at most one button.
enum class UpdateAction : std::uint8_t { Check, Download, Install, Restart };
struct UpdateSectionModel {
    std::optional<std::string> status;
    std::optional<UpdateAction> action;
    std::string action_label;  // empty without a button
    friend bool operator==(const UpdateSectionModel&, const UpdateSectionModel&) = default;
};
UpdateSectionModel update_section_model(const UpdateState& state);

// The status bar's chip: only while an update is available, downloading, ready or installed.
struct UpdateChip {
    std::string label;
    std::string tooltip;  // the section's status line
    friend bool operator==(const UpdateChip&, const UpdateChip&) = default;
};
std::optional<UpdateChip> update_chip(const UpdateState& state);
// Downloaded bytes as a whole percentage of the total: 0 without a total, at most 100.
std::uint64_t update_percent(std::uint64_t done, std::uint64_t total);
// A copy of the process-wide state, for the status bar's chip.
inline UpdateState read_update_state() {
    return current_update_state();
}

// The check itself, blocking: UpToDate, Available, Ready or Failed.
UpdateState check_for_updates(const InstallKind& kind, const UpdateEndpoints& endpoints);

}  // namespace quillon::app::desktop
