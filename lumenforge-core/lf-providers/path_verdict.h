#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-providers/privacy_policy.h"

namespace lumenforge::providers {

// Why a path got its access.
struct VerdictReason {
    struct NoRule {
        bool operator==(const NoRule&) const = default;
    };
    struct Secret {  // a key file, credential store or browser profile
        bool operator==(const Secret&) const = default;
    };
    struct Withheld {  // one of the program's own folders
        bool operator==(const Withheld&) const = default;
    };
    struct Rule {
        std::filesystem::path folder;  // the matching rule's folder
        bool operator==(const Rule&) const = default;
    };

    using Value = std::variant<NoRule, Secret, Withheld, Rule>;
    Value value;

    bool operator==(const VerdictReason&) const = default;
};

// The judgement of a path: NoRule comes with Allow, Secret and Withheld with Never, a
// Rule with the rule's access.
struct PathVerdict {
    VerdictReason reason;
    FolderAccess access = FolderAccess::Allow;

    bool operator==(const PathVerdict&) const = default;
};

// The one judgement of a path before it may reach a provider: the path as written and,
// when it resolves through symbolic links to another place, that place too; the
// stricter verdict wins, the direct one on a tie. Resolves the path once; never fails.
PathVerdict path_verdict(const PrivacyPolicy& policy, const std::filesystem::path& path);

// One judgement of the path as written (normalised lexically): secret, then withheld,
// then the most specific folder rule (the later one on a tie), else no rule.
PathVerdict evaluate_path(const PrivacyPolicy& policy, const std::filesystem::path& path);

// Whether a lexically normalised path is secret by its file name, its extension, or a
// secret folder under `home`.
bool is_secret_path(const std::optional<std::filesystem::path>& home, const std::filesystem::path& path);

// The components of a path as bytes: "/" for the root, then each non-empty name; the
// views point into `path`.
std::vector<std::string_view> path_components(std::string_view path);

// `path` with "." components dropped and each ".." taking away the component before it,
// without asking the file system.
std::filesystem::path normalize_lexically(const std::filesystem::path& path);

// Whether `path` (normalised) is `folder` or lies inside it, comparing components as bytes.
bool path_is_under(const std::filesystem::path& path, const std::filesystem::path& folder);

// For each rule whose folder resolves through symbolic links to another place, the same
// rule on the resolved folder, in the rules' order.
std::vector<FolderRule> resolved_rule_forms(std::span<const FolderRule> rules);

// For each folder that resolves through symbolic links to another place, the resolved
// folder, in the list's order.
std::vector<std::filesystem::path> resolved_folder_forms(std::span<const std::filesystem::path> folders);

}  // namespace lumenforge::providers
