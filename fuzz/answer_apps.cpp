// A model's corrections to the apps catalogue for one file type: decoded strictly, then
// turned into catalogue entries (https addresses only, names never blank).
#include <cstdint>
#include <string_view>

#include "ai/apps/catalog_answers.h"
#include "ai/tasks/answer_json.h"
#include "core/unicode.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const auto object = quillon::ai::extract_answer_json(answer);
    if (!object) return 0;
    const auto refreshed = quillon::ai::decode_refreshed(*object);
    if (!refreshed) return 0;
    for (const auto& app : quillon::ai::apps_from_proposals(refreshed->apps, "linux", "pdf")) {
        QUILLON_FUZZ_CHECK(app.url.starts_with("https://"));
        QUILLON_FUZZ_CHECK(!quillon::unicode::trim_white_space(app.name).empty());
    }
    return 0;
}
