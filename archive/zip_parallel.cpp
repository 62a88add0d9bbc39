/*
 * Writes the planned members of a ZIP archive into the staging folder on TBB threads, and turns
 * failures of the ZIP reader into the errors a user sees. extract_zip_parallel splits the plan
 * into index ranges; each range reads through its own copy of the archive and hands its members
 * one by one to write_member. The workers share the progress counters, the cancel flag, the
 * skipped list and one FailureSlot, which keeps the first error and tells the others to stop. The
 * outcome is read after parallel_for has returned, when no worker is running.
 */
#include "archive/zip_parallel.h"

#include <openssl/crypto.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <thread>

#include "archive/safety.h"
#include "archive/staging.h"

namespace quillon::archive {

namespace {

// The first failure of a run; later ones are dropped.
class FailureSlot {
public:
    void offer(ArchiveError error) {
        // The flag goes up before the lock is taken, so other workers see it without waiting for
        // the mutex. They look at it between members: one that is already being written runs on.
        stop_.store(true);
        std::lock_guard lock(mutex_);
        if (!failure_) failure_ = std::move(error);
    }
    bool stopped() const { return stop_.load(); }
    std::optional<ArchiveError> take() {
        std::lock_guard lock(mutex_);
        return std::move(failure_);
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::optional<ArchiveError> failure_;
};

std::expected<std::uint64_t, ArchiveError> write_member(const ZipPlanEntry& entry, ZipArchive& archive,
                                                        const ZipRunContext& context) {
    if (context.cancel.load()) return std::unexpected(ArchiveError::cancelled());
    std::optional<std::string_view> password;
    if (entry.encrypted && context.password) password = *context.password;
    auto reader = archive.open_member(static_cast<std::size_t>(entry.index), password);
    if (!reader) return std::unexpected(zip_read_error(reader.error()));
    const bool encrypted = entry.encrypted;
    auto written =
        copy_with_guard(context.staging, entry.name, **reader, &context.progress.bytes_done, context.cancel,
                        [encrypted](const ReadError& failure) { return member_read_error(encrypted, failure); });
    if (written) {
        context.progress.items_done.fetch_add(1);
        return *written;
    }
    if (written.error().kind == ArchiveErrorKind::Io && written.error().io.kind == ErrorKind::AlreadyExists) {
        // Another worker made a file of this name between the look and the creation.
        context.skipped.add({entry.name, "another entry has the same name"});
        // A left-out member counts as done with 0 bytes, the same number an empty file gives, so
        // only the skipped list tells the two apart.
        context.progress.items_done.fetch_add(1);
        return 0;
    }
    return written;
}

}  // namespace

void sort_zip_plan(std::vector<ZipPlanEntry>& plan) {
    std::sort(plan.begin(), plan.end(), [](const ZipPlanEntry& a, const ZipPlanEntry& b) {
        if (a.size != b.size) return a.size > b.size;
        // std::sort is not stable, so the index makes the order repeatable: sizes 10, 50, 10 at
        // indexes 2, 5, 1 come out as indexes 5, 1, 2.
        return a.index < b.index;
    });
}

std::expected<std::vector<std::uint64_t>, ArchiveError> extract_zip_parallel(const std::vector<ZipPlanEntry>& plan,
                                                                             const ZipArchive& archive,
                                                                             const ZipRunContext& context) {
    std::vector<std::uint64_t> written(plan.size(), 0);
    FailureSlot failure;
    const std::thread::id caller = std::this_thread::get_id();
    const auto run_piece = [&](const tbb::blocked_range<std::size_t>& piece) {
        // OpenSSL keeps state for each thread that decrypts (its error queue among it)
        // until that thread ends; the pool's threads outlive the extraction, so theirs is
        // given back with each piece.
        struct ThreadStateRelease {
            bool pooled;
            // The calling thread takes part in parallel_for as well, but its OpenSSL state belongs
            // to the caller and is kept. `copy` is declared later and so destroyed first, before
            // the state goes.
            ~ThreadStateRelease() {
                if (pooled) OPENSSL_thread_stop();
            }
        } release{std::this_thread::get_id() != caller};
        ZipArchive copy = archive;
        for (std::size_t i = piece.begin(); i != piece.end(); ++i) {
            if (failure.stopped()) return;
            auto result = write_member(plan[i], copy, context);
            if (!result) {
                failure.offer(std::move(result.error()));
                return;
            }
            // Each index lies in one piece only, so the workers write to different elements and
            // need no lock.
            written[i] = *result;
            if (context.after_member) context.after_member(plan[i].name);
        }
    };
    const auto run_all = [&] { tbb::parallel_for(tbb::blocked_range<std::size_t>(0, plan.size()), run_piece); };
    if (context.pool_width > 0) {
        // The width counts the calling thread too, which holds one of the arena's slots.
        tbb::task_arena arena(static_cast<int>(context.pool_width));
        arena.execute(run_all);
    } else {
        run_all();
    }
    if (auto first = failure.take()) return std::unexpected(std::move(*first));
    return written;
}

ArchiveError zip_read_error(const ZipError& failure) {
    switch (failure.kind) {
        case ZipErrorKind::Io:
            return ArchiveError::from_io(failure.io);
        case ZipErrorKind::InvalidArchive:
            // The match is on the reader's wording: a message that names the end record is
            // reported as a cut-off file, other invalid archives as damaged.
            if (failure.message.find("EOCD") != std::string::npos) return ArchiveError::truncated();
            return ArchiveError::damaged(failure.text());
        case ZipErrorKind::UnsupportedArchive:
            if (failure.message == kPasswordRequiredText) return ArchiveError::needs_password();
            return ArchiveError::unsupported(failure.message);
        case ZipErrorKind::FileNotFound:
            return ArchiveError::damaged(failure.text());
        case ZipErrorKind::InvalidPassword:
            return ArchiveError::wrong_password();
        case ZipErrorKind::UnsupportedMethod:
            return ArchiveError::unsupported("zip compression method " + std::to_string(failure.method));
    }
    return ArchiveError::damaged(failure.text());
}

}  // namespace quillon::archive
