/*
 * Finds, downloads and installs newer releases, and turns the progress into texts and buttons for
 * the windows. A check asks the release feed, filters its entries for this install and keeps the
 * best one. A download streams that file to a partial file, compares its SHA-256 and renames it
 * into place, after which it can be installed. One locked slot holds the current state and a busy
 * flag that admits one check or download at a time: try_begin_update_work comes before such work
 * and end_update_work after it.
 */
#include "app/desktop/update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <system_error>
#include <type_traits>
#include <utility>

#include "app/desktop/http_client.h"
#include "app/settings/copy.h"
#include "app/settings/settings_store.h"
#include "app/settings/shared_copy.h"
#include "app/settings/start_paths.h"
#include "core/ascii.h"
#include "core/log.h"
#include "core/path.h"
#include "core/sys/environment.h"
#include "fs/copy_file.h"
#include "fs/own_files.h"
#include "fs/system_calls.h"
#include "lumenforge-core/lf-providers/strict_json.h"
#include "tools/digest.h"
#include "uikit/app.h"

#ifndef QUILLON_UPDATE_SERVICE_BASE
// Can be set at build time, like the four values below. The feed path is appended as it is, so the
// value has to end with a slash.
#define QUILLON_UPDATE_SERVICE_BASE "https://releases.lumenforge.com/api/v1/"
#endif
#ifndef QUILLON_UPDATE_DOWNLOAD_BASE
// Also needs its final slash: release_file_name appends the file name directly and compares the
// result with the release's address.
#define QUILLON_UPDATE_DOWNLOAD_BASE "https://downloads.lumenforge.com/"
#endif
#ifndef QUILLON_UPDATE_SITE_HOST
// Used only in the text that says the service can't be reached.
#define QUILLON_UPDATE_SITE_HOST "lumenforge.com"
#endif
#ifndef QUILLON_UPDATE_RESOLVER_FIRST
// No slash at the end here, because the query path appended to it starts with one.
#define QUILLON_UPDATE_RESOLVER_FIRST "https://cloudflare-dns.com"
#endif
#ifndef QUILLON_UPDATE_RESOLVER_SECOND
#define QUILLON_UPDATE_RESOLVER_SECOND "https://dns.google"
#endif

namespace quillon::app::desktop {
namespace {

namespace json = lumenforge::providers;

constexpr std::string_view kLog = "quillon::update";
// The web-service client's own token after the program's in the User-Agent.
constexpr std::string_view kClientToken = "lf-release-client/1";
// A longer feed answer fails as TooLarge, which run_check reports as invalid data rather than as
// being offline.
constexpr std::uint64_t kFeedLimit = 65'536;
// Far above any answer of a name resolver over https.
constexpr std::uint64_t kResolverAnswerLimit = 65'536;

// A piece of a version core: a decimal number within 64 bits, optionally after a "+";
// anything else counts as 0.
std::uint64_t version_piece(std::string_view piece) {
    // from_chars accepts no leading plus sign, so it is removed by hand.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Both a number too big for 64 bits and trailing characters end up here: "7" gives 7, while
    // "7a" gives 0.
    if (error != std::errc{} || end != piece.data() + piece.size()) return 0;
    return value;
}

// The tag is a view into the parsed text, so the text must outlive this value. An absent tag
// differs from an empty one: "1.0-" has an empty tag and counts as a pre-release.
struct ParsedVersion {
    std::vector<std::uint64_t> core;
    std::optional<std::string_view> tag;
};

ParsedVersion parse_version(std::string_view text) {
    text = trim(text);
    while (text.starts_with('v')) text.remove_prefix(1);
    ParsedVersion parsed;
    std::string_view core = text;
    // The first dash ends the core, so "1.4.0-rc-2" splits into 1, 4, 0 and the tag "rc-2".
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        core = text.substr(0, dash);
        parsed.tag = text.substr(dash + 1);
    }
    // Runs at least once, so the core is never empty: an empty text gives the single piece 0. When
    // no dot is left, substr takes the whole rest.
    for (;;) {
        const auto dot = core.find('.');
        parsed.core.push_back(version_piece(core.substr(0, dot)));
        if (dot == std::string_view::npos) break;
        core.remove_prefix(dot + 1);
    }
    return parsed;
}

// Turns one feed entry into a release. Version, platform, architecture, url and sha256 are
// required; notes, variant and package become empty strings when absent, and a missing size stays
// unset.
json::JsonResult<ReleaseFile> decode_release(const json::JsonValue& value) {
    auto record = json::JsonRecord::read(
        value, {"version", "platform", "architecture", "url", "sha256", "size", "notes", "variant", "package"},
        {json::UnknownFields::Skip, json::RecordForms::Object});
    if (!record) return std::unexpected(record.error());
    ReleaseFile release;
    auto text = [&](std::string_view field, std::string& out) -> std::optional<json::JsonError> {
        auto got = record->required(field, json::decode_string);
        if (!got) return got.error();
        out = std::move(*got);
        return std::nullopt;
    };
    auto optional_text = [&](std::string_view field, std::string& out) -> std::optional<json::JsonError> {
        auto got = record->value_or(field, json::decode_string, std::string());
        if (!got) return got.error();
        out = std::move(*got);
        return std::nullopt;
    };
    // All the reads run, in the order written, before the loop looks at the first result. If
    // several fields are bad, the earliest one in this list is reported.
    for (auto error : {text("version", release.version), text("platform", release.platform),
                       text("architecture", release.architecture), text("url", release.url),
                       text("sha256", release.sha256), optional_text("notes", release.notes),
                       optional_text("variant", release.variant), optional_text("package", release.package)})
        if (error) return std::unexpected(*error);
    if (const json::JsonValue* size = record->get("size")) {
        auto got = json::decode_u64(*size);
        // Adds the field name to the error's path, since the number is decoded outside the
        // record's own reader.
        if (!got) return std::unexpected(json::json_error_inside(got.error(), ".size"));
        release.size = *got;
    }
    return release;
}

struct ServiceAddress {
    std::string host;
    int port = 443;
};

// Splits the service base into host and port for the retry with a resolved address. Anything but
// https, an empty host or a port outside 1 to 65535 gives nothing, and run_check then reports
// offline.
std::optional<ServiceAddress> service_address(std::string_view base) {
    constexpr std::string_view scheme = "https://";
    if (!base.starts_with(scheme)) return std::nullopt;
    base.remove_prefix(scheme.size());
    // Without a slash find returns npos, and substr then takes the whole rest as the authority.
    std::string_view authority = base.substr(0, base.find('/'));
    ServiceAddress address;
    if (const auto colon = authority.rfind(':'); colon != std::string_view::npos && !authority.starts_with('[')) {
        const std::string_view port = authority.substr(colon + 1);
        int value = 0;
        const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc{} || end != port.data() + port.size() || value <= 0 || value > 65535)
            return std::nullopt;
        address.port = value;
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return std::nullopt;
    address.host = std::string(authority);
    return address;
}

bool is_ipv4(std::string_view text) {
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        unsigned value = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
            ++digits;
            // Stopping at the fourth digit also keeps the value far from overflow, however long
            // the text is.
            if (digits > 3) return false;
        }
        if (digits == 0 || value > 255) return false;
        ++parts;
        text.remove_prefix(digits);
        // The text may end only right after a number, so a trailing dot comes back round to the
        // zero-digit case and is refused.
        if (text.empty()) return parts == 4;
        if (text.front() != '.' || parts == 4) return false;
        text.remove_prefix(1);
    }
}

