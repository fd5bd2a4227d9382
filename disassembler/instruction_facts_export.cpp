// The browser edition's entry to instruction_facts(), exported from vespin's
// WebAssembly module; the page calls it without the C runtime, so it calls
// nothing else. Index 0 gives the instruction's byte count and number of
// operand facts, byte_count | count << 8; index 1 to 3 each fact as
// address | text_offset << 16 | text_length << 21 | role << 24.
#include <emscripten.h>

#include "listing.h"

extern "C" EMSCRIPTEN_KEEPALIVE int vespin_instruction_fact(int address, int opcode, int second, int third,
                                                            int index) {
    const InstructionFacts facts = instruction_facts(std::uint16_t(address), std::uint8_t(opcode),
                                                     std::uint8_t(second), std::uint8_t(third));
    if (index == 0) return facts.byte_count | facts.operand_count << 8;
    if (index > facts.operand_count) return -1;
    const OperandFact &fact = facts.operands[index - 1];
    return fact.address | fact.text_offset << 16 | fact.text_length << 21 | int(fact.role) << 24;
}
