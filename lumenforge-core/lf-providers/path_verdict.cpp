/*
 * Decides how far a path's contents may travel, from the path's text and from where its symbolic
 * links lead. `path_verdict` runs `evaluate_path` on the path as given and, if it differs, on the
 * resolved one, and keeps the stricter result. `evaluate_path` normalises the path first, because
 * the checks under it compare component by component and would be misled by "." or "..". The two
 * `resolved_` functions give rule and folder lists the same second form, so that a resolved path
 * can match them.
 */
#include "lumenforge-core/lf-providers/path_verdict.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/path.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace lumenforge::providers {
namespace {

namespace fs = std::filesystem;

// Entries must be lower case, because `is_secret_path` lower-cases the file name before comparing.
constexpr std::array<std::string_view, 8> kSecretNames = {
    ".netrc", ".npmrc", "id_rsa", "id_dsa", ".pgpass", ".pypirc", "id_ecdsa", "id_ed25519",
};

// Lower case and without the dot. The array size must match the list: a spare slot would hold
// empty text, which a name ending in a dot would match.
constexpr std::array<std::string_view, 11> kSecretExtensions = {
    "kdb", "kdbx", "pem", "p12", "pfx", "ppk", "gpg", "asc", "1pif", "keychain", "keychain-db",
};

// Relative to the home folder; compared with exact letter case.
constexpr std::array<std::string_view, 26> kSecretHomeFolders = {
    ".ssh",
    ".gnupg",
    ".aws",
    ".azure",
    ".kube",
    ".docker",
    ".password-store",
    ".config/gcloud",
    ".config/gh",
    ".config/Bitwarden",
    ".config/google-chrome",
    ".config/chromium",
    ".mozilla",
    "Library/Keychains",
    "Library/Cookies",
    "Library/Safari",
    "Library/Application Support/1Password",
    "Library/Application Support/Bitwarden",
    "Library/Application Support/Google/Chrome",
    "Library/Application Support/Firefox",
    "Library/Application Support/Microsoft Edge",
    "AppData/Roaming/Bitwarden",
    "AppData/Roaming/Mozilla",
    "AppData/Local/Google/Chrome/User Data",
    "AppData/Local/Microsoft/Edge/User Data",
    "AppData/Local/1Password",
};

bool is_secret_name(std::string_view name) {
    if (name.size() < 4) return false;
    // A prefix test, so ".env.local" counts as well as ".env".
    if (name.starts_with(".env")) return true;
    // The public half of a key pair is treated like the private one: "id_rsa.pub" is compared as
    // "id_rsa".
    if (name.ends_with(".pub")) name.remove_suffix(4);
    for (std::string_view secret : kSecretNames)
        if (name == secret) return true;
    return false;
}

bool has_secret_extension(std::string_view name) {
    if (name == "..") return false;
    const std::size_t dot = name.rfind('.');
    // A leading dot marks a hidden file, not an extension, so ".pem" has none while "key.PEM"
    // yields "pem".
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string extension = quillon::unicode::to_lower_full(name.substr(dot + 1));
    for (std::string_view secret : kSecretExtensions)
        if (extension == secret) return true;
    return false;
}

// Whether `parts` begin with the components of `folder`, a relative path of plain names
// joined by "/".
bool starts_with_components(std::span<const std::string_view> parts, std::string_view folder) {
    // Whole components are compared: ".config/gh" matches the parts ".config", "gh", "hosts.yml"
    // but not ".config", "ghost".
    std::size_t index = 0;
    std::size_t pos = 0;
    while (pos < folder.size()) {
        const std::size_t end = std::min(folder.find('/', pos), folder.size());
        if (index >= parts.size() || parts[index] != folder.substr(pos, end - pos)) return false;
        ++index;
        pos = end + 1;
    }
    return true;
}

// The operating system's resolution of every symbolic link, or nothing when a component
// cannot be reached.
std::optional<fs::path> real_path(const fs::path& path) {
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    // Given a null buffer, `realpath` allocates the result with `malloc`, so it has to be released
    // with `free`, not `delete`.
    std::unique_ptr<char, Free> resolved(::realpath(path.c_str(), nullptr));
    if (!resolved) return std::nullopt;
    return fs::path(resolved.get());
}

}  // namespace

