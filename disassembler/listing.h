// The disassembler's records and the operations of one listing line.
#ifndef VESPIN_LISTING_H
#define VESPIN_LISTING_H

#include <cstdint>
#include <cstdio>

// Where a value of an instruction template comes from.
enum class OperandSource : std::uint8_t {
    reg,     // opcode AND 7
    byte2,   // second byte, unsigned
    byte3,   // third byte, unsigned
    rel2,    // next instruction's address + signed second byte
    rel3,    // next instruction's address + signed third byte
    addr11,  // opcode bits 7..5 as address bits 10..8, second byte as 7..0
};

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

// The longest listing line: 23 columns and the longest template, expanded.
constexpr int max_line_length = 64;

const OpcodeEntry &lookup_opcode(std::uint8_t opcode);

// Each writer below stores its text at `out` and returns the end of what it
// stored; the caller leaves room for max_line_length bytes.
char *render_mnemonic(const OpcodeEntry &entry, const ListingCursor &cursor, char *out);
char *emit_code_columns(ListingCursor &cursor, int byte_count, char *out);
char *list_instruction(ListingCursor &cursor, char *out);

// The whole run of the tool; returns its exit status.
int run_listing(int argc, char **argv);

#endif
