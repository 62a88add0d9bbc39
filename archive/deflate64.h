#pragma once

#include <memory>

#include "archive/byte_reader.h"

// Deflate64 ("enhanced deflate", ZIP method 9), which zlib does not read: deflate with a
// 64 KiB window, lengths up to 65,538 and two more distance codes.
namespace quillon::archive {

// One raw Deflate64 stream; data after its last block is ignored. Fails with
// "corrupt deflate64 stream" on bad data and "incomplete deflate64 stream" when the
// source ends inside it.
std::unique_ptr<ByteReader> make_deflate64_decoder(std::unique_ptr<BufferedReader> source);

}  // namespace quillon::archive
