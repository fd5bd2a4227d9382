// What vespin writes before the listing, for the tests that compare it.
#ifndef TESTS_VESPIN_BANNER_H
#define TESTS_VESPIN_BANNER_H

#include <string>

// The banner and the input line with its empty line, for input `name`.
inline std::string announce(const std::string &name) {
    return "VESPIN -\t8051 (MCS-51) disassembler, version " VESPIN_VERSION "\r\n"
           "\tLists a raw program memory image from address 0000\r\n"
           "\tOne line per instruction: address, bytes, characters, text\r\n"
           "Input file: " + name + "\r\n\n";
}

#endif