// The first IPv4 address of a DNS-over-HTTPS JSON answer.
std::optional<std::string> doh_address(const HttpClient& client, const std::string& url) {
    static const std::vector<HttpHeader> headers = {{"Accept", "application/dns-json"}};
    auto response = client.get(url, headers);
    // A failed request and an answer outside 200 to 299 look the same to the caller, which simply
    // moves on to the next resolver.
    if (!response || response->status < 200 || response->status > 299) return std::nullopt;
    auto value = json::read_strict_json(response->body);
    if (!value) return std::nullopt;
    const json::JsonValue* answers = value->find("Answer");
    const auto* array = answers ? answers->get_if<json::JsonValue::Array>() : nullptr;
    if (array == nullptr) return std::nullopt;
    for (const json::JsonValue& entry : *array) {
        const json::JsonValue* type = entry.find("type");
        const json::JsonValue* data = entry.find("data");
        const auto* type_number = type ? type->get_if<std::uint64_t>() : nullptr;
        const auto* data_text = data ? data->get_if<std::string>() : nullptr;
        // Type 1 is an IPv4 address record. An answer can list alias records before it, so other
        // types are skipped instead of ending the search.
        if (type_number == nullptr || *type_number != 1 || data_text == nullptr) continue;
        const std::string_view address = trim(*data_text);
        if (address.size() <= 15 && is_ipv4(address)) return std::string(address);
    }
    return std::nullopt;
}

// Asks the first resolver and turns to the second only if that gives no usable address. The two
// use different paths but the same JSON answer form. This blocks, so it belongs on a background
// thread.
std::optional<std::string> resolve_over_https(const std::string& host, const UpdateEndpoints& endpoints) {
    HttpClientOptions options(kResolverAnswerLimit);
    options.request_limit = std::chrono::seconds(5);
    options.ca_file = endpoints.ca_file;
    auto client = HttpClient::create(std::move(options));
    if (!client) return std::nullopt;
    if (auto found = doh_address(*client, endpoints.resolver_first + "/dns-query?name=" + host + "&type=A"))
        return found;
    return doh_address(*client, endpoints.resolver_second + "/resolve?name=" + host + "&type=A");
}

std::expected<HttpResponse, HttpError> feed_request(const UpdateEndpoints& endpoints,
                                                    std::vector<ConnectTo> connect_to) {
    HttpClientOptions options(kFeedLimit);
    options.user_agent = std::string("Quillon/") + endpoints.current_version + " " + std::string(kClientToken);
    options.request_limit = std::chrono::seconds(15);
    // Empty on the first try. On the retry it pairs the host with the address found by the
    // resolvers, while the URL keeps the host name.
    options.connect_to = std::move(connect_to);
    options.ca_file = endpoints.ca_file;
    auto client = HttpClient::create(std::move(options));
    if (!client) return std::unexpected(HttpError{HttpFailure::Failed, client.error()});
    const std::string url = endpoints.service_base + "releases?product=" + std::string(kUpdateProduct) +
                            "&platform=" + std::string(kUpdatePlatform);
    return client->get(url);
}

// Names the four states that run_check can return; whatever is none of the first three is a
// failure.
std::string_view state_log_name(const UpdateState& state) {
    if (std::holds_alternative<update::UpToDate>(state)) return "up to date";
    if (std::holds_alternative<update::Available>(state)) return "available";
    if (std::holds_alternative<update::Ready>(state)) return "downloaded";
    return "failed";
}

