#include "core/sys/memory.h"

#include <dlfcn.h>
#include <malloc.h>
#include <mimalloc.h>

namespace quillon {

namespace {

using Collect = void (*)(bool force);
using OptionGet = long (*)(mi_option_t option);
using OptionSet = void (*)(mi_option_t option, long value);

// The allocator's own delay before it gives freed pages back, which the program sets to 0.
constexpr long kDefaultDecommitDelayMs = 25;

// The program links mimalloc ahead of the C library; libraries and tests may run on the
// C library's allocator alone. Looked up once, so that neither has to link the other.
Collect mimalloc_collect() {
    static const Collect collect = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "mi_collect"));
    return collect;
}

OptionGet mimalloc_option_get() {
    static const OptionGet get = reinterpret_cast<OptionGet>(dlsym(RTLD_DEFAULT, "mi_option_get"));
    return get;
}

OptionSet mimalloc_option_set() {
    static const OptionSet set = reinterpret_cast<OptionSet>(dlsym(RTLD_DEFAULT, "mi_option_set"));
    return set;
}

}  // namespace

ReuseFreedPagesBriefly::ReuseFreedPagesBriefly() {
    const OptionGet get = mimalloc_option_get();
    const OptionSet set = mimalloc_option_set();
    if (!get || !set) return;
    delay_before_ = get(mi_option_decommit_delay);
    if (delay_before_ < kDefaultDecommitDelayMs) set(mi_option_decommit_delay, kDefaultDecommitDelayMs);
}

ReuseFreedPagesBriefly::~ReuseFreedPagesBriefly() {
    if (delay_before_ >= 0) mimalloc_option_set()(mi_option_decommit_delay, delay_before_);
}

void release_free_memory() {
    if (const Collect collect = mimalloc_collect()) {
        collect(true);
        return;
    }
    malloc_trim(0);
}

}  // namespace quillon
