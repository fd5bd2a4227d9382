// The MCS-51 instruction table, one row per opcode, and the text of an
// instruction rendered from it.
#include <array>
#include <cstring>

#include "listing.h"

namespace {

constexpr OperandSource reg = OperandSource::reg;
constexpr OperandSource byte2 = OperandSource::byte2;
constexpr OperandSource byte3 = OperandSource::byte3;
constexpr OperandSource rel2 = OperandSource::rel2;
constexpr OperandSource rel3 = OperandSource::rel3;
constexpr OperandSource addr11 = OperandSource::addr11;

enum class Conversion { decimal, hex2, space_hex2, hex4, invalid };

// The conversion that starts at text[0] == '%', and its length in characters.
constexpr Conversion conversion_at(const char *text, int &length) {
    if (text[1] == 'd') return length = 2, Conversion::decimal;
    if (text[1] == '2' && text[2] == 'x') return length = 3, Conversion::space_hex2;
    if (text[1] == '0' && text[2] == '2' && text[3] == 'x') return length = 4, Conversion::hex2;
    if (text[1] == '0' && text[2] == '4' && text[3] == 'x') return length = 4, Conversion::hex4;
    return length = 1, Conversion::invalid;
}

constexpr OpcodeEntry row(std::uint8_t length, const char *text) {
    return {length, text, 0, {}};
}
constexpr OpcodeEntry row(std::uint8_t length, const char *text, OperandSource a) {
    return {length, text, 1, {a}};
}
constexpr OpcodeEntry row(std::uint8_t length, const char *text, OperandSource a,
                          OperandSource b) {
    return {length, text, 2, {a, b}};
}
constexpr OpcodeEntry row(std::uint8_t length, const char *text, OperandSource a,
                          OperandSource b, OperandSource c) {
    return {length, text, 3, {a, b, c}};
}

constexpr std::array<OpcodeEntry, 256> opcode_table = {{
    // 0x0_
    /* 00 */ row(1, "NOP\n"),
    /* 01 */ row(2, "AJMP %04x\n", addr11),
    /* 02 */ row(3, "LJMP %02x%02x\n", byte2, byte3),
    /* 03 */ row(1, "RR A\n"),
    // INC A alone ends in CR LF.
    /* 04 */ row(1, "INC A\r\n"),
    /* 05 */ row(2, "INC [%02x]\n", byte2),
    /* 06 */ row(1, "INC @R0\n"),
    /* 07 */ row(1, "INC @R1\n"),
    /* 08 */ row(1, "INC R%d\n", reg),
    /* 09 */ row(1, "INC R%d\n", reg),
    /* 0A */ row(1, "INC R%d\n", reg),
    /* 0B */ row(1, "INC R%d\n", reg),
    /* 0C */ row(1, "INC R%d\n", reg),
    /* 0D */ row(1, "INC R%d\n", reg),
    /* 0E */ row(1, "INC R%d\n", reg),
    /* 0F */ row(1, "INC R%d\n", reg),

    // 0x1_
    /* 10 */ row(3, "JBC !%02x,%04x\n", byte2, rel3),
    /* 11 */ row(2, "ACALL %04x\n", addr11),
    /* 12 */ row(3, "LCALL %02x%02x\n", byte2, byte3),
    /* 13 */ row(1, "RRC A\n"),
    /* 14 */ row(1, "DEC A\n"),
    /* 15 */ row(2, "DEC [%02x]\n", byte2),
    /* 16 */ row(1, "DEC @R0\n"),
    /* 17 */ row(1, "DEC @R1\n"),
    /* 18 */ row(1, "DEC R%d\n", reg),
    /* 19 */ row(1, "DEC R%d\n", reg),
    /* 1A */ row(1, "DEC R%d\n", reg),
    /* 1B */ row(1, "DEC R%d\n", reg),
    /* 1C */ row(1, "DEC R%d\n", reg),
    /* 1D */ row(1, "DEC R%d\n", reg),
    /* 1E */ row(1, "DEC R%d\n", reg),
    /* 1F */ row(1, "DEC R%d\n", reg),

    // 0x2_
    /* 20 */ row(3, "JB !%02x,%04x\n", byte2, rel3),
    /* 21 */ row(2, "AJMP %04x\n", addr11),
    /* 22 */ row(1, "RET\n"),
    /* 23 */ row(1, "RL A\n"),
    /* 24 */ row(2, "ADD A #%02x\n", byte2),
    /* 25 */ row(2, "ADD A,[%02x]\n", byte2),
    /* 26 */ row(1, "ADD A, @R0\n"),
    /* 27 */ row(1, "ADD A, @R1\n"),
    /* 28 */ row(1, "ADD A,R%d\n", reg),
    /* 29 */ row(1, "ADD A,R%d\n", reg),
    /* 2A */ row(1, "ADD A,R%d\n", reg),
    /* 2B */ row(1, "ADD A,R%d\n", reg),
    /* 2C */ row(1, "ADD A,R%d\n", reg),
    /* 2D */ row(1, "ADD A,R%d\n", reg),
    /* 2E */ row(1, "ADD A,R%d\n", reg),
    /* 2F */ row(1, "ADD A,R%d\n", reg),

    // 0x3_
    /* 30 */ row(3, "JNB !%02x,%04x\n", byte2, rel3),
    /* 31 */ row(2, "ACALL %04x\n", addr11),
    /* 32 */ row(1, "RETI\n"),
    /* 33 */ row(1, "RLC A\n"),
    /* 34 */ row(2, "ADDC A,#%02x\n", byte2),
    /* 35 */ row(2, "ADDC A,[%02x]\n", byte2),
    /* 36 */ row(1, "ADDC A,@R0\n"),
    /* 37 */ row(1, "ADDC A,@R1\n"),
    /* 38 */ row(1, "ADDC A,R%d\n", reg),
    /* 39 */ row(1, "ADDC A,R%d\n", reg),
    /* 3A */ row(1, "ADDC A,R%d\n", reg),
    /* 3B */ row(1, "ADDC A,R%d\n", reg),
    /* 3C */ row(1, "ADDC A,R%d\n", reg),
    /* 3D */ row(1, "ADDC A,R%d\n", reg),
    /* 3E */ row(1, "ADDC A,R%d\n", reg),
    /* 3F */ row(1, "ADDC A,R%d\n", reg),

    // 0x4_
    /* 40 */ row(2, "JC %04x\n", rel2),
    /* 41 */ row(2, "AJMP %04x\n", addr11),
    /* 42 */ row(2, "ORL [%02x],A\n", byte2),
    /* 43 */ row(3, "ORL [%02x],#%02x\n", byte2, byte3),
    /* 44 */ row(2, "ORL A,#%02x\n", byte2),
    /* 45 */ row(2, "ORL A,[%02x]\n", byte2),
    /* 46 */ row(1, "ORL A,@R0\n"),
    /* 47 */ row(1, "ORL A,@R1\n"),
    /* 48 */ row(1, "ORL A,R%d\n", reg),
    /* 49 */ row(1, "ORL A,R%d\n", reg),
    /* 4A */ row(1, "ORL A,R%d\n", reg),
    /* 4B */ row(1, "ORL A,R%d\n", reg),
    /* 4C */ row(1, "ORL A,R%d\n", reg),
    /* 4D */ row(1, "ORL A,R%d\n", reg),
    /* 4E */ row(1, "ORL A,R%d\n", reg),
    /* 4F */ row(1, "ORL A,R%d\n", reg),

    // 0x5_
    /* 50 */ row(2, "JNC %04x\n", rel2),
    /* 51 */ row(2, "ACALL %04x\n", addr11),
    /* 52 */ row(2, "ANL [%02x],A\n", byte2),
    /* 53 */ row(3, "ANL [%02x],#%02x\n", byte2, byte3),
    /* 54 */ row(2, "ANL A,#%02x\n", byte2),
    /* 55 */ row(2, "ANL A,[%02x]\n", byte2),
    /* 56 */ row(1, "ANL A,@R0\n"),
    /* 57 */ row(1, "ANL A,@R1\n"),
    /* 58 */ row(1, "ANL A,R%d\n", reg),
    /* 59 */ row(1, "ANL A,R%d\n", reg),
    /* 5A */ row(1, "ANL A,R%d\n", reg),
    /* 5B */ row(1, "ANL A,R%d\n", reg),
    /* 5C */ row(1, "ANL A,R%d\n", reg),
    /* 5D */ row(1, "ANL A,R%d\n", reg),
    /* 5E */ row(1, "ANL A,R%d\n", reg),
    /* 5F */ row(1, "ANL A,R%d\n", reg),

    // 0x6_
    /* 60 */ row(2, "JZ %04x\n", rel2),
    /* 61 */ row(2, "AJMP %04x\n", addr11),
    /* 62 */ row(2, "XRL [%02x],A\n", byte2),
    /* 63 */ row(3, "XRL [%02x],#%02x\n", byte2, byte3),
    /* 64 */ row(2, "XRL A,#%02x\n", byte2),
    /* 65 */ row(2, "XRL A,[%02x]\n", byte2),
    /* 66 */ row(1, "XRL A,@R0\n"),
    /* 67 */ row(1, "XRL A,@R1\n"),
    /* 68 */ row(1, "XRL A,R%d\n", reg),
    /* 69 */ row(1, "XRL A,R%d\n", reg),
    /* 6A */ row(1, "XRL A,R%d\n", reg),
    /* 6B */ row(1, "XRL A,R%d\n", reg),
    /* 6C */ row(1, "XRL A,R%d\n", reg),
    /* 6D */ row(1, "XRL A,R%d\n", reg),
    /* 6E */ row(1, "XRL A,R%d\n", reg),
    /* 6F */ row(1, "XRL A,R%d\n", reg),

    // 0x7_
    /* 70 */ row(2, "JNZ %04x\n", rel2),
    /* 71 */ row(2, "ACALL %04x\n", addr11),
    /* 72 */ row(2, "ORL C,!%02x\n", byte2),
    /* 73 */ row(1, "JMP @A+DPTR\n"),
    /* 74 */ row(2, "MOV A,#%02x\n", byte2),
    /* 75 */ row(3, "MOV [%02x],#%02x\n", byte2, byte3),
    /* 76 */ row(2, "MOV @R0,#%02x\n", byte2),
    /* 77 */ row(2, "MOV @R1,#%02x\n", byte2),
    /* 78 */ row(2, "MOV R%d,#%02x\n", reg, byte2),
    /* 79 */ row(2, "MOV R%d,#%02x\n", reg, byte2),
    /* 7A */ row(2, "MOV R%d,#%02x\n", reg, byte2),
    /* 7B */ row(2, "MOV R%d,#%02x\n", reg, byte2),
    /* 7C */ row(2, "MOV R%d,#%02x\n", reg, byte2),
    /* 7D */ row(2, "MOV R%d,#%02x\n", reg, byte2),
    /* 7E */ row(2, "MOV R%d,#%02x\n", reg, byte2),
    /* 7F */ row(2, "MOV R%d,#%02x\n", reg, byte2),

    // 0x8_
    /* 80 */ row(2, "SJMP %04x\n", rel2),
    /* 81 */ row(2, "AJMP %04x\n", addr11),
    /* 82 */ row(2, "ANL C,!%02x\n", byte2),
    /* 83 */ row(1, "MOVC A,@A+PC\n"),
    /* 84 */ row(1, "DIV AB\n"),
    // The second byte is the source, the third the destination: printed destination first.
    /* 85 */ row(3, "MOV [%02x],[%02x]\n", byte3, byte2),
    /* 86 */ row(2, "MOV [%02x],@R0\n", byte2),
    /* 87 */ row(2, "MOV [%02x],@R1\n", byte2),
    // The direct address is padded with a space, not a zero.
    /* 88 */ row(2, "MOV [%2x],R%d\n", byte2, reg),
    /* 89 */ row(2, "MOV [%2x],R%d\n", byte2, reg),
    /* 8A */ row(2, "MOV [%2x],R%d\n", byte2, reg),
    /* 8B */ row(2, "MOV [%2x],R%d\n", byte2, reg),
    /* 8C */ row(2, "MOV [%2x],R%d\n", byte2, reg),
    /* 8D */ row(2, "MOV [%2x],R%d\n", byte2, reg),
    /* 8E */ row(2, "MOV [%2x],R%d\n", byte2, reg),
    /* 8F */ row(2, "MOV [%2x],R%d\n", byte2, reg),

    // 0x9_
    /* 90 */ row(3, "MOV DPTR, #%02x%02x\n", byte2, byte3),
    /* 91 */ row(2, "ACALL %04x\n", addr11),
    /* 92 */ row(2, "MOV !%02x,C\n", byte2),
    /* 93 */ row(1, "MOVC A,@A+DPTR\n"),
    /* 94 */ row(2, "SUBB A,#%02x\n", byte2),
    /* 95 */ row(2, "SUBB A,[%02x]\n", byte2),
    /* 96 */ row(1, "SUBB A,@R0\n"),
    /* 97 */ row(1, "SUBB A,@R1\n"),
    /* 98 */ row(1, "SUBB A,R%d\n", reg),
    /* 99 */ row(1, "SUBB A,R%d\n", reg),
    /* 9A */ row(1, "SUBB A,R%d\n", reg),
    /* 9B */ row(1, "SUBB A,R%d\n", reg),
    /* 9C */ row(1, "SUBB A,R%d\n", reg),
    /* 9D */ row(1, "SUBB A,R%d\n", reg),
    /* 9E */ row(1, "SUBB A,R%d\n", reg),
    /* 9F */ row(1, "SUBB A,R%d\n", reg),

    // 0xA_
    // ORL C,/bit prints like ORL C,bit (72h): the complement is not shown.
    /* A0 */ row(2, "ORL C,!%02x\n", byte2),
    /* A1 */ row(2, "AJMP %04x\n", addr11),
    /* A2 */ row(2, "MOV C,!%02x\n", byte2),
    /* A3 */ row(1, "INC DPTR\n"),
    /* A4 */ row(1, "MUL AB\n"),
    // Unassigned in the instruction set; one byte.
    /* A5 */ row(1, "RESERVED!!!!!!!!\n"),
    /* A6 */ row(2, "MOV @R0,[%02x]\n", byte2),
    /* A7 */ row(2, "MOV @R1,[%02x]\n", byte2),
    /* A8 */ row(2, "MOV R%d,[%02x]\n", reg, byte2),
    /* A9 */ row(2, "MOV R%d,[%02x]\n", reg, byte2),
    /* AA */ row(2, "MOV R%d,[%02x]\n", reg, byte2),
    /* AB */ row(2, "MOV R%d,[%02x]\n", reg, byte2),
    /* AC */ row(2, "MOV R%d,[%02x]\n", reg, byte2),
    /* AD */ row(2, "MOV R%d,[%02x]\n", reg, byte2),
    /* AE */ row(2, "MOV R%d,[%02x]\n", reg, byte2),
    /* AF */ row(2, "MOV R%d,[%02x]\n", reg, byte2),

    // 0xB_
    // ANL C,/bit prints like ANL C,bit (82h): the complement is not shown.
    /* B0 */ row(2, "ANL C,!%02x\n", byte2),
    /* B1 */ row(2, "ACALL %04x\n", addr11),
    /* B2 */ row(2, "CPL !%02x\n", byte2),
    /* B3 */ row(1, "CPL C\n"),
    /* B4 */ row(3, "CJNE A,#%02x,%04x\n", byte2, rel3),
    /* B5 */ row(3, "CJNE A,[%02x],%04x\n", byte2, rel3),
    /* B6 */ row(3, "CJNE @R0,#%02x,%04x\n", byte2, rel3),
    /* B7 */ row(3, "CJNE @R1,#%02x,%04x\n", byte2, rel3),
    /* B8 */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),
    /* B9 */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),
    /* BA */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),
    /* BB */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),
    /* BC */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),
    /* BD */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),
    /* BE */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),
    /* BF */ row(3, "CJNE R%d, #%02x,%04x\n", reg, byte2, rel3),

    // 0xC_
    /* C0 */ row(2, "PUSH [%02x]\n", byte2),
    /* C1 */ row(2, "AJMP %04x\n", addr11),
    /* C2 */ row(2, "CLR !%02x\n", byte2),
    /* C3 */ row(1, "CLR C\n"),
    /* C4 */ row(1, "SWAP A\n"),
    /* C5 */ row(2, "XCH A,[%02x]\n", byte2),
    /* C6 */ row(1, "XCH A,@R0\n"),
    /* C7 */ row(1, "XCH A,@R1\n"),
    /* C8 */ row(1, "XCH A,R%d\n", reg),
    /* C9 */ row(1, "XCH A,R%d\n", reg),
    /* CA */ row(1, "XCH A,R%d\n", reg),
    /* CB */ row(1, "XCH A,R%d\n", reg),
    /* CC */ row(1, "XCH A,R%d\n", reg),
    /* CD */ row(1, "XCH A,R%d\n", reg),
    /* CE */ row(1, "XCH A,R%d\n", reg),
    /* CF */ row(1, "XCH A,R%d\n", reg),

    // 0xD_
    /* D0 */ row(2, "POP [%02x]\n", byte2),
    /* D1 */ row(2, "ACALL %04x\n", addr11),
    /* D2 */ row(2, "SETB !%02x\n", byte2),
    /* D3 */ row(1, "SETB C\n"),
    /* D4 */ row(1, "DA A\n"),
    /* D5 */ row(3, "DJNZ [%02x],%04x\n", byte2, rel3),
    /* D6 */ row(1, "XCHD A,@R0\n"),
    /* D7 */ row(1, "XCHD A,@R1\n"),
    /* D8 */ row(2, "DJNZ R%d,%04x\n", reg, rel2),
    /* D9 */ row(2, "DJNZ R%d,%04x\n", reg, rel2),
    /* DA */ row(2, "DJNZ R%d,%04x\n", reg, rel2),
    /* DB */ row(2, "DJNZ R%d,%04x\n", reg, rel2),
    /* DC */ row(2, "DJNZ R%d,%04x\n", reg, rel2),
    /* DD */ row(2, "DJNZ R%d,%04x\n", reg, rel2),
    /* DE */ row(2, "DJNZ R%d,%04x\n", reg, rel2),
    /* DF */ row(2, "DJNZ R%d,%04x\n", reg, rel2),

    // 0xE_
    /* E0 */ row(1, "MOVX A,@DPTR\n"),
    /* E1 */ row(2, "AJMP %04x\n", addr11),
    /* E2 */ row(1, "MOVX A,@R0\n"),
    /* E3 */ row(1, "MOVX A,@R1\n"),
    /* E4 */ row(1, "CLR A\n"),
    /* E5 */ row(2, "MOV A,[%02x]\n", byte2),
    /* E6 */ row(1, "MOV A,@R0\n"),
    /* E7 */ row(1, "MOV A,@R1\n"),
    /* E8 */ row(1, "MOV A,R%d\n", reg),
    /* E9 */ row(1, "MOV A,R%d\n", reg),
    /* EA */ row(1, "MOV A,R%d\n", reg),
    /* EB */ row(1, "MOV A,R%d\n", reg),
    /* EC */ row(1, "MOV A,R%d\n", reg),
    /* ED */ row(1, "MOV A,R%d\n", reg),
    /* EE */ row(1, "MOV A,R%d\n", reg),
    /* EF */ row(1, "MOV A,R%d\n", reg),

    // 0xF_
    /* F0 */ row(1, "MOVX @DPTR, A\n"),
    /* F1 */ row(2, "ACALL %04x\n", addr11),
    /* F2 */ row(1, "MOVX @R0,A\n"),
    /* F3 */ row(1, "MOVX @R1,A\n"),
    /* F4 */ row(1, "CPL A\n"),
    /* F5 */ row(2, "MOV [%02x],A\n", byte2),
    /* F6 */ row(1, "MOV @R0,A\n"),
    /* F7 */ row(1, "MOV @R1,A\n"),
    /* F8 */ row(1, "MOV R%d,A\n", reg),
    /* F9 */ row(1, "MOV R%d,A\n", reg),
    /* FA */ row(1, "MOV R%d,A\n", reg),
    /* FB */ row(1, "MOV R%d,A\n", reg),
    /* FC */ row(1, "MOV R%d,A\n", reg),
    /* FD */ row(1, "MOV R%d,A\n", reg),
    /* FE */ row(1, "MOV R%d,A\n", reg),
    /* FF */ row(1, "MOV R%d,A\n", reg),
}};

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
    bool fits = true;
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

