/*
 * Prepares the host first, then makes the listing's result the exit status.
 */
#include "listing.h"

int main(int argc, char **argv) {
    start_host(argc, argv);
    return run_listing(argc, argv);
}
