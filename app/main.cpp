#include <mimalloc.h>

#include "app/startup/entry.h"
#include "app/window/hosts/startup_host.h"

int main(int argc, char** argv) {
    // Pages freed in the allocator's segments go back to the system at once rather than
    // after a delay: the delay runs out only when the thread that owns them allocates
    // again, so a thread that goes quiet (the UI between frames, a sort worker after a
    // listing) would otherwise keep what it freed resident.
    mi_option_set(mi_option_decommit_delay, 0);
    quillon::app::startup::quillon_main(argc, argv, quillon::app::window::hosts::startup_host());
}
