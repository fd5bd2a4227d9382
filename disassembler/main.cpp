#include "listing.h"

int main(int argc, char **argv) { return run_listing(argc, argv); }
