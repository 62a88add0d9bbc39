// UTF-8 decoding and the text segmenters over names and file contents of any bytes:
// every byte is read exactly once, the lossy form is valid UTF-8, and the line breaks,
// graphemes and words stay inside the text in order.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/unicode.h"
#include "core/utf8.h"
#include "fuzz/fuzz_input.h"

namespace {

// The test is on addresses, not contents: a piece passes when its bytes lie within text's own
// storage, so an equal copy held elsewhere fails. An empty piece at the very end passes.
bool inside(std::string_view piece, std::string_view text) {
    return piece.data() >= text.data() && piece.data() + piece.size() <= text.data() + text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto c = quillon::decode_utf8(bytes, pos);
        // A zero length would keep this loop from ending, and one past the end would skip bytes
        // that don't exist, so both are checked before pos moves.
        QUILLON_FUZZ_CHECK(c.length > 0 && pos + c.length <= bytes.size());
        pos += c.length;
    }
    const std::string text = quillon::lossy_utf8(bytes);
    QUILLON_FUZZ_CHECK(quillon::is_valid_utf8(text));
    // The lossy form may differ from the input just where the input is invalid, so equality and
    // validity must agree in both directions.
    QUILLON_FUZZ_CHECK(quillon::is_valid_utf8(bytes) == (text == bytes));
    // The input's first byte doubles as the limit, giving 0 to 255. With no input there is no
    // data[0] to read.
    const std::size_t limit = size == 0 ? 0 : data[0];
    QUILLON_FUZZ_CHECK(quillon::utf8_prefix(bytes, limit).size() <= limit);

    const auto breaks = quillon::unicode::line_breaks(text);
    for (std::size_t i = 0; i < breaks.size(); ++i)
        QUILLON_FUZZ_CHECK(breaks[i].offset <= text.size() && (i == 0 || breaks[i - 1].offset < breaks[i].offset));
    // A text that isn't empty must end with a break at its own length, so the last line is closed
    // too.
    if (!text.empty()) QUILLON_FUZZ_CHECK(!breaks.empty() && breaks.back().offset == text.size());
    std::size_t last = 0;
    for (std::string_view g : quillon::unicode::graphemes(text)) {
        QUILLON_FUZZ_CHECK(inside(g, text));
        // Graphemes may not overlap or run backwards; a gap between two of them would pass here.
        QUILLON_FUZZ_CHECK(static_cast<std::size_t>(g.data() - text.data()) >= last);
        last = static_cast<std::size_t>(g.data() - text.data()) + g.size();
    }
    std::size_t covered = 0;
    for (const auto& word : quillon::unicode::word_segments(text)) {
        // Words are held to more than graphemes: each starts exactly where the previous one ended,
        // and with the total below they tile the whole text.
        QUILLON_FUZZ_CHECK(word.text.data() == text.data() + covered);
        covered += word.text.size();
    }
    QUILLON_FUZZ_CHECK(covered == text.size());
    (void)quillon::unicode::bidi_visual_runs(text);
    (void)quillon::unicode::to_lower_full(text);
    (void)quillon::unicode::nfc(text);
    return 0;
}
