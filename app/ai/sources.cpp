/*
 * Finds the bracketed citations in an answer, and writes the text read from a picture into a new
 * file beside it. The first half is a scan over bytes that pairs brackets, filters the groups and
 * reads their content as numbers if each comma-separated piece is one, otherwise as a name. The
 * second half claims a free file name by creating the file, writes the text and turns the outcome,
 * a name or an error text, into a chat notice.
 */
#include "app/ai/sources.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <expected>
#include <limits>

#include "app/settings/copy.h"

namespace quillon::app::ai {

namespace {

constexpr std::size_t kLongestCitation = 120;
constexpr int kLastNumberedName = 999;

// The result is a view into the argument and lives no longer than its bytes.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// A decimal number of 32 bits without sign, an optional "+" before it.
std::optional<std::uint32_t> citation_number(std::string_view piece) {
    // One plus is dropped: "+7" gives 7, while "++7" fails the digit test below.
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    for (const char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Digits alone can still be too large: 4294967295 passes, 4294967296 is refused rather than
    // wrapped.
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

// All or nothing: "1, 3" gives 1 and 3, while "1, a" and "1," give no list, since an empty piece
// is not a number.
std::optional<std::vector<std::uint32_t>> citation_numbers(std::string_view content) {
    std::vector<std::uint32_t> numbers;
    for (;;) {
        const std::size_t comma = content.find(',');
        const auto number = citation_number(trimmed(content.substr(0, comma)));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (comma == std::string_view::npos) return numbers;
        content.remove_prefix(comma + 1);
    }
}

// The picture's file name without its last extension; a name whose only "." leads keeps it.
std::string picture_stem(const std::filesystem::path& name) {
    const std::string text = name.string();
    if (text == "." || text == "..") return text;
    // "scan.v2.png" gives "scan.v2", and ".png" stays ".png".
    const std::size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0) return text;
    return text.substr(0, dot);
}

// Creates the first free name of the stem in `folder`: the open file and its name.
std::expected<std::pair<int, std::string>, std::string> create_text_file(const std::filesystem::path& folder,
                                                                         const std::string& stem) {
    // Number 1 stands for the bare name: "scan.txt" is tried first, then "scan 2.txt", up to "scan
    // 999.txt".
    for (int number = 1; number <= kLastNumberedName; ++number) {
        std::string name = number == 1 ? stem + ".txt" : stem + " " + std::to_string(number) + ".txt";
        const std::filesystem::path path = folder / name;
        // O_EXCL makes the check and the creation one step, so a file that is already there is not
        // opened or overwritten, even if it appeared a moment ago.
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) return std::pair{fd, std::move(name)};
        // Just a taken name is worth another number; other errors, such as a folder without write
        // permission, end the search.
        if (errno != EEXIST) return std::unexpected(std::string(std::strerror(errno)));
    }
    return std::unexpected(std::string("entity already exists"));
}

// Returns the bare name of the new file, not its path, or the error text.
std::expected<std::string, std::string> write_beside(const std::filesystem::path& picture, std::string_view text) {
    const std::filesystem::path folder = picture.parent_path();
    if (folder.empty() || !picture.has_filename()) return std::unexpected(std::string("entity not found"));
    auto created = create_text_file(folder, picture_stem(picture.filename()));
    if (!created) return std::unexpected(std::move(created.error()));
    const auto [fd, name] = std::move(*created);
    std::string_view rest = text;
    std::optional<std::string> failure;
    // A write may take part of the text, so the loop goes on with what is left. Empty text skips
    // it and leaves an empty file.
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            failure = std::strerror(errno);
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    // Closing can report a late write error. An earlier failure is kept, and an interrupted close
    // does not count as one.
    if (::close(fd) != 0 && !failure && errno != EINTR) failure = std::strerror(errno);
    if (failure) return std::unexpected(std::move(*failure));
    return name;
}

}  // namespace

std::vector<CitationMarker> answer_sources(std::string_view text) {
    std::vector<CitationMarker> markers;
    std::size_t from = 0;
    for (;;) {
        const std::size_t open = text.find('[', from);
        if (open == std::string_view::npos) break;
        const std::size_t close = text.find(']', open + 1);
        if (close == std::string_view::npos) break;
        // The scan goes on after the closing bracket even when the group is skipped. In "[a [b]
        // c]" the first group reads "a [b" and is dropped, and the inner "[b]" is not looked at
        // again.
        from = close + 1;
        const std::string_view content = text.substr(open + 1, close - open - 1);
        const bool link = close + 1 < text.size() && text[close + 1] == '(';
        if (content.empty() || content.size() > kLongestCitation || link || content.contains('[')) continue;
        // The name is the fallback, replaced when the content is a list of numbers. "see [2, 5]"
        // gives start 4, end 10 and the numbers 2 and 5.
        CitationMarker marker{.start = open, .end = close + 1, .cites = std::string(trimmed(content))};
        if (auto numbers = citation_numbers(content)) marker.cites = std::move(*numbers);
        markers.push_back(std::move(marker));
    }
    return markers;
}

void save_answer_text(AiHub& hub, HubCx& cx, std::size_t index) {
    if (index >= hub.chat.messages.size()) return;
    const ::quillon::ai::ChatMessage& message = hub.chat.messages[index];
    if (!message.ocr) return;
    auto saved = write_beside(*message.ocr, message.text);
    if (saved) {
        // The product name is filled in before the file name, so a file name is not itself
        // searched for placeholders.
        std::string notice = settings::fill_product_name(settings::copy_str(hub.copy, "ai", "text_saved"));
        if (const std::size_t at = notice.find("{name}"); at != std::string::npos)
            notice.replace(at, std::string_view("{name}").size(), *saved);
        push_notice(hub, std::move(notice));
    } else {
        push_notice(hub, std::move(saved.error()));
    }
    // Success and failure both leave a notice, so the chat is saved either way.
    save_open_chat(hub);
    cx.notify();
}

}  // namespace quillon::app::ai
