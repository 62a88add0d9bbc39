#pragma once

#include <cstdint>
#include <memory>

#include "archive/byte_reader.h"

// The stream decoders behind the decompression guard. Each reads every member, stream
// or frame of its file in turn as one stream, and words its failures as the user's
// messages expect ("corrupt deflate stream", "premature eof", ...).
namespace quillon::archive {

// gzip members, each checked by its CRC-32 and length trailer.
std::unique_ptr<ByteReader> make_gzip_decoder(std::unique_ptr<BufferedReader> source);
// One raw deflate stream (no header or trailer), as ZIP members hold it; data after its
// end is ignored.
std::unique_ptr<ByteReader> make_deflate_decoder(std::unique_ptr<BufferedReader> source);
// liblzma's threaded stream decoder over every concatenated .xz stream.
std::unique_ptr<ByteReader> make_xz_decoder(std::unique_ptr<BufferedReader> source);
// The LZMA1 data of a ZIP member: a 4-byte version and size header, the 5 bytes of
// properties, then raw LZMA data that ends after `size` bytes of output or, when
// `end_marker` says so, at its end-of-stream marker.
std::unique_ptr<ByteReader> make_zip_lzma_decoder(std::unique_ptr<BufferedReader> source, std::uint64_t size,
                                                  bool end_marker);
// Zstandard frames.
std::unique_ptr<ByteReader> make_zstd_decoder(std::unique_ptr<BufferedReader> source);
// bzip2 streams.
std::unique_ptr<ByteReader> make_bzip2_decoder(std::unique_ptr<BufferedReader> source);

}  // namespace quillon::archive
