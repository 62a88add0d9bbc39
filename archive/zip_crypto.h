#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string_view>

#include "archive/byte_reader.h"
#include "archive/zip.h"

// The two encryptions of ZIP members: the traditional ZipCrypto stream cipher and WinZip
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

}  // namespace quillon::archive
