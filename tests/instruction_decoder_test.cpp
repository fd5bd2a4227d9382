// The decoder against sources that share none of its code: as31 assembles
// each decoded instruction, written from its mnemonic and operands alone,
// back into the bytes it was decoded from; the flow classes are the
// instruction set manual's. And the names of registers and bits that as31
// predefines, as as31 itself evaluates them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "listing.h"
#include "run_tool.h"

namespace {

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

std::string lower(const char *text) {
    std::string out;
    for (; *text != '\0'; ++text) out += char(*text >= 'A' && *text <= 'Z' ? *text - 'A' + 'a' : *text);
    return out;
}

// The operand as as31 writes it.
std::string as31_operand(const DecodedOperand &operand) {
    switch (operand.kind) {
    case OperandKind::register_n: return "r" + std::to_string(operand.value);
    case OperandKind::indirect_r: return "@r" + std::to_string(operand.value);
    case OperandKind::accumulator: return "a";
    case OperandKind::carry: return "c";
    case OperandKind::a_b: return "ab";
    case OperandKind::data_pointer: return "dptr";
    case OperandKind::indirect_dptr: return "@dptr";
    case OperandKind::a_plus_dptr: return "@a+dptr";
    case OperandKind::a_plus_pc: return "@a+pc";
    case OperandKind::direct:
    case OperandKind::bit: return hex(operand.value, 2);
    case OperandKind::complemented_bit: return "/" + hex(operand.value, 2);
    case OperandKind::immediate: return "#" + hex(operand.value, 2);
    case OperandKind::immediate16: return "#" + hex(operand.value, 4);
    case OperandKind::code_address16:
    case OperandKind::relative:
    case OperandKind::page_address11: return hex(operand.target, 4);
    }
    return "?";
}

// "ADDR: BB" a line, as as31's byte format writes it.
std::map<unsigned, unsigned> read_as31_bytes(const std::string &output) {
    std::map<unsigned, unsigned> assembled;
    for (std::size_t at = 0; at < output.size();) {
        unsigned address, value;
        if (std::sscanf(output.c_str() + at, "%4X: %2X", &address, &value) != 2) break;
        assembled[address] = value;
        at = output.find('\n', at);
        at = at == std::string::npos ? output.size() : at + 1;
    }
    return assembled;
}

// What as31 assembles `source` into, by address; empty, after a failure,
// when it refuses it.
std::map<unsigned, unsigned> as31_bytes(const std::string &as31, const std::string &source) {
    TempDir dir;
    std::string output;
    EXPECT_TRUE(write_file(dir.file("source.asm"), source));
    const ToolRun assembly = run_tool(as31, {"-Fbyte", "-Osource.out", "source.asm"}, dir.path());
    EXPECT_EQ(assembly.exit_status, 0) << assembly.stdout_bytes << assembly.stderr_bytes;
    EXPECT_TRUE(read_file(dir.file("source.out"), output));
    return read_as31_bytes(output);
}

struct Placed {
    std::uint16_t address;
    std::uint8_t bytes[3];
};

// Every opcode but A5h with the operand bytes at their extremes, each at an
// address of its own, far from the ends of the address space; AJMP and
// ACALL also at the end of a 2 KB page, where the next instruction lies in
// the next page.
std::vector<Placed> boundary_cases() {
    const std::uint8_t pairs[][2] = {{0x00, 0x00}, {0x7f, 0x80}, {0x80, 0x7f}, {0xff, 0xff}, {0x05, 0xa3}};
    std::vector<Placed> cases;
    std::uint16_t address = 0x1000;
    for (const auto &pair : pairs)
        for (int opcode = 0; opcode < 256; ++opcode) {
            if (opcode == 0xa5) continue;
            cases.push_back({address, {std::uint8_t(opcode), pair[0], pair[1]}});
            address = std::uint16_t(address + 4);
        }
    for (int opcode = 0x01; opcode < 0x100; opcode += 0x10)
        cases.push_back({std::uint16_t(0x77fe + 0x800 * (opcode >> 4)), {std::uint8_t(opcode), 0x3c, 0}});
    return cases;
}

TEST(InstructionDecoder, As31AssemblesEachDecodedInstructionIntoItsBytes) {
    REQUIRE_TOOL(as31, "as31", "as31");
    const std::vector<Placed> cases = boundary_cases();
    std::string source;
    for (const Placed &c : cases) {
        const DecodedInstruction d = decode_instruction(c.address, c.bytes[0], c.bytes[1], c.bytes[2]);
        source += "\t.org " + hex(c.address, 4) + "\n\t" + lower(d.mnemonic);
        for (int i = 0; i < d.operand_count; ++i) source += (i == 0 ? " " : ", ") + as31_operand(d.operands[i]);
        source += "\n";
    }
    const std::map<unsigned, unsigned> assembled = as31_bytes(as31, source);
    ASSERT_FALSE(assembled.empty());
    for (const Placed &c : cases) {
        const DecodedInstruction d = decode_instruction(c.address, c.bytes[0], c.bytes[1], c.bytes[2]);
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int(c.bytes[0]) << " (" << d.mnemonic
                                        << ") with bytes " << int(c.bytes[1]) << "," << int(c.bytes[2]) << " at "
                                        << c.address);
        for (int i = 0; i < d.length; ++i) {
            const auto byte = assembled.find(unsigned(c.address + i));
            ASSERT_NE(byte, assembled.end()) << "as31 made a shorter instruction than the decoder's length";
            EXPECT_EQ(byte->second, c.bytes[i]) << "byte " << i << ": as31 reads the operands otherwise";
        }
        EXPECT_EQ(assembled.count(unsigned(c.address + d.length)), 0u)
            << "as31 made a longer instruction than the decoder's length";
    }
}

