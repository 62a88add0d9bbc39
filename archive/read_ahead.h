#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "archive/byte_reader.h"

// Decoding a compressed archive and writing its members out take about as long as each
// other; a reader thread that decodes a few blocks ahead lets the two overlap.
namespace quillon::archive {

// Reads `source` on a thread of its own into a few blocks, handed to the one consumer in
// order. The source's failure comes after every block read before it. When no thread can
// be had, the consumer reads the source itself.
class ReadAhead {
public:
    static constexpr std::size_t kBlockBytes = 1024 * 1024;
    // Enough slack that a busy machine's scheduling delays do not stall either side.
    static constexpr std::size_t kBlocks = 8;

    explicit ReadAhead(ByteReader& source);
    // Stops the reader thread (after the read it is in) and waits for it.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The next bytes of the source, valid until the next call; empty at its end.
    std::expected<std::string_view, ReadError> next();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size = 0;
        std::optional<ReadError> failure;
    };

    // Reads one block's worth (less only at the end or before a failure).
    void fill(Block& block);
    void run();

    ByteReader& source_;
    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_;     // blocks the reader may fill
    std::deque<std::size_t> ready_;    // filled blocks, in order
    std::optional<std::size_t> held_;  // the block the consumer has
    bool stopping_ = false;
    // The consumer's side alone.
    bool finished_ = false;                     // the end or a failure has been handed out
    std::optional<ReadError> pending_failure_;  // comes after the bytes read before it
    std::thread thread_;
};

}  // namespace quillon::archive
