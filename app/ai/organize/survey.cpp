/*
 * Turns a folder on disk into the item list the model is asked about. The folder itself must pass
 * the privacy rules first; then either its direct entries are listed or, for a reorganize, the
 * tree below it is walked, and the result is sorted, filtered by the same rules, capped and given
 * text excerpts. Whatever cannot be opened or examined is left out without an error, so a failure
 * shows only as fewer items. Names are made valid UTF-8 for display and matching, while paths keep
 * the raw bytes that the file system needs.
 */
#include "app/ai/organize/survey.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include "app/ai/hub/task_slot.h"
#include "core/ascii.h"
#include "core/categories.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "lumenforge-core/lf-providers/path_verdict.h"

namespace quillon::app::ai::organize {

// request.cpp casts one enum to the other by value, so a reordering of either has to fail the
// build here.
static_assert(std::to_underlying(OrganizeKind::Organize) == std::to_underlying(hub::FolderTaskKind::Organize));
static_assert(std::to_underlying(OrganizeKind::Tidy) == std::to_underlying(hub::FolderTaskKind::Tidy));
static_assert(std::to_underlying(OrganizeKind::Reorganize) == std::to_underlying(hub::FolderTaskKind::Reorganize));

namespace {

using lumenforge::providers::FolderAccess;
using lumenforge::providers::PrivacyPolicy;
using quillon::ai::OrganizeItem;

// Tried in this order.
constexpr std::array<std::string_view, 7> kGenericNamePrefixes = {"scan",     "img",      "dsc", "capture",
                                                                  "untitled", "document", "new"};

// Folder-name extensions of folders that are one thing (an application, a document).
constexpr std::array<std::string_view, 12> kPackageFolderExtensions = {
    "app",    "pkg",     "key",       "rtfd",      "pages",       "plugin",
    "bundle", "numbers", "xcodeproj", "framework", "xcworkspace", "photoslibrary"};
// The lengths of "app" and "photoslibrary". They spare the lookup for other lengths, so a longer
// or shorter extension added to the table is not found until they are widened.
constexpr std::size_t kShortestPackageExtension = 3;
constexpr std::size_t kLongestPackageExtension = 13;

bool is_hidden(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

// Times before 1970 are negative and become 0, which sorts them as the oldest.
std::int64_t modified_seconds(const struct stat& facts) {
    return facts.st_mtim.tv_sec < 0 ? 0 : static_cast<std::int64_t>(facts.st_mtim.tv_sec);
}

// Callers pass facts taken without following links, so a link to a folder is recorded as a
// non-folder with the link's own size.
SurveyEntry entry_of(std::filesystem::path path, std::string name, const struct stat& facts) {
    return SurveyEntry{std::move(path), std::move(name), static_cast<std::uint64_t>(facts.st_size),
                       modified_seconds(facts), S_ISDIR(facts.st_mode)};
}

bool is_package_folder(std::string_view name) {
    const std::optional<std::string_view> extension = name_extension(name);
    if (!extension || extension->size() < kShortestPackageExtension || extension->size() > kLongestPackageExtension ||
        !is_valid_utf8(*extension)) {
        return false;
    }
    return std::ranges::find(kPackageFolderExtensions, ascii_lower(*extension)) != kPackageFolderExtensions.end();
}

// A ".git" inside, file or folder, whose metadata can be read with links followed.
bool is_repository(const std::filesystem::path& folder) {
    return fs::stat_at(AT_FDCWD, (folder / ".git").c_str(), fs::FollowLinks::Yes).has_value();
}

// Whether the rules let the provider see `path` listed.
bool may_list(const PrivacyPolicy& policy, const std::filesystem::path& path, bool remote) {
    // A local-only path may be listed just when the provider is not remote; a verdict other than
    // these two hides it.
    const FolderAccess access = lumenforge::providers::path_verdict(policy, path).access;
    return access == FolderAccess::Allow || (access == FolderAccess::LocalOnly && !remote);
}

// The stem of a name's last component: without its last extension; the whole component
// when it has none.
std::string_view stem_of(std::string_view name) {
    // "a/report.final.pdf" gives the component "report.final.pdf"; taking off "pdf" and its dot
    // leaves "report.final".
    const std::string_view component = name_component(name);
    const std::optional<std::string_view> extension = name_extension(component);
    return extension ? component.substr(0, component.size() - extension->size() - 1) : component;
}

// True for empty text as well, which is_generic_stem relies on: a bare "scan" leaves nothing after
// its prefix and counts as generic.
bool only_ascii_digits(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<SurveyEntry> list_flat(const SurveyRequest& request) {
    std::vector<SurveyEntry> entries;
    auto dir = fs::open_dir_at(AT_FDCWD, request.folder.c_str(), fs::FollowLinks::Yes);
    if (!dir) return entries;
    fs::DirReader reader(dir->get());
    while (std::optional<SurveyEntry> entry = next_flat_entry(dir->get(), reader, request.folder, request.only_names)) {
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace

// "IMG_2041" is lowered to "img_2041", loses "img", keeps "2041" of the rest and is generic.
// "scanner 3" keeps "ner3" and is not. A prefix may repeat, but two different ones are not both
// removed: "new document 1" keeps "document1" and is not generic.
bool is_generic_stem(std::string_view stem) {
    const std::string lower = unicode::to_lower_full(lossy_utf8(stem));
    if (only_ascii_digits(lower)) return true;
    for (const std::string_view prefix : kGenericNamePrefixes) {
        if (!lower.starts_with(prefix)) continue;
        std::string_view rest = lower;
        while (rest.starts_with(prefix)) rest.remove_prefix(prefix.size());
        std::string kept;
        // The cast is needed because isalnum is undefined for negative values, which the bytes of
        // non-ASCII characters can be where char is signed.
        for (const char c : rest) {
            if (std::isalnum(static_cast<unsigned char>(c))) kept += c;
        }
        if (only_ascii_digits(kept)) return true;
    }
    return false;
}

std::optional<SurveyEntry> next_flat_entry(int dir_fd, fs::DirReader& reader, const std::filesystem::path& folder,
                                           const std::optional<std::set<std::string>>& only_names) {
    while (true) {
        auto next = reader.next();
        // A read error ends the listing just as the end of the folder does; the entries returned
        // so far remain.
        if (!next || !*next) return std::nullopt;
        const std::string raw((*next)->name);
        std::string name = lossy_utf8(raw);
        if (is_hidden(name)) continue;
        // Chosen names are compared in their UTF-8 form. A set that is present but empty matches
        // nothing, unlike no set, which lets all names through.
        if (only_names && !only_names->contains(name)) continue;
        // Uses the raw name, since the converted one may not exist on disk. An entry that has
        // vanished by now is skipped.
        const auto facts = fs::stat_at(dir_fd, raw.c_str(), fs::FollowLinks::No);
        if (!facts) continue;
        return entry_of(folder / raw, std::move(name), *facts);
    }
}

// Walks depth first with its own stack instead of recursion. A folder that is entered is not
// listed itself, only what is found in it, so an empty one leaves no trace in the result.
std::vector<SurveyEntry> walk_survey_tree(const std::filesystem::path& folder) {
    struct Pending {
        std::filesystem::path path;
        std::string relative;  // raw bytes below `folder`, empty for the folder itself
        std::size_t level = 0;
    };
    std::vector<SurveyEntry> entries;
    std::vector<Pending> stack{{folder, {}, 0}};
    std::size_t examined = 0;
    while (!stack.empty()) {
        const Pending current = std::move(stack.back());
        stack.pop_back();
        // Only the starting folder may be a link. Below it a folder swapped for a link after it
        // was found is not opened.
        auto dir = fs::open_dir_at(AT_FDCWD, current.path.c_str(),
                                   current.level == 0 ? fs::FollowLinks::Yes : fs::FollowLinks::No);
        if (!dir) continue;
        fs::DirReader reader(dir->get());
        while (true) {
            auto next = reader.next();
            if (!next || !*next) break;
            // Counts across the whole walk and includes hidden entries and links, so it bounds the
            // work rather than the result. Reaching it returns what has been gathered.
            if (examined == kSurveyWalkLimit) return entries;
            ++examined;
            const fs::DirEntry& found = **next;
            if (is_hidden(found.name)) continue;
            const std::string raw(found.name);
            fs::EntryType type = found.type;
            // Some file systems give no type while listing, so it has to be asked for separately.
            if (type == fs::EntryType::Unknown) {
                const auto facts = fs::stat_at(dir->get(), raw.c_str(), fs::FollowLinks::No);
                if (!facts) continue;
                type = fs::entry_type_of(facts->st_mode);
            }
            // Skipping links keeps the walk inside the tree and free of cycles.
            if (type == fs::EntryType::Symlink) continue;
            std::filesystem::path path = current.path / raw;
            std::string relative = current.relative.empty() ? raw : current.relative + "/" + raw;
            // A folder at the deepest level, a package or a repository falls through and is listed
            // as a single item, so its contents are not proposed for moving. The repository test
            // touches the disk and comes last, when the cheaper ones have passed.
            if (type == fs::EntryType::Directory && current.level < kSurveyDeepestLevel && !is_package_folder(raw) &&
                !is_repository(path)) {
                stack.push_back({std::move(path), std::move(relative), current.level + 1});
                continue;
            }
            const auto facts = fs::stat_at(dir->get(), raw.c_str(), fs::FollowLinks::No);
            if (!facts) continue;
            std::string name = lossy_utf8(relative);
            // Leaves "/" as the only separator, the one drop_items_in_place splits names at.
            std::ranges::replace(name, '\\', '/');
            entries.push_back(entry_of(std::move(path), std::move(name), *facts));
        }
    }
    return entries;
}

std::vector<OrganizeItem> build_survey_items(std::vector<SurveyEntry> entries, const PrivacyPolicy& policy,
                                             bool provider_is_remote, std::uint64_t text_budget,
                                             const SurveyTextReader& read_text) {
    // Newest first, so the item limit drops the oldest and the excerpts go to recent files. Equal
    // times keep their listing order.
    std::ranges::stable_sort(entries, std::ranges::greater{}, &SurveyEntry::modified);
    std::vector<OrganizeItem> items;
    std::uint64_t texts = 0;
    for (SurveyEntry& entry : entries) {
        if (items.size() == kSurveyItemLimit) break;
        // Checked per entry, because a rule can deny a path inside an allowed folder. A denied
        // entry takes no place in the limit.
        if (!may_list(policy, entry.path, provider_is_remote)) continue;
        OrganizeItem& item = items.emplace_back();
        item.size = entry.size;
        item.modified = entry.modified;
        item.is_folder = entry.is_folder;
        // With a budget up to kGenericOnlyTextBudget, only files whose name says nothing are read;
        // a larger budget admits other files too. `texts` grows only when text came back, so a
        // picture or a failed read uses up none of it.
        const bool wanted = !entry.is_folder && texts < text_budget &&
                            (text_budget > kGenericOnlyTextBudget || is_generic_stem(stem_of(entry.name)));
        if (wanted) {
            const std::vector<hub::ExtractedFile> read = read_text(
                std::span(&entry.path, 1), policy, provider_is_remote, kSurveyReadChars, hub::PictureMode::None);
            if (!read.empty()) {
                if (const auto* text = std::get_if<hub::ExtractedFile::Text>(&read.front().value)) {
                    // Copied into the item because `read` ends with this block.
                    item.excerpt = std::string(unicode::first_scalars(text->text, kSurveyTextChars));
                    ++texts;
                }
            }
        }
        // Moved last, as stem_of above still reads the name.
        item.name = std::move(entry.name);
    }
    return items;
}

std::vector<OrganizeItem> organize_survey(SurveyRequest request) {
    // A folder the rules hide yields no items, which the request reports the same way as an empty
    // folder.
    if (!may_list(request.policy, request.folder, request.provider_is_remote)) return {};
    std::vector<SurveyEntry> entries =
        request.kind == OrganizeKind::Reorganize ? walk_survey_tree(request.folder) : list_flat(request);
    return build_survey_items(std::move(entries), request.policy, request.provider_is_remote, request.text_budget);
}

}  // namespace quillon::app::ai::organize