// Does the whole check and blocks while it runs. Each way out returns a finished state and leaves
// the shared slot alone; storing the state is up to the caller.
UpdateState run_check(const InstallKind& kind, const UpdateEndpoints& endpoints) {
    const std::string offline = update_offline_text(endpoints.site_host);
    auto response = feed_request(endpoints, {});
    // An oversized answer means that a server did reply, so looking up its address another way
    // would not help. Other failures may come from name resolution and get one retry.
    if (!response && response.error().kind != HttpFailure::TooLarge) {
        QLOG_DEBUG(kLog, "release feed unreachable: {}", response.error().text);
        const auto address = service_address(endpoints.service_base);
        const auto found = address ? resolve_over_https(address->host, endpoints) : std::nullopt;
        // The lookup also yields nothing when the address was not parsed, so address is certain to
        // hold a value once this line is passed.
        if (!found) return update::Failed{offline};
        response = feed_request(endpoints, {ConnectTo{address->host, *found}});
    }
    if (!response) {
        if (response.error().kind == HttpFailure::TooLarge) return update::Failed{std::string(kUpdateInvalidDataText)};
        return update::Failed{offline};
    }
    if (response->status < 200 || response->status > 299) {
        // Too many requests and server errors are temporary, so they read as unreachable. For
        // other statuses the service's own message is shown if the body has a non-empty
        // error.message.
        if (response->status == 429 || response->status >= 500) return update::Failed{offline};
        auto envelope = json::read_strict_json(response->body);
        const json::JsonValue* error = envelope ? envelope->find("error") : nullptr;
        const json::JsonValue* message = error ? error->find("message") : nullptr;
        const auto* text = message ? message->get_if<std::string>() : nullptr;
        if (text == nullptr || text->empty()) return update::Failed{offline};
        return update::Failed{*text};
    }
    auto releases = parse_release_feed(response->body);
    if (!releases) {
        QLOG_DEBUG(kLog, "release feed refused: {}", releases.error());
        return update::Failed{std::string(kUpdateInvalidDataText)};
    }
    const auto accepted = accepted_packages(kind);
    // Entries not newer than the running version are already dropped here, so an empty list means
    // up to date.
    const auto candidates = release_candidates(*releases, kUpdateArchitecture, accepted, endpoints.current_version);
    if (candidates.empty()) return update::UpToDate{};

    // The position in the accepted list is the preference, lower being better. For a tarball
    // install "tar" ranks 0 and "appimage" 1.
    auto rank = [&](const ReleaseFile& release) {
        for (std::size_t i = 0; i < accepted.size(); ++i)
            if (accepted[i] == release.package) return i;
        return accepted.size();
    };
    const ReleaseFile* best = &candidates.front();
    for (const ReleaseFile& candidate : candidates) {
        const auto order = compare_versions(candidate.version, best->version);
        // Later entries win ties, so a later equal entry replaces the best.
        if (order > 0 || (order == 0 && rank(candidate) <= rank(*best))) best = &candidate;
    }

    // A file left by an earlier download is offered at once if its fingerprint matches. A missing
    // or different file is no error here: the release is just reported as available.
    if (endpoints.download_dir) {
        const auto name = release_file_name(*best, endpoints.download_base);
        const auto expected = normalized_sha256(best->sha256);
        if (name && expected) {
            const std::filesystem::path file = *endpoints.download_dir / *name;
            if (auto actual = file_sha256(file); actual && *actual == *expected)
                return update::Ready{best->version, file};
        }
    }
    return update::Available{*best};
}

// State shared between the background work and the windows. The lock guards both fields, and busy
// stays set for the whole of a check or download, not only while the lock is held.
struct UpdateSlot {
    std::mutex lock;
    UpdateState state = update::Idle{};
    bool busy = false;
};

UpdateSlot& update_slot() {
    // A function-local static is built on first use, and the language makes that safe when several
    // threads arrive together.
    static UpdateSlot slot;
    return slot;
}

std::string errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Streams one answer body into the partial file, hashing it on the way.
class PartialFile {
public:
    // Opens nothing yet. The progress callback is kept by reference, so it has to outlive this
    // object.
    PartialFile(std::filesystem::path partial, std::uint64_t cap, const UpdateProgress& progress)
        : partial_(std::move(partial)), cap_(cap), progress_(progress), digest_(tools::DigestKind::Sha256) {}
    // Cleans up on each early return of download_update: the descriptor is closed and a file that
    // was not renamed is deleted.
    ~PartialFile() {
        if (fd_ >= 0) ::close(fd_);
        if (created_) ::unlink(partial_.c_str());
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;

    // Creates or empties the partial file; false with `failure` set.
    bool open(std::uint64_t total) {
        total_ = total;
        // O_TRUNC drops what an interrupted download left behind; writing always starts from the
        // first byte.
        fd_ = ::open(partial_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) return fail(errno_text(errno));
        created_ = true;
        return true;
    }
    bool opened() const { return fd_ >= 0; }

    bool write(std::string_view piece) {
        // Checked before writing, because the announced length may be absent. With a cap of 100
        // and 90 bytes done, a piece of 11 is refused and nothing of it reaches the disk.
        if (done_ + piece.size() > cap_) return fail(update_text("too_large"));
        done_ += piece.size();
        // The whole piece is hashed once, before the loop. Hashing inside it could count bytes
        // again when a write is short or repeated.
        digest_.update(piece);
        while (!piece.empty()) {
            const ssize_t wrote = ::write(fd_, piece.data(), piece.size());
            if (wrote < 0) {
                if (errno == EINTR) continue;
                return fail(errno_text(errno));
            }
            // write may take fewer bytes than asked, so the loop goes on with the rest.
            piece.remove_prefix(static_cast<std::size_t>(wrote));
        }
        if (progress_) progress_(done_, total_);
        return true;
    }

    // Flushes, checks the fingerprint and renames over `target`, then flushes the folder:
    // after a crash the name holds the old file or the whole new one. The partial file is
    // gone after.
    bool finish(const std::string& expected, const std::filesystem::path& target) {
        // The data must be on disk before the rename; otherwise a crash could leave the final name
        // on a file with missing content.
        while (fs::system_calls().fsync(fd_) != 0)
            if (errno != EINTR) return fail(errno_text(errno));
        // The expected value must be lower-case hex as normalized_sha256 returns it, because this
        // is a plain text comparison.
        if (std::move(digest_).finish() != expected) return fail(update_text("bad_file"));
        // The descriptor is given up before close, so the destructor doesn't close it a second
        // time when close reports an error.
        const int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0) return fail(errno_text(errno));
        if (auto committed = fs::commit_partial_file(target, partial_); !committed)
            return fail(errno_text(committed.error().os_error));
        // The partial name no longer exists after the rename, so the destructor must not try to
        // delete it.
        created_ = false;
        return true;
    }

    // Keeps the first reason, since a later one is often just a result of it. It returns false so
    // that callers can write "return fail(...)".
    bool fail(std::string text) {
        if (failure.empty()) failure = std::move(text);
        return false;
    }

    std::string failure;

private:
    std::filesystem::path partial_;
    std::uint64_t cap_;
    const UpdateProgress& progress_;
    tools::Digest digest_;
    // Below zero means not open, either before open or after finish has closed it.
    int fd_ = -1;
    // True while the partial file exists and this object has to delete it.
    bool created_ = false;
    std::uint64_t done_ = 0;
    std::uint64_t total_ = 0;
};

