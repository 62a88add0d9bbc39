// What programs in the terminal panel write: any byte stream, cut anywhere and with the
// panel resized between pieces, keeps the emulator's grid consistent.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "terminal/emulator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillon::fuzz::FuzzInput input(data, size);
    const int columns = 2 + static_cast<int>(input.below(120));
    const int lines = 1 + static_cast<int>(input.below(40));
    const std::size_t scrollback = input.byte();
    const std::string_view sizes = input.text('\xff');
    quillon::terminal::Emulator emu(columns, lines, scrollback, [](std::string_view) {});
    std::size_t piece = 0;
    for (std::string_view chunk : quillon::fuzz::chunks_of(input.rest(), sizes)) {
        emu.feed(chunk);
        QUILLON_FUZZ_CHECK(quillon::terminal::grid_is_consistent(emu));
        // Every seventh piece the panel changes size, as a split view being dragged does.
        if (++piece % 7 == 0) {
            emu.resize(1 + static_cast<int>(static_cast<std::uint8_t>(chunk.front()) % 100),
                       1 + static_cast<int>(chunk.size() % 30));
            QUILLON_FUZZ_CHECK(quillon::terminal::grid_is_consistent(emu));
        }
    }
    (void)emu.selection_text();
    return 0;
}
