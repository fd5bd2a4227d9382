// The browser edition's view into vespin's tables: what a listing line's
// instruction is, and the names of registers and bits. The page calls
// these in an instance of vespin's module of its own, which never runs
// main().
//
// The page writes a line, or as much of it as vespin_line_buffer_size()
// allows, which is more than the longest line, into vespin_line_buffer()
// and calls vespin_line_facts(length), which gives the facts as 32-bit
// integers, in this order:
//   address      the instruction's address, or -1 for a line that shows none
//   byte_count   the instruction's length
//   text_start   where the instruction text starts in the line
//   count        the number of operand facts that follow, 0 to 3
// and for each operand that names an address, in the order of the text:
//   role         0 a code address (a jump's or call's target), 1 a direct
//                address, 2 a bit
//   digits_from, digits_to   the place of its digits in the line
//   shown_from, shown_to     the place of the operand as printed, with the
//                            "[", "]" or "!" around the digits
//   value        the address that it names (a target with its page merged)
#include <emscripten.h>

#include "listing.h"

namespace {

char line_buffer[line_store_size];
std::int32_t facts[4 + 3 * 6];

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char *vespin_line_buffer() { return line_buffer; }
EMSCRIPTEN_KEEPALIVE int vespin_line_buffer_size() { return int(sizeof line_buffer); }

EMSCRIPTEN_KEEPALIVE std::int32_t *vespin_line_facts(int length) {
    LineFields fields;
    facts[0] = -1;
    if (length < 0 || length > int(sizeof line_buffer) || !read_line_fields(line_buffer, std::size_t(length), fields))
        return facts;
    const InstructionFacts found = instruction_facts(fields.address, fields.opcode, fields.second, fields.third);
    facts[0] = fields.address;
    facts[1] = found.byte_count;
    facts[2] = code_columns;
    facts[3] = found.operand_count;
    for (int i = 0; i < found.operand_count; ++i) {
        const OperandFact &fact = found.operands[i];
        std::int32_t *out = facts + 4 + 6 * i;
        const int from = code_columns + fact.text_offset;
        const int to = from + fact.text_length;
        const bool code = fact.role == OperandRole::code_address;
        out[0] = int(fact.role);
        out[1] = from;
        out[2] = to;
        out[3] = code ? from : from - 1;
        out[4] = fact.role == OperandRole::direct_address ? to + 1 : to;
        out[5] = fact.address;
    }
    return facts;
}

// The manuals' name of a special function register, or of a bit, as a C
// string in the module's memory; 0 when they give none.
EMSCRIPTEN_KEEPALIVE const char *vespin_register_name(int address) {
    const RegisterName *name = register_name(std::uint8_t(address));
    return address >= 0x80 && address <= 0xff && name != nullptr ? name->manual_name : nullptr;
}
EMSCRIPTEN_KEEPALIVE const char *vespin_bit_name(int address) {
    const RegisterName *name = bit_name(std::uint8_t(address));
    return address >= 0 && address <= 0xff && name != nullptr ? name->manual_name : nullptr;
}

}