// The announced length, or nothing if the header is absent or isn't a plain whole number. A
// malformed header is treated like a missing one, and the size is then checked while writing.
std::optional<std::uint64_t> exact_length(const HttpResponse& head) {
    const auto value = head.header("Content-Length");
    if (!value) return std::nullopt;
    const std::string_view text = trim(*value);
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return length;
}

// The notice the window gave, none before.
UpdateNotice& update_notice() {
    static UpdateNotice notice;
    return notice;
}

// Looks each window up again by its id and skips those for which the app returns none.
void redraw_every_window(uikit::App& app) {
    for (const uikit::AnyWindowHandle& any : app.windows())
        if (uikit::Window* window = app.window(any.id())) window->request_frame();
}

// Copies `source` beside the AppImage as a hidden ".{name}.new", flushed and executable,
// and renames it over the AppImage, whose folder is flushed after; the hidden copy never
// outlives a failure.
std::expected<void, std::string> replace_appimage(const std::filesystem::path& source,
                                                  const std::filesystem::path& appimage) {
    // In the same folder as the target, because a rename replaces a file in one step only within
    // one file system. For "App.AppImage" the copy is ".App.AppImage.new".
    const std::filesystem::path temporary = appimage.parent_path() / ("." + appimage.filename().string() + ".new");
    auto failed = [&](std::string reason) {
        ::unlink(temporary.c_str());
        return std::unexpected(std::move(reason));
    };
    std::error_code ec;
    // Overwriting lets a hidden copy left by an interrupted attempt be replaced instead of
    // blocking this one.
    std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return failed(ec.message());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failed(errno_text(errno));
    int error = 0;
    // Downloads are created without the execute permission, so it has to be added before the file
    // takes the AppImage's place.
    if (::fchmod(fd, 0755) != 0) error = errno;
    // Skipped if the permission change failed. An interrupted call is repeated, and any other
    // error ends the loop through its condition. The descriptor is closed in either case before
    // the error is returned.
    while (error == 0 && fs::system_calls().fsync(fd) != 0)
        if (errno != EINTR) error = errno;
    ::close(fd);
    if (error != 0) return failed(errno_text(error));
    if (auto committed = fs::commit_partial_file(appimage, temporary); !committed)
        return failed(errno_text(committed.error().os_error));
    return {};
}

}  // namespace

namespace {

std::int64_t unix_now() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // A clock set before 1970 gives 0 rather than a negative time.
    return seconds < 0 ? 0 : static_cast<std::int64_t>(seconds);
}

// An absent path, a missing file and a read error all give no marker, which update_check_due
// treats as due.
std::optional<std::string> read_marker(const std::optional<std::filesystem::path>& path) {
    if (!path) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return text;
}

// Downloads on the background executor, redrawing every 250 ms while it runs, and
// publishes Ready (with the notice in every main window when asked) or Failed.
uikit::Task<void> announce_update_ready(uikit::AsyncCtx cx, ReleaseFile release, UpdateEndpoints endpoints,
                                        bool notice) {
    // The arguments are taken by value because the coroutine goes on after its caller's
    // expressions have ended. The caller must already hold the busy flag; it isn't taken or
    // released here.
    uikit::App& app = cx.app();
    set_update_state(update::Downloading{release.version, 0, release.size.value_or(0)});
    redraw_every_window(app);
    // The flag and the result are shared pointers, so the background job and this coroutine each
    // keep them alive.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto result = std::make_shared<std::expected<std::filesystem::path, std::string>>(std::unexpected(std::string()));
    auto work = cx.background().spawn([release, endpoints, finished, result] {
        const std::string version = release.version;
        *result = download_update(release, endpoints, [&](std::uint64_t done, std::uint64_t total) {
            set_update_state(update::Downloading{version, done, total});
        });
        // Set after the result is stored. It only ends the redraw loop below; the job itself is
        // awaited separately.
        finished->store(true);
    });
    while (!finished->load()) {
        co_await cx.timer(std::chrono::milliseconds(250));
        redraw_every_window(app);
    }
    // Awaited before the final state is set, so that a late progress report can't overwrite Ready
    // or Failed with Downloading.
    co_await std::move(work);
    if (!*result) {
        set_update_state(update::Failed{result->error()});
        co_return;
    }
    set_update_state(update::Ready{release.version, **result});
    // A download the user started ends here; only the automatic one goes on to tell the windows.
    if (!notice) co_return;
    const std::string text = settings::fill_placeholder(update_text("ready_echo"), "{version}", release.version);
    if (const UpdateNotice& notice = update_notice()) notice(app, text);
}

uikit::Task<void> update_check_task(uikit::AsyncCtx cx, bool automatic, UpdateEndpoints endpoints, InstallKind kind) {
    uikit::App& app = cx.app();
    // Built outside the co_await: g++ 12 destroys a lambda temporary of a co_await twice.
    auto job = std::make_shared<const std::pair<InstallKind, UpdateEndpoints>>(kind, endpoints);
    auto work = cx.background().spawn([job] { return check_for_updates(job->first, job->second); });
    UpdateState result = co_await std::move(work);
    // Published before any download starts, so the windows can show the found version. The busy
    // flag is still held, which stops a click on download from starting a second one.
    set_update_state(result);
    redraw_every_window(app);
    // Only an automatic check goes straight on to the download. A check by hand stops at Available
    // and waits for the user.
    if (const auto* available = std::get_if<update::Available>(&result); available && automatic)
        co_await announce_update_ready(cx, available->release, endpoints, true);
    // Released only after the download, if there was one, so the check and its download count as a
    // single piece of work.
    end_update_work();
    redraw_every_window(app);
}

uikit::Task<void> update_download_task(uikit::AsyncCtx cx, ReleaseFile release, UpdateEndpoints endpoints) {
    co_await announce_update_ready(cx, std::move(release), std::move(endpoints), false);
    end_update_work();
    redraw_every_window(cx.app());
}

}  // namespace

void set_update_notice(UpdateNotice notice) {
    update_notice() = std::move(notice);
}

// The marker sits next to the settings file; without a settings file there is none.
std::optional<std::filesystem::path> update_check_stamp_for(const std::optional<std::filesystem::path>& settings_file) {
    if (!settings_file) return std::nullopt;
    return settings_file->parent_path() / "update-check";
}

std::optional<std::filesystem::path> update_check_stamp() {
    return update_check_stamp_for(settings::start_paths().settings_file);
}

