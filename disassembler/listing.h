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

// A row as the instruction set's manual reads: length, template and where each of
// the template's values comes from, in the template's order.
struct OpcodeEntry {
    std::uint8_t byte_count;      // 1 to 3, opcode included
    const char *template_text;    // "%d", "%02x", "%2x", "%04x" conversions
    std::uint8_t operand_count;   // 0 to 3
    OperandSource operands[3];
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

// Each byte value's two lower-case hexadecimal digits in printing order;
// `pad` stands for the first digit of a value below 10h.
struct HexPairs {
    char of[256][2];
};
constexpr HexPairs make_hex_pairs(char pad) {
    constexpr char digits[] = "0123456789abcdef";
    HexPairs pairs{};
    for (unsigned v = 0; v < 256; ++v) {
        pairs.of[v][0] = v < 16 ? pad : digits[v >> 4];
        pairs.of[v][1] = digits[v & 15];
    }
    return pairs;
}
// Each source file has its own copy: a table shared as an inline variable
// draws a warning from the mingw-w64 linker under link-time optimisation.
constexpr HexPairs hex_pairs = make_hex_pairs('0');

// Columns 1 to 23 of a line: address, bytes, characters and padding.
constexpr int code_columns = 23;
// What render_mnemonic stores at `out`: the whole of a fixed-size layout,
// past the end of all but the longest instruction texts.
constexpr int mnemonic_store_size = 24;
// The room that list_instruction stores in for one line, more than the
// line itself, whose longest is 41 bytes (42 with CR LF).
constexpr int line_store_size = code_columns + mnemonic_store_size;

const OpcodeEntry &lookup_opcode(std::uint8_t opcode);

// What an instruction's operands say about the 8051's address spaces, for
// a reader of the listing (the browser edition's links and names).
enum class OperandRole : std::uint8_t {
    code_address,    // a jump's or call's target
    direct_address,  // internal RAM or a special function register, "[xx]"
    bit_address,     // a bit, "!xx"
};
struct OperandFact {
    OperandRole role;
    std::uint8_t text_offset;  // where its digits start in the instruction text
    std::uint8_t text_length;  // 2 or 4 digits
    std::uint16_t address;
};
struct InstructionFacts {
    std::uint8_t byte_count;
    std::uint8_t operand_count;
    OperandFact operands[3];  // in the order of the text
};

// The facts of the instruction `opcode` at `address` with the second and
// third bytes given (any value for a byte that it lacks), taken from its
// row of the table as render_mnemonic renders it: the text at each
// operand's offset is its address in hexadecimal.
InstructionFacts instruction_facts(std::uint16_t address, std::uint8_t opcode, std::uint8_t second,
                                   std::uint8_t third);

// Each writer below stores its text at `out` and returns the end of the
// text; the bytes after it, up to the writer's store size, may be
// overwritten. render_mnemonic stores mnemonic_store_size bytes for the
// cursor's opcode, emit_code_columns 18 for columns 6 to 23 and
// list_instruction line_store_size for a whole line.
char *render_mnemonic(const ListingCursor &cursor, char *out);
char *emit_code_columns(ListingCursor &cursor, int byte_count, char *out);
char *list_instruction(ListingCursor &cursor, char *out);

// Lists the cursor's input from its next byte to the end of the file or the
// first failed read, and hands the listing to standard output. Gives 0 at
// the end of the file, else the failed read's error number.
int list_image(ListingCursor &cursor);

// The whole run of the tool; returns its exit status.
int run_listing(int argc, char **argv);

#endif
