#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct evp_md_ctx_st;

// The digests of the checksum tool: one running state over six algorithms, each
// finished into lower-case hexadecimal text, and the lines of a sum file built from them.
namespace quillon::tools {

// The algorithms, numbered in this order everywhere (MD5 is 0, CRC-32 is 5).
enum class DigestKind : std::uint8_t { Md5 = 0, Sha1 = 1, Sha256 = 2, Sha512 = 3, Blake3 = 4, Crc32 = 5 };

inline constexpr DigestKind kDigestKinds[] = {DigestKind::Md5,    DigestKind::Sha1,   DigestKind::Sha256,
                                              DigestKind::Sha512, DigestKind::Blake3, DigestKind::Crc32};

// How many hexadecimal digits the finished text of `kind` has: 32, 40, 64, 128, 64, 8.
std::size_t digest_text_length(DigestKind kind);

// The kind the lower-case name md5, sha1, sha256, sha512, blake3 or b3 stands for;
// CRC-32 has no such name.
std::optional<DigestKind> digest_kind_named(std::string_view name);

class Blake3;

// The running digest of one file, fed in pieces of any size (including none) and
// finished once. Owned by the thread that reads the file; never fails.
class Digest {
public:
    explicit Digest(DigestKind kind);
    ~Digest();
    Digest(Digest&& other) noexcept;
    Digest& operator=(Digest&& other) noexcept;
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    DigestKind kind() const { return kind_; }

    void update(std::span<const std::uint8_t> bytes);
    void update(std::string_view bytes);

    // The digest of everything fed, as lower-case hexadecimal text of
    // digest_text_length(kind()) digits; CRC-32 most significant digit first.
    std::string finish() &&;

private:
    DigestKind kind_;
    evp_md_ctx_st* evp_ = nullptr;    // MD5 and the SHA family
    std::unique_ptr<Blake3> blake3_;  // kept on the heap: far larger than the others
    std::uint32_t crc_ = 0;
};

// What became of one file of a checksum run: its digest text, or the text of why it has
// none ("Stopped", or the system's reason).
using DigestResult = std::expected<std::string, std::string>;

// The lines of a sum file for `paths` and their `results`, taken in step as far as the
// shorter list reaches: the digest, two spaces and the file name (as UTF-8, invalid bytes
// replaced), with no line end. Files without a digest and paths without a file name give
// no line.
std::vector<std::string> sum_file_lines(std::span<const std::filesystem::path> paths,
                                        std::span<const DigestResult> results);

}  // namespace quillon::tools
