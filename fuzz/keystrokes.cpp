// Keystroke and binding strings, as settings.toml's key overrides hold them: parsed,
// written back and parsed again to the same keystroke, and labelled for menus.
#include <cstdint>
#include <string_view>

#include "app/settings/keybindings.h"
#include "core/keystroke.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto stroke = quillon::Keystroke::parse(text)) {
        const auto again = quillon::Keystroke::parse(stroke->to_string());
        QUILLON_FUZZ_CHECK(again && *again == *stroke);
    }
    (void)quillon::app::settings::parse_binding_keys(text);
    (void)quillon::app::settings::is_reserved_keystroke(text);
    (void)quillon::app::settings::keystroke_label(text);
    return 0;
}