constexpr bool inside_instruction(OperandSource s, int byte_count) {
    switch (s) {
    case byte2: return byte_count >= 2;
    case byte3:
    case rel3: return byte_count == 3;
    case rel2:
    case addr11: return byte_count == 2;
    default: return true;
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

constexpr bool row_is_sound(int opcode) {
    const OpcodeEntry &e = opcode_table[opcode];
    if (e.byte_count < 1 || e.byte_count > 3 || e.operand_count > 3) return false;
    if (!conversions_match_operands(e)) return false;
    for (int i = 0; i < e.operand_count; ++i)
        if (!inside_instruction(e.operands[i], e.byte_count)) return false;
    if (!ends_in(e.template_text, "\n")) return false;
    if (!layout_is_sound(mnemonic_layouts[std::size_t(opcode)])) return false;
    if (ends_in(e.template_text, "\r\n") != (opcode == 0x04)) return false;
    if (opcode & 0x08) {
        // A register row: eight opcodes, one template naming Rn.
        if (!has_operand(e, reg)) return false;
        if (!same_text(e.template_text, opcode_table[opcode & 0xF8].template_text)) return false;
    } else if (has_operand(e, reg)) {
        return false;
    }
    if ((opcode & 0x0F) == 0x01) {
        const char *name = (opcode & 0x10) ? "ACALL %04x\n" : "AJMP %04x\n";
        if (e.byte_count != 2 || !has_operand(e, addr11) || !same_text(e.template_text, name))
            return false;
    } else if (has_operand(e, addr11)) {
        return false;
    }
    return true;
}

// The first opcode whose row breaks an invariant above, or -1.
constexpr int first_unsound_row() {
    for (int opcode = 0; opcode < 256; ++opcode)
        if (!row_is_sound(opcode)) return opcode;
    return -1;
}

// Takes the opcode as a template argument so that the message of a failed
// check names it, in decimal: compilers print the arguments of the template
// that they were instantiating, while not all print the values compared.
template <int opcode>
constexpr bool no_unsound_row() {
    static_assert(opcode == -1, "the row of this opcode breaks the table's invariants");
    return true;
}
static_assert(no_unsound_row<first_unsound_row()>());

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
    // Relative targets count from the next instruction's address.
    const std::uint8_t displacement = layout.target_from_third ? third : second;
    const unsigned target = std::uint16_t(cursor.address_counter + std::int8_t(displacement));

    std::memcpy(out, layout.text, sizeof layout.text);
    std::memcpy(out + layout.second_offset, field_pairs[layout.second_form].of[second], 2);
    std::memcpy(out + layout.third_offset, field_pairs[layout.third_form].of[third], 2);
    std::memcpy(out + layout.target_offset, field_pairs[0].of[target >> 8], 2);
    std::memcpy(out + layout.target_offset + 2, field_pairs[0].of[target & 0xff], 2);
    return out + layout.length;
}
