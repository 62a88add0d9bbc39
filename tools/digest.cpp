/*
 * Computes a file digest or checksum behind one interface, with OpenSSL, the BLAKE3 hasher or
 * zlib's CRC-32 doing the work. The constructor picks the engine, update() feeds it in pieces, and
 * finish() turns the result into lower-case hexadecimal and gives up the engine. After
 * construction the calls choose their path by which engine pointer is set, with CRC-32 as the case
 * where neither is. Finished digests can then be laid out as lines of a checksum file.
 */
#include "tools/digest.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <cstdio>
#include <utility>

#include "core/sys/panic.h"
#include "core/utf8.h"
#include "tools/blake3.h"

namespace quillon::tools {
namespace {

// Null means that OpenSSL isn't used for this kind; the constructor relies on that to pick another
// engine.
const EVP_MD* evp_algorithm(DigestKind kind) {
    switch (kind) {
        case DigestKind::Md5:
            return EVP_md5();
        case DigestKind::Sha1:
            return EVP_sha1();
        case DigestKind::Sha256:
            return EVP_sha256();
        case DigestKind::Sha512:
            return EVP_sha512();
        case DigestKind::Blake3:
        case DigestKind::Crc32:
            break;
    }
    return nullptr;
}

}  // namespace

// Two digits per digest byte: SHA-256 has 32 bytes and so 64 digits.
std::size_t digest_text_length(DigestKind kind) {
    switch (kind) {
        case DigestKind::Md5:
            return 32;
        case DigestKind::Sha1:
            return 40;
        case DigestKind::Sha256:
            return 64;
        case DigestKind::Sha512:
            return 128;
        case DigestKind::Blake3:
            return 64;
        case DigestKind::Crc32:
            return 8;
    }
    return 0;
}

// Names match exactly, in lower case, and CRC-32 has no name here, so "crc32" yields nothing.
std::optional<DigestKind> digest_kind_named(std::string_view name) {
    if (name == "md5") return DigestKind::Md5;
    if (name == "sha1") return DigestKind::Sha1;
    if (name == "sha256") return DigestKind::Sha256;
    if (name == "sha512") return DigestKind::Sha512;
    if (name == "blake3" || name == "b3") return DigestKind::Blake3;
    return std::nullopt;
}

Digest::Digest(DigestKind kind) : kind_(kind) {
    if (const EVP_MD* md = evp_algorithm(kind)) {
        evp_ = EVP_MD_CTX_new();
        // Only a failed allocation or a crypto library without its default algorithms
        // gets here; a digest that silently hashed nothing would be worse than stopping.
        if (evp_ == nullptr || EVP_DigestInit_ex(evp_, md, nullptr) != 1) panic("the digest could not be started");
    } else if (kind == DigestKind::Blake3) {
        blake3_ = std::make_unique<Blake3>();
    } else {
        crc_ = static_cast<std::uint32_t>(::crc32_z(0, Z_NULL, 0));
    }
}

Digest::~Digest() {
    EVP_MD_CTX_free(evp_);
}

// Taking the context and leaving null behind gives it one owner; otherwise both destructors would
// free it.
Digest::Digest(Digest&& other) noexcept
    : kind_(other.kind_),
      evp_(std::exchange(other.evp_, nullptr)),
      blake3_(std::move(other.blake3_)),
      crc_(other.crc_) {}

Digest& Digest::operator=(Digest&& other) noexcept {
    if (this != &other) {
        EVP_MD_CTX_free(evp_);
        kind_ = other.kind_;
        evp_ = std::exchange(other.evp_, nullptr);
        blake3_ = std::move(other.blake3_);
        crc_ = other.crc_;
    }
    return *this;
}

void Digest::update(std::span<const std::uint8_t> bytes) {
    // An empty span may carry a null pointer, for which zlib returns its starting value, and that
    // would wipe out the running checksum.
    if (bytes.empty()) return;
    if (evp_ != nullptr) {
        EVP_DigestUpdate(evp_, bytes.data(), bytes.size());
    } else if (blake3_) {
        blake3_->update(bytes);
    } else {
        crc_ = static_cast<std::uint32_t>(::crc32_z(crc_, bytes.data(), bytes.size()));
    }
}

void Digest::update(std::string_view bytes) {
    update(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Callable only on an rvalue, as in std::move(digest).finish(), because the engine is released
// here and no more input can follow.
std::string Digest::finish() && {
    if (evp_ != nullptr) {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(evp_, out, &length);
        EVP_MD_CTX_free(std::exchange(evp_, nullptr));
        return lower_hex(std::span(out, length));
    }
    if (blake3_) {
        const Blake3Digest digest = blake3_->finalize();
        blake3_.reset();
        return lower_hex(digest);
    }
    // Eight digits and the closing NUL. Zero padding keeps the length fixed: 0x1a becomes
    // "0000001a".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(crc_));
    return text;
}

std::vector<std::string> sum_file_lines(std::span<const std::filesystem::path> paths,
                                        std::span<const DigestResult> results) {
    std::vector<std::string> lines;
    const std::size_t count = std::min(paths.size(), results.size());
    for (std::size_t i = 0; i < count; ++i) {
        // A file without a digest gets no line, so line numbers needn't match positions in
        // `paths`.
        if (!results[i]) continue;
        // Only the last component is written, so files of the same name from different folders get
        // the same name here. A path ending in a slash has an empty one and is passed over.
        const std::filesystem::path name = paths[i].filename();
        if (name.empty() || name == "." || name == "..") continue;
        lines.push_back(*results[i] + "  " + lossy_utf8(name.native()));
    }
    return lines;
}

}  // namespace quillon::tools
