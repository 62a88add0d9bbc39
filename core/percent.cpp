/*
 * Escapes path bytes for file URIs and reads such URIs back into path bytes. Encoding works byte
 * by byte against a set of bytes to keep, so a name need not be valid UTF-8. Decoding leaves
 * broken escapes as they are, so the URI reader checks the escapes of the path itself before it
 * decodes.
 */
#include "core/percent.h"

namespace quillon {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::string percent_encode(std::string_view bytes, const ByteSet& keep) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        // A plain char may be negative, which would spoil the shift and the index. Byte 0xE9 gives
        // the digits 14 and 9, written "%E9".
        const auto b = static_cast<unsigned char>(c);
        if (keep.contains(b)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(digits[b >> 4]);
            out.push_back(digits[b & 15]);
        }
    }
    return out;
}

std::string percent_decode_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                // Steps over both digits, so a decoded byte is not read again: "%2541" gives
                // "%41", not "A".
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::string file_uri_from_path(std::string_view path_bytes) {
    return "file://" + percent_encode(path_bytes, kUriPathBytes);
}

std::string file_uri_from_path(const std::filesystem::path& path) {
    return file_uri_from_path(std::string_view(path.native()));
}

std::optional<std::string> path_from_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file:";
    if (uri.size() < scheme.size() || !equals_ascii_nocase(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        // Another host's file cannot be reached by its path here.
        if (!host.empty() && !equals_ascii_nocase(host, "localhost")) return std::nullopt;
        rest.remove_prefix(slash);
    } else if (!rest.starts_with('/')) {
        return std::nullopt;
    }
    // A broken escape means the text was not written as a URI: it names nothing rather
    // than a path with a "%" in it.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') continue;
        if (i + 2 >= rest.size() || hex_value(rest[i + 1]) < 0 || hex_value(rest[i + 2]) < 0) return std::nullopt;
        i += 2;
    }
    // Decoding has to come before the search for a zero byte, because "%00" becomes one only here.
    std::string bytes = percent_decode_bytes(rest);
    // No file name holds a zero byte; the system would cut the path short at it.
    if (bytes.find('\0') != std::string::npos) return std::nullopt;
    return bytes;
}

}  // namespace quillon
