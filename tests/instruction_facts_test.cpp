// The facts that the browser edition takes about each instruction against
// the text that vespin prints for it: every address that the text shows in
// a jump, a direct or a bit operand is a fact, at the place where it stands.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing.h"

namespace {

// How many operands of each role the template shows: "%04x" and a pair of
// bytes without "#" are code addresses, "[%" a direct and "!%" a bit
// address.
struct RoleCounts {
    int code = 0, direct = 0, bit = 0;
};
RoleCounts shown_in(const std::string &text) {
    RoleCounts counts;
    for (std::size_t at = 0; (at = text.find('%', at)) != std::string::npos; ++at) {
        if (text.compare(at, 4, "%04x") == 0) ++counts.code;
        if (text.compare(at, 8, "%02x%02x") == 0 && text[at - 1] != '#') ++counts.code;
        if (text.compare(at, 8, "%02x%02x") == 0) at += 4;
        if (at > 0 && text[at - 1] == '[') ++counts.direct;
        if (at > 0 && text[at - 1] == '!') ++counts.bit;
    }
    return counts;
}

TEST(InstructionFacts, AgreeWithThePrintedTextForEveryOpcode) {
    const std::uint8_t values[] = {0x00, 0x05, 0x7f, 0x80, 0xff};
    const std::uint16_t addresses[] = {0x0000, 0x07fe, 0x0800, 0xfffd, 0xffff};
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry &entry = lookup_opcode(std::uint8_t(op));
        const RoleCounts shown = shown_in(entry.template_text);
        const bool eleven_bits = entry.operand_count == 1 && entry.operands[0] == OperandSource::addr11;
        for (std::uint8_t b2 : values)
            for (std::uint8_t b3 : values)
                for (std::uint16_t address : addresses) {
                    SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op << " bytes " << int(b2) << ","
                                                    << int(b3) << " at " << address);
                    const InstructionFacts facts = instruction_facts(address, std::uint8_t(op), b2, b3);
                    ASSERT_EQ(facts.byte_count, entry.byte_count);
                    // The text as vespin prints it, from the address past the
                    // instruction.
                    ListingCursor cursor{};
                    cursor.opcode = op;
                    cursor.second_byte = b2;
                    cursor.third_byte = b3;
                    cursor.address_counter = std::uint16_t(address + entry.byte_count);
                    char stored[mnemonic_store_size];
                    const std::string text(stored, render_mnemonic(cursor, stored));
                    RoleCounts found;
                    for (int i = 0; i < facts.operand_count; ++i) {
                        const OperandFact &fact = facts.operands[i];
                        if (i > 0) {
                            EXPECT_GT(fact.text_offset, facts.operands[i - 1].text_offset);
                        }
                        ASSERT_LE(fact.text_offset + fact.text_length, int(text.size()));
                        const std::string digits = text.substr(fact.text_offset, fact.text_length);
                        const unsigned printed = unsigned(std::strtoul(digits.c_str(), nullptr, 16));
                        if (eleven_bits) {
                            // The text shows the page offset; the page is the next instruction's.
                            EXPECT_EQ(printed, fact.address & 0x7ffu) << text;
                            EXPECT_EQ(fact.address & 0xf800u, cursor.address_counter & 0xf800u) << text;
                        } else {
                            EXPECT_EQ(printed, fact.address) << text;
                        }
                        EXPECT_EQ(digits.size(), fact.role == OperandRole::code_address ? 4u : 2u);
                        (fact.role == OperandRole::code_address     ? found.code
                         : fact.role == OperandRole::direct_address ? found.direct
                                                                    : found.bit) += 1;
                    }
                    EXPECT_EQ(found.code, shown.code) << text;
                    EXPECT_EQ(found.direct, shown.direct) << text;
                    EXPECT_EQ(found.bit, shown.bit) << text;
                }
    }
}

// The targets that the text cannot show in full: AJMP and ACALL in the
// 2 KiB page of the next instruction, relative jumps across ffff.
TEST(InstructionFacts, TargetsBeyondWhatTheTextShows) {
    struct Case {
        std::uint16_t address;
        std::uint8_t opcode, second, third;
        unsigned target;
    };
    const Case cases[] = {
        {0x0804, 0x11, 0x05, 0x00, 0x0805},  // ACALL 0805
        {0x07fe, 0x01, 0x10, 0x00, 0x0810},  // AJMP: the next instruction is in the next page
        {0xfffe, 0x80, 0x05, 0x00, 0x0005},  // SJMP across ffff
        {0x0001, 0x80, 0xfb, 0x00, 0xfffe},  // SJMP back across 0000
        {0x1234, 0x12, 0xab, 0xcd, 0xabcd},  // LCALL
    };
    for (const Case &c : cases) {
        const InstructionFacts facts = instruction_facts(c.address, c.opcode, c.second, c.third);
        ASSERT_EQ(facts.operand_count, 1) << int(c.opcode);
        EXPECT_EQ(facts.operands[0].role, OperandRole::code_address);
        EXPECT_EQ(facts.operands[0].address, c.target) << int(c.opcode);
    }
}

// A line that list_instruction writes reads back into its address and
// bytes; the lines around the listing read as none.
TEST(LineFields, ReadBackWhatListInstructionWrote) {
    const unsigned char image[] = {0x12, 0xab, 0xcd, 0x04, 0x8f, 0x0a, 0x75, 0x99, 0x41, 0xa5, 0x80};
    std::FILE *input = fmemopen(const_cast<unsigned char *>(image), sizeof image, "rb");
    ASSERT_NE(input, nullptr);
    ListingCursor cursor{};
    cursor.input_stream = input;
    cursor.address_counter = 0xfff9;
    std::size_t at = 0;
    while ((cursor.opcode = std::getc(input)) != EOF) {
        const std::uint16_t address = cursor.address_counter;
        char line[line_store_size];
        char *end = list_instruction(cursor, line);
        LineFields fields{};
        ASSERT_TRUE(read_line_fields(line, std::size_t(end - line), fields)) << std::string(line, std::size_t(end - line));
        const int length = lookup_opcode(image[at]).byte_count;
        EXPECT_EQ(fields.address, address);
        EXPECT_EQ(fields.opcode, image[at]);
        // The end of the image cuts the last instruction: the line shows
        // FFh, EOF's low byte, for its second byte.
        EXPECT_EQ(fields.second, length < 2 ? 0 : at + 1 < sizeof image ? image[at + 1] : 0xff);
        EXPECT_EQ(fields.third, length > 2 ? image[at + 2] : 0);
        at += std::size_t(length);
    }
    std::fclose(input);
    LineFields fields{};
    for (const std::string &other : {std::string("VESPIN -\tvespin-plovan project, version 1.0.0\r"),
                                     std::string("Input file: image.bin\r"), std::string()})
        EXPECT_FALSE(read_line_fields(other.data(), other.size(), fields)) << other;
}

}  // namespace