// The components of a path as bytes: "/" for the root, then each non-empty name.
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> parts;
    if (path.starts_with('/')) parts.push_back(path.substr(0, 1));
    std::size_t pos = 0;
    while (pos < path.size()) {
        // Without a further slash `find` gives `npos`, which `min` turns into the end of the text.
        // Repeated slashes give empty pieces, which are skipped.
        const std::size_t end = std::min(path.find('/', pos), path.size());
        if (end > pos) parts.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// Keeps a stack of components: "/a/./b/../c" becomes "/a/c". The stacked views point into `path`,
// which must outlive the loop that joins them.
fs::path normalize_lexically(const fs::path& path) {
    const std::string& text = path.native();
    std::vector<std::string_view> built;
    for (std::string_view part : path_components(text)) {
        if (part == ".") continue;
        if (part == "..") {
            // The root is never popped, so "/../etc" becomes "/etc" and stays absolute.
            if (!built.empty() && built.back() != "/") built.pop_back();
            continue;
        }
        built.push_back(part);
    }
    std::string out;
    for (std::string_view part : built) {
        if (!out.empty() && out != "/") out += '/';
        out += part;
    }
    return fs::path(std::move(out));
}

// Only `folder` is normalised here; a caller that passes a `path` with ".." in it would get a
// wrong comparison.
bool path_is_under(const fs::path& path, const fs::path& folder) {
    const fs::path normal_folder = normalize_lexically(folder);
    // No components to compare: every path is under it.
    return normal_folder.empty() || quillon::path_within(path, normal_folder);
}

bool is_secret_path(const std::optional<fs::path>& home, const fs::path& path) {
    const std::vector<std::string_view> parts = path_components(path.native());
    // The root has no file name to judge.
    if (!parts.empty() && parts.back() != "/") {
        const std::string name = quillon::lossy_utf8(parts.back());
        if (is_secret_name(quillon::unicode::to_lower_full(name)) || has_secret_extension(name)) return true;
    }
    if (!home) return false;
    // Every secret folder is the home folder's components followed by its own, so the
    // home folder is compared once and each folder only with what lies below it.
    const fs::path normal_home = normalize_lexically(*home);
    const std::vector<std::string_view> home_parts = path_components(normal_home.native());
    // The size test must come first, since `equal` reads as many parts as the home folder has. For
    // home "/home/u" (3 parts), "/home/u/.ssh/config" (5 parts) leaves ".ssh" and "config" to
    // compare; the home folder itself leaves nothing and is not secret.
    if (parts.size() <= home_parts.size() || !std::equal(home_parts.begin(), home_parts.end(), parts.begin()))
        return false;
    const std::span<const std::string_view> below = std::span(parts).subspan(home_parts.size());
    for (std::string_view folder : kSecretHomeFolders)
        if (starts_with_components(below, folder)) return true;
    return false;
}

PathVerdict evaluate_path(const PrivacyPolicy& policy, const fs::path& path) {
    const fs::path normal = normalize_lexically(path);
    // Secret and withheld paths return before the rules are read, so no Allow rule can open them.
    if (is_secret_path(policy.home, normal)) return {VerdictReason{VerdictReason::Secret{}}, FolderAccess::Never};
    for (const fs::path& folder : policy.withheld_folders)
        if (path_is_under(normal, folder)) return {VerdictReason{VerdictReason::Withheld{}}, FolderAccess::Never};

    // The deepest matching folder wins. With "/a" Never and "/a/b" Allow, the path "/a/b/c"
    // matches at depths 2 and 3 and gets Allow.
    const FolderRule* best = nullptr;
    std::size_t best_depth = 0;
    for (const FolderRule& rule : policy.folder_rules) {
        if (!path_is_under(normal, rule.folder)) continue;
        // Specificity counts the folder as the rule writes it; ">=" lets the later rule win a tie.
        const std::size_t depth = path_components(rule.folder.native()).size();
        if (best == nullptr || depth >= best_depth) {
            best = &rule;
            best_depth = depth;
        }
    }
    if (best == nullptr) return {VerdictReason{VerdictReason::NoRule{}}, FolderAccess::Allow};
    return {VerdictReason{VerdictReason::Rule{best->folder}}, best->access};
}

PathVerdict path_verdict(const PrivacyPolicy& policy, const fs::path& path) {
    PathVerdict direct = evaluate_path(policy, path);
    const std::optional<fs::path> resolved = real_path(path);
    if (!resolved || quillon::same_path(*resolved, path)) return direct;
    PathVerdict through_links = evaluate_path(policy, *resolved);
    // Relies on stricter accesses having higher enum values. If "/work/link" leads to the home
    // folder's ".ssh", the direct Allow (0) gives way to Never (2).
    if (through_links.access > direct.access) return through_links;
    return direct;
}

std::vector<FolderRule> resolved_rule_forms(std::span<const FolderRule> rules) {
    std::vector<FolderRule> forms;
    for (const FolderRule& rule : rules) {
        const std::optional<fs::path> resolved = real_path(rule.folder);
        // Compared with the normalised folder, so a rule merely written with "." or ".." does not
        // gain a second form. Folders that cannot be resolved are left out.
        if (resolved && !quillon::same_path(*resolved, normalize_lexically(rule.folder)))
            forms.push_back({*resolved, rule.access});
    }
    return forms;
}

std::vector<fs::path> resolved_folder_forms(std::span<const fs::path> folders) {
    std::vector<fs::path> forms;
    for (const fs::path& folder : folders) {
        const std::optional<fs::path> resolved = real_path(folder);
        if (resolved && !quillon::same_path(*resolved, folder)) forms.push_back(*resolved);
    }
    return forms;
}

}  // namespace lumenforge::providers
