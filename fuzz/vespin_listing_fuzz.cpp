// Lists arbitrary bytes as vespin does, through list_instruction on an
// in-memory stream, and checks every line against the bytes it came from
// and against what the decoder says of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "listing.h"

namespace {

void require(bool ok, const char *what) {
    if (ok) return;
    std::fprintf(stderr, "listing check failed: %s\n", what);
    std::abort();
}

const char hex_digits[] = "0123456789abcdef";

bool is_hex_pair(const char *text, unsigned value) {
    return text[0] == hex_digits[value >> 4] && text[1] == hex_digits[value & 15];
}

// Checks one line: 23 columns laid out from the instruction's bytes, then
// the instruction text with a single line end.
void check_line(const char *line, std::size_t length, std::size_t offset,
                const std::uint8_t *data, std::size_t size, int byte_count) {
    require(length > std::size_t(code_columns) && length <= std::size_t(line_store_size),
            "line length");
    require(std::memchr(line, '\n', length) == line + length - 1, "one line end, at the end");
    unsigned address = unsigned(offset & 0xffff);
    require(is_hex_pair(line, address >> 8) && is_hex_pair(line + 2, address & 0xff),
            "address column");
    require(line[4] == ' ' && line[5] == ' ' && line[12] == ' ', "column separators");
    for (int i = 0; i < 3; ++i) {
        const char *hex = line + 6 + 2 * i;
        char shown = line[13 + i];
        if (i < byte_count) {
            // A byte past the end of the input is read as EOF's low byte.
            unsigned byte = offset + std::size_t(i) < size ? data[offset + std::size_t(i)] : 0xff;
            require(is_hex_pair(hex, byte), "byte column");
            require(shown == (byte >= 0x20 && byte <= 0x7e ? char(byte) : ' '), "character column");
        } else {
            require(hex[0] == ' ' && hex[1] == ' ' && shown == ' ', "columns of a missing byte");
        }
    }
    for (int column = 16; column < 23; ++column) require(line[column] == ' ', "padding");
    require(line[23] >= 'A' && line[23] <= 'Z', "text begins in column 24");
    bool crlf = line[length - 2] == '\r';
    require(crlf == (data[offset] == 0x04), "only INC A ends in CR LF");
    for (std::size_t i = 23; i < length - 1 - crlf; ++i)
        require(line[i] >= 0x20 && line[i] <= 0x7e, "printable text");
}

// Each address that the decoder finds in the instruction stands in the
// text where its fact says, as the text prints it: AJMP and ACALL show
// their 11 bits, the rest the whole address.
void check_facts(const char *line, std::size_t length, std::uint16_t address, const ListingCursor &cursor) {
    const InstructionFacts facts = instruction_facts(address, std::uint8_t(cursor.opcode), cursor.second_byte,
                                                     cursor.third_byte);
    const DecodedInstruction decoded =
        decode_instruction(address, std::uint8_t(cursor.opcode), cursor.second_byte, cursor.third_byte);
    for (int i = 0; i < facts.operand_count; ++i) {
        const OperandFact &fact = facts.operands[i];
        require(std::size_t(code_columns + fact.text_offset + fact.text_length) < length, "fact inside the text");
        const char *digits = line + code_columns + fact.text_offset;
        bool eleven_bits = false;
        for (int k = 0; k < decoded.operand_count; ++k)
            eleven_bits |= decoded.operands[k].kind == OperandKind::page_address11;
        const unsigned shown = eleven_bits ? fact.address & 0x7ffu : fact.address;
        if (fact.text_length == 4)
            require(is_hex_pair(digits, shown >> 8) && is_hex_pair(digits + 2, shown & 0xff), "target in the text");
        else
            require(is_hex_pair(digits, shown) || (shown < 16 && digits[0] == ' ' && digits[1] == hex_digits[shown]), "address in the text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    ListingCursor cursor{};
    cursor.input_stream = fmemopen(const_cast<std::uint8_t *>(data), size, "rb");
    require(cursor.input_stream != nullptr, "fmemopen");
    char line[line_store_size];
    std::size_t offset = 0;
    int last_length = 0;
    while ((cursor.opcode = getc_unlocked(cursor.input_stream)) != EOF) {
        require(offset < size, "an opcode read past the end of the input");
        const std::uint16_t address = std::uint16_t(offset);
        const int byte_count = decode_instruction(address, std::uint8_t(cursor.opcode), 0, 0).length;
        require(byte_count >= 1 && byte_count <= 3, "instruction length");
        require(instruction_length(std::uint8_t(cursor.opcode)) == byte_count, "the listing's length is the decoder's");
        char *end = list_instruction(cursor, line);
        check_line(line, std::size_t(end - line), offset, data, size, byte_count);
        check_facts(line, std::size_t(end - line), address, cursor);
        offset += std::size_t(byte_count);
        require(cursor.address_counter == (offset & 0xffff), "address counter");
        last_length = byte_count;
    }
    // The lengths add up to the input, rounded up to the last instruction.
    require(offset >= size && offset - std::size_t(last_length) < size + (size == 0),
            "instruction lengths against the input length");
    std::fclose(cursor.input_stream);
    return 0;
}
