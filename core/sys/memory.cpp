#include "core/sys/memory.h"

#include <dlfcn.h>
#include <malloc.h>

namespace quillon {

namespace {

using Collect = void (*)(bool force);

// The program links mimalloc ahead of the C library; libraries and tests may run on the
// C library's allocator alone. Looked up once, so that neither has to link the other.
Collect mimalloc_collect() {
    static const Collect collect = reinterpret_cast<Collect>(dlsym(RTLD_DEFAULT, "mi_collect"));
    return collect;
}

}  // namespace

void release_free_memory() {
    if (const Collect collect = mimalloc_collect()) {
        collect(true);
        return;
    }
    malloc_trim(0);
}

}  // namespace quillon
