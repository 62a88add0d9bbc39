// A model's organize plan, read leniently (reasoning blocks, cut-off objects) and checked
// against the folder's items: the plan may only move listed items, each once.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ai/tasks/answer_json.h"
#include "ai/tasks/organize.h"
#include "fuzz/fuzz_input.h"

using quillon::fuzz::FuzzInput;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The folder's items come first, one name per line up to an empty line.
    std::vector<quillon::ai::OrganizeItem> items;
    while (!input.empty() && items.size() < 32) {
        const std::string_view name = input.text('\n');
        if (name.empty()) break;
        items.push_back(
            {.name = std::string(name.substr(1)), .excerpt = std::nullopt, .is_folder = name.front() == 'D'});
    }
    const std::string_view answer = input.rest();
    (void)quillon::ai::answer_json_objects(answer);
    const auto outcome = quillon::ai::parse_organize_plan(answer, items);
    if (const auto* plan = std::get_if<quillon::ai::plan_outcome::Plan>(&outcome)) {
        std::set<std::string> listed;
        for (const auto& item : items) listed.insert(item.name);
        std::set<std::string> moved;
        for (const auto& group : plan->groups)
            for (const auto& move : group.moves) {
                QUILLON_FUZZ_CHECK(listed.contains(move.name));
                QUILLON_FUZZ_CHECK(moved.insert(move.name).second);
            }
    }
    return 0;
}
