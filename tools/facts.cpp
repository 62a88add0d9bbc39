/*
 * Gathers small facts about an item from a map of info values or an open folder. folder_children
 * walks the listing and asks child_kind about each entry it keeps, which costs a stat only where
 * the listing gave no type. Neither reports an error: what cannot be learned is left out or counts
 * as a plain file.
 */
#include "tools/facts.h"

#include "core/unicode.h"

namespace quillon::tools {

std::vector<InfoFact> metadata_facts(std::span<const InfoField> fields,
                                     const std::map<InfoField, std::string>& values) {
    std::vector<InfoFact> facts;
    for (const InfoField field : fields) {
        const auto found = values.find(field);
        if (found == values.end()) continue;
        const std::string_view value = unicode::trim_white_space(found->second);
        if (value.empty()) continue;
        facts.push_back({info_field_key(field), std::string(value)});
    }
    return facts;
}

EntryKind child_kind(int dir_fd, const fs::DirEntry& entry) {
    fs::EntryType type = entry.type;
    if (type == fs::EntryType::Unknown) {
        const std::string name(entry.name);
        const auto meta = fs::stat_at(dir_fd, name.c_str(), fs::FollowLinks::No);
        if (!meta) return EntryKind::file;
        type = fs::entry_type_of(meta->st_mode);
    }
    switch (type) {
        case fs::EntryType::Directory:
            return EntryKind::directory;
        case fs::EntryType::Symlink:
            return EntryKind::symlink;
        default:
            return EntryKind::file;
    }
}

std::vector<FolderChild> folder_children(UniqueFd dir) {
    std::vector<FolderChild> children;
    if (!dir) return children;
    fs::DirReader reader(dir.get());
    while (true) {
        auto entry = reader.next();
        // A read error ends the loop just as the end of the listing does, so a failure part way
        // still returns the children gathered so far.
        if (!entry || !*entry) break;
        const fs::DirEntry& found = **entry;
        if (found.name.empty() || found.name.front() == '.') continue;
        children.push_back({std::string(found.name), child_kind(dir.get(), found)});
    }
    return children;
}

}  // namespace quillon::tools
