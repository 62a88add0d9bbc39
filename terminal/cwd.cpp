#include "terminal/cwd.h"

#include <algorithm>

#include "core/percent.h"
#include "core/utf8.h"

namespace quillon::terminal {
namespace {

constexpr std::string_view kMarker = "\x1b]7;";
constexpr char kBel = '\x07';
constexpr char kEsc = '\x1b';

// The path of a "file://host/path" text, decoded by the file URI rules; nothing when the
// text is no report. The host is the shell's machine name: the session runs here, so the
// path is read as a local one.
std::optional<std::string> report_folder(std::string_view text) {
    constexpr std::string_view kScheme = "file://";
    if (text.size() < kScheme.size() || !text.starts_with(kScheme) || !is_valid_utf8(text)) return std::nullopt;
    const std::size_t slash = text.find('/', kScheme.size());
    if (slash == std::string_view::npos) return std::nullopt;
    auto folder = path_from_file_uri(std::string(kScheme).append(text.substr(slash)));
    if (!folder || !is_valid_utf8(*folder)) return std::nullopt;
    return folder;
}

// Where the payload starting at `from` ends: the earlier of BEL and ESC "\", with the
// terminator's length; nothing when neither is there yet.
std::optional<std::pair<std::size_t, std::size_t>> find_terminator(std::string_view bytes, std::size_t from) {
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] == kBel) return std::pair{i, std::size_t{1}};
        if (bytes[i] == kEsc && i + 1 < bytes.size() && bytes[i + 1] == '\\') return std::pair{i, std::size_t{2}};
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> scan_osc7(std::string& carry, std::string_view block) {
    std::string joined;
    std::string_view bytes = block;
    if (!carry.empty()) {
        joined = std::move(carry);
        joined.append(block);
        bytes = joined;
    }
    std::string next_carry;
    std::optional<std::string> result;
    std::size_t position = 0;
    for (;;) {
        const std::size_t marker = bytes.find(kMarker, position);
        if (marker == std::string_view::npos) {
            // Keep a marker that the end of this read may have cut.
            const std::size_t tail = std::max(position, bytes.size() - std::min<std::size_t>(bytes.size(), 3));
            const std::size_t esc = bytes.find(kEsc, tail);
            if (esc != std::string_view::npos) next_carry.assign(bytes.substr(esc));
            break;
        }
        const std::size_t payload = marker + kMarker.size();
        const auto terminator = find_terminator(bytes, payload);
        if (!terminator) {
            if (bytes.size() - marker <= kOsc7CarryLimit) next_carry.assign(bytes.substr(marker));
            break;
        }
        if (auto folder = report_folder(bytes.substr(payload, terminator->first - payload))) result = std::move(folder);
        position = terminator->first + terminator->second;
    }
    carry = std::move(next_carry);
    return result;
}

}  // namespace quillon::terminal
