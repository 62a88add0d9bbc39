#include "app/ai/organize_plan.h"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "core/categories.h"
#include "core/unicode.h"

namespace quillon::app::ai {
namespace {

using ::quillon::ai::PlanGroup;
using ::quillon::ai::PlanMove;

// The part after the last "/", all of it without one.
std::string_view last_component(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

// A target folder and a name, lower-cased, as one key: a path never holds a NUL byte.
std::string unique_key(const std::filesystem::path& target_folder, std::string_view name) {
    std::string key = target_folder.native();
    key.push_back('\0');
    key += unicode::to_lower_full(name);
    return key;
}

// The first "stem n.ext" from n = 2 whose key is not taken yet.
std::string numbered_free_name(const std::filesystem::path& target_folder, std::string_view name,
                               const std::unordered_set<std::string>& taken) {
    const std::optional<std::string_view> extension = name_extension(name);
    const std::string_view stem = extension ? name.substr(0, name.size() - extension->size() - 1) : name;
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate(stem);
        candidate += ' ';
        candidate += std::to_string(n);
        if (extension) {
            candidate += '.';
            candidate += *extension;
        }
        if (!taken.contains(unique_key(target_folder, candidate))) return candidate;
    }
}

}  // namespace

std::uint64_t chosen_in_folder(const OrganizePlan& plan, std::uint64_t folder_index) {
    if (folder_index >= plan.folders.size()) return 0;
    const std::uint64_t count = plan.folders[folder_index].moves.size();
    if (count == 0 || plan.unchosen.empty()) return count;
    std::uint64_t chosen = 0;
    for (std::uint64_t j = 0; j < count; ++j)
        if (!plan.unchosen.contains({folder_index, j})) ++chosen;
    return chosen;
}

std::vector<PlannedMove> planned_moves(const OrganizePlan& plan) {
    std::vector<PlannedMove> moves;
    std::unordered_set<std::string> taken;
    for (std::uint64_t i = 0; i < plan.folders.size(); ++i) {
        const PlanGroup& group = plan.folders[i];
        const std::filesystem::path target = group.folder.empty() ? plan.folder : plan.folder / group.folder;
        for (std::uint64_t j = 0; j < group.moves.size(); ++j) {
            if (plan.unchosen.contains({i, j})) continue;
            const PlanMove& item = group.moves[j];
            std::string name(last_component(item.new_name.value_or(item.name)));
            if (plan.reorganize) {
                std::string key = unique_key(target, name);
                if (taken.contains(key)) {
                    name = numbered_free_name(target, name, taken);
                    key = unique_key(target, name);
                }
                taken.insert(std::move(key));
            }
            moves.push_back(PlannedMove{plan.folder / item.name, target, std::move(name)});
        }
    }
    return moves;
}

}  // namespace quillon::app::ai
