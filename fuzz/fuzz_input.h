#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Cutting one fuzz input into the several values a reader takes: small numbers and flags
// from the front, texts up to a separator byte. Every input, however short, gives values.
namespace quillon::fuzz {

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}

    // The next byte, 0 once the input is used up.
    std::uint8_t byte() {
        if (rest_.empty()) return 0;
        const auto b = static_cast<std::uint8_t>(rest_.front());
        rest_.remove_prefix(1);
        return b;
    }

    bool flag() { return (byte() & 1) != 0; }

    // A number in [0, count).
    std::size_t below(std::size_t count) { return count == 0 ? 0 : byte() % count; }

    // The text up to the next `separator` (dropped), or the whole rest.
    std::string_view text(char separator = '\0') {
        const std::size_t cut = rest_.find(separator);
        const std::string_view piece = rest_.substr(0, cut);
        rest_.remove_prefix(cut == std::string_view::npos ? rest_.size() : cut + 1);
        return piece;
    }

    // Whatever is left.
    std::string_view rest() {
        const std::string_view piece = rest_;
        rest_ = {};
        return piece;
    }

    bool empty() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// The text cut into pieces of the sizes the bytes of `sizes` give (1 to 64 each, the last
// piece whatever is left): how a reader sees a stream that arrives in chunks.
inline std::vector<std::string_view> chunks_of(std::string_view text, std::string_view sizes) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (!text.empty()) {
        const std::size_t n = i < sizes.size() ? 1 + static_cast<std::uint8_t>(sizes[i++]) % 64 : text.size();
        out.push_back(text.substr(0, n));
        text.remove_prefix(std::min(n, text.size()));
    }
    return out;
}

// A private folder of this process, made on first use, for readers that take a path.
const std::filesystem::path& scratch_folder();

// Replaces the file at `path` with `bytes`; aborts when that fails (the run is useless).
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Stops the run with a message when a property every input must keep does not hold.
[[noreturn]] void property_broken(const char* what);

#define QUILLON_FUZZ_CHECK(condition)                                   \
    do {                                                                \
        if (!(condition)) ::quillon::fuzz::property_broken(#condition); \
    } while (0)

}  // namespace quillon::fuzz
