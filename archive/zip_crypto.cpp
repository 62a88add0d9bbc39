/*
 * Wraps a reader of a member's stored bytes in one that decrypts them, and drives the matching AES
 * encryption for writing. Each opening function builds its reader, consumes the encryption header
 * from the source and compares a check value, so the caller gets either a reader placed at the
 * first data byte or an error. Both schemes keep running state that moves with the bytes handled,
 * which makes the work strictly sequential, with no seeking or starting over. AES reading and
 * writing share one state class but authenticate and apply the keystream in opposite orders,
 * because the authentication code covers the encrypted form.
 */
#include "archive/zip_crypto.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zlib.h>

#include <array>
#include <cstring>
#include <optional>
#include <vector>

namespace quillon::archive {

namespace {

// Reads exactly `count` bytes, or says how many came before the end.
std::expected<std::size_t, ReadError> read_fully(ByteReader& reader, char* buffer, std::size_t count) {
    // An interrupted read is retried and a zero-byte read is taken as the end. The end is not an
    // error here, so callers compare the result with `count` themselves.
    std::size_t done = 0;
    while (done < count) {
        auto got = reader.read(buffer + done, count - done);
        if (!got) {
            if (got.error().kind == ReadErrorKind::Interrupted) continue;
            return std::unexpected(std::move(got.error()));
        }
        if (*got == 0) break;
        done += *got;
    }
    return done;
}

// A system error keeps its errno as an Io failure; the other kinds become InvalidArchive with the
// reader's text.
ZipError read_failure(const ReadError& error) {
    if (error.kind == ReadErrorKind::System) return ZipError::from_io(SystemError::from_errno(error.os_error));
    return ZipError::invalid(error.text);
}

// Stream cipher whose three keys advance with each plaintext byte, so bytes must be decrypted once
// and in order: the password goes in first, then read_header(), then the data through read().
class ZipCryptoReader final : public ByteReader {
public:
    ZipCryptoReader(std::unique_ptr<ByteReader> source, std::string_view password) : source_(std::move(source)) {
        for (const char c : password) update(static_cast<std::uint8_t>(c));
    }

    // The header's bytes, decrypted; gives the last one.
    std::expected<std::uint8_t, ZipError> read_header() {
        std::array<char, zip::kZipCryptoHeaderSize> header{};
        auto got = read_fully(*source_, header.data(), header.size());
        if (!got) return std::unexpected(read_failure(got.error()));
        if (*got < header.size()) return std::unexpected(ZipError::invalid("Encrypted data is too short"));
        // Decrypting the whole header matters even though just its last byte is returned: it
        // brings the keys to the state the member's data was encrypted under.
        decrypt(header.data(), header.size());
        return static_cast<std::uint8_t>(header.back());
    }

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        auto got = source_->read(buffer, count);
        // Just the bytes actually delivered are decrypted, since running over the rest of the
        // buffer would advance the keys too far. A failed read leaves the keys as they were.
        if (got) decrypt(buffer, *got);
        return got;
    }

private:
    // One table step of the CRC-32 register, without the inversions zlib's crc32() applies before
    // and after, so that function can't replace it.
    static std::uint32_t crc_step(std::uint32_t crc, std::uint8_t byte) {
        static const z_crc_t* table = ::get_crc_table();
        return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }

    void update(std::uint8_t plain) {
        keys_[0] = crc_step(keys_[0], plain);
        // The unsigned 32-bit arithmetic wraps modulo 2^32, which the cipher relies on.
        keys_[1] = (keys_[1] + (keys_[0] & 0xFF)) * 134775813u + 1;
        keys_[2] = crc_step(keys_[2], static_cast<std::uint8_t>(keys_[1] >> 24));
    }

    void decrypt(char* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            // The key byte comes from the low 16 bits of keys_[2]. With keys_[2] at 0x34567890,
            // temp is 0x7892, the product with 0x7893 ends in 0xABD6, and the key byte is 0xAB.
            // The product of two 16-bit values still fits in 32 unsigned bits.
            const std::uint32_t temp = (keys_[2] & 0xFFFF) | 2;
            const auto key = static_cast<std::uint8_t>((temp * (temp ^ 1)) >> 8);
            const auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[i]) ^ key);
            data[i] = static_cast<char>(plain);
            // The keys take in the decrypted byte, not the stored one, so one wrong byte spoils
            // those after it.
            update(plain);
        }
    }

    std::unique_ptr<ByteReader> source_;
    // Starting values fixed by the cipher, before the constructor mixes in the password.
    std::array<std::uint32_t, 3> keys_ = {0x12345678u, 0x23456789u, 0x34567890u};
};

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { ::EVP_CIPHER_CTX_free(context); }
};
struct MacFree {
    void operator()(EVP_MAC* mac) const { ::EVP_MAC_free(mac); }
};
struct MacContextFree {
    void operator()(EVP_MAC_CTX* context) const { ::EVP_MAC_CTX_free(context); }
};

}  // namespace

