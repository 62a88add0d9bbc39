#include <cstdio>

#include "core/sys/thread.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    quillon::set_current_thread_name("main");
    std::printf("Quillon %s: the window is not built yet.\n", QUILLON_VERSION);
    return 0;
}
