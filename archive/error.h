#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/sys/system_error.h"

// The one error of the archive subsystem, whose text is a sentence shown to the user as
// the reason of the window's own messages, and the read failures that travel up through
// a decoder chain before they become one.
namespace quillon::archive {

enum class ArchiveErrorKind : std::uint8_t {
    NeedsPassword,
    WrongPassword,
    NotAnArchive,
    Unsupported,
    CantWrite,
    NoSpace,
    SuspiciousRatio,
    OutsideDestination,
    Cancelled,
    Io,
    Damaged,
    Truncated,
};

// What came out whole of an archive that ends early: the staging folder that holds it
// and the number of items in it.
struct RecoveredItems {
    std::filesystem::path staging;
    std::uint64_t items = 0;

    bool operator==(const RecoveredItems&) const = default;
};

// A failed archive operation. Only the fields of its kind are meaningful.
struct ArchiveError {
    ArchiveErrorKind kind = ArchiveErrorKind::Damaged;
    // Unsupported and Damaged: the reason; CantWrite: the folder; OutsideDestination: the
    // path or the entry's name as stored (bytes, shown with invalid UTF-8 replaced).
    std::string subject;
    std::uint64_t needed = 0;                 // NoSpace
    std::uint64_t available = 0;              // NoSpace
    std::uint64_t factor = 0;                 // SuspiciousRatio
    SystemError io;                           // Io
    std::optional<RecoveredItems> recovered;  // Truncated

    static ArchiveError needs_password();
    static ArchiveError wrong_password();
    static ArchiveError not_an_archive();
    static ArchiveError unsupported(std::string what);
    static ArchiveError cant_write(const std::filesystem::path& folder);
    static ArchiveError no_space(std::uint64_t needed, std::uint64_t available);
    static ArchiveError suspicious_ratio(std::uint64_t factor);
    static ArchiveError outside_destination(std::string name);
    static ArchiveError cancelled();
    static ArchiveError from_io(SystemError error);
    static ArchiveError damaged(std::string reason);
    static ArchiveError truncated(std::optional<RecoveredItems> recovered = std::nullopt);

    // The sentence shown to the user ("This archive needs a password").
    std::string message() const;

    bool operator==(const ArchiveError&) const = default;
};

// How a read through a decoder chain failed, as the chain's layers tell it.
enum class ReadErrorKind : std::uint8_t {
    Other,
    UnexpectedEof,  // the data ends inside something that must be complete
    InvalidInput,
    InvalidData,
    Interrupted,  // a signal cut the read short; the reader may simply read again
    System,       // an operating-system error (`os_error`)
};

// One read failure with its text ("corrupt deflate stream", "suspicious compression
// ratio", or the system's own description).
struct ReadError {
    ReadErrorKind kind = ReadErrorKind::Other;
    std::string text;
    int os_error = 0;

    static ReadError system(int error_number);
    static ReadError make(ReadErrorKind kind, std::string text) { return {kind, std::move(text), 0}; }

    bool operator==(const ReadError&) const = default;
};

// The error the user sees for a failed read from an archive: data that ends early is
// Truncated (without recovered items), anything else Damaged with the failure's text.
ArchiveError archive_error_from_io(const ReadError& failure);

}  // namespace quillon::archive