bool update_check_due(const std::optional<std::string>& marker, std::int64_t now) {
    // Whatever can't be read as a time counts as due, so a damaged marker costs one extra check
    // and can't stop them for good.
    if (!marker) return true;
    std::string_view text = trim(*marker);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t stamp = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), stamp);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return true;
    // A time in the future, for example after the clock was set back, would otherwise hold checks
    // off until that moment had passed.
    if (stamp > now) return true;
    // 86,400 seconds are one day. A stamp of 1,000,000 is not due at 1,086,399 and is due at
    // 1,086,400.
    return now - stamp >= 86'400;
}

bool automatic_check_wanted(const std::optional<std::filesystem::path>& settings_file, bool auto_update,
                            const std::optional<std::string>& marker, std::int64_t now) {
    // Without a settings file no marker can be kept, so each round of the loop would look due;
    // automatic checks are therefore off in that case.
    return update_check_due(marker, now) && settings_file.has_value() && auto_update;
}

void start_update_check(uikit::App& app, bool automatic, UpdateEndpoints endpoints, InstallKind kind) {
    // Nothing is touched while other work runs: neither the state nor the marker changes. From
    // here on, update_check_task is responsible for releasing the flag.
    if (!try_begin_update_work()) return;
    set_update_state(update::Checking{});
    redraw_every_window(app);
    // Written when the check starts, not when it succeeds, so a failed check also counts and the
    // next automatic one waits a day. A marker that can't be written is logged and the check goes
    // on.
    if (endpoints.check_stamp)
        if (auto wrote = fs::write_file_atomically(*endpoints.check_stamp, std::to_string(unix_now())); !wrote)
            QLOG_DEBUG(kLog, "the update marker could not be written");
    app.spawn([automatic, endpoints = std::move(endpoints), kind = std::move(kind)](uikit::AsyncCtx cx) {
           return update_check_task(cx, automatic, endpoints, kind);
       })
        .detach();
}

void start_update_check(uikit::App& app, bool automatic) {
    UpdateEndpoints endpoints = UpdateEndpoints::build_defaults();
    // build_defaults leaves the marker path unset, so it is added here for real checks.
    endpoints.check_stamp = update_check_stamp();
    start_update_check(app, automatic, std::move(endpoints), update_install_kind());
}

void start_download(uikit::App& app, UpdateEndpoints endpoints) {
    const UpdateState state = current_update_state();
    const auto* available = std::get_if<update::Available>(&state);
    // The state is tested first, so the busy flag is not taken when there is nothing to download.
    // The release comes from the copied state, not from the caller.
    if (available == nullptr || !try_begin_update_work()) return;
    app.spawn([release = available->release, endpoints = std::move(endpoints)](uikit::AsyncCtx cx) {
           return update_download_task(cx, release, endpoints);
       })
        .detach();
}

void start_download(uikit::App& app) {
    start_download(app, UpdateEndpoints::build_defaults());
}

namespace {

// `start` begins an automatic check with the marker it is given.
void run_auto_update_loop(uikit::App& app,
                          std::function<void(uikit::App&, std::optional<std::filesystem::path>)> start) {
    app.spawn([start = std::move(start)](uikit::AsyncCtx cx) -> uikit::Task<void> {
           // Leaves the first minute after the start alone.
           co_await cx.timer(std::chrono::seconds(60));
           for (;;) {
               // Settings and marker are read again in each round, so switching automatic updates
               // on or off takes effect without a restart.
               const auto settings_file = settings::start_paths().settings_file;
               const auto marker = update_check_stamp_for(settings_file);
               if (automatic_check_wanted(settings_file, settings::settings_store().settings().auto_update,
                                          read_marker(marker), unix_now()))
                   start(cx.app(), marker);
               // The loop wakes hourly, but the marker limits the checks to about one a day. A day
               // that ends between two rounds is noticed within the hour.
               co_await cx.timer(std::chrono::seconds(3600));
           }
       })
        .detach();
}

}  // namespace

void auto_update_loop(uikit::App& app) {
    // The marker passed in is ignored because this form of start_update_check works it out itself.
    run_auto_update_loop(app, [](uikit::App& a, std::optional<std::filesystem::path>) { start_update_check(a, true); });
}

void auto_update_loop(uikit::App& app, UpdateEndpoints endpoints, InstallKind kind) {
    run_auto_update_loop(app, [endpoints = std::move(endpoints), kind = std::move(kind)](
                                  uikit::App& a, std::optional<std::filesystem::path> marker) {
        // The callback runs many times, so each round changes its own copy and leaves the captured
        // endpoints as they were.
        UpdateEndpoints with_marker = endpoints;
        with_marker.check_stamp = std::move(marker);
        start_update_check(a, true, std::move(with_marker), kind);
    });
}

std::uint64_t update_percent(std::uint64_t done, std::uint64_t total) {
    // The total is 0 when no length is known; this avoids dividing by it and shows 0 percent.
    if (total == 0) return 0;
    // Multiplying by 100 can overflow 64 bits, hence the wider type. For 350 of 1000 it gives
    // 35000 / 1000 = 35, and fractions are dropped.
    const unsigned __int128 percent = static_cast<unsigned __int128>(done) * 100 / total;
    return percent > 100 ? 100 : static_cast<std::uint64_t>(percent);
}

namespace {

// The percent placeholder is filled only when a value is given, so texts without one can share
// this helper.
std::string filled(std::string_view key, std::string_view version, std::optional<std::uint64_t> percent = {}) {
    std::string text = settings::fill_placeholder(update_text(key), "{version}", version);
    if (percent) text = settings::fill_placeholder(std::move(text), "{percent}", std::to_string(*percent));
    return text;
}

}  // namespace

