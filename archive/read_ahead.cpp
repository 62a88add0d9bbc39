/*
 * Decodes a source ahead of its consumer by passing block indices between two queues. run takes an
 * index from free_, fills that block without the lock and appends it to ready_; next takes the
 * front of ready_, keeps it in held_ while the caller uses the bytes, and returns it to free_ on
 * the following call. An index has one holder at a time, so only the queues need mutex_, not the
 * bytes.
 */
#include "archive/read_ahead.h"

#include "core/sys/thread.h"

namespace quillon::archive {

ReadAhead::ReadAhead(ByteReader& source) : source_(source), blocks_(kBlocks) {
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        blocks_[i].bytes.reset(new char[kBlockBytes]);
        free_.push_back(i);
    }
    // Started last, since run uses the blocks and free_ at once. If it fails, thread_ stays
    // unjoinable, which next takes as the sign to read by itself.
    auto thread = try_spawn_named_thread("archive-read", [this] { run(); });
    if (thread) thread_ = std::move(*thread);
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ReadAhead::fill(Block& block) {
    block.size = 0;
    block.failure.reset();
    while (block.size < kBlockBytes) {
        auto got = source_.read(block.bytes.get() + block.size, kBlockBytes - block.size);
        if (!got) {
            if (got.error().kind == ReadErrorKind::Interrupted) continue;
            // The bytes before the failure go out first, in this block.
            block.failure = std::move(got.error());
            return;
        }
        if (*got == 0) return;
        block.size += *got;
    }
}

void ReadAhead::run() {
    while (true) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !free_.empty(); });
            if (stopping_) return;
            index = free_.front();
            free_.pop_front();
        }
        Block& block = blocks_[index];
        fill(block);
        // A source of exactly 2 MiB gives two full blocks and then an empty one, so the consumer
        // always gets a short block as the end mark.
        const bool last = block.size < kBlockBytes;
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(index);
        }
        changed_.notify_all();
        if (last) return;
    }
}

std::expected<std::string_view, ReadError> ReadAhead::next() {
    if (pending_failure_) {
        finished_ = true;
        ReadError failure = std::move(*pending_failure_);
        pending_failure_.reset();
        return std::unexpected(std::move(failure));
    }
    // The reader has ended by now, so waiting on ready_ again would never return.
    if (finished_) return std::string_view{};
    Block* block = nullptr;
    if (thread_.joinable()) {
        std::unique_lock lock(mutex_);
        if (held_) {
            free_.push_back(*held_);
            held_.reset();
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return !ready_.empty(); });
        held_ = ready_.front();
        ready_.pop_front();
        block = &blocks_[*held_];
    } else {
        // No reader thread: the first block is the consumer's own buffer.
        block = &blocks_.front();
        fill(*block);
    }
    // A failure comes after the bytes read before it.
    if (block->failure) pending_failure_ = std::move(block->failure);
    if (block->size == 0) {
        // Recurses once at most, as the call takes the pending failure at its top.
        if (pending_failure_) return next();
        finished_ = true;
        return std::string_view{};
    }
    // A short block is the last one.
    if (block->size < kBlockBytes && !pending_failure_) finished_ = true;
    return std::string_view(block->bytes.get(), block->size);
}

}  // namespace quillon::archive