// The keys and running state of one WinZip AES member, the same for reading and writing:
// AES in counter mode with a little-endian counter from 1, HMAC-SHA1 over the encrypted
// bytes.
class AesState {
public:
    // Derives the keys from the password and the salt (8, 12 or 16 bytes for strength 1,
    // 2, 3); answers the password check value.
    std::expected<std::array<unsigned char, zip::kAesVerifierSize>, ZipError> start(std::string_view password,
                                                                                    const unsigned char* salt,
                                                                                    std::uint8_t strength) {
        const std::size_t key_size = 8 + 8 * static_cast<std::size_t>(strength);  // 16, 24, 32
        const std::size_t salt_size = key_size / 2;
        // One derivation yields three parts in a row: the AES key, the HMAC key of the same
        // length, and the 2-byte check value. For strength 3 that is 32 + 32 + 2 = 66 bytes.
        std::vector<unsigned char> keys(2 * key_size + zip::kAesVerifierSize);
        if (::PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt, static_cast<int>(salt_size),
                                static_cast<int>(zip::kAesKeyRounds), ::EVP_sha1(), static_cast<int>(keys.size()),
                                keys.data()) != 1)
            return std::unexpected(ZipError::unsupported("AES key derivation failed"));
        std::array<unsigned char, zip::kAesVerifierSize> verifier{};
        std::memcpy(verifier.data(), keys.data() + 2 * key_size, verifier.size());

        // ECB serves only to encrypt counter blocks into keystream. OpenSSL's own CTR mode counts
        // big-endian, which would give a different keystream from the second block on.
        const EVP_CIPHER* cipher = strength == 1   ? ::EVP_aes_128_ecb()
                                   : strength == 2 ? ::EVP_aes_192_ecb()
                                                   : ::EVP_aes_256_ecb();
        cipher_.reset(::EVP_CIPHER_CTX_new());
        if (!cipher_ || ::EVP_EncryptInit_ex(cipher_.get(), cipher, nullptr, keys.data(), nullptr) != 1) {
            ::OPENSSL_cleanse(keys.data(), keys.size());
            return std::unexpected(ZipError::unsupported("AES is not available"));
        }
        ::EVP_CIPHER_CTX_set_padding(cipher_.get(), 0);

        mac_.reset(::EVP_MAC_fetch(nullptr, "HMAC", nullptr));
        // If the fetch fails, mac_context_ stays null and mac_ready below comes out false.
        if (mac_) mac_context_.reset(::EVP_MAC_CTX_new(mac_.get()));
        char digest[] = "SHA1";
        const OSSL_PARAM params[] = {::OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                     ::OSSL_PARAM_construct_end()};
        // The outcome is held in a variable so that the derived keys are wiped before either
        // return. Both contexts hold their own key state by then.
        const bool mac_ready =
            mac_context_ && ::EVP_MAC_init(mac_context_.get(), keys.data() + key_size, key_size, params) == 1;
        ::OPENSSL_cleanse(keys.data(), keys.size());
        if (!mac_ready) return std::unexpected(ZipError::unsupported("HMAC-SHA1 is not available"));
        return verifier;
    }

    // Adds encrypted bytes to the authentication code.
    void authenticate(const char* data, std::size_t size) {
        ::EVP_MAC_update(mac_context_.get(), reinterpret_cast<const unsigned char*>(data), size);
    }

    // Encrypts or decrypts in place (the same operation in counter mode).
    bool apply_keystream(char* data, std::size_t size) {
        // Keystream left from one call is used by the next, so the result does not depend on how
        // the data is split. A first call of 5000 bytes uses all 4096 of one refill and 904 of the
        // next, leaving keystream_pos_ at 904. On false, earlier bytes of `data` may already be
        // changed.
        for (std::size_t i = 0; i < size;) {
            if (keystream_pos_ == keystream_.size() && !refill_keystream()) return false;
            const std::size_t n = std::min(size - i, keystream_.size() - keystream_pos_);
            for (std::size_t k = 0; k < n; ++k)
                data[i + k] =
                    static_cast<char>(static_cast<unsigned char>(data[i + k]) ^ keystream_[keystream_pos_ + k]);
            i += n;
            keystream_pos_ += n;
        }
        return true;
    }

    // The authentication code of the bytes seen, as stored after the data.
    std::optional<std::array<char, zip::kAesAuthCodeSize>> code() {
        // HMAC-SHA1 gives 20 bytes, of which the first 10 are the stored code. Finalizing ends the
        // computation, so this comes after the last authenticate().
        std::array<unsigned char, EVP_MAX_MD_SIZE> full{};
        std::size_t size = 0;
        if (::EVP_MAC_final(mac_context_.get(), full.data(), &size, full.size()) != 1 || size < zip::kAesAuthCodeSize)
            return std::nullopt;
        std::array<char, zip::kAesAuthCodeSize> out{};
        std::memcpy(out.data(), full.data(), out.size());
        return out;
    }

