/*
 * Builds the archive errors, turns them into sentences for the user, and converts low-level read
 * failures into them. The factories start from a default error and fill in only what their kind
 * uses, and message() later picks the sentence and its values by that kind. Text from paths and
 * archives is stored as raw bytes and made valid UTF-8 only when the sentence is built.
 */
#include "archive/error.h"

#include <fmt/core.h>

#include <utility>

#include "core/utf8.h"

namespace quillon::archive {

namespace {

// The other fields keep their defaults. Equality compares all fields, so a stray value in an
// unused one would make two errors of the same kind differ.
ArchiveError of_kind(ArchiveErrorKind kind) {
    ArchiveError error;
    error.kind = kind;
    return error;
}

ArchiveError with_subject(ArchiveErrorKind kind, std::string subject) {
    ArchiveError error = of_kind(kind);
    error.subject = std::move(subject);
    return error;
}

}  // namespace

ArchiveError ArchiveError::needs_password() {
    return of_kind(ArchiveErrorKind::NeedsPassword);
}

ArchiveError ArchiveError::wrong_password() {
    return of_kind(ArchiveErrorKind::WrongPassword);
}

ArchiveError ArchiveError::not_an_archive() {
    return of_kind(ArchiveErrorKind::NotAnArchive);
}

ArchiveError ArchiveError::unsupported(std::string what) {
    return with_subject(ArchiveErrorKind::Unsupported, std::move(what));
}

// Keeps the path's own bytes, so nothing is lost if the name isn't valid UTF-8.
ArchiveError ArchiveError::cant_write(const std::filesystem::path& folder) {
    return with_subject(ArchiveErrorKind::CantWrite, folder.native());
}

ArchiveError ArchiveError::no_space(std::uint64_t needed, std::uint64_t available) {
    ArchiveError error = of_kind(ArchiveErrorKind::NoSpace);
    error.needed = needed;
    error.available = available;
    return error;
}

ArchiveError ArchiveError::suspicious_ratio(std::uint64_t factor) {
    ArchiveError error = of_kind(ArchiveErrorKind::SuspiciousRatio);
    error.factor = factor;
    return error;
}

ArchiveError ArchiveError::outside_destination(std::string name) {
    return with_subject(ArchiveErrorKind::OutsideDestination, std::move(name));
}

ArchiveError ArchiveError::cancelled() {
    return of_kind(ArchiveErrorKind::Cancelled);
}

// The system's description travels inside the error and is what message() returns, with no words
// added.
ArchiveError ArchiveError::from_io(SystemError error) {
    ArchiveError result = of_kind(ArchiveErrorKind::Io);
    result.io = std::move(error);
    return result;
}

ArchiveError ArchiveError::damaged(std::string reason) {
    return with_subject(ArchiveErrorKind::Damaged, std::move(reason));
}

// Without an argument there is nothing recovered, which is how archive_error_from_io uses it; a
// caller that kept files passes their folder and count.
ArchiveError ArchiveError::truncated(std::optional<RecoveredItems> recovered) {
    ArchiveError error = of_kind(ArchiveErrorKind::Truncated);
    error.recovered = std::move(recovered);
    return error;
}

// The recovered items of a Truncated error don't appear in the sentence, so a caller that wants to
// offer them must read the field itself.
std::string ArchiveError::message() const {
    switch (kind) {
        case ArchiveErrorKind::NeedsPassword:
            return "This archive needs a password";
        case ArchiveErrorKind::WrongPassword:
            return "The password is wrong";
        case ArchiveErrorKind::NotAnArchive:
            return "This isn't a valid archive";
        case ArchiveErrorKind::Unsupported:
            return "Not supported: " + lossy_utf8(subject);
        case ArchiveErrorKind::CantWrite:
            return "Can't write in " + lossy_utf8(subject);
        case ArchiveErrorKind::NoSpace:
            return fmt::format("Not enough space: needs {} bytes, {} bytes free", needed, available);
        case ArchiveErrorKind::SuspiciousRatio:
            return fmt::format("This archive expands {} times its size, which is suspicious", factor);
        case ArchiveErrorKind::OutsideDestination:
            return "The archive tries to write outside the destination: " + lossy_utf8(subject);
        case ArchiveErrorKind::Cancelled:
            return "Cancelled";
        case ArchiveErrorKind::Io:
            return io.text;
        case ArchiveErrorKind::Damaged:
            return "The archive is damaged: " + lossy_utf8(subject);
        case ArchiveErrorKind::Truncated:
            return "The archive ends early. It's probably an unfinished download";
    }
    // Reached only with a kind outside the enum, since the cases above all return.
    return {};
}

// Takes the number as an argument, so the caller has to read errno before another call can change
// it.
ReadError ReadError::system(int error_number) {
    const auto error = SystemError::from_errno(error_number);
    return {ReadErrorKind::System, error.text, error_number};
}

// Read failures have more kinds than the user needs to tell apart. The os_error number is dropped
// here; only the text goes on.
ArchiveError archive_error_from_io(const ReadError& failure) {
    if (failure.kind == ReadErrorKind::UnexpectedEof) return ArchiveError::truncated();
    // The tar reader's words for an archive that stops short.
    if (failure.kind == ReadErrorKind::Other &&
        (failure.text == "failed to read entire block" || failure.text == "failed to read extension" ||
         failure.text == "unexpected EOF during skip"))
        return ArchiveError::truncated();
    // The comparisons above are exact, so a reworded tar reader text would end up here and report
    // a cut-off archive as damaged.
    return ArchiveError::damaged(failure.text);
}

}  // namespace quillon::archive
