// The MCS-51 instruction table, one row per opcode, and the text of an
// instruction rendered from it.
#include <array>
#include <cstring>
#include <initializer_list>

#include "listing.h"

namespace {

constexpr OperandSource reg = OperandSource::reg;
constexpr OperandSource byte2 = OperandSource::byte2;
constexpr OperandSource byte3 = OperandSource::byte3;
constexpr OperandSource rel2 = OperandSource::rel2;
constexpr OperandSource rel3 = OperandSource::rel3;
constexpr OperandSource addr11 = OperandSource::addr11;

// The operand kinds as the manual writes them.
constexpr OperandKind Rn = OperandKind::register_n;
constexpr OperandKind at_Ri = OperandKind::indirect_r;
constexpr OperandKind A = OperandKind::accumulator;
constexpr OperandKind C = OperandKind::carry;
constexpr OperandKind AB = OperandKind::a_b;
constexpr OperandKind DPTR = OperandKind::data_pointer;
constexpr OperandKind at_DPTR = OperandKind::indirect_dptr;
constexpr OperandKind at_A_DPTR = OperandKind::a_plus_dptr;
constexpr OperandKind at_A_PC = OperandKind::a_plus_pc;
constexpr OperandKind dir = OperandKind::direct;
constexpr OperandKind bit = OperandKind::bit;
constexpr OperandKind nbit = OperandKind::complemented_bit;
constexpr OperandKind imm = OperandKind::immediate;
constexpr OperandKind imm16 = OperandKind::immediate16;
constexpr OperandKind code16 = OperandKind::code_address16;
constexpr OperandKind rel = OperandKind::relative;
constexpr OperandKind page11 = OperandKind::page_address11;

constexpr Flow next = Flow::falls_through;
constexpr Flow branch = Flow::conditional_branch;
constexpr Flow jump = Flow::jump;
constexpr Flow call = Flow::call;
constexpr Flow ret = Flow::return_from;
constexpr Flow computed = Flow::computed_jump;
constexpr Flow reserved = Flow::reserved;

enum class Conversion { decimal, hex2, space_hex2, hex4, invalid };

// The conversion that starts at text[0] == '%', and its length in characters.
constexpr Conversion conversion_at(const char *text, int &length) {
    if (text[1] == 'd') return length = 2, Conversion::decimal;
    if (text[1] == '2' && text[2] == 'x') return length = 3, Conversion::space_hex2;
    if (text[1] == '0' && text[2] == '2' && text[3] == 'x') return length = 4, Conversion::hex2;
    if (text[1] == '0' && text[2] == '4' && text[3] == 'x') return length = 4, Conversion::hex4;
    return length = 1, Conversion::invalid;
}

// A row of the table as written: the opcode it stands for and its entry.
// A list longer than three leaves its count at 4, which the checks refuse.
struct TableRow {
    int opcode;
    OpcodeEntry entry;
};

constexpr TableRow row(int opcode, std::uint8_t length, const char *text, std::initializer_list<OperandSource> sources,
                       const char *mnemonic, std::initializer_list<OperandKind> kinds, Flow flow) {
    TableRow r{opcode, {length, text, 0, {}, mnemonic, 0, {}, flow, {}}};
    for (OperandSource s : sources) {
        if (r.entry.operand_count < 3) r.entry.operands[r.entry.operand_count] = s;
        if (r.entry.operand_count < 4) ++r.entry.operand_count;
    }
    for (OperandKind k : kinds) {
        if (r.entry.kind_count < 3) r.entry.kinds[r.entry.kind_count] = k;
        if (r.entry.kind_count < 4) ++r.entry.kind_count;
    }
    return r;
}

// Each row: opcode, length, template, the template's value sources; then
// the mnemonic, the operand kinds in the manual's order and the flow.
constexpr std::array<TableRow, 256> table_rows = {{
    // 0x0_
    row(0x00, 1, "NOP\n", {}, "NOP", {}, next),
    row(0x01, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0x02, 3, "LJMP %02x%02x\n", {byte2, byte3}, "LJMP", {code16}, jump),
    row(0x03, 1, "RR A\n", {}, "RR", {A}, next),
    // INC A alone ends in CR LF.
    row(0x04, 1, "INC A\r\n", {}, "INC", {A}, next),
    row(0x05, 2, "INC [%02x]\n", {byte2}, "INC", {dir}, next),
    row(0x06, 1, "INC @R0\n", {}, "INC", {at_Ri}, next),
    row(0x07, 1, "INC @R1\n", {}, "INC", {at_Ri}, next),
    row(0x08, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),
    row(0x09, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),
    row(0x0A, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),
    row(0x0B, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),
    row(0x0C, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),
    row(0x0D, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),
    row(0x0E, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),
    row(0x0F, 1, "INC R%d\n", {reg}, "INC", {Rn}, next),

    // 0x1_
    row(0x10, 3, "JBC !%02x,%04x\n", {byte2, rel3}, "JBC", {bit, rel}, branch),
    row(0x11, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0x12, 3, "LCALL %02x%02x\n", {byte2, byte3}, "LCALL", {code16}, call),
    row(0x13, 1, "RRC A\n", {}, "RRC", {A}, next),
    row(0x14, 1, "DEC A\n", {}, "DEC", {A}, next),
    row(0x15, 2, "DEC [%02x]\n", {byte2}, "DEC", {dir}, next),
    row(0x16, 1, "DEC @R0\n", {}, "DEC", {at_Ri}, next),
    row(0x17, 1, "DEC @R1\n", {}, "DEC", {at_Ri}, next),
    row(0x18, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),
    row(0x19, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),
    row(0x1A, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),
    row(0x1B, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),
    row(0x1C, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),
    row(0x1D, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),
    row(0x1E, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),
    row(0x1F, 1, "DEC R%d\n", {reg}, "DEC", {Rn}, next),

    // 0x2_
    row(0x20, 3, "JB !%02x,%04x\n", {byte2, rel3}, "JB", {bit, rel}, branch),
    row(0x21, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0x22, 1, "RET\n", {}, "RET", {}, ret),
    row(0x23, 1, "RL A\n", {}, "RL", {A}, next),
    row(0x24, 2, "ADD A #%02x\n", {byte2}, "ADD", {A, imm}, next),
    row(0x25, 2, "ADD A,[%02x]\n", {byte2}, "ADD", {A, dir}, next),
    row(0x26, 1, "ADD A, @R0\n", {}, "ADD", {A, at_Ri}, next),
    row(0x27, 1, "ADD A, @R1\n", {}, "ADD", {A, at_Ri}, next),
    row(0x28, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),
    row(0x29, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),
    row(0x2A, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),
    row(0x2B, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),
    row(0x2C, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),
    row(0x2D, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),
    row(0x2E, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),
    row(0x2F, 1, "ADD A,R%d\n", {reg}, "ADD", {A, Rn}, next),

    // 0x3_
    row(0x30, 3, "JNB !%02x,%04x\n", {byte2, rel3}, "JNB", {bit, rel}, branch),
    row(0x31, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0x32, 1, "RETI\n", {}, "RETI", {}, ret),
    row(0x33, 1, "RLC A\n", {}, "RLC", {A}, next),
    row(0x34, 2, "ADDC A,#%02x\n", {byte2}, "ADDC", {A, imm}, next),
    row(0x35, 2, "ADDC A,[%02x]\n", {byte2}, "ADDC", {A, dir}, next),
    row(0x36, 1, "ADDC A,@R0\n", {}, "ADDC", {A, at_Ri}, next),
    row(0x37, 1, "ADDC A,@R1\n", {}, "ADDC", {A, at_Ri}, next),
    row(0x38, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),
    row(0x39, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),
    row(0x3A, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),
    row(0x3B, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),
    row(0x3C, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),
    row(0x3D, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),
    row(0x3E, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),
    row(0x3F, 1, "ADDC A,R%d\n", {reg}, "ADDC", {A, Rn}, next),

    // 0x4_
    row(0x40, 2, "JC %04x\n", {rel2}, "JC", {rel}, branch),
    row(0x41, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0x42, 2, "ORL [%02x],A\n", {byte2}, "ORL", {dir, A}, next),
    row(0x43, 3, "ORL [%02x],#%02x\n", {byte2, byte3}, "ORL", {dir, imm}, next),
    row(0x44, 2, "ORL A,#%02x\n", {byte2}, "ORL", {A, imm}, next),
    row(0x45, 2, "ORL A,[%02x]\n", {byte2}, "ORL", {A, dir}, next),
    row(0x46, 1, "ORL A,@R0\n", {}, "ORL", {A, at_Ri}, next),
    row(0x47, 1, "ORL A,@R1\n", {}, "ORL", {A, at_Ri}, next),
    row(0x48, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),
    row(0x49, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),
    row(0x4A, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),
    row(0x4B, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),
    row(0x4C, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),
    row(0x4D, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),
    row(0x4E, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),
    row(0x4F, 1, "ORL A,R%d\n", {reg}, "ORL", {A, Rn}, next),

    // 0x5_
    row(0x50, 2, "JNC %04x\n", {rel2}, "JNC", {rel}, branch),
    row(0x51, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0x52, 2, "ANL [%02x],A\n", {byte2}, "ANL", {dir, A}, next),
    row(0x53, 3, "ANL [%02x],#%02x\n", {byte2, byte3}, "ANL", {dir, imm}, next),
    row(0x54, 2, "ANL A,#%02x\n", {byte2}, "ANL", {A, imm}, next),
    row(0x55, 2, "ANL A,[%02x]\n", {byte2}, "ANL", {A, dir}, next),
    row(0x56, 1, "ANL A,@R0\n", {}, "ANL", {A, at_Ri}, next),
    row(0x57, 1, "ANL A,@R1\n", {}, "ANL", {A, at_Ri}, next),
    row(0x58, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),
    row(0x59, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),
    row(0x5A, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),
    row(0x5B, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),
    row(0x5C, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),
    row(0x5D, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),
    row(0x5E, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),
    row(0x5F, 1, "ANL A,R%d\n", {reg}, "ANL", {A, Rn}, next),

    // 0x6_
    row(0x60, 2, "JZ %04x\n", {rel2}, "JZ", {rel}, branch),
    row(0x61, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0x62, 2, "XRL [%02x],A\n", {byte2}, "XRL", {dir, A}, next),
    row(0x63, 3, "XRL [%02x],#%02x\n", {byte2, byte3}, "XRL", {dir, imm}, next),
    row(0x64, 2, "XRL A,#%02x\n", {byte2}, "XRL", {A, imm}, next),
    row(0x65, 2, "XRL A,[%02x]\n", {byte2}, "XRL", {A, dir}, next),
    row(0x66, 1, "XRL A,@R0\n", {}, "XRL", {A, at_Ri}, next),
    row(0x67, 1, "XRL A,@R1\n", {}, "XRL", {A, at_Ri}, next),
    row(0x68, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),
    row(0x69, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),
    row(0x6A, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),
    row(0x6B, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),
    row(0x6C, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),
    row(0x6D, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),
    row(0x6E, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),
    row(0x6F, 1, "XRL A,R%d\n", {reg}, "XRL", {A, Rn}, next),

    // 0x7_
    row(0x70, 2, "JNZ %04x\n", {rel2}, "JNZ", {rel}, branch),
    row(0x71, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0x72, 2, "ORL C,!%02x\n", {byte2}, "ORL", {C, bit}, next),
    row(0x73, 1, "JMP @A+DPTR\n", {}, "JMP", {at_A_DPTR}, computed),
    row(0x74, 2, "MOV A,#%02x\n", {byte2}, "MOV", {A, imm}, next),
    row(0x75, 3, "MOV [%02x],#%02x\n", {byte2, byte3}, "MOV", {dir, imm}, next),
    row(0x76, 2, "MOV @R0,#%02x\n", {byte2}, "MOV", {at_Ri, imm}, next),
    row(0x77, 2, "MOV @R1,#%02x\n", {byte2}, "MOV", {at_Ri, imm}, next),
    row(0x78, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),
    row(0x79, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),
    row(0x7A, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),
    row(0x7B, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),
    row(0x7C, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),
    row(0x7D, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),
    row(0x7E, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),
    row(0x7F, 2, "MOV R%d,#%02x\n", {reg, byte2}, "MOV", {Rn, imm}, next),

    // 0x8_
    row(0x80, 2, "SJMP %04x\n", {rel2}, "SJMP", {rel}, jump),
    row(0x81, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0x82, 2, "ANL C,!%02x\n", {byte2}, "ANL", {C, bit}, next),
    row(0x83, 1, "MOVC A,@A+PC\n", {}, "MOVC", {A, at_A_PC}, next),
    row(0x84, 1, "DIV AB\n", {}, "DIV", {AB}, next),
    // The second byte is the source, the third the destination: printed destination first.
    row(0x85, 3, "MOV [%02x],[%02x]\n", {byte3, byte2}, "MOV", {dir, dir}, next),
    row(0x86, 2, "MOV [%02x],@R0\n", {byte2}, "MOV", {dir, at_Ri}, next),
    row(0x87, 2, "MOV [%02x],@R1\n", {byte2}, "MOV", {dir, at_Ri}, next),
    // The direct address is padded with a space, not a zero.
    row(0x88, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),
    row(0x89, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),
    row(0x8A, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),
    row(0x8B, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),
    row(0x8C, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),
    row(0x8D, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),
    row(0x8E, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),
    row(0x8F, 2, "MOV [%2x],R%d\n", {byte2, reg}, "MOV", {dir, Rn}, next),

    // 0x9_
    row(0x90, 3, "MOV DPTR, #%02x%02x\n", {byte2, byte3}, "MOV", {DPTR, imm16}, next),
    row(0x91, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0x92, 2, "MOV !%02x,C\n", {byte2}, "MOV", {bit, C}, next),
    row(0x93, 1, "MOVC A,@A+DPTR\n", {}, "MOVC", {A, at_A_DPTR}, next),
    row(0x94, 2, "SUBB A,#%02x\n", {byte2}, "SUBB", {A, imm}, next),
    row(0x95, 2, "SUBB A,[%02x]\n", {byte2}, "SUBB", {A, dir}, next),
    row(0x96, 1, "SUBB A,@R0\n", {}, "SUBB", {A, at_Ri}, next),
    row(0x97, 1, "SUBB A,@R1\n", {}, "SUBB", {A, at_Ri}, next),
    row(0x98, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),
    row(0x99, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),
    row(0x9A, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),
    row(0x9B, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),
    row(0x9C, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),
    row(0x9D, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),
    row(0x9E, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),
    row(0x9F, 1, "SUBB A,R%d\n", {reg}, "SUBB", {A, Rn}, next),

    // 0xA_
    // ORL C,/bit prints like ORL C,bit (72h): the complement is not shown.
    row(0xA0, 2, "ORL C,!%02x\n", {byte2}, "ORL", {C, nbit}, next),
    row(0xA1, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0xA2, 2, "MOV C,!%02x\n", {byte2}, "MOV", {C, bit}, next),
    row(0xA3, 1, "INC DPTR\n", {}, "INC", {DPTR}, next),
    row(0xA4, 1, "MUL AB\n", {}, "MUL", {AB}, next),
    // Unassigned in the instruction set; one byte.
    row(0xA5, 1, "RESERVED!!!!!!!!\n", {}, "RESERVED", {}, reserved),
    row(0xA6, 2, "MOV @R0,[%02x]\n", {byte2}, "MOV", {at_Ri, dir}, next),
    row(0xA7, 2, "MOV @R1,[%02x]\n", {byte2}, "MOV", {at_Ri, dir}, next),
    row(0xA8, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),
    row(0xA9, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),
    row(0xAA, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),
    row(0xAB, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),
    row(0xAC, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),
    row(0xAD, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),
    row(0xAE, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),
    row(0xAF, 2, "MOV R%d,[%02x]\n", {reg, byte2}, "MOV", {Rn, dir}, next),

    // 0xB_
    // ANL C,/bit prints like ANL C,bit (82h): the complement is not shown.
    row(0xB0, 2, "ANL C,!%02x\n", {byte2}, "ANL", {C, nbit}, next),
    row(0xB1, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0xB2, 2, "CPL !%02x\n", {byte2}, "CPL", {bit}, next),
    row(0xB3, 1, "CPL C\n", {}, "CPL", {C}, next),
    row(0xB4, 3, "CJNE A,#%02x,%04x\n", {byte2, rel3}, "CJNE", {A, imm, rel}, branch),
    row(0xB5, 3, "CJNE A,[%02x],%04x\n", {byte2, rel3}, "CJNE", {A, dir, rel}, branch),
    row(0xB6, 3, "CJNE @R0,#%02x,%04x\n", {byte2, rel3}, "CJNE", {at_Ri, imm, rel}, branch),
    row(0xB7, 3, "CJNE @R1,#%02x,%04x\n", {byte2, rel3}, "CJNE", {at_Ri, imm, rel}, branch),
    row(0xB8, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),
    row(0xB9, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),
    row(0xBA, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),
    row(0xBB, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),
    row(0xBC, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),
    row(0xBD, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),
    row(0xBE, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),
    row(0xBF, 3, "CJNE R%d, #%02x,%04x\n", {reg, byte2, rel3}, "CJNE", {Rn, imm, rel}, branch),

    // 0xC_
    row(0xC0, 2, "PUSH [%02x]\n", {byte2}, "PUSH", {dir}, next),
    row(0xC1, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0xC2, 2, "CLR !%02x\n", {byte2}, "CLR", {bit}, next),
    row(0xC3, 1, "CLR C\n", {}, "CLR", {C}, next),
    row(0xC4, 1, "SWAP A\n", {}, "SWAP", {A}, next),
    row(0xC5, 2, "XCH A,[%02x]\n", {byte2}, "XCH", {A, dir}, next),
    row(0xC6, 1, "XCH A,@R0\n", {}, "XCH", {A, at_Ri}, next),
    row(0xC7, 1, "XCH A,@R1\n", {}, "XCH", {A, at_Ri}, next),
    row(0xC8, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),
    row(0xC9, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),
    row(0xCA, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),
    row(0xCB, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),
    row(0xCC, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),
    row(0xCD, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),
    row(0xCE, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),
    row(0xCF, 1, "XCH A,R%d\n", {reg}, "XCH", {A, Rn}, next),

    // 0xD_
    row(0xD0, 2, "POP [%02x]\n", {byte2}, "POP", {dir}, next),
    row(0xD1, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0xD2, 2, "SETB !%02x\n", {byte2}, "SETB", {bit}, next),
    row(0xD3, 1, "SETB C\n", {}, "SETB", {C}, next),
    row(0xD4, 1, "DA A\n", {}, "DA", {A}, next),
    row(0xD5, 3, "DJNZ [%02x],%04x\n", {byte2, rel3}, "DJNZ", {dir, rel}, branch),
    row(0xD6, 1, "XCHD A,@R0\n", {}, "XCHD", {A, at_Ri}, next),
    row(0xD7, 1, "XCHD A,@R1\n", {}, "XCHD", {A, at_Ri}, next),
    row(0xD8, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),
    row(0xD9, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),
    row(0xDA, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),
    row(0xDB, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),
    row(0xDC, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),
    row(0xDD, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),
    row(0xDE, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),
    row(0xDF, 2, "DJNZ R%d,%04x\n", {reg, rel2}, "DJNZ", {Rn, rel}, branch),

    // 0xE_
    row(0xE0, 1, "MOVX A,@DPTR\n", {}, "MOVX", {A, at_DPTR}, next),
    row(0xE1, 2, "AJMP %04x\n", {addr11}, "AJMP", {page11}, jump),
    row(0xE2, 1, "MOVX A,@R0\n", {}, "MOVX", {A, at_Ri}, next),
    row(0xE3, 1, "MOVX A,@R1\n", {}, "MOVX", {A, at_Ri}, next),
    row(0xE4, 1, "CLR A\n", {}, "CLR", {A}, next),
    row(0xE5, 2, "MOV A,[%02x]\n", {byte2}, "MOV", {A, dir}, next),
    row(0xE6, 1, "MOV A,@R0\n", {}, "MOV", {A, at_Ri}, next),
    row(0xE7, 1, "MOV A,@R1\n", {}, "MOV", {A, at_Ri}, next),
    row(0xE8, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),
    row(0xE9, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),
    row(0xEA, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),
    row(0xEB, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),
    row(0xEC, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),
    row(0xED, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),
    row(0xEE, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),
    row(0xEF, 1, "MOV A,R%d\n", {reg}, "MOV", {A, Rn}, next),

    // 0xF_
    row(0xF0, 1, "MOVX @DPTR, A\n", {}, "MOVX", {at_DPTR, A}, next),
    row(0xF1, 2, "ACALL %04x\n", {addr11}, "ACALL", {page11}, call),
    row(0xF2, 1, "MOVX @R0,A\n", {}, "MOVX", {at_Ri, A}, next),
    row(0xF3, 1, "MOVX @R1,A\n", {}, "MOVX", {at_Ri, A}, next),
    row(0xF4, 1, "CPL A\n", {}, "CPL", {A}, next),
    row(0xF5, 2, "MOV [%02x],A\n", {byte2}, "MOV", {dir, A}, next),
    row(0xF6, 1, "MOV @R0,A\n", {}, "MOV", {at_Ri, A}, next),
    row(0xF7, 1, "MOV @R1,A\n", {}, "MOV", {at_Ri, A}, next),
    row(0xF8, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
    row(0xF9, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
    row(0xFA, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
    row(0xFB, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
    row(0xFC, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
    row(0xFD, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
    row(0xFE, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
    row(0xFF, 1, "MOV R%d,A\n", {reg}, "MOV", {Rn, A}, next),
}};

// Names an opcode in the table's own hex notation where a failed check
// below prints it: compilers print a template argument of enum type by the
// name of its enumerator.
enum class Opcode : int {
    none = -1,
    op_00, op_01, op_02, op_03, op_04, op_05, op_06, op_07, op_08, op_09, op_0A, op_0B, op_0C, op_0D, op_0E, op_0F,
    op_10, op_11, op_12, op_13, op_14, op_15, op_16, op_17, op_18, op_19, op_1A, op_1B, op_1C, op_1D, op_1E, op_1F,
    op_20, op_21, op_22, op_23, op_24, op_25, op_26, op_27, op_28, op_29, op_2A, op_2B, op_2C, op_2D, op_2E, op_2F,
    op_30, op_31, op_32, op_33, op_34, op_35, op_36, op_37, op_38, op_39, op_3A, op_3B, op_3C, op_3D, op_3E, op_3F,
    op_40, op_41, op_42, op_43, op_44, op_45, op_46, op_47, op_48, op_49, op_4A, op_4B, op_4C, op_4D, op_4E, op_4F,
    op_50, op_51, op_52, op_53, op_54, op_55, op_56, op_57, op_58, op_59, op_5A, op_5B, op_5C, op_5D, op_5E, op_5F,
    op_60, op_61, op_62, op_63, op_64, op_65, op_66, op_67, op_68, op_69, op_6A, op_6B, op_6C, op_6D, op_6E, op_6F,
    op_70, op_71, op_72, op_73, op_74, op_75, op_76, op_77, op_78, op_79, op_7A, op_7B, op_7C, op_7D, op_7E, op_7F,
    op_80, op_81, op_82, op_83, op_84, op_85, op_86, op_87, op_88, op_89, op_8A, op_8B, op_8C, op_8D, op_8E, op_8F,
    op_90, op_91, op_92, op_93, op_94, op_95, op_96, op_97, op_98, op_99, op_9A, op_9B, op_9C, op_9D, op_9E, op_9F,
    op_A0, op_A1, op_A2, op_A3, op_A4, op_A5, op_A6, op_A7, op_A8, op_A9, op_AA, op_AB, op_AC, op_AD, op_AE, op_AF,
    op_B0, op_B1, op_B2, op_B3, op_B4, op_B5, op_B6, op_B7, op_B8, op_B9, op_BA, op_BB, op_BC, op_BD, op_BE, op_BF,
    op_C0, op_C1, op_C2, op_C3, op_C4, op_C5, op_C6, op_C7, op_C8, op_C9, op_CA, op_CB, op_CC, op_CD, op_CE, op_CF,
    op_D0, op_D1, op_D2, op_D3, op_D4, op_D5, op_D6, op_D7, op_D8, op_D9, op_DA, op_DB, op_DC, op_DD, op_DE, op_DF,
    op_E0, op_E1, op_E2, op_E3, op_E4, op_E5, op_E6, op_E7, op_E8, op_E9, op_EA, op_EB, op_EC, op_ED, op_EE, op_EF,
    op_F0, op_F1, op_F2, op_F3, op_F4, op_F5, op_F6, op_F7, op_F8, op_F9, op_FA, op_FB, op_FC, op_FD, op_FE, op_FF,
};

// The first place whose row is not the row of its own opcode: a row that is
// missing, doubled or out of order, or none.
constexpr int first_misplaced_row() {
    for (int place = 0; place < 256; ++place)
        if (table_rows[std::size_t(place)].opcode != place) return place;
    return -1;
}
template <Opcode opcode>
constexpr bool no_misplaced_row() {
    static_assert(opcode == Opcode::none, "the row of this opcode is missing or out of place");
    return true;
}
static_assert(no_misplaced_row<Opcode(first_misplaced_row())>());

// Where each operand's value comes from: its kind, and the source of the
// first template value that it takes.
constexpr void fill_values(OpcodeEntry &e) {
    int used = 0;
    for (int k = 0; k < e.kind_count && k < 3; ++k) {
        const OperandSource source = used < e.operand_count && used < 3 ? e.operands[used] : reg;
        OperandValue value = OperandValue::none;
        switch (e.kinds[k]) {
        case OperandKind::register_n: value = OperandValue::low_bits; break;
        case OperandKind::indirect_r: value = OperandValue::low_bit; break;
        case OperandKind::immediate16:
        case OperandKind::code_address16: value = OperandValue::word; break;
        case OperandKind::relative: value = source == rel3 ? OperandValue::relative_third : OperandValue::relative_second; break;
        case OperandKind::page_address11: value = OperandValue::page; break;
        default:
            if (values_taken(e.kinds[k]) == 1) value = source == byte3 ? OperandValue::third : OperandValue::second;
        }
        e.values[k] = value;
        used += values_taken(e.kinds[k]);
    }
}

constexpr std::array<OpcodeEntry, 256> entries_of(const std::array<TableRow, 256> &rows) {
    std::array<OpcodeEntry, 256> entries{};
    for (std::size_t opcode = 0; opcode < 256; ++opcode) {
        entries[opcode] = rows[opcode].entry;
        fill_values(entries[opcode]);
    }
    return entries;
}
constexpr std::array<OpcodeEntry, 256> opcode_table = entries_of(table_rows);

// An opcode's template split when the tool is built, so that rendering it
// is one block copy and four stores of digit pairs. The text holds the
// template with each conversion widened to its field: the values that the
// opcode fixes (register number, top digits of an 11-bit address) are
// filled in, and NUL bytes stand where the digits of the second byte, the
// third byte or a relative target go.
struct MnemonicLayout {
    char text[mnemonic_store_size];  // expanded text, NUL-padded
    std::uint8_t length;             // expanded length, line end included
    std::uint8_t second_offset;      // where each value's digits go;
    std::uint8_t third_offset;       // unused_field when the template lacks it
    std::uint8_t target_offset;
    std::uint8_t second_form;        // which field_pairs the value's digits
    std::uint8_t third_form;         // come from: 1 for "%2x", 0 for "%02x"
    bool target_from_third;          // rel3 rather than rel2
};

// An unused field stands here, past every expanded text: its stores only
// touch bytes after the end of the text.
constexpr std::uint8_t unused_field = mnemonic_store_size - 4;

// The digit pairs of "%02x" and of "%2x", which shows a value below 10h
// with a space, not a zero, in front.
constexpr HexPairs field_pairs[2] = {hex_pairs, make_hex_pairs(' ')};

// Splits the template of `opcode` into its layout. The register number and
// the top digits of an 11-bit address follow from the opcode and go into
// the text; the second byte, the third byte and a relative target are left
// to render_mnemonic. Anything that the layout cannot hold gives a length
// of 255, which the table's checks below refuse.
constexpr MnemonicLayout split_template(const OpcodeEntry &e, int opcode) {
    MnemonicLayout layout{};
    layout.second_offset = layout.third_offset = layout.target_offset = unused_field;
    // A row that is missing has no template; its place is named above.
    bool fits = e.template_text != nullptr;
    if (!fits) return layout;
    int length = 0;
    int field = 0;
    auto put = [&](char c) {
        if (length < unused_field)
            layout.text[length] = c;
        else
            fits = false;
        ++length;
    };
    // A field of `width` digits, left as NUL bytes, whose place is `offset`.
    auto claim = [&](std::uint8_t &offset, int width) {
        if (offset != unused_field) fits = false;
        offset = std::uint8_t(length);
        for (int k = 0; k < width; ++k) put('\0');
    };
    for (const char *p = e.template_text; *p != '\0';) {
        // The line end is stored as the host's standard output stores it.
        if (*p == '\n') {
            for (const char *end = host_line_end; *end != '\0'; ++end) put(*end);
            ++p;
            continue;
        }
        if (*p != '%') {
            put(*p++);
            continue;
        }
        int conversion_length = 0;
        const Conversion c = conversion_at(p, conversion_length);
        p += conversion_length;
        const OperandSource source = field < e.operand_count ? e.operands[field] : reg;
        ++field;
        const std::uint8_t form = c == Conversion::space_hex2;
        switch (source) {
        case OperandSource::reg:
            put(char('0' + (opcode & 7)));
            break;
        case OperandSource::addr11:
            // 0 to 7ffh: a zero, opcode bits 7 to 5, then the second byte.
            put('0');
            put(hex_pairs.of[(opcode >> 5) & 7][1]);
            claim(layout.second_offset, 2);
            break;
        case OperandSource::byte2:
            layout.second_form = form;
            claim(layout.second_offset, 2);
            break;
        case OperandSource::byte3:
            layout.third_form = form;
            claim(layout.third_offset, 2);
            break;
        case OperandSource::rel2:
        case OperandSource::rel3:
            layout.target_from_third = source == rel3;
            claim(layout.target_offset, 4);
            break;
        }
    }
    layout.length = std::uint8_t(fits ? length : 255);
    return layout;
}

// Each opcode's layout, in opcode order.
constexpr std::array<MnemonicLayout, 256> split_templates() {
    std::array<MnemonicLayout, 256> layouts{};
    for (int opcode = 0; opcode < 256; ++opcode)
        layouts[std::size_t(opcode)] = split_template(opcode_table[std::size_t(opcode)], opcode);
    return layouts;
}

constexpr std::array<MnemonicLayout, 256> mnemonic_layouts = split_templates();

// Compile-time checks of the table's invariants.

constexpr bool same_text(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

constexpr int count_length(int byte_count) {
    int n = 0;
    for (const OpcodeEntry &e : opcode_table) n += e.byte_count == byte_count;
    return n;
}
static_assert(count_length(1) == 141 && count_length(2) == 91 && count_length(3) == 24,
              "instruction lengths differ from the instruction set");

constexpr bool fits(Conversion c, OperandSource s) {
    switch (c) {
    case Conversion::decimal: return s == reg;
    case Conversion::hex2:
    case Conversion::space_hex2: return s == byte2 || s == byte3;
    case Conversion::hex4: return s == rel2 || s == rel3 || s == addr11;
    default: return false;
    }
}

// The instruction byte (1 or 2 after the opcode) that a source reads; 0
// for the register number, which the opcode holds.
constexpr int byte_read(OperandSource s) {
    switch (s) {
    case byte2:
    case rel2:
    case addr11: return 1;
    case byte3:
    case rel3: return 2;
    default: return 0;
    }
}

constexpr bool conversions_match_operands(const OpcodeEntry &e) {
    int used = 0;
    for (const char *p = e.template_text; *p != '\0';) {
        if (*p != '%') {
            ++p;
            continue;
        }
        int length = 0;
        Conversion c = conversion_at(p, length);
        if (used == e.operand_count || !fits(c, e.operands[used])) return false;
        ++used;
        p += length;
    }
    return used == e.operand_count;
}

// Every byte after the opcode feeds exactly one of the template's values.
constexpr bool bytes_feed_one_value_each(const OpcodeEntry &e) {
    int uses[3] = {0, 0, 0};
    for (int i = 0; i < e.operand_count; ++i) ++uses[byte_read(e.operands[i])];
    for (int b = 1; b < 3; ++b)
        if (uses[b] != (b < e.byte_count ? 1 : 0)) return false;
    return true;
}

constexpr bool ends_in(const char *text, const char *tail) {
    int n = 0, m = 0;
    while (text[n] != '\0') ++n;
    while (tail[m] != '\0') ++m;
    return n >= m && same_text(text + n - m, tail);
}

constexpr bool has_operand(const OpcodeEntry &e, OperandSource s) {
    for (int i = 0; i < e.operand_count; ++i)
        if (e.operands[i] == s) return true;
    return false;
}

constexpr bool has_kind(const OpcodeEntry &e, OperandKind k) {
    for (int i = 0; i < e.kind_count; ++i)
        if (e.kinds[i] == k) return true;
    return false;
}

// The layout holds the whole expanded text and each used field inside it,
// and no two used fields share a byte.
constexpr bool layout_is_sound(const MnemonicLayout &layout) {
    if (layout.length > unused_field) return false;
    const int offsets[3] = {layout.second_offset, layout.third_offset, layout.target_offset};
    const int widths[3] = {2, 2, 4};
    for (int i = 0; i < 3; ++i) {
        if (offsets[i] == unused_field) continue;
        if (offsets[i] + widths[i] > layout.length) return false;
        for (int before = 0; before < i; ++before) {
            if (offsets[before] == unused_field) continue;
            if (offsets[before] + widths[before] > offsets[i] &&
                offsets[before] < offsets[i] + widths[i])
                return false;
        }
    }
    return true;
}

// How an operand of `kind` is written in a template; a byte's "%02x" may
// also be "%2x".
constexpr const char *printed_form(OperandKind kind, int opcode) {
    switch (kind) {
    case OperandKind::register_n: return "R%d";
    case OperandKind::indirect_r: return (opcode & 1) ? "@R1" : "@R0";
    case OperandKind::accumulator: return "A";
    case OperandKind::carry: return "C";
    case OperandKind::a_b: return "AB";
    case OperandKind::data_pointer: return "DPTR";
    case OperandKind::indirect_dptr: return "@DPTR";
    case OperandKind::a_plus_dptr: return "@A+DPTR";
    case OperandKind::a_plus_pc: return "@A+PC";
    case OperandKind::direct: return "[%02x]";
    // vespin shows no complement: A0h and B0h print like 72h and 82h.
    case OperandKind::bit:
    case OperandKind::complemented_bit: return "!%02x";
    case OperandKind::immediate: return "#%02x";
    case OperandKind::immediate16: return "#%02x%02x";
    case OperandKind::code_address16: return "%02x%02x";
    case OperandKind::relative:
    case OperandKind::page_address11: return "%04x";
    }
    return "";
}

// The template's token [token, token + length) is `form`.
constexpr bool token_is(const char *token, int length, const char *form) {
    int t = 0;
    for (const char *f = form; *f != '\0'; ++f, ++t) {
        if (t < length && *f == '0' && f[-1] == '%' && token[t] == '2') {
            ++f;  // "%2x" for "%02x"
            if (*f != '2') return false;
            continue;
        }
        if (t >= length || token[t] != *f) return false;
    }
    return t == length;
}

constexpr bool starts_with_mnemonic(const OpcodeEntry &e, int opcode) {
    int n = 0;
    for (; e.mnemonic[n] != '\0'; ++n)
        if (e.template_text[n] != e.mnemonic[n]) return false;
    const char after = e.template_text[n];
    return after == ' ' || after == '\n' || after == '\r' || (opcode == 0xA5 && after == '!');
}

// The template's words after the mnemonic, split at spaces and commas, are
// the operands' printed forms in number and order.
constexpr bool operands_printed_as_kinds(const OpcodeEntry &e, int opcode) {
    if (opcode == 0xA5) return e.kind_count == 0;
    const char *p = e.template_text;
    while (*p != ' ' && *p != '\n' && *p != '\r') ++p;
    int k = 0;
    for (;;) {
        while (*p == ' ' || *p == ',') ++p;
        if (*p == '\n' || *p == '\r') break;
        int length = 0;
        while (p[length] != ' ' && p[length] != ',' && p[length] != '\n' && p[length] != '\r') ++length;
        if (k == e.kind_count || !token_is(p, length, printed_form(e.kinds[k], opcode))) return false;
        ++k;
        p += length;
    }
    return k == e.kind_count;
}

// The operands take the template's values in order, each from a source
// that fits its kind.
constexpr bool kinds_take_their_sources(const OpcodeEntry &e) {
    int used = 0;
    for (int k = 0; k < e.kind_count; ++k) {
        const OperandKind kind = e.kinds[k];
        const int taken = values_taken(kind);
        if (used + taken > e.operand_count) return false;
        const OperandSource s = e.operands[used];
        bool fit = true;
        switch (kind) {
        case OperandKind::register_n: fit = s == reg; break;
        case OperandKind::immediate16:
        case OperandKind::code_address16: fit = s == byte2 && e.operands[used + 1] == byte3; break;
        case OperandKind::relative: fit = s == rel2 || s == rel3; break;
        case OperandKind::page_address11: fit = s == addr11; break;
        default:
            if (taken == 1) fit = s == byte2 || s == byte3;
        }
        if (!fit) return false;
        used += taken;
    }
    return used == e.operand_count;
}

constexpr bool names_code(OperandKind k) {
    return k == code16 || k == rel || k == page11;
}

// The flow agrees with the operands: a branch has a relative target, a jump
// or a call one target, and an instruction that goes on or returns none.
constexpr bool flow_fits_operands(const OpcodeEntry &e, int opcode) {
    int targets = 0;
    for (int k = 0; k < e.kind_count; ++k) targets += names_code(e.kinds[k]);
    switch (e.flow) {
    case Flow::conditional_branch: return targets == 1 && has_kind(e, rel);
    case Flow::jump:
    case Flow::call: return targets == 1 && e.kind_count == 1 && (e.flow == jump || !has_kind(e, rel));
    case Flow::computed_jump: return e.kind_count == 1 && e.kinds[0] == at_A_DPTR && same_text(e.mnemonic, "JMP");
    case Flow::reserved: return opcode == 0xA5;
    default: return targets == 0 && opcode != 0xA5;
    }
}

// A register row: eight opcodes, one template naming Rn.
constexpr bool register_rows_repeat(const OpcodeEntry &e, int opcode) {
    if (!(opcode & 0x08)) return !has_operand(e, reg) && !has_kind(e, Rn);
    const OpcodeEntry &first = opcode_table[opcode & 0xF8];
    if (!has_operand(e, reg) || !has_kind(e, Rn)) return false;
    if (!same_text(e.template_text, first.template_text) || !same_text(e.mnemonic, first.mnemonic)) return false;
    if (e.flow != first.flow || e.kind_count != first.kind_count) return false;
    for (int k = 0; k < e.kind_count; ++k)
        if (e.kinds[k] != first.kinds[k]) return false;
    return true;
}

// Low nibble 1: AJMP or ACALL by bit 4, with an 11-bit address.
constexpr bool page_rows_repeat(const OpcodeEntry &e, int opcode) {
    if ((opcode & 0x0F) != 0x01) return !has_operand(e, addr11) && !has_kind(e, page11);
    const bool is_call = opcode & 0x10;
    return e.byte_count == 2 && has_operand(e, addr11) && has_kind(e, page11) &&
           same_text(e.template_text, is_call ? "ACALL %04x\n" : "AJMP %04x\n") &&
           same_text(e.mnemonic, is_call ? "ACALL" : "AJMP") && e.flow == (is_call ? call : jump);
}

// The rules that each row obeys; a failed check names the rule and the
// opcode.
enum class TableRule {
    row_is_complete,            // a template and a mnemonic; 1 to 3 bytes, at most 3 values and 3 operands
    line_end_is_lf,             // every text ends in "\n", only 04h's in "\r\n"
    conversions_fit_sources,    // each conversion prints a value of a source that it can hold
    bytes_feed_one_value_each,  // each byte after the opcode feeds exactly one value
    layout_holds_the_text,      // the split template holds the text and its fields apart
    text_starts_with_mnemonic,  // the text begins with the row's mnemonic
    operands_printed_as_kinds,  // the words after it are the operands' forms, in number and order
    kinds_take_their_sources,   // the operands take the values in order, from sources of their kind
    flow_fits_operands,         // branches, jumps and calls have their targets; others have none
    register_rows_repeat,       // bit 3 set: Rn, and one row shared by eight opcodes
    page_rows_repeat,           // low nibble 1: AJMP or ACALL with an 11-bit address
};

constexpr bool row_obeys(TableRule rule, int opcode) {
    const OpcodeEntry &e = opcode_table[std::size_t(opcode)];
    const bool complete = e.template_text != nullptr && e.mnemonic != nullptr && e.byte_count >= 1 &&
                          e.byte_count <= 3 && e.operand_count <= 3 && e.kind_count <= 3;
    if (!complete) return rule != TableRule::row_is_complete;  // named by that rule alone
    switch (rule) {
    case TableRule::row_is_complete: return true;
    case TableRule::line_end_is_lf:
        return ends_in(e.template_text, "\n") && ends_in(e.template_text, "\r\n") == (opcode == 0x04);
    case TableRule::conversions_fit_sources: return conversions_match_operands(e);
    case TableRule::bytes_feed_one_value_each: return bytes_feed_one_value_each(e);
    case TableRule::layout_holds_the_text: return layout_is_sound(mnemonic_layouts[std::size_t(opcode)]);
    case TableRule::text_starts_with_mnemonic: return starts_with_mnemonic(e, opcode);
    case TableRule::operands_printed_as_kinds: return operands_printed_as_kinds(e, opcode);
    case TableRule::kinds_take_their_sources: return kinds_take_their_sources(e);
    case TableRule::flow_fits_operands: return flow_fits_operands(e, opcode);
    case TableRule::register_rows_repeat: return register_rows_repeat(e, opcode);
    case TableRule::page_rows_repeat: return page_rows_repeat(e, opcode);
    }
    return false;
}

// The first opcode whose row breaks `rule`, or none.
constexpr Opcode first_breaking(TableRule rule) {
    for (int opcode = 0; opcode < 256; ++opcode)
        if (!row_obeys(rule, opcode)) return Opcode(opcode);
    return Opcode::none;
}

// Takes the rule and the opcode as template arguments so that the message
// of a failed check names both (TableRule::flow_fits_operands,
// Opcode::op_22): compilers print the arguments of the template that they
// were instantiating, while not all print the values compared.
template <TableRule rule, Opcode opcode>
constexpr bool obeyed() {
    static_assert(opcode == Opcode::none, "the row of this opcode breaks this rule of the table");
    return true;
}
static_assert(obeyed<TableRule::row_is_complete, first_breaking(TableRule::row_is_complete)>());
static_assert(obeyed<TableRule::line_end_is_lf, first_breaking(TableRule::line_end_is_lf)>());
static_assert(obeyed<TableRule::conversions_fit_sources, first_breaking(TableRule::conversions_fit_sources)>());
static_assert(obeyed<TableRule::bytes_feed_one_value_each, first_breaking(TableRule::bytes_feed_one_value_each)>());
static_assert(obeyed<TableRule::layout_holds_the_text, first_breaking(TableRule::layout_holds_the_text)>());
static_assert(obeyed<TableRule::text_starts_with_mnemonic, first_breaking(TableRule::text_starts_with_mnemonic)>());
static_assert(obeyed<TableRule::operands_printed_as_kinds, first_breaking(TableRule::operands_printed_as_kinds)>());
static_assert(obeyed<TableRule::kinds_take_their_sources, first_breaking(TableRule::kinds_take_their_sources)>());
static_assert(obeyed<TableRule::flow_fits_operands, first_breaking(TableRule::flow_fits_operands)>());
static_assert(obeyed<TableRule::register_rows_repeat, first_breaking(TableRule::register_rows_repeat)>());
static_assert(obeyed<TableRule::page_rows_repeat, first_breaking(TableRule::page_rows_repeat)>());

}  // namespace

const OpcodeEntry &lookup_opcode(std::uint8_t opcode) {
    return opcode_table[opcode];
}

// The table's checks above prove that every '%' starts one of four
// conversions, that each value fits its field and that the layout holds
// each field, so no case is left over. The text is put together without a
// branch: the layout is copied whole and all three fields are stored, an
// unused one past the end of the text.
char *render_mnemonic(const ListingCursor &cursor, char *out) {
    const MnemonicLayout &layout = mnemonic_layouts[std::uint8_t(cursor.opcode)];
    const unsigned second = cursor.second_byte;
    const unsigned third = cursor.third_byte;
    // The counter has moved past the instruction already.
    const unsigned target =
        relative_target(cursor.address_counter, std::uint8_t(layout.target_from_third ? third : second));

    std::memcpy(out, layout.text, sizeof layout.text);
    std::memcpy(out + layout.second_offset, field_pairs[layout.second_form].of[second], 2);
    std::memcpy(out + layout.third_offset, field_pairs[layout.third_form].of[third], 2);
    std::memcpy(out + layout.target_offset, field_pairs[0].of[target >> 8], 2);
    std::memcpy(out + layout.target_offset + 2, field_pairs[0].of[target & 0xff], 2);
    return out + layout.length;
}

// The decoded operands that name addresses, placed in the text by the
// layout's fields: the byte that each operand's value comes from says which
// field it fills.
InstructionFacts instruction_facts(std::uint16_t address, std::uint8_t opcode, std::uint8_t second,
                                   std::uint8_t third) {
    const OpcodeEntry &entry = opcode_table[opcode];
    const MnemonicLayout &layout = mnemonic_layouts[opcode];
    const DecodedInstruction decoded = decode_instruction(address, opcode, second, third);
    InstructionFacts facts{decoded.length, 0, {}};
    // The operands are printed in their order, so the facts come in the
    // order of the text.
    for (int i = 0; i < decoded.operand_count; ++i) {
        const DecodedOperand &operand = decoded.operands[i];
        const int field = entry.values[i] == OperandValue::third ? layout.third_offset : layout.second_offset;
        auto add = [&](OperandRole role, int offset, int length, unsigned fact_address) {
            facts.operands[facts.operand_count++] = {role, std::uint8_t(offset), std::uint8_t(length),
                                                     std::uint16_t(fact_address)};
        };
        switch (operand.kind) {
        case OperandKind::code_address16: add(OperandRole::code_address, layout.second_offset, 4, operand.target); break;
        case OperandKind::relative: add(OperandRole::code_address, layout.target_offset, 4, operand.target); break;
        // The field holds the low byte; the page's digit stands before it.
        case OperandKind::page_address11:
            add(OperandRole::code_address, layout.second_offset - 2, 4, operand.target);
            break;
        case OperandKind::direct: add(OperandRole::direct_address, field, 2, operand.value); break;
        case OperandKind::bit:
        case OperandKind::complemented_bit: add(OperandRole::bit_address, field, 2, operand.value); break;
        default: break;
        }
    }
    return facts;
}
