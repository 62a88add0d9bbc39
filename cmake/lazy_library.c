// The first call of a function of a library linked through quillon_lazy_library() comes
// here from the stand-ins cmake/lazy_library.py writes: the library is opened (once, by
// whichever thread gets here first) and the function looked up, and its slot then sends
// every later call straight to it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

// Laid out by the generated assembly.
struct quillon_lazy_library {
    const char* soname;
    const char* names;
    const uint32_t* offsets;
    void** slots;
    uint64_t count;
    void** handle;
};

static pthread_mutex_t quillon_lazy_open_lock = PTHREAD_MUTEX_INITIALIZER;

// The library is part of the program as much as one the loader maps at start: without it
// the call cannot be made, so the program stops, saying which library and why, as the
// loader would have at start.
__attribute__((noreturn, cold)) static void quillon_lazy_fail(const struct quillon_lazy_library* library,
                                                              const char* what, const char* detail) {
    fprintf(stderr, "%s: %s %s (%s). Reinstalling the program brings back the libraries it needs.\n",
            program_invocation_short_name, library->soname, what, detail ? detail : "no reason given");
    fflush(stderr);
    abort();
}

__attribute__((visibility("hidden"))) void* quillon_lazy_resolve(struct quillon_lazy_library* library,
                                                                 uint32_t index) {
    void* handle = __atomic_load_n(library->handle, __ATOMIC_ACQUIRE);
    if (handle == NULL) {
        pthread_mutex_lock(&quillon_lazy_open_lock);
        handle = *library->handle;
        if (handle == NULL) {
            // Bound now and made global, as the loader links a library named at start.
            handle = dlopen(library->soname, RTLD_NOW | RTLD_GLOBAL);
            if (handle == NULL) quillon_lazy_fail(library, "could not be loaded", dlerror());
            __atomic_store_n(library->handle, handle, __ATOMIC_RELEASE);
        }
        pthread_mutex_unlock(&quillon_lazy_open_lock);
    }
    if (index >= library->count) quillon_lazy_fail(library, "was called through a slot it does not have", NULL);
    const char* name = library->names + library->offsets[index];
    dlerror();
    void* function = dlsym(handle, name);
    if (function == NULL) quillon_lazy_fail(library, "does not have a function the program calls", name);
    // Threads that race here store the same address.
    __atomic_store_n(&library->slots[index], function, __ATOMIC_RELEASE);
    return function;
}
