#include "app/startup/entry.h"

int main(int argc, char** argv) {
    quillon::app::startup::quillon_main(argc, argv);
}