// Each as31 name of the table is a symbol of as31's whose value is the
// address that the table gives it.
TEST(RegisterNames, As31PredefinesEachAtItsAddress) {
    REQUIRE_TOOL(as31, "as31", "as31");
    std::string source = "\t.org 0x0000\n";
    std::vector<unsigned> expected;
    int manual_names = 0;
    for (int address = 0; address < 256; ++address)
        for (const RegisterName *name : {register_name(std::uint8_t(address)), bit_name(std::uint8_t(address))}) {
            if (name == nullptr) continue;
            ++manual_names;
            EXPECT_EQ(name->address, address);
            if (name->as31_name == nullptr) continue;
            source += std::string("\t.byte ") + name->as31_name + "\n";
            expected.push_back(unsigned(address));
        }
    // 26 registers and 54 bits, of which as31 has all but T2, T2EX and C/T2.
    EXPECT_EQ(manual_names, 26 + 54);
    EXPECT_EQ(expected.size(), std::size_t(26 + 54 - 3));
    const std::map<unsigned, unsigned> assembled = as31_bytes(as31, source);
    ASSERT_EQ(assembled.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(assembled.at(unsigned(i)), expected[i]) << "name number " << i;
}

// The manual's classes of program branching: every other instruction goes
// on to the next, and A5h is no instruction at all.
TEST(InstructionDecoder, FlowClassesAreTheManuals) {
    const struct {
        const char *mnemonic;
        Flow flow;
    } branching[] = {
        {"ACALL", Flow::call}, {"LCALL", Flow::call}, {"RET", Flow::return_from}, {"RETI", Flow::return_from},
        {"AJMP", Flow::jump}, {"LJMP", Flow::jump}, {"SJMP", Flow::jump}, {"JMP", Flow::computed_jump},
        {"JZ", Flow::conditional_branch}, {"JNZ", Flow::conditional_branch}, {"JC", Flow::conditional_branch},
        {"JNC", Flow::conditional_branch}, {"JB", Flow::conditional_branch}, {"JNB", Flow::conditional_branch},
        {"JBC", Flow::conditional_branch}, {"CJNE", Flow::conditional_branch}, {"DJNZ", Flow::conditional_branch},
    };
    for (int opcode = 0; opcode < 256; ++opcode) {
        const DecodedInstruction d = decode_instruction(0x1000, std::uint8_t(opcode), 0, 0);
        Flow expected = opcode == 0xa5 ? Flow::reserved : Flow::falls_through;
        for (const auto &b : branching)
            if (std::string(d.mnemonic) == b.mnemonic) expected = b.flow;
        EXPECT_EQ(int(d.flow), int(expected))
            << "opcode " << std::hex << opcode << " (" << d.mnemonic << "): its flow class is not the manual's";
    }
}

// Targets beyond the text: relative ones modulo 65,536 from the next
// instruction, AJMP and ACALL in the next instruction's page with the 11
// bits kept as the listing prints them.
TEST(InstructionDecoder, TargetsCountFromTheNextInstruction) {
    const struct {
        std::uint16_t address;
        std::uint8_t opcode, second, third;
        int operand;
        std::uint16_t value, target;
    } cases[] = {
        {0xfffe, 0x80, 0x05, 0x00, 0, 0x0005, 0x0005},  // SJMP across FFFFh
        {0x0001, 0x80, 0xfb, 0x00, 0, 0xfffe, 0xfffe},  // SJMP back across 0000
        {0xfffd, 0x20, 0x90, 0x7f, 1, 0x007f, 0x007f},  // JB: the third byte, from 0000
        {0x0000, 0xd8, 0xfe, 0x00, 1, 0x0000, 0x0000},  // DJNZ R0 to itself
        {0x07fe, 0xe1, 0x10, 0x00, 0, 0x0710, 0x0f10},  // AJMP: the next instruction is in the next page
        {0xfffe, 0x31, 0x23, 0x00, 0, 0x0123, 0x0123},  // ACALL: the next instruction wraps to page 0
        {0x1234, 0x12, 0xab, 0xcd, 0, 0xabcd, 0xabcd},  // LCALL
    };
    for (const auto &c : cases) {
        const DecodedInstruction d = decode_instruction(c.address, c.opcode, c.second, c.third);
        SCOPED_TRACE(testing::Message() << "opcode " << std::hex << int(c.opcode) << " at " << c.address);
        ASSERT_GT(d.operand_count, c.operand);
        EXPECT_EQ(d.operands[c.operand].value, c.value);
        EXPECT_EQ(d.operands[c.operand].target, c.target);
    }
}

}  // namespace
