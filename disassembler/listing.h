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

// The kinds of operand that the instruction set's manual names.
enum class OperandKind : std::uint8_t {
    register_n,        // Rn: R0 to R7, the opcode's low three bits
    indirect_r,        // @Ri: @R0 or @R1, the opcode's low bit
    accumulator,       // A
    carry,             // C
    a_b,               // AB
    data_pointer,      // DPTR
    indirect_dptr,     // @DPTR
    a_plus_dptr,       // @A+DPTR
    a_plus_pc,         // @A+PC
    direct,            // direct address: internal RAM or a special function register
    bit,               // bit address
    complemented_bit,  // /bit
    immediate,         // #data
    immediate16,       // #data16
    code_address16,    // addr16
    relative,          // rel: a target within -128 to +127 of the next instruction
    page_address11,    // addr11: a target in the next instruction's 2 KB page
};

// Where execution goes after an instruction.
enum class Flow : std::uint8_t {
    falls_through,       // to the next instruction
    conditional_branch,  // to the next instruction or to the relative target
    jump,                // to the target alone
    call,                // to the target, and back to the next instruction
    return_from,         // RET, RETI: to an address on the stack
    computed_jump,       // JMP @A+DPTR
    reserved,            // A5h: no instruction
};

// Where the value of each operand comes from, worked out from the row's
// kinds and sources when the tool is built.
enum class OperandValue : std::uint8_t {
    none,           // a named register
    low_bits,       // Rn: opcode AND 7
    low_bit,        // @Ri: opcode AND 1
    second,         // the second byte
    third,          // the third byte
    word,           // second and third bytes, high byte first
    relative_second,  // next instruction + signed second byte
    relative_third,   // next instruction + signed third byte
    page,           // opcode bits 7..5 and the second byte, in the next instruction's page
};

// A row as the instruction set's manual reads: length, template and where each of
// the template's values comes from, in the template's order; then what the
// instruction is: mnemonic, operands in the manual's order (destination
// first) and flow.
struct OpcodeEntry {
    std::uint8_t byte_count;      // 1 to 3, opcode included
    const char *template_text;    // "%d", "%02x", "%2x", "%04x" conversions
    std::uint8_t operand_count;   // 0 to 3
    OperandSource operands[3];
    const char *mnemonic;         // as the manual spells it
    std::uint8_t kind_count;      // 0 to 3
    OperandKind kinds[3];
    Flow flow;
    OperandValue values[3];  // of each of `kinds`, filled in from them
};

// How many of the template's values an operand of `kind` takes, in the
// template's order: a 16-bit value takes both bytes, a named register none.
constexpr int values_taken(OperandKind kind) {
    switch (kind) {
    case OperandKind::immediate16:
    case OperandKind::code_address16: return 2;
    case OperandKind::register_n:
    case OperandKind::direct:
    case OperandKind::bit:
    case OperandKind::complemented_bit:
    case OperandKind::immediate:
    case OperandKind::relative:
    case OperandKind::page_address11: return 1;
    default: return 0;
    }
}

// Whether an operand of `kind` is a code address that the instruction can
// go to: its decoded `target` is that address.
constexpr bool reaches_code(OperandKind kind) {
    return kind == OperandKind::relative || kind == OperandKind::page_address11 || kind == OperandKind::code_address16;
}

// A relative target: the next instruction's address plus the signed
// displacement, modulo 65,536.
constexpr std::uint16_t relative_target(std::uint16_t next, std::uint8_t displacement) {
    return std::uint16_t(next + std::int8_t(displacement));
}

// An AJMP or ACALL target: the 11 bits of the instruction in the 2 KB page
// of the next instruction.
constexpr std::uint16_t page_target(std::uint16_t next, std::uint16_t eleven_bits) {
    return std::uint16_t((next & 0xf800u) | eleven_bits);
}

// One operand of a decoded instruction.
struct DecodedOperand {
    OperandKind kind;
    // What the instruction holds, as the listing prints it: the register
    // number of Rn and @Ri, the byte of a direct, bit or immediate operand,
    // the 16 bits of immediate16 and code_address16, the target of a
    // relative operand, the 11 bits of page_address11; 0 for a named
    // register.
    std::uint16_t value;
    // The code address that a code_address16, relative or page_address11
    // operand reaches (the page merged in for page_address11); 0 for others.
    std::uint16_t target;
};

struct DecodedInstruction {
    std::uint8_t length;  // 1 to 3, opcode included
    const char *mnemonic;
    Flow flow;
    std::uint8_t operand_count;
    DecodedOperand operands[3];  // in the manual's order
};

// What the instruction `opcode` at `address` is, with its second and third
// bytes (any value for a byte that it lacks). Pure: no I/O, no state.
DecodedInstruction decode_instruction(std::uint16_t address, std::uint8_t opcode, std::uint8_t second,
                                      std::uint8_t third);

// The decoder's length of the instruction that `opcode` starts, for a
// caller that has read no more of it yet: the listing, once per byte, where
// a whole decoding would cost a WebAssembly engine a third of the listing.
int instruction_length(std::uint8_t opcode);

// A name that the 8051 and 8052 manuals give a special function register
// or a bit, and as31's predefined symbol for the same address, or nullptr
// where as31 has none there.
struct RegisterName {
    std::uint8_t address;
    const char *manual_name;
    const char *as31_name;
};

// The names of a direct address (80h to FFh) and of a bit address; nullptr
// when the manuals name none. A bit of a bit-addressable register that has
// no name of its own is not in the table: its name is the register's and
// the bit number.
const RegisterName *register_name(std::uint8_t direct_address);
const RegisterName *bit_name(std::uint8_t bit_address);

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

// What a listing line shows, read back from its columns as
// list_instruction lays them out: the address and the instruction's bytes
// (a byte that the line lacks is 0). False for a line that is no
// instruction line: the banner, the input line and the blank line after it.
struct LineFields {
    std::uint16_t address;
    std::uint8_t opcode, second, third;
};
bool read_line_fields(const char *line, std::size_t length, LineFields &fields);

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
