#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace lumenforge::providers {

// How far a folder's contents may travel to AI providers; a higher value is stricter.
enum class FolderAccess : std::uint8_t {
    Allow = 0,
    LocalOnly = 1,  // only to a provider that runs on this machine
    Never = 2,
};

// "allow", "local-only", "never".
std::string_view folder_access_name(FolderAccess access);

// The access whose name is exactly `name`, if any.
std::optional<FolderAccess> folder_access_from_name(std::string_view name);

// One folder rule of the user's privacy policy.
struct FolderRule {
    std::filesystem::path folder;
    FolderAccess access = FolderAccess::Allow;

    bool operator==(const FolderRule&) const = default;
};

// The user's privacy rules as one value, built from the AI settings; `path_verdict`
// judges paths against it.
struct PrivacyPolicy {
    std::vector<FolderRule> folder_rules;                 // the user's rules in order, then their resolved forms
    std::vector<std::filesystem::path> withheld_folders;  // never given to AI, then their resolved forms
    std::optional<std::filesystem::path> home;            // where the secret home folders are looked for
    bool privacy_mode = false;                            // read by the callers: file contents only to local providers

    bool operator==(const PrivacyPolicy&) const = default;
};

}  // namespace lumenforge::providers