// Maps a state to its status text and its one button. Checking and Downloading set no button,
// since work is already running; Idle sets no status. The last branch takes the remaining state,
// Failed, whose text is shown as it is.
UpdateSectionModel update_section_model(const UpdateState& state) {
    UpdateSectionModel model;
    auto button = [&](UpdateAction action, std::string_view key) {
        model.action = action;
        model.action_label = update_text(key);
    };
    std::visit(
        [&]<class S>(const S& s) {
            if constexpr (std::is_same_v<S, update::Idle>) {
                button(UpdateAction::Check, "check");
            } else if constexpr (std::is_same_v<S, update::Checking>) {
                model.status = update_text("checking");
            } else if constexpr (std::is_same_v<S, update::UpToDate>) {
                model.status = update_text("up_to_date");
                button(UpdateAction::Check, "check");
            } else if constexpr (std::is_same_v<S, update::Available>) {
                model.status = filled("available", s.release.version);
                button(UpdateAction::Download, "download");
            } else if constexpr (std::is_same_v<S, update::Downloading>) {
                model.status = filled("downloading", s.version, update_percent(s.done, s.total));
            } else if constexpr (std::is_same_v<S, update::Ready>) {
                model.status = filled("ready", s.version);
                button(UpdateAction::Install, "install");
            } else if constexpr (std::is_same_v<S, update::Installed>) {
                model.status = filled("installed", s.version);
                button(UpdateAction::Restart, "restart");
            } else {
                model.status = s.text;
                button(UpdateAction::Check, "check");
            }
        },
        state);
    return model;
}

// The short form of the state, with the full status text as its second part. The four states
// handled here all have a status in update_section_model, which is what makes the dereference
// valid. Idle, Checking, UpToDate and Failed give no chip.
std::optional<UpdateChip> update_chip(const UpdateState& state) {
    const auto status = update_section_model(state).status;
    if (const auto* s = std::get_if<update::Available>(&state))
        return UpdateChip{filled("chip_available", s->release.version), *status};
    if (const auto* s = std::get_if<update::Downloading>(&state))
        return UpdateChip{filled("chip_downloading", s->version, update_percent(s->done, s->total)), *status};
    if (const auto* s = std::get_if<update::Ready>(&state))
        return UpdateChip{filled("chip_ready", s->version), *status};
    if (std::holds_alternative<update::Installed>(state)) return UpdateChip{update_text("chip_installed"), *status};
    return std::nullopt;
}

void install_update(uikit::App& app, const InstallKind& kind) {
    // A copy, so the pointer below stays valid while set_update_state replaces the shared state.
    const UpdateState state = current_update_state();
    const auto* ready = std::get_if<update::Ready>(&state);
    if (ready == nullptr) return;
    switch (kind.kind) {
        case InstallKind::Kind::AppImage:
            // Only this kind is replaced by the program itself. The others hand the file to the
            // system or show it in its folder, and their state stays Ready so the button can be
            // used again.
            if (auto replaced = replace_appimage(ready->file, kind.appimage); replaced) {
                set_update_state(update::Installed{ready->version});
            } else {
                QLOG_WARN(kLog, "replacing {} failed: {}", kind.appimage.string(), replaced.error());
                // The reason goes into the text shown to the user, and the downloaded file is then
                // revealed so that it can be put in place by hand.
                set_update_state(update::Failed{
                    settings::fill_placeholder(update_text("replace_failed"), "{reason}", replaced.error())});
                (void)app.reveal_path(ready->file);
            }
            break;
        case InstallKind::Kind::Deb:
        case InstallKind::Kind::Rpm:
            if (auto opened = app.open_with_system(ready->file); !opened)
                QLOG_WARN(kLog, "opening the update package failed: {}", opened.error());
            break;
        case InstallKind::Kind::Tarball:
            if (auto shown = app.reveal_path(ready->file); !shown)
                QLOG_WARN(kLog, "showing the update failed: {}", shown.error());
            break;
    }
    redraw_every_window(app);
}

void install_update(uikit::App& app) {
    install_update(app, update_install_kind());
}

void restart_to_update(uikit::App& app, const InstallKind& kind) {
    std::optional<std::filesystem::path> target;
    // The AppImage's own path is given because the running executable lies inside the mounted
    // image, not at the path that was just replaced. Other kinds pass no target.
    if (kind.kind == InstallKind::Kind::AppImage) target = kind.appimage;
    if (auto restarted = app.restart(target); !restarted)
        QLOG_WARN(kLog, "restarting into the update failed: {}", restarted.error());
}

void restart_to_update(uikit::App& app) {
    restart_to_update(app, update_install_kind());
}

// Returns a copy made under the lock, so callers can inspect it without holding anything.
UpdateState current_update_state() {
    UpdateSlot& slot = update_slot();
    const std::lock_guard hold(slot.lock);
    return slot.state;
}

void set_update_state(UpdateState state) {
    UpdateSlot& slot = update_slot();
    const std::lock_guard hold(slot.lock);
    slot.state = std::move(state);
}

bool try_begin_update_work() {
    UpdateSlot& slot = update_slot();
    const std::lock_guard hold(slot.lock);
    // Sets the flag and reads its old value in one locked step, so of two callers arriving
    // together only one gets true.
    return !std::exchange(slot.busy, true);
}

// To be called only by whoever got true from try_begin_update_work, because it clears the flag
// without asking who set it.
void end_update_work() {
    UpdateSlot& slot = update_slot();
    const std::lock_guard hold(slot.lock);
    slot.busy = false;
}

std::optional<std::filesystem::path> update_download_dir_for(const std::optional<std::filesystem::path>& home,
                                                             const std::optional<std::filesystem::path>& configured,
                                                             const std::optional<std::string>& xdg_cache_home) {
    // Comes first, so without a home folder there is no download folder even if one is configured.
    if (!home) return std::nullopt;
    if (configured) return configured;
    return cache_folder_from(*home, xdg_cache_home) / "quillon";
}

std::optional<std::filesystem::path> update_download_dir() {
    const settings::UserFolders& folders = settings::user_folders();
    std::optional<std::string> cache;
    if (const char* value = std::getenv("XDG_CACHE_HOME")) cache = value;
    return update_download_dir_for(folders.home, folders.download, cache);
}

