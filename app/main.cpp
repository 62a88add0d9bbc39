#include "app/startup/entry.h"

int main(int argc, char** argv) {
    quillon::app::quillon_main(argc, argv);
}
