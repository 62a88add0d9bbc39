#pragma once

#include <memory>

#include "archive/byte_reader.h"

// The stream decoders behind the decompression guard. Each reads every member, stream
// or frame of its file in turn as one stream, and words its failures as the user's
// messages expect ("corrupt deflate stream", "premature eof", ...).
namespace quillon::archive {

// gzip members, each checked by its CRC-32 and length trailer.
std::unique_ptr<ByteReader> make_gzip_decoder(std::unique_ptr<BufferedReader> source);
// liblzma's threaded stream decoder over every concatenated .xz stream.
std::unique_ptr<ByteReader> make_xz_decoder(std::unique_ptr<BufferedReader> source);
// Zstandard frames.
std::unique_ptr<ByteReader> make_zstd_decoder(std::unique_ptr<BufferedReader> source);
// bzip2 streams.
std::unique_ptr<ByteReader> make_bzip2_decoder(std::unique_ptr<BufferedReader> source);

}  // namespace quillon::archive