std::expected<std::filesystem::path, std::string> download_update(const ReleaseFile& release,
                                                                  const UpdateEndpoints& endpoints,
                                                                  const UpdateProgress& progress, std::uint64_t cap) {
    // All checks that need no network come first, and a release with an unexpected address or a
    // malformed fingerprint is refused before any folder is created.
    const auto name = release_file_name(release, endpoints.download_base);
    const auto expected = normalized_sha256(release.sha256);
    if (!name || !expected) return std::unexpected(update_text("bad_source"));
    if (release.size && *release.size > cap) return std::unexpected(update_text("too_large"));
    if (!endpoints.download_dir) return std::unexpected(update_text("no_folder"));
    std::error_code ec;
    std::filesystem::create_directories(*endpoints.download_dir, ec);
    if (ec) return std::unexpected(ec.message());
    const std::filesystem::path target = *endpoints.download_dir / *name;
    // A complete file from before is returned at once, without a request or any progress call.
    if (auto actual = file_sha256(target); actual && *actual == *expected) return target;

    HttpClientOptions options(cap);
    options.user_agent = "Quillon/" + endpoints.current_version;
    options.connect_limit = std::chrono::seconds(15);
    options.request_limit = std::chrono::seconds(1800);
    options.ca_file = endpoints.ca_file;
    auto client = HttpClient::create(std::move(options));
    if (!client) return std::unexpected(client.error());

    // Lies in the target's folder so the final rename stays within one file system. Each return
    // below destroys this object, which removes the file unless finish has renamed it.
    PartialFile partial(target.string() + ".part", cap, progress);
    bool head_checked = false;
    // The answer's status and announced length decide before any byte is written.
    auto check_head = [&](const HttpResponse& head) {
        head_checked = true;
        if (head.status < 200 || head.status > 299) {
            char status[8];
            std::snprintf(status, sizeof status, "%03d", head.status);
            return partial.fail(settings::fill_placeholder(update_text("download_failed"), "{status}", status));
        }
        // The announced length must fit the cap and equal the feed's size when there is one. If
        // the feed says 500 and the header 499, the download stops before the file is opened.
        const auto length = exact_length(head);
        if (length && (*length > cap || (release.size && *length != *release.size)))
            return partial.fail(update_text("bad_file"));
        // This total serves the progress display only: the header's length if known, else the
        // feed's size, else 0.
        return partial.open(length ? *length : release.size.value_or(0));
    };
    auto response = client->get_streamed(release.url, {}, [&](const HttpResponse& head, std::string_view piece) {
        // The body arrives in pieces with the same head, so the flag makes the check, and the
        // opening of the file, happen once.
        if (!head_checked && !check_head(head)) return false;
        return partial.write(piece);
    });
    // Looked at before the response, because a stop requested by the callback has a more exact
    // reason than the client's error.
    if (!partial.failure.empty()) return std::unexpected(partial.failure);
    if (!response) {
        QLOG_DEBUG(kLog, "download failed: {}", response.error().text);
        if (response.error().kind == HttpFailure::TooLarge) return std::unexpected(update_text("too_large"));
        // After an answer has begun the service was clearly reachable, so the real error is shown
        // instead of the offline text.
        if (head_checked) return std::unexpected(response.error().text);
        return std::unexpected(update_offline_text(endpoints.site_host));
    }
    // With an empty body the callback never runs, so the status is checked here. This also opens
    // the file that finish needs.
    if (!head_checked && !check_head(*response)) return std::unexpected(partial.failure);
    if (!partial.finish(*expected, target)) return std::unexpected(partial.failure);
    return target;
}

std::span<const std::string_view> accepted_packages(const InstallKind& kind) {
    static constexpr std::array<std::string_view, 1> appimage = {"appimage"};
    static constexpr std::array<std::string_view, 1> deb = {"deb"};
    static constexpr std::array<std::string_view, 1> rpm = {"rpm"};
    // The order is a preference that run_check uses to choose between equal versions. The arrays
    // are static because the returned span only points at them.
    static constexpr std::array<std::string_view, 2> tarball = {"tar", "appimage"};
    switch (kind.kind) {
        case InstallKind::Kind::AppImage:
            return appimage;
        case InstallKind::Kind::Deb:
            return deb;
        case InstallKind::Kind::Rpm:
            return rpm;
        case InstallKind::Kind::Tarball:
            break;
    }
    return tarball;
}

InstallKind update_install_kind_from(const InstallProbe& probe) {
    // Tested first, since the variable also gives the path of the file to replace. An empty value
    // counts as unset.
    if (probe.appimage_env && !probe.appimage_env->empty())
        return InstallKind{InstallKind::Kind::AppImage, *probe.appimage_env};
    if (!probe.executable) return InstallKind{};
    const std::filesystem::path& exe = *probe.executable;
    // Package managers install below these folders, so a copy run from elsewhere isn't taken for a
    // package even if one is installed too.
    if (path_within(exe, "/usr") || path_within(exe, "/opt")) {
        std::error_code ec;
        // Only the list file of this very package proves a Debian install, whereas the rpm test
        // below just looks for the database folder. That is why this one goes first.
        if (std::filesystem::exists(probe.root / "var/lib/dpkg/info/quillon.list", ec))
            return InstallKind{InstallKind::Kind::Deb, {}};
        if (std::filesystem::exists(probe.root / "var/lib/rpm", ec) ||
            std::filesystem::exists(probe.root / "usr/lib/sysimage/rpm", ec))
            return InstallKind{InstallKind::Kind::Rpm, {}};
    }
    return InstallKind{};
}

InstallKind update_install_kind() {
    InstallProbe probe;
    if (const char* appimage = std::getenv("APPIMAGE")) probe.appimage_env = appimage;
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link can't be read the executable stays unset, and the default kind is returned
    // unless the AppImage variable is set.
    if (!ec) probe.executable = std::move(exe);
    return update_install_kind_from(probe);
}

std::strong_ordering compare_versions(std::string_view a, std::string_view b) {
    const ParsedVersion left = parse_version(a);
    const ParsedVersion right = parse_version(b);
    // The shorter version is filled up with zeros, so "1.2" equals "1.2.0". Pieces compare as
    // numbers, which puts 1.10 after 1.9.
    const std::size_t count = std::max(left.core.size(), right.core.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t x = i < left.core.size() ? left.core[i] : 0;
        const std::uint64_t y = i < right.core.size() ? right.core[i] : 0;
        if (x != y) return x <=> y;
    }
    if (!left.tag && !right.tag) return std::strong_ordering::equal;
    // With equal cores a version without a tag is the newer one: "2.0" comes after "2.0-beta".
    if (!left.tag) return std::strong_ordering::greater;
    if (!right.tag) return std::strong_ordering::less;
    // Tags compare as text, character by character, so "rc10" sorts before "rc9".
    return *left.tag <=> *right.tag;
}

