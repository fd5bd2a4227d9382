// The instruction text renderer against libc's printf of the same template.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "listing.h"

namespace {

// Works out each operand independently of the renderer, straight from the cursor's bytes, so a
// mistake in the renderer is not copied into the expected text.
unsigned expected_value(OperandSource source, const ListingCursor &c) {
    switch (source) {
    case OperandSource::reg: return unsigned(c.opcode) % 8;
    case OperandSource::byte2: return c.second_byte;
    case OperandSource::byte3: return c.third_byte;
    // Flipping bit 7 and subtracting 0x80 sign-extends the byte: 0xff becomes 0x7f - 0x80 = -1, so
    // counter 0x0000 gives 0xffff. The unsigned modulus wraps targets at both ends of 64K.
    case OperandSource::rel2: return (c.address_counter + (c.second_byte ^ 0x80) - 0x80) % 65536u;
    case OperandSource::rel3: return (c.address_counter + (c.third_byte ^ 0x80) - 0x80) % 65536u;
    // The top three opcode bits choose a 256-byte page: opcode 0xe1 with second byte 0x05 gives 7
    // * 256 + 5 = 0x705.
    case OperandSource::addr11: return (unsigned(c.opcode) / 32) * 256 + c.second_byte;
    }
    return 0;
}

TEST(RenderMnemonic, MatchesPrintfForEveryOpcode) {
    const std::uint8_t values[] = {0x00, 0x05, 0x7f, 0x80, 0xff};
    const std::uint16_t counters[] = {0x0000, 0x0002, 0xfffe};
    for (int op = 0; op < 256; ++op) {
        const OpcodeEntry &entry = lookup_opcode(std::uint8_t(op));
        for (std::uint8_t b2 : values)
            for (std::uint8_t b3 : values)
                for (std::uint16_t counter : counters) {
                    ListingCursor cursor{};
                    cursor.opcode = op;
                    cursor.second_byte = b2;
                    cursor.third_byte = b3;
                    cursor.address_counter = counter;
                    // Unused slots stay zero, and printf ignores arguments its template does not
                    // consume. An entry may have at most three operands.
                    unsigned v[3] = {};
                    for (int i = 0; i < entry.operand_count; ++i)
                        v[i] = expected_value(entry.operands[i], cursor);
                    char expected[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                    std::snprintf(expected, sizeof expected, entry.template_text, v[0], v[1], v[2]);
#pragma GCC diagnostic pop
                    char text[mnemonic_store_size];
                    char *end = render_mnemonic(cursor, text);
                    // The text is taken up to the returned end pointer, so no terminator is
                    // needed.
                    ASSERT_EQ(std::string(text, end), expected)
                        << "opcode " << op << " bytes " << int(b2) << "," << int(b3)
                        << " counter " << counter;
                }
    }
}

}  // namespace
