// The disassembler's records and the operations of one listing line.
#ifndef VESPIN_LISTING_H
#define VESPIN_LISTING_H

#include <cstdint>
#include <cstdio>

#include "vespin_host.h"

// Where a value of an instruction template comes from.
enum class OperandSource : std::uint8_t {
    reg,     // opcode AND 7
    byte2,   // second byte, unsigned
    byte3,   // third byte, unsigned
    rel2,    // next instruction's address + signed second byte
    rel3,    // next instruction's address + signed third byte
    addr11,  // opcode bits 7..5 as address bits 10..8, second byte as 7..0
};

// An opcode's template split when the table is built, so that rendering it
// is one block copy and three word stores. The text holds the template with
// each conversion widened to its field: the values that the opcode fixes
// (register number, top digits of an 11-bit address) are filled in, and NUL
// bytes stand where the second byte, the third byte or a relative target go.
struct MnemonicLayout {
    char text[24];                  // expanded text, NUL-padded
    std::uint8_t length;            // expanded length, line end included
    std::uint8_t second_offset;     // where each value's digits go; past the
    std::uint8_t third_offset;      // text's end when the template lacks it
    std::uint8_t target_offset;
    std::uint8_t second_pad;        // '0' - ' ' for "%2x", else 0
    std::uint8_t third_pad;
    bool target_from_third;         // rel3 rather than rel2
};

struct OpcodeEntry {
    std::uint8_t byte_count;      // 1 to 3, opcode included
    const char *template_text;    // "%d", "%02x", "%2x", "%04x" conversions
    std::uint8_t operand_count;   // 0 to 3
    OperandSource operands[3];
    MnemonicLayout layout;        // derived from the row and its opcode
};

// The running state of a listing.
struct ListingCursor {
    std::FILE *input_stream;
    std::uint16_t address_counter;  // opcode's address until the code columns advance it
    int opcode;                     // int so that it can hold EOF
    std::uint8_t second_byte;       // 20h when the instruction lacks it
    std::uint8_t third_byte;        // 20h when the instruction lacks it
    char char_column[3];
};

// Byte order of the words that the line writers store: a word's first byte
// in memory is its low byte on a little-endian machine, its high byte else.
constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// A 32-bit word whose first byte in memory is `c` and whose others are zero.
constexpr std::uint32_t first_byte_word(unsigned c) { return little_endian ? c : c << 24; }

// Two 16-bit halves joined into a 32-bit word, `first` first in memory.
constexpr std::uint32_t join_halves(std::uint32_t first, std::uint32_t second) {
    return little_endian ? first | second << 16 : first << 16 | second;
}

// Each byte value's two lower-case hexadecimal digits, as a 16-bit word
// whose bytes lie in memory in printing order.
struct HexPairs {
    std::uint16_t of[256];
};
constexpr HexPairs make_hex_pairs() {
    constexpr char digits[] = "0123456789abcdef";
    HexPairs pairs{};
    for (unsigned v = 0; v < 256; ++v) {
        unsigned high = std::uint8_t(digits[v >> 4]), low = std::uint8_t(digits[v & 15]);
        pairs.of[v] = std::uint16_t(little_endian ? high | low << 8 : high << 8 | low);
    }
    return pairs;
}
// Each source file has its own copy: a table shared as an inline variable
// draws a warning from the mingw-w64 linker under link-time optimisation.
constexpr HexPairs hex_pairs = make_hex_pairs();

// The longest listing line: 23 columns and the longest template, expanded.
constexpr int max_line_length = 64;

const OpcodeEntry &lookup_opcode(std::uint8_t opcode);

// Each writer below stores its text at `out` and returns the end of what it
// stored; the caller leaves room for max_line_length bytes at `out`, and the
// bytes between the returned end and that limit may be overwritten.
char *render_mnemonic(const OpcodeEntry &entry, const ListingCursor &cursor, char *out);
char *emit_code_columns(ListingCursor &cursor, int byte_count, char *out);
char *list_instruction(ListingCursor &cursor, char *out);

// Lists the cursor's input from its next byte to the end of the file or the
// first failed read, and hands the listing to standard output. Gives 0 at
// the end of the file, else the failed read's error number.
int list_image(ListingCursor &cursor);

// The whole run of the tool; returns its exit status.
int run_listing(int argc, char **argv);

#endif
