/*
 * Converts folder accesses to their names and back.
 */
#include "lumenforge-core/lf-providers/privacy_policy.h"

namespace lumenforge::providers {

std::string_view folder_access_name(FolderAccess access) {
    switch (access) {
        case FolderAccess::Allow:
            return "allow";
        case FolderAccess::LocalOnly:
            return "local-only";
        case FolderAccess::Never:
            return "never";
    }
    return "allow";
}

std::optional<FolderAccess> folder_access_from_name(std::string_view name) {
    // Searches by running each access through `folder_access_name`, so the names are written in
    // one place only. A new enum value must be added to this list too, or its name is not
    // recognised.
    for (FolderAccess access : {FolderAccess::Allow, FolderAccess::LocalOnly, FolderAccess::Never})
        if (folder_access_name(access) == name) return access;
    return std::nullopt;
}

}  // namespace lumenforge::providers
