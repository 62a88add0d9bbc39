#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "archive/byte_reader.h"
#include "archive/zip.h"

// The two encryptions of ZIP members (AES also for writing): the traditional ZipCrypto stream cipher and WinZip
// AES (AE-1 and AE-2: keys by PBKDF2-HMAC-SHA1 with 1000 rounds, AES in counter mode with
// a little-endian counter, an HMAC-SHA1 code over the encrypted data).
namespace quillon::archive {

// Decrypts a ZipCrypto member whose encrypted data (header included) `source` reads.
// Reads the 12-byte header and checks its last byte against `check_byte`: a mismatch is
// InvalidPassword (one wrong password in 256 passes it and shows later as bad data).
std::expected<std::unique_ptr<ByteReader>, ZipError> open_zipcrypto(std::unique_ptr<ByteReader> source,
                                                                    std::string_view password, std::uint8_t check_byte);

// Decrypts a WinZip AES member of `strength` (1, 2, 3) whose whole stored data
// (`stored_size` bytes: salt, check value, encrypted data, authentication code) `source`
// reads. A check value that does not match is InvalidPassword; an authentication code
// that does not match fails the read at the end of the data.
std::expected<std::unique_ptr<ByteReader>, ZipError> open_winzip_aes(std::unique_ptr<ByteReader> source,
                                                                     std::uint64_t stored_size,
                                                                     std::string_view password, std::uint8_t strength);

class AesState;

// Encrypts one member's data as WinZip AES-256 while it is written: the header (salt
// and password check value) goes before the data, the authentication code after it.
class ZipAesWriter {
public:
    static constexpr std::uint8_t kStrength = 3;
    static constexpr std::size_t kSaltSize = 16;

    // Derives the keys from `password` and the member's fresh random `salt`.
    static std::expected<ZipAesWriter, ZipError> start(std::string_view password,
                                                       std::span<const unsigned char, kSaltSize> salt);
    ~ZipAesWriter();
    ZipAesWriter(ZipAesWriter&&) noexcept;
    ZipAesWriter& operator=(ZipAesWriter&&) noexcept;

    // The salt and the password check value.
    const std::string& header() const { return header_; }
    // Encrypts `size` bytes in place.
    bool encrypt(char* data, std::size_t size);
    // The authentication code of everything encrypted.
    std::optional<std::string> finish();

private:
    ZipAesWriter();

    std::unique_ptr<AesState> state_;
    std::string header_;
};

}  // namespace quillon::archive
