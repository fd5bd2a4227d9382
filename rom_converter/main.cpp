/*
 * Runs the converter on the arguments start_host() leaves, and exits with its status.
 */
#include "plovan_host.h"
#include "rom_converter.h"

int main(int argc, char **argv) {
    start_host(argc, argv);
    return run_converter(argc, argv);
}
