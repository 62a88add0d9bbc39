#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lumenforge-core/lf-providers/text_request.h"

// What the three organize tasks say to a model about one folder, and how its answer
// becomes a plan of folders, moves and new names that fits the folder.
namespace quillon::ai {

// One item of the organized folder; its position in the list, from 1, is its number in
// the request and in the answer.
struct OrganizeItem {
    std::string name;  // may hold "/" (shown whole or by its last part only)
    std::optional<std::string> excerpt;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // whole seconds since the epoch
    bool is_folder = false;

    bool operator==(const OrganizeItem&) const = default;
};

struct PlanMove {
    std::string name;                     // exactly as in the item list
    std::optional<std::string> new_name;  // normalised, different from name, same extension
    bool operator==(const PlanMove&) const = default;
};

// One destination. An empty folder stands for the organized folder itself: its moves
// stay in place and only get new names.
struct PlanGroup {
    std::string folder;
    std::vector<PlanMove> moves;
    bool operator==(const PlanGroup&) const = default;
};

namespace plan_outcome {
// A usable plan: each folder once, in the order folders first receive a move, the
// stay-in-place group last.
struct Plan {
    std::vector<PlanGroup> groups;
    bool operator==(const Plan&) const = default;
};
// The answer held a plan that named no item.
struct NothingToDo {
    bool operator==(const NothingToDo&) const = default;
};
// No usable plan; `reason` is one of the three fixed phrases, to be quoted back to the
// model when asking again.
struct Unusable {
    std::string reason;
    bool operator==(const Unusable&) const = default;
};
}  // namespace plan_outcome

using PlanOutcome = std::variant<plan_outcome::Plan, plan_outcome::NothingToDo, plan_outcome::Unusable>;

// The system texts of "Organize this folder", "Smart rename and organize" and
// "Reorganize from scratch".
std::string_view organize_system_prompt();
std::string_view organize_and_rename_system_prompt();
std::string_view reorganize_system_prompt();

// The request listing `items` as <item …>name</item> lines, followed by the starting
// point's groups by item number when there is one. With `last_part_only` an item is
// shown by the part of its name after the last "/".
lumenforge::providers::TextRequest organize_prompt(const std::vector<OrganizeItem>& items, std::string_view system_text,
                                                   const std::vector<PlanGroup>& starting_point, bool last_part_only);

// The plan in `answer`, checked against `items` (the list given to organize_prompt):
// unknown items, second claims, folder items moved into themselves, groups named like
// existing files and unusable names are dropped one by one; new names keep the item's
// extension and are made free in their destination.
PlanOutcome parse_organize_plan(std::string_view answer, const std::vector<OrganizeItem>& items);

// True when neither name, lower-cased and without its trailing "s" letters, contains the
// other: "Scans" and "Screenshots" are unrelated, "Invoices" and "Invoice" are not.
bool names_unrelated(std::string_view a, std::string_view b);

// A first grouping of the files among `items` (folders take no part) by a keyword of
// their names, else by their type, or by year when a single group would take every file;
// groups of one file, groups related to `folder_name` and groups named like one of the
// files are left out. Each group's moves keep the items' order and names.
std::vector<PlanGroup> starting_point_groups(const std::vector<OrganizeItem>& items, std::string_view folder_name);

}  // namespace quillon::ai
