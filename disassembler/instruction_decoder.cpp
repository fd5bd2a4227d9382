// What an instruction is, from its row of the table: length, mnemonic,
// flow and each operand with its value, taken as the row's values say.
#include "listing.h"

DecodedInstruction decode_instruction(std::uint16_t address, std::uint8_t opcode, std::uint8_t second,
                                      std::uint8_t third) {
    const OpcodeEntry &entry = lookup_opcode(opcode);
    const std::uint16_t next = std::uint16_t(address + entry.byte_count);
    DecodedInstruction decoded{entry.byte_count, entry.mnemonic, entry.flow, entry.kind_count, {}};
    for (int i = 0; i < entry.kind_count; ++i) {
        DecodedOperand &operand = decoded.operands[i];
        operand.kind = entry.kinds[i];
        switch (entry.values[i]) {
        case OperandValue::none: break;
        case OperandValue::low_bits: operand.value = opcode & 7u; break;
        case OperandValue::low_bit: operand.value = opcode & 1u; break;
        case OperandValue::second: operand.value = second; break;
        case OperandValue::third: operand.value = third; break;
        case OperandValue::word:
            operand.value = std::uint16_t(second << 8 | third);
            if (operand.kind == OperandKind::code_address16) operand.target = operand.value;
            break;
        case OperandValue::relative_second: operand.value = operand.target = relative_target(next, second); break;
        case OperandValue::relative_third: operand.value = operand.target = relative_target(next, third); break;
        case OperandValue::page:
            operand.value = std::uint16_t((opcode >> 5) << 8 | second);
            operand.target = page_target(next, operand.value);
            break;
        }
    }
    return decoded;
}

int instruction_length(std::uint8_t opcode) { return lookup_opcode(opcode).byte_count; }
