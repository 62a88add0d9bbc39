// session.toml: any file gives a session of existing folders, or none.
#include <cstdint>
#include <string_view>

#include "app/settings/session.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto file = quillon::fuzz::scratch_folder() / "session.toml";
    // The same path serves every input; each write replaces the file, so nothing of the previous
    // input is read back.
    quillon::fuzz::write_file(file, std::string_view(reinterpret_cast<const char*>(data), size));
    if (const auto session = quillon::app::settings::restore_session(file)) {
        // No session is a valid outcome and skips the checks, but a restored one must have a pane.
        QUILLON_FUZZ_CHECK(!session->panes.empty());
        (void)quillon::app::settings::session_tab_path(*session, true);
        (void)quillon::app::settings::session_tab_path(*session, false);
    }
    return 0;
}