private:
    static constexpr std::size_t kKeystreamBlocks = 256;

    bool refill_keystream() {
        std::array<unsigned char, kKeystreamBlocks * 16> counters{};
        for (std::size_t block = 0; block < kKeystreamBlocks; ++block) {
            // A 128-bit little-endian counter, starting at 1.
            if (++counter_low_ == 0) ++counter_high_;
            // The low half fills bytes 0 to 7 and the high half bytes 8 to 15, least significant
            // byte first: the first block is 01 followed by fifteen zero bytes.
            for (int i = 0; i < 8; ++i) {
                counters[block * 16 + i] = static_cast<unsigned char>(counter_low_ >> (8 * i));
                counters[block * 16 + 8 + i] = static_cast<unsigned char>(counter_high_ >> (8 * i));
            }
        }
        // With padding off, whole blocks in give the same number of bytes out; any other count is
        // treated as failure.
        int produced = 0;
        if (::EVP_EncryptUpdate(cipher_.get(), keystream_.data(), &produced, counters.data(),
                                static_cast<int>(counters.size())) != 1 ||
            produced != static_cast<int>(keystream_.size()))
            return false;
        keystream_pos_ = 0;
        return true;
    }

    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> cipher_;
    std::unique_ptr<EVP_MAC, MacFree> mac_;
    std::unique_ptr<EVP_MAC_CTX, MacContextFree> mac_context_;
    // The counter and keystream position are not reset by start(), so one state serves one member.
    std::uint64_t counter_low_ = 0;
    std::uint64_t counter_high_ = 0;
    std::array<unsigned char, kKeystreamBlocks * 16> keystream_{};
    // Starts at the end of the buffer, meaning "nothing left", so the first use triggers a refill.
    std::size_t keystream_pos_ = kKeystreamBlocks * 16;
};

namespace {

// Reads salt, check value, encrypted data and authentication code in that order from one source.
// `left_` counts the encrypted bytes still to come and marks where the code begins. start() must
// succeed before read().
class AesReader final : public ByteReader {
public:
    AesReader(std::unique_ptr<ByteReader> source, std::uint64_t data_size)
        : source_(std::move(source)), left_(data_size) {}

    std::expected<void, ZipError> start(std::string_view password, std::uint8_t strength) {
        const std::size_t salt_size = 4 + 4 * static_cast<std::size_t>(strength);
        // Sized for the longest salt, 16 bytes; strength 1 fills 8 + 2 = 10 of the 18.
        std::array<char, 16 + zip::kAesVerifierSize> head{};
        auto got = read_fully(*source_, head.data(), salt_size + zip::kAesVerifierSize);
        if (!got) return std::unexpected(read_failure(got.error()));
        if (*got < salt_size + zip::kAesVerifierSize)
            return std::unexpected(ZipError::invalid("Encrypted data is too short"));
        auto verifier = state_.start(password, reinterpret_cast<const unsigned char*>(head.data()), strength);
        if (!verifier) return std::unexpected(std::move(verifier.error()));
        // Two bytes let about one wrong password in 65536 through; the authentication code at the
        // end then exposes it.
        if (std::memcmp(verifier->data(), head.data() + salt_size, zip::kAesVerifierSize) != 0)
            return std::unexpected(ZipError{ZipErrorKind::InvalidPassword, "invalid password", {}, 0});
        return {};
    }

    std::expected<std::size_t, ReadError> read(char* buffer, std::size_t count) override {
        // Data is handed out before it is authenticated, so a caller must read on until it gets 0
        // to know that the code matched. An empty member is checked on its first read.
        if (left_ == 0) {
            if (auto checked = check_code(); !checked) return std::unexpected(std::move(checked.error()));
            return 0;
        }
        // The cap keeps the trailing authentication code from being read as data. Taking the
        // minimum in 64 bits comes before narrowing to size_t.
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(count, left_));
        auto got = source_->read(buffer, want);
        if (!got) return got;
        if (*got == 0)
            return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "Encrypted data ends early"));
        left_ -= *got;
        // Must precede apply_keystream(), which overwrites the encrypted bytes in place.
        state_.authenticate(buffer, *got);
        if (!state_.apply_keystream(buffer, *got))
            return std::unexpected(ReadError::make(ReadErrorKind::Other, "AES decryption failed"));
        return *got;
    }

