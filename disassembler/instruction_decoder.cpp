// What an instruction is, from its row of the table: length, mnemonic,
// flow and each operand with its value.
#include "listing.h"

DecodedInstruction decode_instruction(std::uint16_t address, std::uint8_t opcode, std::uint8_t second,
                                      std::uint8_t third) {
    const OpcodeEntry &entry = lookup_opcode(opcode);
    const std::uint16_t next = std::uint16_t(address + entry.byte_count);
    DecodedInstruction decoded{entry.byte_count, entry.mnemonic, entry.flow, entry.kind_count, {}};
    // The operands take the template's values in order; the table's checks
    // prove that each takes sources of its kind.
    int value = 0;
    for (int i = 0; i < entry.kind_count; ++i) {
        const OperandKind kind = entry.kinds[i];
        const OperandSource source = value < entry.operand_count ? entry.operands[value] : OperandSource::reg;
        const bool from_third = source == OperandSource::byte3 || source == OperandSource::rel3;
        const std::uint8_t byte = from_third ? third : second;
        DecodedOperand &operand = decoded.operands[i];
        operand.kind = kind;
        switch (kind) {
        case OperandKind::register_n: operand.value = opcode & 7u; break;
        case OperandKind::indirect_r: operand.value = opcode & 1u; break;
        case OperandKind::direct:
        case OperandKind::bit:
        case OperandKind::complemented_bit:
        case OperandKind::immediate: operand.value = byte; break;
        case OperandKind::immediate16: operand.value = std::uint16_t(second << 8 | third); break;
        case OperandKind::code_address16: operand.value = operand.target = std::uint16_t(second << 8 | third); break;
        case OperandKind::relative: operand.value = operand.target = relative_target(next, byte); break;
        case OperandKind::page_address11:
            operand.value = std::uint16_t((opcode >> 5) << 8 | second);
            operand.target = page_target(next, operand.value);
            break;
        default: break;
        }
        value += values_taken(kind);
    }
    return decoded;
}
