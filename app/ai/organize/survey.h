#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ai/tasks/organize.h"
#include "app/ai/hub/extract.h"
#include "fs/dir_fd.h"
#include "lumenforge-core/lf-providers/privacy_policy.h"

// What an organize request knows of its folder before it asks the model: the folder's
// items (or, reorganized from scratch, every file below it, packages and repositories
// whole), newest first, the ones the privacy rules keep from the provider left out, and
// the opening text of some files. Blocks its caller; runs on the background executor.
namespace quillon::app::ai::organize {

// The kind of an organize request; the same value is the kind of its folder task.
enum class OrganizeKind : std::uint8_t {
    Organize = 0,
    Tidy = 1,        // smart rename and organize
    Reorganize = 2,  // from scratch: the whole tree
};

// Files that may contribute text: at most this many restricts reading to files with
// generic names.
inline constexpr std::uint64_t kGenericOnlyTextBudget = 40;
inline constexpr std::uint64_t kFullTextBudget = 60;
// Items kept after sorting.
inline constexpr std::size_t kSurveyItemLimit = 400;
// Entries the tree walk reads at most, over the whole walk.
inline constexpr std::size_t kSurveyWalkLimit = 20'000;
// The deepest folder level the tree walk enters (the chosen folder is level 0).
inline constexpr std::size_t kSurveyDeepestLevel = 8;
// Characters asked of the extraction per file, and kept of its text.
inline constexpr std::size_t kSurveyReadChars = 1'200;
inline constexpr std::size_t kSurveyTextChars = 240;

// The text budget of a request of `kind`.
constexpr std::uint64_t survey_text_budget(OrganizeKind kind) {
    return kind == OrganizeKind::Organize ? kGenericOnlyTextBudget : kFullTextBudget;
}

// What the organize task hands the survey; the survey owns its copy.
struct SurveyRequest {
    std::filesystem::path folder;
    lumenforge::providers::PrivacyPolicy policy;  // the rules when the request started
    std::uint64_t text_budget = kGenericOnlyTextBudget;
    std::optional<std::set<std::string>> only_names;  // the chosen items' file names
    bool provider_is_remote = true;                   // true unless the chat's provider runs here
    OrganizeKind kind = OrganizeKind::Organize;
};

// One entry a listing found.
struct SurveyEntry {
    std::filesystem::path path;  // the real path, which reads a file whatever its name's bytes
    std::string name;            // the file name, or the path below the folder joined by "/"
    std::uint64_t size = 0;      // of the entry itself, links not followed
    std::int64_t modified = 0;   // whole seconds; 0 when unknown or before 1970
    bool is_folder = false;      // a link is never a folder

    bool operator==(const SurveyEntry&) const = default;
};

// How a file's text is asked for: start_text_extraction's signature.
using SurveyTextReader = std::function<std::vector<hub::ExtractedFile>(std::span<const std::filesystem::path>,
                                                                       const lumenforge::providers::PrivacyPolicy&,
                                                                       bool, std::size_t, hub::PictureMode)>;

// The survey of `request`: the flat listing (organize, tidy) or the tree walk
// (reorganize) made into items. Never fails: what cannot be read is left out, and a
// folder the rules keep from the provider gives no items.
std::vector<quillon::ai::OrganizeItem> organize_survey(SurveyRequest request);

// The entries sorted newest first (stable, whole seconds), those the rules keep from
// the provider skipped, the first kSurveyItemLimit kept and texts asked for one file at
// a time through `read_text`.
std::vector<quillon::ai::OrganizeItem> build_survey_items(
    std::vector<SurveyEntry> entries, const lumenforge::providers::PrivacyPolicy& policy, bool provider_is_remote,
    std::uint64_t text_budget, const SurveyTextReader& read_text = hub::start_text_extraction);

// Whether a file stem says nothing of its content ("IMG_2041", "Scan 3", "untitled").
bool is_generic_stem(std::string_view stem);

// The next entry of the open folder `dir_fd` (at `folder`) that the flat listing keeps:
// not hidden, among `only_names` when given, its metadata readable; none at the end.
std::optional<SurveyEntry> next_flat_entry(int dir_fd, quillon::fs::DirReader& reader,
                                           const std::filesystem::path& folder,
                                           const std::optional<std::set<std::string>>& only_names);

// The entries of the tree walk below `folder`, in the order it met them.
std::vector<SurveyEntry> walk_survey_tree(const std::filesystem::path& folder);

}  // namespace quillon::app::ai::organize