private:
    std::expected<void, ReadError> check_code() {
        // The code can be read from the source just once, so after a match further reads at the
        // end return 0 without touching it.
        if (checked_) return {};
        std::array<char, zip::kAesAuthCodeSize> stored{};
        auto got = read_fully(*source_, stored.data(), stored.size());
        if (!got) return std::unexpected(std::move(got.error()));
        if (*got < stored.size())
            return std::unexpected(ReadError::make(ReadErrorKind::UnexpectedEof, "Encrypted data ends early"));
        auto code = state_.code();
        if (!code || std::memcmp(code->data(), stored.data(), stored.size()) != 0)
            return std::unexpected(ReadError::make(ReadErrorKind::InvalidData, "Invalid authentication code"));
        checked_ = true;
        return {};
    }

    std::unique_ptr<ByteReader> source_;
    std::uint64_t left_;
    bool checked_ = false;
    AesState state_;
};

}  // namespace

std::expected<std::unique_ptr<ByteReader>, ZipError> open_zipcrypto(std::unique_ptr<ByteReader> source,
                                                                    std::string_view password,
                                                                    std::uint8_t check_byte) {
    auto reader = std::make_unique<ZipCryptoReader>(std::move(source), password);
    // Leaves the source at the first byte of real data, with the keys advanced past the header.
    auto last = reader->read_header();
    if (!last) return std::unexpected(std::move(last.error()));
    if (*last != check_byte) return std::unexpected(ZipError{ZipErrorKind::InvalidPassword, "invalid password", {}, 0});
    return reader;
}

std::expected<std::unique_ptr<ByteReader>, ZipError> open_winzip_aes(std::unique_ptr<ByteReader> source,
                                                                     std::uint64_t stored_size,
                                                                     std::string_view password, std::uint8_t strength) {
    if (strength < 1 || strength > 3) return std::unexpected(ZipError::invalid("Invalid AES encryption strength"));
    const std::uint64_t salt_size = 4 + 4 * static_cast<std::uint64_t>(strength);
    // For strength 1 this is 8 + 2 + 10 = 20 bytes, for strength 3 it is 28. The check below keeps
    // the unsigned subtraction from wrapping; a size equal to the overhead is a valid empty
    // member.
    const std::uint64_t overhead = salt_size + zip::kAesVerifierSize + zip::kAesAuthCodeSize;
    if (stored_size < overhead) return std::unexpected(ZipError::invalid("Encrypted data is too short"));
    auto reader = std::make_unique<AesReader>(std::move(source), stored_size - overhead);
    if (auto started = reader->start(password, strength); !started) return std::unexpected(std::move(started.error()));
    return reader;
}

// Defaulted here, where AesState is complete, because the header only declares it and unique_ptr
// needs the full type to destroy it.
ZipAesWriter::ZipAesWriter() = default;
ZipAesWriter::~ZipAesWriter() = default;
ZipAesWriter::ZipAesWriter(ZipAesWriter&&) noexcept = default;
ZipAesWriter& ZipAesWriter::operator=(ZipAesWriter&&) noexcept = default;

std::expected<ZipAesWriter, ZipError> ZipAesWriter::start(std::string_view password,
                                                          std::span<const unsigned char, kSaltSize> salt) {
    ZipAesWriter writer;
    writer.state_ = std::make_unique<AesState>();
    auto verifier = writer.state_->start(password, salt.data(), kStrength);
    if (!verifier) return std::unexpected(std::move(verifier.error()));
    // The header becomes 16 + 2 = 18 bytes, the same layout AesReader::start() takes apart.
    writer.header_.assign(reinterpret_cast<const char*>(salt.data()), salt.size());
    writer.header_.append(reinterpret_cast<const char*>(verifier->data()), verifier->size());
    return writer;
}

bool ZipAesWriter::encrypt(char* data, std::size_t size) {
    // Encrypts first so that the code covers the encrypted bytes, the reverse of
    // AesReader::read(). After false the buffer may be partly encrypted and has not been
    // authenticated.
    if (!state_->apply_keystream(data, size)) return false;
    state_->authenticate(data, size);
    return true;
}

// Call once, after the last encrypt(); the 10 bytes returned follow the data.
std::optional<std::string> ZipAesWriter::finish() {
    auto code = state_->code();
    if (!code) return std::nullopt;
    return std::string(code->data(), code->size());
}

}  // namespace quillon::archive
