/*
 * Turns plain data into a ZipSpec, packed by zlib, liblzma or zstd as the method asks, and joins a
 * list of them into the bytes of one archive. A test can change fields of the spec between
 * zip_file and build_zip, which writes them as they stand and does not check them against the
 * data. sample_data supplies repeatable content to pack.
 */
#pragma once

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "archive/zip.h"

// ZIP archives written byte by byte in the tests, so that every field can be wrong on
// purpose: a member's stored data, its declared sizes and CRC, its method, flags, mode and
// name; the end record may be left out.
namespace quillon::archive::testing {

inline std::uint32_t crc_of(std::string_view data) {
    return static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

inline std::string raw_deflate(std::string_view data) {
    z_stream stream{};
    // Negative window bits give raw deflate without the zlib header and trailer, which is the form
    // ZIP stores.
    EXPECT_EQ(::deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound needs the initialised stream. With this much room a single call with Z_FINISH
    // reaches Z_STREAM_END.
    std::string out(::deflateBound(&stream, static_cast<uLong>(data.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(::deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    ::deflateEnd(&stream);
    return out;
}

inline std::string xz_compress(std::string_view data) {
    // Leaves room for data that does not compress and, through the constant, for the headers
    // around empty data. The encoder moves pos from 0 to the size written.
    std::string out(data.size() + data.size() / 2 + 4096, '\0');
    std::size_t pos = 0;
    EXPECT_EQ(
        ::lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                  data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &pos, out.size()),
        LZMA_OK);
    out.resize(pos);
    return out;
}

inline std::string zstd_compress(std::string_view data) {
    std::string out(::ZSTD_compressBound(data.size()), '\0');
    const std::size_t size = ::ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3);
    EXPECT_FALSE(::ZSTD_isError(size));
    out.resize(size);
    return out;
}

// The compressed size is no field of its own, as build_zip takes it from stored. crc and size
// describe the data before compression.
struct ZipSpec {
    std::string name;
    std::string stored;  // the member's data as it lies in the archive
    std::uint16_t method = zip::kMethodStored;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;  // declared uncompressed size
    std::uint16_t flags = 0;
    std::uint16_t version_made_by = 0x031E;  // Unix, 3.0
    std::uint32_t external = 0100644u << 16;
    std::uint16_t dos_time = 0x6000;  // 12:00:00
    // Years since 1980 start at bit 9, the month at bit 5 and the day at bit 0: 44 << 9 | 1 << 5 |
    // 1 is 0x5821.
    std::uint16_t dos_date = 0x5821;  // 2024-01-01
};

// A member whose data is `data`, stored or deflated.
inline ZipSpec zip_file(std::string name, std::string_view data, std::uint16_t method = zip::kMethodDeflate) {
    ZipSpec spec;
    spec.name = std::move(name);
    spec.method = method;
    switch (method) {
        case zip::kMethodDeflate:
            spec.stored = raw_deflate(data);
            break;
        case zip::kMethodXz:
            spec.stored = xz_compress(data);
            break;
        case zip::kMethodZstd:
            spec.stored = zstd_compress(data);
            break;
        // A method without an encoder here keeps the plain bytes under its own number.
        default:
            spec.stored = std::string(data);
            break;
    }
    spec.crc = crc_of(data);
    spec.size = data.size();
    return spec;
}

inline ZipSpec zip_folder(std::string name, std::uint32_t external = 040755u << 16) {
    ZipSpec spec;
    // The name is written as given, so the caller adds the closing slash that marks a folder. The
    // data stays empty, for which the default crc and size of 0 are right.
    spec.name = std::move(name);
    spec.external = external;
    return spec;
}

inline ZipSpec zip_symlink(std::string name, std::string_view target) {
    ZipSpec spec = zip_file(std::move(name), target, zip::kMethodStored);
    spec.external = 0120777u << 16;
    return spec;
}

namespace detail {

inline void put16(std::string& out, std::uint64_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

// The low half goes first, so the bytes come out little-endian: 0x12345678 gives 78 56 34 12.
// Higher bits are cut off.
inline void put32(std::string& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

inline void put64(std::string& out, std::uint64_t value) {
    put32(out, value & 0xFFFFFFFF);
    put32(out, value >> 32);
}

}  // namespace detail

// The archive of `members`; sizes that do not fit 32 bits get a ZIP64 extra field and the
// archive a ZIP64 end record. Without `with_end` the end records are left out.
inline std::string build_zip(const std::vector<ZipSpec>& members, bool with_end = true) {
    using detail::put16;
    using detail::put32;
    using detail::put64;
    std::string out;
    // Start of each local header, which the directory entry with the same index points back to.
    std::vector<std::uint64_t> offsets;
    for (const auto& m : members) {
        offsets.push_back(out.size());
        put32(out, zip::kLocalHeaderSignature);
        put16(out, 45);
        put16(out, m.flags);
        put16(out, m.method);
        put16(out, m.dos_time);
        put16(out, m.dos_date);
        put32(out, m.crc);
        put32(out, m.stored.size());
        put32(out, std::min<std::uint64_t>(m.size, 0xFFFFFFFF));
        put16(out, m.name.size());
        put16(out, 0);
        out += m.name;
        out += m.stored;
    }
    const std::uint64_t directory_offset = out.size();
    bool zip64 = false;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const auto& m = members[i];
        // The comparison includes 0xFFFFFFFF because that value is itself the marker for a size
        // kept in the extra field.
        const bool big = m.size >= 0xFFFFFFFF;
        zip64 = zip64 || big;
        put32(out, zip::kCentralHeaderSignature);
        put16(out, m.version_made_by);
        put16(out, 45);
        put16(out, m.flags);
        put16(out, m.method);
        put16(out, m.dos_time);
        put16(out, m.dos_date);
        put32(out, m.crc);
        put32(out, m.stored.size());
        put32(out, big ? 0xFFFFFFFF : m.size);
        put16(out, m.name.size());
        // 2 bytes of id, 2 of length and 8 of size, as written after the name below.
        put16(out, big ? 12 : 0);
        put16(out, 0);
        put16(out, 0);
        put16(out, 0);
        put32(out, m.external);
        put32(out, offsets[i]);
        out += m.name;
        if (big) {
            put16(out, zip::kZip64ExtraId);
            put16(out, 8);
            put64(out, m.size);
        }
    }
    // Taken before the end records are appended, as they are not part of the directory.
    const std::uint64_t directory_size = out.size() - directory_offset;
    if (!with_end) return out;
    if (zip64) {
        const std::uint64_t record_offset = out.size();
        put32(out, zip::kZip64EndSignature);
        // The size stated here leaves out the signature (4 bytes) and this field itself (8).
        put64(out, zip::kZip64EndSize - 12);
        put16(out, 45);
        put16(out, 45);
        put32(out, 0);
        put32(out, 0);
        put64(out, members.size());
        put64(out, members.size());
        put64(out, directory_size);
        put64(out, directory_offset);
        put32(out, zip::kZip64LocatorSignature);
        put32(out, 0);
        // The locator has a fixed size and lies right before the end record, so a reader coming
        // from the end finds it and, by this offset, the ZIP64 record.
        put64(out, record_offset);
        put32(out, 1);
    }
    put32(out, zip::kEndSignature);
    put16(out, 0);
    put16(out, 0);
    put16(out, members.size());
    put16(out, members.size());
    put32(out, directory_size);
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

// Bytes of text that compress well but not trivially, with repeats further apart than
// deflate's 32 KiB window.
inline std::string sample_data(std::size_t size, unsigned seed = 1) {
    std::string block;
    // Unsigned arithmetic wraps, so a seed gives the same text on each run; seed 0 simply starts
    // from 1.
    std::uint32_t state = seed * 2654435761u + 1;
    while (block.size() < 40'000) {
        state = state * 1103515245u + 12345u;
        block += "line " + std::to_string(state % 977) + " of the sample text\n";
    }
    std::string out;
    while (out.size() < size) out += block;
    out.resize(size);
    // One byte in 4,099 becomes a letter, which breaks up the copies of the block: index 0 gets A,
    // 4,099 gets B, and after Z the letters start again.
    for (std::size_t i = 0; i < out.size(); i += 4099) out[i] = static_cast<char>('A' + (i / 4099) % 26);
    return out;
}

}  // namespace quillon::archive::testing
