#include "lumenforge-core/lf-kb/chunk.h"

#include <cstddef>
#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"
#include "tools/blake3.h"

namespace lumenforge::kb {
namespace {

using quillon::decode_utf8;
using quillon::unicode::first_scalars;
using quillon::unicode::is_white_space;
using quillon::unicode::trim_white_space;
using quillon::unicode::trim_white_space_start;

constexpr std::size_t kBudget = 1200;
constexpr std::size_t kOverlap = 150;
constexpr std::size_t kMaxHeadingMarks = 6;

// The character at byte `pos` (which lies inside `text`). Most text is ASCII, whose
// bytes are their own characters, so only the others ask the decoder.
quillon::DecodedChar scalar_at(std::string_view text, std::size_t pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) return {byte, 1, true};
    return decode_utf8(text, pos);
}

std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count) pos += scalar_at(text, pos).length;
    return count;
}

bool is_sentence_end(char32_t c) {
    return c == U'.' || c == U'!' || c == U'?' || c == U'\u061F';
}

// The working state of one chunk_text call.
class Chunker {
public:
    void take_line(std::string_view line) {
        const std::string_view start = trim_white_space_start(line);
        std::size_t marks = 0;
        while (marks < start.size() && start[marks] == '#') ++marks;
        if (marks >= 1 && marks <= kMaxHeadingMarks) {
            const std::string_view title = trim_white_space(start.substr(marks));
            if (!title.empty()) {
                // The passage above closes under the heading it was written under.
                push_paragraph();
                flush_chunk();
                heading_ = std::string(title);
                return;
            }
        }
        const std::string_view trimmed = trim_white_space(line);
        if (trimmed.empty()) {
            push_paragraph();
            return;
        }
        if (!paragraph_.empty()) paragraph_ += ' ';
        paragraph_ += trimmed;
    }

    std::vector<Chunk> finish() {
        push_paragraph();
        flush_chunk();
        return std::move(chunks_);
    }

private:
    void push_paragraph() {
        const std::string paragraph = std::exchange(paragraph_, {});
        if (paragraph.empty()) return;
        const std::size_t length = scalar_count(paragraph);
        if (length <= kBudget) {
            add_piece(paragraph, length);
            return;
        }
        // Too long for one passage: pack whole sentences, hard-cutting only a sentence
        // that alone exceeds the budget.
        std::string buffer;
        std::size_t buffer_length = 0;
        const auto take_sentence = [&](std::string_view sentence, std::size_t sentence_length) {
            if (!buffer.empty() && buffer_length + sentence_length > kBudget) {
                emit_piece(buffer);
                buffer.clear();
                buffer_length = 0;
            }
            buffer += sentence;
            buffer_length += sentence_length;
            if (buffer_length <= kBudget) return;
            std::string_view rest = buffer;
            while (buffer_length > kBudget) {
                // When every character is one byte, bytes count as characters.
                const std::string_view head =
                    buffer_length == rest.size() ? rest.substr(0, kBudget) : first_scalars(rest, kBudget);
                emit_piece(head);
                rest.remove_prefix(head.size());
                buffer_length -= kBudget;
            }
            buffer = std::string(rest);
        };
        std::size_t sentence_start = 0;
        std::size_t sentence_length = 0;
        for (std::size_t pos = 0; pos < paragraph.size();) {
            const auto c = scalar_at(paragraph, pos);
            pos += c.length;
            ++sentence_length;
            if (is_sentence_end(c.code_point)) {
                take_sentence(std::string_view(paragraph).substr(sentence_start, pos - sentence_start),
                              sentence_length);
                sentence_start = pos;
                sentence_length = 0;
            }
        }
        if (sentence_start < paragraph.size())
            take_sentence(std::string_view(paragraph).substr(sentence_start), sentence_length);
        emit_piece(buffer);
    }

    // A piece that trims to nothing (a hard cut that fell inside a run of white space)
    // is left out rather than adding a stray blank line to the passage.
    void emit_piece(std::string_view piece) {
        const std::string_view trimmed = trim_white_space(piece);
        if (!trimmed.empty()) add_piece(trimmed, scalar_count(trimmed));
    }

    void add_piece(std::string_view piece, std::size_t length) {
        // The blank line of a join is not weighed, so a chunk can reach 1202 characters.
        if (!chunk_.empty() && chunk_length_ + length > kBudget) flush_chunk();
        if (!chunk_.empty()) {
            chunk_ += "\n\n";
            chunk_length_ += 2;
        }
        chunk_ += piece;
        chunk_length_ += length;
    }

    void flush_chunk() {
        std::string text = std::exchange(chunk_, {});
        chunk_length_ = 0;
        if (trim_white_space(text).empty()) return;
        chunks_.push_back(Chunk{std::move(text), heading_});
    }

    std::optional<std::string> heading_;
    std::string paragraph_;
    std::string chunk_;
    std::size_t chunk_length_ = 0;
    std::vector<Chunk> chunks_;
};

// The last words of `previous` that open the next passage: its last 150 characters from
// the first word boundary among them; empty when it is too short to spare them.
std::string_view overlap_of(std::string_view previous) {
    const std::size_t length = scalar_count(previous);
    if (length <= kOverlap) return {};
    // When every character is one byte (nearly always ASCII), bytes count as characters.
    const std::size_t skip =
        length == previous.size() ? length - kOverlap : first_scalars(previous, length - kOverlap).size();
    std::string_view tail = previous.substr(skip);
    for (std::size_t pos = 0; pos < tail.size();) {
        const auto c = scalar_at(tail, pos);
        pos += c.length;
        if (is_white_space(c.code_point)) return tail.substr(pos);
    }
    return tail;
}

}  // namespace

std::vector<Chunk> chunk_text(std::string_view text) {
    Chunker chunker;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        chunker.take_line(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    std::vector<Chunk> chunks = chunker.finish();

    std::vector<Chunk> out;
    out.reserve(chunks.size());
    for (Chunk& chunk : chunks) {
        if (!out.empty() && out.back().heading == chunk.heading) {
            const std::string_view overlap = overlap_of(out.back().text);
            if (!overlap.empty()) {
                std::string joined;
                joined.reserve(overlap.size() + 1 + chunk.text.size());
                joined.append(overlap).append(1, ' ').append(chunk.text);
                chunk.text = std::move(joined);
            }
        }
        out.push_back(std::move(chunk));
    }
    return out;
}

std::string chunk_fingerprint(std::span<const Chunk> chunks) {
    // The whole input in one piece, so that the hasher takes many of its 1 KiB chunks at
    // once instead of a few bytes at a time.
    std::size_t size = 0;
    for (const Chunk& chunk : chunks) size += (chunk.heading ? chunk.heading->size() : 0) + chunk.text.size() + 2;
    std::string input;
    input.reserve(size);
    for (const Chunk& chunk : chunks) {
        if (chunk.heading) input += *chunk.heading;
        input.push_back('\x00');
        input += chunk.text;
        input.push_back('\x01');
    }
    quillon::tools::Blake3 hasher;
    hasher.update(std::string_view(input));
    return quillon::tools::lower_hex(hasher.finalize()).substr(0, 32);
}

}  // namespace lumenforge::kb