std::vector<ReleaseFile> release_candidates(std::span<const ReleaseFile> releases, std::string_view architecture,
                                            std::span<const std::string_view> accepted,
                                            std::string_view current_version) {
    std::vector<ReleaseFile> out;
    for (const ReleaseFile& release : releases) {
        if (release.architecture != architecture && release.architecture != "universal") continue;
        // Entries that name a variant are special builds and are never offered.
        if (!release.variant.empty()) continue;
        // A dash marks a pre-release, which is left out even when its core is newer than the
        // running version.
        if (release.version.find('-') != std::string::npos) continue;
        if (std::find(accepted.begin(), accepted.end(), release.package) == accepted.end()) continue;
        // Only strictly newer versions pass, so neither a reinstall nor a downgrade is offered.
        if (compare_versions(release.version, current_version) <= 0) continue;
        out.push_back(release);
    }
    return out;
}

// The body has to be strict JSON with an object at the top and a "releases" list in it. Other
// fields beside it are skipped, so the service can add some without breaking this reader.
std::expected<std::vector<ReleaseFile>, std::string> parse_release_feed(std::string_view body) {
    auto value = json::read_strict_json(body);
    if (!value) return std::unexpected(value.error().message());
    auto record = json::JsonRecord::read(*value, {"releases"}, {json::UnknownFields::Skip, json::RecordForms::Object});
    if (!record) return std::unexpected(record.error().message());
    auto releases = record->required(
        "releases", [](const json::JsonValue& list) { return json::decode_list(list, decode_release); });
    if (!releases) return std::unexpected(releases.error().message());
    return std::move(*releases);
}

UpdateEndpoints UpdateEndpoints::build_defaults() {
    UpdateEndpoints endpoints;
    endpoints.service_base = QUILLON_UPDATE_SERVICE_BASE;
    endpoints.download_base = QUILLON_UPDATE_DOWNLOAD_BASE;
    endpoints.site_host = QUILLON_UPDATE_SITE_HOST;
    endpoints.resolver_first = QUILLON_UPDATE_RESOLVER_FIRST;
    endpoints.resolver_second = QUILLON_UPDATE_RESOLVER_SECOND;
    endpoints.current_version = QUILLON_VERSION;
    endpoints.download_dir = update_download_dir();
    return endpoints;
}

// Builds the one file name a release may have and accepts the release only if its address is
// exactly the download base plus that name. Version 1.4.0, platform linux, architecture x86_64 and
// package "deb" give "quillon-v1.4.0-linux-x86_64.deb".
std::optional<std::string> release_file_name(const ReleaseFile& release, std::string_view download_base) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> extensions = {{
        {"appimage", ".AppImage"},
        {"deb", ".deb"},
        {"rpm", ".rpm"},
        {"tar", ".tar.gz"},
        {"msi", ".msi"},
        {"dmg", ".dmg"},
        {"setup", "-setup.exe"},
    }};
    std::string_view extension;
    for (const auto& [package, ext] : extensions)
        if (package == release.package) extension = ext;
    // An empty or unknown package type matches no row and is refused.
    if (extension.empty()) return std::nullopt;
    auto safe = [](std::string_view part) {
        // The parts end up in a path inside the download folder. Slashes, dashes and double dots
        // are refused, so a part can't lead out of the folder or blur the separators.
        if (part.empty() || part.find("..") != std::string_view::npos) return false;
        for (const char c : part) {
            const bool ok =
                (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
            if (!ok) return false;
        }
        return true;
    };
    if (!safe(release.version) || !safe(release.platform) || !safe(release.architecture)) return std::nullopt;
    if (!release.variant.empty() && !safe(release.variant)) return std::nullopt;
    std::string name = "quillon-v" + release.version + "-" + release.platform + "-" + release.architecture;
    if (!release.variant.empty()) name += "-" + release.variant;
    name += extension;
    std::string expected = std::string(download_base) + name;
    // Only the address carries this extra ending; the returned name, and so the file on disk,
    // doesn't.
    if (name.ends_with(".exe")) expected += ".bin";
    if (release.url != expected) return std::nullopt;
    return name;
}

std::optional<std::string> normalized_sha256(std::string_view text) {
    // SHA-256 is 32 bytes, thus 64 hex digits. Upper case is turned into lower case, because the
    // result is compared as text with computed digests.
    if (text.size() != 64) return std::nullopt;
    std::string out;
    out.reserve(64);
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            out += c;
        else if (c >= 'a' && c <= 'f')
            out += c;
        else if (c >= 'A' && c <= 'F')
            out += static_cast<char>(c - 'A' + 'a');
        else
            return std::nullopt;
    }
    return out;
}

// Reads in blocks of 8192 bytes, so a large package never sits in memory as a whole. Callers treat
// any error, including a missing file, as no match.
std::expected<std::string, std::string> file_sha256(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
    tools::Digest digest(tools::DigestKind::Sha256);
    std::array<std::uint8_t, 8192> buffer{};
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return std::unexpected(reason);
        }
        if (got == 0) break;
        digest.update(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
    }
    ::close(fd);
    return std::move(digest).finish();
}

// Looks the key up in the "update" section of the shared texts and fills in the product name.
// Other placeholders, such as the version, are left for the caller.
std::string update_text(std::string_view key) {
    return settings::fill_product_name(settings::copy_str(settings::shared_copy_catalog(), "update", key));
}

std::string update_offline_text(std::string_view host) {
    return settings::fill_placeholder(update_text("offline"), "{host}", host);
}

// Runs the check on the calling thread and logs the outcome. It neither reads nor sets the shared
// state, which is why update_check_task can run it in the background and publish the result
// itself.
UpdateState check_for_updates(const InstallKind& kind, const UpdateEndpoints& endpoints) {
    UpdateState result = run_check(kind, endpoints);
    QLOG_DEBUG(kLog, "check: {}", state_log_name(result));
    return result;
}

}  // namespace quillon::app::desktop
