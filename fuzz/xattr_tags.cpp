// Tag values other programs wrote into "user.xdg.tags": the bytes reach the reader
// through its attribute calls, as the file system would give them.
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_input.h"
#include "linux/tags.h"

namespace {

// The call table holds plain functions with no context argument, so the current input reaches
// get_stored through this view. It borrows the run's data and is set anew at the start of each
// run.
std::string_view stored;

// Follows getxattr: size 0 asks for the length, a buffer that is too small fails with ERANGE, and
// otherwise the length copied is returned without a terminating NUL.
ssize_t get_stored(const char*, const char*, void* value, size_t size) {
    if (size == 0) return static_cast<ssize_t>(stored.size());
    if (size < stored.size()) {
        errno = ERANGE;
        return -1;
    }
    std::memcpy(value, stored.data(), stored.size());
    return static_cast<ssize_t>(stored.size());
}

int refuse_set(const char*, const char*, const void*, size_t, int) {
    errno = ENOTSUP;
    return -1;
}

int refuse_remove(const char*, const char*) {
    errno = ENOTSUP;
    return -1;
}

const quillon_linux::XattrCalls calls{get_stored, refuse_set, refuse_remove};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    stored = std::string_view(reinterpret_cast<const char*>(data), size);
    // The path matters to no call in the table: get_stored ignores it and answers from stored.
    const auto tags = quillon_linux::read_tags("/nowhere/item", calls);
    if (tags)
        for (const auto& tag : *tags) {
            QUILLON_FUZZ_CHECK(!tag.name.empty());
            QUILLON_FUZZ_CHECK(tag.name.find(',') == std::string::npos);
        }
    return 0;
}
