#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// A set of byte values, for choosing which bytes percent-encoding leaves as they are.
class ByteSet {
public:
    constexpr ByteSet() = default;
    constexpr ByteSet& add(unsigned char b) {
        bits_[b >> 6] |= std::uint64_t{1} << (b & 63);
        return *this;
    }
    constexpr ByteSet& add_range(unsigned char first, unsigned char last) {
        for (unsigned c = first; c <= last; ++c) add(static_cast<unsigned char>(c));
        return *this;
    }
    constexpr ByteSet& add_all(std::string_view chars) {
        for (char c : chars) add(static_cast<unsigned char>(c));
        return *this;
    }
    constexpr bool contains(unsigned char b) const { return (bits_[b >> 6] >> (b & 63)) & 1; }

private:
    std::array<std::uint64_t, 4> bits_{};
};

// ASCII letters and digits and "-._~" (the unreserved characters of URIs).
inline constexpr ByteSet kUnreservedBytes =
    ByteSet{}.add_range('A', 'Z').add_range('a', 'z').add_range('0', '9').add_all("-._~");

// The bytes a file URI keeps literally in its path: the unreserved ones and "/".
inline constexpr ByteSet kUriPathBytes = ByteSet{kUnreservedBytes}.add('/');

// Writes every byte outside `keep` as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view bytes, const ByteSet& keep);

// Turns each "%" followed by two hex digits into its byte. Anything else, an invalid
// escape ("%zz", a "%" too near the end) and "+" included, stays as written.
std::string percent_decode_bytes(std::string_view text);

// "file://" followed by the path's bytes encoded with kUriPathBytes.
std::string file_uri_from_path(std::string_view path_bytes);
std::string file_uri_from_path(const std::filesystem::path& path);

// The path bytes of a file URI: "file:" in any letter case, then either "//" with an
// empty or "localhost" host (any case) or nothing, then an absolute path whose escapes
// are whole ("%" and two hex digits). Nothing for any other text, and nothing when the
// path would hold a zero byte. Every file URI the program reads goes through here.
std::optional<std::string> path_from_file_uri(std::string_view uri);

}  // namespace quillon
