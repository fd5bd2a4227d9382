// The texts that plovan writes, as the end-to-end tests expect them.
#ifndef TESTS_PLOVAN_MESSAGES_H
#define TESTS_PLOVAN_MESSAGES_H

#include <string>

#include "rom_converter.h"

namespace {

const std::string usage_text =
    "PLOVAN filename romsize [/c /k /h /s /a /t]\n"
    "    Do not put an extension on filename, assumes .exe\n"
    "    Romsize is in kilobytes: eg. 8, 12.5, 16, etc\n"
    "    /c puts checksum in end of rom image\n"
    "    /h makes .hex instead of .rom file\n"
    "    /s puts rom size / 512 in 3rd byte of image\n"
    "    /a make image same size as input file (ignore romsize)\n"
    "    /t trim rom image to last 99h, 0aah sequence in file\n";
const std::string no_input = "Cannot open input\n";
const std::string bad_size = "ROM size must be between .5K and 32K\n";
const std::string no_header = "Cannot read exe header of input file\n";
const std::string relocatable = "Exe header indicates relocatable items in file\n";
const std::string no_load_image = "Error reading input\n";
const std::string no_marker = "Signature not found in PLOVAN trim\n";
const std::string trim_warning = "Warning: PLOVAN is trimming data that is not 00, FF, or 90 hex\n";
const std::string no_rom_file = "Cannot open binary output file\n";
const std::string rom_write_failed = "Error writing binary output file\n";
const std::string no_hex_file = "Cannot open hex output file\n";
const std::string rom_file_held = "Cannot open binary output file: another program holds it\n";
const std::string hex_file_held = "Cannot open hex output file: another program holds it\n";
const std::string rom_file_is_input = "Cannot open binary output file: it is the input file\n";
const std::string hex_file_is_input = "Cannot open hex output file: it is the input file\n";
// The limit comes from max_base_name_length, so this text follows a change of it. It counts bytes,
// not characters, and a name of just that length is still tried.
const std::string name_too_long =
    "Base name is longer than " + std::to_string(max_base_name_length) + " bytes\n";

// All of the above.
const std::string *const every_message[] = {
    &usage_text,    &name_too_long, &no_input,     &bad_size,         &no_header,   &relocatable,
    &no_load_image, &trim_warning,  &no_marker,    &no_rom_file,      &no_hex_file, &rom_file_held,
    &hex_file_held, &rom_file_is_input, &hex_file_is_input, &rom_write_failed,
};


}  // namespace

#endif
