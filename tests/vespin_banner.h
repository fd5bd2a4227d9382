// What vespin writes before the listing, for the tests that compare it.
#ifndef TESTS_VESPIN_BANNER_H
#define TESTS_VESPIN_BANNER_H

#include <string>

// The banner and the input line with its empty line, for input `name`.
inline std::string announce(const std::string &name) {
    return "VESPIN -\tvespin-plovan project, version " VESPIN_VERSION "\r\n"
           "\tCopyright (c) 2026 The vespin and plovan authors\r\n"
           "\tMade by the vespin-plovan project, MIT License\r\n"
           "Input file: " + name + "\r\n\n";
}

#endif
