// The user's overlay of the apps catalogue (TOML), laid over the built-in list, and the
// lookup by file type the window makes.
#include <cstdint>
#include <string_view>

#include "ai/apps/catalog.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto overlay = quillon::ai::parse_apps_catalog(text);
    for (const auto& app : overlay.app) QUILLON_FUZZ_CHECK(app.url.starts_with("https://"));
    const auto merged = quillon::ai::apply_apps_refresh(overlay);
    for (const auto& app : overlay.app)
        for (const auto& type : app.types) (void)quillon::ai::apps_for_type(merged.app, type);
    (void)quillon::ai::apps_for_type(merged.app, "pdf");
    return 0;
}
