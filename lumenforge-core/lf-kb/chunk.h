#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Cutting a document's plain text into the passages that the knowledge index stores:
// paragraphs packed into chunks of about 1200 characters, each labelled with the last
// heading line above it, each continuing the last words of the one before it under the
// same heading. Lengths are counted in characters (Unicode scalar values), never bytes.
namespace lumenforge::kb {

// One passage of a document.
struct Chunk {
    std::string text;                    // never blank
    std::optional<std::string> heading;  // the last heading above the passage; none before the first

    bool operator==(const Chunk&) const = default;
};

// The passages of `text` in document order; none for an empty or blank text.
std::vector<Chunk> chunk_text(std::string_view text);

// The fingerprint of a passage list, 32 lower-case hexadecimal digits, so that a file
// whose bytes changed but whose passages did not can be recognised. A missing and an
// empty heading count alike.
std::string chunk_fingerprint(std::span<const Chunk> chunks);

}  // namespace lumenforge::kb
