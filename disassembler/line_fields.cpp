// A listing line read back into the fields that list_instruction wrote:
// "%04x  " and the bytes as "%02x" pairs, or spaces for a byte that the
// instruction lacks.
#include "listing.h"

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The byte whose two digits start at `text`, or -1.
int hex_pair(const char *text) {
    const int high = hex_digit(text[0]);
    const int low = hex_digit(text[1]);
    return high < 0 || low < 0 ? -1 : high << 4 | low;
}

}  // namespace

bool read_line_fields(const char *line, std::size_t length, LineFields &fields) {
    if (length < std::size_t(code_columns) || line[4] != ' ' || line[5] != ' ') return false;
    const int high = hex_pair(line);
    const int low = hex_pair(line + 2);
    const int opcode = hex_pair(line + 6);
    if (high < 0 || low < 0 || opcode < 0) return false;
    const int second = hex_pair(line + 8);
    const int third = hex_pair(line + 10);
    fields = {std::uint16_t(high << 8 | low), std::uint8_t(opcode), std::uint8_t(second < 0 ? 0 : second),
              std::uint8_t(third < 0 ? 0 : third)};
    return true;
}
